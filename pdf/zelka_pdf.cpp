/*
 * zelka_pdf.cpp — PDF pages rendered through poppler's C++ interface.
 */
#include "zelka_pdf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace
{
   thread_local std::string lastError = "No error";

   int fail(const std::string& text)
   {
      lastError = text;
      return 0;
   }

   // poppler reports damaged files on standard error; the caller gets the
   // reason through the return value instead.
   void quiet(const std::string&, void*)
   {
   }

   std::unique_ptr<poppler::document> open(const char* path)
   {
      static const bool silenced = [] {
         poppler::set_debug_error_function(quiet, nullptr);
         return true;
      }();
      (void)silenced;
      if (path == nullptr)
      {
         lastError = "path is null";
         return nullptr;
      }
      std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
      if (!doc)
      {
         lastError = std::string("Cannot read the PDF file ") + path;
         return nullptr;
      }
      if (doc->is_locked())
      {
         lastError = std::string("The PDF file ") + path + " is locked by a password";
         return nullptr;
      }
      return doc;
   }
}

extern "C" {

ZELKA_API int zelkaPdfIsPdf(const char* data, int length)
{
   return data != nullptr && length >= 5 && memcmp(data, "%PDF-", 5) == 0;
}

ZELKA_API int zelkaPdfPageCount(const char* path)
{
   try
   {
      std::unique_ptr<poppler::document> doc = open(path);
      return doc ? doc->pages() : -1;
   }
   catch (...)
   {
      lastError = "Cannot read the PDF file";
      return -1;
   }
}

namespace
{
   // The most pixels a page is drawn at before it is averaged back: a
   // letter or A4 page at 200 dpi, four times wider.  At 300 dpi strokes
   // are thick enough to bear the blur, and drawing the page once keeps an
   // A4 page under a second.
   const double OVERSAMPLED_PIXELS = 20e6;
}

ZELKA_API int zelkaPdfRenderPage(const char* path, int page, double dpi, unsigned char** pixels, int* width,
                                 int* height)
{
   try
   {
      if (pixels == nullptr || width == nullptr || height == nullptr)
         return fail("pixels, width or height is null");
      if (!(dpi >= 1 && dpi <= 1200))
         return fail("Resolution " + std::to_string(dpi) + " dpi is out of range (1..1200)");
      std::unique_ptr<poppler::document> doc = open(path);
      if (!doc)
         return 0;
      if (page < 0 || page >= doc->pages())
         return fail("Page " + std::to_string(page) + " is out of range (the file has " +
                     std::to_string(doc->pages()) + " pages)");
      std::unique_ptr<poppler::page> p(doc->create_page(page));
      if (!p)
         return fail("Cannot read page " + std::to_string(page));
      // The page's size at that resolution is checked before anything is
      // drawn: a hostile page may be miles wide.
      const poppler::rectf size = p->page_rect(poppler::media_box);
      const double w = std::ceil(size.width() * dpi / 72.0), h = std::ceil(size.height() * dpi / 72.0);
      if (w > ZELKA_MAX_IMAGE_SIDE || h > ZELKA_MAX_IMAGE_SIDE || w * h > ZELKA_MAX_IMAGE_PIXELS)
         return fail("Page " + std::to_string(page) + " is too large at " + std::to_string((int)dpi) + " dpi");
      // Poppler smooths a page's pictures unless it draws them at four
      // times their size or more along one side: a scan embedded 1:1 comes
      // out blurred by half a pixel, which fuses the thin strokes of a 150
      // or 200 dpi page.  Drawn four times wider and averaged back along
      // its rows, the page's pixels come out as they were stored, at four
      // times the pixels of one drawing rather than sixteen.
      const int over = (4 * w <= ZELKA_MAX_IMAGE_SIDE && 4 * w * h <= OVERSAMPLED_PIXELS) ? 4 : 1;
      poppler::page_renderer renderer;
      renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
      renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
      renderer.set_image_format(poppler::image::format_gray8);
      poppler::image image = renderer.render_page(p.get(), dpi * over, dpi);
      if (!image.is_valid() || image.width() <= 0 || image.height() <= 0)
         return fail("Cannot render page " + std::to_string(page));
      const int iw = image.width(), ih = image.height(), stride = image.bytes_per_row();
      std::unique_ptr<unsigned char[]> grey(new unsigned char[(size_t)iw * ih]);
      const char* data = image.const_data();
      if (image.format() == poppler::image::format_gray8)
         for (int y = 0; y < ih; y++)
            memcpy(grey.get() + (size_t)y * iw, data + (size_t)y * stride, (size_t)iw);
      else
      {
         // Older poppler renders ARGB (bytes B, G, R, A) whatever was asked.
         for (int y = 0; y < ih; y++)
         {
            const unsigned char* row = (const unsigned char*)data + (size_t)y * stride;
            for (int x = 0; x < iw; x++)
            {
               const unsigned char* px = row + 4 * x;
               const int g = (299 * px[2] + 587 * px[1] + 114 * px[0] + 500) / 1000;
               const int a = px[3];
               grey[(size_t)y * iw + x] = (unsigned char)((g * a + 255 * (255 - a) + 127) / 255);
            }
         }
      }
      const int ow = (iw + over - 1) / over, oh = ih;
      unsigned char* out = new unsigned char[(size_t)ow * oh];
      for (int y = 0; y < oh; y++)
         for (int x = 0; x < ow; x++)
         {
            int sum = 0, n = 0;
            for (int i = x * over; i < std::min(iw, (x + 1) * over); i++, n++)
               sum += grey[(size_t)y * iw + i];
            out[(size_t)y * ow + x] = (unsigned char)((sum + n / 2) / n);
         }
      *pixels = out;
      *width = ow;
      *height = oh;
      return 1;
   }
   catch (const std::bad_alloc&)
   {
      return fail("OutOfMemoryException: not enough memory");
   }
   catch (...)
   {
      return fail("Cannot render the PDF page");
   }
}

ZELKA_API void zelkaPdfFreePixels(unsigned char* pixels)
{
   delete[] pixels;
}

ZELKA_API const char* zelkaPdfGetLastError(void)
{
   return lastError.c_str();
}

}
