/*
 * WedgeProfile.h — solid wedges told by the width of their own ink.
 *
 * A bond line's width is measured across it at evenly spaced points of its
 * middle part (the ends are where other bonds and labels join the ink).
 * Against the drawing's measured stroke width this tells three kinds of
 * single bond apart: a plain line (about one stroke wide all along), a
 * tapered wedge (its width grows steadily from one end to the other: the
 * sign of the correlation of width with position gives the wide end) and a
 * bold bar (several strokes wide with little taper, as some drawing
 * programs emit solid wedges).  Lines of a double bond are two thin lines,
 * each measured by itself, so they stay lines.
 *
 * Built on the binarized working picture (ink 0, background 255), which it
 * keeps a reference to.  Reads nothing from the session.  The older
 * triangle test is SolidWedges.h; this one runs after it in the standard
 * profile, on the single bonds that test left.
 */
#ifndef ZELKA_SKELETON_WEDGE_PROFILE_H
#define ZELKA_SKELETON_WEDGE_PROFILE_H

#include "core/Log.h"
#include "core/Vec2d.h"
#include "image/Image.h"
#include "skeleton/Skeleton.h"

#include <vector>

namespace zelka
{
   // A wedge whose ink showed which end is narrow (a taper, growing hash
   // strokes), at the positions of its ends when it was found.  The wedge
   // finders list them so that the stereo step can tell a direction the
   // drawing gave from one it must guess (chem/StereoCenters.h).
   struct DrawnWedge
   {
      Vec2d narrow, wide;
   };
   typedef std::vector<DrawnWedge> DrawnWedges;

   // Thresholds of the width test, as multiples of the drawing's stroke
   // width unless said otherwise.
   struct WedgeProfileParams
   {
      // A tapered wedge: its fitted width at the wide end of the measured
      // part at least this, at least wideToNarrow times the fitted width at
      // the narrow end, and the correlation of width with position at
      // least minCorrelation.
      double minWideEnd = 2.5;
      double wideToNarrow = 1.6;
      double minCorrelation = 0.7;
      // A bold bar: a median width of at least this, whatever its taper.
      double minBoldWidth = 2.6;
      // A wedge of the triangle test whose median width is below this is a
      // line after all.
      double maxLineWidth = 1.5;
      // Widths are measured only on bonds at least this share of the
      // average bond length.
      double minLengthShare = 0.25;
   };

   // What the measurement found along one bond, from a to b.
   struct WidthProfile
   {
      // Sampled points, and those inside the ink.
      int samples = 0;
      int inked = 0;
      double medianWidth = 0;
      // Least-squares width at the measured part's first and last point
      // (a side and b side), and the correlation of width with position.
      double widthNearA = 0;
      double widthNearB = 0;
      double correlation = 0;
   };

   class WedgeProfile
   {
   public:
      explicit WedgeProfile(const Image& image, const WedgeProfileParams& params = WedgeProfileParams());

      // The widths of the ink along the segment from a to b, measured
      // across it between 20 and 80 % of its length.
      WidthProfile measure(const Vec2d& a, const Vec2d& b) const;

      // Whether a measured profile is a solid wedge for a drawing of this
      // stroke width; when it is, *wideAtB tells which end is wide and
      // *tapered whether the widths showed it (for a bold bar without
      // taper the wider fitted end is only a guess).
      bool isWedge(const WidthProfile& p, double strokeWidth, bool* wideAtB, bool* tapered = nullptr) const;

      // Marks as BT_SINGLE_UP every BT_SINGLE bond of g whose ink is a
      // solid wedge, turned so that it begins at its narrow end, and turns
      // the BT_SINGLE_UP bonds already there whose widths show their narrow
      // end likewise.  Does nothing without a stroke width or a bond
      // length.  Logs "Solid wedges by width: %d" and returns the number
      // marked.  Every wedge whose widths showed its narrow end is added to
      // *drawn when given.
      int fetch(Skeleton& g, double strokeWidth, double avgBondLength, Log& log, DrawnWedges* drawn = nullptr) const;

   private:
      bool _ink(double x, double y) const;
      // Whether the widths grow steadily enough to show the wide end,
      // whatever their size; sets *wideAtB when they do.
      bool _tapers(const WidthProfile& p, bool* wideAtB) const;
      // The length of the ink run across the line at p (direction n, unit)
      // that holds the ink pixel nearest to p within `search`; 0 without
      // ink there.
      double _runAcross(const Vec2d& p, const Vec2d& n, double search, double limit) const;

      const Image& _image;
      const WedgeProfileParams _params;
   };
}

#endif
