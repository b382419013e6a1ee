#!/usr/bin/env python3
"""Whole pages of several structure drawings among text: a generator and a
benchmark for recognizing every structure of a page (zelka --all).

    pages.py generate --out DIR [--split dev|report] [--seed N] [--pages N]
                      [--layouts L,..] [--fonts F,..] [--structures N] [--pdf]
    pages.py score --pages DIR [--zelka BIN] [--bench ../shared/bench]
                   [--input png|pdf] [--jobs N] [--work DIR] [--json FILE] [--overlays N]
    pages.py regions --work DIR [--bench ../shared/bench] [--sets S,..] [--sample N]

generate composes pages from structures drawn by RDKit (molecules from
page_molecules.smi beside this script and from cores and substituents
joined here, never from benchmark pictures) with a title, paragraphs of
text, captions ("Compound 12"), a table, reaction arrows with their
reagents, headers and page numbers.  Pages are A4 or Letter at 150, 200
or 300 dpi, or figure-sized pictures, with 1-8 structures each, in these
layouts:

    grid     structures in rows and columns, captions under each
    columns  two columns of text with figures in a column or across both
    scheme   reaction schemes: structures joined by arrows and "+" signs
    figure   a figure-sized picture, structures and arrows only, some framed
    patent   numbered paragraphs with structures set between them (report
             split only)

DIR gets pages/NAME.png (grey, with its resolution), with --pdf
pdf/NAME.pdf (the same picture as one PDF page of the paper's size),
singles/NAME_K.png (structure K of the page alone: the same drawing cropped
with a white margin) and truth.json: per page its size, dpi, layout, font
and, per structure, the SMILES of what is drawn (double-bond geometry as
laid out, chirality as wedged), its box [x, y, width, height] in the
page's pixels (origin top-left; the box of the drawing's ink) and its
single's file.  Everything follows from the seed: the same seed gives the
same files.

Splits.  Choose rules and thresholds on --split dev pages only: seeds
1-999, layouts grid/columns/scheme/figure, fonts dejavu, liberation-serif,
freesans.  Report on --split report pages: seeds from 1000 on, every
layout and font, among them the patent layout and the noto font that dev
never uses (score prints figures per layout and font).

score runs `zelka --all` on each page (one process per page, one thread
each, --jobs pages at a time), matches the boxes found to the truth boxes
(one to one, greedily by overlap, intersection over union >= 0.5), and
prints: structures found %, regions found that are no structure %, exact
InChI per found structure (the benchmark's scorer, tools/score.py of
--bench, with its label expansion), the same structures recognized one by
one from their singles, and the time per page (decoding, and rendering a
PDF with --input pdf, included): the process's wall time and its own CPU
time, the one-core figure that holds on a loaded machine.  With --input
pdf each PDF is rendered at its page's own dpi, so boxes compare in the
truth's pixels.  Then it lists why structures were missed (not found,
merged with a neighbour, box off) and what each region that is no
structure covers (text, caption, table, arrow, frame, part of a
structure); --overlays N draws N such pages, truth green, found red.

regions runs zelka --all over the benchmark sets' pictures, each a single
drawing, and counts how many give exactly one region.
"""
import argparse
import csv
import io
import json
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
GENERATOR_VERSION = 2

FONT_DIR = "/usr/share/fonts/truetype"
# Family -> (regular, bold) font files and the Debian package that has them.
FONTS = {
    "dejavu": ("dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", "fonts-dejavu-core"),
    "liberation-serif": ("liberation2/LiberationSerif-Regular.ttf", "liberation2/LiberationSerif-Bold.ttf",
                         "fonts-liberation2"),
    "freesans": ("freefont/FreeSans.ttf", "freefont/FreeSansBold.ttf", "fonts-freefont-ttf"),
    "liberation-sans": ("liberation2/LiberationSans-Regular.ttf", "liberation2/LiberationSans-Bold.ttf",
                        "fonts-liberation2"),
    "noto": ("noto/NotoSans-Regular.ttf", "noto/NotoSans-Bold.ttf", "fonts-noto-core"),
}
LAYOUTS = ["grid", "columns", "scheme", "figure", "patent"]
SPLITS = {
    "dev": {"layouts": ["grid", "columns", "scheme", "figure"],
            "fonts": ["dejavu", "liberation-serif", "freesans"], "seeds": (1, 999)},
    "report": {"layouts": LAYOUTS, "fonts": ["dejavu", "liberation-serif", "freesans", "liberation-sans", "noto"],
               "seeds": (1000, 10 ** 9)},
}
PAPERS = {"a4": (210 / 25.4, 297 / 25.4), "letter": (8.5, 11.0)}
DPIS = [150, 200, 300]

# --------------------------------------------------------------------------
# molecules
# --------------------------------------------------------------------------

# Cores with numbered places for substituents, and substituents: joined, they
# give drug-like molecules the hand-written list does not have.
CORES = [
    "c1cc(*)ccc1*", "c1ccc(*)c(*)c1", "c1cc(*)cc(*)c1*", "c1cnc(*)cc1*", "c1nc(*)nc(*)c1",
    "*c1ccc2[nH]ccc2c1", "*c1ccc2ncccc2c1", "*c1nc2ccccc2s1", "*C1CCN(*)CC1", "*N1CCN(*)CC1",
    "*c1ccc(*)o1", "*c1ccc(*)s1", "O=C(N*)*", "*C(=O)Nc1ccc(*)cc1", "*c1nnc(*)o1", "*c1cc(*)n[nH]1",
    "*C1=CC(=O)c2ccccc2O1", "*c1ccc2OCOc2c1", "*S(=O)(=O)N*", "*c1ccc(cc1)-c1ccccc1*",
]
# Each begins with the atom that bonds to the core.
SUBSTITUENTS = [
    "C", "CC", "OC", "Cl", "F", "Br", "C(F)(F)F", "OC(F)(F)F", "C#N", "O", "N", "N(C)C", "C(=O)O",
    "C(=O)OC", "C(=O)OCC", "C(=O)N", "C(C)=O", "S(C)(=O)=O", "[N+](=O)[O-]", "N1CCOCC1", "N1CCCC1",
    "N1CCN(C)CC1", "c1ccccc1", "c1ccncc1", "C1CC1", "C(C)C", "C(C)(C)C", "OCc1ccccc1", "NC(C)=O",
    "CCN", "CCO", "C=CC(=O)O", "OCCN(C)C", "Cc1ccccc1", "c1ccc(F)cc1", "C(=O)c1ccccc1",
]


