"""The page generator's truth and the page benchmark's scoring."""
import contextlib
import io
import json
import os
import re
import shutil
import stat
import sys
import tempfile
import textwrap
import unittest

SOURCE = os.environ.get("ZELKA_SOURCE_DIR",
                        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE, "bench"))
import pages  # noqa: E402

try:
    from PIL import Image
    from rdkit import Chem
    HAVE_RDKIT = True
except ImportError:
    HAVE_RDKIT = False

try:
    import img2pdf  # noqa: F401
    HAVE_IMG2PDF = True
except ImportError:
    HAVE_IMG2PDF = False

FONT = "liberation-serif"
HAVE_FONT = os.path.exists(os.path.join(pages.FONT_DIR, pages.FONTS[FONT][0]))


def generate(out, *extra):
    with contextlib.redirect_stderr(io.StringIO()):
        pages.main(["generate", "--out", out, "--pages", "1", "--structures", "2", "--layouts", "grid",
                    "--fonts", FONT] + list(extra))
    with open(os.path.join(out, "truth.json")) as fh:
        return json.load(fh)


def overlap(a, b):
    return (min(a[0] + a[2], b[0] + b[2]) > max(a[0], b[0]) and
            min(a[1] + a[3], b[1] + b[3]) > max(a[1], b[1]))


@unittest.skipUnless(HAVE_RDKIT and HAVE_FONT, "needs RDKit, PIL and the Liberation fonts")
class GeneratorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        cls.a = os.path.join(cls.tmp, "a")
        cls.truth = generate(cls.a, "--seed", "5")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_same_seed_same_page_other_seed_other_page(self):
        b = os.path.join(self.tmp, "b")
        c = os.path.join(self.tmp, "c")
        self.assertEqual(generate(b, "--seed", "5"), self.truth)
        page = self.truth["pages"][0]
        with open(os.path.join(self.a, page["file"]), "rb") as x, open(os.path.join(b, page["file"]), "rb") as y:
            self.assertEqual(x.read(), y.read())
        other = generate(c, "--seed", "6")["pages"][0]
        self.assertNotEqual([s["smiles"] for s in other["structures"]], [s["smiles"] for s in page["structures"]])

    def test_truth_of_a_page_of_two_structures(self):
        page = self.truth["pages"][0]
        img = Image.open(os.path.join(self.a, page["file"]))
        self.assertEqual(img.size, (page["width"], page["height"]))
        self.assertEqual(round(img.info["dpi"][0]), page["dpi"])
        structures = page["structures"]
        self.assertEqual(len(structures), 2)
        for s in structures:
            x, y, w, h = s["box"]
            self.assertTrue(0 <= x and 0 <= y and x + w <= img.width and y + h <= img.height, s["box"])
            self.assertIsNotNone(Chem.MolFromSmiles(s["smiles"]), s["smiles"])
            # The box is the drawing's ink: dark pixels reach each of its edges.
            crop = img.crop((x, y, x + w, y + h))
            self.assertEqual(pages.ink_box(crop), (0, 0, w, h))
            # Nothing else on the page (captions, text, the table) is drawn into it.
            for other in page["others"]:
                self.assertFalse(overlap(s["box"], other["box"]), (s["box"], other))
            # The single is the same drawing with a white margin.
            single = Image.open(os.path.join(self.a, s["single"])).convert("L")
            l, t, r, b = pages.ink_box(single)
            self.assertGreater(l, 0)
            self.assertGreater(t, 0)
            self.assertEqual(single.crop((l, t, r, b)).tobytes(), crop.tobytes())
        self.assertFalse(overlap(structures[0]["box"], structures[1]["box"]))

    @unittest.skipUnless(HAVE_IMG2PDF, "needs img2pdf")
    def test_pdf_page_is_the_picture_at_its_resolution(self):
        out = os.path.join(self.tmp, "pdf")
        page = generate(out, "--seed", "5", "--pdf")["pages"][0]
        with open(os.path.join(out, page["pdf"]), "rb") as fh:
            data = fh.read()
        box = [float(v) for v in re.search(rb"/MediaBox\s*\[([^\]]*)\]", data).group(1).split()]
        # Rendered at the page's dpi, the PDF gives back the truth's pixels.
        self.assertAlmostEqual(box[2] - box[0], page["width"] * 72.0 / page["dpi"], delta=0.01)
        self.assertAlmostEqual(box[3] - box[1], page["height"] * 72.0 / page["dpi"], delta=0.01)
        self.assertIn(b"/Width %d" % page["width"], data)

    def test_splits_keep_their_seeds_layouts_and_fonts(self):
        out = os.path.join(self.tmp, "refused")
        for extra in (["--seed", "1000"], ["--split", "report", "--seed", "999"], ["--layouts", "patent"],
                      ["--fonts", "noto"]):
            with self.subTest(extra=extra), self.assertRaises(SystemExit):
                pages.main(["generate", "--out", out, "--pages", "1"] + extra)


