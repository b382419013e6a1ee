#!/usr/bin/python3
"""Picture formats benchmark: the same drawings stored as PNG, TIFF
(uncompressed, LZW, CCITT Group 4 for bilevel drawings), BMP, GIF, WebP
(lossless) and JPEG (quality 90) must read as the same molecule, and their
decoders must be no slower per megapixel than the PNG reader.

    python3 bench/formats.py --bench BENCH_DIR [--set uspto] [--every 20]
                             [--zelka PATH] [--library PATH] [--jobs N] [--out DIR]

Converts every N-th picture of the set with PIL, runs `zelka -O` over each
format, and prints per format: pictures, how many give the PNG's molfile
exactly, how many give the molecule (structure match by the benchmark's
scorer) on the drawings the PNG reads right, and the decoding time per
megapixel through zelkaLoadImageFromBuffer (best of --repeat, whole set).
Needs Debian's python3-pil (and the scorer's python3-rdkit, openbabel).
"""
import argparse
import ctypes
import io
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

# name, file extension, PIL save options; "bilevel" formats only for
# drawings whose pixels are all black or white.
FORMATS = [
    ("png", "png", None),
    ("tiff", "tif", {"format": "TIFF"}),
    ("tiff-lzw", "tif", {"format": "TIFF", "compression": "tiff_lzw"}),
    ("tiff-g4", "tif", {"format": "TIFF", "compression": "group4", "bilevel": True}),
    ("bmp", "bmp", {"format": "BMP"}),
    ("gif", "gif", {"format": "GIF"}),
    ("webp", "webp", {"format": "WEBP", "lossless": True}),
    ("jpeg-q90", "jpg", {"format": "JPEG", "quality": 90}),
]


def bilevel(image):
    return {value for _, value in image.convert("L").getcolors(256)} <= {0, 255}


def convert(images, out):
    from PIL import Image
    made = {f[0]: [] for f in FORMATS}
    for path in images:
        name = os.path.basename(path)[:-4]
        src = Image.open(path)
        src.load()
        is_bilevel = None
        for fmt, ext, opts in FORMATS:
            folder = os.path.join(out, "pictures-" + fmt)
            os.makedirs(folder, exist_ok=True)
            target = os.path.join(folder, name + "." + ext)
            if opts is None:
                if not os.path.exists(target):
                    os.symlink(path, target)
                made[fmt].append(target)
                continue
            opts = dict(opts)
            image = src
            if opts.pop("bilevel", False):
                if is_bilevel is None:
                    is_bilevel = bilevel(src)
                if not is_bilevel:
                    continue
                image = src.convert("L").convert("1", dither=Image.NONE)
            elif image.mode not in ("1", "L", "RGB", "P") or (fmt == "jpeg-q90" and image.mode in ("1", "P")):
                image = image.convert("RGB")
            image.save(target, **opts)
            made[fmt].append(target)
    return made


def body(path):
    try:
        with open(path) as fh:
            lines = fh.read().split("\n")
    except OSError:
        return None
    return "\n".join(lines[:1] + lines[2:])


def decode_seconds(lib, files, repeat):
    """Total best-of-`repeat` decoding time and megapixels of the files."""
    from PIL import Image
    total, pixels = 0.0, 0
    for path in files:
        with open(path, "rb") as fh:
            data = fh.read()
        best = None
        for _ in range(repeat):
            t0 = time.perf_counter()
            ok = lib.zelkaLoadImageFromBuffer(data, len(data))
            t = time.perf_counter() - t0
            if not ok:
                break
            best = t if best is None else min(best, t)
        if best is None:
            continue
        w, h = Image.open(path).size
        total += best
        pixels += w * h
    return total, pixels / 1e6


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench")
    ap.add_argument("--set", default="uspto")
    ap.add_argument("--every", type=int, default=20, help="take every N-th picture of the sorted set")
    ap.add_argument("--zelka")
    ap.add_argument("--library", help="libzelka.so (default: beside the zelka binary's build)")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--out", default=os.path.join(common.REPO, "build", "bench-formats"))
    args = ap.parse_args()

    bench = common.bench_dir(args.bench)
    zelka = common.find_zelka(args.zelka)
    common.ensure_debian_packages(["python3-pil", "python3-rdkit", "python3-openbabel", "openbabel"])
    lib_path = args.library or os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(zelka))),
                                            "libzelka.so")
    lib = ctypes.CDLL(lib_path)
    lib.zelkaAllocSessionId.restype = ctypes.c_uint64
    lib.zelkaSetSessionId.argtypes = [ctypes.c_uint64]
    lib.zelkaLoadImageFromBuffer.argtypes = [ctypes.c_char_p, ctypes.c_int]
    lib.zelkaSetSessionId(lib.zelkaAllocSessionId())
    lib.zelkaDisableLog()

    names_all = sorted(f for f in os.listdir(os.path.join(bench, args.set, "images")) if f.endswith(".png"))
    images = [os.path.join(bench, args.set, "images", n) for n in names_all[::args.every]]
    names = [os.path.basename(p)[:-4] for p in images]
    os.makedirs(args.out, exist_ok=True)
    made = convert(images, args.out)

    preds, scores = {}, {}
    for fmt, _, _ in FORMATS:
        pred = os.path.join(args.out, "zelka-" + fmt)
        common.run_zelka_batch(zelka, made[fmt], pred, args.jobs)
        preds[fmt] = pred
        fmt_names = [os.path.basename(p).rsplit(".", 1)[0] for p in made[fmt]]
        data = common.score(bench, args.set, pred, os.path.join(args.out, "zelka-%s.json" % fmt), fmt_names)
        scores[fmt] = {r["name"]: r.get("exact") for r in data["images"]}

    png_right = {n for n in names if scores["png"].get(n)}
    png_seconds, png_mp = decode_seconds(lib, made["png"], args.repeat)
    print("%s: every %d-th picture, %d pictures, %d read right from PNG" % (args.set, args.every, len(names),
                                                                           len(png_right)))
    print("| format   | pictures | PNG's molfile | right where PNG is | ms / MP | vs PNG |")
    print("| ---      |     ---: |          ---: |               ---: |    ---: |   ---: |")
    for fmt, _, _ in FORMATS:
        fmt_names = [os.path.basename(p).rsplit(".", 1)[0] for p in made[fmt]]
        same = sum(1 for n in fmt_names
                   if body(os.path.join(preds[fmt], n + ".mol")) is not None
                   and body(os.path.join(preds[fmt], n + ".mol")) == body(os.path.join(preds["png"], n + ".mol")))
        base = [n for n in fmt_names if n in png_right]
        right = sum(1 for n in base if scores[fmt].get(n))
        seconds, mp = decode_seconds(lib, made[fmt], args.repeat)
        per = 1000 * seconds / mp if mp else float("nan")
        print("| %-8s | %8d | %6d (%5.1f%%) | %5d/%d (%5.1f%%) | %7.2f | %5.2fx |" % (
            fmt, len(fmt_names), same, 100.0 * same / max(1, len(fmt_names)), right, len(base),
            100.0 * right / max(1, len(base)), per, per / (1000 * png_seconds / png_mp)))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
