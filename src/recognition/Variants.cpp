/*
 * Reads one picture several times under altered settings and keeps the reading that scores best. A
 * table pairs each variant name with a function that edits a copy of the parameters, or declines
 * when the caller already fixed that setting. The first reading uses the parameters as given;
 * while the best confidence stays below the caller's threshold, the named variants follow in the
 * caller's order. Confidence and agreement between readings then pick one, which may still give
 * way to a reading of the straightened picture. The choice runs on one confidence figure, and only
 * at the end is it overwritten by the one reported to the caller.
 */
#include "recognition/Variants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Constants.h"
#include "core/Exception.h"
#include "image/Resample.h"
#include "recognition/Confidence.h"
#include "recognition/Skew.h"

namespace zelka
{
   namespace
   {
      // Both limits are inclusive: a picture of 2000 x 1500 pixels, exactly 3e6, still gets its
      // variants.
      const double MAX_VARIANT_PIXELS = 3e6;
      const std::size_t MAX_VARIANT_ATOMS = 300;

      bool base(RecognitionParams&)
      {
         return true;
      }

      template <int Level> bool ink(RecognitionParams& p)
      {
         if (p.binarizationLevelGiven)
            return false;
         p.binarizationLevel = Level;
         // Without this flag the standard profile would cut at the picture's own Otsu level and
         // ignore the level just set.
         p.binarizationLevelGiven = true;
         return true;
      }

      // The picture's own Otsu level, within bounds around the usual one.
      bool otsu(RecognitionParams& p)
      {
         if (p.binarizationLevelGiven)
            return false;
         // The given flag stays false here, since these bounds count only while no level is given.
         // It makes a difference where the caller narrowed the bounds or turned them off with 0.
         p.minInkLevel = 150;
         p.maxInkLevel = 230;
         return true;
      }

      template <int Filter> bool filter(RecognitionParams& p)
      {
         if (p.filterGiven)
            return false;
         p.filter = Filter == 0 ? "blur" : "sharp";
         p.filterGiven = true;
         return true;
      }

      // Reads the drawing at whatever scale brings its bonds to BondLength
      // pixels, whatever they measured.
      template <int BondLength> bool scaleTo(RecognitionParams& p)
      {
         // The huge minimum makes a measured bond count as too short, so the enlarging target
         // applies even when reaching it means shrinking: a bond of 100 pixels under bond50 asks
         // for a scale of 0.5. The zero maximum keeps the separate shrinking rule out.
         p.minBondLength = 1e9;
         p.maxBondLength = 0;
         p.enlargeToBondLength = BondLength;
         return true;
      }

      // Reads the picture as it is, even where the usual rule would rescale.
      bool asIs(RecognitionParams& p)
      {
         p.minBondLength = 0;
         p.maxBondLength = 0;
         return true;
      }

      // The names are the ones params.variants may list. Their order here does not set the reading
      // order. findVariant hands out pointers into this table, so it must not change at run time.
      const std::vector<Variant> VARIANTS = {
         {"base", base},          {"ink128", ink<128>},     {"ink160", ink<160>},   {"ink230", ink<230>},
         {"otsu", otsu},          {"blur", filter<0>},      {"sharp", filter<1>},   {"bond40", scaleTo<40>},
         {"bond50", scaleTo<50>}, {"bond65", scaleTo<65>},  {"bond80", scaleTo<80>}, {"asis", asIs},
      };
   }

   const std::vector<Variant>& allVariants()
   {
      return VARIANTS;
   }

   const Variant* findVariant(const std::string& name)
   {
      for (const Variant& v : VARIANTS)
         if (name == v.name)
            return &v;
      return nullptr;
   }

   bool variantParams(const Variant& variant, const RecognitionParams& params, RecognitionParams& out)
   {
      // The copy comes first, so the caller's parameters stay untouched and `out` is filled even
      // when the variant declines. The list is cleared because a variant's reading has no variants
      // of its own.
      out = params;
      out.variants.clear();
      return variant.apply(out);
   }

   // Scores each reading as the log-odds of its confidence plus the bonus per agreeing reading,
   // and returns the index of the highest. With confidences 0.6, 0.5, 0.5, the last two sharing a
   // signature, and a bonus of 0.5, the scores are about 0.41, 0.5 and 0.5, so index 1 wins; with
   // no bonus index 0 does. Both vectors must run in parallel. Empty input gives index 0, which
   // the caller must not use.
   std::size_t chooseReading(const std::vector<double>& confidences, const std::vector<std::uint64_t>& signatures,
                             double agreementBonus, int maxAgreeing, int* agreeing)
   {
      auto alike = [&](std::size_t i) {
         int n = 0;
         for (std::size_t j = 0; j < signatures.size(); j++)
            n += j != i && signatures[i] != 0 && signatures[j] == signatures[i] ? 1 : 0;
         return std::min(n, maxAgreeing);
      };
      auto logit = [](double p) {
         // Keeps the log-odds finite at 0 and 1: they stay within about 13.8 either way.
         p = std::min(1.0 - 1e-6, std::max(1e-6, p));
         return std::log(p / (1.0 - p));
      };
      std::size_t kept = 0;
      double keptScore = 0;
      for (std::size_t i = 0; i < confidences.size(); i++)
      {
         const double score = logit(confidences[i]) + agreementBonus * alike(i);
         // The strict comparison leaves a tie with the earlier reading, so the first one is
         // replaced only by a better score.
         if (i == 0 || score > keptScore)
            kept = i, keptScore = score;
      }
      if (agreeing != nullptr)
         *agreeing = confidences.empty() ? 0 : alike(kept);
      return kept;
   }

