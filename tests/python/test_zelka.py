"""The zelka Python package as a user meets it: recognition from a path, PNG
bytes and pixel arrays, errors with the library's texts, label modes,
threads, RDKit conversion and the installed package.

Run by ctest (tests/python/CMakeLists.txt) with PYTHONPATH at the built
package; ZELKA_TEST_DATA_DIR names the test pictures.  Tests that need numpy
or RDKit skip when they are missing.
"""
import ctypes
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import zelka

DATA = os.environ.get("ZELKA_TEST_DATA_DIR", os.path.join(os.path.dirname(__file__), "..", "data"))
PICTURES = os.path.join(DATA, "recognition")

try:
    import numpy
except ImportError:
    numpy = None
try:
    from rdkit import Chem, RDLogger

    RDLogger.DisableLog("rdApp.*")
except ImportError:
    Chem = None


def picture(name):
    return os.path.join(PICTURES, name + ".png")


def body(molfile):
    """The molfile without its header's date line."""
    lines = molfile.split("\n")
    return "\n".join(lines[:1] + lines[2:])


def counts(molfile):
    return next(l for l in molfile.splitlines() if l.startswith("M  V30 COUNTS"))


def hexagon(width=160, height=150, radius=45, thickness=1):
    """A drawn six-ring as grey pixels, row-major, 255 white."""
    img = bytearray([255]) * (width * height)
    cx, cy = width / 2, height / 2
    pts = [(cx + radius * math.cos(math.pi / 3 * k + math.pi / 6),
            cy + radius * math.sin(math.pi / 3 * k + math.pi / 6)) for k in range(6)]
    for k in range(6):
        (x0, y0), (x1, y1) = pts[k], pts[(k + 1) % 6]
        for i in range(201):
            x, y = x0 + (x1 - x0) * i / 200, y0 + (y1 - y0) * i / 200
            for dx in range(-thickness, thickness + 1):
                for dy in range(-thickness, thickness + 1):
                    img[int(y + dy) * width + int(x + dx)] = 0
    return img, width, height


class Recognition(unittest.TestCase):
    def setUp(self):
        self.rec = zelka.Recognizer()

    def tearDown(self):
        self.rec.close()

    def test_path_bytes_and_pathlike_give_the_same_molfile(self):
        path = picture("benzene")
        text = self.rec.recognize(path)
        self.assertTrue(text.startswith("\n  -ZELKA- "))
        self.assertTrue(text.endswith("M  END\n"))
        self.assertEqual(counts(text), "M  V30 COUNTS 6 6 0 0 0")
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(body(self.rec.recognize(data)), body(text))
        self.assertEqual(body(self.rec.recognize(bytearray(data))), body(text))
        self.assertEqual(body(self.rec.recognize(pathlib.Path(path))), body(text))
        self.assertEqual(body(self.rec.recognize(os.fsencode(path))), body(text))

    def test_pixel_buffers_flat_and_two_dimensional(self):
        img, w, h = hexagon()
        flat = self.rec.recognize_array(bytes(img), w, h)
        self.assertEqual(counts(flat), "M  V30 COUNTS 6 6 0 0 0")
        grid = memoryview(bytes(img)).cast("B", (h, w))
        self.assertEqual(body(self.rec.recognize_array(grid)), body(flat))
        self.assertEqual(body(self.rec.recognize_array(grid, w, h)), body(flat))

    @unittest.skipIf(numpy is None, "numpy is not installed")
    def test_numpy_arrays_including_views(self):
        img, w, h = hexagon()
        a = numpy.frombuffer(bytes(img), dtype=numpy.uint8).reshape(h, w)
        expected = body(self.rec.recognize_array(bytes(img), w, h))
        self.assertEqual(body(self.rec.recognize_array(a)), expected)
        # A strided view (every other column of a wider array) is read in
        # its logical order.
        wide = numpy.full((h, 2 * w), 7, dtype=numpy.uint8)
        wide[:, ::2] = a
        self.assertEqual(body(self.rec.recognize_array(wide[:, ::2])), expected)
        with self.assertRaises(TypeError):
            self.rec.recognize_array(a.astype(numpy.float32))

    def test_bad_pixel_buffers(self):
        with self.assertRaises(ValueError):
            self.rec.recognize_array(b"\xff" * 10)            # flat without a size
        with self.assertRaises(ValueError):
            self.rec.recognize_array(b"\xff" * 10, 3, 3)      # wrong size
        with self.assertRaises(ValueError):
            self.rec.recognize_array(memoryview(b"\xff" * 6).cast("B", (2, 3)), 2, 3)
        with self.assertRaises(TypeError):
            self.rec.recognize_array(memoryview(b"\0" * 8).cast("i"), 2, 1)

    def test_failures_carry_the_library_text(self):
        missing = os.path.join(tempfile.gettempdir(), "zelka-no-such-picture.png")
        with self.assertRaises(zelka.RecognitionError) as e:
            self.rec.recognize(missing)
        self.assertEqual(e.exception.message, "FileNotFoundException: can't open file " + missing)
        with tempfile.NamedTemporaryFile(suffix=".png") as f:
            f.write(b"not a picture at all")
            f.flush()
            with self.assertRaises(zelka.RecognitionError) as e:
                self.rec.recognize(f.name)
            self.assertEqual(str(e.exception), "LogicException: Unknown image format")
        with self.assertRaises(zelka.RecognitionError) as e:
            self.rec.recognize_array(b"\xff" * 40000, 40000, 1)
        self.assertTrue(e.exception.message.startswith("LogicException: Image is too large"), e.exception.message)
        # The recognizer is still usable afterwards.
        self.assertEqual(counts(self.rec.recognize(picture("benzene"))), "M  V30 COUNTS 6 6 0 0 0")

    def test_closed_recognizer_refuses(self):
        self.rec.close()
        self.rec.close()  # twice is fine
        with self.assertRaises(zelka.RecognitionError) as e:
            self.rec.recognize(picture("benzene"))
        self.assertEqual(str(e.exception), "Recognizer is closed")

    def test_log_lines_reach_the_callable(self):
        lines = []
        with zelka.Recognizer(log=lines.append) as rec:
            rec.recognize(picture("propene"))
        self.assertTrue(lines)
        self.assertTrue(all(isinstance(l, str) and l.endswith("\n") for l in lines))
        self.assertTrue(any("Recognition finished" in l for l in lines))


