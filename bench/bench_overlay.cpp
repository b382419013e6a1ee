// Time to write the overlay of one recognized drawing, as SVG (picture
// embedded) and as PNG, the way `zelka --overlay` writes them.
//
//   bench_overlay [PICTURE.png] [RUNS]
//
// Without a picture it takes bench/data/drawing-1000.png (1000 x 1000).
// Prints the median and the slowest of RUNS (default 50) writes of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Overlay.h"
#include "zelka.h"

namespace
{
   // Reads the monotonic clock, so a change of the system time cannot distort an interval. Only
   // the difference between two readings has a meaning.
   double seconds()
   {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
   }

   // Takes the times by value because sorting reorders them, and needs at least one. The median is
   // the element at size / 2, which for 50 runs is the 26th smallest, the upper of the two middle
   // ones.
   void report(const char* what, std::vector<double> t)
   {
      std::sort(t.begin(), t.end());
      printf("%-22s median %7.2f ms   slowest %7.2f ms   (%zu runs)\n", what, t[t.size() / 2] * 1e3, t.back() * 1e3,
             t.size());
   }
}

int main(int argc, char** argv)
{
   std::string png, error;
   const std::string name = argc > 1 ? argv[1] : ZELKA_SOURCE_DIR "/bench/data/drawing-1000.png";
   if (!zelka_cli::readFile(name, png, error))
   {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
   }
   // At least one run, even when the argument is zero, negative or not a number, so that report()
   // never gets an empty list.
   const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
   int w = 0, h = 0;
   if (!zelka_cli::pngSize(png, w, h))
   {
      fprintf(stderr, "not a PNG picture\n");
      return 1;
   }

   uint64_t id = zelkaAllocSessionId();
   // The load and recognition calls and Overlay::fromSession take no session id, so the session
   // has to be selected before them.
   zelkaSetSessionId(id);
   zelkaDisableLog();
   if (!zelkaLoadPngImageFromBuffer(png.data(), (int)png.size()) || !zelkaRecognize())
   {
      fprintf(stderr, "%s\n", zelkaGetLastError());
      return 1;
   }
   // This overlay only supplies the counts printed below; the loop gathers its own on every pass
   // so that gathering can be timed.
   zelka_cli::Overlay o;
   if (!zelka_cli::Overlay::fromSession(w, h, o, error))
   {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
   }
   const size_t slash = name.find_last_of('/');
   printf("%s: %d x %d pixels, PNG %zu bytes; %zu atoms, %zu bonds, %zu labels\n",
          name.substr(slash == std::string::npos ? 0 : slash + 1).c_str(), w, h, png.size(),
          o.atoms.size(), o.bonds.size(), o.labels.size());

   const std::string svgPath = "bench_overlay.svg", pngPath = "bench_overlay.png";
   std::vector<double> gather, svg, svgBare, raster;
   size_t svgBytes = 0, bareBytes = 0;
   for (int i = 0; i < runs; i++)
   {
      double t0 = seconds();
      zelka_cli::Overlay again;
      zelka_cli::Overlay::fromSession(w, h, again, error);
      double t1 = seconds();
      const std::string text = zelka_cli::overlaySvg(again, png);
      if (!zelka_cli::writeFile(svgPath, text, error))
      {
         fprintf(stderr, "%s\n", error.c_str());
         return 1;
      }
      double t2 = seconds();
      // No file write falls in this interval, unlike in the one before it.
      const std::string bare = zelka_cli::overlaySvg(again, std::string());
      double t3 = seconds();
      if (!zelka_cli::writeOverlayPng(again, png, pngPath, error))
      {
         fprintf(stderr, "%s\n", error.c_str());
         return 1;
      }
      double t4 = seconds();
      gather.push_back(t1 - t0);
      // Both "written" figures include the gathering. The SVG interval starts at t0 and so
      // contains it; the PNG interval starts at t3 and has it added. With readings of 0, 2, 5, 6
      // and 10 ms, gathering is 2, SVG 5, marks only 1 and PNG 4 + 2 = 6.
      svg.push_back(t2 - t0);
      svgBare.push_back(t3 - t2);
      raster.push_back(t4 - t3 + (t1 - t0));
      svgBytes = text.size();
      bareBytes = bare.size();
   }
   report("result from session", gather);
   report("SVG written", svg);
   report("SVG marks only", svgBare);
   report("PNG written", raster);
   printf("SVG %zu bytes (marks only %zu)\n", svgBytes, bareBytes);
   remove(svgPath.c_str());
   remove(pngPath.c_str());
   zelkaReleaseSessionId(id);
   return 0;
}