class BoxMatchingTest(unittest.TestCase):
    def test_iou(self):
        for a, b, want in [([0, 0, 10, 10], [0, 0, 10, 10], 1.0),
                           ([0, 0, 10, 10], [10, 0, 10, 10], 0.0),
                           ([0, 0, 10, 10], [5, 0, 10, 10], 50 / 150.0),
                           ([0, 0, 10, 10], [2, 2, 5, 5], 25 / 100.0),
                           ([0, 0, 0, 0], [0, 0, 0, 0], 0.0)]:
            with self.subTest(a=a, b=b):
                self.assertAlmostEqual(pages.iou(a, b), want)
                self.assertAlmostEqual(pages.iou(b, a), want)

    def test_matching_is_one_to_one_best_first_and_needs_half_overlap(self):
        truth = [[0, 0, 100, 100], [200, 0, 100, 100], [400, 0, 100, 100]]
        found = [[150, 0, 200, 100],   # over truth 1 (IoU 0.5) and half of truth 2's neighbour
                 [205, 0, 100, 100],   # truth 1, better
                 [0, 0, 100, 60],      # truth 0, IoU 0.6
                 [400, 0, 100, 40]]    # truth 2, IoU 0.4: not found
        self.assertEqual(pages.match_boxes(truth, found), [(0, 2), (1, 1)])
        self.assertEqual(pages.match_boxes([[0, 0, 10, 10]], [[0, 0, 10, 5]]), [(0, 0)])  # IoU exactly 0.5
        self.assertEqual(pages.match_boxes(truth, []), [])

    def test_misses_and_false_regions_are_told_apart(self):
        page = {"name": "p", "structures": [{"box": b} for b in
                                            ([0, 0, 100, 100], [120, 0, 100, 100], [300, 0, 100, 100],
                                             [500, 0, 100, 100], [700, 0, 100, 100])],
                "others": [{"kind": "caption", "box": [700, 120, 100, 20]}]}
        found = [{"box": b} for b in ([0, 0, 220, 100],     # both of the first two
                                      [290, 0, 200, 250],   # over the third, too large
                                      [700, 0, 100, 100],   # the fifth
                                      [690, 115, 120, 30],  # its caption
                                      [0, 500, 50, 50])]    # nothing
        pairs = pages.match_boxes([s["box"] for s in page["structures"]], [f["box"] for f in found])
        self.assertEqual(pairs, [(4, 2)])
        missed, extra = pages.explain(page, found, pairs)
        self.assertEqual([m[0] for m in missed], ["merged", "merged", "box off", "not found"])
        self.assertEqual([e[0] for e in extra], ["structure part or merge", "structure part or merge", "caption",
                                                 "blank"])


ETHANOL_V3000 = textwrap.dedent("""\

      zelka

      0  0  0     0  0            999 V3000
    M  V30 BEGIN CTAB
    M  V30 COUNTS 3 2 0 0 0
    M  V30 BEGIN ATOM
    M  V30 1 C 0 0 0 0
    M  V30 2 C 1 0 0 0
    M  V30 3 O 1.5 0.866 0 0
    M  V30 END ATOM
    M  V30 BEGIN BOND
    M  V30 1 1 1 2
    M  V30 2 1 2 3
    M  V30 END BOND
    M  V30 END CTAB
    M  END
    """)


def stub_sd(records):
    out = []
    for mol, fields in records:
        out.append(mol + "".join("> <%s>\n%s\n\n" % kv for kv in fields) + "$$$$\n")
    return "".join(out)


