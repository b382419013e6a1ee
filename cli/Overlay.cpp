/*
 * Draws what the session recognized over its picture, as an SVG with the picture embedded or as a
 * PNG with the marks blended into the pixels. writeOverlayFile drives the work: it loads the
 * picture, finds its size, has Overlay::fromSession copy atoms, bonds and labels out of the
 * library, and picks the writer by the path's extension. The recognition must have taken place
 * before, since the results are just queried here. Both writers use the same picture coordinates
 * and share the helpers for colours, mark sizes and stroke offsets, so a change there shows in
 * both outputs.
 */
#include "Overlay.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cctype>

#include <png.h>

#include "zelka.h"

namespace zelka_cli
{
   // Makes text fit for XML content and quoted attributes. It goes character by character, so the
   // "&" of a replacement is not escaped a second time: "a<b" becomes "a&lt;b".
   std::string xmlText(const std::string& s)
   {
      std::string out;
      out.reserve(s.size());
      for (char c : s)
         switch (c)
         {
         case '&': out += "&amp;"; break;
         case '<': out += "&lt;"; break;
         case '>': out += "&gt;"; break;
         case '"': out += "&quot;"; break;
         case '\'': out += "&#39;"; break;
         default: out += c;
         }
      return out;
   }

   namespace
   {
      struct Rgb
      {
         unsigned char r, g, b;
      };

      // One colour per kind of mark, the same in SVG and PNG; the page's
      // legend names them.
      const Rgb SINGLE = {0x1e, 0x63, 0xd0};
      const Rgb DOUBLE = {0x0a, 0x8a, 0x3a};
      const Rgb TRIPLE = {0x7b, 0x1f, 0xa2};
      const Rgb AROMATIC = {0xe0, 0x7b, 0x00};
      const Rgb WEDGE = {0x00, 0x83, 0x8f};
      const Rgb ATOM = {0x26, 0x26, 0x26};
      const Rgb LABEL = {0x0a, 0x8a, 0x3a};
      const Rgb WARNING = {0xe5, 0x00, 0x2b};
      const Rgb BOX = {0x80, 0x80, 0x80};
      const Rgb WHITE = {0xff, 0xff, 0xff};
      const double MARK_OPACITY = 0.8;

      // Stereo takes precedence over the order, so a wedge bond has the wedge colour whatever its
      // order. Orders other than 2, 3 and 4 get the single bond's colour.
      Rgb bondColour(const Overlay::Bond& b)
      {
         if (b.stereo != 0)
            return WEDGE;
         switch (b.order)
         {
         case 2:
            return DOUBLE;
         case 3:
            return TRIPLE;
         case 4:
            return AROMATIC;
         default:
            return SINGLE;
         }
      }

      // Gives the colour in SVG notation, for example "#808080" for BOX. The eight bytes hold "#",
      // six digits and the terminating null.
      std::string hex(Rgb c)
      {
         char s[8];
         snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
         return s;
      }

      // Sizes of the marks, from the drawing's bond length so that they
      // look alike on small and large pictures.
      struct Sizes
      {
         // `stroke` is a line width and `dot` the radius of an atom without a label. `gap` is both
         // the distance between the parallel strokes of a multiple bond and half the width of a
         // wedge at its wide end.
         double stroke, dot, gap;
      };

      // The size of the text read, on its tag above a label: smaller than
      // the label's own, so that the tag does not hide what it names.
      double tagFont(const Overlay::Label& l)
      {
         // Seven tenths of the label's height, kept between 9 and 32: a height of 20 gives 14, a
         // height of 10 gives 9 and a height of 60 gives 32.
         return std::max(9.0, std::min(32.0, l.height * 0.7));
      }

      Sizes sizesOf(const Overlay& o)
      {
         // Without a positive bond length, as in a drawing with no bonds, 40 stands in. That gives
         // a stroke of 1.8, a dot of 2.8 and a gap of 3.2. The lower limits keep marks visible on
         // tiny drawings: a length of 20 would give a stroke of 0.9 and gets 1.2.
         const double l = o.bondLength > 0 ? o.bondLength : 40;
         Sizes s;
         s.stroke = std::max(1.2, l * 0.045);
         s.dot = std::max(2.0, l * 0.07);
         s.gap = std::max(2.0, l * 0.08);
         return s;
      }

      // Extends `b` to cover the given rectangle. While `first` is set the rectangle replaces the
      // box, because merging with the coordinates of a fresh box would stretch it towards them.
      void grow(Box& b, double x0, double y0, double x1, double y1, bool& first)
      {
         if (first)
         {
            b = Box{x0, y0, x1, y1};
            first = false;
            return;
         }
         b.x0 = std::min(b.x0, x0);
         b.y0 = std::min(b.y0, y0);
         b.x1 = std::max(b.x1, x1);
         b.y1 = std::max(b.y1, y1);
      }

