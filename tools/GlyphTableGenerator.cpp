/*
 * GlyphTableGenerator.cpp — writes (or checks) the descriptor tables of the
 * built-in fonts and the glyph pictures the recognition tests read.
 *
 * Each face is rendered with FreeType glyph by glyph, anti-aliased, with
 * its hinting, at a fixed cap height in pixels.  The grey picture is
 * binarized at a fixed level, its 8-connected black components found with
 * the library's Segmentator, and the largest one (by pixel count; the stem
 * of i and j rather than the dot) gets its features from the library's own
 * Segment::initFeatures(25).  The 64 rows per face are A-Z, a-z, 0-9, the
 * plus sign and the minus sign (U+2212), in the order of FontTables.h.
 *
 * Usage:
 *   glyph_table_generator (--write | --check) SOURCE_DIR SANS SANS_BOLD SERIF
 *       --write  rewrites src/ocr/FontTables.cpp and the fixture pictures
 *                tests/data/ocr/glyphs_<face>_<cap>.png under SOURCE_DIR;
 *       --check  regenerates both in memory and fails (exit 1) when the
 *                committed table text or any fixture pixel differs.
 *   glyph_table_generator --font-file OUT.font FONT.ttf [CAP [LEVEL]]
 *       writes one face as a font text file (for experiments with other
 *       rendering sizes and levels; Font("OUT.font", 25) reads it).
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Exception.h"
#include "image/Image.h"
#include "io/ImageFiles.h"
#include "ocr/FontTables.h"
#include "segmentation/Segment.h"
#include "segmentation/Segmentator.h"

#include "FreeTypeFace.h"

using namespace zelka;

namespace
{
   // Cap height (pixels) of the renderings the tables are computed from
   // (each face has its own, below), and the grey level below which a
   // rendered pixel is ink.  Labels in scanned and rendered drawings are
   // mostly 12-20 pixels high, yet serif tables rendered at 16 pixels lose
   // the serifs and crossbar proportions that tell H from N and K: from 17
   // pixels on, label texts in patent drawings read right 94% of the time
   // instead of 87%.  Sans tables gain on rendered drawings up to 32 pixels.
   // Level 128 counts a pixel as ink when the glyph covers half of it.
   const int TABLE_CAP_HEIGHT = 32;
   const int TABLE_LEVEL = 128;

   // Cap heights of the test pictures; they are binarized by the tests.
   const int FIXTURE_CAP_HEIGHTS[] = {12, 16, 20, 30, 45, 60};
   const int FIXTURE_COLUMNS = 8;
   const int MARGIN = 3;

   // The hyphen-minus: the short dash that charges are usually typed with.
   const unsigned long MINUS_SIGN = 0x2D;

   struct FaceSpec
   {
      const char* tableName; // the constant in FontTables.cpp
      const char* tag;       // fixture file name part
      const char* description;
      int capHeight;         // of the rendering the table is made from
   };

   const FaceSpec FACES[3] = {
      {"ARIAL", "sans", "Liberation Sans (for Arial)", TABLE_CAP_HEIGHT},
      {"ARIAL_BOLD", "sansbold", "Liberation Sans Bold (for Arial Bold)", TABLE_CAP_HEIGHT},
      {"SERIF", "serif", "Liberation Serif (the serif face)", 20},
   };

   unsigned long charCode(int g)
   {
      if (g == 62)
         return '+';
      if (g == 63)
         return MINUS_SIGN;
      return (unsigned char)font_tables::GLYPH_ORDER[g];
   }

   using zelka_tools::FreeTypeFace;

   // The glyph as a grey picture (0 ink, 255 white) with a white margin.
   void renderGlyph(FreeTypeFace& face, unsigned long code, int capHeight, int margin, Image& out)
   {
      const FT_Bitmap& bm = face.render(code, capHeight)->bitmap;
      if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.rows == 0 || bm.width == 0)
         throw std::runtime_error("unexpected glyph bitmap in " + face.path());
      out.clear();
      out.init((int)bm.width + 2 * margin, (int)bm.rows + 2 * margin);
      out.fillWhite();
      for (unsigned y = 0; y < bm.rows; y++)
         for (unsigned x = 0; x < bm.width; x++)
         {
            unsigned char coverage = bm.buffer[y * bm.pitch + x];
            out.getByte((int)x + margin, (int)y + margin) = (unsigned char)(255 - coverage);
         }
   }

   // Features of the largest black component of the glyph picture,
   // binarized at `level`.
   SymbolFeatures glyphFeatures(const Image& grey, int level)
   {
      Image bin;
      bin.copy(grey);
      for (int i = 0; i < bin.getWidth() * bin.getHeight(); i++)
         bin[i] = bin[i] < level ? 0 : 255;
      std::deque<Segment*> parts;
      Segmentator::segmentate(bin, parts, 3, 0);
      std::vector<std::unique_ptr<Segment> > owned(parts.begin(), parts.end());
      if (owned.empty())
         throw std::runtime_error("glyph without ink");
      Segment* main = nullptr;
      double mainInk = -1;
      for (auto& s : owned)
      {
         double ink = s->density() * s->getWidth() * s->getHeight();
         if (ink > mainInk)
         {
            mainInk = ink;
            main = s.get();
         }
      }
      main->initFeatures(font_tables::HARMONICS);
      return main->getFeatures();
   }

   std::string formatRow(const std::vector<double>& d)
   {
      std::string s;
      char buf[32];
      for (size_t i = 0; i < d.size(); i++)
      {
         snprintf(buf, sizeof(buf), "%.10f", d[i]);
         // Avoid a "-0.0000000000" that depends on the last bit.
         if (strcmp(buf, "-0.0000000000") == 0)
            strcpy(buf, "0.0000000000");
         s += (i % 5 == 0) ? "\n            " : " ";
         s += buf;
         if (i + 1 < d.size())
            s += ",";
      }
      return s;
   }

   std::string glyphName(int g)
   {
      if (g == 62)
         return "plus sign, under 'p'";
      if (g == 63)
         return "minus sign, under 'm'";
      return std::string("'") + font_tables::GLYPH_ORDER[g] + "'";
   }

   std::string tablesSource(FreeTypeFace* faces[3])
   {
      std::ostringstream os;
      os << "/*\n"
            " * FontTables.cpp — descriptor tables of the built-in fonts (generated).\n"
            " *\n"
            " * Written by tools/GlyphTableGenerator.cpp (build target\n"
            " * regenerate_glyph_tables); do not edit by hand.  Each face is rendered\n"
            " * with FreeType at a cap height of "
         << FACES[0].capHeight << " pixels (sans, sans bold) or " << FACES[2].capHeight
         << "\n * (serif), binarized below grey level " << TABLE_LEVEL << ",\n"
            " * and each glyph's largest component described with 25 harmonics by\n"
            " * Segment::initFeatures.\n"
            " */\n"
            "#include \"ocr/FontTables.h\"\n"
            "\n"
            "namespace zelka\n"
            "{\n"
            "   namespace font_tables\n"
            "   {\n";
      for (int f = 0; f < 3; f++)
      {
         os << "      // " << FACES[f].description << "\n";
         os << "      const double " << FACES[f].tableName << "[GLYPH_COUNT][VALUES] = {\n";
         for (int g = 0; g < font_tables::GLYPH_COUNT; g++)
         {
            Image grey;
            renderGlyph(*faces[f], charCode(g), FACES[f].capHeight, MARGIN, grey);
            SymbolFeatures features = glyphFeatures(grey, TABLE_LEVEL);
            os << "         // " << glyphName(g) << "\n";
            os << "         {" << formatRow(features.descriptors) << "\n         }";
            os << (g + 1 < font_tables::GLYPH_COUNT ? ",\n" : "\n");
         }
         os << "      };\n";
         if (f < 2)
            os << "\n";
      }
      os << "   }\n}\n";
      return os.str();
   }

   // The 64 glyphs in a grid of equal cells, 8 to a row, each placed at the
   // top-left of its cell.
   void fixturePicture(FreeTypeFace& face, int capHeight, Image& out)
   {
      std::vector<std::unique_ptr<Image> > glyphs;
      int cellW = 0, cellH = 0;
      for (int g = 0; g < font_tables::GLYPH_COUNT; g++)
      {
         glyphs.emplace_back(new Image());
         renderGlyph(face, charCode(g), capHeight, MARGIN, *glyphs.back());
         if (glyphs.back()->getWidth() > cellW)
            cellW = glyphs.back()->getWidth();
         if (glyphs.back()->getHeight() > cellH)
            cellH = glyphs.back()->getHeight();
      }
      const int rows = (font_tables::GLYPH_COUNT + FIXTURE_COLUMNS - 1) / FIXTURE_COLUMNS;
      out.clear();
      out.init(cellW * FIXTURE_COLUMNS, cellH * rows);
      out.fillWhite();
      for (int g = 0; g < font_tables::GLYPH_COUNT; g++)
      {
         const Image& gi = *glyphs[g];
         const int ox = (g % FIXTURE_COLUMNS) * cellW, oy = (g / FIXTURE_COLUMNS) * cellH;
         for (int y = 0; y < gi.getHeight(); y++)
            for (int x = 0; x < gi.getWidth(); x++)
               out.getByte(ox + x, oy + y) = gi[x + y * gi.getWidth()];
      }
   }

   std::string fixturePath(const std::string& sourceDir, int f, int cap)
   {
      return sourceDir + "/tests/data/ocr/glyphs_" + FACES[f].tag + "_" + std::to_string(cap) + ".png";
   }

   std::string readFile(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream os;
      os << in.rdbuf();
      return os.str();
   }

   bool samePixels(const Image& a, const Image& b)
   {
      return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
             memcmp(a.data(), b.data(), (size_t)a.getWidth() * a.getHeight()) == 0;
   }

   int writeOrCheck(bool write, const std::string& sourceDir, FreeTypeFace* faces[3])
   {
      int failures = 0;
      const std::string tablesPath = sourceDir + "/src/ocr/FontTables.cpp";
      const std::string source = tablesSource(faces);
      if (write)
      {
         std::ofstream out(tablesPath, std::ios::binary);
         out << source;
         if (!out)
            throw std::runtime_error("cannot write " + tablesPath);
         printf("wrote %s\n", tablesPath.c_str());
      }
      else if (readFile(tablesPath) != source)
      {
         printf("MISMATCH %s: regenerated tables differ from the committed ones\n", tablesPath.c_str());
         failures++;
      }

      for (int f = 0; f < 3; f++)
         for (int cap : FIXTURE_CAP_HEIGHTS)
         {
            Image pic;
            fixturePicture(*faces[f], cap, pic);
            const std::string path = fixturePath(sourceDir, f, cap);
            if (write)
            {
               ImageFiles::saveImageToFile(pic, path.c_str());
               printf("wrote %s\n", path.c_str());
               continue;
            }
            Image committed;
            try
            {
               ImageFiles::loadImageFromFile(committed, path.c_str());
            }
            catch (const Exception& e)
            {
               printf("MISMATCH %s: %s\n", path.c_str(), e.what());
               failures++;
               continue;
            }
            if (!samePixels(pic, committed))
            {
               printf("MISMATCH %s: regenerated picture differs\n", path.c_str());
               failures++;
            }
         }
      if (!write)
         printf(failures ? "%d mismatches\n" : "tables and fixtures reproduced exactly\n", failures);
      return failures ? 1 : 0;
   }

   int writeFontFile(FreeTypeFace& face, const char* out, int cap, int level)
   {
      FILE* f = fopen(out, "w");
      if (!f)
         throw std::runtime_error(std::string("cannot write ") + out);
      fprintf(f, "%d\n", font_tables::HARMONICS);
      for (int g = 0; g < font_tables::GLYPH_COUNT; g++)
      {
         Image grey;
         renderGlyph(face, charCode(g), cap, MARGIN, grey);
         SymbolFeatures features = glyphFeatures(grey, level);
         fprintf(f, "%c -1\n", font_tables::GLYPH_ORDER[g]);
         for (double v : features.descriptors)
            fprintf(f, "%.10f ", v);
         fprintf(f, "\n");
      }
      fclose(f);
      return 0;
   }

   void usage()
   {
      fprintf(stderr,
              "usage: glyph_table_generator (--write | --check) SOURCE_DIR SANS.ttf SANS_BOLD.ttf SERIF.ttf\n"
              "       glyph_table_generator --font-file OUT.font FONT.ttf [CAP [LEVEL]]\n");
   }
}

