/*
 * bench_hostile — recognition time and memory on pictures that are not
 * drawings: noise, checkerboards, thousands of dots or short strokes, rows
 * of narrow strokes, letter-sized blobs, very wide strips.
 *
 * Each case is generated in memory and recognized through the C interface
 * in a child process of its own, so that its peak memory is its own and a
 * case that runs past the time limit is stopped and shown as such.  The
 * "separate:" rows time only the separation of symbols and graphics on the
 * picture's components (the stage whose vertical double-bond test was
 * quadratic), the other rows the whole recognition.  The
 * table gives the seconds and peak memory recorded for the same case before
 * the quadratic stages were bounded (the multiple-bond search, vertex
 * joining, stamp liveness, the separator's neighbour tests, PNG decoding),
 * then the seconds now, the peak resident memory, the slowest stage of the
 * log and the result (atoms/bonds, or the start of the error).  Where the
 * slowest stage is the hashed-wedge search or the label grouping, the time
 * is theirs: both are still quadratic or cubic in the number of strokes or
 * symbols.
 *
 *   bench_hostile [--limit SECONDS] [--memory MB] [--only SUBSTRING] [--list] [--write DIR]
 *
 * --limit stops a case after that many seconds (default 120); --memory
 * caps each case's address space (default 4096 MB), so that a stage that
 * wants more fails with the library's out-of-memory error instead of
 * exhausting the machine.
 *
 * --write DIR saves each picture as DIR/<kind>_<size>.png instead of
 * recognizing it (to compare results between versions with the zelka
 * command).
 */
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "image/Image.h"
#include "segmentation/Segment.h"
#include "segmentation/Segmentator.h"
#include "segmentation/Separator.h"
#include "zelka.h"

namespace
{
   const unsigned char INK = 0;

   struct Picture
   {
      int width = 0, height = 0;
      std::vector<char> pixels;

      void init(int w, int h)
      {
         width = w;
         height = h;
         pixels.assign((size_t)w * h, (char)255);
      }
      void set(int x, int y)
      {
         if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[(size_t)y * width + x] = (char)INK;
      }
      void rect(int x0, int y0, int w, int h)
      {
         for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
               set(x, y);
      }
      void line(double ax, double ay, double bx, double by, double half)
      {
         const int x0 = (int)std::floor(std::min(ax, bx) - half), x1 = (int)std::ceil(std::max(ax, bx) + half);
         const int y0 = (int)std::floor(std::min(ay, by) - half), y1 = (int)std::ceil(std::max(ay, by) + half);
         const double dx = bx - ax, dy = by - ay, len2 = std::max(1e-9, dx * dx + dy * dy);
         for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
            {
               double t = std::max(0.0, std::min(1.0, ((x - ax) * dx + (y - ay) * dy) / len2));
               const double ex = x - ax - t * dx, ey = y - ay - t * dy;
               if (ex * ex + ey * ey <= half * half)
                  set(x, y);
            }
      }
   };

   // A small linear congruential generator: the same pictures on every run.
   struct Random
   {
      unsigned long long s;
      explicit Random(unsigned long long seed) : s(seed) {}
      unsigned next()
      {
         s = s * 6364136223846793005ULL + 1442695040888963407ULL;
         return (unsigned)(s >> 33);
      }
      double uniform() { return next() / 2147483648.0; }
   };

   void noise(Picture& p, int w, int h, double ink)
   {
      p.init(w, h);
      Random r(11);
      for (size_t i = 0; i < p.pixels.size(); i++)
         if (r.uniform() < ink)
            p.pixels[i] = (char)INK;
   }

   void checkerboard(Picture& p, int size, int square)
   {
      p.init(size, size);
      for (int y = 0; y < size; y++)
         for (int x = 0; x < size; x++)
            if ((x / square + y / square) % 2 == 0)
               p.set(x, y);
   }

