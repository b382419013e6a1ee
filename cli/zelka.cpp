/*
 * zelka — the command-line host of the library.
 *
 *   zelka [options] IMAGE.png              molfile to standard output
 *   zelka [options] -o FILE IMAGE.png      molfile to FILE
 *   zelka [options] -O DIR [-j N] IMAGE... one DIR/NAME.mol per image, N threads
 *   zelka --overlay OUT.svg IMAGE.png      also what was read, over the picture
 *   zelka --format sdf|smiles ...          SD records or SMILES lines instead
 *   zelka --sdf FILE IMAGE...              one SD file for the batch
 *   zelka --all [-o FILE | -O DIR] PAGE... every structure of each page or PDF,
 *                                          one SD record each with its box
 *
 * Pictures may be PNG, JPEG, TIFF, GIF, BMP, WebP or PBM/PGM/PPM.
 *
 * It uses only the public C interface, as any host would: each worker thread
 * owns one session for all the images it takes from a shared counter.
 */
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "zelka.h"
#ifdef ZELKA_CLI_PDF
#include "zelka_pdf.h"
#endif

#include "Outputs.h"
#include "Overlay.h"
#include "ReviewPage.h"
#include "Report.h"

#ifndef ZELKA_VERSION
// A build that does not define it still compiles, and --version then prints "zelka unknown".
#define ZELKA_VERSION "unknown"
#endif

namespace
{
   // Written by hand, so an option or default changed in parseArgs has to be changed here too.
   const char* const USAGE =
      "usage: zelka [options] IMAGE.png\n"
      "       zelka [options] -o FILE IMAGE.png\n"
      "       zelka [options] -O DIR [-j N] IMAGE.png...\n"
      "\n"
      "Recognizes chemical structure drawings and writes MDL molfiles (V3000).\n"
      "\n"
      "options:\n"
      "  -o FILE              write the molfile to FILE instead of standard output\n"
      "  -O DIR               write one NAME.mol per image into DIR (created if missing)\n"
      "  -j N                 worker threads for -O (default: the number of cores)\n"
      "  --profile NAME       standard (the default, where improvements land) or classic\n"
      "                       (the algorithm of the first versions, exactly)\n"
      "  --config N           built-in configuration 0..4 (default 0)\n"
      "  --filter NAME        pre-filter: blur, sharp or none\n"
      "  --binarization LEVEL binarization level 0..255\n"
      "  --labels MODE        how labels of several atoms (CH3, COOH, OMe) are written:\n"
      "                       text (one atom spelling the label, the default), expand\n"
      "                       (their atoms and bonds) or sgroups (expand, plus superatom\n"
      "                       S-groups naming each label)\n"
      "  --abbreviations FILE your own abbreviations for --labels expand/sgroups, one\n"
      "                       'NAME SMILES' a line (the SMILES's first atom takes the\n"
      "                       bond), added to the built-in ones or replacing them\n"
      "  --log                print the stage log to standard error\n"
      "  --timings FILE       with -O: write name,ok,wall_s,cpu_s per image to FILE (CSV)\n"
      "  --html FILE          with -O: also write a review page FILE showing every picture\n"
      "                       with what was read drawn over it (pictures and overlays go\n"
      "                       into DIR), failed and doubtful ones first\n"
      "  --overlay FILE       also draw what was read over the picture, as FILE.svg (the\n"
      "                       picture embedded) or FILE.png\n"
      "  --report FILE        write one JSON line per image to FILE: name, status, error,\n"
      "                       confidence, variant, wall_s, cpu_s (and smiles with\n"
      "                       --format smiles)\n"
      "  --format FORMAT      mol (the default), sdf (an SD record with the fields name,\n"
      "                       status, error, confidence) or smiles (RDKit's canonical\n"
      "                       SMILES of the expanded labels, a tab and the name); with\n"
      "                       -O: NAME.mol, NAME.sdf or NAME.smi per image\n"
      "  --sdf FILE           also write one SD file of every image, in input order\n"
      "                       (failed ones as empty records with their error)\n"
      "  --all                find every structure of each picture, page of a TIFF or\n"
      "                       page of a PDF, and write an SD file with one record per\n"
      "                       structure, its fields <page> (from 0) and <box> (x y width\n"
      "                       height in the page's pixels, origin top-left); to standard\n"
      "                       output, -o FILE, or with -O one NAME.sdf per input\n"
      "  --pages FIRST-LAST   with --all: the pages read, from 0, both ends included\n"
      "                       ('2-4', '3-' to the end, '5' alone; default all)\n"
      "  --dpi N              with --all: the resolution PDF pages are rendered at\n"
      "                       (default 300)\n"
      "\n"
      "Images may be PNG, JPEG, TIFF, GIF, BMP, WebP or PBM/PGM/PPM (the first page or\n"
      "frame of a file of several), told by their contents; with --all also PDF (when\n"
      "this zelka was built with poppler).\n"
      "  --help               show this help\n"
      "  --version            show the version\n";

