#!/usr/bin/python3
"""Skew benchmark: the sets' pictures rotated by a few degrees or slightly sheared.

    python3 bench/skew.py --bench BENCH_DIR [--sets synthetic-dev,uspto] [--half even]
                          [--sample N] [--jobs N] [--zelka PATH] [--out DIR]

Scans are rarely straight.  Each picture of the chosen half (even or odd by
sorted-name index, or all) is turned into grey with anti-aliased edges, as a
scanner stores it: as it is, rotated by +2, -3 and +5 degrees, and sheared
by 0.05 and -0.1 (x += k y), all with bicubic interpolation on white paper.
zelka reads every version and the benchmark's scorer scores it; one row per
set and version: images, exact structure match (standard InChI), match
ignoring stereo.  A recognizer that does not depend on axis-aligned strokes
or letters scores every version as the straight one.  Needs Debian's
python3-pil, python3-rdkit, python3-openbabel and openbabel.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

VERSIONS = [("straight", None, 0.0), ("rotate +2", 2.0, 0.0), ("rotate -3", -3.0, 0.0),
            ("rotate +5", 5.0, 0.0), ("shear 0.05", None, 0.05), ("shear -0.1", None, -0.1)]


def transformed(path, angle, shear):
    from PIL import Image
    img = Image.open(path).convert("L")
    if angle is not None:
        img = img.rotate(angle, resample=Image.BICUBIC, expand=True, fillcolor=255)
    if shear:
        w, h = img.size
        extra = int(abs(shear) * h + 0.5)
        # x_src = x_dst - shear * y (+ the offset that keeps it on the page)
        offset = -extra if shear > 0 else 0
        img = img.transform((w + extra, h), Image.AFFINE, (1, shear, offset, 0, 1, 0),
                            resample=Image.BICUBIC, fillcolor=255)
    return img


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", help="folder holding the benchmark sets and tools/")
    ap.add_argument("--sets", default="synthetic-dev,uspto")
    ap.add_argument("--half", choices=["even", "odd", "all"], default="even")
    ap.add_argument("--sample", type=int, default=0, help="evenly spaced images of the half (0 = all)")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--zelka")
    ap.add_argument("--out", default=os.path.join(common.REPO, "build", "bench-skew"))
    args = ap.parse_args()

    bench = common.bench_dir(args.bench)
    zelka = common.find_zelka(args.zelka)
    common.ensure_debian_packages(["python3-pil", "python3-rdkit", "python3-openbabel", "openbabel"])
    print("| set           | version    | images |   exact | no-stereo |")
    print("| ---           | ---        |   ---: |    ---: |      ---: |")
    for name in args.sets.split(","):
        images = sorted(common.images_of(bench, name, 0), key=os.path.basename)
        if args.half != "all":
            images = images[(0 if args.half == "even" else 1)::2]
        if args.sample and args.sample < len(images):
            step = len(images) / float(args.sample)
            images = [images[int(i * step)] for i in range(args.sample)]
        names = [os.path.basename(p)[:-4] for p in images]
        for label, angle, shear in VERSIONS:
            tag = label.replace(" ", "").replace("+", "p").replace("-", "m").replace(".", "")
            folder = os.path.join(args.out, "%s-%s" % (name, tag))
            pictures = os.path.join(folder, "images")
            os.makedirs(pictures, exist_ok=True)
            paths = []
            for src in images:
                dst = os.path.join(pictures, os.path.basename(src))
                if not os.path.exists(dst):
                    transformed(src, angle, shear).save(dst)
                paths.append(dst)
            pred = os.path.join(folder, "pred")
            common.run_zelka_batch(zelka, paths, pred, args.jobs)
            data = common.score(bench, name, pred, os.path.join(folder, "score.json"), names)
            s = data["summary"]
            print("| %-13s | %-10s | %6d | %6.1f%% | %8.1f%% |" % (
                name, label, s["n"], 100 * s["exact_inchi"], 100 * s["inchi_no_stereo"]))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