int main(int argc, char** argv)
{
   if (argc < 2)
   {
      usage();
      return 2;
   }
   const std::string mode = argv[1];
   FT_Library lib;
   if (FT_Init_FreeType(&lib) != 0)
   {
      fprintf(stderr, "cannot initialise FreeType\n");
      return 2;
   }
   FT_Int major, minor, patch;
   FT_Library_Version(lib, &major, &minor, &patch);
   // Renderings differ between FreeType versions; say which one this is.
   printf("FreeType %d.%d.%d\n", major, minor, patch);
   int rc = 2;
   try
   {
      if ((mode == "--write" || mode == "--check") && argc == 6)
      {
         FreeTypeFace sans(lib, argv[3]), bold(lib, argv[4]), serif(lib, argv[5]);
         FreeTypeFace* faces[3] = {&sans, &bold, &serif};
         rc = writeOrCheck(mode == "--write", argv[2], faces);
      }
      else if (mode == "--font-file" && argc >= 4 && argc <= 6)
      {
         FreeTypeFace face(lib, argv[3]);
         int cap = argc > 4 ? atoi(argv[4]) : TABLE_CAP_HEIGHT;
         int level = argc > 5 ? atoi(argv[5]) : TABLE_LEVEL;
         rc = writeFontFile(face, argv[2], cap, level);
      }
      else
         usage();
   }
   catch (const std::exception& e)
   {
      fprintf(stderr, "glyph_table_generator: %s\n", e.what());
      rc = 2;
   }
   FT_Done_FreeType(lib);
   return rc;
}