class Settings(unittest.TestCase):
    def test_options_are_checked_by_the_library(self):
        with self.assertRaises(zelka.RecognitionError) as e:
            zelka.Recognizer(config=7)
        self.assertEqual(e.exception.message, "LogicException: Invalid config number")
        with self.assertRaises(zelka.RecognitionError) as e:
            zelka.Recognizer(labels="fancy")
        self.assertIn("Invalid label mode 'fancy'", e.exception.message)
        with self.assertRaises(ValueError):
            zelka.Recognizer(binarization=300)
        with self.assertRaises(TypeError):
            zelka.Recognizer(log="stdout")
        self.assertEqual(zelka.configs_count, 5)

    def test_every_configuration_filter_and_level_recognizes(self):
        for config in range(zelka.configs_count):
            for filter in (None, "blur", "sharp", "none"):
                with self.subTest(config=config, filter=filter):
                    with zelka.Recognizer(config=config, filter=filter, binarization=190) as rec:
                        self.assertTrue(rec.recognize(picture("cyclohexane")).endswith("M  END\n"))

    def test_profiles(self):
        with zelka.Recognizer() as rec:
            self.assertEqual(rec.profile, "standard")
            standard = rec.recognize(picture("benzene"))
            rec.profile = "classic"
            self.assertEqual(rec.profile, "classic")
            classic = rec.recognize(picture("benzene"))
            counts = lambda text: [l for l in text.splitlines() if "COUNTS" in l]
            self.assertEqual(counts(classic), counts(standard))
            with self.assertRaises(zelka.RecognitionError) as e:
                rec.profile = "newest"
            self.assertIn("Unknown profile 'newest'", e.exception.message)
            self.assertEqual(rec.profile, "classic")
        self.assertEqual(zelka.recognize(picture("benzene"), profile="classic"), classic)
        with self.assertRaises(zelka.RecognitionError):
            zelka.Recognizer(profile="Classic")

    def test_read_gives_the_molfile_with_its_confidence(self):
        with zelka.Recognizer() as rec:
            result = rec.read(picture("benzene"))
            self.assertEqual(body(result.molfile), body(rec.recognize(picture("benzene"))))
            self.assertGreater(result.confidence, 0.0)
            self.assertLessEqual(result.confidence, 1.0)
            self.assertTrue(result.variant)
            self.assertIn("zelka confidence %.3f" % result.confidence, result.molfile)
            with open(picture("benzene"), "rb") as f:
                self.assertEqual(rec.read(f.read()).confidence, result.confidence)
            with self.assertRaises(zelka.RecognitionError):
                rec.read(b"not a picture")

    def test_label_modes(self):
        with zelka.Recognizer(labels="expand") as rec:
            self.assertEqual(rec.labels, "expand")
            expanded = rec.recognize(picture("benzene"))
            rec.labels = "sgroups"
            self.assertEqual(rec.labels, "sgroups")
            with self.assertRaises(zelka.RecognitionError):
                rec.labels = "Text"
            self.assertEqual(rec.labels, "sgroups")
            rec.labels = "text"
            text = rec.recognize(picture("benzene"))
        # No labels in this drawing: the modes agree.
        self.assertEqual(body(expanded), body(text))
        self.assertEqual(zelka.LABEL_MODES, ("text", "expand", "sgroups"))

    def test_one_shot_function(self):
        text = zelka.recognize(picture("propene"), labels="sgroups")
        self.assertEqual(counts(text), "M  V30 COUNTS 3 2 0 0 0")


try:
    from PIL import Image
except ImportError:
    Image = None

FORMATS = os.path.join(DATA, "formats")


