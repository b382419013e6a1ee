/*
 * GlyphClassifier.h — what a symbol segment reads as: ranked characters
 * with scores, and whether it is a character at all.
 *
 * The label reader and the separator ask through this interface, so the
 * shape matcher behind it can change (the Fourier-descriptor fonts, the
 * glyph network, a scripted one in tests) without touching their logic.
 */
#ifndef ZELKA_OCR_GLYPH_CLASSIFIER_H
#define ZELKA_OCR_GLYPH_CLASSIFIER_H

#include <string>
#include <vector>

#include "ocr/Font.h"
#include "segmentation/Segment.h"

namespace zelka
{
   // Whether a symbol has the shape of a bracket and of no letter or digit:
   // at least 1.15 capital heights high and at most 0.45 of that wide.
   bool tallAndThin(const Segment& segment, int capHeight);

   // Answers for what is not a character.
   namespace glyph
   {
      const char BOND = '\x01';
      const char WEDGE = '\x02';
      const char RING = '\x03';
      const char NOISE = '\x04';
      // True for the characters (letters, digits, signs, brackets), false
      // for the four answers above and NUL.
      bool isText(char c);
   }

   struct GlyphScore
   {
      char symbol;
      // Higher is better; comparable within one classifier only (the
      // network gives probabilities summing to 1 over all its classes).
      double score;
   };

   class GlyphClassifier
   {
   public:
      virtual ~GlyphClassifier() = default;

      // Every answer the classifier knows for the segment, best first.  A
      // segment without ink gives an empty list.
      virtual std::vector<GlyphScore> classify(const Segment& segment) const = 0;

      // The best of `candidates` (in the order of classify; characters the
      // classifier does not know are never chosen), NUL when none is
      // known or the segment has no ink.  `score` gets the winner's score
      // (0 for NUL).
      char best(const Segment& segment, const std::string& candidates, double* score = nullptr) const;

      // The top `n` answers among `candidates`, best first.
      std::vector<GlyphScore> ranked(const Segment& segment, const std::string& candidates, size_t n) const;

      // The scores of the answers among `symbols` together: how surely the
      // segment is one of them, where the network shares one shape out
      // among several.
      double scoreAmong(const Segment& segment, const char* symbols) const;

      // How surely the segment is one upright stroke of a letter: the
      // scores of l, I and 1 together (one stroke is shared out among them;
      // which it is, the reader tells from its neighbours).
      double strokeScore(const Segment& segment) const;
   };

   // The Fourier-descriptor matcher of a font: the score of a glyph is
   // minus its descriptor distance.  Only letters, digits, + and - are
   // known; it never says "no character".
   class DescriptorClassifier : public GlyphClassifier
   {
   public:
      explicit DescriptorClassifier(const Font& font) : _font(font) {}
      std::vector<GlyphScore> classify(const Segment& segment) const override;

   private:
      const Font& _font;
   };

   // The built-in glyph network (weights in GlyphNetWeights.cpp): the
   // segment's ink, its longer side scaled to 28 pixels and centred in a
   // 32 x 32 picture, through three 3 x 3 convolutions with 2 x 2 max
   // pooling and two fully connected layers (about half a million
   // multiply-adds).  Thread-safe: its only state is a per-thread memo of
   // answers keyed by the segment's pixels.
   class GlyphNet : public GlyphClassifier
   {
   public:
      static const int SIDE = 32;
      std::vector<GlyphScore> classify(const Segment& segment) const override;
      // The network's answers for a segment of at least one pixel, without
      // the memo.
      static std::vector<GlyphScore> compute(const Segment& segment);

      // The network's input for a segment: ink share per pixel in [0, 1],
      // row-major SIDE x SIDE.  All zero for a segment without pixels.
      static void normalise(const Image& segment, float* input);
      // Class probabilities for a normalised input, in the order of
      // classes().
      static void forward(const float* input, std::vector<float>& probabilities);
      // One character per output of the network.
      static const std::string& classes();
   };
}

#endif
