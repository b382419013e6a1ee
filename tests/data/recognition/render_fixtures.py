#!/usr/bin/python3
"""Renders the carbon-skeleton fixture drawings of the pipeline test.

Usage: /usr/bin/python3 tests/data/recognition/render_fixtures.py  (Debian python3-rdkit)
The PNGs are committed; rerun only to change the set.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "examples"))
from render import render  # noqa: E402

CASES = {
    "benzene": "C1=CC=CC=C1",
    "biphenyl": "C1=CC=C(C=C1)C2=CC=CC=C2",
    "ethynylcyclohexane": "C#CC1CCCCC1",
    "cyclohexane": "C1CCCCC1",
    "cyclohexene": "C1CCC=CC1",
    "decalin": "C1CCC2CCCCC2C1",
    "isobutane": "CC(C)C",
    "methylcyclopentane": "CC1CCCC1",
    "naphthalene": "C1=CC=C2C=CC=CC2=C1",
    "propene": "CC=C",
    "spiro": "C1CCC2(C1)CCCC2",
    "butyne": "CC#CC",
    "butadiyne": "C#CC#C",
}

# Several components: a salt's acid or ions drawn as text beside the
# molecule (the fragments test).
COMPONENTS = {
    "cyclohexane-hcl": "C1CCCCC1.Cl",
    "aniline-2hcl": "NC1=CC=CC=C1.Cl.Cl",
    "cyclohexanol-na": "OC1CCCCC1.[Na+]",
    "aniline-hcl-h2o": "NC1=CC=CC=C1.Cl.O",
}

# Salt text as a chemist writes it, with a multiplier: the atom's drawn
# label replaced (atom index, label text).
WRITTEN_SALTS = {
    "cyclohexane-3h2o": ("C1CCCCC1.O", {6: "3H<sub>2</sub>O"}),
}

# Acids of several heavy atoms written as their formula or name (the acid
# test): the lone atom's label replaced by the text.
WRITTEN_ACIDS = {
    "aniline-h2so4": ("NC1=CC=CC=C1.C", {7: "H<sub>2</sub>SO<sub>4</sub>"}),
    "aniline-ch3so3h": ("NC1=CC=CC=C1.C", {7: "CH<sub>3</sub>SO<sub>3</sub>H"}),
    "cyclohexane-2hno3": ("C1CCCCC1.C", {6: "2HNO<sub>3</sub>"}),
    "aniline-tsoh": ("NC1=CC=CC=C1.C", {7: "TsOH"}),
}

# A molecule between square brackets with a number at the closing one's
# foot (two of it, as in a salt of two bases to one acid): the number, the
# letter n of a polymer, or nothing.
BRACKETED = {
    "bracketed-aniline-2": ("NC1=CC=CC=C1", "2"),
    "bracketed-aniline-n": ("NC1=CC=CC=C1", "n"),
    "bracketed-aniline": ("NC1=CC=CC=C1", ""),
}
BRACKET_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# A bracketed part counted by a letter: (CH2)n between a ring and an OH.
REPEATS = {
    "phenyl-ch2n-oh": ("OCc1ccccc1", {1: "(CH<sub>2</sub>)<sub>n</sub>"}),
}

# Primed variables: R' and R'' on the two ends of a p-xylene.
PRIMES = {
    "r-prime-r-double-prime": ("CCc1ccc(CC)cc1", {0: "R'", 7: "R''"}),
}

# Bonds drawn across each other (adamantane's depiction crosses two) and a
# sulfone whose two S=O bonds meet in a V beside the S.
CROSSINGS_AND_LABELS = {
    "adamantane": "C1C2CC3CC1CC(C2)C3",
    "sulfolane": "C1CCS(=O)(=O)C1",
}

# Charges set small at their atom's upper right (name: SMILES, size).
CHARGES = {
    "nitrobenzene": ("[O-][N+](=O)c1ccccc1", (400, 300)),
    "pyridinium": ("C[n+]1ccccc1", (300, 240)),
    # The minus of O- a bar of a few pixels, which the network calls noise.
    "acetate": ("CC(=O)[O-]", (240, 180)),
    "pyridine-n-oxide": ("[O-][n+]1ccccc1", (240, 180)),
}

# Labels in a serif face on a 1-bit page, as scanned patents print them:
# the r of Br is shorter than the size test's letters.
SERIF_LABELS = {
    "bromoethylbenzene-serif": "BrCCc1ccccc1",
}
SERIF_FONT = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"
# A lone serif label with an upright bond beneath it, on a 1-bit page: the
# bond's stroke is about as tall and as solid as capitals are (name: SMILES).
SERIF_UPRIGHT_BOND = {
    "ethyldimethylamine-serif-upright": "CCN(C)C",
}
# A primary amine written as a bare N, its hydrogens left out as patents
# often print them (name: SMILES, drawn labels).
SERIF_BARE_AMINES = {
    "aminomethylcyclopentane-serif-n": ("NCC1CCCC1", {0: "N"}),
}
SANS_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# Labels set small on a 300 x 300 picture (name: SMILES, font, pixels): a
# ring's or an amine's N with only bonds around it, which the size test
# leaves to the graphics; serif O's that lose their thin top and bottom when
# the picture is scaled up and read as "()".
# Groups with subscripts whose digit is drawn thin enough for the size test
# to leave it to the bonds (name: SMILES, drawn labels, pixels).
SUBSCRIPTS = {
    "acetanilide-h3c": ("CC(=O)Nc1ccccc1", {0: "H<sub>3</sub>C"}, 20),
    "ethylbenzoate-h5c2": ("COC(=O)c1ccccc1", {0: "H<sub>5</sub>C<sub>2</sub>"}, 14),
    "ethylbenzoate-c2h5": ("c1ccccc1C(=O)OC", {9: "C<sub>2</sub>H<sub>5</sub>"}, 22),
}
# Two-letter abbreviations whose small second letter the size test leaves
# to the bonds (the t of Et).
ABBREVIATIONS = {
    "ethylbenzoate-et": ("COC(=O)c1ccccc1", {0: "Et"}, 20),
    "diethylaniline-et": ("CN(C)c1ccccc1", {0: "Et", 2: "Et"}, 18),
}
SANS_LABEL_FONT = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"

SMALL_LABELS = {
    "chloropyridine-small": ("Clc1ccncc1", SANS_FONT, 12),
    "hydroxyethylmorpholine-small": ("OCCN1CCOCC1", SANS_FONT, 12),
    "dimethylpyrimidinol-small-serif": ("Cc1nc(C)cc(O)n1", SERIF_FONT, 12),
    "cyclohexanedicarboxylate-small-serif": ("COC(=O)C1CCC(CC1)C(=O)OC", SERIF_FONT, 13),
    "hydroxybenzoylbenzoic-small-serif": ("O=C(O)c1ccc(cc1)C(=O)c1ccc(O)cc1", SERIF_FONT, 12),
}

# One drawing with its double bonds' second lines set at several distances
# (RDKit's offset, a share of the bond) and its labels at two sizes.
GAPS_AND_FONTS = {
    "gap-narrow-font-small": (0.08, 0.6),
    "gap-usual-font-large": (0.15, 1.3),
    "gap-wide-font-small": (0.35, 0.6),
    "gap-wide-font-large": (0.35, 1.3),
}
GAPS_AND_FONTS_SMILES = "OC(=O)C1=CCC(N)CC1"


def render_gap_font(name, smiles, offset, font, folder, size=(400, 300)):
    def gap_and_font(opts):
        opts.multipleBondOffset = offset
        opts.baseFontSize = font
        opts.minFontSize = 4
        opts.maxFontSize = 200

    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(_draw_png(smiles, size, configure=gap_and_font))


# Salt text set so tight in a bold face that the l of ClH touches the H
# (one component, barely wider than high), beside the drawing on a 1-bit
# page (name: SMILES of the drawing, text).
TOUCHING_SALT_TEXT = {
    "cyclohexane-clh-touching": ("C1CCCCC1", "ClH"),
}
BOLD_FONT = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"

# A small clip whose only label is a thin serif capital as a 1-bit scan
# prints it (name: SMILES, the labelled atom's index, its letter, the
# letter's box): too little ink for a capital height by itself.
SCANNED_LONE_LABEL = {
    "indoline-scanned-n": ("C1CC2=CC=CC=C2N1", 8, "N", (21, 19)),
}
SCAN_FONT = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf"


def _draw_png(smiles, size, labels=None, configure=None):
    """PNG bytes of the Kekulé drawing in black and white, 2-pixel lines;
    `labels` maps atom indices to the text drawn for them, `configure`
    adjusts the drawing options further."""
    from rdkit import Chem
    from rdkit.Chem import AllChem
    from rdkit.Chem.Draw import rdMolDraw2D
    mol = Chem.MolFromSmiles(smiles)
    for index, text in (labels or {}).items():
        mol.GetAtomWithIdx(index).SetProp("atomLabel", text)
    AllChem.Compute2DCoords(mol)
    Chem.Kekulize(mol, clearAromaticFlags=True)
    drawer = rdMolDraw2D.MolDraw2DCairo(*size)
    opts = drawer.drawOptions()
    opts.useBWAtomPalette()
    opts.bondLineWidth = 2
    if configure is not None:
        configure(opts)
    drawer.DrawMolecule(mol)
    drawer.FinishDrawing()
    return drawer.GetDrawingText()


def render_labelled(name, smiles, labels, folder, size):
    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(_draw_png(smiles, size, labels=labels))


def render_bracketed(name, smiles, number, folder, size=(300, 240)):
    import io

    from PIL import Image, ImageDraw, ImageFont

    drawing = Image.open(io.BytesIO(_draw_png(smiles, size))).convert("L")
    w, h = size
    page = Image.new("L", (w + 80, h + 40), 255)
    page.paste(drawing, (30, 20))
    pen = ImageDraw.Draw(page)
    top, foot, tick = 25, h + 15, 12
    for x, inward in ((20, 1), (w + 40, -1)):
        pen.line([(x, top), (x, foot)], fill=0, width=3)
        pen.line([(x, top), (x + inward * tick, top)], fill=0, width=3)
        pen.line([(x, foot), (x + inward * tick, foot)], fill=0, width=3)
    font = ImageFont.truetype(BRACKET_FONT, 24)
    if number:
        pen.text((w + 46, foot - 18), number, fill=0, font=font)
    page.save(os.path.join(folder, name + ".png"))


def render_serif_bilevel(name, smiles, folder, size=(400, 300), labels=None):
    import io

    from PIL import Image

    def serif(opts):
        opts.fontFile = SERIF_FONT
        opts.minFontSize = 16

    picture = Image.open(io.BytesIO(_draw_png(smiles, size, labels=labels, configure=serif))).convert("L")
    picture.point(lambda v: 255 if v > 128 else 0).convert("1").save(os.path.join(folder, name + ".png"))


def render_touching_text(name, smiles, text, folder, size=(320, 160)):
    import io

    from PIL import Image, ImageDraw, ImageFont

    def thick(opts):
        opts.bondLineWidth = 3

    drawing = _draw_png(smiles, (size[0] - 120, size[1] - 10), configure=thick)
    page = Image.new("L", size, 255)
    page.paste(Image.open(io.BytesIO(drawing)).convert("L"), (0, 0))
    draw = ImageDraw.Draw(page)
    font = ImageFont.truetype(BOLD_FONT, 50)
    # The text set as the face spaces it, then its last letter moved left
    # to a column of the letter before, the ink of the two joined across
    # that column over the lower third of their height (as in a blurred
    # scan).
    x, y = size[0] - 110, size[1] // 2 - 25
    draw.text((x, y), text[:-1], font=font, fill=0)
    ink = [c for c in range(size[0]) if any(page.getpixel((c, r)) < 128 for r in range(y, y + 50))]
    last = Image.new("L", (100, 60), 255)
    ImageDraw.Draw(last).text((0, 0), text[-1], font=font, fill=0)
    lead = min(c for c in range(100) if any(last.getpixel((c, r)) < 128 for r in range(60)))
    draw.text((max(ink) + 2 - lead, y), text[-1], font=font, fill=0)
    rows = [r for r in range(y, y + 60) if page.getpixel((max(ink), r)) < 128]
    draw.line([(max(ink) + 1, max(rows) - (max(rows) - min(rows)) // 3), (max(ink) + 1, max(rows))], fill=0)
    page.point(lambda v: 255 if v > 128 else 0).convert("1").save(os.path.join(folder, name + ".png"))


def render_sans_labelled(name, smiles, labels, px, folder, size=(300, 240)):
    def sans(opts):
        opts.fontFile = SANS_LABEL_FONT
        opts.minFontSize = px
        opts.maxFontSize = px

    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(_draw_png(smiles, size, labels=labels, configure=sans))


def render_small_labels(name, smiles, font, folder, px=12, size=(300, 300)):
    def small(opts):
        opts.fontFile = font
        opts.minFontSize = px
        opts.maxFontSize = px

    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(_draw_png(smiles, size, configure=small))


def render_scanned_label(name, smiles, atom, letter, box, folder, size=(210, 180)):
    import io

    from PIL import Image, ImageDraw, ImageFont
    from rdkit import Chem
    from rdkit.Chem import AllChem
    from rdkit.Chem.Draw import rdMolDraw2D

    # The drawing with a blank label, then the letter set large, shrunk
    # to its box and cut dark only, which leaves its strokes thin.
    mol = Chem.MolFromSmiles(smiles)
    AllChem.Compute2DCoords(mol)
    Chem.Kekulize(mol, clearAromaticFlags=True)
    mol.GetAtomWithIdx(atom).SetProp("atomLabel", " ")
    drawer = rdMolDraw2D.MolDraw2DCairo(*size)
    opts = drawer.drawOptions()
    opts.useBWAtomPalette()
    opts.bondLineWidth = 2
    drawer.DrawMolecule(mol)
    drawer.FinishDrawing()
    at = drawer.GetDrawCoords(atom)
    page = Image.open(io.BytesIO(drawer.GetDrawingText())).convert("L")
    big = Image.new("L", (200, 200), 255)
    ImageDraw.Draw(big).text((20, 0), letter, font=ImageFont.truetype(SCAN_FONT, 120), fill=0)
    big = big.crop(big.point(lambda v: 255 - v).getbbox())
    x0, y0 = int(at.x - box[0] / 2), int(at.y - box[1] / 2)
    ImageDraw.Draw(page).rectangle([x0 - 3, y0 - 3, x0 + box[0] + 3, y0 + box[1] + 3], fill=255)
    page.paste(big.resize(box, Image.BOX), (x0, y0))
    page.point(lambda v: 255 if v > 70 else 0).convert("1").save(os.path.join(folder, name + ".png"))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, smiles in CASES.items():
        render(name, smiles, here, size=(300, 240))
    # In a folder of their own: other tests take the pictures above.
    meaning = os.path.join(here, "meaning")
    for name, smiles in COMPONENTS.items():
        render(name, smiles, meaning, size=(400, 300))
    for name, (smiles, labels) in WRITTEN_SALTS.items():
        render_labelled(name, smiles, labels, meaning, size=(400, 300))
    for name, (smiles, labels) in WRITTEN_ACIDS.items():
        render_labelled(name, smiles, labels, meaning, size=(400, 300))
    for name, (smiles, labels) in REPEATS.items():
        render_labelled(name, smiles, labels, meaning, size=(400, 300))
    for name, (smiles, labels) in PRIMES.items():
        render_labelled(name, smiles, labels, meaning, size=(400, 300))
    for name, (smiles, number) in BRACKETED.items():
        render_bracketed(name, smiles, number, meaning)
    for name, smiles in CROSSINGS_AND_LABELS.items():
        render(name, smiles, meaning, size=(300, 240))
    for name, (smiles, size) in CHARGES.items():
        render(name, smiles, meaning, size=size)
    for name, smiles in SERIF_LABELS.items():
        render_serif_bilevel(name, smiles, meaning)
    for name, smiles in SERIF_UPRIGHT_BOND.items():
        render_serif_bilevel(name, smiles, meaning, size=(300, 240))
    for name, (smiles, labels) in SERIF_BARE_AMINES.items():
        render_serif_bilevel(name, smiles, meaning, labels=labels)
    gaps = os.path.join(here, "gaps")
    os.makedirs(gaps, exist_ok=True)
    for name, (offset, font) in GAPS_AND_FONTS.items():
        render_gap_font(name, GAPS_AND_FONTS_SMILES, offset, font, gaps)
    for name, (smiles, text) in TOUCHING_SALT_TEXT.items():
        render_touching_text(name, smiles, text, meaning)
    for name, (smiles, font, px) in SMALL_LABELS.items():
        render_small_labels(name, smiles, font, meaning, px=px)
    for name, (smiles, labels, px) in SUBSCRIPTS.items():
        render_sans_labelled(name, smiles, labels, px, meaning)
    for name, (smiles, labels, px) in ABBREVIATIONS.items():
        render_sans_labelled(name, smiles, labels, px, meaning)
    for name, (smiles, atom, letter, box) in SCANNED_LONE_LABEL.items():
        render_scanned_label(name, smiles, atom, letter, box, meaning)