class Formats(unittest.TestCase):
    """Pictures in every format, as files, bytes, arrays and PIL images, and
    read() with its SMILES."""

    def setUp(self):
        self.rec = zelka.Recognizer()

    def tearDown(self):
        self.rec.close()

    def test_every_format_from_a_path_and_from_bytes(self):
        for name in sorted(os.listdir(FORMATS)):
            with self.subTest(name=name):
                path = os.path.join(FORMATS, name)
                self.assertEqual(counts(self.rec.recognize(path)), "M  V30 COUNTS 6 6 0 0 0")
                with open(path, "rb") as f:
                    data = f.read()
                self.assertEqual(counts(self.rec.recognize(data)), "M  V30 COUNTS 6 6 0 0 0")
                self.assertEqual(counts(self.rec.recognize(memoryview(data))), "M  V30 COUNTS 6 6 0 0 0")
        with self.assertRaises(zelka.RecognitionError) as e:
            self.rec.recognize(bytearray(b"CC(=O)O"))
        self.assertEqual(e.exception.message, "LogicException: Unknown image format")

    def test_profile_chooses_the_label_mode_unless_one_is_given(self):
        drawing = os.path.join(DATA, "python", "methoxybenzene.png")
        self.assertEqual(self.rec.labels, "sgroups")
        self.assertIn("LABEL=MeO", self.rec.recognize(drawing))
        self.rec.profile = "classic"
        self.assertEqual(self.rec.labels, "text")
        self.assertIn(" MeO ", self.rec.recognize(drawing))
        self.rec.profile = "standard"
        self.assertIn("LABEL=MeO", self.rec.read(drawing).molfile)
        with zelka.Recognizer(labels="text") as rec:
            self.assertIn(" MeO ", rec.recognize(drawing))
            self.assertIn(" MeO ", rec.read(drawing).molfile, "read() keeps the mode it was given")

    @unittest.skipIf(Chem is None, "RDKit is not installed (Debian: python3-rdkit)")
    def test_read_gives_the_smiles_of_the_expanded_labels(self):
        drawing = os.path.join(DATA, "python", "methoxybenzene.png")
        for labels in ("text", "expand", "sgroups", None):
            with self.subTest(labels=labels), zelka.Recognizer(labels=labels) as rec:
                result = rec.read(drawing)
                self.assertEqual(result.smiles(), "COc1ccccc1")
                self.assertTrue(0 <= result.confidence <= 1)
                self.assertTrue(result.variant)
                self.assertEqual(result.pages, 1)
                self.assertEqual(rec.labels, labels or "sgroups")
        for name in sorted(os.listdir(FORMATS)):
            with self.subTest(name=name):
                self.assertEqual(self.rec.read(os.path.join(FORMATS, name)).smiles(), "c1ccccc1")

    @unittest.skipIf(Image is None or numpy is None, "PIL or numpy is not installed")
    def test_pil_images_and_colour_arrays(self):
        expected = body(self.rec.recognize(picture("benzene")))
        image = Image.open(picture("benzene"))
        self.assertEqual(body(self.rec.recognize(image)), expected)
        for mode in ("L", "RGBA", "CMYK", "LA"):
            with self.subTest(mode=mode):
                self.assertEqual(counts(self.rec.recognize(image.convert(mode))), "M  V30 COUNTS 6 6 0 0 0")
        palette = image.convert("P", palette=Image.ADAPTIVE, colors=256)
        self.assertEqual(counts(self.rec.recognize(palette)), "M  V30 COUNTS 6 6 0 0 0")
        rgb = numpy.asarray(image.convert("RGB"))
        self.assertEqual(body(self.rec.recognize(rgb)), expected)
        rgba = numpy.dstack([rgb, numpy.full(rgb.shape[:2], 255, numpy.uint8)])
        self.assertEqual(body(self.rec.recognize(rgba)), expected)
        # Fully transparent ink is white: nothing is left to read.
        clear = rgba.copy()
        clear[:, :, 3] = 0
        self.assertEqual(counts(self.rec.recognize(clear)), "M  V30 COUNTS 0 0 0 0 0")
        self.assertEqual(body(self.rec.recognize(numpy.asarray(image.convert("L")))), expected)
        with self.assertRaises(TypeError):
            self.rec.recognize(rgb.astype(numpy.float32))

    @unittest.skipIf(Image is None, "PIL is not installed")
    def test_pages_of_a_tiff(self):
        pages = [Image.open(picture(n)).convert("L") for n in ("benzene", "propene")]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "two.tif")
            pages[0].save(path, save_all=True, append_images=pages[1:], compression="tiff_lzw")
            first = self.rec.read(path)
            self.assertEqual(first.pages, 2)
            self.assertEqual(counts(first.molfile), "M  V30 COUNTS 6 6 0 0 0")
            self.assertEqual(counts(self.rec.recognize(path, page=1)), "M  V30 COUNTS 3 2 0 0 0")
            with self.assertRaises(zelka.RecognitionError) as e:
                self.rec.recognize(path, page=2)
            self.assertEqual(e.exception.message, "LogicException: Page 2 is out of range (the file has 2 pages)")


class Overlay(unittest.TestCase):
    EXAMPLES = os.path.join(DATA, "..", "..", "examples")

    def test_geometry_is_in_the_pictures_pixels_and_numbered_as_the_molfile(self):
        with zelka.Recognizer() as rec:
            molfile = rec.recognize(os.path.join(self.EXAMPLES, "toluene-cf3.png"))
            g = rec.geometry()
        self.assertEqual(counts(molfile), "M  V30 COUNTS %d %d 0 0 0" % (len(g["atoms"]), len(g["bonds"])))
        self.assertTrue(all(0 < a["x"] < 400 and 0 < a["y"] < 300 for a in g["atoms"]), g["atoms"])
        self.assertEqual(sorted(l["text"] for l in g["labels"]), ["F", "F", "F"])
        for i, label in enumerate(g["labels"]):
            self.assertEqual(g["atoms"][label["atom"]]["label"], i)
        x, y, w, h = g["drawing"]
        self.assertTrue(0 <= x and x + w <= 400 and 0 <= y and y + h <= 300 and w > 200, g["drawing"])
        lines = molfile.splitlines()
        bond_lines = [l.split()[3:6] for l in lines[lines.index("M  V30 BEGIN BOND") + 1:lines.index("M  V30 END BOND")]]
        self.assertEqual(bond_lines, [[str(b["order"]), str(b["begin"] + 1), str(b["end"] + 1)] for b in g["bonds"]])

    def test_overlay_svg_embeds_the_picture_and_marks_what_was_read(self):
        path = os.path.join(self.EXAMPLES, "acetic-acid.png")
        with open(path, "rb") as f:
            png = f.read()
        with tempfile.TemporaryDirectory() as tmp, zelka.Recognizer() as rec:
            out = os.path.join(tmp, "read.svg")
            svg = rec.overlay(path, out)
            with open(out, encoding="utf-8") as f:
                self.assertEqual(f.read(), svg)
            self.assertEqual(rec.overlay(png), svg, "bytes and path give the same overlay")
            g = rec.geometry()
            with self.assertRaises(ValueError):
                rec.overlay(path, os.path.join(tmp, "read.png"))
            for bad in (bytearray(b"not a picture at all"), os.path.join(tmp, "missing.png"), __file__):
                with self.assertRaises(zelka.RecognitionError):
                    rec.overlay(bad)
        import base64
        self.assertIn('xlink:href="data:image/png;base64,%s"' % base64.b64encode(png).decode(), svg)
        self.assertIn('viewBox="0 0 400 300"', svg)
        self.assertEqual(svg.count('class="atom"'), len(g["atoms"]))
        self.assertEqual(svg.count('class="bond order2"'), 2 * sum(b["order"] == 2 for b in g["bonds"]))
        self.assertEqual(svg.count('class="structure"'), 1)
        # The methyl's line end is marked as a bond end without label.
        self.assertEqual(svg.count('class="free-end"'), 1)