      // Finds the representative atom of a connected piece; a root is its own parent. On the way
      // up, entries are pointed at their grandparents, which shortens the chains for later lookups
      // without changing which atoms belong together.
      int findRoot(std::vector<int>& parent, int i)
      {
         while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
         return i;
      }

      // Offsets of the strokes a bond of `order` is drawn with, across it.
      std::vector<double> strokeOffsets(int order, double gap)
      {
         // With a gap of 3.2 a double bond gets strokes at -1.6 and 1.6 and a triple bond at -3.2,
         // 0 and 3.2. Other orders, the aromatic 4 among them, have one stroke on the axis.
         if (order == 2)
            return {-gap / 2, gap / 2};
         if (order == 3)
            return {-gap, 0, gap};
         return {0};
      }

      class Svg
      {
      public:
         std::string text;

         // Formats one piece and appends it to `text`. A piece is limited to 511 characters;
         // vsnprintf returns the length it would have needed, so the minimum keeps append within
         // `buf`. Text of unbounded length has to be added to `text` directly. In the attribute
         // the implicit `this` counts as argument 1, hence 2 and 3.
         void printf(const char* format, ...) __attribute__((format(printf, 2, 3)))
         {
            char buf[512];
            va_list args;
            va_start(args, format);
            int n = vsnprintf(buf, sizeof buf, format, args);
            va_end(args);
            if (n > 0)
               text.append(buf, std::min(n, (int)sizeof buf - 1));
         }
      };
   }

   int Overlay::unreadLabels() const
   {
      return (int)std::count_if(labels.begin(), labels.end(), [](const Label& l) { return l.unread(); });
   }

   int Overlay::freeEnds() const
   {
      return (int)std::count_if(atoms.begin(), atoms.end(), [](const Atom& a) { return a.freeEnd(); });
   }

   bool Overlay::fromSession(int width, int height, Overlay& out, std::string& error)
   {
      // Starts from a fresh Overlay, so nothing of an earlier result remains. If a later query
      // fails, `out` is left partly filled and is not to be used.
      out = Overlay();
      out.width = width;
      out.height = height;
      int na = 0, nb = 0, nl = 0;
      int dx = 0, dy = 0, dw = 0, dh = 0;
      if (!zelkaGetResultSize(&na, &nb, &nl) || !zelkaGetResultDrawingBox(&dx, &dy, &dw, &dh))
      {
         error = zelkaGetLastError();
         return false;
      }
      // The library gives a corner and a size, while Box holds two opposite corners.
      out.drawing = Box{(double)dx, (double)dy, (double)(dx + dw), (double)(dy + dh)};
      out.atoms.resize(na);
      out.bonds.resize(nb);
      out.labels.resize(nl);
      for (int i = 0; i < na; i++)
         if (!zelkaGetResultAtom(i, &out.atoms[i].x, &out.atoms[i].y, &out.atoms[i].label))
         {
            error = zelkaGetLastError();
            return false;
         }
      std::vector<double> lengths;
      // Each atom starts as a piece of its own, and each bond joins the pieces of its two ends.
      // With atoms 0 to 3 and bonds 0-1 and 1-2 this leaves two pieces: atoms 0, 1 and 2, and atom
      // 3 alone.
      std::vector<int> parent(na);
      for (int i = 0; i < na; i++)
         parent[i] = i;
      for (int i = 0; i < nb; i++)
      {
         Bond& b = out.bonds[i];
         if (!zelkaGetResultBond(i, &b.begin, &b.end, &b.order, &b.stereo))
         {
            error = zelkaGetLastError();
            return false;
         }
         out.atoms[b.begin].bonds++;
         out.atoms[b.end].bonds++;
         lengths.push_back(std::hypot(out.atoms[b.end].x - out.atoms[b.begin].x,
                                      out.atoms[b.end].y - out.atoms[b.begin].y));
         parent[findRoot(parent, b.begin)] = findRoot(parent, b.end);
      }
      for (int i = 0; i < nl; i++)
      {
         Label& l = out.labels[i];
         const char* text = nullptr;
         if (!zelkaGetResultLabel(i, &l.x, &l.y, &l.width, &l.height, &l.atom, &text))
         {
            error = zelkaGetLastError();
            return false;
         }
         // A null text is stored as an empty string, which both writers show as "?".
         l.text = text ? text : "";
      }
      if (!lengths.empty())
      {
         // Takes the median, so a few very long or short bonds do not change the size of the
         // marks. For an even count it is the upper of the two middle values: 10, 20, 30, 40 gives
         // 30. nth_element reorders `lengths`, so its entries no longer match the bond indices
         // afterwards.
         std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
         out.bondLength = lengths[lengths.size() / 2];
      }

      // One box per piece, in the order of the pieces' first atoms.
      const double pad = std::max(3.0, out.bondLength * 0.15);
      // Indexed by the root atom of a piece; -1 means that the piece has no box yet. `first` runs
      // parallel to out.structures and tells whether a box is still without content.
      std::vector<int> boxOf(na, -1);
      std::vector<bool> first;
      for (int i = 0; i < na; i++)
      {
         const int root = findRoot(parent, i);
         if (boxOf[root] < 0)
         {
            boxOf[root] = (int)out.structures.size();
            out.structures.push_back(Box());
            first.push_back(true);
         }
         const int k = boxOf[root];
         const Atom& a = out.atoms[i];
         // A vector<bool> cannot give out a bool reference, which grow needs. The flag is
         // therefore copied here and stored back after the calls.
         bool f = first[k];
         grow(out.structures[k], a.x - pad, a.y - pad, a.x + pad, a.y + pad, f);
         // An atom with a label adds the label's whole rectangle, so the text of a wide label lies
         // inside the structure's box too.
         if (a.label >= 0)
         {
            const Label& l = out.labels[a.label];
            grow(out.structures[k], l.x - pad, l.y - pad, l.x + l.width + pad, l.y + l.height + pad, f);
         }
         first[k] = f;
      }
      return true;
   }

