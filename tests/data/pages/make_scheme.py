"""Makes scheme.png and apart.png, test pictures of the page finder (run with
Debian's python3, which has RDKit and PIL):

    /usr/bin/python3 tests/data/pages/make_scheme.py tests/data/pages

scheme.png: a reaction scheme drawn small, as on a 200-dpi page: a
tert-butyl benzothiazole, an arrow with a head of a few pixels and its
reagents, a tryptophan whose hashed wedge breaks into dashes of a pixel or
two on the way to its NH2, a plus sign and a third drawing, captions below.
apart.png: two drawings six bonds apart and nothing else, the first in
square brackets.  It prints the boxes (x y width height) the tests hold.
"""
import io
import os
import sys

from PIL import Image, ImageDraw, ImageFont
from rdkit import Chem
from rdkit.Chem.Draw import rdMolDraw2D

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def drawing(smiles, bond, width=1):
    mol = Chem.MolFromSmiles(smiles)
    d = rdMolDraw2D.MolDraw2DCairo(600, 400)
    o = d.drawOptions()
    o.useBWAtomPalette()
    o.fixedBondLength = bond
    o.bondLineWidth = width
    o.scaleBondWidth = False
    o.fontFile = FONT
    o.minFontSize = o.maxFontSize = int(bond * 0.5)
    o.addStereoAnnotation = False
    rdMolDraw2D.PrepareAndDrawMolecule(d, mol)
    d.FinishDrawing()
    im = Image.open(io.BytesIO(d.GetDrawingText())).convert("L")
    return im.crop(Image.eval(im, lambda v: 255 - v).getbbox())


def scheme(out):
    page = Image.new("L", (1200, 300), 255)
    draw = ImageDraw.Draw(page)
    font = ImageFont.truetype(FONT, 17)
    bold = ImageFont.truetype(FONT.replace("Sans.ttf", "Sans-Bold.ttf"), 20)
    boxes = []
    x = 40
    for k, smiles in enumerate(("CC(C)(C)c1nc2ccccc2s1", "N[C@@H](Cc1c[nH]c2ccccc12)C(=O)O", "Oc1nc2ccccc2s1")):
        im = drawing(smiles, 35)
        y = 150 - im.height // 2
        page.paste(im, (x, y))
        boxes.append((x, y, im.width, im.height))
        draw.text((x + im.width // 2 - 12, y + im.height + 25), "%d%s" % (30 + k, "ab"[k % 2]), font=bold, fill=0)
        x += im.width
        if k == 0:
            # The arrow as a 200-dpi page draws it: a one-pixel shaft, a
            # head 10 long and 7 wide.
            draw.line([(x + 12, 150), (x + 125, 150)], fill=0, width=1)
            draw.polygon([(x + 130, 150), (x + 120, 147), (x + 120, 153)], fill=0)
            arrow = (x + 12, 147, 119, 7)
            draw.text((x + 20, 122), "TFA, DCM", font=font, fill=0)
            draw.text((x + 20, 160), "80 °C, 2 h", font=font, fill=0)
            x += 145
        elif k == 1:
            draw.line([(x + 30, 150), (x + 52, 150)], fill=0, width=1)
            draw.line([(x + 41, 139), (x + 41, 161)], fill=0, width=1)
            plus = (x + 30, 139, 23, 23)
            x += 85
    page.save(os.path.join(out, "scheme.png"), optimize=True)
    for b in boxes + [arrow, plus]:
        print(*b)


def apart(out):
    page = Image.new("L", (1000, 300), 255)
    draw = ImageDraw.Draw(page)
    a = drawing("OC(=O)c1ccccc1", 45, 2)
    b = drawing("C1CCNCC1", 45, 2)
    page.paste(a, (80, 150 - a.height // 2))
    # Square brackets around the first, serifs turned in.
    x0, x1, y0, y1 = 55, 80 + a.width + 25, 150 - a.height // 2 - 20, 150 + a.height // 2 + 20
    draw.line([(x0, y0), (x0, y1)], fill=0, width=3)
    draw.line([(x1, y0), (x1, y1)], fill=0, width=3)
    for x, dx in ((x0, 12), (x1, -12)):
        draw.line([(x, y0), (x + dx, y0)], fill=0, width=3)
        draw.line([(x, y1), (x + dx, y1)], fill=0, width=3)
    bx = x1 + 6 * 45
    page.paste(b, (bx, 150 - b.height // 2))
    page.save(os.path.join(out, "apart.png"), optimize=True)
    print(x0, y0, bx + b.width - x0, y1 - y0)


scheme(sys.argv[1])
apart(sys.argv[1])