   // What the command line asked for. An empty text or a -1 means "not given", and
   // configureSession then leaves that setting of the library alone. parseArgs fills it;
   // afterwards the worker threads share it without a lock because nothing changes it any more.
   struct Options
   {
      std::string outFile;
      std::string outDir;
      // 0 when not given: runBatch then takes the number of cores and runAll a single thread.
      int jobs = 0;
      std::string profile;
      int config = -1;
      std::string filter;
      int binarization = -1;
      std::string labels;
      std::string abbreviations;
      bool log = false;
      std::string timings;
      std::string overlay;
      std::string html;
      std::string report;
      zelka_cli::OutputFormat format = zelka_cli::OutputFormat::Mol;
      std::string sdf;
      bool all = false;
      int firstPage = 0, lastPage = -1;  // -1: to the last
      // Needed beside the numbers because "--pages 0-" leaves the same values as the defaults, and
      // parseArgs must still refuse it without --all. dpiGiven does the same for "--dpi 300".
      bool pagesGiven = false;
      int dpi = 300;
      bool dpiGiven = false;
      std::vector<std::string> images;
   };

   // Exit status 2 sets a mistake on the command line apart from the 1 that a failed run returns.
   // It does not return, so callers go on as if the value were valid.
   [[noreturn]] void usageError(const std::string& message)
   {
      fprintf(stderr, "zelka: %s\nTry 'zelka --help' for more information.\n", message.c_str());
      exit(2);
   }

   // Accepts a decimal number that fills the text to its end and lies in lo..hi, both included:
   // "12x" and an empty text fail. On failure out keeps its old value.
   bool parseInt(const char* text, int lo, int hi, int& out)
   {
      if (text == nullptr || *text == 0)
         return false;
      char* end = nullptr;
      // strtol sets errno on overflow but does not clear it, so an older error would otherwise be
      // taken for one. The range is checked on the long, before it is narrowed to int.
      errno = 0;
      long v = strtol(text, &end, 10);
      if (errno != 0 || *end != 0 || v < lo || v > hi)
         return false;
      out = (int)v;
      return true;
   }

   // "F-L", "F-" or "P", pages from 0.
   bool parsePages(const std::string& text, int& first, int& last)
   {
      // "5" gives 5 and 5, "2-4" gives 2 and 4, "3-" gives 3 and -1. "-3" fails because nothing
      // stands before the dash.
      const size_t dash = text.find('-');
      if (dash == std::string::npos)
      {
         if (!parseInt(text.c_str(), 0, 1 << 30, first))
            return false;
         last = first;
         return true;
      }
      if (!parseInt(text.substr(0, dash).c_str(), 0, 1 << 30, first))
         return false;
      const std::string rest = text.substr(dash + 1);
      if (rest.empty())
      {
         // The page count is not known yet; readAll turns -1 into the last page.
         last = -1;
         return true;
      }
      // The first page is the lower bound of the last, so "4-2" is refused.
      return parseInt(rest.c_str(), first, 1 << 30, last);
   }