   std::string overlaySvg(const Overlay& o, const std::string& png)
   {
      const Sizes s = sizesOf(o);
      Svg svg;
      // Room for the picture, which base64 makes a third larger, plus an estimate for the marks.
      // It merely saves reallocations; the string grows further if need be.
      svg.text.reserve(png.size() * 4 / 3 + 4096 + 160 * (o.atoms.size() + o.bonds.size()));
      // The viewBox equals the picture's size, so one unit is one picture pixel and the
      // coordinates from the session are used unscaled.
      svg.printf("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                 "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                 o.width, o.height, o.width, o.height);
      svg.text += "<style>text{font-family:sans-serif}</style>\n";
      // With an empty `png` the SVG holds just the marks.
      if (!png.empty())
      {
         svg.printf("<image width=\"%d\" height=\"%d\" xlink:href=\"data:image/png;base64,", o.width, o.height);
         // Appended directly, since the encoded picture would not fit the buffer of Svg::printf.
         svg.text += base64(png);
         svg.text += "\"/>\n";
      }

      // The structure boxes come first, so the later marks lie over them. At a bond length of 40
      // their dashes are 6.4 long with breaks of 3.2.
      svg.printf("<g fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\" stroke-dasharray=\"%.1f %.1f\">\n",
                 hex(BOX).c_str(), std::max(1.0, s.stroke * 0.6), s.gap * 2, s.gap);
      for (const Box& b : o.structures)
         svg.printf("<rect class=\"structure\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n", b.x0,
                    b.y0, b.x1 - b.x0, b.y1 - b.y0);
      svg.text += "</g>\n";

      // The opacity is set on the group, not on the single strokes. SVG then blends the group as a
      // whole, so places where bonds overlap do not come out darker.
      svg.printf("<g stroke-width=\"%.1f\" stroke-linecap=\"round\" opacity=\"%.2f\">\n", s.stroke, MARK_OPACITY);
      for (const Overlay::Bond& b : o.bonds)
      {
         const Overlay::Atom& p = o.atoms[b.begin];
         const Overlay::Atom& q = o.atoms[b.end];
         const std::string colour = hex(bondColour(b));
         const double len = std::hypot(q.x - p.x, q.y - p.y);
         // The unit vector across the bond: for a bond from (0, 0) to (10, 0) it is (0, 1). When
         // both ends coincide it is zero, which avoids a division by zero.
         const double nx = len > 0 ? -(q.y - p.y) / len : 0, ny = len > 0 ? (q.x - p.x) / len : 0;
         if (b.stereo == 1)
         {
            // A solid wedge: narrow at its stereo centre, `begin`.
            const double h = s.gap;
            svg.printf("<polygon class=\"bond wedge\" fill=\"%s\" points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\"/>\n",
                       colour.c_str(), p.x, p.y, q.x + nx * h, q.y + ny * h, q.x - nx * h, q.y - ny * h);
            continue;
         }
         // Any stereo value other than 0 and 1 is drawn hashed.
         if (b.stereo != 0)
         {
            // A hashed wedge: rungs widening from `begin`.
            svg.printf("<g class=\"bond hashed\" stroke=\"%s\">", colour.c_str());
            // Rungs stand about three stroke widths apart: a length of 40 with a stroke of 1.8
            // gives 7. Very short bonds still get three. Counting starts at 1, as a rung at
            // `begin` would have no width, and the last one lies on the far atom with the full
            // width.
            const int rungs = std::max(3, (int)(len / (s.stroke * 3)));
            for (int k = 1; k <= rungs; k++)
            {
               const double t = (double)k / rungs, h = s.gap * t;
               const double cx = p.x + (q.x - p.x) * t, cy = p.y + (q.y - p.y) * t;
               svg.printf("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", cx + nx * h, cy + ny * h,
                          cx - nx * h, cy - ny * h);
            }
            svg.text += "</g>\n";
            continue;
         }
         const char* dash = b.order == 4 ? " stroke-dasharray=\"4 3\"" : "";
         for (double off : strokeOffsets(b.order, s.gap))
            svg.printf("<line class=\"bond order%d\" stroke=\"%s\"%s x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" "
                       "y2=\"%.1f\"/>\n",
                       b.order, colour.c_str(), dash, p.x + nx * off, p.y + ny * off, q.x + nx * off,
                       q.y + ny * off);
      }
      svg.text += "</g>\n";

      // The white outline sets the dots off from dark lines beneath them. Atoms with a label get a
      // smaller dot, which covers less of the characters.
      svg.printf("<g fill=\"%s\" stroke=\"%s\" stroke-width=\"%.1f\">\n", hex(ATOM).c_str(), hex(WHITE).c_str(),
                 std::max(0.8, s.dot * 0.3));
      for (const Overlay::Atom& a : o.atoms)
         svg.printf("<circle class=\"atom\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\"/>\n", a.x, a.y,
                    a.label >= 0 ? s.dot * 0.6 : s.dot);
      svg.text += "</g>\n";

      svg.printf("<g fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\">\n", hex(WARNING).c_str(), s.stroke);
      for (const Overlay::Atom& a : o.atoms)
         if (a.freeEnd())
            svg.printf("<circle class=\"free-end\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\"/>\n", a.x, a.y, s.dot * 2.2);
      svg.text += "</g>\n";

      for (const Overlay::Label& l : o.labels)
      {
         const bool unread = l.unread();
         const std::string colour = hex(unread ? WARNING : LABEL);
         svg.printf("<g class=\"label%s\">", unread ? " unread" : "");
         // The box stands just outside the characters, which stay visible.
         const double lw = unread ? s.stroke : std::max(1.0, s.stroke * 0.5), m = lw / 2 + 1;
         // A stroke is centred on the rectangle's edge. The margin of half its width plus 1
         // therefore leaves one unit between the line and the label: a width of 1 gives a margin
         // of 1.5.
         svg.printf("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
                    "stroke=\"%s\" stroke-width=\"%.1f\"/>",
                    l.x - m, l.y - m, l.width + 2 * m, l.height + 2 * m, colour.c_str(), lw);
         // The text read, on a tag above the box.
         const double font = tagFont(l);
         // SVG gives no text width in advance, so it is estimated as 0.62 of the font size per
         // byte plus 4 for padding. Three characters at size 14 give about 30. An empty text
         // counts as one character, for the "?".
         const double tw = font * 0.62 * std::max<size_t>(1, l.text.size()) + 4, th = font + 2;
         // The tag moves below the label when it would stick out over the top edge. A label at y
         // 10 with height 20 has a tag 16 high; 10 - 16 - 1 is negative, so the tag goes to 31.
         const double tx = l.x, ty = l.y - th - 1 >= 0 ? l.y - th - 1 : l.y + l.height + 1;
         svg.printf("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#ffffff\" "
                    "fill-opacity=\"0.85\" stroke=\"%s\" stroke-width=\"0.8\"/>",
                    tx, ty, tw, th, colour.c_str());
         // The y of an SVG text is its baseline, not its top, hence the shift down by nine tenths
         // of the font size.
         svg.printf("<text x=\"%.1f\" y=\"%.1f\" font-size=\"%.1f\" fill=\"%s\">", tx + 2, ty + font * 0.9, font,
                    colour.c_str());
         // Escaped, since a label may hold characters with a meaning in XML, and appended directly
         // so that its length does not matter.
         svg.text += xmlText(l.text.empty() ? "?" : l.text);
         svg.text += "</text></g>\n";
      }
      svg.text += "</svg>\n";
      return svg.text;
   }

