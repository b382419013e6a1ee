#!/usr/bin/python3
"""Speed benchmark: time per image, scaling over cores, memory, instruction count.

    python3 bench/speed.py --bench BENCH_DIR [--sets uspto,trec2011,synthetic-dev]
                           [--sample 100] [--peer osra] [--zelka PATH] [--no-callgrind]

Prints, for the same evenly sampled images:
  - one core (`-j 1`): median and 90th-percentile wall time per image, CPU time;
  - throughput in images per second with 1, 2, 4 and all cores, and the
    parallel efficiency (throughput / (cores x one-core throughput));
  - peak resident memory of one session recognizing bench/data/drawing-1000.png
    (a 1000 x 1000 drawing);
  - mean time per stage, from the library's own timed log lines, naming the
    slowest stage;
  - the instruction count of recognizing bench/data/drawing-1000.png under
    valgrind's callgrind, in all and per stage (repeatable, unlike wall time);
  - with --peer osra, OSRA's one-core figures on the same images and the
    ratio OSRA / zelka.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

DRAWING = os.path.join(common.REPO, "bench", "data", "drawing-1000.png")
STAGE_LINE = re.compile(r"^\[[0-9.]+\]   (.*?) \(([0-9.]+)\)$")
# Functions whose inclusive instruction counts stand for the stages.
STAGE_FUNCTIONS = [
    ("Image processing", "zelka::stages::preprocess"),
    ("Segmentation (super and normal)", "Segmentator::segmentate("),
    ("Separation", "Separator::firstSeparation"),
    ("Single-down bonds", "HashedWedges::fetch"),
    ("Font selection", "zelka::selectFont("),
    ("Label combining", "LabelCombiner::extractLabels"),
    ("Ring circles", "GraphicsDetector::extractRingsCenters"),
    ("Thinning", "ThinFilter2::apply"),
    ("Graph extraction", "GraphExtractor::extract(std::deque"),
    ("Graph modification", "Skeleton::modifyGraph"),
    ("Single-up bonds", "SolidWedges::fetch"),
    ("Label reading", "LabelLogic::recognizeLabel"),
    ("Label mapping", "Molecule::mapLabels"),
    ("Stereo centres", "zelka::fixStereoCenters"),
    ("PNG decoding", "PngLoader::loadImage"),
    ("Molfile writing", "MolfileSaver::saveMolecule"),
]


def one_core(zelka, images, out):
    total, rows = common.run_zelka_batch(zelka, images, out, 1)
    wall = [float(r["wall_s"]) for r in rows]
    cpu = [float(r["cpu_s"]) for r in rows]
    return total, wall, cpu


def stage_times(zelka, images, out):
    """Mean seconds per timed stage line over the images, run one at a time."""
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    r = subprocess.run([zelka, "-O", out, "-j", "1", "--log"] + images, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    sums, counts = {}, {}
    for line in r.stderr.splitlines():
        m = STAGE_LINE.match(line)
        if m:
            # Lines that carry a count ("Found 3 superatoms", "Classified text: 2 pieces
            # ...", "Labels read again for their bonds: 1") are one stage each.
            name = re.sub(r"\d+", "N", m.group(1))
            sums[name] = sums.get(name, 0.0) + float(m.group(2))
            counts[name] = counts.get(name, 0) + 1
    return {k: sums[k] / len(images) for k in sums}


def peak_rss_kb(cmd):
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        os.execv(cmd[0], cmd)
    _, status, usage = os.wait4(pid, 0)
    return usage.ru_maxrss


def callgrind(zelka):
    if shutil.which("valgrind") is None or shutil.which("callgrind_annotate") is None:
        return None
    tmp = tempfile.mkdtemp()
    out = os.path.join(tmp, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, zelka, DRAWING],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ann = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                         capture_output=True, text=True).stdout
    shutil.rmtree(tmp)
    total = None
    per = {}
    for line in ann.splitlines():
        m = re.match(r"^\s*([0-9,]+) .*PROGRAM TOTALS", line)
        if m:
            total = int(m.group(1).replace(",", ""))
        m = re.match(r"^\s*([0-9,]+) (\([^)]*\))?\s+(.*)$", line)
        if m:
            count = int(m.group(1).replace(",", ""))
            fn = m.group(3)
            for label, key in STAGE_FUNCTIONS:
                if key in fn and count > per.get(label, 0):
                    per[label] = count
    return total, per


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench")
    ap.add_argument("--sets", default="uspto,trec2011,synthetic-dev")
    ap.add_argument("--sample", type=int, default=100, help="images per set")
    ap.add_argument("--peer", choices=["osra"])
    ap.add_argument("--zelka")
    ap.add_argument("--no-callgrind", action="store_true")
    ap.add_argument("--out", default=os.path.join(common.REPO, "build", "bench-speed"))
    args = ap.parse_args()

    bench = common.bench_dir(args.bench)
    zelka = common.find_zelka(args.zelka)
    if args.peer:
        common.ensure_debian_packages(["osra"])
    os.makedirs(args.out, exist_ok=True)

    images = []
    for name in args.sets.split(","):
        images += common.images_of(bench, name, args.sample)
    image_dir = common.link_images(images, os.path.join(args.out, "images"))
    links = sorted(os.path.join(image_dir, f) for f in os.listdir(image_dir))
    n = len(links)
    cores = os.cpu_count() or 1
    print("zelka speed benchmark: %d images from %s; %d cores" % (n, args.sets, cores))

    total1, wall, cpu = one_core(zelka, links, os.path.join(args.out, "zelka-j1"))
    med = common.median(wall)
    print("\none core (-j 1): median %.4f s/image, p90 %.4f s, mean CPU %.4f s, median CPU %.4f s" % (
        med, common.percentile(wall, 0.9), sum(cpu) / n, common.median(cpu)))

    print("\n| cores | images/s | efficiency |")
    print("| ---: | ---: | ---: |")
    base = None
    for j in sorted(set([1, 2, 4, cores])):
        if j > cores:
            continue
        total, _ = common.run_zelka_batch(zelka, links, os.path.join(args.out, "zelka-j%d" % j), j)
        rate = n / total
        base = base or rate
        print("| %d | %.1f | %.2f |" % (j, rate, rate / (j * base)))

    # The machine's own limit: as many independent one-thread processes as
    # cores, each on its share of the images.  Threads that scale like this
    # lose nothing to each other inside zelka.
    import time
    shares = [links[k::cores] for k in range(cores)]
    t0 = time.perf_counter()
    procs = [subprocess.Popen([zelka, "-O", os.path.join(args.out, "proc-%d" % k), "-j", "1"] + share,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
             for k, share in enumerate(shares) if share]
    for p in procs:
        p.wait()
    rate = n / (time.perf_counter() - t0)
    print("| %d independent processes | %.1f | %.2f |" % (cores, rate, rate / (cores * base)))

    rss = peak_rss_kb([zelka, DRAWING])
    print("\npeak resident memory, one session, 1000 x 1000 drawing: %.1f MB" % (rss / 1024.0))

    stages = stage_times(zelka, links, os.path.join(args.out, "zelka-log"))
    if stages:
        print("\n| stage | mean ms/image |")
        print("| --- | ---: |")
        for k, v in sorted(stages.items(), key=lambda kv: -kv[1]):
            print("| %s | %.3f |" % (k, 1000 * v))
        inner = {k: v for k, v in stages.items() if k != "Recognition finished"}
        if inner:
            print("slowest stage: %s" % max(inner, key=inner.get))

    if not args.no_callgrind:
        cg = callgrind(zelka)
        if cg and cg[0]:
            total, per = cg
            print("\ninstructions to recognize bench/data/drawing-1000.png: %d" % total)
            print("| stage (inclusive) | instructions | share |")
            print("| --- | ---: | ---: |")
            for label, _ in STAGE_FUNCTIONS:
                if label in per:
                    print("| %s | %d | %.1f%% |" % (label, per[label], 100.0 * per[label] / total))
        else:
            print("\n(valgrind not available: no instruction count)")

    if args.peer:
        # Pinned to one core: the peer would otherwise spread one image over
        # several threads and its "one core" figure would not be one core.
        pin = "taskset -c 0 " if shutil.which("taskset") else ""
        ptotal, prow = common.run_peer(bench, pin + "osra -f sdf {img}", "sdf", image_dir,
                                       os.path.join(args.out, "osra-j1"), 1)
        pwall = [float(r["wall_s"]) for r in prow]
        pcpu = [float(r["cpu_user_s"]) + float(r["cpu_sys_s"]) for r in prow]
        pmed = common.median(pwall)
        print("\nosra one core: median %.4f s/image, p90 %.4f s, mean CPU %.4f s" % (
            pmed, common.percentile(pwall, 0.9), sum(pcpu) / max(1, len(pcpu))))
        print("ratio osra / zelka (median wall per image): %.1f" % (pmed / med if med > 0 else float("inf")))


if __name__ == "__main__":
    main()