   // Checks each value as it is read and the combinations after the loop, so the order of the
   // options does not matter. The first mistake found ends the program, and an Options that is
   // returned has passed the checks of its mode.
   Options parseArgs(int argc, char** argv)
   {
      Options o;
      // Moves i on to the value. The messages below count on that: after the call, argv[i] is the
      // text that was refused.
      auto value = [&](int& i, const char* name) -> const char* {
         if (i + 1 >= argc)
            usageError(std::string("option ") + name + " needs a value");
         return argv[++i];
      };
      bool endOfOptions = false;
      for (int i = 1; i < argc; i++)
      {
         std::string a = argv[i];
         // A lone "-" counts as an image name. After "--" everything does, which lets a name begin
         // with a dash.
         if (endOfOptions || a.empty() || a[0] != '-' || a == "-")
         {
            o.images.push_back(a);
            continue;
         }
         if (a == "--")
            endOfOptions = true;
         else if (a == "--help" || a == "-h")
         {
            fputs(USAGE, stdout);
            exit(0);
         }
         else if (a == "--version")
         {
            printf("zelka %s\n", ZELKA_VERSION);
            exit(0);
         }
         else if (a == "-o")
            o.outFile = value(i, "-o");
         else if (a == "-O")
            o.outDir = value(i, "-O");
         else if (a == "-j")
         {
            if (!parseInt(value(i, "-j"), 1, 1024, o.jobs))
               usageError(std::string("invalid thread count '") + argv[i] + "'");
         }
         else if (a == "--profile")
         {
            o.profile = value(i, "--profile");
            if (o.profile != "standard" && o.profile != "classic")
               usageError("invalid profile '" + o.profile + "' (expected standard or classic)");
         }
         else if (a == "--config")
         {
            // The limit comes from the library: five configurations allow 0..4.
            if (!parseInt(value(i, "--config"), 0, zelkaGetConfigsCount() - 1, o.config))
               usageError(std::string("invalid configuration '") + argv[i] + "' (expected 0.." +
                          std::to_string(zelkaGetConfigsCount() - 1) + ")");
         }
         else if (a == "--filter")
         {
            o.filter = value(i, "--filter");
            if (o.filter != "blur" && o.filter != "sharp" && o.filter != "none")
               usageError("invalid filter '" + o.filter + "' (expected blur, sharp or none)");
         }
         else if (a == "--binarization")
         {
            if (!parseInt(value(i, "--binarization"), 0, 255, o.binarization))
               usageError(std::string("invalid binarization level '") + argv[i] + "' (expected 0..255)");
         }
         else if (a == "--labels")
         {
            o.labels = value(i, "--labels");
            if (o.labels != "text" && o.labels != "expand" && o.labels != "sgroups")
               usageError("invalid label mode '" + o.labels + "' (expected text, expand or sgroups)");
         }
         else if (a == "--abbreviations")
            o.abbreviations = value(i, "--abbreviations");
         else if (a == "--log")
            o.log = true;
         else if (a == "--timings")
            o.timings = value(i, "--timings");
         else if (a == "--html")
            o.html = value(i, "--html");
         else if (a == "--overlay")
         {
            o.overlay = value(i, "--overlay");
            // Checked here so that a name with the wrong ending is refused before any picture is
            // read.
            if (!zelka_cli::overlayFormatKnown(o.overlay))
               usageError("invalid overlay file '" + o.overlay + "' (expected a name ending in .svg or .png)");
         }
         else if (a == "--format")
         {
            const std::string name = value(i, "--format");
            if (!zelka_cli::parseOutputFormat(name, o.format))
               usageError("invalid format '" + name + "' (expected mol, sdf or smiles)");
            // Also refused up front, since without RDKit no picture could give a SMILES.
            if (o.format == zelka_cli::OutputFormat::Smiles && !zelka_cli::smilesAvailable())
               usageError("--format smiles needs a zelka built with RDKit");
         }
         else if (a == "--sdf")
            o.sdf = value(i, "--sdf");
         else if (a == "--report")
            o.report = value(i, "--report");
         else if (a == "--all")
            o.all = true;
         else if (a == "--pages")
         {
            const std::string text = value(i, "--pages");
            if (!parsePages(text, o.firstPage, o.lastPage))
               usageError("invalid page range '" + text + "' (expected FIRST-LAST from 0, FIRST- or PAGE)");
            o.pagesGiven = true;
         }
         else if (a == "--dpi")
         {
            if (!parseInt(value(i, "--dpi"), 1, 1200, o.dpi))
               usageError(std::string("invalid resolution '") + argv[i] + "' (expected 1..1200)");
            o.dpiGiven = true;
         }
         else
            usageError("unknown option '" + a + "'");
      }
      if (o.images.empty())
         usageError("no image given");
      if (!o.all && (o.pagesGiven || o.dpiGiven))
         usageError("--pages and --dpi only apply with --all");
      // This mode returns early because the rules below do not hold for it: several inputs may go
      // to one output, and -j needs neither -O nor --sdf.
      if (o.all)
      {
         if (!o.sdf.empty() || !o.overlay.empty() || !o.html.empty() || !o.timings.empty())
            usageError("--all writes its own SD file: --sdf, --overlay, --html and --timings do not apply");
         if (o.format == zelka_cli::OutputFormat::Smiles)
            usageError("--all writes SD records, not SMILES lines");
         if (!o.outFile.empty() && !o.outDir.empty())
            usageError("-o and -O cannot be used together");
         return o;
      }
      if (!o.outFile.empty() && !o.outDir.empty())
         usageError("-o and -O cannot be used together");
      // With neither option main picks runSingle, which reads just the first image.
      if (o.outDir.empty() && o.sdf.empty() && o.images.size() > 1)
         usageError("several images need -O DIR or --sdf FILE");
      if (!o.sdf.empty() && !o.outFile.empty())
         usageError("-o and --sdf cannot be used together");
      if (o.outDir.empty() && o.sdf.empty() && o.jobs > 0)
         usageError("-j only applies with -O DIR or --sdf FILE");
      if (o.outDir.empty() && o.sdf.empty() && !o.timings.empty())
         usageError("--timings only applies with -O DIR or --sdf FILE");
      if (o.outDir.empty() && !o.html.empty())
         usageError("--html only applies with -O DIR");
      // One overlay file can show one picture, while a batch would draw over it again and again.
      if (!o.outDir.empty() && !o.overlay.empty())
         usageError("--overlay takes one image, not -O DIR");
      return o;
   }

   // The monotonic clock does not jump when the system time is set. Its zero point is arbitrary,
   // so only the difference of two readings means something.
   double wallSeconds()
   {
      timespec t;
      clock_gettime(CLOCK_MONOTONIC, &t);
      return t.tv_sec + t.tv_nsec * 1e-9;
   }

   // Counts the processor time of the calling thread alone, so both readings of a difference must
   // come from the same thread. In a batch the other workers' time stays out.
   double threadCpuSeconds()
   {
      timespec t;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return t.tv_sec + t.tv_nsec * 1e-9;
   }

   void stderrPrinter(const char* text)
   {
      fputs(text, stderr);
   }

   // Applies the options to the calling thread's current session.
   bool configureSession(const Options& o, std::string& error)
   {
      // Set either way, so that the log does not depend on the library's default.
      if (o.log)
         zelkaSetLogPrinter(stderrPrinter);
      else
         zelkaDisableLog();
      // The chain stops at the first setting the library refuses, so the error text fetched below
      // belongs to that one. The label mode for SMILES comes after the user's own --labels, so
      // that expand is the one in force with --format smiles.
      if ((!o.profile.empty() && !zelkaSetProfile(o.profile.c_str())) ||
          (o.config >= 0 && !zelkaSetConfigNumber(o.config)) ||
          (!o.filter.empty() && !zelkaSetFilter(o.filter.c_str())) ||
          (o.binarization >= 0 && !zelkaSetBinarizationLevel(o.binarization)) ||
          (!o.labels.empty() && !zelkaSetLabelMode(o.labels.c_str())) ||
          // SMILES are those of the molfile with expanded labels.
          (o.format == zelka_cli::OutputFormat::Smiles && !zelkaSetLabelMode("expand")) ||
          (!o.abbreviations.empty() && !zelkaLoadAbbreviationsFromFile(o.abbreviations.c_str())))
      {
         error = zelkaGetLastError();
         return false;
      }
      return true;
   }