   namespace
   {
      // An RGB picture the marks are blended into, each with its coverage
      // of a pixel as the weight, so that lines come out smooth.
      class Canvas
      {
      public:
         // Keeps a reference to the caller's pixels, which must outlive the canvas. They have to
         // be w * h pixels of three bytes each, in rows without padding.
         Canvas(int w, int h, std::vector<unsigned char>& px) : _w(w), _h(h), _px(px) {}

         // Mixes the colour into one pixel by weight `a`: black at 0.5 over white gives 128.
         // Pixels outside the picture and weights of 0 or less are ignored, so the shapes may pass
         // coordinates and coverages beyond their limits.
         void blend(int x, int y, Rgb c, double a)
         {
            if (x < 0 || y < 0 || x >= _w || y >= _h || a <= 0)
               return;
            a = std::min(1.0, a);
            unsigned char* p = &_px[((size_t)y * _w + x) * 3];
            p[0] = (unsigned char)std::lround(p[0] + (c.r - p[0]) * a);
            p[1] = (unsigned char)std::lround(p[1] + (c.g - p[1]) * a);
            p[2] = (unsigned char)std::lround(p[2] + (c.b - p[2]) * a);
         }

         // A stroke of width `w` from (x0, y0) to (x1, y1), round ends;
         // dashed with dash and gap `dash` when it is positive.
         void line(double x0, double y0, double x1, double y1, double w, Rgb c, double opacity, double dash = 0)
         {
            const double r = w / 2;
            // The area to visit, one pixel wider than the stroke so that its soft edge is
            // included. The loops also clip it to the picture.
            const int cx0 = (int)std::floor(std::min(x0, x1) - r - 1), cx1 = (int)std::ceil(std::max(x0, x1) + r + 1);
            const int cy0 = (int)std::floor(std::min(y0, y1) - r - 1), cy1 = (int)std::ceil(std::max(y0, y1) + r + 1);
            const double vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy, len = std::sqrt(len2);
            for (int y = std::max(0, cy0); y <= std::min(_h - 1, cy1); y++)
               for (int x = std::max(0, cx0); x <= std::min(_w - 1, cx1); x++)
               {
                  // Measured from the pixel's centre. `t` is the nearest point on the segment, 0
                  // at its start and 1 at its end; limiting it to that range makes the ends round.
                  // A segment of zero length keeps t at 0 and becomes a dot.
                  const double px = x + 0.5 - x0, py = y + 0.5 - y0;
                  double t = len2 > 0 ? (px * vx + py * vy) / len2 : 0;
                  t = std::max(0.0, std::min(1.0, t));
                  // The distance along the line is taken modulo a dash and a gap of equal length.
                  // With `dash` 6.4, the pixels from 0 to 6.4 are drawn and those from there to
                  // 12.8 skipped.
                  if (dash > 0 && std::fmod(t * len, 2 * dash) > dash)
                     continue;
                  const double d = std::hypot(px - t * vx, py - t * vy);
                  // The weight falls from 1 to 0 across one pixel at the edge. For a half width of
                  // 1 at full opacity, a centre 0.5 from the axis gets 1, at 1 it gets 0.5 and at
                  // 1.5 nothing.
                  blend(x, y, c, (r + 0.5 - d) * opacity);
               }
         }

