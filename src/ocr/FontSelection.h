/*
 * FontSelection.h — the choice between the built-in serif and Arial fonts
 * for one drawing.
 */
#ifndef ZELKA_OCR_FONT_SELECTION_H
#define ZELKA_OCR_FONT_SELECTION_H

#include <deque>

#include <boost/shared_ptr.hpp>

#include "ocr/Font.h"
#include "segmentation/Segment.h"

namespace zelka
{
   // Sums, over the symbols no wider than 1.15 times their height, the
   // distance of each to its nearest capital letter (glyphs 0-25) in the
   // serif font (2) and in Arial (0), and returns Arial when its sum is
   // smaller, otherwise (ties and an empty measurement included) the serif
   // font.  Computes the symbols' features as a side effect; the segments
   // stay owned by the caller.
   boost::shared_ptr<Font> selectFont(const std::deque<Segment*>& symbols);
}

#endif
