/*
 * GlyphNetWeights.h — the trained parameters of the glyph network, written
 * by tools/glyph_classifier/train.py into GlyphNetWeights.cpp.
 *
 * Layout: convolution weights [out][in][3][3], fully connected ones
 * [out][in], biases [out].  CLASSES holds one character per output: the
 * characters themselves, and \x01 bond piece, \x02 wedge, \x03 ring
 * fragment, \x04 noise for what is no text.
 */
#ifndef ZELKA_OCR_GLYPH_NET_WEIGHTS_H
#define ZELKA_OCR_GLYPH_NET_WEIGHTS_H

namespace zelka
{
   namespace glyph_net
   {
      extern const char* const CLASSES;
      extern const int CLASS_COUNT;
      extern const float CONV1_W[8 * 1 * 9];
      extern const float CONV1_B[8];
      extern const float CONV2_W[12 * 8 * 9];
      extern const float CONV2_B[12];
      extern const float CONV3_W[24 * 12 * 9];
      extern const float CONV3_B[24];
      extern const float FC1_W[64 * 24 * 16];
      extern const float FC1_B[64];
      extern const float FC2_W[];
      extern const float FC2_B[];
   }
}

#endif