def join(core, substituents):
    """The core with its places (*) bonded to the substituents' first atoms."""
    from rdkit import Chem
    parts = [core]
    for k, s in enumerate(substituents, 1):
        parts[0] = parts[0].replace("*", "[*:%d]" % k, 1)
        parts.append("[*:%d]%s" % (k, s))
    m = Chem.MolFromSmiles(".".join(parts))
    return Chem.MolToSmiles(Chem.molzip(m)) if m is not None else None


def pool_molecules():
    """Canonical SMILES of the pool, in a fixed order: the hand-written list
    first, then every core with substituents chosen by a fixed seed."""
    from rdkit import Chem, RDLogger
    RDLogger.DisableLog("rdApp.*")
    out, seen = [], set()

    def add(smi):
        m = Chem.MolFromSmiles(smi)
        if m is None or not 5 <= m.GetNumHeavyAtoms() <= 40:
            return
        can = Chem.MolToSmiles(m)
        if can not in seen:
            seen.add(can)
            out.append(can)

    with open(os.path.join(HERE, "page_molecules.smi")) as fh:
        for line in fh:
            if line.strip() and not line.startswith("#"):
                add(line.split()[0])
    rng = random.Random(7)
    for _ in range(30):
        for core in CORES:
            smi = join(core, [rng.choice(SUBSTITUENTS) for _ in range(core.count("*"))])
            if smi:
                add(smi)
    return out


# --------------------------------------------------------------------------
# drawing one structure
# --------------------------------------------------------------------------

class Drawing:
    """A structure drawn alone: grey picture cropped to its ink, the SMILES
    of what it shows and the bond length it was drawn at."""

    def __init__(self, image, smiles, bond_px, margin_image):
        self.image = image
        self.smiles = smiles
        self.bond_px = bond_px
        self.margin_image = margin_image

    @property
    def size(self):
        return self.image.size


def ink_box(img, level=200):
    """Box (left, top, right, bottom) of the pixels darker than `level`."""
    return img.point(lambda v: 255 if v < level else 0).getbbox()


def draw_structure(smiles, bond_px, font_file, rng):
    from PIL import Image
    from rdkit import Chem
    from rdkit.Chem import rdDepictor
    from rdkit.Chem.Draw import rdMolDraw2D
    from rdkit.Geometry import Point3D

    mol = Chem.MolFromSmiles(smiles)
    rdDepictor.SetPreferCoordGen(rng.random() < 0.4)
    rdDepictor.Compute2DCoords(mol)
    rdDepictor.SetPreferCoordGen(False)
    conf = mol.GetConformer()
    # The drawer's fixed bond length is in pixels per coordinate unit: bonds
    # scaled to one unit (the two layout engines differ) are bond_px long.
    # Most drawings are upright as laid out; some turned, as authors do.
    lengths = [(conf.GetAtomPosition(b.GetBeginAtomIdx()) - conf.GetAtomPosition(b.GetEndAtomIdx())).Length()
               for b in mol.GetBonds()]
    unit = statistics.median(lengths) if lengths else 1.0
    angle = rng.choice([0.0, 0.0, 0.0, 90.0, rng.uniform(-30, 30)]) * math.pi / 180
    c, s = math.cos(angle) / unit, math.sin(angle) / unit
    for i in range(mol.GetNumAtoms()):
        p = conf.GetAtomPosition(i)
        conf.SetAtomPosition(i, Point3D(c * p.x - s * p.y, s * p.x + c * p.y, 0.0))
    # The truth is what the drawing shows: read back from the laid-out
    # molecule, double bonds take the geometry they are drawn with.
    drawn = Chem.MolFromMolBlock(Chem.MolToMolBlock(mol))
    truth = Chem.MolToSmiles(drawn) if drawn is not None else Chem.MolToSmiles(mol)
    xs = [conf.GetAtomPosition(i).x for i in range(mol.GetNumAtoms())]
    ys = [conf.GetAtomPosition(i).y for i in range(mol.GetNumAtoms())]
    w = int((max(xs) - min(xs)) * bond_px + 4 * bond_px)
    h = int((max(ys) - min(ys)) * bond_px + 4 * bond_px)
    d = rdMolDraw2D.MolDraw2DCairo(w, h)
    o = d.drawOptions()
    o.useBWAtomPalette()
    o.fixedBondLength = bond_px
    o.fontFile = font_file
    label_px = max(10, int(round(bond_px * rng.uniform(0.42, 0.6))))
    o.minFontSize = label_px
    o.maxFontSize = label_px
    o.bondLineWidth = max(1, int(round(bond_px * rng.uniform(0.035, 0.06))))
    o.scaleBondWidth = False
    o.explicitMethyl = rng.random() < 0.2
    o.addStereoAnnotation = False
    o.padding = 0.0
    rdMolDraw2D.PrepareAndDrawMolecule(d, mol)
    d.FinishDrawing()
    canvas = Image.open(io.BytesIO(d.GetDrawingText())).convert("L")
    box = ink_box(canvas)
    if box is None:
        return None
    margin = int(bond_px * 0.75)
    lo = (max(0, box[0] - margin), max(0, box[1] - margin),
          min(canvas.width, box[2] + margin), min(canvas.height, box[3] + margin))
    return Drawing(canvas.crop(box), truth, bond_px, canvas.crop(lo))


# --------------------------------------------------------------------------
# page text
# --------------------------------------------------------------------------

