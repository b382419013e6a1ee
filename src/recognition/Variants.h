/*
 * Variants.h — several readings of one picture, the most plausible kept.
 *
 * A reading depends on choices that suit some pictures and not others: the
 * grey level that is ink, the scale the stages work at, the pre-filter.
 * The standard profile reads a picture once with its usual choices and,
 * while the confidence of the best reading so far stays below a threshold,
 * again with the next variant of a short ordered list.  The reading kept
 * is the most confident one, each other reading that states the same
 * structure counting for it: two variants that agree outvote a third that
 * is a little more sure of something else.  Doubtful or not, a picture
 * whose best reading's bonds show it turned by a few degrees is read once
 * more straightened: turned letters are read wrongly with confidence.  A
 * variant that would override what the caller set
 * explicitly (a binarization level, a filter) is skipped.  The classic
 * profile reads once.
 */
#ifndef ZELKA_RECOGNITION_VARIANTS_H
#define ZELKA_RECOGNITION_VARIANTS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognition/Recognition.h"

namespace zelka
{
   struct Variant
   {
      // Named in the log and the result ("base" for the usual choices).
      const char* name;
      // Changes the parameters; false when the variant does not apply to
      // them (it would override the caller's own choice).
      bool (*apply)(RecognitionParams& params);
   };

   // Every variant the recognition knows, "base" first.
   const std::vector<Variant>& allVariants();
   // The one of that name, or null.
   const Variant* findVariant(const std::string& name);

   // The parameters of one variant of `params` (false: it does not apply).
   bool variantParams(const Variant& variant, const RecognitionParams& params, RecognitionParams& out);

   // Which of several readings of one picture to keep: the one of highest
   // log-odds of confidence plus `agreementBonus` for each other reading
   // of the same signature (up to `maxAgreeing`; signature 0, a reading of
   // nothing, agrees with none), the first on ties.  `agreeing` gets the
   // kept one's count.
   std::size_t chooseReading(const std::vector<double>& confidences, const std::vector<std::uint64_t>& signatures,
                             double agreementBonus, int maxAgreeing, int* agreeing = nullptr);

   // Reads `picture` as `recognize` does, then tries the standard profile's
   // variants in order while the best confidence is below
   // `params.confidentEnough`, keeping the reading of highest log-odds of
   // confidence plus `params.agreementBonus` per other reading of the same
   // signature (up to `params.maxAgreeing`), then, with `params.straighten`,
   // reads the picture turned back by the skew the kept reading's bonds
   // show clearly (recognition/Skew.h) with that reading's choices, and
   // returns the most confident of the two with its reported confidence
   // and variant name filled ("straight", or "straight+" and the variant's
   // name; positions put back into the picture's pixels).  A variant that fails is
   // passed over (the log says why); only when the first reading fails
   // does the failure reach the caller.  Pictures over 3 megapixels and
   // first readings of more than 300 atoms or labels (noise, not a
   // drawing) are read once, so that variants never multiply the cost of a hostile picture.
   std::unique_ptr<RecognitionResult> recognizeBest(const Image& picture, const RecognitionParams& params,
                                                    Log& log, DebugSink* debug = nullptr);
}

#endif