   std::unique_ptr<RecognitionResult> recognizeBest(const Image& picture, const RecognitionParams& params, Log& log,
                                                    DebugSink* debug)
   {
      // This call stands outside any try block, so a failure of the first reading reaches the
      // caller, while a later reading that throws an Exception is only logged.
      std::unique_ptr<RecognitionResult> first = recognize(picture, params, log, debug);
      const ConfidenceFeatures firstFigures = confidenceFeatures(*first);
      first->confidence = confidence(firstFigures);
      first->variant = "base";
      const double firstConfidence = first->confidence;
      // What is reported is judged apart from the choice (Confidence.h).
      const double firstJudged = judgedConfidence(firstFigures);
      // Hostile or huge pictures get one reading: each variant would cost
      // as much again, and no drawing has this many atoms (each label is
      // one at least).
      if (params.profile != Profile::Standard || params.variants.empty() ||
          (double)picture.getWidth() * picture.getHeight() > MAX_VARIANT_PIXELS ||
          first->molecule.getSkeleton().getVerticesCount() > MAX_VARIANT_ATOMS ||
          first->molecule.getLabels().size() > MAX_VARIANT_ATOMS)
      {
         first->confidence = reportedConfidence(firstJudged, firstJudged, false);
         return first;
      }
      const bool doubtful = firstConfidence < params.confidentEnough;
      struct Reading
      {
         std::unique_ptr<RecognitionResult> result;
         // 0 for a reading of nothing, which agrees with no other.
         std::uint64_t signature;
         // Its choices, which the straightened reading takes: they suited
         // the picture as it is.
         RecognitionParams params;
      };
      auto signatureOf = [](const RecognitionResult& r) {
         return r.molecule.getSkeleton().getVerticesCount() == 0 ? 0 : readingSignature(r);
      };
      std::vector<Reading> readings;
      const std::uint64_t firstSignature = signatureOf(*first);
      readings.push_back(Reading{std::move(first), firstSignature, params});
      double most = firstConfidence;
      for (const std::string& name : params.variants)
      {
         // Tested before each variant, so a confident first reading skips them all, and the
         // variant that reaches the threshold still joins the choice.
         if (most >= params.confidentEnough)
            break;
         const Variant* variant = findVariant(name);
         RecognitionParams p;
         if (variant == nullptr || !variantParams(*variant, params, p))
            continue;
         try
         {
            std::unique_ptr<RecognitionResult> r = recognize(picture, p, log, debug);
            r->confidence = confidence(*r);
            r->variant = name;
            log.print(false, "Variant %s: confidence %.3f", name.c_str(), r->confidence);
            most = std::max(most, r->confidence);
            // Taken before the move below, which leaves `r` null.
            const std::uint64_t signature = signatureOf(*r);
            readings.push_back(Reading{std::move(r), signature, p});
         }
         catch (const Exception& e)
         {
            log.print(false, "Variant %s failed: %s", name.c_str(), e.what());
         }
      }
      std::vector<double> confidences;
      std::vector<std::uint64_t> signatures;
      for (const Reading& r : readings)
      {
         confidences.push_back(r.result->confidence);
         signatures.push_back(r.signature);
      }
      int alike = 0;
      const std::size_t kept = chooseReading(confidences, signatures, params.agreementBonus, params.maxAgreeing, &alike);
      // Only the result is moved out; the entry's params are still needed for the straightened
      // reading.
      std::unique_ptr<RecognitionResult> best = std::move(readings[kept].result);
      if (params.straighten)
      {
         // A scan fed in turned reads better straightened, when its bonds
         // say clearly by how much: its letters, even where the reading is
         // confident, are read as the glyphs were never drawn.
         const Skew k = bondSkew(best->molecule.getSkeleton(), best->molecule.getBondLength());
         if (clearlyTurned(k))
         {
            try
            {
               Image straight;
               rotate(picture, straight, -k.angle);
               std::unique_ptr<RecognitionResult> r = recognize(straight, readings[kept].params, log, debug);
               r->confidence = confidence(*r);
               r->variant = best->variant == "base" ? "straight" : "straight+" + best->variant;
               log.print(false, "Straightened by %.2f degrees, bonds agreeing %.2f: confidence %.3f against %.3f",
                         k.angle * 180 / PI, k.agreement, r->confidence, best->confidence);
               // Agreement plays no part here: the straightened reading must be strictly more
               // confident, or the chosen one stays with its count.
               if (r->confidence > best->confidence)
               {
                  // Needs the same angle that rotate() was given, or the atoms would land in the
                  // wrong place.
                  turnBack(*r, picture, straight, -k.angle);
                  // The readings it agrees with are those of the picture
                  // as it was.
                  const std::uint64_t signature = signatureOf(*r);
                  // The straightened reading is not in `signatures`, so no entry has to be left
                  // out, and the reading it replaces may count as agreeing.
                  alike = 0;
                  for (std::uint64_t s : signatures)
                     alike += signature != 0 && s == signature ? 1 : 0;
                  alike = std::min(alike, params.maxAgreeing);
                  best = std::move(r);
               }
            }
            catch (const Exception& e)
            {
               log.print(false, "Straightened reading failed: %s", e.what());
            }
         }
      }
      // Other variants, straightened ones included, are judged from their own figures; the first
      // reading's judgement is already at hand.
      const double keptJudged = best->variant == "base" ? firstJudged : judgedConfidence(*best);
      if (!doubtful)
      {
         best->confidence = reportedConfidence(keptJudged, firstJudged, false);
         return best;
      }
      best->confidence = reportedConfidence(keptJudged, firstJudged, true, alike);
      log.print(false, "Chosen reading: variant %s, confidence %.3f, %d others alike", best->variant.c_str(),
                best->confidence, alike);
      return best;
   }
}