   void dots(Picture& p, int size, int dot, int pitch)
   {
      p.init(size, size);
      for (int y = 2; y + dot < size; y += pitch)
         for (int x = 2; x + dot < size; x += pitch)
            p.rect(x, y, dot, dot);
   }

   void strokes(Picture& p, int size, int count)
   {
      p.init(size, size);
      Random r(5);
      for (int i = 0; i < count; i++)
      {
         const double x = r.uniform() * size, y = r.uniform() * size;
         const double a = r.uniform() * 6.283185307179586, len = 8 + r.uniform() * 14;
         p.line(x, y, x + len * std::cos(a), y + len * std::sin(a), 1.0);
      }
   }

   // Rows of short vertical bars two pixels wide, the shape of the
   // separator's vertical double-bond test; the bars are close enough for the
   // wide-window segmentation to keep them in one drawing.
   void narrowStrokes(Picture& p, int width, int height = -1)
   {
      if (height < 0)
         height = width;
      p.init(width, height);
      for (int y = 10; y + 30 < height; y += 34)
         for (int x = 10; x + 2 < width; x += 20)
            p.rect(x, y, 2, 26);
   }

   // Rings 11 x 16 pixels, `pitch` apart, in rows down to `bottom`.
   void letterRings(Picture& p, int bottom, int pitch)
   {
      for (int y = 4; y + 16 < bottom; y += pitch)
         for (int x = 4; x + 12 < p.width; x += pitch)
         {
            p.rect(x, y, 11, 2);
            p.rect(x, y + 14, 11, 2);
            p.rect(x, y, 2, 16);
            p.rect(x + 9, y, 2, 16);
         }
   }

   // Letter-sized rings on a grid: every one is a symbol for the label stages.
   void letters(Picture& p, int size, int pitch)
   {
      p.init(size, size);
      letterRings(p, size, pitch);
   }

   // Letter rings in the upper half, short strokes in the lower: every
   // stroke that might be a character is looked up among thousands of
   // symbols by the label stage.
   void lettersAndStrokes(Picture& p, int size, int count)
   {
      strokes(p, size, count);
      for (size_t i = 0; i < p.pixels.size() / 2; i++)
         p.pixels[i] = (char)255;
      letterRings(p, size / 2 - 30, 24);
   }

   // Hexagons with a substituent and a double bond, repeated along a strip.
   void strip(Picture& p, int w, int h)
   {
      p.init(w, h);
      const int tile = std::min(h, 240);
      for (int tx = 0; tx + tile <= w; tx += tile)
      {
         const double cx = tx + tile * 0.5, cy = h * 0.5, r = tile * 0.3;
         double px[6], py[6];
         for (int i = 0; i < 6; i++)
         {
            const double a = 3.141592653589793 / 3 * i;
            px[i] = cx + r * std::cos(a);
            py[i] = cy + r * std::sin(a);
         }
         for (int i = 0; i < 6; i++)
            p.line(px[i], py[i], px[(i + 1) % 6], py[(i + 1) % 6], 1.5);
         p.line(cx + (px[1] - cx) * 0.8, cy + (py[1] - cy) * 0.8, cx + (px[2] - cx) * 0.8,
                cy + (py[2] - cy) * 0.8, 1.5);
      }
      // One line along the whole strip joins every tile into one drawing.
      p.line(0, h * 0.5 + tile * 0.3, w - 1, h * 0.5 + tile * 0.3, 1.5);
   }

   // What a case times: the whole recognition through the C interface,
   // only the separation of symbols and graphics (after a segmentation), or
   // only the loading of a PNG held in memory.
   enum Stage { RECOGNIZE, SEPARATE, LOAD_PNG };

   // A one-pixel frame round a picture at the size limit: one drawing
   // as large as a picture may be.
   void frame(Picture& p, int w, int h)
   {
      p.init(w, h);
      p.rect(0, 0, w, 2);
      p.rect(0, h - 2, w, 2);
      p.rect(0, 0, 2, h);
      p.rect(w - 2, 0, 2, h);
   }

