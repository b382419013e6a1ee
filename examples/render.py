#!/usr/bin/python3
"""Renders the example structure drawings in this folder with RDKit.

Usage: /usr/bin/python3 examples/render.py   (needs Debian's python3-rdkit)

Each entry becomes NAME.png (black on white, 2-D depiction) beside this
script, and NAME.smi holds the structure it shows.
"""
import os

from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Chem.Draw import rdMolDraw2D

EXAMPLES = {
    "cyclohexane": "C1CCCCC1",
    "hexene": "CCCC=CC",
    "propyne": "CC#CC",
    "naphthalene-kekule": "C1=CC=C2C=CC=CC2=C1",
    "methylcyclopentane": "CC1CCCC1",
    "ethanol": "CCO",
    "acetic-acid": "CC(=O)O",
    "toluene-cf3": "FC(F)(F)c1ccccc1",
}


def render(name, smiles, folder, size=(400, 300)):
    mol = Chem.MolFromSmiles(smiles)
    AllChem.Compute2DCoords(mol)
    Chem.Kekulize(mol, clearAromaticFlags=True)
    drawer = rdMolDraw2D.MolDraw2DCairo(*size)
    opts = drawer.drawOptions()
    opts.useBWAtomPalette()
    opts.bondLineWidth = 2
    drawer.DrawMolecule(mol)
    drawer.FinishDrawing()
    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(drawer.GetDrawingText())
    with open(os.path.join(folder, name + ".smi"), "w") as f:
        f.write(smiles + "\n")


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, smiles in EXAMPLES.items():
        render(name, smiles, folder)


if __name__ == "__main__":
    main()
