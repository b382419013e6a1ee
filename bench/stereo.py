#!/usr/bin/python3
"""Stereo benchmark: how the drawings whose truth carries stereo are read.

    python3 bench/stereo.py --out DIR [--sets uspto,usan] [--misses N]

Reads the scorer's results that bench/accuracy.py left in DIR (zelka-SET.json)
and looks at the drawings whose truth InChI has a /t (tetrahedral) or /b
(double-bond) layer.  Per set it prints their exact-InChI share (stereo
included) against the share ignoring stereo, on the whole set and on its even
and odd halves (index of the sorted names), and, on those drawings that are
right but for stereo, the configuration RDKit derives from our molfile (the
scorer's SMILES of it) for every stereo centre and stereo double bond of the
truth: the share that matches, and what the misses are (centre or double bond
inverted, left open, or stereo the truth does not have).  --misses N lists up
to N drawings per kind of miss.  Needs Debian's python3-rdkit and python3-openbabel.
"""
import argparse
import collections
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

from rdkit import Chem, RDLogger  # noqa: E402

RDLogger.DisableLog("rdApp.*")


def inchi_of(m):
    """Standard InChI of an RDKit molecule through Open Babel, as the scorer
    makes it ('' when it cannot)."""
    from openbabel import openbabel as ob
    from openbabel import pybel
    ob.obErrorLog.StopLogging()
    try:
        k = Chem.Mol(m)
        Chem.Kekulize(k, clearAromaticFlags=True)
        s = pybel.readstring("smi", Chem.MolToSmiles(k, kekuleSmiles=True)).write("inchi").strip()
    except Exception:
        return ""
    return s.split()[0] if s.startswith("InChI=") else ""


def stereo_layers(inchi):
    layers = inchi.split("/")[1:]
    return any(l.startswith("t") for l in layers), any(l.startswith("b") for l in layers)


def centres(m):
    """CIP label per atom index for every tetrahedral centre ('?' when open)."""
    return dict(Chem.FindMolChiralCenters(m, includeUnassigned=True, useLegacyImplementation=False))


def double_bonds(m):
    """E/Z per double bond (a pair of atom indices) whose stereo is set."""
    out = {}
    for b in m.GetBonds():
        s = b.GetStereo()
        if b.GetBondType() == Chem.BondType.DOUBLE and s != Chem.BondStereo.STEREONONE:
            label = {Chem.BondStereo.STEREOE: "E", Chem.BondStereo.STEREOZ: "Z",
                     Chem.BondStereo.STEREOTRANS: "E", Chem.BondStereo.STEREOCIS: "Z"}.get(s, "?")
            out[frozenset((b.GetBeginAtomIdx(), b.GetEndAtomIdx()))] = label
    return out


def possible_double_bonds(m):
    """Double bonds that could carry stereo (RDKit's own finding)."""
    out = set()
    for info in Chem.FindPotentialStereo(m):
        if info.type == Chem.StereoType.Bond_Double:
            b = m.GetBondWithIdx(info.centeredOn)
            out.add(frozenset((b.GetBeginAtomIdx(), b.GetEndAtomIdx())))
    return out


def compare(truth_smi, pred_smi):
    """Stereo of the truth against the prediction's, atom by atom: a Counter
    of outcomes, or None when the two graphs cannot be matched."""
    t = Chem.MolFromSmiles(truth_smi)
    p = Chem.MolFromSmiles(pred_smi) if pred_smi else None
    if t is None or p is None or t.GetNumAtoms() != p.GetNumAtoms():
        return None
    Chem.AssignStereochemistry(p, cleanIt=True, force=True)
    Chem.AssignStereochemistry(t, cleanIt=True, force=True)
    # Of the matches (symmetric molecules have several, a meso compound's
    # mirror among them), the one that agrees best.
    matches = p.GetSubstructMatches(t, uniquify=False, useChirality=False, maxMatches=256)
    if not matches:
        return None
    best = None
    for match in matches:
        c = outcomes(t, p, match)
        if best is None or c["centre right"] + c["double right"] > best["centre right"] + best["double right"]:
            best = c
    return best


def outcomes(t, p, match):
    c = collections.Counter()
    tc, pc = centres(t), centres(p)
    for ti, label in tc.items():
        if label == "?":
            continue
        got = pc.get(match[ti], "?")
        c["centre " + ("right" if got == label else "open" if got == "?" else "inverted")] += 1
    truth_assigned = {match[ti] for ti, label in tc.items() if label != "?"}
    c["centre extra"] += sum(1 for pi, label in pc.items() if label != "?" and pi not in truth_assigned)
    tb, pb = double_bonds(t), double_bonds(p)
    mapped = {frozenset(match[i] for i in k): v for k, v in tb.items()}
    for k, label in mapped.items():
        if label == "?":
            continue
        got = pb.get(k, "?")
        c["double " + ("right" if got == label else "open" if got == "?" else "inverted")] += 1
    c["double extra"] += sum(1 for k, label in pb.items() if label != "?" and k not in mapped)
    return c