   struct Case
   {
      std::string kind;
      std::string size;
      std::function<void(Picture&)> make;
      // Recorded before the work of the quadratic stages was bounded (the
      // same machine, the other rows running beside): seconds (">200" when
      // stopped) and peak MB (-1 when not known).
      const char* before;
      int beforeMb;
      Stage stage;
      std::function<std::string()> png;  // the file, for LOAD_PNG

      Case(const char* k, const char* s, std::function<void(Picture&)> m, const char* b, int bMb,
           Stage st = RECOGNIZE)
         : kind(k), size(s), make(m), before(b), beforeMb(bMb), stage(st)
      {
      }
   };

   void appendChunk(std::string& out, const char* type, const std::string& data)
   {
      const unsigned n = (unsigned)data.size();
      const unsigned char len[4] = {(unsigned char)(n >> 24), (unsigned char)(n >> 16), (unsigned char)(n >> 8),
                                    (unsigned char)n};
      out.append((const char*)len, 4);
      const std::string body = std::string(type, 4) + data;
      out += body;
      const unsigned long crc = crc32(0, (const unsigned char*)body.data(), (unsigned)body.size());
      const unsigned char c[4] = {(unsigned char)(crc >> 24), (unsigned char)(crc >> 16), (unsigned char)(crc >> 8),
                                  (unsigned char)crc};
      out.append((const char*)c, 4);
   }

   // A PNG whose header declares width x height RGBA pixels but whose data
   // ends after `rows` white rows, without an end chunk.
   std::string truncatedPng(unsigned width, unsigned height, unsigned rows, bool interlaced = false)
   {
      std::string png("\x89PNG\r\n\x1a\n", 8);
      std::string ihdr;
      for (unsigned v : {width, height})
         for (int i = 3; i >= 0; i--)
            ihdr += (char)(v >> (8 * i));
      ihdr += std::string("\x08\x06\x00\x00", 4);
      ihdr += interlaced ? '\x01' : '\x00';
      appendChunk(png, "IHDR", ihdr);
      std::string raw;
      for (unsigned y = 0; y < rows; y++)
      {
         raw += '\0';
         raw.append((size_t)width * 4, (char)255);
      }
      uLongf size = compressBound((uLong)raw.size());
      std::string z(size, '\0');
      compress2((Bytef*)&z[0], &size, (const Bytef*)raw.data(), (uLong)raw.size(), 9);
      z.resize(size);
      appendChunk(png, "IDAT", z);
      return png;
   }