   // Drops the directory and the last extension: "scans/a.b.png" gives "a.b.mol" for molfiles.
   // Callers cut the last four characters to get the bare name back, so an output extension has to
   // be a dot and three letters.
   std::string outputName(const std::string& image, zelka_cli::OutputFormat format)
   {
      size_t slash = image.find_last_of('/');
      std::string base = slash == std::string::npos ? image : image.substr(slash + 1);
      size_t dot = base.find_last_of('.');
      // A name whose only dot comes first, such as ".png", is kept whole; otherwise nothing but
      // the extension would be left.
      if (dot != std::string::npos && dot > 0)
         base = base.substr(0, dot);
      return base + zelka_cli::outputExtension(format);
   }

   // Leaves the reading in the calling thread's current session, where the caller saves it or
   // draws its overlay before loading the next picture. On failure the row keeps its confidence of
   // 0 and its empty variant.
   bool recognizeOne(const std::string& image, std::string& error, zelka_cli::ReportRow* row = nullptr)
   {
      // A picture that did not load is not recognized, so the error text is that of the step that
      // failed.
      if (!zelkaLoadImageFromFile(image.c_str()) || !zelkaRecognize())
      {
         error = zelkaGetLastError();
         return false;
      }
      if (row)
      {
         zelkaGetConfidence(&row->confidence);
         const char* variant = zelkaGetVariant();
         // A std::string must not be built from a null pointer, so a missing variant becomes an
         // empty text.
         row->variant = variant ? variant : "";
      }
      return true;
   }

   // Keeps the extension, unlike outputName, so that a.png and a.jpg stay apart in the report.
   std::string fileName(const std::string& image)
   {
      size_t slash = image.find_last_of('/');
      return slash == std::string::npos ? image : image.substr(slash + 1);
   }

   // Writes the report lines in input order; false (with a message) when
   // the file cannot be written.
   bool writeReport(const std::string& path, const std::vector<zelka_cli::ReportRow>& rows)
   {
      FILE* f = fopen(path.c_str(), "w");
      if (f == nullptr)
      {
         fprintf(stderr, "zelka: cannot write %s: %s\n", path.c_str(), strerror(errno));
         return false;
      }
      for (const zelka_cli::ReportRow& row : rows)
         fputs(zelka_cli::reportLine(row).c_str(), f);
      // The lines are buffered, so a full disk may show up no earlier than here, when the rest is
      // written out.
      if (fclose(f) != 0)
      {
         fprintf(stderr, "zelka: cannot write %s: %s\n", path.c_str(), strerror(errno));
         return false;
      }
      return true;
   }

   // Reads one picture in the calling thread. The chain below does its work partly in its
   // conditions: the overlay is written while its branch is tested, so success there falls through
   // to the output branches, and failure ends the chain before any molfile is written.
   int runSingle(const Options& o)
   {
      // Released once at the end. The branches below set rc instead of returning, so that this and
      // the report are reached on each path.
      uint64_t id = zelkaAllocSessionId();
      zelkaSetSessionId(id);
      std::string error;
      int rc = 0;
      std::vector<zelka_cli::ReportRow> rows(1);
      rows[0].name = fileName(o.images[0]);
      // The times cover the settings, the loading and the recognition, but not the writing of the
      // results.
      const double wall0 = wallSeconds(), cpu0 = threadCpuSeconds();
      rows[0].ok = configureSession(o, error) && recognizeOne(o.images[0], error, &rows[0]);
      rows[0].error = error;
      rows[0].wall = wallSeconds() - wall0;
      rows[0].cpu = threadCpuSeconds() - cpu0;
      if (!rows[0].ok)
      {
         fprintf(stderr, "zelka: %s: %s\n", o.images[0].c_str(), error.c_str());
         rc = 1;
      }
      else if (!o.overlay.empty() && !zelka_cli::writeOverlayFile(o.overlay, o.images[0], error))
      {
         fprintf(stderr, "zelka: %s: %s\n", o.overlay.c_str(), error.c_str());
         // Leaves no half-written picture behind that could be taken for a good one.
         remove(o.overlay.c_str());
         rc = 1;
      }
      else if (o.format != zelka_cli::OutputFormat::Mol)
      {
         // For page.png as SD, outputName gives "page.sdf", and without its last four characters
         // the record is named "page".
         const std::string name = outputName(o.images[0], o.format);
         const zelka_cli::PictureOutcome p = zelka_cli::sessionOutcome(
            name.substr(0, name.size() - 4), true, "", o.format == zelka_cli::OutputFormat::Smiles);
         rows[0].smiles = p.smiles;
         // Without this flag reportLine leaves the "smiles" key out altogether.
         rows[0].withSmiles = o.format == zelka_cli::OutputFormat::Smiles;
         rows[0].ok = p.ok;
         if (!p.ok)
         {
            fprintf(stderr, "zelka: %s: %s\n", o.images[0].c_str(), p.error.c_str());
            rc = 1;
         }
         else if (!zelka_cli::writeText(o.outFile, zelka_cli::outputText(o.format, p), error))
         {
            fprintf(stderr, "zelka: %s\n", error.c_str());
            rc = 1;
         }
      }
      else if (!o.outFile.empty())
      {
         if (!zelkaSaveMolToFile(o.outFile.c_str()))
         {
            fprintf(stderr, "zelka: %s: %s\n", o.outFile.c_str(), zelkaGetLastError());
            remove(o.outFile.c_str());
            rc = 1;
         }
      }
      else
      {
         char* text = nullptr;
         int length = 0;
         // The buffer comes from the library and goes back through zelkaFreeBuffer once it is
         // printed.
         if (!zelkaSaveMolToBuffer(&text, &length))
         {
            fprintf(stderr, "zelka: %s\n", zelkaGetLastError());
            rc = 1;
         }
         else
         {
            fputs(text, stdout);
            fputc('\n', stdout);
            zelkaFreeBuffer(text);
            // Flushed here because standard output is buffered: an output that can no longer be
            // written is then reported and changes the exit status, instead of going unnoticed at
            // exit.
            if (fflush(stdout) != 0)
            {
               fprintf(stderr, "zelka: cannot write to standard output\n");
               rc = 1;
            }
         }
      }
      // The report below needs just the row, which no longer depends on the session.
      zelkaReleaseSessionId(id);
      if (!o.report.empty() && !writeReport(o.report, rows))
         rc = 1;
      return rc;
   }

