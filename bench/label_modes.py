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
mean Tanimoto; then the unreadable files with RDKit's reason, and, image by
image, where the expand and sgroups modes score above or below the text
mode of the same source (exact, no stereo, skeleton, Tanimoto).  Needs
Debian's python3-rdkit, python3-openbabel and openbabel.
"""
import argparse
import glob
import os
import re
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


def rdkit_reason(Chem, text):
    """Why RDKit refuses a molfile: the first line of its sanitizer's message."""
    m = Chem.MolFromMolBlock(text, sanitize=False)
    if m is None:
        return "not parsed (an atom symbol that is no element, such as a label text)"
    try:
        Chem.SanitizeMol(m)
    except Exception as e:  # RDKit raises its own sanitization exceptions
        return str(e).strip().splitlines()[0] if str(e).strip() else type(e).__name__
    return "read when not sanitized at once"


def read_checks(folder, Chem, ob):
    """(files, rdkit ok, openbabel ok, openbabel warnings, unreadable names
    with the reasons)."""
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
            bad.append(("%s(%s%s)" % (os.path.basename(f)[:-4], "" if ok_rd else "R", "" if ok_ob else "O"),
                        None if ok_rd else rdkit_reason(Chem, text)))
    return len(files), rd, obok, warn, bad


def reason_counts(bad):
    """RDKit's reasons without atom numbers, most frequent first."""
    counts = {}
    for _, reason in bad:
        if reason:
            key = re.sub(r"\s*Unkekulized atoms:.*", "", re.sub(r"# \d+ ", "", reason))
            counts[key] = counts.get(key, 0) + 1
    return sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))


METRICS = (("exact", "exact"), ("nostereo", "no stereo"), ("skeleton", "skeleton"), ("tanimoto", "Tanimoto"))


def against_text(base, other):
    """Images where `other` scores above or below `base` on any metric:
    (better names, [(name, 'metric a->b', ...)] of the worse ones)."""
    better, worse = [], []
    for name, r in sorted(base.items()):
        q = other.get(name, {})
        changes = []
        down = False
        for key, label in METRICS:
            a, b = float(r.get(key) or 0), float(q.get(key) or 0)
            if a != b:
                changes.append("%s %g->%g" % (label, a, b))
                down = down or b < a
        if changes:
            (worse if down else better).append((name, ", ".join(changes)))
    return better, worse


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
    per_image = {}
    for source, mode, folder in rows:
        n, rd, obok, warn, bad = read_checks(folder, Chem, ob)
        data = common.score(bench, args.set, folder, os.path.join(args.out, "%s-%s.json" % (source, mode)), names)
        s = data["summary"]
        per_image[(source, mode)] = {r["name"]: r for r in data["images"]}
        pct = lambda k: 100.0 * k / n if n else 0.0
        print("| %-6s | %-7s | %5d | %10.1f%% | %15.1f%% | %11d | %4.1f%% | %8.1f%% | %7.1f%% | %8.3f |" % (
            source, mode, n, pct(rd), pct(obok), warn, 100 * s["exact_inchi"], 100 * s["inchi_no_stereo"],
            100 * s["skeleton"], s["mean_tanimoto"]))
        if bad:
            unreadable.append("%s/%s: %s" % (source, mode, " ".join(name for name, _ in bad)))
            for reason, count in reason_counts(bad):
                unreadable.append("  %s/%s RDKit: %d x %s" % (source, mode, count, reason))
    for line in unreadable:
        print(line if line.startswith(" ") else "unreadable (R = RDKit, O = Open Babel) " + line)
    for source, mode, _ in rows:
        if mode == "text" or (source, "text") not in per_image:
            continue
        better, worse = against_text(per_image[(source, "text")], per_image[(source, mode)])
        print("%s/%s against %s/text, image by image: %d score higher, %d lower%s" % (
            source, mode, source, len(better), len(worse), ":" if worse else ""))
        for name, changes in worse:
            print("  lower %s: %s" % (name, changes))


if __name__ == "__main__":
    main()