class Threads(unittest.TestCase):
    NAMES = ["benzene", "biphenyl", "cyclohexane", "decalin", "naphthalene", "propene", "spiro", "isobutane",
             "../python/methoxybenzene"]

    def test_one_recognizer_per_thread_matches_one_thread(self):
        # Labels are expanded on every thread at once.
        with zelka.Recognizer(labels="expand") as rec:
            expected = {n: body(rec.recognize(picture(n))) for n in self.NAMES}
        results, errors = {}, []

        def work(names):
            try:
                with zelka.Recognizer(labels="expand") as rec:
                    for _ in range(3):
                        for n in names:
                            results.setdefault(n, set()).add(body(rec.recognize(picture(n))))
            except Exception as e:  # reported below
                errors.append(e)

        threads = [threading.Thread(target=work, args=(self.NAMES[i::4],)) for i in range(4)]
        threads += [threading.Thread(target=work, args=(self.NAMES,)) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        self.assertEqual({n: s for n, s in results.items()}, {n: {expected[n]} for n in self.NAMES})

    def test_a_recognizer_busy_on_another_thread_refuses(self):
        entered, release = threading.Event(), threading.Event()

        def log(line):
            # Hold the first recognition inside the library.
            if not entered.is_set():
                entered.set()
                release.wait(10)

        rec = zelka.Recognizer(log=log)
        outcome = []
        t = threading.Thread(target=lambda: outcome.append(rec.recognize(picture("benzene"))))
        t.start()
        try:
            self.assertTrue(entered.wait(10))
            with self.assertRaises(zelka.RecognitionError) as e:
                rec.recognize(picture("propene"))
            self.assertIn("in use", str(e.exception))
            with self.assertRaises(zelka.RecognitionError):
                rec.close()
        finally:
            release.set()
            t.join()
        # The held call finished normally and the recognizer works on.
        self.assertEqual(len(outcome), 1)
        self.assertEqual(counts(outcome[0]), "M  V30 COUNTS 6 6 0 0 0")
        self.assertEqual(counts(rec.recognize(picture("propene"))), "M  V30 COUNTS 3 2 0 0 0")
        rec.close()


TEXT_MODE_METHANOL = """
  -ZELKA- 01012400002D

  0  0  0  0  0  0  0  0  0  0  0 V3000
M  V30 BEGIN CTAB
M  V30 COUNTS 2 1 0 0 0
M  V30 BEGIN ATOM
M  V30 1 O 0.000000 0.000000 0 0
M  V30 2 CH3 1.000000 0.000000 0 0
M  V30 END ATOM
M  V30 BEGIN BOND
M  V30 1 1 1 2
M  V30 END BOND
M  V30 END CTAB
M  END
"""


@unittest.skipIf(Chem is None, "RDKit is not installed (Debian: python3-rdkit)")
class RDKit(unittest.TestCase):
    def test_recognized_molecules_convert(self):
        for name, smiles in [("benzene", "C1=CC=CC=C1"), ("propene", "C=CC"), ("isobutane", "CC(C)C")]:
            with self.subTest(name=name):
                for mode in zelka.LABEL_MODES:
                    mol = zelka.to_rdkit(zelka.recognize(picture(name), labels=mode))
                    self.assertEqual(Chem.MolToSmiles(mol), Chem.CanonSmiles(smiles))

    def test_a_drawn_label_reaches_rdkit_as_its_atoms(self):
        # Anisole with its methoxy group drawn as the label "MeO".
        drawing = os.path.join(DATA, "python", "methoxybenzene.png")
        with zelka.Recognizer(labels="text") as rec:
            text = rec.recognize(drawing)
            self.assertIn(" MeO ", text)
            with self.assertRaises(ValueError):
                zelka.to_rdkit(text)
            rec.labels = "expand"
            expanded = zelka.to_rdkit(rec.recognize(drawing))
            rec.labels = "sgroups"
            grouped = zelka.to_rdkit(rec.recognize(drawing))
        for mol in (expanded, grouped):
            self.assertEqual(Chem.MolToSmiles(mol), Chem.CanonSmiles("COc1ccccc1"))
        self.assertEqual(len(Chem.GetMolSubstanceGroups(expanded)), 0)
        groups = Chem.GetMolSubstanceGroups(grouped)
        self.assertEqual(len(groups), 1)
        self.assertEqual(groups[0].GetProp("TYPE"), "SUP")
        self.assertEqual(groups[0].GetProp("LABEL"), "MeO")
        self.assertEqual(len(groups[0].GetAtoms()), 2)
        self.assertEqual(len(groups[0].GetBonds()), 1)

    def test_acids_written_as_text_reach_the_toolkits_as_molecules(self):
        # An acid's formula written beside the drawing
        # (tests/data/recognition/meaning) is its own molecule of atoms and
        # bonds in every mode that RDKit reads, its name (TsOH) is not; Open
        # Babel reads the same file, where it is installed.
        obabel = shutil.which("obabel")
        cases = [("aniline-h2so4", "Nc1ccccc1.OS(=O)(=O)O"),
                 ("aniline-ch3so3h", "Nc1ccccc1.CS(=O)(=O)O"),
                 ("cyclohexane-2hno3", "C1CCCCC1.O[N+](=O)[O-].O[N+](=O)[O-]"),
                 ("aniline-tsoh", "Nc1ccccc1")]
        for name, smiles in cases:
            for mode in ("expand", "sgroups"):
                with self.subTest(name=name, mode=mode):
                    written = zelka.recognize(os.path.join(PICTURES, "meaning", name + ".png"), labels=mode)
                    mol = Chem.MolFromMolBlock(written)
                    self.assertIsNotNone(mol, written)
                    self.assertEqual(Chem.MolToSmiles(mol), Chem.CanonSmiles(smiles))
                    if obabel:
                        out = subprocess.run([obabel, "-imol", "-osmi"], input=written, capture_output=True,
                                             text=True)
                        read = out.stdout.split()
                        self.assertTrue(read, out.stderr)
                        self.assertEqual(Chem.CanonSmiles(read[0]), Chem.CanonSmiles(smiles))

    def test_a_bracket_counted_by_a_letter_reaches_the_toolkits_as_a_repeat_unit(self):
        # (CH2)n drawn between a ring and an OH: RDKit reads the repeat
        # unit round the CH2 with its letter; Open Babel reads the molecule.
        obabel = shutil.which("obabel")
        for mode in ("expand", "sgroups"):
            with self.subTest(mode=mode):
                written = zelka.recognize(os.path.join(PICTURES, "meaning", "phenyl-ch2n-oh.png"), labels=mode)
                mol = Chem.MolFromMolBlock(written)
                self.assertIsNotNone(mol, written)
                self.assertEqual(Chem.MolToSmiles(mol), Chem.CanonSmiles("OCc1ccccc1"))
                units = [g for g in Chem.GetMolSubstanceGroups(mol) if g.GetProp("TYPE") == "SRU"]
                self.assertEqual(len(units), 1)
                self.assertEqual(units[0].GetProp("LABEL"), "n")
                self.assertEqual(units[0].GetProp("CONNECT"), "HT")
                (atom,) = units[0].GetAtoms()
                self.assertEqual(mol.GetAtomWithIdx(atom).GetSymbol(), "C")
                self.assertEqual(len(units[0].GetBonds()), 2)
                if obabel:
                    out = subprocess.run([obabel, "-imol", "-osmi"], input=written, capture_output=True, text=True)
                    read = out.stdout.split()
                    self.assertTrue(read, out.stderr)
                    self.assertEqual(Chem.CanonSmiles(read[0]), Chem.CanonSmiles("OCc1ccccc1"))

    def test_label_text_atoms_are_refused_with_a_hint(self):
        with self.assertRaises(ValueError) as e:
            zelka.to_rdkit(TEXT_MODE_METHANOL)
        self.assertIn("labels='expand'", str(e.exception))
        with self.assertRaises(ValueError) as e:
            zelka.to_rdkit("garbage")
        self.assertNotIn("labels=", str(e.exception))


def ring_molfile(symbols, ring, other=()):
    """A text-mode molfile: atoms on a circle, `ring` bonds aromatic (type 4),
    `other` as (type, a, b); atom indexes from 0."""
    bonds = [(4, a, b) for a, b in ring] + list(other)
    lines = ["", "  -ZELKA- 01012400002D", "", "  0  0  0  0  0  0  0  0  0  0  0 V3000",
             "M  V30 BEGIN CTAB", "M  V30 COUNTS %d %d 0 0 0" % (len(symbols), len(bonds)), "M  V30 BEGIN ATOM"]
    for k, sym in enumerate(symbols):
        a = 2 * math.pi * k / len(symbols)
        lines.append("M  V30 %d %s %f %f 0 0" % (k + 1, sym, math.cos(a), math.sin(a)))
    lines += ["M  V30 END ATOM", "M  V30 BEGIN BOND"]
    lines += ["M  V30 %d %d %d %d" % (k + 1, t, a + 1, b + 1) for k, (t, a, b) in enumerate(bonds)]
    lines += ["M  V30 END BOND", "M  V30 END CTAB", "M  END", ""]
    return "\n".join(lines)


def bond_types(molfile):
    lines = molfile.splitlines()
    block = lines[lines.index("M  V30 BEGIN BOND") + 1:lines.index("M  V30 END BOND")]
    return [l.split()[3] for l in block]


FIVE = [(0, 1), (1, 2), (2, 3), (3, 4), (4, 0)]
SIX = [(0, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 0)]


@unittest.skipIf(Chem is None, "RDKit is not installed (Debian: python3-rdkit)")
@unittest.skipUnless(os.environ.get("ZELKA_BUILD_DIR") and
                     os.path.exists(os.path.join(os.environ.get("ZELKA_BUILD_DIR", ""), "tools", "molfile_labels")),
                     "needs the build directory's molfile_labels (run through ctest)")
class AromaticSystems(unittest.TestCase):
    """Rings drawn with circles, every ring bond aromatic, rewritten by the
    library's writer in the expanding modes: RDKit reads each with its
    default sanitization, as the molecule a chemist reads in the drawing,
    also where the drawn ring has no Kekulé structure without an H."""
    CASES = [
        ("benzene", ["C"] * 6, SIX, (), "c1ccccc1"),
        ("pyrrole drawn with N", ["N", "C", "C", "C", "C"], FIVE, (), "c1cc[nH]c1"),
        ("pyrrole drawn with NH", ["NH", "C", "C", "C", "C"], FIVE, (), "c1cc[nH]c1"),
        ("imidazole drawn with two N", ["N", "C", "N", "C", "C"], FIVE, (), "c1c[nH]cn1"),
        ("thiophene", ["S", "C", "C", "C", "C"], FIVE, (), "c1ccsc1"),
        ("furan with a methyl label", ["O", "C", "C", "C", "C", "CH3"], FIVE, [(1, 1, 5)], "Cc1ccco1"),
        ("2-pyridone drawn with N", ["N", "C", "C", "C", "C", "C", "O"], SIX, [(2, 1, 6)], "O=c1cccc[nH]1"),
        ("pyridinium", ["N\\S1+", "C", "C", "C", "C", "C", "CH3"], SIX, [(1, 0, 6)], "C[n+]1ccccc1"),
        ("isoquinoline", ["N", "C", "C", "C", "C", "C", "C", "C", "C", "C"],
         SIX + [(2, 6), (6, 7), (7, 8), (8, 9), (9, 3)], (), "c1ccc2cnccc2c1"),
        # Parenthesised labels on a ring.
        ("tert-butylbenzene", ["C"] * 6 + ["C(CH3)3"], SIX, [(1, 0, 6)], "CC(C)(C)c1ccccc1"),
        ("benzoic acid", ["C"] * 6 + ["C(=O)OH"], SIX, [(1, 0, 6)], "O=C(O)c1ccccc1"),
        # A fused thiazole whose other ring was not seen as aromatic: one
        # carbon keeps single bonds, but the file reads.
        ("fused thiazole", ["S", "C", "C", "N", "C", "C"], FIVE, [(1, 3, 5), (1, 2, 5)], None),
    ]

    def rewrite(self, text, mode):
        tool = os.path.join(os.environ["ZELKA_BUILD_DIR"], "tools", "molfile_labels")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "in.mol")
            with open(path, "w") as fh:
                fh.write(text)
            return subprocess.run([tool, mode, path], check=True, capture_output=True, text=True).stdout

    def test_rdkit_reads_every_aromatic_system(self):
        for name, symbols, ring, other, smiles in self.CASES:
            for mode in ("expand", "sgroups"):
                with self.subTest(name=name, mode=mode):
                    written = self.rewrite(ring_molfile(symbols, ring, other), mode)
                    self.assertNotIn("4", bond_types(written))
                    mol = Chem.MolFromMolBlock(written)
                    self.assertIsNotNone(mol, written)
                    if smiles is not None:
                        self.assertEqual(Chem.MolToSmiles(mol), Chem.CanonSmiles(smiles))


