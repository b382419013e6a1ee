"""Fails when the exact count of a fixed benchmark sample drops.

    accuracy_guard.py --zelka ZELKA --bench BENCH --floor FLOOR.json --work DIR
                      [--record]

The sample is SAMPLE_PER_SET images of each set, evenly spaced in name
order.  Each set's exact standard-InChI count must reach the figure in
FLOOR.json; --record writes the counts measured now into it instead (the
commit that raises accuracy raises the figures with it).  Exit 77 (skip)
when the sets or the scorer's modules are not there.
"""
import argparse
import json
import os
import subprocess
import sys

SAMPLE_PER_SET = 60


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zelka", required=True)
    ap.add_argument("--bench", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--record", action="store_true")
    args = ap.parse_args()

    bench = os.path.abspath(args.bench)
    if not os.path.isfile(os.path.join(bench, "tools", "score.py")):
        print("accuracy_guard: no benchmark sets at %s: skipped" % bench)
        return 77
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
    import common
    probe = subprocess.run([common.DEBIAN_PYTHON, "-c", "import rdkit, openbabel"], capture_output=True)
    if probe.returncode != 0:
        print("accuracy_guard: the scorer needs python3-rdkit and python3-openbabel: skipped")
        return 77

    floor = {}
    if os.path.exists(args.floor):
        with open(args.floor) as fh:
            floor = json.load(fh)
    measured, failed = {}, []
    for name in common.SETS:
        if not os.path.isdir(os.path.join(bench, name, "images")):
            continue
        sample = common.images_of(bench, name, SAMPLE_PER_SET)
        names = [os.path.splitext(os.path.basename(p))[0] for p in sample]
        work = os.path.join(args.work, name)
        links = common.link_images(sample, os.path.join(work, "images"))
        pred = os.path.join(work, "pred")
        common.run_zelka_batch(args.zelka, [os.path.join(links, os.path.basename(p)) for p in sample], pred,
                               os.cpu_count() or 2)
        data = common.score(bench, name, pred, os.path.join(work, "score.json"), names)
        exact = sum(1 for r in data["images"] if r.get("exact"))
        measured[name] = exact
        want = floor.get(name)
        print("%-14s %3d of %3d exact (floor %s)" % (name, exact, len(sample), want if want is not None else "-"))
        if want is not None and exact < want:
            failed.append("%s: %d exact, below the recorded %d" % (name, exact, want))
    if args.record:
        with open(args.floor, "w") as fh:
            json.dump(measured, fh, indent=1, sort_keys=True)
            fh.write("\n")
        print("accuracy_guard: recorded %s" % args.floor)
        return 0
    if failed:
        print("accuracy_guard: FAILED\n  " + "\n  ".join(failed))
        print("A change that lowers these on purpose says why in its commit and records the new figures "
              "(accuracy_guard.py --record); one that raises them records them too.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