         // Uses the same soft edge as line: a pixel centre at distance r from the middle is half
         // covered.
         void disc(double cx, double cy, double r, Rgb c, double opacity)
         {
            for (int y = (int)(cy - r - 1); y <= (int)(cy + r + 1); y++)
               for (int x = (int)(cx - r - 1); x <= (int)(cx + r + 1); x++)
                  blend(x, y, c, (r + 0.5 - std::hypot(x + 0.5 - cx, y + 0.5 - cy)) * opacity);
         }

         // Here the distance is taken from the circle of radius r, so the stroke reaches w / 2 to
         // both sides of it.
         void ring(double cx, double cy, double r, double w, Rgb c)
         {
            for (int y = (int)(cy - r - w - 1); y <= (int)(cy + r + w + 1); y++)
               for (int x = (int)(cx - r - w - 1); x <= (int)(cx + r + w + 1); x++)
                  blend(x, y, c, w / 2 + 0.5 - std::fabs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - r));
         }

         void triangle(const double* xs, const double* ys, Rgb c, double opacity)
         {
            const int x0 = (int)std::floor(*std::min_element(xs, xs + 3)) - 1;
            const int x1 = (int)std::ceil(*std::max_element(xs, xs + 3)) + 1;
            const int y0 = (int)std::floor(*std::min_element(ys, ys + 3)) - 1;
            const int y1 = (int)std::ceil(*std::max_element(ys, ys + 3)) + 1;
            // Twice the signed area, whose sign depends on the order of the corners. `sign` makes
            // distances inside positive for either order, so callers need not sort the corners.
            // Corners on one line enclose nothing and are skipped.
            const double area = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
            if (area == 0)
               return;
            const double sign = area > 0 ? 1 : -1;
            for (int y = y0; y <= y1; y++)
               for (int x = x0; x <= x1; x++)
               {
                  // The distance inside the nearest edge gives the coverage.
                  double inside = 1e9;
                  for (int k = 0; k < 3; k++)
                  {
                     const int j = (k + 1) % 3;
                     const double ex = xs[j] - xs[k], ey = ys[j] - ys[k], el = std::hypot(ex, ey);
                     if (el == 0)
                        continue;
                     // The cross product divided by the edge's length is the distance of the pixel
                     // centre from that edge's line. The smallest of the three decides, being
                     // negative as soon as the point lies outside one edge.
                     const double d = sign * (ex * (y + 0.5 - ys[k]) - ey * (x + 0.5 - xs[k])) / el;
                     inside = std::min(inside, d);
                  }
                  blend(x, y, c, (inside + 0.5) * opacity);
               }
         }

