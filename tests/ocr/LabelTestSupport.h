/*
 * LabelTestSupport.h — a current session and owned segment lists for the
 * label combiner and reader tests, and the label pictures of
 * tests/data/ocr/labels/ (written by tools/LabelFixtureRenderer.cpp).
 */
#ifndef ZELKA_TESTS_OCR_LABEL_TEST_SUPPORT_H
#define ZELKA_TESTS_OCR_LABEL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "SessionFixture.h"
#include "TestImages.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "api/SessionManager.h"
#include "image/Image.h"
#include "io/ImageFiles.h"
#include "chem/Molecule.h"
#include "segmentation/Segment.h"
#include "segmentation/Segmentator.h"

namespace zelka_test
{
   // A session made current for the test; owns every segment put in
   // `symbols` or `graphics` (or made with own()) and frees them at the end.
   class LabelSessionTest : public SessionTest
   {
   protected:
      void TearDown() override
      {
         for (zelka::Segment* s : _owned)
            delete s;
         SessionTest::TearDown();
      }

      zelka::Segment* own(zelka::Segment* s)
      {
         _owned.push_back(s);
         return s;
      }

      // A segment drawn as ASCII art ('#' ink) with its top-left at (x, y).
      zelka::Segment* artSegment(int x, int y, const std::vector<std::string>& art)
      {
         zelka::Segment* s = own(new zelka::Segment());
         fillFromArt(*s, art);
         s->getX() = x;
         s->getY() = y;
         return s;
      }

      // A solid black box w x h at (x, y).
      zelka::Segment* box(int x, int y, int w, int h)
      {
         return artSegment(x, y, std::vector<std::string>(h, std::string(w, '#')));
      }

      // The label picture NAME.png, binarized like the pipeline's default
      // configuration (grey below 200 is ink), as 8-connected components.
      std::deque<zelka::Segment*> labelPictureSegments(const std::string& name)
      {
         zelka::Image img;
         zelka::ImageFiles::loadImageFromFile(img, (std::string(ZELKA_TEST_DATA_DIR) + "/ocr/labels/" + name +
                                                    ".png").c_str());
         for (int i = 0; i < img.getWidth() * img.getHeight(); i++)
            img[i] = img[i] < 200 ? 0 : 255;
         std::deque<zelka::Segment*> segs;
         zelka::Segmentator::segmentate(img, segs, 3, 0);
         for (zelka::Segment* s : segs)
            own(s);
         return segs;
      }

      std::deque<zelka::Segment*> symbols, graphics;

   private:
      std::vector<zelka::Segment*> _owned;
   };

   // "C", "H3", "13C", "N+", "O-", "?" ... for failure messages and tables.
   inline std::string atomText(const zelka::Atom& a)
   {
      std::string s;
      if (a.isotope)
         s += std::to_string(a.isotope);
      if (a.label[0])
         s += a.label[0];
      if (a.label[1])
         s += a.label[1];
      if (a.count)
         s += std::to_string(a.count);
      if (a.charge > 0)
         s += (a.charge == 1 ? "" : std::to_string(a.charge)) + "+";
      else if (a.charge < 0)
         s += (a.charge == -1 ? "" : std::to_string(-a.charge)) + "-";
      return s;
   }

   inline std::string superatomText(const zelka::Superatom& sa)
   {
      std::string s;
      for (size_t i = 0; i < sa.atoms.size(); i++)
         s += (i ? " " : "") + atomText(sa.atoms[i]);
      return s;
   }
}

#endif
