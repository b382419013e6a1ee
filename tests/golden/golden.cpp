/*
 * golden — end-to-end molfiles of a fixed set of drawings.
 *
 *   golden check    DIR PROFILE [IMAGES]  recognize IMAGES/NAME.png in the profile
 *                                 for every DIR/expected-classic/NAME.mol, compare
 *                                 with DIR/expected-PROFILE/NAME.mol
 *   golden generate DIR PROFILE [IMAGES]  rewrite DIR/expected-PROFILE/ from the
 *                                 current build
 *
 * The drawings are benchmark pictures, which the project does not copy: they
 * are read where the benchmark sets stand beside the source tree (IMAGES,
 * by default DIR/../../../../shared/bench/synthetic-dev/images, DIR being
 * tests/data/golden).  Without them the check is skipped (exit 77).
 *
 * The date line of the header is masked, so files compare byte for byte.
 * The classic molfiles never change.  A change meant only to make
 * recognition faster must leave both checks green; after an intended change
 * of the standard profile's results, run `generate DIR standard` and review
 * the diff.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "MolfileStamp.h"
#include "zelka.h"

namespace
{
   std::string masked(const char* molfile)
   {
      return zelka_test::withoutStamp(molfile) + "\n";
   }

   bool readFile(const std::string& path, std::string& out)
   {
      FILE* f = fopen(path.c_str(), "rb");
      if (!f)
         return false;
      char buf[4096];
      size_t n;
      out.clear();
      while ((n = fread(buf, 1, sizeof buf, f)) > 0)
         out.append(buf, n);
      fclose(f);
      return true;
   }

   bool writeFile(const std::string& path, const std::string& text)
   {
      FILE* f = fopen(path.c_str(), "wb");
      if (!f)
         return false;
      bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
      return fclose(f) == 0 && ok;
   }

   // The pinned drawings: the names of the classic molfiles, which never
   // change.
   std::vector<std::string> pinnedNames(const std::string& dir)
   {
      std::vector<std::string> names;
      if (DIR* d = opendir(dir.c_str()))
      {
         while (dirent* e = readdir(d))
         {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".mol") == 0)
               names.push_back(n.substr(0, n.size() - 4));
         }
         closedir(d);
      }
      std::sort(names.begin(), names.end());
      return names;
   }
}

int main(int argc, char** argv)
{
   if ((argc != 4 && argc != 5) || (strcmp(argv[1], "check") != 0 && strcmp(argv[1], "generate") != 0))
   {
      fprintf(stderr, "usage: golden check|generate DIR classic|standard [IMAGES]\n");
      return 2;
   }
   const bool generate = strcmp(argv[1], "generate") == 0;
   const std::string dir = argv[2];
   const std::string profile = argv[3];
   const std::string images = argc == 5 ? argv[4] : dir + "/../../../../shared/bench/synthetic-dev/images";
   std::vector<std::string> names = pinnedNames(dir + "/expected-classic");
   if (names.empty())
   {
      fprintf(stderr, "golden: no molfiles in %s/expected-classic\n", dir.c_str());
      return 2;
   }
   for (const std::string& name : names)
   {
      FILE* f = fopen((images + "/" + name + ".png").c_str(), "rb");
      if (f == nullptr)
      {
         printf("golden: %s/%s.png is not there (the benchmark sets stand beside the source tree): skipped\n",
                images.c_str(), name.c_str());
         return 77;
      }
      fclose(f);
   }

   uint64_t id = zelkaAllocSessionId();
   zelkaSetSessionId(id);
   zelkaDisableLog();
   if (!zelkaSetProfile(profile.c_str()))
   {
      fprintf(stderr, "golden: %s\n", zelkaGetLastError());
      return 2;
   }
   int differ = 0;
   for (const std::string& name : names)
   {
      std::string image = images + "/" + name + ".png";
      std::string expectedPath = dir + "/expected-" + profile + "/" + name + ".mol";
      std::string got;
      char* text = nullptr;
      int length = 0;
      if (zelkaLoadPngImageFromFile(image.c_str()) && zelkaRecognize() && zelkaSaveMolToBuffer(&text, &length))
      {
         got = masked(text);
         zelkaFreeBuffer(text);
      }
      else
         got = std::string("recognition failed: ") + zelkaGetLastError() + "\n";

      if (generate)
      {
         if (!writeFile(expectedPath, got))
         {
            fprintf(stderr, "golden: cannot write %s\n", expectedPath.c_str());
            return 1;
         }
         continue;
      }
      std::string want;
      if (!readFile(expectedPath, want))
      {
         fprintf(stderr, "golden: %s: no expected molfile\n", name.c_str());
         differ++;
      }
      else if (want != got)
      {
         fprintf(stderr, "golden: %s: %s molfile differs (regenerate with 'golden generate' after an intended change)\n",
                 name.c_str(), profile.c_str());
         differ++;
      }
   }
   zelkaReleaseSessionId(id);
   if (generate)
      printf("golden: wrote %zu molfiles\n", names.size());
   else
      printf("golden: %zu drawings, %d differ\n", names.size(), differ);
   return differ ? 1 : 0;
}