WORDS = ("the of a and to in was were with for by as from on is this that compound compounds reaction "
         "yield synthesis derivative derivatives solution mixture stirred added temperature room hours "
         "obtained purified column chromatography silica gel afford afforded product products analogue "
         "series activity potency inhibitor inhibitors binding assay selectivity receptor enzyme cells "
         "ratio solvent residue concentrated under reduced pressure extracted washed dried sodium sulfate "
         "filtered crude white solid ethyl acetate dichloromethane methanol water layer organic phase "
         "example method according invention formula substituted alkyl aryl halogen group hydrogen "
         "preferably embodiment described above below table figure shown scheme prepared general "
         "procedure starting material intermediate step treatment mmol equiv overnight reflux cooled "
         "NMR MS HPLC IC50 pharmacokinetic oral dose data").split()


def sentence(rng, n=None):
    n = n or rng.randint(6, 16)
    words = [rng.choice(WORDS) for _ in range(n)]
    if rng.random() < 0.3:
        words.insert(rng.randrange(len(words)), "(%d%s)" % (rng.randint(1, 40), rng.choice(["", "a", "b"])))
    s = " ".join(words)
    return s[0].upper() + s[1:] + rng.choice([".", ".", ",", ";"])


def compound_label(rng, number):
    style = rng.random()
    if style < 0.35:
        return "Compound %d" % number
    if style < 0.7:
        return "%d" % number
    if style < 0.9:
        return "%d%s" % (number, rng.choice("abcdef"))
    return "Example %d" % number


