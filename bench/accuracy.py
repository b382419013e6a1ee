#!/usr/bin/python3
"""Accuracy benchmark: zelka (and optionally a peer) over the benchmark sets.

    python3 bench/accuracy.py --bench BENCH_DIR [--sets uspto,trec2011] [--sample N]
                              [--jobs N] [--peer osra] [--zelka PATH] [--out DIR]

For each set: runs `zelka -O` over its images, scores the molfiles with the
benchmark's scorer and prints one row: images, exact structure match (standard
InChI), match ignoring stereo, skeleton match, mean Tanimoto similarity,
failures (no molfile, empty or unreadable), total and median wall time per
image.  With --peer osra, OSRA runs on the same images (Debian's osra is
installed when missing) and its row is printed beside ours.  Needs Debian's
python3-rdkit, python3-openbabel and openbabel for the scorer.
"""
import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

PEERS = {"osra": ("osra -f sdf {img}", "sdf", ["osra"])}


def row(tool, name, summary, total, times):
    return "| %-13s | %-6s | %6d | %6.1f%% | %8.1f%% | %7.1f%% | %8.3f | %8d | %8.1f s | %8.3f s |" % (
        name, tool, summary["n"], 100 * summary["exact_inchi"], 100 * summary["inchi_no_stereo"],
        100 * summary["skeleton"], summary["mean_tanimoto"], summary["failures"], total,
        common.median(times))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", help="folder holding the benchmark sets and tools/")
    ap.add_argument("--sets", default=",".join(common.SETS))
    ap.add_argument("--sample", type=int, default=0, help="evenly spaced images per set (0 = all)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--peer", choices=sorted(PEERS))
    ap.add_argument("--zelka")
    ap.add_argument("--out", default=os.path.join(common.REPO, "build", "bench-accuracy"))
    args = ap.parse_args()

    bench = common.bench_dir(args.bench)
    zelka = common.find_zelka(args.zelka)
    common.ensure_debian_packages(["python3-rdkit", "python3-openbabel", "openbabel"] +
                                  (PEERS[args.peer][2] if args.peer else []))
    os.makedirs(args.out, exist_ok=True)

    # Commands older than the report (a baseline build) are run without it.
    reports = "--report" in subprocess.run([zelka, "--help"], capture_output=True, text=True).stdout
    confidence_rows = []
    print("| set           | tool   | images |   exact | no-stereo | skeleton | Tanimoto | failures |      total | median/img |")
    print("| ---           | ---    |   ---: |    ---: |      ---: |     ---: |     ---: |     ---: |       ---: |       ---: |")
    for name in args.sets.split(","):
        images = common.images_of(bench, name, args.sample)
        names = [os.path.basename(p)[:-4] for p in images]
        image_dir = common.link_images(images, os.path.join(args.out, "images-" + name))
        links = [os.path.join(image_dir, os.path.basename(p)) for p in images]

        pred = os.path.join(args.out, "zelka-" + name)
        report = os.path.join(args.out, "zelka-%s-report.jsonl" % name)
        extra = ["--report", report] if reports else []
        total, timings = common.run_zelka_batch(zelka, links, pred, args.jobs, extra)
        data = common.score(bench, name, pred, os.path.join(args.out, "zelka-%s.json" % name), names)
        print(row("zelka", name, data["summary"], total, [float(t["wall_s"]) for t in timings]))
        sys.stdout.flush()
        if reports:
            confidence_rows.append(confidence_row(name, data, report))

        if args.peer:
            cmd, ext, _ = PEERS[args.peer]
            ppred = os.path.join(args.out, "%s-%s" % (args.peer, name))
            ptotal, ptimes = common.run_peer(bench, cmd, ext, image_dir, ppred, args.jobs)
            pdata = common.score(bench, name, ppred, os.path.join(args.out, "%s-%s.json" % (args.peer, name)),
                                 names)
            print(row(args.peer, name, pdata["summary"], ptotal, [float(t["wall_s"]) for t in ptimes]))
            sys.stdout.flush()

    if confidence_rows:
        print("\nConfidence: area under the ROC curve of exact against not (whole set, development half = even")
        print("index in name order, held-out half = odd), the exact share per confidence bin (held-out half), and")
        print("how often each variant was kept.\n")
        print("| set | AUC all | AUC even | AUC odd | " + " | ".join("%.1f-%.1f" % b for b in BINS) + " | variants kept |")
        print("| --- | ---: | ---: | ---: | " + " | ".join("---:" for _ in BINS) + " | --- |")
        for r in confidence_rows:
            print(r)


BINS = [(0.0, 0.2), (0.2, 0.4), (0.4, 0.6), (0.6, 0.8), (0.8, 0.9), (0.9, 1.0)]


def confidence_row(name, data, report):
    exact = {r["name"]: bool(r.get("exact")) for r in data["images"]}
    lines = [json.loads(l) for l in open(report)]
    conf, kept = {}, {}
    for l in lines:
        stem = os.path.splitext(l["name"])[0]
        conf[stem] = l["confidence"]
        if l["variant"]:
            kept[l["variant"]] = kept.get(l["variant"], 0) + 1
    names = sorted(n for n in exact if n in conf)
    halves = [names, names[0::2], names[1::2]]
    aucs = ["%.3f" % common.auc([(conf[n], exact[n]) for n in h]) for h in halves]
    bins = []
    for lo, hi in BINS:
        sel = [exact[n] for n in halves[2] if lo <= conf[n] < hi or (hi == 1.0 and conf[n] == 1.0)]
        bins.append("%.0f%% of %d" % (100.0 * sum(sel) / len(sel), len(sel)) if sel else "-")
    variants = ", ".join("%s %d" % kv for kv in sorted(kept.items(), key=lambda kv: -kv[1]))
    return "| %s | %s | %s |" % (name, " | ".join(aucs + bins), variants)


if __name__ == "__main__":
    main()
