// Square brackets round a drawing: which components have a bracket's shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/Brackets.h"

using namespace zelka;

namespace
{
   // A component drawn from rows of text, '#' ink, each character a
   // 2-pixel square (so that strokes are 2 pixels wide).
   void draw(Segment& s, const std::vector<std::string>& rows)
   {
      const int w = (int)rows[0].size() * 2, h = (int)rows.size() * 2;
      s.init(w, h);
      s.fillWhite();
      for (int y = 0; y < h; y++)
         for (int x = 0; x < w; x++)
            if (rows[y / 2][x / 2] == '#')
               s.getByte(x, y) = 0;
   }

   std::vector<std::string> shape(const char* top, const char* middle, const char* foot, int height)
   {
      std::vector<std::string> rows(1, top);
      for (int k = 0; k < height - 2; k++)
         rows.push_back(middle);
      rows.push_back(foot);
      return rows;
   }
}

TEST(Brackets, SquareBracketsAreToldFromOtherTallShapes)
{
   // 40 rows of 2 pixels: 80 pixels high, bond length 60.
   struct Case
   {
      const char* what;
      std::vector<std::string> rows;
      int side;
   };
   const Case cases[] = {
      {"an opening bracket", shape("#####", "#....", "#####", 40), 1},
      {"a closing bracket", shape("#####", "....#", "#####", 40), -1},
      {"a plain line", shape("#", "#", "#", 40), 0},
      {"a frame's corner: one tick", shape("#####", "#....", "#....", 40), 0},
      {"a serif I: its shaft in the middle", shape("#####", "..#..", "#####", 40), 0},
      {"a C: too wide for its height", shape("##########", "#.........", "##########", 16), 0},
      {"a bracket shorter than a bond", shape("#####", "#....", "#####", 20), 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      Segment s;
      draw(s, c.rows);
      EXPECT_EQ(squareBracket(s, 60.0), c.side);
   }
}