class Page:
    """A white page with a vertical cursor; every element placed records its
    box, so nothing is drawn over another."""

    def __init__(self, width, height, dpi, font, rng):
        from PIL import Image, ImageDraw, ImageFont
        self.img = Image.new("L", (width, height), 255)
        self.draw = ImageDraw.Draw(self.img)
        self.dpi = dpi
        self.rng = rng
        reg, bold, _ = FONTS[font]
        self.body_pt = rng.uniform(9.0, 11.0)
        px = int(round(self.body_pt * dpi / 72))
        self.font = ImageFont.truetype(os.path.join(FONT_DIR, reg), px)
        self.small = ImageFont.truetype(os.path.join(FONT_DIR, reg), max(8, int(px * 0.85)))
        self.bold = ImageFont.truetype(os.path.join(FONT_DIR, bold), px)
        self.title_font = ImageFont.truetype(os.path.join(FONT_DIR, bold), int(px * 1.4))
        self.line_h = int(px * 1.35)
        self.structures = []
        self.others = []
        self.number = rng.randint(1, 60)

    def text(self, x, y, s, font=None, kind="text"):
        font = font or self.font
        l, t, r, b = self.draw.textbbox((x, y), s, font=font)
        self.draw.text((x, y), s, fill=0, font=font)
        self.others.append({"kind": kind, "box": [l, t, r - l, b - t]})
        return r - l

    def text_width(self, s, font=None):
        l, _, r, _ = self.draw.textbbox((0, 0), s, font=font or self.font)
        return r - l

    def paragraph(self, x0, x1, y, lines, max_y, indent=0, prefix=None):
        """Lines of text filled to the width x1 - x0; returns the next y."""
        rng = self.rng
        first = True
        for _ in range(lines):
            if y + self.line_h > max_y:
                break
            words, s = [], ""
            start = x0 + (indent if first else 0)
            if first and prefix:
                s = prefix
            while True:
                w = rng.choice(WORDS)
                trial = (s + " " + w).strip()
                if self.text_width(trial) > x1 - start:
                    break
                s = trial
            if s:
                self.text(start, y, s)
            first = False
            y += self.line_h
        return y + self.line_h // 2

    def place(self, drawing, x, y):
        self.img.paste(drawing.image, (x, y))
        w, h = drawing.size
        self.structures.append({"smiles": drawing.smiles, "box": [x, y, w, h], "bond_px": drawing.bond_px,
                                "drawing": drawing})

    def arrow(self, x0, x1, y, above=None, below=None):
        lw = max(1, int(self.dpi / 110))
        head = max(6, int(self.dpi / 20))
        self.draw.line([(x0, y), (x1 - head // 2, y)], fill=0, width=lw)
        self.draw.polygon([(x1, y), (x1 - head, y - head // 3), (x1 - head, y + head // 3)], fill=0)
        self.others.append({"kind": "arrow", "box": [x0, y - head // 3, x1 - x0, 2 * (head // 3) + 1]})
        if above:
            w = self.text_width(above, self.small)
            self.text((x0 + x1 - w) // 2, y - head // 2 - self.line_h, above, self.small, "reagent")
        if below:
            w = self.text_width(below, self.small)
            self.text((x0 + x1 - w) // 2, y + head // 2 + 2, below, self.small, "reagent")

    def plus(self, x, y):
        s = max(6, int(self.dpi / 18))
        lw = max(1, int(self.dpi / 110))
        self.draw.line([(x - s, y), (x + s, y)], fill=0, width=lw)
        self.draw.line([(x, y - s), (x, y + s)], fill=0, width=lw)
        self.others.append({"kind": "plus", "box": [x - s, y - s, 2 * s + 1, 2 * s + 1]})

    def table(self, x0, x1, y, rows, max_y):
        """A ruled table of compound numbers and measured values; returns the next y."""
        rng = self.rng
        heads = rng.choice([["Compound", "R", "IC50 (nM)", "Yield (%)"], ["Entry", "Substrate", "Time (h)", "Yield"],
                            ["Example", "MS (m/z)", "Ki (uM)"]])
        cols = len(heads)
        cw = (x1 - x0) // cols
        h = self.line_h + 4
        n = min(rows, (max_y - y) // h - 1)
        if n < 2:
            return y
        lw = max(1, int(self.dpi / 150))
        top = y
        self.draw.line([(x0, y), (x1, y)], fill=0, width=lw)
        for c, head in enumerate(heads):
            self.text(x0 + c * cw + 4, y + 2, head, self.bold, "table")
        y += h
        self.draw.line([(x0, y), (x1, y)], fill=0, width=lw)
        for _ in range(n):
            cells = [str(self.number)] + [rng.choice(["%.1f" % rng.uniform(0.1, 900), "%d" % rng.randint(10, 99),
                                                      rng.choice(["H", "Me", "Cl", "OMe", "CF3", "Ph"])])
                                          for _ in range(cols - 1)]
            self.number += 1
            for c, cell in enumerate(cells):
                self.text(x0 + c * cw + 4, y + 2, cell, self.font, "table")
            y += h
        self.draw.line([(x0, y), (x1, y)], fill=0, width=lw)
        self.others.append({"kind": "table", "box": [x0, top, x1 - x0, y - top]})
        return y + self.line_h

    def caption(self, x_center, y, s, font=None):
        font = font or self.bold
        w = self.text_width(s, font)
        self.text(x_center - w // 2, y, s, font, "caption")
        return y + self.line_h


# --------------------------------------------------------------------------
# layouts
# --------------------------------------------------------------------------

class Composer:
    def __init__(self, page, pool, font, rng, target, bond_pt):
        self.page = page
        self.pool = pool
        self.font_file = os.path.join(FONT_DIR, FONTS[font][0])
        self.rng = rng
        self.target = target
        self.bond_px = max(14, int(round(bond_pt * page.dpi / 72)))

    def left(self):
        return self.target - len(self.page.structures)

    def drawing(self, max_w, max_h):
        """A drawing that fits max_w x max_h, shrinking the bond length to
        0.7 of the page's before trying another molecule; None if none fits."""
        for _ in range(8):
            smi = self.rng.choice(self.pool)
            for scale in (1.0, 0.85, 0.7):
                d = draw_structure(smi, max(12, int(self.bond_px * scale)), self.font_file, self.rng)
                if d is None:
                    break
                if d.size[0] <= max_w and d.size[1] <= max_h:
                    return d
        return None

    def row(self, x0, x1, y, max_h, n, joints=False):
        """Up to n drawings side by side, centred in x0..x1, each with its
        caption under it; neighbours apart by white space of at least three
        bond lengths, or (joints) by an arrow with reagents or a plus sign.
        Returns the next y."""
        p, rng = self.page, self.rng
        gap = int(self.bond_px * rng.uniform(3.0, 4.5))
        cap_h = p.line_h + p.line_h // 2
        items, used = [], 0
        for i in range(n):
            room = x1 - x0 - used - (gap if items else 0)
            if room < 3 * self.bond_px:
                break
            d = self.drawing(min(room, (x1 - x0) // max(1, min(n, 3)) if not items else room), max_h - cap_h)
            if d is None:
                break
            joint = None
            if items and joints:
                if rng.random() < 0.25:
                    joint = ("plus", gap)
                else:
                    above = rng.choice(["NaH, DMF", "Pd(PPh3)4", "K2CO3, MeCN", "HCl, dioxane", "LiAlH4, THF",
                                        "EDC, HOBt", "TFA, DCM", "NaBH4"])
                    below = rng.choice(["", "80 °C, 2 h", "rt, 12 h", "reflux", "0 °C", "%d%%" % rng.randint(40, 95)])
                    aw = max(gap, p.text_width(above, p.small) + self.bond_px)
                    joint = ("arrow", aw, above, below)
            jw = joint[1] if joint else (gap if items else 0)
            if used + jw + d.size[0] > x1 - x0:
                break
            items.append((joint, d))
            used += jw + d.size[0]
        if not items:
            return y
        tallest = max(d.size[1] for _, d in items)
        x = x0 + (x1 - x0 - used) // 2
        mid = y + tallest // 2
        caption_y = y + tallest + p.line_h // 3
        for k, (joint, d) in enumerate(items):
            if k:
                if joint and joint[0] == "plus":
                    p.plus(x + joint[1] // 2, mid)
                    x += joint[1]
                elif joint:
                    p.arrow(x + self.bond_px // 3, x + joint[1] - self.bond_px // 3, mid, joint[2], joint[3])
                    x += joint[1]
                else:
                    x += gap
            p.place(d, x, mid - d.size[1] // 2)
            p.caption(x + d.size[0] // 2, caption_y, compound_label(rng, p.number))
            p.number += 1
            x += d.size[0]
        return caption_y + p.line_h * 2


def page_margins(width, dpi, rng):
    return int(dpi * rng.uniform(0.75, 1.0))


def layout_grid(c):
    p, rng = c.page, c.rng
    W, H = p.img.size
    m = page_margins(W, p.dpi, rng)
    x0, x1, y, ymax = m, W - m, m, H - m
    p.text(x0, y, "Table %d. " % rng.randint(1, 5) + sentence(rng, 6)[:-1], p.title_font, "title")
    y += int(p.line_h * 2)
    y = p.paragraph(x0, x1, y, rng.randint(2, 8), ymax)
    cols = rng.choice([2, 3, 3, 4])
    rows_h = int(c.bond_px * rng.uniform(6, 9))
    while c.left() > 0 and y + rows_h < ymax - p.line_h * 3:
        y2 = c.row(x0, x1, y, rows_h, min(cols, c.left()))
        if y2 == y:
            break
        y = y2
    if rng.random() < 0.6:
        y = p.table(x0, x1, y, rng.randint(3, 8), ymax)
    y = p.paragraph(x0, x1, y, 40, ymax)
    p.text(W // 2, H - m // 2, str(rng.randint(1, 300)), p.small, "page-number")


def layout_columns(c):
    p, rng = c.page, c.rng
    W, H = p.img.size
    m = page_margins(W, p.dpi, rng)
    gutter = int(p.dpi * 0.3)
    colw = (W - 2 * m - gutter) // 2
    p.text(m, m // 2, rng.choice(["J. Med. Chem.", "Org. Lett.", "Bioorg. Med. Chem."]) + " %d" % rng.randint(1990, 2024),
           p.small, "header")
    y = m
    p.text(m, y, sentence(rng, 8)[:-1], p.title_font, "title")
    y += int(p.line_h * 2.5)
    for k in range(2):
        x0 = m + k * (colw + gutter)
        x1 = x0 + colw
        yy = y
        while yy < H - m - p.line_h:
            yy = p.paragraph(x0, x1, yy, rng.randint(4, 12), H - m, indent=p.line_h)
            if c.left() > 0 and rng.random() < 0.7:
                fig_h = int(c.bond_px * rng.uniform(5, 8))
                if yy + fig_h + 2 * p.line_h < H - m:
                    y2 = c.row(x0, x1, yy, fig_h, min(c.left(), rng.choice([1, 1, 2])))
                    if y2 != yy:
                        yy = p.paragraph(x0, x1, y2 - p.line_h, 1, H - m,
                                         prefix="Figure %d." % rng.randint(1, 9))
    p.text(W // 2, H - m // 2, str(rng.randint(1, 300)), p.small, "page-number")


def layout_scheme(c):
    p, rng = c.page, c.rng
    W, H = p.img.size
    m = page_margins(W, p.dpi, rng)
    x0, x1, y, ymax = m, W - m, m, H - m
    y = p.paragraph(x0, x1, y, rng.randint(3, 10), ymax, indent=p.line_h)
    scheme = 1
    while c.left() > 0 and y < ymax - c.bond_px * 6:
        rows_h = int(c.bond_px * rng.uniform(6, 8))
        y2 = c.row(x0, x1, y, rows_h, min(c.left(), rng.choice([2, 3, 3])), joints=True)
        if y2 == y:
            break
        y = p.paragraph(x0, x1, y2 - p.line_h, 1, ymax, prefix="Scheme %d." % scheme)
        scheme += 1
        y = p.paragraph(x0, x1, y, rng.randint(1, 6), ymax, indent=p.line_h)
    if rng.random() < 0.4:
        y = p.table(x0, x1, y, rng.randint(3, 6), ymax)
    p.paragraph(x0, x1, y, 40, ymax)


def layout_figure(c):
    p, rng = c.page, c.rng
    W, H = p.img.size
    m = int(c.bond_px * 0.8)
    y = m
    if rng.random() < 0.5:
        p.text(m, y, rng.choice(["(a)", "A", "Figure %d" % rng.randint(1, 6)]), p.bold, "label")
        y += p.line_h * 2
    while c.left() > 0 and y < H - m - c.bond_px * 4:
        rows_h = min(H - m - y, int(c.bond_px * rng.uniform(6, 9)))
        y2 = c.row(m, W - m, y, rows_h, min(c.left(), rng.choice([1, 2, 3])), joints=rng.random() < 0.5)
        if y2 == y:
            break
        y = y2
    # Some figures come framed.  Decided apart from the page's own random
    # sequence, so that the rest of the page stays as it was without frames.
    if random.Random("frame:%d:%d:%d" % (W, H, c.bond_px)).random() < 0.35:
        e = m // 3
        lw = max(1, int(p.dpi / 150))
        p.draw.rectangle([e, e, W - 1 - e, H - 1 - e], outline=0, width=lw)
        # Its four sides, so that every box of "others" is ink.
        for box in ([e, e, W - 2 * e, lw], [e, H - e - lw, W - 2 * e, lw], [e, e, lw, H - 2 * e],
                    [W - e - lw, e, lw, H - 2 * e]):
            p.others.append({"kind": "frame", "box": box})


def layout_patent(c):
    p, rng = c.page, c.rng
    W, H = p.img.size
    m = page_margins(W, p.dpi, rng)
    p.text(m, m // 2, "US %d/%07d A1" % (rng.randint(2005, 2024), rng.randint(1, 9999999)), p.small, "header")
    p.text(W - m - p.text_width("Sheet 3", p.small), m // 2, "Sheet %d" % rng.randint(1, 30), p.small, "header")
    y, para = m, rng.randint(10, 400)
    while y < H - m - p.line_h:
        y = p.paragraph(m, W - m, y, rng.randint(2, 7), H - m, prefix="[%04d]" % para)
        para += 1
        if c.left() > 0 and rng.random() < 0.75:
            h = int(c.bond_px * rng.uniform(5, 8))
            if y + h + 2 * p.line_h < H - m:
                y = c.row(m, W - m, y, h, min(c.left(), rng.choice([1, 2])))


LAYOUT_FUNCS = {"grid": layout_grid, "columns": layout_columns, "scheme": layout_scheme, "figure": layout_figure,
                "patent": layout_patent}


# --------------------------------------------------------------------------
# generate
# --------------------------------------------------------------------------

def plan_page(seed, index, layouts, fonts):
    """Everything a page is, from its seed and index alone."""
    rng = random.Random("%d:%d" % (seed, index))
    layout = layouts[index % len(layouts)]
    font = fonts[(index // len(layouts)) % len(fonts)]
    dpi = rng.choice(DPIS)
    if layout == "figure":
        paper = "figure"
        width, height = int(dpi * rng.uniform(3.0, 6.5)), int(dpi * rng.uniform(2.0, 4.5))
    else:
        paper = rng.choice(sorted(PAPERS))
        width, height = int(PAPERS[paper][0] * dpi), int(PAPERS[paper][1] * dpi)
    return rng, {"layout": layout, "font": font, "dpi": dpi, "paper": paper, "width": width, "height": height,
                 "structures_wanted": rng.randint(1, 8)}


def make_page(seed, index, layouts, fonts, pool, structures=None):
    rng, plan = plan_page(seed, index, layouts, fonts)
    if structures:
        plan["structures_wanted"] = structures
    page = Page(plan["width"], plan["height"], plan["dpi"], plan["font"], rng)
    composer = Composer(page, pool, plan["font"], rng, plan["structures_wanted"], rng.uniform(10.0, 15.0))
    LAYOUT_FUNCS[plan["layout"]](composer)
    return plan, page


def generate(args):
    split = SPLITS[args.split]
    lo, hi = split["seeds"]
    seed = args.seed if args.seed is not None else lo
    if not lo <= seed <= hi:
        sys.exit("pages: seeds of the %s split are %d-%d" % (args.split, lo, hi))
    layouts = args.layouts.split(",") if args.layouts else split["layouts"]
    fonts = args.fonts.split(",") if args.fonts else split["fonts"]
    for name, allowed in (("layout", split["layouts"]), ("font", split["fonts"])):
        for v in (layouts if name == "layout" else fonts):
            if v not in allowed:
                sys.exit("pages: %s %s is not in the %s split (%s)" % (name, v, args.split, ", ".join(allowed)))
    need = sorted({FONTS[f][2] for f in fonts if not os.path.exists(os.path.join(FONT_DIR, FONTS[f][0]))})
    if args.pdf:
        need.append("python3-img2pdf")
    if need:
        from common import ensure_debian_packages
        ensure_debian_packages(need)
    pool = pool_molecules()
    out = args.out
    for sub in ("pages", "singles") + (("pdf",) if args.pdf else ()):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    truth = {"generator": GENERATOR_VERSION, "split": args.split, "seed": seed, "pages": []}
    for i in range(args.pages):
        plan, page = make_page(seed, i, layouts, fonts, pool, args.structures)
        name = "%s-%s-%s%d-s%d-%03d" % (plan["layout"], plan["font"], plan["paper"], plan["dpi"], seed, i)
        png = os.path.join("pages", name + ".png")
        page.img.save(os.path.join(out, png), dpi=(plan["dpi"], plan["dpi"]), optimize=False)
        entry = dict(plan, name=name, file=png, structures=[], others=page.others)
        for k, s in enumerate(page.structures):
            single = os.path.join("singles", "%s_%d.png" % (name, k))
            s["drawing"].margin_image.save(os.path.join(out, single), dpi=(plan["dpi"], plan["dpi"]))
            entry["structures"].append({"smiles": s["smiles"], "box": s["box"], "bond_px": s["bond_px"],
                                        "single": single})
        if args.pdf:
            import img2pdf
            pdf = os.path.join("pdf", name + ".pdf")
            with open(os.path.join(out, pdf), "wb") as fh:
                fh.write(img2pdf.convert(os.path.join(out, png)))
            entry["pdf"] = pdf
        truth["pages"].append(entry)
        print("%s: %d structures" % (name, len(entry["structures"])), file=sys.stderr)
    with open(os.path.join(out, "truth.json"), "w") as fh:
        json.dump(truth, fh, indent=1, sort_keys=True)
        fh.write("\n")


# --------------------------------------------------------------------------
# score
# --------------------------------------------------------------------------

def iou(a, b):
    """Intersection over union of two [x, y, width, height] boxes."""
    ix = max(0, min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0]))
    iy = max(0, min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1]))
    inter = ix * iy
    union = a[2] * a[3] + b[2] * b[3] - inter
    return inter / float(union) if union > 0 else 0.0


def match_boxes(truth, found, threshold=0.5):
    """One-to-one pairs (truth index, found index), the most overlapping
    first, each with intersection over union >= threshold."""
    pairs = sorted(((iou(t, f), i, j) for i, t in enumerate(truth) for j, f in enumerate(found)), reverse=True)
    used_t, used_f, out = set(), set(), []
    for v, i, j in pairs:
        if v < threshold:
            break
        if i in used_t or j in used_f:
            continue
        used_t.add(i)
        used_f.add(j)
        out.append((i, j))
    return sorted(out)


def parse_sd(text):
    """Records of an SD file: dicts with "molfile" (up to M  END; its first,
    title line may be blank) and "fields" (data item name -> value, lines
    joined by newlines)."""
    chunks, cur = [], []
    for line in text.split("\n"):
        if line.rstrip() == "$$$$":
            chunks.append(cur)
            cur = []
        else:
            cur.append(line)
    if any(line.strip() for line in cur):
        chunks.append(cur)
    records = []
    for lines in chunks:
        end = next((k for k, line in enumerate(lines) if line.startswith("M  END")), None)
        mol = "\n".join(lines[:end + 1]) + "\n" if end is not None else ""
        fields, name, value = {}, None, []
        for line in lines[(end + 1) if end is not None else 0:]:
            if line.startswith(">"):
                if name is not None:
                    fields[name] = "\n".join(value)
                lt, gt = line.find("<"), line.find(">", line.find("<"))
                name, value = (line[lt + 1:gt] if lt >= 0 and gt > lt else line[1:].strip()), []
            elif name is not None:
                if line.strip() == "":
                    fields[name] = "\n".join(value)
                    name = None
                else:
                    value.append(line)
        if name is not None:
            fields[name] = "\n".join(value)
        records.append({"molfile": mol, "fields": fields})
    return records


def found_structures(records):
    """(page, box) of each recognized structure of an --all SD file."""
    out = []
    for r in records:
        f = r["fields"]
        if f.get("status", "ok") != "ok" or "box" not in f:
            continue
        box = [float(v) for v in f["box"].split()]
        if len(box) == 4:
            out.append({"page": int(f.get("page", "0") or 0), "box": box, "molfile": r["molfile"]})
    return out


def run_page(zelka, path, sdf, extra):
    """(wall seconds, CPU seconds, exit status, standard error) of zelka
    --all on one page with one thread.  The CPU time is the child's own
    (user + system), so it stays the one-core time when other work shares
    the machine."""
    t0 = time.perf_counter()
    p = subprocess.Popen([zelka, "--all", "-j", "1", "-o", sdf] + extra + [path],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return (time.perf_counter() - t0, usage.ru_utime + usage.ru_stime, p.returncode,
            err.decode(errors="replace"))


def exact_by_name(bench, truth_csv, pred_dir, json_path):
    """Name -> exact InChI match, by the benchmark's scorer."""
    subprocess.run([DEBIAN_PYTHON, os.path.join(bench, "tools", "score.py"), "--truth", truth_csv,
                    "--pred", pred_dir, "--json", json_path], stdout=subprocess.DEVNULL, check=True)
    with open(json_path) as fh:
        return {r["name"]: bool(r.get("exact")) for r in json.load(fh)["images"]}


DEBIAN_PYTHON = "/usr/bin/python3"


def explain(page, found, pairs):
    """Why structures were missed and what the regions that are no structure
    cover: lists of (kind, page name, box) for the failure listing."""
    matched_t = {i for i, _ in pairs}
    matched_f = {j for _, j in pairs}
    tboxes = [s["box"] for s in page["structures"]]
    missed, extra = [], []
    for i, t in enumerate(tboxes):
        if i in matched_t:
            continue
        best = max([iou(t, f["box"]) for f in found] or [0.0])
        covers = [f for f in found if overlap_area(t, f["box"]) >= 0.5 * t[2] * t[3]]
        kind = ("merged" if any(sum(overlap_area(u, f["box"]) > 0.5 * u[2] * u[3] for u in tboxes) > 1
                                for f in covers)
                else "box off" if best > 0 else "not found")
        missed.append((kind, page["name"], t))
    for j, f in enumerate(found):
        if j in matched_f:
            continue
        b = f["box"]
        if any(overlap_area(b, t) > 0 for t in tboxes):
            kind = "structure part or merge"
        else:
            kinds = [(overlap_area(b, o["box"]), o["kind"]) for o in page["others"]]
            area, kind = max(kinds or [(0, "blank")])
            kind = kind if area > 0 else "blank"
        extra.append((kind, page["name"], [int(v) for v in b]))
    return missed, extra


def draw_overlay(page_png, truth_boxes, found_boxes, out):
    """The page with the truth boxes in green and the boxes found in red."""
    from PIL import Image, ImageDraw
    img = Image.open(page_png).convert("RGB")
    d = ImageDraw.Draw(img)
    width = max(2, img.width // 500)
    for boxes, colour in ((truth_boxes, (0, 170, 0)), (found_boxes, (230, 0, 0))):
        for x, y, w, h in boxes:
            d.rectangle([x, y, x + w, y + h], outline=colour, width=width)
    img.save(out)


def overlap_area(a, b):
    return (max(0, min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])) *
            max(0, min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])))


def pct(a, b):
    return "%.1f" % (100.0 * a / b) if b else "-"


def score(args):
    with open(os.path.join(args.pages, "truth.json")) as fh:
        truth = json.load(fh)
    pages = truth["pages"]
    zelka = args.zelka or os.path.join(os.path.dirname(HERE), "build", "cli", "zelka")
    bench = os.path.abspath(args.bench)
    if not os.path.exists(os.path.join(bench, "tools", "score.py")):
        sys.exit("pages: no scorer at %s/tools/score.py (give --bench)" % bench)
    work = args.work
    for sub in ("sdf", "pred", "singles", "overlays"):
        d = os.path.join(work, sub)
        if os.path.isdir(d):
            shutil.rmtree(d)
        os.makedirs(d)
    extra = args.zelka_args.split() if args.zelka_args else []

    def one(page):
        if args.input == "pdf":
            path = os.path.join(args.pages, page["pdf"])
            more = ["--dpi", str(page["dpi"])]
        else:
            path, more = os.path.join(args.pages, page["file"]), []
        return run_page(zelka, path, os.path.join(work, "sdf", page["name"] + ".sdf"), extra + more)

    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        runs = list(pool.map(one, pages))
    failed = [(p["name"], r[3].strip()) for p, r in zip(pages, runs) if r[2] != 0]
    if len(failed) == len(pages):
        sys.exit("pages: zelka --all failed on every page; first: %s" % failed[0][1])

    # Matched structures go to pred/ under the truth's names, so the scorer
    # sees exactly the structures found; singles under the same names.
    truth_csv = os.path.join(work, "truth.csv")
    rows, found_total, matched_names = [], 0, set()
    per_page, missed, extra_regions = [], [], []
    overlays_left = [args.overlays]
    with open(truth_csv, "w", newline="") as fh:
        w = csv.writer(fh)
        w.writerow(["name", "smiles"])
        for page, run in zip(pages, runs):
            sdf = os.path.join(work, "sdf", page["name"] + ".sdf")
            found = []
            if os.path.exists(sdf):
                with open(sdf, errors="replace") as f:
                    found = found_structures(parse_sd(f.read()))
            found_total += len(found)
            tboxes = [s["box"] for s in page["structures"]]
            pairs = match_boxes(tboxes, [f["box"] for f in found])
            for k, s in enumerate(page["structures"]):
                w.writerow(["%s_%d" % (page["name"], k), s["smiles"]])
            for i, j in pairs:
                nm = "%s_%d" % (page["name"], i)
                matched_names.add(nm)
                with open(os.path.join(work, "pred", nm + ".mol"), "w") as f:
                    f.write(found[j]["molfile"])
            m, e = explain(page, found, pairs)
            missed += m
            extra_regions += e
            if (m or e) and overlays_left[0] > 0:
                overlays_left[0] -= 1
                draw_overlay(os.path.join(args.pages, page["file"]), tboxes, [f["box"] for f in found],
                             os.path.join(work, "overlays", page["name"] + ".png"))
            per_page.append({"page": page, "found": len(found), "matched": len(pairs), "seconds": run[0],
                             "cpu": run[1]})
    singles = [os.path.join(args.pages, s["single"]) for p in pages for s in p["structures"]]
    subprocess.run([zelka, "-O", os.path.join(work, "singles"), "-j", str(args.jobs)] + extra + singles,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    page_exact = exact_by_name(bench, truth_csv, os.path.join(work, "pred"), os.path.join(work, "pages-score.json"))
    single_exact = exact_by_name(bench, truth_csv, os.path.join(work, "singles"),
                                 os.path.join(work, "singles-score.json"))

    def figures(sel):
        names = ["%s_%d" % (x["page"]["name"], k) for x in sel for k in range(len(x["page"]["structures"]))]
        hit = [n for n in names if n in matched_names]
        secs = [x["seconds"] for x in sel]
        cpu = [x["cpu"] for x in sel]
        return {"pages": len(sel), "structures": len(names),
                "found_pct": pct(len(hit), len(names)),
                "no_structure_pct": pct(sum(x["found"] - x["matched"] for x in sel), sum(x["found"] for x in sel)),
                "exact_found_pct": pct(sum(page_exact.get(n, False) for n in hit), len(hit)),
                "single_exact_found_pct": pct(sum(single_exact.get(n, False) for n in hit), len(hit)),
                "single_exact_all_pct": pct(sum(single_exact.get(n, False) for n in names), len(names)),
                "median_s": "%.2f" % statistics.median(secs) if secs else "-",
                "median_cpu_s": "%.2f" % statistics.median(cpu) if cpu else "-",
                "max_cpu_s": "%.2f" % max(cpu) if cpu else "-"}

    groups = [("all", per_page)]
    for key in ("layout", "font", "dpi"):
        for v in sorted({x["page"][key] for x in per_page}, key=str):
            groups.append(("%s=%s" % (key, v), [x for x in per_page if x["page"][key] == v]))
    a4 = [x for x in per_page if x["page"]["paper"] == "a4" and x["page"]["dpi"] == 300]
    if a4:
        groups.append(("a4 300 dpi", a4))
    cols = ["pages", "structures", "found_pct", "no_structure_pct", "exact_found_pct", "single_exact_found_pct",
            "single_exact_all_pct", "median_s", "median_cpu_s", "max_cpu_s"]
    heads = ["pages", "structs", "found %", "no-struct %", "exact/found %", "alone exact/found %",
             "alone exact %", "median wall s", "median CPU s", "max CPU s"]
    table = [(g, figures(sel)) for g, sel in groups if sel]
    print("split %s, seed %s, input %s, %d pages failed" % (truth.get("split"), truth.get("seed"), args.input,
                                                            len(failed)))
    print("| group | " + " | ".join(heads) + " |")
    print("| --- |" + " ---: |" * len(heads))
    for g, f in table:
        print("| %s | " % g + " | ".join(str(f[c]) for c in cols) + " |")
    for title, items in (("structures missed", missed), ("regions that are no structure", extra_regions)):
        kinds = {}
        for k, _, _ in items:
            kinds[k] = kinds.get(k, 0) + 1
        print("%s: %d (%s)" % (title, len(items), ", ".join("%s %d" % kv for kv in sorted(kinds.items()))))
        for k, name, box in items[:args.show]:
            print("  %s %s box %s" % (k, name, " ".join(str(int(v)) for v in box)))
    if args.json:
        with open(args.json, "w") as fh:
            json.dump({"groups": dict(table), "failed": failed, "missed": missed, "no_structure": extra_regions},
                      fh, indent=1)


def regions(args):
    """Pictures of the benchmark sets (one drawing each) by the number of
    regions zelka --all finds in them: each should give exactly one."""
    from common import SETS, images_of
    bench = os.path.abspath(args.bench)
    zelka = args.zelka or os.path.join(os.path.dirname(HERE), "build", "cli", "zelka")
    print("| set | pictures | one region % | none | two or more |")
    print("| --- | ---: | ---: | ---: | ---: |")
    for name in (args.sets.split(",") if args.sets else SETS):
        images = images_of(bench, name, args.sample)
        out = os.path.join(args.work, name)
        if os.path.isdir(out):
            shutil.rmtree(out)
        os.makedirs(out)
        subprocess.run([zelka, "--all", "-O", out, "-j", str(args.jobs)] + images,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        counts, several = [], []
        for img in images:
            base = os.path.splitext(os.path.basename(img))[0]
            path = os.path.join(out, base + ".sdf")
            n = 0
            if os.path.exists(path):
                with open(path, errors="replace") as fh:
                    n = len(found_structures(parse_sd(fh.read())))
            counts.append(n)
            if n > 1:
                several.append(base)
        print("| %s | %d | %s | %d | %d |" % (name, len(counts), pct(counts.count(1), len(counts)), counts.count(0),
                                             len(several)))
        if several[:args.show]:
            print("  several: " + " ".join(several[:args.show]))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="command", required=True)
    g = sub.add_parser("generate", help="write pages, their singles and truth.json")
    g.add_argument("--out", required=True, help="folder to write into")
    g.add_argument("--split", choices=sorted(SPLITS), default="dev")
    g.add_argument("--seed", type=int, help="dev: 1-999 (default 1); report: from 1000 (default 1000)")
    g.add_argument("--pages", type=int, default=20, help="number of pages (default 20)")
    g.add_argument("--layouts", help="comma-separated subset of the split's layouts")
    g.add_argument("--fonts", help="comma-separated subset of the split's fonts")
    g.add_argument("--structures", type=int, help="structures per page instead of 1-8 at random")
    g.add_argument("--pdf", action="store_true", help="also write each page as a PDF (Debian's img2pdf)")
    s = sub.add_parser("score", help="run zelka --all on generated pages and print figures")
    s.add_argument("--pages", required=True, help="a folder written by generate")
    s.add_argument("--zelka", help="the command (default build/cli/zelka)")
    s.add_argument("--bench", default=os.path.join(os.path.dirname(os.path.dirname(HERE)), "shared", "bench"),
                   help="the benchmark folder, for its scorer tools/score.py (default ../shared/bench)")
    s.add_argument("--input", choices=["png", "pdf"], default="png")
    s.add_argument("--jobs", type=int, default=4, help="pages recognized at a time, one thread each")
    s.add_argument("--work", required=True, help="folder for the SD files, predictions and scores")
    s.add_argument("--zelka-args", help="more options for zelka, in one string")
    s.add_argument("--json", help="write the figures here too")
    s.add_argument("--show", type=int, default=10, help="list this many misses and false regions (default 10)")
    s.add_argument("--overlays", type=int, default=0,
                   help="draw this many pages with a miss or a false region, truth green, found red, "
                        "into WORK/overlays")
    r = sub.add_parser("regions", help="count the regions zelka --all finds in the benchmark's pictures")
    r.add_argument("--bench", default=os.path.join(os.path.dirname(os.path.dirname(HERE)), "shared", "bench"),
                   help="the benchmark folder (default ../shared/bench)")
    r.add_argument("--zelka", help="the command (default build/cli/zelka)")
    r.add_argument("--sets", help="comma-separated sets (default all)")
    r.add_argument("--sample", type=int, default=0, help="pictures per set, evenly spread (default all)")
    r.add_argument("--jobs", type=int, default=4)
    r.add_argument("--work", required=True, help="folder for the SD files")
    r.add_argument("--show", type=int, default=10, help="name this many pictures of several regions per set")
    args = ap.parse_args(argv)
    {"generate": generate, "score": score, "regions": regions}[args.command](args)


if __name__ == "__main__":
    main()
