// The layers of src/ run one way: a file includes headers of its own layer
// and of the layers beneath it, never of one above.  The order is the one
// the build declares (ZELKA_LAYERS in the top CMakeLists.txt), bottom first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
   std::vector<std::string> layers()
   {
      std::vector<std::string> out;
      std::stringstream list(ZELKA_LAYERS);
      std::string name;
      while (std::getline(list, name, ';'))
         if (!name.empty())
            out.push_back(name);
      return out;
   }

   struct Include
   {
      std::string file;
      int line;
      std::string target;
   };

   // Every quoted include of a file whose path starts with a folder name.
   std::vector<Include> includesOf(const fs::path& file, const std::string& shown)
   {
      static const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/[^"]+")");
      std::vector<Include> out;
      std::ifstream in(file);
      std::string text;
      int n = 0;
      while (std::getline(in, text))
      {
         n++;
         std::smatch m;
         if (std::regex_search(text, m, include))
            out.push_back({shown, n, m[1]});
      }
      return out;
   }

   // The violations in a tree laid out as src/LAYER/FILE.
   std::vector<std::string> violations(const fs::path& src, const std::vector<std::string>& order)
   {
      std::map<std::string, size_t> rank;
      for (size_t i = 0; i < order.size(); i++)
         rank[order[i]] = i;
      std::vector<std::string> out;
      for (const auto& entry : fs::recursive_directory_iterator(src))
      {
         if (!entry.is_regular_file())
            continue;
         const fs::path rel = fs::relative(entry.path(), src);
         const std::string layer = rel.begin()->string();
         const std::string ext = entry.path().extension().string();
         if (ext != ".h" && ext != ".cpp")
            continue;
         if (rank.count(layer) == 0)
         {
            out.push_back(rel.string() + ": folder '" + layer + "' is no declared layer");
            continue;
         }
         for (const Include& inc : includesOf(entry.path(), rel.string()))
         {
            if (rank.count(inc.target) == 0)
               out.push_back(inc.file + ":" + std::to_string(inc.line) + ": includes '" + inc.target +
                             "/', no declared layer");
            else if (rank[inc.target] > rank[layer])
               out.push_back(inc.file + ":" + std::to_string(inc.line) + ": layer '" + layer +
                             "' includes '" + inc.target + "/', a layer above it");
         }
      }
      std::sort(out.begin(), out.end());
      return out;
   }

   // A scratch tree for the checker's own test.
   class ScratchTree
   {
   public:
      ScratchTree() : _root(fs::temp_directory_path() / ("zelka-layers-" + std::to_string(::getpid())))
      {
         fs::remove_all(_root);
      }
      ~ScratchTree() { fs::remove_all(_root); }
      void write(const std::string& rel, const std::string& text)
      {
         fs::create_directories((_root / rel).parent_path());
         std::ofstream(_root / rel) << text;
      }
      const fs::path& root() const { return _root; }

   private:
      fs::path _root;
   };
}

TEST(Layering, NoFileIncludesALayerAboveItsOwn)
{
   const std::vector<std::string> order = layers();
   ASSERT_GE(order.size(), 3u);
   EXPECT_EQ(order.front(), "core");
   EXPECT_EQ(order.back(), "api");
   const std::vector<std::string> found = violations(fs::path(ZELKA_SOURCE_DIR) / "src", order);
   std::string all;
   for (const std::string& v : found)
      all += v + "\n";
   EXPECT_TRUE(found.empty()) << all;
}

// The checker itself: an upward include, an unknown folder and an include
// of an undeclared layer are caught; downward and same-layer ones pass.
TEST(Layering, TheCheckerCatchesUpwardIncludes)
{
   ScratchTree tree;
   tree.write("low/A.h", "#include \"low/B.h\"\n#include <vector>\n");
   tree.write("low/A.cpp", "  #  include \"high/C.h\"\n");
   tree.write("high/C.h", "#include \"low/A.h\"\n#include \"extra/D.h\"\n");
   tree.write("stray/E.h", "\n");
   const std::vector<std::string> found = violations(tree.root(), {"low", "high"});
   const std::vector<std::string> expected = {
      "high/C.h:2: includes 'extra/', no declared layer",
      "low/A.cpp:1: layer 'low' includes 'high/', a layer above it",
      "stray/E.h: folder 'stray' is no declared layer",
   };
   EXPECT_EQ(found, expected);
}