   // The progress bar on standard error, shared by the workers of a batch. One mutex guards both
   // the counters and the terminal, so a message and the bar of another thread cannot mix.
   class Progress
   {
   public:
      Progress(size_t total, bool enabled) : _total(total), _enabled(enabled) {}

      void step(bool failed)
      {
         std::lock_guard<std::mutex> lock(_mutex);
         _done++;
         _failed += failed;
         if (_enabled)
            _draw();
      }

      // Erases the bar, prints the line and draws the bar again beneath it. The line has to end in
      // a line feed, or the carriage return that starts the bar would overwrite it.
      void message(const std::string& line)
      {
         std::lock_guard<std::mutex> lock(_mutex);
         if (_enabled)
            fputs("\r\033[K", stderr);
         fputs(line.c_str(), stderr);
         if (_enabled)
            _draw();
      }

      // Takes no lock, so it is to be called once the workers have been joined.
      void finish()
      {
         if (_enabled)
            fputs("\n", stderr);
      }

   private:
      // Expects the caller to hold the mutex, which is not recursive; locking it here again would
      // hang.
      void _draw()
      {
         const int width = 30;
         // 45 of 90 pictures fill 30 * 45 / 90 = 15 places. A total of 0 gives a full bar and
         // avoids the division.
         int filled = _total ? (int)(width * _done / _total) : width;
         // The first pair prints that many signs of the text, the second pads an empty text with
         // blanks to the full width. The text of signs has to be as long as width.
         fprintf(stderr, "\r[%.*s%*s] %zu/%zu", filled, "##############################", width - filled, "",
                 _done, _total);
         if (_failed)
            fprintf(stderr, " (%zu failed)", _failed);
         fflush(stderr);
      }

      std::mutex _mutex;
      size_t _total, _done = 0, _failed = 0;
      bool _enabled;
   };


