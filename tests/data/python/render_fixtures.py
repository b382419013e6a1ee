#!/usr/bin/python3
"""Renders the drawings of the Python package's tests: structures with a
group drawn as a condensed label (RDKit's abbreviations), as a user's
drawing would show it.

Usage: /usr/bin/python3 tests/data/python/render_fixtures.py  (Debian python3-rdkit)
The PNGs are committed; rerun only to change the set.
"""
import os

from rdkit import Chem
from rdkit.Chem import AllChem, rdAbbreviations
from rdkit.Chem.Draw import rdMolDraw2D

CASES = {
    "methoxybenzene": "COc1ccccc1",
}


def render(name, smiles, folder, size=(320, 260)):
    mol = Chem.MolFromSmiles(smiles)
    AllChem.Compute2DCoords(mol)
    mol = rdAbbreviations.CondenseMolAbbreviations(mol, rdAbbreviations.GetDefaultAbbreviations(),
                                                   maxCoverage=0.6)
    d = rdMolDraw2D.MolDraw2DCairo(*size)
    opts = d.drawOptions()
    opts.useBWAtomPalette()
    opts.bondLineWidth = 2
    opts.fixedFontSize = 20
    d.DrawMolecule(mol)
    d.FinishDrawing()
    with open(os.path.join(folder, name + ".png"), "wb") as fh:
        fh.write(d.GetDrawingText())


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, smiles in CASES.items():
        render(name, smiles, here)