def tool(name):
    return os.path.join(os.environ.get("ZELKA_BUILD_DIR", ""), "tools", name)


def labelled_methyl(label, mode):
    """A methyl with a label atom of that text, as zelka's text mode writes
    it, rewritten by the build's molfile_labels in that mode."""
    text = "\n".join(["", "  -ZELKA- 01012400002D", "", "  0  0  0  0  0  0  0  0  0  0  0 V3000",
                      "M  V30 BEGIN CTAB", "M  V30 COUNTS 2 1 0 0 0", "M  V30 BEGIN ATOM",
                      "M  V30 1 C 0 0 0 0", "M  V30 2 %s 1 0 0 0" % label, "M  V30 END ATOM",
                      "M  V30 BEGIN BOND", "M  V30 1 1 1 2", "M  V30 END BOND", "M  V30 END CTAB",
                      "M  END", ""])
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "in.mol")
        with open(path, "w") as fh:
            fh.write(text)
        return subprocess.run([tool("molfile_labels"), mode, path], check=True, capture_output=True,
                              text=True).stdout


@unittest.skipIf(Chem is None, "RDKit is not installed (Debian: python3-rdkit)")
@unittest.skipUnless(os.path.exists(tool("molfile_labels")), "needs the build directory's molfile_labels (ctest)")
class Abbreviations(unittest.TestCase):
    """Every built-in abbreviation and whole label, read by the library's own
    SMILES reader and written by its expanding modes on a methyl, is the
    molecule RDKit reads from methyl plus the entry's SMILES."""

    def expand(self, label, mode="expand"):
        return labelled_methyl(label, mode)

    def test_every_table_entry_round_trips_through_rdkit(self):
        table = subprocess.run([tool("molfile_labels"), "--table"], check=True, capture_output=True,
                               text=True).stdout.split("\n")
        entries = [line.split() for line in table if line.strip()]
        self.assertIn(["Boc", "C(=O)OC(C)(C)C"], entries)
        for name, smiles in entries:
            with self.subTest(name=name):
                expected = Chem.MolFromSmiles("C" + smiles)
                self.assertIsNotNone(expected, "RDKit cannot read the entry's SMILES")
                for mode in ("expand", "sgroups"):
                    mol = Chem.MolFromMolBlock(self.expand(name, mode))
                    self.assertIsNotNone(mol)
                    self.assertEqual(Chem.MolToSmiles(mol), Chem.MolToSmiles(expected))

    def test_own_abbreviations_add_and_override(self):
        drawing = os.path.join(DATA, "python", "methoxybenzene.png")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "mine.txt")
            with open(path, "w") as fh:
                fh.write("# Me as ethyl, to see it win over the built-in one\nMe  CC\n")
            for own in (path, pathlib.Path(path), {"Me": "CC"}):
                with self.subTest(own=own):
                    with zelka.Recognizer(labels="expand", abbreviations=own) as rec:
                        mol = zelka.to_rdkit(rec.recognize(drawing))
                    self.assertEqual(Chem.MolToSmiles(mol), Chem.CanonSmiles("CCOc1ccccc1"))
            with zelka.Recognizer(labels="expand") as rec:
                self.assertEqual(Chem.MolToSmiles(zelka.to_rdkit(rec.recognize(drawing))),
                                 Chem.CanonSmiles("COc1ccccc1"))
            with open(path, "w") as fh:
                fh.write("Me CC\nXy C1CC\n")
            with self.assertRaises(zelka.RecognitionError) as e:
                zelka.Recognizer(abbreviations=path)
            self.assertIn("Abbreviations line 2", e.exception.message)
            with self.assertRaises(zelka.RecognitionError) as e:
                zelka.Recognizer(abbreviations=os.path.join(d, "missing.txt"))
            with self.assertRaises(zelka.RecognitionError):
                zelka.Recognizer(abbreviations={"Me": "C C"})