   std::vector<Case> cases()
   {
      std::vector<Case> c;
      c.push_back({"noise 50%", "500x500", [](Picture& p) { noise(p, 500, 500, 0.5); }, "61.52", 16});
      c.push_back({"noise 50%", "1000x1000", [](Picture& p) { noise(p, 1000, 1000, 0.5); }, ">200", -1});
      c.push_back({"noise 50%", "2000x2000", [](Picture& p) { noise(p, 2000, 2000, 0.5); }, ">200", -1});
      c.push_back({"noise 5%", "1000x1000", [](Picture& p) { noise(p, 1000, 1000, 0.05); }, "66.69", 29});
      c.push_back({"noise 5%", "2000x2000", [](Picture& p) { noise(p, 2000, 2000, 0.05); }, ">200", -1});
      c.push_back({"checkerboard 1px", "500x500", [](Picture& p) { checkerboard(p, 500, 1); }, "0.05", 6});
      c.push_back({"checkerboard 1px", "1000x1000", [](Picture& p) { checkerboard(p, 1000, 1); }, "0.25", 16});
      c.push_back({"checkerboard 1px", "2000x2000", [](Picture& p) { checkerboard(p, 2000, 1); }, "0.87", 53});
      c.push_back({"checkerboard 3px", "1000x1000", [](Picture& p) { checkerboard(p, 1000, 3); }, "0.23", 16});
      c.push_back({"dots 2px / 6px", "1000x1000", [](Picture& p) { dots(p, 1000, 2, 6); }, "0.45", 17});
      c.push_back({"dots 2px / 6px", "2000x2000", [](Picture& p) { dots(p, 2000, 2, 6); }, "6.68", 59});
      c.push_back({"dots 4px / 12px", "2000x2000", [](Picture& p) { dots(p, 2000, 4, 12); }, "0.71", 38});
      c.push_back({"short strokes 3000", "1000x1000", [](Picture& p) { strokes(p, 1000, 3000); }, "1.87", 15});
      c.push_back({"short strokes 12000", "2000x2000", [](Picture& p) { strokes(p, 2000, 12000); }, "60.69",
                   51});
      c.push_back({"narrow strokes", "1000x1000", [](Picture& p) { narrowStrokes(p, 1000); }, "0.02", 10});
      c.push_back({"narrow strokes", "2000x2000", [](Picture& p) { narrowStrokes(p, 2000); }, "0.16", 34});
      c.push_back({"narrow strokes", "4000x4000", [](Picture& p) { narrowStrokes(p, 4000); }, "0.75", 129});
      c.push_back({"letter rings", "1000x1000", [](Picture& p) { letters(p, 1000, 24); }, "0.21", 52});
      c.push_back({"letter rings", "2000x2000", [](Picture& p) { letters(p, 2000, 24); }, "2.52", 753});
      c.push_back({"letter rings", "4000x4000", [](Picture& p) { letters(p, 4000, 24); }, "1.73", 134});
      c.push_back({"letters, strokes", "2000x2000", [](Picture& p) { lettersAndStrokes(p, 2000, 6000); }, "-", -1});
      c.push_back({"letters, strokes", "4000x4000", [](Picture& p) { lettersAndStrokes(p, 4000, 24000); }, "-",
                   -1});
      c.push_back({"strip of rings", "16000x240", [](Picture& p) { strip(p, 16000, 240); }, "0.20", 34});
      c.push_back({"strip of rings", "32000x240", [](Picture& p) { strip(p, 32000, 240); }, "0.92", 66});
      c.push_back({"frame", "16384x16384", [](Picture& p) { frame(p, 16384, 16384); }, "19.41", 3078});
      c.push_back({"separate: strokes", "1000x1000", [](Picture& p) { narrowStrokes(p, 1000); }, "0.21", 7,
                   SEPARATE});
      c.push_back({"separate: strokes", "2000x2000", [](Picture& p) { narrowStrokes(p, 2000); }, "1.87", 25,
                   SEPARATE});
      c.push_back({"separate: strokes", "4000x4000", [](Picture& p) { narrowStrokes(p, 4000); }, "14.32", 97,
                   SEPARATE});
      c.push_back({"separate: strokes", "16000x400", [](Picture& p) { narrowStrokes(p, 16000, 400); }, "21.80", 40,
                   SEPARATE});
      Case cut("PNG cut after 4 rows", "16384x16384", nullptr, "0.70", 1027, LOAD_PNG);
      cut.png = [] { return truncatedPng(16384, 16384, 4); };
      c.push_back(cut);
      Case cutInterlaced("interlaced PNG cut", "16384x16384", nullptr, "0.72", 1027, LOAD_PNG);
      cutInterlaced.png = [] { return truncatedPng(16384, 16384, 4, true); };
      c.push_back(cutInterlaced);
      return c;
   }

   std::string gLog;
   void keepLog(const char* line)
   {
      gLog += line;
   }

   // The slowest timed stage of the log: "name (seconds)".
   std::string slowestStage(const std::string& log)
   {
      std::string best;
      double bestTime = -1;
      size_t pos = 0;
      while (pos < log.size())
      {
         size_t end = log.find('\n', pos);
         if (end == std::string::npos)
            end = log.size();
         const std::string line = log.substr(pos, end - pos);
         pos = end + 1;
         const size_t open = line.rfind(" (");
         const size_t msg = line.find("]   ");
         if (open == std::string::npos || msg == std::string::npos || open < msg)
            continue;
         const double t = atof(line.c_str() + open + 2);
         const std::string name = line.substr(msg + 4, open - msg - 4);
         if (t > bestTime && name != "Recognition finished")
         {
            bestTime = t;
            best = name;
         }
      }
      if (bestTime < 0)
         return "-";
      char buf[160];
      snprintf(buf, sizeof buf, "%.40s %.2f", best.c_str(), bestTime);
      return buf;
   }

