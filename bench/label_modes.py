#!/usr/bin/python3
"""Label modes benchmark: do toolkits read what zelka writes, and how well
does it score, in each of the label modes text, expand and sgroups?

    python3 bench/label_modes.py --bench BENCH_DIR [--set synthetic-dev] [--sample N]
                                 [--jobs N] [--zelka PATH] [--molfile-labels PATH] [--out DIR]

For the set's images, runs `zelka -O --labels MODE` in each mode; for every
molfile it checks that RDKit (Chem.MolFromMolBlock) and Open Babel (its MDL
reader, with the atom count of the file and no error-level message) read it,
and scores the folder with the benchmark's scorer.  When the set has an
ideal/ folder (molfiles as the text mode writes a perfect recognition), they
are rewritten in each mode with tools' molfile_labels and checked and scored
the same way: that exercises the label expansion on real label texts,
independent of how well recognition reads the labels.

Prints one table row per (source, mode): files, RDKit and Open Babel read
rates, Open Babel warnings, exact InChI, InChI without stereo, skeleton,
mean Tanimoto; then the names of unreadable files.  Needs Debian's
python3-rdkit, python3-openbabel and openbabel.
"""
import argparse
import glob
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

MODES = ("text", "expand", "sgroups")


def toolkits():
    try:
        from rdkit import Chem, RDLogger
        from openbabel import openbabel as ob
    except ImportError:
        if os.path.realpath(sys.executable) != os.path.realpath(common.DEBIAN_PYTHON) and \
                os.path.exists(common.DEBIAN_PYTHON):
            os.execv(common.DEBIAN_PYTHON, [common.DEBIAN_PYTHON] + sys.argv)
        common.die("needs RDKit and Open Babel (apt-get install python3-rdkit python3-openbabel)")
    RDLogger.DisableLog("rdApp.*")
    ob.obErrorLog.SetOutputLevel(-1)
    return Chem, ob


def atom_count(text):
    for line in text.splitlines():
        if line.startswith("M  V30 COUNTS "):
            return int(line.split()[3])
    return None


def read_checks(folder, Chem, ob):
    """(files, rdkit ok, openbabel ok, openbabel warnings, unreadable names)."""
    files = sorted(glob.glob(os.path.join(folder, "*.mol")))
    rd = obok = warn = 0
    bad = []
    for f in files:
        with open(f) as fh:
            text = fh.read()
        ok_rd = Chem.MolFromMolBlock(text) is not None
        conv = ob.OBConversion()
        conv.SetInFormat("mol")
        mol = ob.OBMol()
        # The log's counts only grow: compare before and after.
        errors0 = ob.obErrorLog.GetErrorMessageCount()
        warnings0 = ob.obErrorLog.GetWarningMessageCount()
        ok_ob = conv.ReadString(mol, text) and mol.NumAtoms() == atom_count(text) and \
            ob.obErrorLog.GetErrorMessageCount() == errors0
        warn += ob.obErrorLog.GetWarningMessageCount() > warnings0
        rd += ok_rd
        obok += ok_ob
        if not (ok_rd and ok_ob):
            bad.append("%s(%s%s)" % (os.path.basename(f)[:-4], "" if ok_rd else "R", "" if ok_ob else "O"))
    return len(files), rd, obok, warn, bad


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", help="folder holding the benchmark sets and tools/")
    ap.add_argument("--set", default="synthetic-dev")
    ap.add_argument("--sample", type=int, default=0, help="evenly spaced images (0 = all)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--zelka")
    ap.add_argument("--molfile-labels", help="the molfile_labels tool (default: build/tools/molfile_labels)")
    ap.add_argument("--out", default=os.path.join(common.REPO, "build", "bench-labels"))
    args = ap.parse_args()

    Chem, ob = toolkits()
    bench = common.bench_dir(args.bench)
    zelka = common.find_zelka(args.zelka)
    images = common.images_of(bench, args.set, args.sample)
    names = [os.path.basename(p)[:-4] for p in images]
    os.makedirs(args.out, exist_ok=True)

    rows = []
    for mode in MODES:
        out = os.path.join(args.out, "zelka-" + mode)
        common.run_zelka_batch(zelka, images, out, args.jobs, ["--labels", mode])
        rows.append(("zelka", mode, out))

    ideal = os.path.join(bench, args.set, "ideal")
    tool = args.molfile_labels or os.path.join(os.path.dirname(os.path.dirname(zelka)), "tools", "molfile_labels")
    if os.path.isdir(ideal) and os.access(tool, os.X_OK):
        wanted = [os.path.join(ideal, n + ".mol") for n in names if os.path.exists(os.path.join(ideal, n + ".mol"))]
        for mode in MODES:
            out = os.path.join(args.out, "ideal-" + mode)
            if os.path.isdir(out):
                for f in glob.glob(os.path.join(out, "*.mol")):
                    os.remove(f)
            subprocess.run([tool, mode, "-O", out] + wanted, stdout=subprocess.DEVNULL)
            rows.append(("ideal", mode, out))
    elif os.path.isdir(ideal):
        print("bench: no molfile_labels at %s: the ideal molfiles are skipped" % tool, file=sys.stderr)

    print("| source | mode    | files | RDKit reads | Open Babel reads | OB warnings | exact | no stereo "
          "| skeleton | Tanimoto |")
    print("| ------ | ------- | ----: | ----------: | ---------------: | ----------: | ----: | --------: "
          "| -------: | -------: |")
    unreadable = []
    for source, mode, folder in rows:
        n, rd, obok, warn, bad = read_checks(folder, Chem, ob)
        s = common.score(bench, args.set, folder, os.path.join(args.out, "%s-%s.json" % (source, mode)),
                         names)["summary"]
        pct = lambda k: 100.0 * k / n if n else 0.0
        print("| %-6s | %-7s | %5d | %10.1f%% | %15.1f%% | %11d | %4.1f%% | %8.1f%% | %7.1f%% | %8.3f |" % (
            source, mode, n, pct(rd), pct(obok), warn, 100 * s["exact_inchi"], 100 * s["inchi_no_stereo"],
            100 * s["skeleton"], s["mean_tanimoto"]))
        if bad:
            unreadable.append("%s/%s: %s" % (source, mode, " ".join(bad)))
    for line in unreadable:
        print("unreadable (R = RDKit, O = Open Babel) " + line)


if __name__ == "__main__":
    main()