   // Workers take indexes from a shared counter, and the one that holds index i writes just
   // element i of the result vectors. These get their full size before the threads start, so they
   // need no lock. Files that cover the whole batch are written after the join, in input order,
   // whichever worker finished first.
   int runBatch(const Options& o)
   {
      // With --sdf alone the batch writes no file per picture.
      const bool perPicture = !o.outDir.empty();
      // An existing name is accepted here; the stat below then tells a directory from a plain file
      // of that name.
      if (perPicture && mkdir(o.outDir.c_str(), 0777) != 0 && errno != EEXIST)
      {
         fprintf(stderr, "zelka: cannot create directory %s: %s\n", o.outDir.c_str(), strerror(errno));
         return 1;
      }
      struct stat st;
      if (perPicture && (stat(o.outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
      {
         fprintf(stderr, "zelka: %s is not a directory\n", o.outDir.c_str());
         return 1;
      }

      int jobs = o.jobs > 0 ? o.jobs : (int)std::thread::hardware_concurrency();
      // hardware_concurrency may return 0 when it cannot tell. More threads than pictures would
      // have nothing to do: 16 cores and 3 pictures make 3 workers.
      if (jobs <= 0)
         jobs = 1;
      if ((size_t)jobs > o.images.size())
         jobs = (int)o.images.size();

      // Two inputs with the same base name would write the same file: the
      // later ones are reported instead of silently replacing the first.
      std::vector<std::string> names(o.images.size());
      // Filled before the workers start and only read by them. Its elements share bytes, so
      // writing neighbouring ones from two threads would not be allowed.
      std::vector<bool> duplicate(o.images.size(), false);
      {
         std::vector<std::string> seen;
         for (size_t i = 0; i < o.images.size(); i++)
         {
            // The names are compared with the new extension in place, so a/x.png and b/x.jpg
            // clash: both become x.mol.
            names[i] = outputName(o.images[i], o.format);
            for (const std::string& s : seen)
               if (s == names[i])
                  duplicate[i] = true;
            seen.push_back(names[i]);
         }
      }

      FILE* timingFile = nullptr;
      // Opened before the first picture is read, so that a path that cannot be written ends the
      // run at once and not after a long batch.
      if (!o.timings.empty() && (timingFile = fopen(o.timings.c_str(), "w")) == nullptr)
      {
         fprintf(stderr, "zelka: cannot write %s: %s\n", o.timings.c_str(), strerror(errno));
         return 1;
      }
      // Left at size 0 when there is no --html, as records is without --sdf. The workers ask
      // empty() to learn whether the option was given, which works because there is at least one
      // image.
      std::vector<zelka_cli::ReviewEntry> review(o.html.empty() ? 0 : o.images.size());
      std::vector<zelka_cli::ReportRow> timings(o.images.size());
      std::vector<std::string> records(o.sdf.empty() ? 0 : o.images.size());

      // Drawn only on a terminal, where the carriage returns make sense, and not together with
      // --log, whose lines go to the same place.
      Progress progress(o.images.size(), isatty(2) && !o.log);
      std::atomic<size_t> next(0);
      std::atomic<size_t> failures(0);
      std::vector<std::thread> workers;
      for (int t = 0; t < jobs; t++)
         workers.emplace_back([&] {
            // Each thread works in a session of its own. It has to be made current before
            // configureSession, which acts on the calling thread's session.
            uint64_t id = zelkaAllocSessionId();
            zelkaSetSessionId(id);
            std::string setupError;
            // Refused settings do not end the thread. It goes on taking pictures and gives each of
            // them this error, so that every input still gets its row.
            bool configured = configureSession(o, setupError);
            // The counter is raised and its old value taken in one atomic step, so an index goes
            // to one worker only. A worker stops when it draws a number past the last picture.
            for (size_t i; (i = next++) < o.images.size();)
            {
               std::string error;
               std::string path = o.outDir + "/" + names[i];
               bool ok = false;
               double wall0 = wallSeconds(), cpu0 = threadCpuSeconds();
               if (!configured)
                  error = setupError;
               else if (duplicate[i])
                  error = "another image already writes " + names[i];
               else if (o.format == zelka_cli::OutputFormat::Mol && records.empty())
               {
                  // Plain molfiles are saved straight from the session; SD records, SMILES and
                  // --sdf take the branch below, which needs the outcome as a value.
                  if (recognizeOne(o.images[i], error, &timings[i]))
                  {
                     ok = zelkaSaveMolToFile(path.c_str()) != 0;
                     if (!ok)
                     {
                        error = zelkaGetLastError();
                        // A failed save leaves no partial molfile under the picture's name.
                        remove(path.c_str());
                     }
                  }
               }
               else
               {
                  const bool recognized = recognizeOne(o.images[i], error, &timings[i]);
                  // Called after a failed recognition too, with its error, so that the SD file
                  // gets a record for that picture as well.
                  const zelka_cli::PictureOutcome p =
                     zelka_cli::sessionOutcome(names[i].substr(0, names[i].size() - 4), recognized, error,
                                               o.format == zelka_cli::OutputFormat::Smiles);
                  ok = p.ok;
                  error = p.error;
                  timings[i].smiles = p.smiles;
                  if (!records.empty())
                     records[i] = zelka_cli::sdRecord(p);
                  // The picture's own file is written with -O alone, not with just --sdf. If that
                  // fails, the picture counts as failed although its record is kept.
                  if (ok && perPicture && !zelka_cli::writeText(path, zelka_cli::outputText(o.format, p), error))
                     ok = false;
                  if (!review.empty())
                     review[i].smiles = p.smiles;
               }
               timings[i].name = fileName(o.images[i]);
               timings[i].withSmiles = o.format == zelka_cli::OutputFormat::Smiles;
               // Has to happen before the next picture is loaded, because the overlay and the
               // counts are read from what the session holds now.
               if (!review.empty())
               {
                  zelka_cli::ReviewEntry& e = review[i];
                  e.name = names[i].substr(0, names[i].size() - 4);
                  e.image = o.images[i];
                  e.ok = ok;
                  e.error = error;
                  e.confidence = timings[i].confidence;
                  // A failed picture shows no confidence on the page instead of a 0 that looks
                  // measured.
                  e.hasConfidence = ok;
                  std::string pageError;
                  // A second image of the same name is listed with its error
                  // alone: its picture would replace the first one's.
                  if (!duplicate[i] && !zelka_cli::prepareReviewEntry(o.outDir, e, pageError))
                     progress.message("zelka: " + o.images[i] + ": " + pageError + "\n");
               }
               timings[i].ok = ok;
               timings[i].error = error;
               // Unlike in runSingle, the time includes writing the molfile and the picture's page
               // files.
               timings[i].wall = wallSeconds() - wall0;
               timings[i].cpu = threadCpuSeconds() - cpu0;
               if (!ok)
               {
                  failures++;
                  progress.message("zelka: " + o.images[i] + ": " + error + "\n");
               }
               progress.step(!ok);
            }
            zelkaReleaseSessionId(id);
         });
      // After the join what the workers wrote is visible here, and the code below reads it without
      // locks.
      for (std::thread& w : workers)
         w.join();
      progress.finish();
      if (timingFile)
      {
         fprintf(timingFile, "name,ok,wall_s,cpu_s\n");
         for (size_t i = 0; i < o.images.size(); i++)
            fprintf(timingFile, "%s,%d,%.6f,%.6f\n", names[i].substr(0, names[i].size() - 4).c_str(),
                    timings[i].ok ? 1 : 0, timings[i].wall, timings[i].cpu);
         fclose(timingFile);
      }
      int rc = 0;
      // The records were kept apart by index, so joining them gives the input order.
      if (!o.sdf.empty())
      {
         std::string all, error;
         for (const std::string& r : records)
            all += r;
         if (!zelka_cli::writeText(o.sdf, all, error))
         {
            fprintf(stderr, "zelka: %s\n", error.c_str());
            rc = 1;
         }
      }
      if (!o.html.empty())
      {
         std::string error;
         // Runs on the main thread, which has no session; the entries already hold what the page
         // needs.
         if (!zelka_cli::writeReviewPage(o.html, o.outDir, review, error))
         {
            fprintf(stderr, "zelka: %s\n", error.c_str());
            rc = 1;
         }
      }
      size_t failed = failures.load();
      // Written before the summary, so the summary stays the last line on standard error.
      const bool reported = o.report.empty() || writeReport(o.report, timings);
      fprintf(stderr, "zelka: %zu image(s), %zu recognized, %zu failed\n", o.images.size(),
              o.images.size() - failed, failed);
      // One failed picture or a file that could not be written is enough for status 1, even when
      // the rest went well.
      return failed || !reported ? 1 : rc;
   }
}

namespace
{
   // Goes by the first five bytes and not by the extension. A file that is shorter or cannot be
   // opened is no PDF here, and the picture loader then reports what is wrong with it.
   bool isPdfFile(const std::string& path)
   {
      FILE* f = fopen(path.c_str(), "rb");
      if (f == nullptr)
         return false;
      char head[5] = {0};
      const size_t n = fread(head, 1, sizeof head, f);
      fclose(f);
      return n == sizeof head && memcmp(head, "%PDF-", 5) == 0;
   }

   // One input of --all: its records and its report row.
   struct PageInput
   {
      std::string records;
      zelka_cli::ReportRow row;
   };

   // Loads page `page` of `path` (a PDF rendered at `dpi`) into the session.
   bool loadPage(const std::string& path, bool pdf, int page, int dpi, std::string& error)
   {
      // Other files are decoded by the library itself, which also takes the page number; the
      // resolution matters for PDF pages alone.
      if (!pdf)
      {
         if (zelkaLoadImagePageFromFile(path.c_str(), page))
            return true;
         error = zelkaGetLastError();
         return false;
      }
#ifdef ZELKA_CLI_PDF
      unsigned char* pixels = nullptr;
      int width = 0, height = 0;
      if (!zelkaPdfRenderPage(path.c_str(), page, dpi, &pixels, &width, &height))
      {
         error = zelkaPdfGetLastError();
         return false;
      }
      // The page goes in as raw grey pixels. They are given back right after the load, whether it
      // worked or not, so neither outcome leaks them.
      const bool loaded = zelkaLoadGreyscaleRawImage((const char*)pixels, width, height) != 0;
      zelkaPdfFreePixels(pixels);
      if (!loaded)
         error = zelkaGetLastError();
      return loaded;
#else
      (void)page;
      (void)dpi;
      error = "this zelka was built without poppler, which PDF files need";
      return false;
#endif
   }

   // The number of pages of `path`, or -1 with the reason.
   int pageCount(const std::string& path, bool pdf, std::string& error)
   {
      if (pdf)
      {
#ifdef ZELKA_CLI_PDF
         // A negative count is handed on as it is; readAll looks at the error text that goes with
         // it.
         const int n = zelkaPdfPageCount(path.c_str());
         if (n < 0)
            error = zelkaPdfGetLastError();
         return n;
#else
         error = "this zelka was built without poppler, which PDF files need";
         return -1;
#endif
      }
      // The count comes from the session, so the file has to be loaded first. This leaves it in
      // the session, but loadPage loads each page it needs again, the first one included.
      if (!zelkaLoadImageFromFile(path.c_str()))
      {
         error = zelkaGetLastError();
         return -1;
      }
      return zelkaGetImagePageCount();
   }

   // Every structure of every page of one input, in the current session.
   void readAll(const Options& o, const std::string& path, PageInput& in)
   {
      // The SD records carry the name without its extension, the report row the full file name.
      std::string name = fileName(path);
      const size_t dot = name.find_last_of('.');
      if (dot != std::string::npos && dot > 0)
         name = name.substr(0, dot);
      in.row.name = fileName(path);
      in.row.withStructures = true;
      std::string error;
      const bool pdf = isPdfFile(path);
      const int pages = pageCount(path, pdf, error);
      // Clipped to the file: with 5 pages, 2-9 reads pages 2 to 4, and -1 gives 4. If the count
      // failed, this value is not used, as the error returns below.
      int last = o.lastPage < 0 ? pages - 1 : std::min(o.lastPage, pages - 1);
      // Only a range that starts past the end is an error. A file of 3 pages has pages 0 to 2, so
      // 3 is refused.
      if (pages >= 0 && o.firstPage >= pages)
         error = "Page " + std::to_string(o.firstPage) + " is out of range (the file has " + std::to_string(pages) +
                 " pages)";
      // The input still gets one record, holding the error, so it does not vanish from the SD
      // file. The row's ok stays false.
      if (!error.empty())
      {
         zelka_cli::PictureOutcome failed;
         failed.name = name;
         failed.error = error;
         in.records = zelka_cli::sdRecord(failed);
         in.row.error = error;
         return;
      }
      for (int page = o.firstPage; page <= last; page++)
      {
         int count = 0;
         // The steps stop at the first that fails. loadPage fills the error itself while the other
         // two leave it empty, which is how the next test knows to ask the library.
         if (!loadPage(path, pdf, page, o.dpi, error) || !zelkaRecognize() || !zelkaGetStructureCount(&count))
         {
            if (error.empty())
               error = zelkaGetLastError();
            zelka_cli::PictureOutcome failed;
            failed.name = name;
            failed.error = "page " + std::to_string(page) + ": " + error;
            failed.page = page;
            in.records += zelka_cli::sdRecord(failed);
            in.row.error = failed.error;
            // A page that fails ends this input, and later pages are not tried. Records and
            // structures of the earlier pages are kept, but the row counts as failed.
            return;
         }
         for (int k = 0; k < count; k++)
         {
            zelka_cli::PictureOutcome p;
            // A structure that cannot be selected still gives a record, with its error and box,
            // and the next ones are read as usual.
            if (zelkaSelectStructure(k))
               p = zelka_cli::sessionOutcome(name, true, "", false);
            else
               p.error = zelkaGetLastError();
            // Set after the branch above, since the assignment there replaces the whole outcome.
            p.name = name;
            p.page = page;
            zelkaGetStructureBox(k, &p.box[0], &p.box[1], &p.box[2], &p.box[3]);
            in.records += zelka_cli::sdRecord(p);
            zelka_cli::StructureEntry e;
            e.page = page;
            e.x = p.box[0];
            e.y = p.box[1];
            e.width = p.box[2];
            e.height = p.box[3];
            e.confidence = p.confidence;
            std::string smilesError;
            // Tried only for a structure that was read and with RDKit in the build. The reason for
            // a failure is dropped, as the report then shows null for the SMILES.
            e.hasSmiles = p.ok && zelka_cli::smilesAvailable() &&
                          zelka_cli::smilesOfMolfile(p.molfile, e.smiles, smilesError);
            in.row.structures.push_back(e);
         }
      }
      // Reached only when no page failed. A page on which nothing was found does not make the
      // input a failure.
      in.row.ok = true;
   }

   // Spreads the inputs over workers as runBatch does, with results kept by index and written
   // after the join. The pages of one input stay with one worker, so -j helps with several files
   // but not with a single long one.
   int runAll(const Options& o)
   {
      const bool perInput = !o.outDir.empty();
      if (perInput && mkdir(o.outDir.c_str(), 0777) != 0 && errno != EEXIST)
      {
         fprintf(stderr, "zelka: cannot create directory %s: %s\n", o.outDir.c_str(), strerror(errno));
         return 1;
      }
      std::vector<PageInput> inputs(o.images.size());
      int jobs = o.jobs > 0 ? o.jobs : 1;
      if ((size_t)jobs > o.images.size())
         jobs = (int)o.images.size();
      std::atomic<size_t> next(0);
      std::vector<std::thread> workers;
      for (int t = 0; t < jobs; t++)
         workers.emplace_back([&] {
            uint64_t id = zelkaAllocSessionId();
            zelkaSetSessionId(id);
            std::string setupError;
            // Set once per session, before the first page is recognized, since readAll expects the
            // structures to be found singly.
            const bool configured = configureSession(o, setupError) && zelkaSetFindAllStructures(1);
            for (size_t i; (i = next++) < o.images.size();)
            {
               const double wall0 = wallSeconds(), cpu0 = threadCpuSeconds();
               if (configured)
                  readAll(o, o.images[i], inputs[i]);
               else
               {
                  inputs[i].row.name = fileName(o.images[i]);
                  // An empty setupError means that configureSession went well and the switch to
                  // all structures was refused, so the text comes from the library.
                  inputs[i].row.error = setupError.empty() ? zelkaGetLastError() : setupError;
               }
               inputs[i].row.wall = wallSeconds() - wall0;
               inputs[i].row.cpu = threadCpuSeconds() - cpu0;
            }
            zelkaReleaseSessionId(id);
         });
      for (std::thread& w : workers)
         w.join();
      int rc = 0;
      std::string all;
      std::vector<zelka_cli::ReportRow> rows;
      for (size_t i = 0; i < inputs.size(); i++)
      {
         // Failures are reported here and not by the workers, so the messages follow the input
         // order and do not mix.
         if (!inputs[i].row.ok)
         {
            fprintf(stderr, "zelka: %s: %s\n", o.images[i].c_str(), inputs[i].row.error.c_str());
            rc = 1;
         }
         rows.push_back(inputs[i].row);
         std::string error;
         if (perInput)
         {
            // The file is written for a failed input too, as its records hold the error and
            // whatever pages were read before it.
            const std::string path = o.outDir + "/" + outputName(o.images[i], zelka_cli::OutputFormat::Sdf);
            if (!zelka_cli::writeText(path, inputs[i].records, error))
            {
               fprintf(stderr, "zelka: %s\n", error.c_str());
               rc = 1;
            }
         }
         else
            all += inputs[i].records;
      }
      std::string error;
      // Without -O the records of all inputs go out together in one write, after the last input is
      // done.
      if (!perInput && !zelka_cli::writeText(o.outFile, all, error))
      {
         fprintf(stderr, "zelka: %s\n", error.c_str());
         rc = 1;
      }
      if (!o.report.empty() && !writeReport(o.report, rows))
         rc = 1;
      return rc;
   }
}

// Status 0 means all went well, 1 that something failed, and 2 comes from usageError. --all is
// looked at first because it has its own rules for -o and -O; otherwise -O or --sdf makes a batch,
// even of one picture.
int main(int argc, char** argv)
{
   Options o = parseArgs(argc, argv);
   if (o.all)
      return runAll(o);
   return o.outDir.empty() && o.sdf.empty() ? runSingle(o) : runBatch(o);
}
