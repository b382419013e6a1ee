/*
 * TestImages.h — tiny pictures drawn as ASCII art in tests.
 *
 *   imageFromArt({"..##..",
 *                 ".####."})     '#' ink (0), '.' white (255), digits 1-9
 *                                 grey levels 28 * d
 *   artFromImage(img)             the reverse, for failure messages
 */
#ifndef ZELKA_TESTS_TEST_IMAGES_H
#define ZELKA_TESTS_TEST_IMAGES_H

#include <string>
#include <vector>

#include "image/Image.h"

namespace zelka_test
{
   /* Text rows become grey pixels and back, so tests can write pictures and compare results as
      text. artLines splits the string artFromImage builds. The way back is lossy: a grey strictly
      between 0 and 255 reads '+', so art with digits does not return unchanged. */
   inline void fillFromArt(zelka::Image& img, const std::vector<std::string>& art)
   {
      int h = (int)art.size();
      /* The first row fixes the width; empty art gives a 0 x 0 picture. */
      int w = h ? (int)art[0].size() : 0;
      img.clear();
      img.init(w, h);
      for (int y = 0; y < h; y++)
         for (int x = 0; x < w; x++)
         {
            /* Shorter rows are padded with white, longer ones cut at the width. */
            char c = x < (int)art[y].size() ? art[y][x] : '.';
            unsigned char v = 255;
            if (c == '#')
               v = 0;
            else if (c >= '1' && c <= '9')
               v = (unsigned char)(28 * (c - '0'));
            img.getByte(x, y) = v;
         }
   }

   inline std::string artFromImage(const zelka::Image& img)
   {
      std::string s;
      for (int y = 0; y < img.getHeight(); y++)
      {
         for (int x = 0; x < img.getWidth(); x++)
         {
            unsigned char v = img[x + y * img.getWidth()];
            s += v == 0 ? '#' : v == 255 ? '.' : '+';
         }
         s += '\n';
      }
      return s;
   }

   inline std::vector<std::string> artLines(const zelka::Image& img)
   {
      std::vector<std::string> lines;
      std::string s = artFromImage(img);
      size_t start = 0, nl;
      /* Every row ends in a newline, so the last one is found too and no empty tail is added. */
      while ((nl = s.find('\n', start)) != std::string::npos)
      {
         lines.push_back(s.substr(start, nl - start));
         start = nl + 1;
      }
      return lines;
   }
}

#endif
