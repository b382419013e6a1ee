/*
 * Pnm.cpp — the Netpbm formats, read directly: PBM (P1, P4), PGM (P2, P5)
 * and PPM (P3, P6), plain or raw, with samples up to 65535.  Samples are
 * scaled to 0..255 (rounding down, as the PNG reader does for 16 bits);
 * PBM's 1 is black.
 */
#include <cctype>
#include <cstring>

#include "core/Exception.h"
#include "image/Image.h"
#include "io/Decoders.h"

namespace zelka
{
   namespace
   {
      [[noreturn]] void fail(const char* why)
      {
         throw Exception("Pnm error: %s", why);
      }

      struct Reader
      {
         const unsigned char* d;
         size_t n;
         size_t p = 0;

         void skipSpace()
         {
            while (p < n)
            {
               if (d[p] == '#')
                  while (p < n && d[p] != '\n' && d[p] != '\r')
                     p++;
               else if (isspace(d[p]))
                  p++;
               else
                  break;
            }
         }

         // A decimal number of the header or of a plain picture.
         unsigned long number(unsigned long max, const char* what)
         {
            skipSpace();
            if (p >= n)
               fail("file is truncated");
            if (!isdigit(d[p]))
               fail(what);
            unsigned long v = 0;
            while (p < n && isdigit(d[p]))
            {
               v = v * 10 + (d[p++] - '0');
               if (v > max)
                  fail(what);
            }
            return v;
         }

         // One plain PBM digit: they need no space between them.
         unsigned bit()
         {
            skipSpace();
            if (p >= n)
               fail("file is truncated");
            if (d[p] != '0' && d[p] != '1')
               fail("invalid bitmap digit");
            return d[p++] - '0';
         }
      };
   }

   void decodePnm(const EncodedPicture& in, Image& image)
   {
      Reader r{in.data, in.length};
      const int kind = in.data[1] - '0';
      r.p = 2;
      const unsigned long width = r.number(0xffffffffUL, "invalid width");
      const unsigned long height = r.number(0xffffffffUL, "invalid height");
      const bool bitmap = kind == 1 || kind == 4;
      const unsigned long maxval = bitmap ? 1 : r.number(65535, "invalid maximum value");
      if (maxval == 0)
         fail("invalid maximum value");
      decoding::checkSize("Pnm", (long long)width, (long long)height);
      const bool plain = kind <= 3;
      const int channels = kind == 3 || kind == 6 ? 3 : 1;
      const size_t w = width, h = height;
      if (plain)
      {
         // At least one character a sample: a short file cannot claim
         // much memory.
         if ((r.n - r.p) / channels / w < h)
            fail("file is truncated");
      }
      else
      {
         // One white-space byte ends the header of a raw picture.
         if (r.p >= r.n || !isspace(r.d[r.p]))
            fail("file is truncated");
         r.p++;
         const size_t bytes = bitmap ? (w + 7) / 8 * h : w * h * channels * (maxval > 255 ? 2 : 1);
         if (r.n - r.p < bytes)
            fail("file is truncated");
      }
      auto scale = [&](unsigned long v) -> unsigned {
         if (v > maxval)
            v = maxval;
         return (unsigned)(v * 255 / maxval);
      };
      image.init((int)w, (int)h);
      unsigned char* dst = image.data();
      try
      {
         const unsigned char* raw = r.d + r.p;
         for (size_t y = 0; y < h; y++)
         {
            if (kind == 4)
            {
               const unsigned char* row = raw + (w + 7) / 8 * y;
               for (size_t x = 0; x < w; x++)
                  *dst++ = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
               continue;
            }
            for (size_t x = 0; x < w; x++)
            {
               unsigned s[3];
               for (int c = 0; c < channels; c++)
               {
                  if (kind == 1)
                     s[c] = r.bit() ? 0 : 255;
                  else if (plain)
                     s[c] = scale(r.number(0xffffffffUL, "invalid sample"));
                  else if (maxval > 255)
                  {
                     s[c] = scale((unsigned long)raw[0] << 8 | raw[1]);
                     raw += 2;
                  }
                  else
                     s[c] = scale(*raw++);
               }
               *dst++ = channels == 3 ? decoding::luma(s[0], s[1], s[2]) : (unsigned char)s[0];
            }
         }
      }
      catch (...)
      {
         image.clear();
         throw;
      }
   }
}
