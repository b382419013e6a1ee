// Drawings of several components: the acid or ions of a salt written as
// text beside the molecule (RDKit drawings in tests/data/recognition) come
// out as fragments of their own in the standard profile, never in classic.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "chem/LabelText.h"
#include "chem/Molecule.h"
#include "core/Log.h"
#include "io/ImageFiles.h"
#include "recognition/Recognition.h"

using namespace zelka;

namespace
{
   struct Reading
   {
      int bonds = 0;
      // Each atom's label text without its charge ("" for carbon: a plus
      // as small as the drawing's may not read) with its number of bonds.
      std::multimap<std::string, int> atoms;
      int fragments = 0;
      int companions = 0;
   };

   Reading read(const std::string& name, Profile profile)
   {
      Image image;
      ImageFiles::loadImageFromFile(image, (std::string(ZELKA_TEST_DATA_DIR) + "/recognition/" + name).c_str());
      RecognitionParams params;
      params.profile = profile;
      Log quiet;
      quiet.setPrinter(nullptr);
      std::unique_ptr<RecognitionResult> r = recognize(image, params, quiet);
      Reading out;
      const Skeleton& s = r->molecule.getSkeleton();
      out.bonds = (int)s.getEdgesCount();
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
      for (boost::tie(vi, vend) = boost::vertices(s.getGraph()); vi != vend; ++vi)
      {
         auto it = r->molecule.getMappedLabels().find(*vi);
         std::string text = it == r->molecule.getMappedLabels().end()
                               ? ""
                               : LabelText::display(it->second->superatom);
         while (!text.empty() && (text.back() == '+' || text.back() == '-'))
            text.pop_back();
         out.atoms.insert(std::make_pair(text, s.getDegree(*vi)));
      }
      out.fragments = r->diagnostics.fragments;
      out.companions = r->diagnostics.companions;
      return out;
   }
}

TEST(Components, SaltTextBesideTheDrawingBecomesFragments)
{
   struct Case
   {
      const char* name;
      int bonds;
      const char* ion;  // the text each lone atom carries
      int copies;
   };
   const Case cases[] = {
      {"cyclohexane-hcl.png", 6, "Cl", 1},
      {"aniline-2hcl.png", 7, "Cl", 2},
      {"cyclohexanol-na.png", 7, "Na", 1},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const Reading standard = read(c.name, Profile::Standard);
      EXPECT_EQ(standard.bonds, c.bonds);
      EXPECT_EQ(standard.fragments, 1 + c.copies);
      EXPECT_EQ(standard.companions, c.copies);
      EXPECT_EQ(standard.atoms.count(c.ion), (size_t)c.copies);
      auto ions = standard.atoms.equal_range(c.ion);
      for (auto it = ions.first; it != ions.second; ++it)
         EXPECT_EQ(it->second, 0) << "an ion is bonded";

      // Classic reads the largest drawing alone, as it always has.
      const Reading classic = read(c.name, Profile::Classic);
      EXPECT_EQ(classic.bonds, c.bonds);
      EXPECT_EQ(classic.fragments, 1);
      EXPECT_EQ(classic.companions, 0);
      EXPECT_EQ(classic.atoms.count(c.ion), 0u);
   }
}