class SdReadingTest(unittest.TestCase):
    def test_records_fields_and_boxes_of_an_all_output(self):
        text = stub_sd([(ETHANOL_V3000, [("name", "p"), ("status", "ok"), ("confidence", "0.9"), ("page", "0"),
                                         ("box", "10 20 30 40")]),
                        (ETHANOL_V3000, [("name", "p"), ("status", "ok"), ("page", "2"), ("box", "1 2 3 4")]),
                        ("\n  zelka\n\n  0  0  0  0  0  0            999 V2000\nM  END\n",
                         [("name", "q"), ("status", "failed"), ("error", "Invalid image")])])
        records = pages.parse_sd(text)
        self.assertEqual(len(records), 3)
        self.assertEqual(records[0]["fields"]["confidence"], "0.9")
        self.assertEqual(records[2]["fields"]["error"], "Invalid image")
        self.assertTrue(records[0]["molfile"].endswith("M  END\n"))
        found = pages.found_structures(records)
        self.assertEqual([(f["page"], f["box"]) for f in found], [(0, [10, 20, 30, 40]), (2, [1, 2, 3, 4])])
        if HAVE_RDKIT:
            mol = Chem.MolFromMolBlock(found[0]["molfile"])
            self.assertEqual(Chem.MolToSmiles(mol), "CCO")


FAKE_ZELKA = """\
#!%(python)s
# Stands in for zelka: with --all it reports structure 0 of each page a few
# pixels off, as ethanol, and a region over the page's first caption; with
# -O it writes each single as ethanol.
import json, os, sys
args = sys.argv[1:]
truth = json.load(open(%(truth)r))
mol = open(%(mol)r).read()
if "--all" in args:
    out = args[args.index("-o") + 1]
    name = os.path.splitext(os.path.basename(args[-1]))[0]
    page = [p for p in truth["pages"] if p["name"] == name][0]
    x, y, w, h = page["structures"][0]["box"]
    cap = [o["box"] for o in page["others"] if o["kind"] == "caption"][0]
    with open(out, "w") as fh:
        for box in ([x + 3, y - 2, w, h], cap):
            fh.write(mol + "> <page>\\n0\\n\\n> <box>\\n%%d %%d %%d %%d\\n\\n$$$$\\n" %% tuple(box))
else:
    out = args[args.index("-O") + 1]
    for img in args[args.index("-j") + 2:]:
        open(os.path.join(out, os.path.splitext(os.path.basename(img))[0] + ".mol"), "w").write(mol)
"""

BENCH = os.path.join(os.path.dirname(SOURCE), "shared", "bench")


@unittest.skipUnless(HAVE_RDKIT and HAVE_FONT and os.path.exists(os.path.join(BENCH, "tools", "score.py")),
                     "needs RDKit, PIL, the Liberation fonts and the benchmark's scorer")
class ScoreTest(unittest.TestCase):
    def test_figures_from_a_stub_recognizer(self):
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        out = os.path.join(tmp, "pages")
        truth = generate(out, "--seed", "7")
        # One structure of the page is ethanol, so exactly one InChI matches.
        page = truth["pages"][0]
        page["structures"][0]["smiles"] = "CCO"
        with open(os.path.join(out, "truth.json"), "w") as fh:
            json.dump(truth, fh)
        mol = os.path.join(tmp, "ethanol.mol")
        with open(mol, "w") as fh:
            fh.write(ETHANOL_V3000)
        fake = os.path.join(tmp, "zelka")
        with open(fake, "w") as fh:
            fh.write(FAKE_ZELKA % {"python": sys.executable, "truth": os.path.join(out, "truth.json"), "mol": mol})
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
        result = os.path.join(tmp, "figures.json")
        with contextlib.redirect_stdout(io.StringIO()):
            pages.main(["score", "--pages", out, "--zelka", fake, "--bench", BENCH, "--work",
                        os.path.join(tmp, "work"), "--jobs", "1", "--json", result])
        with open(result) as fh:
            figures = json.load(fh)["groups"]["all"]
        self.assertEqual(figures["structures"], 2)
        self.assertEqual(figures["found_pct"], "50.0")
        self.assertEqual(figures["no_structure_pct"], "50.0")
        self.assertEqual(figures["exact_found_pct"], "100.0")
        self.assertEqual(figures["single_exact_found_pct"], "100.0")
        self.assertEqual(figures["single_exact_all_pct"], "50.0")


if __name__ == "__main__":
    unittest.main()