def pct(a, n):
    return "%.1f" % (100.0 * a / n) if n else "-"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True, help="a folder bench/accuracy.py wrote (--out)")
    ap.add_argument("--sets", default=",".join(common.SETS))
    ap.add_argument("--misses", type=int, default=0, help="list up to N drawings per kind of miss")
    args = ap.parse_args()

    rows, configs, lists = [], [], []
    for name in args.sets.split(","):
        path = os.path.join(args.out, "zelka-%s.json" % name)
        if not os.path.exists(path):
            print("stereo: no %s, skipped" % path, file=sys.stderr)
            continue
        images = sorted(json.load(open(path))["images"], key=lambda r: r["name"])
        halves = {"all": collections.Counter(), "even": collections.Counter(), "odd": collections.Counter()}
        outcome = collections.Counter()
        drawings = collections.Counter()
        examples = collections.defaultdict(list)
        for index, r in enumerate(images):
            t = Chem.MolFromSmiles(r["truth_smiles"]) if r.get("truth_smiles") else None
            inchi = inchi_of(t) if t is not None else ""
            tetra, double = stereo_layers(inchi) if inchi else (False, False)
            if not (tetra or double):
                continue
            for half in ("all", "even" if index % 2 == 0 else "odd"):
                halves[half]["n"] += 1
                halves[half]["exact"] += bool(r.get("exact"))
                halves[half]["nostereo"] += bool(r.get("nostereo"))
            if not r.get("nostereo"):
                continue
            c = compare(r["truth_smiles"], r.get("pred_smiles", ""))
            if c is None:
                drawings["unmatched"] += 1
                continue
            drawings["checked"] += 1
            outcome.update(c)
            wrong = [k for k, v in c.items() if v and not k.endswith("right")]
            if not wrong:
                drawings["all right"] += 1
            for k in wrong:
                drawings[k] += 1
                examples[k].append(r["name"])
        a, e, o = halves["all"], halves["even"], halves["odd"]
        rows.append("| %s | %d | %s | %s | %s | %s / %s | %s / %s |" % (
            name, a["n"], pct(a["exact"], a["n"]), pct(a["nostereo"], a["n"]),
            "%.1f" % (100.0 * (a["nostereo"] - a["exact"]) / a["n"]) if a["n"] else "-",
            pct(e["exact"], e["n"]), pct(e["nostereo"], e["n"]), pct(o["exact"], o["n"]), pct(o["nostereo"], o["n"])))
        nc = outcome["centre right"] + outcome["centre inverted"] + outcome["centre open"]
        nd = outcome["double right"] + outcome["double inverted"] + outcome["double open"]
        configs.append("| %s | %d | %s | %d | %s | %d | %d | %s | %d | %d | %d | %d | %d | %d |" % (
            name, nc, pct(outcome["centre right"], nc), nd, pct(outcome["double right"], nd),
            drawings["checked"], drawings["all right"], pct(drawings["all right"], drawings["checked"]),
            drawings["centre inverted"], drawings["centre open"], drawings["centre extra"],
            drawings["double inverted"], drawings["double open"], drawings["double extra"]))
        if args.misses:
            for k in sorted(examples):
                lists.append("%s, %s (%d): %s" % (name, k, len(examples[k]), " ".join(examples[k][:args.misses])))

    print("Drawings whose truth carries stereo (/t or /b): exact InChI %, stereo included and ignored.\n")
    print("| set | drawings | exact | no-stereo | gap | even exact / no-stereo | odd exact / no-stereo |")
    print("| --- | ---: | ---: | ---: | ---: | ---: | ---: |")
    for r in rows:
        print(r)
    print("\nOn those right but for stereo: each truth stereo centre and stereo double bond against the")
    print("configuration RDKit derives from our molfile (% right), and the drawings with each kind of miss.\n")
    print("| set | centres | right % | double bonds | right % | drawings | all right | % | "
          "centre inverted | centre open | centre extra | double inverted | double open | double extra |")
    print("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
    for r in configs:
        print(r)
    if lists:
        print()
        for l in lists:
            print(l)


if __name__ == "__main__":
    main()
