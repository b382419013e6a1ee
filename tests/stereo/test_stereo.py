"""The stereo benchmark's comparison of a reading's stereo with the truth's."""
import os
import sys
import unittest

SOURCE = os.environ.get("ZELKA_SOURCE_DIR",
                        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE, "bench"))

try:
    import stereo
    HAVE_RDKIT = True
except ImportError:
    HAVE_RDKIT = False


@unittest.skipUnless(HAVE_RDKIT, "needs python3-rdkit")
class Compare(unittest.TestCase):
    def test_outcomes(self):
        cases = [
            # (what, truth, reading, outcomes expected)
            ("same centre", "C[C@H](N)O", "O[C@H](C)N", {"centre right": 1}),
            ("mirror image", "C[C@H](N)O", "C[C@@H](N)O", {"centre inverted": 1}),
            ("centre left open", "C[C@H](N)O", "CC(N)O", {"centre open": 1}),
            ("centre the truth leaves open", "CC(N)O.C[C@H](F)Cl", "C[C@H](N)O.C[C@H](F)Cl",
             {"centre right": 1, "centre extra": 1}),
            # A meso compound read in another atom order: its mirror mapping
            # must not count as two inverted centres.
            ("meso ring", "C[C@H]1CNC[C@@H](C)N1", "C[C@@H]1CNC[C@H](C)N1", {"centre right": 2}),
            ("same double bond", "F/C=C/Cl", "Cl/C=C/F", {"double right": 1}),
            ("double bond turned", "F/C=C/Cl", "F/C=C\\Cl", {"double inverted": 1}),
            ("double bond left open", "F/C=C/Cl", "FC=CCl", {"double open": 1}),
            ("double bond the truth leaves open", "FC=CCl", "F/C=C/Cl", {"double extra": 1}),
        ]
        for what, truth, reading, expected in cases:
            got = {k: v for k, v in stereo.compare(truth, reading).items() if v}
            self.assertEqual(got, expected, what)

    def test_other_graphs_are_not_compared(self):
        self.assertIsNone(stereo.compare("C[C@H](N)O", "C[C@H](N)S"))
        self.assertIsNone(stereo.compare("C[C@H](N)O", ""))

    def test_stereo_layers(self):
        self.assertEqual(stereo.stereo_layers("InChI=1S/C3H9N/c1-3(2)4/h3H,4H2,1-2H3"), (False, False))
        self.assertEqual(stereo.stereo_layers("InChI=1S/C2H6O2/c3-1-2-4/h3-4H,1-2H2/t1-/m0/s1"), (True, False))
        self.assertEqual(stereo.stereo_layers("InChI=1S/C2H2ClF/c3-1-2-4/h1-2H/b2-1+"), (False, True))


if __name__ == "__main__":
    unittest.main()
