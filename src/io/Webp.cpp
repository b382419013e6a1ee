/*
 * Webp.cpp — WebP through libwebp (still pictures) and libwebpdemux
 * (animations), from memory.  libwebp reports by status codes.
 *
 * Both decode to RGBA first (four bytes a pixel), composited over white;
 * picture N of an animation is its canvas after frame N, as the demuxer
 * assembles it.
 */
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "core/Exception.h"
#include "image/Image.h"
#include "io/Decoders.h"

namespace zelka
{
   namespace
   {
      // Codes without a case of their own share the default text.
      const char* statusText(VP8StatusCode status)
      {
         switch (status)
         {
         case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
         case VP8_STATUS_INVALID_PARAM:
            return "invalid parameter";
         case VP8_STATUS_BITSTREAM_ERROR:
            return "bitstream error";
         case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported feature";
         case VP8_STATUS_SUSPENDED:
            return "suspended";
         case VP8_STATUS_USER_ABORT:
            return "aborted";
         case VP8_STATUS_NOT_ENOUGH_DATA:
            return "not enough data";
         default:
            return "unknown error";
         }
      }

      // Turns count tightly packed RGBA pixels into one grey byte each. Colours must not be
      // premultiplied, since overWhite applies the alpha itself.
      void toGrey(const unsigned char* rgba, size_t count, unsigned char* dst)
      {
         for (size_t i = 0; i < count; i++, rgba += 4)
         {
            const unsigned char grey = decoding::luma(rgba[0], rgba[1], rgba[2]);
            // Opaque pixels, nearly all of them, need no compositing.
            dst[i] = rgba[3] == 255 ? grey : decoding::overWhite(grey, rgba[3]);
         }
      }

      // Deletes the decoder on every exit, including the throws in decodeAnimation. The canvas
      // belongs to the decoder and goes with it.
      struct AnimDecoder
      {
         WebPAnimDecoder* dec = nullptr;
         ~AnimDecoder()
         {
            if (dec)
               WebPAnimDecoderDelete(dec);
         }
      };

      // Plays the animation from its first frame up to the requested one, since a frame may cover
      // just part of the canvas or blend with what is there. The work therefore grows with the
      // page number.
      void decodeAnimation(const EncodedPicture& in, int page, Image& image, int& pages)
      {
         WebPAnimDecoderOptions options;
         if (!WebPAnimDecoderOptionsInit(&options))
            throw Exception("Webp error: library version mismatch");
         // Set after the init call, which fills the whole structure with defaults. MODE_RGBA gives
         // the byte order and the plain alpha that toGrey expects.
         options.color_mode = MODE_RGBA;
         options.use_threads = 0;
         // Only refers to the input bytes, which must stay in place while the decoder lives.
         const WebPData data{in.data, in.length};
         AnimDecoder d;
         d.dec = WebPAnimDecoderNew(&data, &options);
         if (!d.dec)
            throw Exception("Webp error: invalid animation");
         WebPAnimInfo info;
         if (!WebPAnimDecoderGetInfo(d.dec, &info))
            throw Exception("Webp error: invalid animation");
         decoding::checkSize("Webp", info.canvas_width, info.canvas_height);
         pages = info.frame_count < 1 ? 1 : (int)info.frame_count;
         decoding::checkPage(page, pages);
         uint8_t* canvas = nullptr;
         // Each call advances one frame, so page 2 takes three calls. At least one call happens
         // for page 0, which sets canvas.
         for (int i = 0; i <= page; i++)
         {
            int timestamp = 0;
            if (!WebPAnimDecoderGetNext(d.dec, &canvas, &timestamp))
               throw Exception("Webp error: cannot decode frame %d", i);
         }
         // The canvas is still valid here because no further frame is requested and d is alive.
         // The image is touched only once all frames have decoded.
         image.init((int)info.canvas_width, (int)info.canvas_height);
         toGrey(canvas, (size_t)info.canvas_width * info.canvas_height, image.data());
      }
   }

   void decodeWebp(const EncodedPicture& in, int page, Image& image, int& pages)
   {
      WebPBitstreamFeatures features;
      // Parses just the header, so the size can be checked and animations sent elsewhere before
      // any pixel memory is allocated.
      const VP8StatusCode status = WebPGetFeatures(in.data, in.length, &features);
      if (status != VP8_STATUS_OK)
         throw Exception("Webp error: %s", statusText(status));
      decoding::checkSize("Webp", features.width, features.height);
      if (features.has_animation)
      {
         decodeAnimation(in, page, image, pages);
         return;
      }
      // A still picture is a single page, so checkPage sees a count of 1.
      pages = 1;
      decoding::checkPage(page, pages);
      const size_t count = (size_t)features.width * features.height;
      // Not zero-filled: a file that declares a large picture and ends
      // early costs no more than the pages libwebp writes.
      const size_t bytes = 4 * count;
      std::unique_ptr<unsigned char[]> rgba(new unsigned char[bytes]);
      WebPDecoderConfig config;
      if (!WebPInitDecoderConfig(&config))
         throw Exception("Webp error: library version mismatch");
      config.output.colorspace = MODE_RGBA;
      // Makes libwebp write into rgba and leaves ownership here. The stride is in bytes without
      // padding, 400 for a width of 100, so toGrey can read the rows as one run.
      config.output.is_external_memory = 1;
      config.output.u.RGBA.rgba = rgba.get();
      config.output.u.RGBA.stride = 4 * features.width;
      config.output.u.RGBA.size = bytes;
      const VP8StatusCode decoded = WebPDecode(in.data, in.length, &config);
      // Called before the status test so that it also runs after a failed decode. The external
      // pixel buffer is not freed by it, and rgba is still read below.
      WebPFreeDecBuffer(&config.output);
      // Incomplete data also ends here, so a partly decoded picture never reaches the image.
      if (decoded != VP8_STATUS_OK)
         throw Exception("Webp error: %s", statusText(decoded));
      image.init(features.width, features.height);
      toGrey(rgba.get(), count, image.data());
   }
}
