#include "recognition/Variants.h"

#include "core/Exception.h"
#include "image/Resample.h"
#include "recognition/Confidence.h"
#include "recognition/Skew.h"

namespace zelka
{
   namespace
   {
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
         p.binarizationLevelGiven = true;
         return true;
      }

      // The picture's own Otsu level, within bounds around the usual one.
      bool otsu(RecognitionParams& p)
      {
         if (p.binarizationLevelGiven)
            return false;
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
      out = params;
      out.variants.clear();
      return variant.apply(out);
   }

   std::unique_ptr<RecognitionResult> recognizeBest(const Image& picture, const RecognitionParams& params, Log& log,
                                                    DebugSink* debug)
   {
      std::unique_ptr<RecognitionResult> best = recognize(picture, params, log, debug);
      best->confidence = confidence(*best);
      best->variant = "base";
      const double first = best->confidence;
      // Hostile or huge pictures get one reading: each variant would cost
      // as much again, and no drawing has this many atoms (each label is
      // one at least).
      if (params.profile != Profile::Standard || params.variants.empty() ||
          (double)picture.getWidth() * picture.getHeight() > MAX_VARIANT_PIXELS ||
          best->molecule.getSkeleton().getVerticesCount() > MAX_VARIANT_ATOMS ||
          best->molecule.getLabels().size() > MAX_VARIANT_ATOMS)
      {
         best->confidence = reportedConfidence(first, first, false);
         return best;
      }
      const bool doubtful = first < params.confidentEnough;
      // The choices of the best reading so far, which the straightened
      // reading takes: they suited the picture as it is.
      RecognitionParams bestParams = params;
      for (const std::string& name : params.variants)
      {
         if (best->confidence >= params.confidentEnough)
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
            if (r->confidence > best->confidence)
            {
               best = std::move(r);
               bestParams = p;
            }
         }
         catch (const Exception& e)
         {
            log.print(false, "Variant %s failed: %s", name.c_str(), e.what());
         }
      }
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
               std::unique_ptr<RecognitionResult> r = recognize(straight, bestParams, log, debug);
               r->confidence = confidence(*r);
               r->variant = best->variant == "base" ? "straight" : "straight+" + best->variant;
               log.print(false, "Straightened by %.2f degrees, bonds agreeing %.2f: confidence %.3f against %.3f",
                         k.angle * 180 / 3.14159265358979323846, k.agreement, r->confidence, best->confidence);
               if (r->confidence > best->confidence)
               {
                  turnBack(*r, picture, straight, -k.angle);
                  best = std::move(r);
               }
            }
            catch (const Exception& e)
            {
               log.print(false, "Straightened reading failed: %s", e.what());
            }
         }
      }
      if (!doubtful)
      {
         best->confidence = reportedConfidence(best->confidence, first, false);
         return best;
      }
      best->confidence = reportedConfidence(best->confidence, first, true);
      log.print(false, "Chosen reading: variant %s, confidence %.3f", best->variant.c_str(), best->confidence);
      return best;
   }
}