   struct Outcome
   {
      double seconds = 0;
      long peakMb = 0;
      char stage[160] = "";
      char result[96] = "";
   };

   // Segments the picture and times only the separation.
   void runSeparation(const Picture& p, Outcome& out)
   {
      zelka::Image img;
      img.init(p.width, p.height);
      memcpy(img.data(), p.pixels.data(), p.pixels.size());
      std::deque<zelka::Segment*> segments, symbols, graphics;
      zelka::Segmentator::segmentate(img, segments, 3, 0);
      const auto t0 = std::chrono::steady_clock::now();
      {
         zelka::Separator separator(segments, img);
         separator.firstSeparation(symbols, graphics);
      }
      out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      snprintf(out.stage, sizeof out.stage, "-");
      snprintf(out.result, sizeof out.result, "%zu symbols, %zu graphics", symbols.size(), graphics.size());
      for (zelka::Segment* s : segments)
         delete s;
   }

   // Runs in the child: recognize, describe the result.
   void runCase(const Case& c, Outcome& out)
   {
      Picture p;
      if (c.make)
         c.make(p);
      zelkaSetSessionId(zelkaAllocSessionId());
      zelkaSetLogPrinter(keepLog);
      if (c.stage == SEPARATE)
      {
         runSeparation(p, out);
         return;
      }
      if (c.stage == LOAD_PNG)
      {
         const std::string bytes = c.png();
         const auto t0 = std::chrono::steady_clock::now();
         const int ok = zelkaLoadPngImageFromBuffer(bytes.data(), (int)bytes.size());
         out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
         snprintf(out.stage, sizeof out.stage, "-");
         snprintf(out.result, sizeof out.result, "%zu bytes: %.60s", bytes.size(), ok ? "loaded" : zelkaGetLastError());
         return;
      }
      const auto t0 = std::chrono::steady_clock::now();
      int ok = zelkaLoadGreyscaleRawImage(p.pixels.data(), p.width, p.height) && zelkaRecognize();
      out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      snprintf(out.stage, sizeof out.stage, "%s", slowestStage(gLog).c_str());
      if (!ok)
      {
         snprintf(out.result, sizeof out.result, "error: %.60s", zelkaGetLastError());
         return;
      }
      char* text = nullptr;
      int length = 0;
      if (!zelkaSaveMolToBuffer(&text, &length))
      {
         snprintf(out.result, sizeof out.result, "save error");
         return;
      }
      int atoms = 0, bonds = 0;
      const char* counts = strstr(text, "M  V30 COUNTS ");
      if (counts)
         sscanf(counts, "M  V30 COUNTS %d %d", &atoms, &bonds);
      zelkaFreeBuffer(text);
      snprintf(out.result, sizeof out.result, "%d atoms, %d bonds", atoms, bonds);
   }

   std::string fileName(const Case& c)
   {
      std::string name = c.kind + "_" + c.size;
      for (char& ch : name)
         if (!isalnum((unsigned char)ch))
            ch = '_';
      return name + ".png";
   }

   bool writePicture(const Case& c, const std::string& dir)
   {
      if (!c.make)
         return true;
      Picture p;
      c.make(p);
      const std::string path = dir + "/" + fileName(c);
      return zelkaLoadGreyscaleRawImage(p.pixels.data(), p.width, p.height) &&
             zelkaSavePngImageToFile(path.c_str());
   }