         // The lines are centred on the given edges, so half of `w` lies outside. A dash pattern
         // starts anew at each corner.
         void rect(double x0, double y0, double x1, double y1, double w, Rgb c, double dash = 0)
         {
            line(x0, y0, x1, y0, w, c, 1, dash);
            line(x1, y0, x1, y1, w, c, 1, dash);
            line(x1, y1, x0, y1, w, c, 1, dash);
            line(x0, y1, x0, y0, w, c, 1, dash);
         }

         // x1 and y1 are exclusive, so rectangles that touch, such as neighbouring font pixels, do
         // not blend a pixel twice.
         void fill(int x0, int y0, int x1, int y1, Rgb c, double a)
         {
            for (int y = y0; y < y1; y++)
               for (int x = x0; x < x1; x++)
                  blend(x, y, c, a);
         }

         // Text in the 5 x 7 font, each font pixel `scale` pixels wide.
         void text(int x, int y, const std::string& s, int scale, Rgb c)
         {
            for (size_t i = 0; i < s.size(); i++)
            {
               // A glyph is seven rows, with bit 0x10 as the leftmost of five columns. Characters
               // advance by six font pixels, leaving one column free: at scale 2 the second one
               // starts 12 pixels to the right.
               const unsigned char* g = glyph5x7(s[i]);
               for (int r = 0; r < 7; r++)
                  for (int k = 0; k < 5; k++)
                     if (g[r] & (0x10 >> k))
                        fill(x + (int)i * 6 * scale + k * scale, y + r * scale, x + (int)i * 6 * scale + (k + 1) * scale,
                             y + (r + 1) * scale, c, 1);
            }
         }

