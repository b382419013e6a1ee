"""Makes page.png, the test page of several drawings among text (run with
Debian's python3, which has RDKit and PIL):

    /usr/bin/python3 tests/data/pages/make_page.py tests/data/pages/page.png

Three drawings at 150 dpi, each with its caption ("Compound N"): a
nitrobenzene with a salt beside it, a frame around the second, a reaction
arrow between the first two, three lines of text above and a table below.
It prints each drawing's box (x y width height), which the tests hold.
"""
import io
import sys

from PIL import Image, ImageDraw, ImageFont
from rdkit import Chem
from rdkit.Chem.Draw import rdMolDraw2D

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def drawing(smiles, size):
    d = rdMolDraw2D.MolDraw2DCairo(size, size)
    o = d.drawOptions()
    o.useBWAtomPalette()
    o.fixedBondLength = 45
    d.DrawMolecule(Chem.MolFromSmiles(smiles))
    d.FinishDrawing()
    im = Image.open(io.BytesIO(d.GetDrawingText())).convert("L")
    return im.crop(Image.eval(im, lambda v: 255 - v).getbbox())


def main(out):
    page = Image.new("L", (1240, 1500), 255)
    draw = ImageDraw.Draw(page)
    font = ImageFont.truetype(FONT, 22)
    lines = ["The amines were prepared as described and purified by chromatography",
             "on silica; the yields are those of the isolated products after drying",
             "under reduced pressure at room temperature for two days."]
    for i, text in enumerate(lines):
        draw.text((100, 80 + 32 * i), text, font=font, fill=0)
    boxes = []
    for smiles, (x, y), caption in (("Nc1ccc(cc1)[N+](=O)[O-]", (120, 300), "Compound 12"),
                                    ("OC(=O)c1ccccc1O", (760, 300), "Compound 13"),
                                    ("CC1CCN(CC1)C(=O)c1ccccc1", (420, 820), "Compound 14")):
        im = drawing(smiles, 420)
        page.paste(im, (x, y))
        boxes.append((x, y, im.width, im.height))
        draw.text((x + im.width // 2 - 70, y + im.height + 40), caption, font=font, fill=0)
    # A salt beside the first drawing, a frame around the second.
    x, y, w, h = boxes[0]
    draw.text((x + w + 25, y + h // 2 - 12), "HCl", font=font, fill=0)
    x, y, w, h = boxes[1]
    draw.rectangle((x - 40, y - 40, x + w + 40, y + h + 100), outline=0, width=3)
    # A reaction arrow between them and a table at the bottom.
    draw.line((560, 560, 680, 560), fill=0, width=3)
    draw.polygon([(680, 552), (700, 560), (680, 568)], fill=0)
    top = 1300
    draw.rectangle((200, top, 1000, top + 120), outline=0, width=2)
    draw.line((200, top + 60, 1000, top + 60), fill=0, width=2)
    draw.line((600, top, 600, top + 120), fill=0, width=2)
    for (cx, cy), text in (((220, top + 15), "compound"), ((620, top + 15), "yield"),
                           ((220, top + 75), "12"), ((620, top + 75), "71 %")):
        draw.text((cx, cy), text, font=font, fill=0)
    page.save(out, optimize=True)
    for b in boxes:
        print(*b)


main(sys.argv[1])
