/*
 * Pages.h — every drawing of a page, each read on its own.
 *
 * A page (a patent page, a figure, a rendered PDF page) holds drawings
 * among text lines, tables, frames, arrows and captions.  The ink is split
 * into 8-connected components and each is judged by what it measures:
 * components a few text heights large whose ink runs in lines of several
 * directions start a drawing; text-sized ones are letters; long straight
 * ones are rules and arrows; ones whose ink lies on full rows and columns
 * are frames and tables, which are left out altogether.  Components whose
 * ink comes within a fraction of a text height of each other belong
 * together (a label beside its bond end, the dashes of a wedge), and the
 * groups that start drawings join when they stand within the reach of a
 * drawing's companions (two bond lengths) with no text line between them.
 * Small groups of letters within that reach (a salt, a charge) go with
 * the drawing into its picture, where the recognition decides what they
 * are.  Each drawing is recognized alone (recognizeBest, so the standard
 * profile's variants apply to each) and kept when it reads as bonds.
 *
 * A picture that is one drawing (its ink is nearly all one region) is read
 * whole, exactly as recognizeBest reads it.
 */
#ifndef ZELKA_RECOGNITION_PAGES_H
#define ZELKA_RECOGNITION_PAGES_H

#include <memory>
#include <vector>

#include "core/Vec2d.h"
#include "recognition/Recognition.h"

namespace zelka
{
   struct PageStructure
   {
      // Its measurements are in the page's pixels: drawingX and drawingY
      // include where the drawing's own picture lay on the page.
      std::unique_ptr<RecognitionResult> result;
      // The ink read, in the page's pixels: the drawing with its labels and
      // the fragments kept beside it.
      Rectangle box;
   };

   // One drawing found on a page, before it is read.
   struct PageRegion
   {
      // The drawing's ink with the letters linked to it.
      Rectangle box;
      // The part of the page its picture is cut from (the box, what goes
      // with it and a margin).
      Rectangle crop;
      // Share of the page's ink (specks left out) the region's picture holds.
      double inkShare = 0;
   };

   // The drawings of `picture` (8-bit grey, ink dark), in reading order.
   std::vector<PageRegion> findPageRegions(const Image& picture, const RecognitionParams& params);

   // Every structure of `picture`, recognized one by one, in reading order
   // (rows from the top, left to right within a row).  Failures of single
   // regions are logged and passed over; a picture without any drawing
   // gives none.
   std::vector<PageStructure> recognizePage(const Image& picture, const RecognitionParams& params, Log& log);

   // The box of what a result read, in the pixels of the picture it read.
   Rectangle resultBox(const RecognitionResult& result);
}

#endif
