/*
 * ConfidenceData.cpp — the data the confidence model is fitted on.
 *
 * Reads every picture once per variant, as a default session of the
 * standard profile would with that variant, and writes
 *   OUT/VARIANT/NAME.mol          the molfile, in the session's label mode;
 *   OUT/features.jsonl            one line per picture and variant:
 *       {"name": NAME, "variant": VARIANT, "ok": true|false,
 *        "confidence": C, "signature": "HEX", "features": [f0, f1, ...]}
 * where the features are those of recognition/Confidence.h in order (their
 * names in OUT/features.json).  tools/fit_confidence.py scores the
 * molfiles and fits the model.
 *
 * Usage: confidence_data OUT_DIR [--variants a,b,c|all] [--jobs N] IMAGES...
 */
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/RecognitionSettings.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "image/Image.h"
#include "io/ImageFiles.h"
#include "io/Output.h"
#include "molfile/MolfileSaver.h"
#include "recognition/Confidence.h"
#include "recognition/Variants.h"

using namespace zelka;
namespace fs = std::filesystem;

namespace
{
   std::string stem(const std::string& path)
   {
      return fs::path(path).stem().string();
   }

   std::vector<std::string> split(const std::string& s)
   {
      std::vector<std::string> out;
      std::stringstream ss(s);
      std::string item;
      while (std::getline(ss, item, ','))
         if (!item.empty())
            out.push_back(item);
      return out;
   }

   void quiet(const char*)
   {
   }
}

int main(int argc, char** argv)
{
   if (argc < 3)
   {
      std::fprintf(stderr, "usage: confidence_data OUT_DIR [--variants a,b|all] [--jobs N] IMAGES...\n");
      return 2;
   }
   const std::string out = argv[1];
   std::vector<std::string> variants{"base"}, images;
   int jobs = 2;
   for (int i = 2; i < argc; i++)
   {
      const std::string a = argv[i];
      if (a == "--variants" && i + 1 < argc)
      {
         const std::string v = argv[++i];
         variants.clear();
         if (v == "all")
            for (const Variant& x : allVariants())
               variants.push_back(x.name);
         else
            variants = split(v);
      }
      else if (a == "--jobs" && i + 1 < argc)
         jobs = std::max(1, std::atoi(argv[++i]));
      else
         images.push_back(a);
   }
   for (const std::string& v : variants)
   {
      if (findVariant(v) == nullptr)
      {
         std::fprintf(stderr, "confidence_data: unknown variant %s\n", v.c_str());
         return 2;
      }
      fs::create_directories(fs::path(out) / v);
   }
   {
      FILE* names = std::fopen((fs::path(out) / "features.json").c_str(), "w");
      std::fprintf(names, "[");
      for (std::size_t i = 0; i < CF_COUNT; i++)
         std::fprintf(names, "%s\"%s\"", i ? ", " : "", confidenceFeatureName(i));
      std::fprintf(names, "]\n");
      std::fclose(names);
   }
   FILE* lines = std::fopen((fs::path(out) / "features.jsonl").c_str(), "w");
   if (lines == nullptr)
   {
      std::fprintf(stderr, "confidence_data: cannot write into %s\n", out.c_str());
      return 1;
   }

   RecognitionSettings settings;
   const RecognitionParams params = settings.recognitionParams();
   // As the command line writes them: scored otherwise, a label whose
   // text the scorer cannot expand (an azide's N3) would count as a miss
   // that the benchmark counts as exact.
   const LabelMode mode = parseLabelMode(settings.labelMode());
   std::atomic<std::size_t> next(0);
   std::mutex lock;
   auto work = [&]() {
      Log log;
      log.setPrinter(quiet);
      for (std::size_t i; (i = next++) < images.size();)
      {
         Image picture;
         try
         {
            ImageFiles::loadImageFromFile(picture, images[i].c_str());
         }
         catch (const Exception& e)
         {
            std::fprintf(stderr, "%s: %s\n", images[i].c_str(), e.what());
            continue;
         }
         for (const std::string& v : variants)
         {
            RecognitionParams p;
            std::string line;
            if (!variantParams(*findVariant(v), params, p))
               continue;
            std::string molfile;
            std::ostringstream json;
            json << "{\"name\": \"" << stem(images[i]) << "\", \"variant\": \"" << v << "\"";
            try
            {
               std::unique_ptr<RecognitionResult> r = recognize(picture, p, log);
               const ConfidenceFeatures f = confidenceFeatures(*r);
               ArrayOutput mo(molfile);
               MolfileSaver(mo, mode).saveMolecule(r->molecule);
               char buf[64];
               std::snprintf(buf, sizeof buf, "%.6f", confidence(f));
               json << ", \"ok\": true, \"confidence\": " << buf;
               std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)readingSignature(*r));
               json << ", \"signature\": \"" << buf << "\", \"features\": [";
               for (std::size_t k = 0; k < CF_COUNT; k++)
               {
                  std::snprintf(buf, sizeof buf, "%s%.6g", k ? ", " : "", f[k]);
                  json << buf;
               }
               json << "]}";
            }
            catch (const std::exception& e)
            {
               json << ", \"ok\": false, \"confidence\": 0, \"features\": null}";
            }
            if (!molfile.empty())
            {
               FILE* m = std::fopen((fs::path(out) / v / (stem(images[i]) + ".mol")).c_str(), "w");
               if (m)
               {
                  std::fwrite(molfile.data(), 1, molfile.size(), m);
                  std::fclose(m);
               }
            }
            std::lock_guard<std::mutex> g(lock);
            std::fprintf(lines, "%s\n", json.str().c_str());
         }
      }
   };
   std::vector<std::thread> threads;
   for (int t = 0; t < jobs; t++)
      threads.emplace_back(work);
   for (std::thread& t : threads)
      t.join();
   std::fclose(lines);
   return 0;
}
