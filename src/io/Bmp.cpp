/*
 * Bmp.cpp — Windows and OS/2 bitmaps, read directly.
 *
 * Headers of 12 (OS/2 1.x), 40, 52, 56, 64, 108 and 124 bytes; 1, 2, 4
 * and 8 bits a pixel through the colour table, uncompressed or RLE4/RLE8;
 * 16, 24 and 32 bits a pixel, plain or with bit-field masks.  A 32-bit
 * picture's alpha is composited over white when its header has an alpha
 * mask and some pixel uses it (writers often leave it all zero).  Pixels
 * an RLE picture skips are white.  Embedded JPEG or PNG bitmaps are not
 * read.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Exception.h"
#include "image/Image.h"
#include "io/Decoders.h"

namespace zelka
{
   namespace
   {
      [[noreturn]] void fail(const char* why)
      {
         throw Exception("Bmp error: %s", why);
      }

      // Little-endian, assembled byte by byte, so neither the alignment of p nor the host's byte
      // order matters. The caller checks that the bytes exist; the same holds for u32.
      uint32_t u16(const unsigned char* p)
      {
         return (uint32_t)p[0] | (uint32_t)p[1] << 8;
      }

      uint32_t u32(const unsigned char* p)
      {
         return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
      }

      // One colour channel of a 16- or 32-bit pixel: cuts its bits out of the pixel value and
      // stretches them to 0..255.
      struct Field
      {
         uint32_t mask = 0;
         int shift = 0;
         uint32_t max = 0;
         void set(uint32_t m)
         {
            mask = m;
            shift = 0;
            // A zero mask has no lowest set bit for the loop below to find; max stays 0 and marks
            // the channel as absent.
            if (m == 0)
               return;
            while (!((m >> shift) & 1))
               shift++;
            // The largest value the shifted channel can hold: mask 0x03e0 gives shift 5 and max
            // 31.
            max = m >> shift;
         }
         unsigned get(uint32_t v) const
         {
            // With max 31 a channel value of 16 becomes 16 * 255 / 31 = 131. The product is taken
            // in 64 bits because a wide mask would overflow 32, and an absent channel yields 0
            // without dividing by zero.
            return max ? (unsigned)((uint64_t)((v & mask) >> shift) * 255 / max) : 0;
         }
      };

      struct Header
      {
         int width = 0, height = 0;
         bool topDown = false;
         int bits = 0;
         uint32_t compression = 0;
         uint32_t offset = 0;
         Field red, green, blue, alpha;
         std::vector<unsigned char> palette;   // grey of each colour table entry
      };

      // Validates the headers and reduces the variants to one form: positive sizes with a separate
      // row order, resolved channel masks, and a colour table already turned to grey. The pixel
      // readers rely on the combinations accepted here.
      Header readHeader(const unsigned char* d, size_t n)
      {
         Header h;
         // 14 bytes of file header plus the shortest info header of 12; longer ones are checked
         // again once their size is known.
         if (n < 26)
            fail("file is truncated");
         h.offset = u32(d + 10);
         const uint32_t size = u32(d + 14);
         const unsigned char* info = d + 14;
         int entryBytes = 4;
         if (size == 12)
         {
            h.width = (int)u16(info + 4);
            // The height is read as signed 16 bits, so a negative one marks a top-down picture
            // here too, while the width is unsigned.
            h.height = (int)(int16_t)u16(info + 6);
            h.bits = (int)u16(info + 10);
            entryBytes = 3;
         }
         else if (size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124)
         {
            if (n < 14 + (size_t)size)
               fail("file is truncated");
            // INT32_MIN is refused because its negation below would overflow.
            const int32_t w = (int32_t)u32(info + 4), hh = (int32_t)u32(info + 8);
            if (w <= 0 || hh == 0 || hh == INT32_MIN)
               fail("invalid size");
            h.width = w;
            h.height = hh;
            h.bits = (int)u16(info + 14);
            // The 64-byte header accepts only 0 here, so its other values never reach the switch
            // below, where they would be read as the codes of the other headers.
            h.compression = size == 64 ? 0 : u32(info + 16);
            if (size == 64 && u32(info + 16) != 0)
               fail("unsupported compression");
         }
         else
            fail("unsupported header");
         if (h.height < 0)
         {
            h.topDown = true;
            h.height = -h.height;
         }
         // Needed for the 12-byte header, whose sizes have not been checked for zero yet.
         if (h.width <= 0 || h.height <= 0)
            fail("invalid size");
         switch (h.compression)
         {
         case 0:
            break;
         case 1:
            // Ties the compression to the pixel depth: readRle takes indexes of up to 255 here and
            // up to 15 for RLE4, and the colour table is sized by the depth. It also fills rows
            // from the bottom up, so top-down pictures are refused.
            if (h.bits != 8 || h.topDown)
               fail("invalid RLE8 bitmap");
            break;
         case 2:
            if (h.bits != 4 || h.topDown)
               fail("invalid RLE4 bitmap");
            break;
         case 3:
         case 6:
            if (h.bits != 16 && h.bits != 32)
               fail("invalid bit-field bitmap");
            break;
         default:
            fail("unsupported compression");
         }
         if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 &&
             h.bits != 32)
            fail("unsupported bits per pixel");

         size_t tableAt = 14 + size;
         if (h.bits == 16 || h.bits == 32)
         {
            uint32_t masks[4] = {0, 0, 0, 0};
            if (h.compression == 3 || h.compression == 6)
            {
               // Masks inside a longer header, or after a 40-byte one.
               const size_t at = size >= 52 ? 14 + 40 : 14 + size;
               // Compression 6 carries an alpha mask as a fourth entry; so do headers of 56 bytes
               // and more. Otherwise alpha stays 0, meaning absent.
               const int count = size >= 56 || h.compression == 6 ? 4 : 3;
               if (n < at + 4 * (size_t)count)
                  fail("file is truncated");
               for (int i = 0; i < count; i++)
                  masks[i] = u32(d + at + 4 * i);
               if (size == 40)
                  tableAt += 4 * (size_t)count;
            }
            else if (h.bits == 16)
            {
               // Without masks 16 bits mean five bits for each colour, the top bit unused.
               masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
            }
            else
            {
               masks[0] = 0xff0000, masks[1] = 0xff00, masks[2] = 0xff;
               if (size >= 56 && n >= 14 + 56)
                  masks[3] = u32(d + 14 + 52);
            }
            h.red.set(masks[0]);
            h.green.set(masks[1]);
            h.blue.set(masks[2]);
            h.alpha.set(masks[3]);
         }
         if (h.bits <= 8)
         {
            // The 12-byte header has no count field; 0 stands for a full table there as well as in
            // longer headers.
            uint32_t used = size >= 40 ? u32(info + 32) : 0;
            const uint32_t full = 1u << h.bits;
            if (used == 0 || used > full)
               used = full;
            // Sized for every index the depth can express, so a pixel naming an entry beyond the
            // stored ones still finds a value, 0.
            h.palette.assign(full, 0);
            for (uint32_t i = 0; i < used; i++)
            {
               const size_t at = tableAt + (size_t)entryBytes * i;
               if (at + 3 > n)
                  fail("colour table is truncated");
               // Table entries are stored blue, green, red; a fourth byte, where there is one, is
               // skipped by entryBytes.
               h.palette[i] = decoding::luma(d[at + 2], d[at + 1], d[at]);
            }
         }
         return h;
      }

      // Runs the byte-pair codes from the bottom row up until the end mark or the top row is
      // passed. Each step consumes at least two bytes and checks them against n, so the loop ends
      // on any input.
      void readRle(const Header& h, const unsigned char* d, size_t n, Image& image)
      {
         memset(image.data(), 255, (size_t)h.width * h.height);
         size_t p = h.offset;
         long long x = 0, y = 0;   // y counted from the bottom row
         const bool four = h.compression == 2;
         // Pixels beyond the right edge or above the top are dropped, but x still advances, so
         // runs that are too long stay within the buffer.
         auto put = [&](unsigned index) {
            if (x < h.width && y < h.height)
               image.data()[(size_t)(h.height - 1 - y) * h.width + x] = h.palette[index];
            x++;
         };
         while (y < h.height)
         {
            if (p + 2 > n)
               fail("file is truncated");
            const unsigned count = d[p], value = d[p + 1];
            p += 2;
            if (count > 0)
            {
               // In RLE4 the two halves of the byte alternate, high one first: count 5 with value
               // 0x12 gives 1, 2, 1, 2, 1.
               for (unsigned i = 0; i < count; i++)
                  put(four ? (i % 2 ? value & 15 : value >> 4) : value);
            }
            else if (value == 0)
            {
               x = 0;
               y++;
            }
            else if (value == 1)
               return;
            else if (value == 2)
            {
               if (p + 2 > n)
                  fail("file is truncated");
               // A jump to the right and up; the skipped pixels keep the white laid down at the
               // start.
               x += d[p];
               y += d[p + 1];
               p += 2;
            }
            else
            {
               // A literal run of `value` pixels, padded to an even byte count. Five RLE4 pixels
               // take 3 bytes and p moves on by 4.
               const size_t bytes = four ? (value + 1) / 2 : value;
               if (p + bytes > n)
                  fail("file is truncated");
               for (unsigned i = 0; i < value; i++)
                  put(four ? (i % 2 ? d[p + i / 2] & 15 : d[p + i / 2] >> 4) : d[p + i]);
               p += bytes + (bytes & 1);
            }
         }
      }

      // Does no bounds checks of its own: decodeBmp has already made sure that all rows lie inside
      // the file.
      void readPlain(const Header& h, const unsigned char* d, Image& image)
      {
         // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, rounded up to
         // 96, so 12 bytes.
         const size_t stride = ((size_t)h.width * h.bits + 31) / 32 * 4;
         // Looks for the first pixel with a nonzero alpha. If none has one, the channel is
         // ignored, as compositing would turn the whole picture white.
         bool useAlpha = false;
         if (h.bits == 32 && h.alpha.mask)
            for (int y = 0; y < h.height && !useAlpha; y++)
               for (int x = 0; x < h.width && !useAlpha; x++)
                  useAlpha = (u32(d + h.offset + y * stride + 4 * (size_t)x) & h.alpha.mask) != 0;
         for (int y = 0; y < h.height; y++)
         {
            const unsigned char* row = d + h.offset + (size_t)y * stride;
            // Rows are stored bottom first unless topDown is set, so file row 0 normally lands in
            // the last picture row.
            unsigned char* dst = image.data() + (size_t)(h.topDown ? y : h.height - 1 - y) * h.width;
            for (int x = 0; x < h.width; x++)
            {
               switch (h.bits)
               {
               case 24:
               {
                  const unsigned char* px = row + 3 * (size_t)x;
                  dst[x] = decoding::luma(px[2], px[1], px[0]);
                  break;
               }
               case 16:
               case 32:
               {
                  const uint32_t v = h.bits == 16 ? u16(row + 2 * (size_t)x) : u32(row + 4 * (size_t)x);
                  const unsigned char grey = decoding::luma(h.red.get(v), h.green.get(v), h.blue.get(v));
                  dst[x] = useAlpha ? decoding::overWhite(grey, h.alpha.get(v)) : grey;
                  break;
               }
               default:
               {
                  const size_t bit = (size_t)x * h.bits;
                  // The leftmost pixel sits in the highest bits. With 2 bits, x = 5 starts at bit
                  // 10: byte 1, shifted right by 4. The mask keeps the index below the table size.
                  const unsigned index = (row[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
                  dst[x] = h.palette[index];
               }
               }
            }
         }
      }
   }

   // The picture must not hold a buffer yet, since init() throws otherwise.
   void decodeBmp(const EncodedPicture& in, Image& image)
   {
      const Header h = readHeader(in.data, in.length);
      decoding::checkSize("Bmp", h.width, h.height);
      // Must precede the subtraction below, which is unsigned and would wrap around for an offset
      // past the end.
      if (h.offset >= in.length)
         fail("file is truncated");
      // A plain bitmap holds all its rows; checked before the picture is
      // allocated, so that a short file cannot claim much memory.
      const size_t stride = ((size_t)h.width * h.bits + 31) / 32 * 4;
      // Dividing avoids forming stride * height, which could overflow. RLE data has no fixed
      // length, so readRle checks it as it goes.
      if (h.compression != 1 && h.compression != 2 && (in.length - h.offset) / stride < (size_t)h.height)
         fail("file is truncated");
      image.init(h.width, h.height);
      try
      {
         if (h.compression == 1 || h.compression == 2)
            readRle(h, in.data, in.length, image);
         else
            readPlain(h, in.data, image);
      }
      catch (...)
      {
         // A failure halfway, such as a truncated RLE stream, leaves the picture uninitialized
         // rather than partly decoded, and the error is passed on.
         image.clear();
         throw;
      }
   }
}