class Pages(unittest.TestCase):
    """Every structure of a page, each a Result with its box; PDF pages."""

    PAGE = os.path.join(DATA, "pages", "page.png")
    # Where tests/data/pages/make_page.py drew them (the salt beside the
    # first may widen its box).
    BOXES = [(120, 300, 352, 138), (760, 300, 261, 200), (420, 820, 384, 205)]

    def setUp(self):
        self.rec = zelka.Recognizer()
        self.addCleanup(self.rec.close)

    def assertNear(self, box, truth):
        x0, y0 = max(box[0], truth[0]), max(box[1], truth[1])
        x1 = min(box[0] + box[2], truth[0] + truth[2])
        y1 = min(box[1] + box[3], truth[1] + truth[3])
        inter = max(0, x1 - x0) * max(0, y1 - y0)
        self.assertGreaterEqual(inter / (box[2] * box[3] + truth[2] * truth[3] - inter), 0.8, (box, truth))

    def test_structures_of_a_page_with_their_boxes(self):
        page = self.rec.read(self.PAGE, all=True)
        self.assertEqual(3, len(page.structures))
        for s, truth in zip(page.structures, self.BOXES):
            self.assertIsInstance(s, zelka.Result)
            self.assertNear(s.box, truth)
            self.assertEqual(0, s.page)
            self.assertGreater(s.confidence, 0)
        self.assertEqual(page.molfile, page.structures[0].molfile)
        self.assertEqual(3, len({body(s.molfile) for s in page.structures}))
        if Chem is not None:
            self.assertEqual("O=C(O)c1ccccc1O", page.structures[1].smiles())
        # Without all=True the usual reading is the one structure.
        one = self.rec.read(picture("benzene"))
        self.assertEqual(1, len(one.structures))
        self.assertEqual(body(one.molfile), body(self.rec.recognize(picture("benzene"))))
        self.assertEqual(one.box, one.structures[0].box)
        self.assertGreater(one.box[2] * one.box[3], 0)

    def test_a_pdf_reads_as_its_pictures(self):
        img2pdf = shutil.which("img2pdf")
        if img2pdf is None:
            self.skipTest("no img2pdf")
        try:
            zelka._pdf_library()
        except zelka.RecognitionError:
            self.skipTest("zelka built without poppler")
        with tempfile.TemporaryDirectory() as tmp:
            pdf = os.path.join(tmp, "two.pdf")
            subprocess.run([img2pdf, self.PAGE, picture("benzene"), "-o", pdf], check=True)
            # img2pdf makes pages of the pictures at 96 dpi.
            found = self.rec.read_document(pdf, dpi=96)
            self.assertEqual([0, 0, 0, 1], [s.page for s in found])
            png = self.rec.read(self.PAGE, all=True).structures
            for a, b in zip(found, png):
                self.assertTrue(all(abs(p - q) <= 2 for p, q in zip(a.box, b.box)), (a.box, b.box))
            self.assertEqual([1], [s.page for s in self.rec.read_document(pdf, pages=[1], dpi=96)])
            with open(pdf, "rb") as f:
                self.assertEqual(3, len(self.rec.read(f.read(), all=True, dpi=96).structures))
            with self.assertRaises(zelka.RecognitionError) as e:
                self.rec.read(pdf, page=2)
            self.assertIn("Page 2 is out of range", e.exception.message)

    @unittest.skipIf(Image is None, "PIL is not installed (Debian: python3-pil)")
    def test_a_pdf_page_renders_as_the_picture_it_holds(self):
        # Poppler blurs an embedded picture drawn at its own size by half a
        # pixel; the page must come back as the picture's own pixels.
        img2pdf = shutil.which("img2pdf")
        if img2pdf is None:
            self.skipTest("no img2pdf")
        try:
            lib = zelka._pdf_library()
        except zelka.RecognitionError:
            self.skipTest("zelka built without poppler")
        # The test page as it is (96 dpi), and set on an A4 page at 200 dpi.
        page = Image.open(self.PAGE).convert("L")
        a4 = Image.new("L", (1654, 2339), 255)
        a4.paste(page, (200, 300))
        with tempfile.TemporaryDirectory() as tmp:
            for dpi, original in ((96, page), (200, a4)):
                png = os.path.join(tmp, "page%d.png" % dpi)
                original.save(png, dpi=(dpi, dpi))
                pdf = os.path.join(tmp, "page%d.pdf" % dpi)
                subprocess.run([img2pdf, png, "-o", pdf], check=True)
                pixels, w, h = ctypes.c_void_p(), ctypes.c_int(), ctypes.c_int()
                self.assertEqual(1, lib.zelkaPdfRenderPage(pdf.encode(), 0, float(dpi), ctypes.byref(pixels),
                                                           ctypes.byref(w), ctypes.byref(h)))
                try:
                    rendered = ctypes.string_at(pixels, w.value * h.value)
                finally:
                    lib.zelkaPdfFreePixels(pixels)
                self.assertEqual(original.size, (w.value, h.value), dpi)
                stored = original.tobytes()
                off = sum(1 for a, b in zip(rendered, stored) if abs(a - b) > 8)
                self.assertLess(off, w.value * h.value // 1000, "%d dpi: pixels off by more than 8 grey levels" % dpi)


@unittest.skipIf(Chem is None, "RDKit is not installed (Debian: python3-rdkit)")
@unittest.skipUnless(os.path.exists(tool("molfile_labels")), "needs the build directory's molfile_labels (ctest)")
class Variables(unittest.TestCase):
    """Labels with R-groups and variables, on a methyl, as the expanding
    modes write them: RDKit reads each (R-group numbers as the dummy atom's
    label), the label's text survives as the S-group's name, and Open Babel
    reads the same file, where it is installed."""
    # label as the text mode spells it, RDKit's SMILES, the S-group name
    # (None: the label is an element and has none)
    CASES = [
        ("R", "*C", None),
        ("R\\S7", "[7*]C", None),
        ("NHR\\S8", "[8*]NC", "NHR8"),
        ("OR\\S11", "[11*]OC", "OR11"),
        ("CO2R", "*OC(=O)C", "CO2R"),
        ("CH2R", "*CC", "CH2R"),
        ("N(R)2", "*N(*)C", "N(R)2"),
        ("X", "*C", "X"),
        ("Q", "*C", "Q"),
        ("Ar", "*C", "Ar"),
        ("OAr", "*OC", "OAr"),
        # Primes: the same R-group atom, the text (and the number) kept in
        # the S-group's name.
        ("R'", "*C", "R'"),
        ("R''", "*C", "R''"),
        ("R\\S1'", "[1*]C", "R1'"),
        ("OR'", "*OC", "OR'"),
        # Letters that are elements stay elements.
        ("Y", "C[Y]", None),
        ("W", "C[W]", None),
    ]

    def rewrite(self, label, mode):
        return labelled_methyl(label, mode)

    def test_toolkits_read_variables_with_their_text(self):
        obabel = shutil.which("obabel")
        for label, smiles, name in self.CASES:
            for mode in ("expand", "sgroups"):
                with self.subTest(label=label, mode=mode):
                    written = self.rewrite(label, mode)
                    mol = Chem.MolFromMolBlock(written)
                    self.assertIsNotNone(mol, written)
                    self.assertEqual(Chem.MolToSmiles(mol), Chem.CanonSmiles(smiles))
                    names = [g.GetProp("LABEL") for g in Chem.GetMolSubstanceGroups(mol)]
                    self.assertEqual(names, [name] if mode == "sgroups" and name else [])
                    if obabel:
                        out = subprocess.run([obabel, "-imol", "-osmi"], input=written, capture_output=True,
                                             text=True)
                        read = out.stdout.split()
                        self.assertTrue(read, out.stderr)
                        self.assertEqual(Chem.MolFromSmiles(read[0]).GetNumAtoms(), mol.GetNumAtoms())


@unittest.skipUnless(os.environ.get("ZELKA_BUILD_DIR") and os.environ.get("ZELKA_PYTHON_DIR"),
                     "needs the build directory (run through ctest)")
class Installed(unittest.TestCase):
    def test_installed_package_finds_its_library(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", os.environ["ZELKA_BUILD_DIR"], "--prefix", prefix],
                           check=True, stdout=subprocess.DEVNULL)
            env = {k: v for k, v in os.environ.items() if k not in ("ZELKA_LIBRARY", "PYTHONPATH",
                                                                    "LD_LIBRARY_PATH")}
            env["PYTHONPATH"] = os.path.join(prefix, os.environ["ZELKA_PYTHON_DIR"])
            code = ("import sys, zelka; print(zelka.library_path); "
                    "sys.stdout.write(zelka.recognize(sys.argv[1], labels='expand'))")
            out = subprocess.run([sys.executable, "-c", code, picture("propene")], env=env, check=True,
                                 capture_output=True, text=True, cwd=prefix).stdout
            lib = out.splitlines()[0]
            self.assertTrue(os.path.realpath(lib).startswith(os.path.realpath(prefix)), lib)
            self.assertIn("M  V30 COUNTS 3 2 0 0 0", out)


if __name__ == "__main__":
    unittest.main()
