/*
 * StereoCenters.cpp — the direction of every wedge from the atoms at its
 * ends: the element, charge, degree and double-bond count at each end are
 * checked against a table of atoms that can be stereo centres.
 */
#include "chem/StereoCenters.h"

#include <utility>
#include <vector>

#include "chem/Molecule.h"

namespace zelka
{
   namespace
   {
      typedef boost::graph_traits<SkeletonGraph>::edge_iterator EdgeIt;
      typedef boost::graph_traits<SkeletonGraph>::out_edge_iterator OutEdgeIt;

      // How far a wedge's ends may lie from where its drawn direction was
      // recorded, as a share of the bond length: the graph's repair moves
      // line ends by a few pixels when it joins them.
      const double NEAR_DRAWN_SHARE = 0.25;

      struct StereoCenterRow
      {
         char letters[2];
         int charge;
         int degree;
         int doubles;
      };

      // Atoms that may carry a wedge's narrow end.  Degree counts every bond
      // of the atom, the wedge included; doubles counts BT_DOUBLE bonds.
      const StereoCenterRow allowed_stereocenters[] = {
         { { 'C', 0 }, 0, 3, 0 },
         { { 'C', 0 }, 0, 4, 0 },
         { { 'S', 'i' }, 0, 3, 0 },
         { { 'S', 'i' }, 0, 4, 0 },
         { { 'N', 0 }, 1, 3, 0 },
         { { 'N', 0 }, 1, 4, 0 },
         { { 'N', 0 }, 0, 3, 0 },
         { { 'N', 0 }, 0, 4, 2 },
         { { 'S', 0 }, 1, 3, 0 },
         { { 'S', 0 }, 0, 3, 1 },
         { { 'P', 0 }, 0, 3, 0 },
         { { 'P', 0 }, 1, 4, 0 },
         { { 'P', 0 }, 0, 4, 1 },
      };

      // Whether v may carry a wedge's narrow end: the first atom of its
      // mapped label (carbon when it has none), its bonds and its double
      // bonds make a row of the table.
      bool canBeStereoCenter(Vertex v, const Molecule& mol)
      {
         char letters[2] = { 'C', 0 };
         int charge = 0;
         Molecule::ChemMapping::const_iterator mapped = mol.getMappedLabels().find(v);
         if (mapped != mol.getMappedLabels().end())
         {
            const std::vector<Atom>& atoms = mapped->second->superatom.atoms;
            // A label that was read into no atom names no element.
            if (atoms.empty())
               return false;
            letters[0] = atoms[0].label[0];
            letters[1] = atoms[0].label[1];
            charge = atoms[0].charge;
         }

         const Skeleton& skeleton = mol.getSkeleton();
         const SkeletonGraph& graph = skeleton.getGraph();
         int degree = 0, doubles = 0;
         OutEdgeIt oi, oe;
         for (boost::tie(oi, oe) = boost::out_edges(v, graph); oi != oe; ++oi)
         {
            degree++;
            if (skeleton.getBondType(*oi) == BT_DOUBLE)
               doubles++;
         }

         for (const StereoCenterRow& row : allowed_stereocenters)
            if (row.letters[0] == letters[0] && row.letters[1] == letters[1] && row.charge == charge &&
                row.degree == degree && row.doubles == doubles)
               return true;
         return false;
      }
   }

   void fixStereoCenters(Molecule& mol)
   {
      fixStereoCenters(mol, WideEndRule::Reverse, DrawnWedges());
   }

   void fixStereoCenters(Molecule& mol, WideEndRule rule, const DrawnWedges& drawn)
   {
      Skeleton& skeleton = mol.getSkeleton();
      SkeletonGraph& graph = skeleton.getGraph();
      const double near = NEAR_DRAWN_SHARE * mol.getBondLength();
      std::vector<EdgeStamp> reversed;
      EdgeIt ei, ee;
      for (boost::tie(ei, ee) = boost::edges(graph); ei != ee; ++ei)
      {
         BondType type = skeleton.getBondType(*ei);
         if (type != BT_SINGLE_UP && type != BT_SINGLE_DOWN && type != BT_SINGLE_EITHER)
            continue;
         Vertex begin = skeleton.getBondBegin(*ei), end = skeleton.getBondEnd(*ei);
         // A wavy line has no narrow end: it begins at the end that can be a
         // stereo centre, and stays when neither can (beside a double bond
         // it leaves the bond's form open).
         if (type == BT_SINGLE_EITHER)
         {
            if (!canBeStereoCenter(begin, mol) && canBeStereoCenter(end, mol))
               reversed.push_back(skeleton.stampEdge(*ei));
            continue;
         }
         // Whether the drawing showed the narrow end, and whether the bond
         // runs the other way.
         bool shown = false, against = false;
         const Vec2d pb = skeleton.getVertexPos(begin), pe = skeleton.getVertexPos(end);
         for (const DrawnWedge& d : drawn)
         {
            if (Vec2d::distance(pb, d.narrow) <= near && Vec2d::distance(pe, d.wide) <= near)
               shown = true;
            else if (Vec2d::distance(pe, d.narrow) <= near && Vec2d::distance(pb, d.wide) <= near)
               shown = against = true;
            if (shown)
               break;
         }
         if (against)
            std::swap(begin, end);
         // From here on `begin` is the narrow end (or the bond's begin when
         // the drawing did not show it); turning makes it the bond's begin.
         bool turn = against;
         if (!canBeStereoCenter(begin, mol) && !(shown && rule == WideEndRule::Keep))
         {
            if (canBeStereoCenter(end, mol))
               turn = !turn;
            else
            {
               skeleton.setBondType(*ei, BT_SINGLE);
               turn = false;
            }
         }
         if (turn)
            reversed.push_back(skeleton.stampEdge(*ei));
      }

      // Reversing removes every bond between the two ends, so a listed
      // parallel bond may be gone by the time its turn comes.
      for (const EdgeStamp& stamp : reversed)
         if (skeleton.isLive(stamp))
            skeleton.reverseEdge(stamp.edge);
   }
}
