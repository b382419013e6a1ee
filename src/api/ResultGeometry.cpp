/*
 * Turns a recognition result into flat lists of labels, atoms and bonds, placed in the coordinates
 * of the whole picture and linked by list index. Labels come first, because atoms look up their
 * label's index, and atoms precede bonds, which look up their ends. The C interface builds this on
 * demand and keeps it until the result changes.
 */
#include "api/ResultGeometry.h"

#include <cmath>
#include <map>
#include <unordered_map>

#include "chem/LabelText.h"

namespace zelka
{
   ResultGeometry ResultGeometry::of(const RecognitionResult& result)
   {
      ResultGeometry out;
      const Measurements& m = result.measured;
      out.drawingX = (int)std::lround(m.drawingX);
      out.drawingY = (int)std::lround(m.drawingY);
      out.drawingWidth = m.drawingWidth;
      out.drawingHeight = m.drawingHeight;
      const Molecule& mol = result.molecule;
      const Skeleton& skel = mol.getSkeleton();
      const SkeletonGraph& g = skel.getGraph();
      // Positions are measured from the drawing's corner in pixel indexes,
      // which stand at the centres of the pixels the reading worked on (a
      // resampled one's pixels are 1 / scale of the picture's).
      const double half = m.scale > 0 ? 0.5 / m.scale : 0.5;
      // With scale 2 and a drawing at x 10, half is 0.25, so a vertex at 3 lands at 13.25. Labels
      // use the rounded whole-pixel corner instead.
      const double dx = m.drawingX + half, dy = m.drawingY + half;

      // Labels are matched by address, not by text, so two equal labels stay apart. The qualified
      // name is needed because plain Label means the nested output type here.
      std::unordered_map<const zelka::Label*, int> labelIndex;
      for (const zelka::Label& l : mol.getLabels())
      {
         labelIndex[&l] = (int)out.labels.size();
         Label gl;
         gl.x = l.rect.x + out.drawingX;
         gl.y = l.rect.y + out.drawingY;
         gl.width = l.rect.width;
         gl.height = l.rect.height;
         gl.text = LabelText::display(l.superatom);
         out.labels.push_back(gl);
      }

      std::map<Vertex, int> atomIndex;
      for (auto vp = boost::vertices(g); vp.first != vp.second; ++vp.first)
      {
         const Vertex v = *vp.first;
         // Taken before the push_back, the size is the index this atom will get.
         atomIndex[v] = (int)out.atoms.size();
         Atom a;
         const Vec2d p = skel.getVertexPos(v);
         a.x = p.x + dx;
         a.y = p.y + dy;
         auto it = mol.getMappedLabels().find(v);
         if (it != mol.getMappedLabels().end())
         {
            auto li = labelIndex.find(it->second);
            if (li != labelIndex.end())
            {
               a.label = li->second;
               // If several atoms map to one label, each refers to it, but the label keeps the
               // last one.
               out.labels[li->second].atom = (int)out.atoms.size();
            }
         }
         out.atoms.push_back(a);
      }

      for (auto ep = boost::edges(g); ep.first != ep.second; ++ep.first)
      {
         Bond b;
         const BondType t = skel.getBondType(*ep.first);
         // The map's operator would insert 0 for an unknown vertex, so every vertex must already
         // be numbered.
         b.begin = atomIndex[skel.getBondBegin(*ep.first)];
         b.end = atomIndex[skel.getBondEnd(*ep.first)];
         // The three drawn variants of a single bond count as order 1; other types pass on their
         // enum value, so those numbers matter to hosts.
         b.order = (t == BT_SINGLE_UP || t == BT_SINGLE_DOWN || t == BT_SINGLE_EITHER) ? 1 : (int)t;
         // A wavy line (stereo unknown) is a plain single bond here; the
         // molfile marks it CFG=2.
         b.stereo = t == BT_SINGLE_UP ? 1 : t == BT_SINGLE_DOWN ? 3 : 0;
         out.bonds.push_back(b);
      }
      return out;
   }
}
