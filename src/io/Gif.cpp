/*
 * Gif.cpp — GIF through giflib, read from memory.
 *
 * giflib reports by return codes, so no jump crosses its frames.  A file
 * is a logical screen on which frames are drawn in turn; picture N of an
 * animated GIF is the screen as shown after frame N (earlier frames drawn
 * and disposed of as they ask: kept, cleared to the background or put
 * back).  The background and transparent pixels are white, as a viewer on
 * a white page shows them.  Frames after the one asked for are counted,
 * not decoded.
 */
#include <cstring>
#include <vector>

#include <gif_lib.h>

#include "core/Exception.h"
#include "image/Image.h"
#include "io/Decoders.h"

namespace zelka
{
   namespace
   {
      // Builds the wanted picture on one grey screen image while walking the GIF record by record.
      // decodeGif opens giflib over a memory cursor that gifRead advances, holds the control
      // extension until its frame arrives, and applies a frame's disposal only when the next one
      // is about to be drawn. drawFrame decodes and clips rows, while skipFrame passes over later
      // frames. Records must be consumed in file order, since they share the one cursor; giflib
      // failures become exceptions through fail.
      struct Source
      {
         const unsigned char* data;
         size_t length;
         size_t pos;
      };

      // Hands over at most the bytes that are left: with length 10 and pos 8, a request for 5
      // copies 2 and moves pos to 10, and the next call returns 0. pos never passes length, so the
      // subtraction cannot wrap.
      int gifRead(GifFileType* gif, GifByteType* buf, int size)
      {
         Source* s = static_cast<Source*>(gif->UserData);
         if (size <= 0 || s->pos >= s->length)
            return 0;
         size_t n = (size_t)size;
         if (n > s->length - s->pos)
            n = s->length - s->pos;
         memcpy(buf, s->data + s->pos, n);
         s->pos += n;
         return (int)n;
      }

      // Owns the giflib handle, so an exception thrown midway through decoding still closes it.
      struct GifFile
      {
         GifFileType* gif = nullptr;
         ~GifFile()
         {
            if (gif)
            {
               int error = 0;
               DGifCloseFile(gif, &error);
            }
         }
      };

      [[noreturn]] void fail(int code)
      {
         // GifErrorString returns null for a code it does not know.
         const char* text = GifErrorString(code);
         throw Exception("Gif error: %s", text ? text : "unknown error");
      }

      // The defaults stand for a frame without a control extension; -1 equals no colour index, so
      // nothing is transparent.
      struct Control
      {
         int disposal = 0;
         int transparent = -1;
      };

      struct Rect
      {
         int x0, y0, x1, y1;   // clipped to the screen, x1 and y1 past the end
      };

      // Needs x1 >= x0: a negative width would become a huge memset length once cast to size_t.
      void fillWhite(Image& screen, const Rect& r)
      {
         for (int y = r.y0; y < r.y1; y++)
            memset(screen.data() + (size_t)y * screen.getWidth() + r.x0, 255, (size_t)(r.x1 - r.x0));
      }

      // Decodes the current frame's rows onto the screen.
      void drawFrame(GifFileType* gif, const Control& control, Image& screen)
      {
         const GifImageDesc& d = gif->Image;
         // A frame's own colour table wins over the screen's. With neither, or for an index past
         // the table's end, the index itself serves as the grey value.
         const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
         unsigned char grey[256];
         for (int i = 0; i < 256; i++)
         {
            if (map && i < map->ColorCount)
            {
               const GifColorType& c = map->Colors[i];
               grey[i] = decoding::luma(c.Red, c.Green, c.Blue);
            }
            else
               grey[i] = (unsigned char)i;
         }
         const int w = screen.getWidth(), h = screen.getHeight();
         std::vector<GifPixelType> line((size_t)d.Width);
         // Interlaced rows arrive in four passes: for a height of 10, rows 0 and 8, then 4, then 2
         // and 6, then the odd ones.
         static const int START[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
         const int passes = d.Interlace ? 4 : 1;
         for (int pass = 0; pass < passes; pass++)
         {
            const int start = d.Interlace ? START[pass] : 0, step = d.Interlace ? STEP[pass] : 1;
            for (int row = start; row < d.Height; row += step)
            {
               // Rows come strictly in sequence, so one that falls off the screen must still be
               // read.
               if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK)
                  fail(gif->Error);
               const long long y = (long long)d.Top + row;
               if (y < 0 || y >= h)
                  continue;
               // The part of the row on the screen (Left is unsigned 16 bits).
               const int x0 = d.Left < 0 ? -d.Left : 0;
               // On a screen 10 wide, Left 6 and Width 8 give x1 = 4, which fills columns 6 to 9;
               // a frame wholly to the right gives x1 <= 0 and draws nothing.
               const int x1 = d.Left + d.Width > w ? w - d.Left : d.Width;
               if (x1 <= x0)
                  continue;
               unsigned char* dst = screen.data() + (size_t)y * w + d.Left;
               if (control.transparent < 0)
                  for (int x = x0; x < x1; x++)
                     dst[x] = grey[line[x]];
               else
                  for (int x = x0; x < x1; x++)
                     if (line[x] != control.transparent)
                        dst[x] = grey[line[x]];
            }
         }
      }