   bool measure(const Case& c, double limit, long memoryMb, Outcome& out)
   {
      int fds[2];
      if (pipe(fds) != 0)
         return false;
      const pid_t pid = fork();
      if (pid == 0)
      {
         close(fds[0]);
         struct rlimit cap;
         cap.rlim_cur = cap.rlim_max = (rlim_t)memoryMb * 1024 * 1024;
         setrlimit(RLIMIT_AS, &cap);
         Outcome o;
         runCase(c, o);
         struct rusage ru;
         getrusage(RUSAGE_SELF, &ru);
         o.peakMb = ru.ru_maxrss / 1024;
         if (write(fds[1], &o, sizeof o) != (ssize_t)sizeof o)
            _exit(1);
         _exit(0);
      }
      close(fds[1]);
      const auto t0 = std::chrono::steady_clock::now();
      int status = 0;
      bool finished = false;
      while (!finished)
      {
         const pid_t r = waitpid(pid, &status, WNOHANG);
         if (r == pid)
            finished = true;
         else if (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() > limit)
            break;
         else
            usleep(20000);
      }
      if (!finished)
      {
         kill(pid, SIGKILL);
         waitpid(pid, &status, 0);
         close(fds[0]);
         out.seconds = limit;
         snprintf(out.result, sizeof out.result, "stopped after %.0f s", limit);
         return false;
      }
      const bool ok = read(fds[0], &out, sizeof out) == (ssize_t)sizeof out;
      close(fds[0]);
      if (!ok)
         snprintf(out.result, sizeof out.result, "child died (status %d)", status);
      return ok;
   }
}

int main(int argc, char** argv)
{
   double limit = 120;
   long memoryMb = 4096;
   const char* only = nullptr;
   const char* writeDir = nullptr;
   bool list = false;
   for (int i = 1; i < argc; i++)
   {
      if (!strcmp(argv[i], "--limit") && i + 1 < argc)
         limit = atof(argv[++i]);
      else if (!strcmp(argv[i], "--memory") && i + 1 < argc)
         memoryMb = atol(argv[++i]);
      else if (!strcmp(argv[i], "--only") && i + 1 < argc)
         only = argv[++i];
      else if (!strcmp(argv[i], "--list"))
         list = true;
      else if (!strcmp(argv[i], "--write") && i + 1 < argc)
         writeDir = argv[++i];
      else
      {
         fprintf(stderr, "usage: %s [--limit SECONDS] [--memory MB] [--only SUBSTRING] [--list] [--write DIR]\n",
                 argv[0]);
         return 2;
      }
   }

   if (writeDir)
   {
      zelkaSetSessionId(zelkaAllocSessionId());
      zelkaDisableLog();
      for (const Case& c : cases())
         if (!only || (c.kind + " " + c.size).find(only) != std::string::npos)
            if (!writePicture(c, writeDir))
            {
               fprintf(stderr, "%s: %s\n", fileName(c).c_str(), zelkaGetLastError());
               return 1;
            }
      return 0;
   }

   printf("%-20s %-11s %8s %9s %8s %8s  %-34s %s\n", "picture", "size", "before s", "before MB", "now s", "peak MB",
          "slowest stage (s)", "result");
   for (const Case& c : cases())
   {
      const std::string name = c.kind + " " + c.size;
      if (only && name.find(only) == std::string::npos)
         continue;
      if (list)
      {
         printf("%s\n", name.c_str());
         continue;
      }
      Outcome o;
      const bool done = measure(c, limit, memoryMb, o);
      char beforeMb[32];
      if (c.beforeMb < 0)
         snprintf(beforeMb, sizeof beforeMb, "-");
      else
         snprintf(beforeMb, sizeof beforeMb, "%d", c.beforeMb);
      char now[32];
      snprintf(now, sizeof now, done ? "%.2f" : ">%.0f", o.seconds);
      printf("%-20s %-11s %8s %9s %8s %8ld  %-34s %s\n", c.kind.c_str(), c.size.c_str(), c.before, beforeMb, now,
             o.peakMb, o.stage, o.result);
      fflush(stdout);
   }
   return 0;
}