      private:
         int _w, _h;
         std::vector<unsigned char>& _px;
      };
   }

   // Decodes the picture, paints the marks into its pixels and writes them as a new PNG, in the
   // same order as the SVG: boxes, bonds, atoms, labels. Later marks cover earlier ones.
   bool writeOverlayPng(const Overlay& o, const std::string& png, const std::string& path, std::string& error)
   {
      png_image image;
      memset(&image, 0, sizeof image);
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
      {
         error = std::string("cannot read the picture: ") + image.message;
         return false;
      }
      // The format has to be set after the header is read and before PNG_IMAGE_SIZE, which takes
      // the number of channels from it.
      image.format = PNG_FORMAT_RGB;
      std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
      png_color white = {255, 255, 255};
      // RGB has no alpha channel, so transparent parts are composed onto white. A row stride of 0
      // means rows without padding, the layout Canvas expects.
      if (!png_image_finish_read(&image, &white, px.data(), 0, nullptr))
      {
         error = std::string("cannot read the picture: ") + image.message;
         png_image_free(&image);
         return false;
      }
      // The canvas indexes the pixels by the overlay's size. With another size it would reach the
      // wrong pixels or run past the buffer, and the marks would not fit the picture.
      if ((int)image.width != o.width || (int)image.height != o.height)
      {
         error = "the picture is not the one recognized";
         png_image_free(&image);
         return false;
      }

      Canvas canvas(o.width, o.height, px);
      const Sizes s = sizesOf(o);
      // Dash and gap are both twice s.gap here, since Canvas::line knows just one length for the
      // two.
      for (const Box& b : o.structures)
         canvas.rect(b.x0, b.y0, b.x1, b.y1, std::max(1.0, s.stroke * 0.6), BOX, s.gap * 2);
      for (const Overlay::Bond& b : o.bonds)
      {
         const Overlay::Atom& p = o.atoms[b.begin];
         const Overlay::Atom& q = o.atoms[b.end];
         const Rgb colour = bondColour(b);
         const double len = std::hypot(q.x - p.x, q.y - p.y);
         const double nx = len > 0 ? -(q.y - p.y) / len : 0, ny = len > 0 ? (q.x - p.x) / len : 0;
         if (b.stereo == 1)
         {
            // The tip lies on `begin` and the wide end, twice s.gap across, on the other atom.
            const double xs[3] = {p.x, q.x + nx * s.gap, q.x - nx * s.gap};
            const double ys[3] = {p.y, q.y + ny * s.gap, q.y - ny * s.gap};
            canvas.triangle(xs, ys, colour, MARK_OPACITY);
         }
         else if (b.stereo != 0)
         {
            const int rungs = std::max(3, (int)(len / (s.stroke * 3)));
            for (int k = 1; k <= rungs; k++)
            {
               const double t = (double)k / rungs, h = s.gap * t;
               const double cx = p.x + (q.x - p.x) * t, cy = p.y + (q.y - p.y) * t;
               canvas.line(cx + nx * h, cy + ny * h, cx - nx * h, cy - ny * h, s.stroke, colour, MARK_OPACITY);
            }
         }
         else
            for (double off : strokeOffsets(b.order, s.gap))
               canvas.line(p.x + nx * off, p.y + ny * off, q.x + nx * off, q.y + ny * off, s.stroke, colour,
                           MARK_OPACITY, b.order == 4 ? std::max(3.0, s.gap) : 0);
      }
      for (const Overlay::Atom& a : o.atoms)
      {
         const double r = a.label >= 0 ? s.dot * 0.6 : s.dot;
         // A slightly larger white disc under the dark one makes the outline. Its extra radius is
         // half of the SVG's outline width, the part that lies outside the dot there.
         canvas.disc(a.x, a.y, r + std::max(0.8, s.dot * 0.3) / 2, WHITE, 1);
         canvas.disc(a.x, a.y, r, ATOM, 1);
         if (a.freeEnd())
            canvas.ring(a.x, a.y, s.dot * 2.2, s.stroke, WARNING);
      }
      for (const Overlay::Label& l : o.labels)
      {
         const bool unread = l.unread();
         const Rgb colour = unread ? WARNING : LABEL;
         const double lw = unread ? s.stroke : std::max(1.0, s.stroke * 0.5), m = lw / 2 + 1;
         canvas.rect(l.x - m, l.y - m, l.x + l.width + m, l.y + l.height + m, lw, colour);
         const std::string text = l.text.empty() ? "?" : l.text;
         // The bitmap font is seven rows high and scales in whole steps: a size of 14 gives 2, 9
         // gives 1 and 32 gives 5.
         const int scale = std::max(1, (int)std::lround(tagFont(l) / 7));
         // Six font pixels per character plus three for the margins, and seven rows plus one above
         // and one below. Three characters at scale 2 make a tag 42 wide and 18 high.
         const int tw = (int)text.size() * 6 * scale + 3 * scale, th = 9 * scale;
         const int tx = l.x, ty = l.y - th - 1 >= 0 ? l.y - th - 1 : l.y + l.height + 1;
         canvas.fill(tx, ty, tx + tw, ty + th, WHITE, 0.85);
         canvas.rect(tx, ty, tx + tw, ty + th, 1, colour);
         canvas.text(tx + 2 * scale, ty + scale, text, scale, colour);
      }

      png_image out;
      memset(&out, 0, sizeof out);
      out.version = PNG_IMAGE_VERSION;
      out.width = o.width;
      out.height = o.height;
      out.format = PNG_FORMAT_RGB;
      const bool ok = png_image_write_to_file(&out, path.c_str(), 0, px.data(), 0, nullptr) != 0;
      if (!ok)
         error = std::string("cannot write ") + path + ": " + out.message;
      png_image_free(&image);
      png_image_free(&out);
      return ok;
   }

   namespace
   {
      // Compares without regard to case by lowering the path's characters, so "A.SVG" ends with
      // ".svg". The suffix itself must be given in lower case.
      bool endsWith(const std::string& path, const char* suffix)
      {
         const size_t n = strlen(suffix);
         if (path.size() < n)
            return false;
         for (size_t i = 0; i < n; i++)
            if (tolower((unsigned char)path[path.size() - n + i]) != suffix[i])
               return false;
         return true;
      }
   }

   // writeOverlayFile treats any ending other than ".png" as SVG, so a caller that wants to refuse
   // unknown ones has to ask here first.
   bool overlayFormatKnown(const std::string& path)
   {
      return endsWith(path, ".svg") || endsWith(path, ".png");
   }

   bool writeOverlayFile(const std::string& path, const std::string& picture, std::string& error)
   {
      std::string png;
      int w = 0, h = 0;
      if (!readFile(picture, png, error))
         return false;
      // When the file is not a PNG, the session's own picture is saved beside the output, read
      // back into `png` and used instead. Its size is then needed for the overlay.
      if (!pngSize(png, w, h) && (!sessionPicturePng(path + ".picture.png", png, error) || !pngSize(png, w, h)))
         return false;
      Overlay o;
      if (!Overlay::fromSession(w, h, o, error))
         return false;
      if (endsWith(path, ".png"))
         return writeOverlayPng(o, png, path, error);
      return writeFile(path, overlaySvg(o, png), error);
   }

   bool sessionPicturePng(const std::string& scratch, std::string& png, std::string& error)
   {
      png.clear();
      // If saving fails, nothing is read. readFile sets its own reason, so an empty `error`
      // afterwards means that the library has to be asked. This relies on `error` being empty on
      // entry.
      const bool ok = zelkaSavePngImageToFile(scratch.c_str()) && readFile(scratch, png, error);
      if (!ok && error.empty())
         error = zelkaGetLastError();
      // The scratch file is removed on success and failure alike; its content is in `png` by now.
      remove(scratch.c_str());
      if (ok && png.empty())
         error = "no picture is loaded";
      return ok && !png.empty();
   }

   bool readFile(const std::string& path, std::string& out, std::string& error)
   {
      FILE* f = fopen(path.c_str(), "rb");
      if (f == nullptr)
      {
         error = "cannot read " + path + ": " + strerror(errno);
         return false;
      }
      out.clear();
      char buf[65536];
      size_t n;
      // fread returns 0 at the end of the file as well as on an error, so ferror has to tell them
      // apart, and it must be asked before the file is closed.
      while ((n = fread(buf, 1, sizeof buf, f)) > 0)
         out.append(buf, n);
      const bool ok = !ferror(f);
      fclose(f);
      if (!ok)
         error = "cannot read " + path;
      return ok;
   }

   bool writeFile(const std::string& path, const std::string& data, std::string& error)
   {
      FILE* f = fopen(path.c_str(), "wb");
      if (f == nullptr)
      {
         error = "cannot write " + path + ": " + strerror(errno);
         return false;
      }
      const bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
      // fclose stands first so that the file is closed even when the write fell short. Data still
      // in the buffer may fail at this point, and a partial file is removed.
      if (fclose(f) != 0 || !ok)
      {
         error = "cannot write " + path;
         remove(path.c_str());
         return false;
      }
      return true;
   }

   bool pngSize(const std::string& png, int& width, int& height)
   {
      static const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
      // The first 24 bytes are enough: the signature, a chunk length, the type "IHDR" at 12, the
      // width at 16 and the height at 20. If the check fails, `width` and `height` stay unchanged.
      if (png.size() < 24 || memcmp(png.data(), SIGNATURE, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
         return false;
      // Reads four bytes with the highest first: 00 00 02 80 is 640. The unsigned pointer keeps
      // bytes above 0x7f from becoming negative.
      auto be32 = [&](size_t at) {
         const unsigned char* p = (const unsigned char*)png.data() + at;
         return ((unsigned long)p[0] << 24) | ((unsigned long)p[1] << 16) | ((unsigned long)p[2] << 8) | p[3];
      };
      const unsigned long w = be32(16), h = be32(20);
      // The upper limit makes the conversion to int below exact; a side of zero is refused too.
      if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff)
         return false;
      width = (int)w;
      height = (int)h;
      return true;
   }

   std::string base64(const std::string& data)
   {
      static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      std::string out;
      // Four characters for each group of three bytes, with a started group counted in full: 4
      // bytes give 8 characters. The loops below fill exactly this length.
      out.resize((data.size() + 2) / 3 * 4);
      const unsigned char* p = (const unsigned char*)data.data();
      size_t i = 0, o = 0;
      for (; i + 2 < data.size(); i += 3)
      {
         // Three bytes make 24 bits, cut into four groups of six, highest first: "Man" becomes
         // "TWFu".
         const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
         out[o++] = ALPHABET[v >> 18];
         out[o++] = ALPHABET[(v >> 12) & 63];
         out[o++] = ALPHABET[(v >> 6) & 63];
         out[o++] = ALPHABET[v & 63];
      }
      // One or two bytes are left over. Missing bits count as zero and "=" fills up the group: "M"
      // gives "TQ==" and "Ma" gives "TWE=".
      if (i < data.size())
      {
         const unsigned v = (p[i] << 16) | (i + 1 < data.size() ? p[i + 1] << 8 : 0);
         out[o++] = ALPHABET[v >> 18];
         out[o++] = ALPHABET[(v >> 12) & 63];
         out[o++] = i + 1 < data.size() ? ALPHABET[(v >> 6) & 63] : '=';
         out[o++] = '=';
      }
      return out;
   }
}