      // Takes the compressed blocks without unpacking them; reading up to the null block leaves
      // the file at the next record.
      void skipFrame(GifFileType* gif)
      {
         int codeSize = 0;
         GifByteType* block = nullptr;
         if (DGifGetCode(gif, &codeSize, &block) != GIF_OK)
            fail(gif->Error);
         while (block != nullptr)
            if (DGifGetCodeNext(gif, &block) != GIF_OK)
               fail(gif->Error);
      }
   }

   void decodeGif(const EncodedPicture& in, int page, Image& image, int& pages)
   {
      // giflib keeps this address as UserData, so src has to live as long as the handle does.
      Source src{in.data, in.length, 0};
      GifFile f;
      int error = 0;
      f.gif = DGifOpen(&src, gifRead, &error);
      if (!f.gif)
         fail(error);
      GifFileType* gif = f.gif;
      decoding::checkSize("Gif", gif->SWidth, gif->SHeight);
      Image screen(gif->SWidth, gif->SHeight);
      Image saved;
      Control control, previous;
      Rect previousRect{0, 0, 0, 0};
      int frames = 0;
      for (bool done = false; !done;)
      {
         GifRecordType type;
         if (DGifGetRecordType(gif, &type) != GIF_OK)
            fail(gif->Error);
         switch (type)
         {
         case IMAGE_DESC_RECORD_TYPE:
         {
            if (DGifGetImageDesc(gif) != GIF_OK)
               fail(gif->Error);
            const GifImageDesc& d = gif->Image;
            if (frames > page)
               skipFrame(gif);
            else
            {
               // A frame states its own size, independent of the screen's, and that size sets the
               // row buffer and the number of rows decoded.
               decoding::checkSize("Gif", d.Width, d.Height);
               // The previous frame's disposal comes before this frame.
               if (frames > 0 && previous.disposal == 2)
                  fillWhite(screen, previousRect);
               else if (frames > 0 && previous.disposal == 3 && saved.isInit())
                  screen.copy(saved);
               const Rect r{d.Left < 0 ? 0 : (d.Left > screen.getWidth() ? screen.getWidth() : d.Left),
                            d.Top < 0 ? 0 : (d.Top > screen.getHeight() ? screen.getHeight() : d.Top),
                            d.Left + d.Width > screen.getWidth() ? screen.getWidth() : d.Left + d.Width,
                            d.Top + d.Height > screen.getHeight() ? screen.getHeight() : d.Top + d.Height};
               // Disposal 3 puts back what was there before the frame, so the copy is taken before
               // drawing. The wanted frame needs none, as nothing is drawn after it.
               if (control.disposal == 3 && frames < page)
               {
                  saved.clear();
                  saved.copy(screen);
               }
               drawFrame(gif, control, screen);
               // Kept for the next frame's turn: the wanted picture is thus returned before its
               // own disposal.
               previous = control;
               previousRect = Rect{r.x0, r.y0, r.x1 < r.x0 ? r.x0 : r.x1, r.y1 < r.y0 ? r.y0 : r.y1};
            }
            frames++;
            // A control extension governs one frame only, so its values must not leak into the
            // next.
            control = Control();
            break;
         }
         case EXTENSION_RECORD_TYPE:
         {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK)
               fail(gif->Error);
            // ext[0] is the block's length; at least 4 is needed before ext[4] may be read.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
            {
               // A flags byte of 0x09 gives disposal 2 and, with its lowest bit set, takes the
               // transparent index from ext[4].
               control.disposal = (ext[1] >> 2) & 7;
               control.transparent = (ext[1] & 1) ? ext[4] : -1;
            }
            while (ext != nullptr)
               if (DGifGetExtensionNext(gif, &ext) != GIF_OK)
                  fail(gif->Error);
            break;
         }
         case TERMINATE_RECORD_TYPE:
            done = true;
            break;
         default:
            break;
         }
      }
      if (frames == 0)
         throw Exception("Gif error: no picture in the file");
      pages = frames;
      decoding::checkPage(page, pages);
      // The caller's image is touched only here, so a failure on the way leaves it without pixels.
      image = std::move(screen);
   }
}
