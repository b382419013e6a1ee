#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/.

Usage: python3 fuzz/make_seeds.py   (standard library only)
The seeds are committed; rerun only to change the set.

png/   a few drawings of the recognition tests and examples, and tiny PNGs of every colour
       type and bit depth libpng reads (grey 1/2/4/8/16, grey+alpha,
       palette with and without transparency, RGB, RGBA, Adam7 interlaced).
raw/   header + payload inputs of fuzz_raw (see fuzz_raw.cpp): lines, a
       ring, dots, a checkerboard and noise.
font/  small descriptor files, well-formed and with holes.
"""
import os
import random
import shutil
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    """Packs sample values of `depth` bits into bytes, MSB first."""
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, color_type, depth, pixel, extra=b"", interlace=0):
    """pixel(x, y) gives the tuple of samples of one pixel."""
    def scan(xs, ys):
        raw = bytearray()
        for y in ys:
            samples = []
            for x in xs:
                samples.extend(pixel(x, y))
            raw.append(0)
            raw.extend(pack_row(samples, depth))
        return raw

    if interlace:
        raw = bytearray()
        for x0, y0, dx, dy in ADAM7:
            xs, ys = list(range(x0, width, dx)), list(range(y0, height, dy))
            if xs and ys:
                raw.extend(scan(xs, ys))
    else:
        raw = scan(range(width), range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ring(x, y, size=16):
    c = (size - 1) / 2.0
    r = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
    return abs(r - size / 3.0) < 1.2


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def png_seeds(folder):
    for name in ("butyne.png", "isobutane.png", "propene.png"):
        shutil.copy(os.path.join(ROOT, "tests", "data", "recognition", name), os.path.join(folder, name))
    for name in ("cl_sans_20.png", "oh_sans_20.png"):
        shutil.copy(os.path.join(ROOT, "tests", "data", "ocr", "labels", name), os.path.join(folder, name))
    # Drawings with labels of several atoms, for the expanding label modes.
    for name in ("toluene-cf3.png", "acetic-acid.png"):
        shutil.copy(os.path.join(ROOT, "examples", name), os.path.join(folder, name))
    n = 16
    for depth in (1, 2, 4, 8, 16):
        top = (1 << depth) - 1
        write(folder, "grey%d.png" % depth, png(n, n, 0, depth, lambda x, y: (0 if ring(x, y) else top,)))
    write(folder, "grey_alpha.png", png(n, n, 4, 8, lambda x, y: (0, 255 if ring(x, y) else 0)))
    write(folder, "grey_trns.png",
          png(n, n, 0, 8, lambda x, y: (0 if ring(x, y) else 200,), extra=chunk(b"tRNS", b"\x00\xc8")))
    plte = chunk(b"PLTE", bytes([255, 255, 255, 0, 0, 0, 200, 30, 30]))
    write(folder, "palette.png", png(n, n, 3, 4, lambda x, y: (1 if ring(x, y) else 0,), extra=plte))
    write(folder, "palette_trns.png",
          png(n, n, 3, 8, lambda x, y: (2 if ring(x, y) else 0,), extra=plte + chunk(b"tRNS", b"\x00\xff")))
    write(folder, "rgb16.png", png(n, n, 2, 16, lambda x, y: (0, 0, 0) if ring(x, y) else (65535,) * 3))
    write(folder, "rgba.png", png(n, n, 6, 8, lambda x, y: (0, 0, 0, 255) if ring(x, y) else (0, 0, 0, 0)))
    write(folder, "interlaced.png",
          png(n, n, 0, 8, lambda x, y: (0 if ring(x, y) else 255,), interlace=1))


def raw_input(width, height, payload, config=0, flags=0, filt=0, level=0):
    return struct.pack("<HHBBBB", width - 1, height - 1, config, filt, level, flags) + bytes(payload)


def raw_seeds(folder):
    # A horizontal line every 8 rows of a 64-wide picture.
    stripe = [0] * 64 + [255] * (64 * 7)
    write(folder, "stripes.raw", raw_input(64, 64, stripe))
    # Checkerboard of 2-pixel squares (width 64: payload of two rows pairs).
    row_a = ([0, 0, 255, 255] * 16) * 2
    row_b = ([255, 255, 0, 0] * 16) * 2
    write(folder, "checker.raw", raw_input(64, 64, row_a + row_b, config=1))
    # Dots: one black pixel in every 5 x 5 cell (payload one row of 25 cells).
    dots = [0] + [255] * 4 + [255] * (5 * 4) + [255] * (80 * 5 - 25)
    write(folder, "dots.raw", raw_input(80, 80, dots[:80] + [255] * 320, config=2))
    # A ring drawn with run-length pairs (count, grey).
    pixels = [0 if ring(x, y, 32) else 255 for y in range(32) for x in range(32)]
    runs = []
    i = 0
    while i < len(pixels):
        j = i
        while j < len(pixels) and pixels[j] == pixels[i] and j - i < 256:
            j += 1
        runs += [j - i - 1, pixels[i]]
        i = j
    write(folder, "ring_rle.raw", raw_input(32, 32, runs, flags=2))
    rnd = random.Random(7)
    write(folder, "noise.raw", raw_input(48, 40, [rnd.randrange(256) for _ in range(48 * 40)], flags=1, level=128))
    write(folder, "blur.raw", raw_input(64, 64, stripe, filt=1))


def font_seeds(folder):
    write(folder, "one_hole.font", b"2\nO 1\n0.1 -0.2 0.3 -0.4\n0.5 0.6 -0.7 0.8\n")
    write(folder, "two_glyphs.font", b"3\nI -1\n0.03 -0.48 -0.35 0.63 0.01 0.02\n"
                                     b"B 2\n0.1 0.1 0.1 0.1 0.1 0.1\n0.2 0.2 0.2 0.2 0.2 0.2\n0.3 0.3 0.3 0.3 0.3 0.3\n")
    values = " ".join("%.4f" % (((i * 37) % 101) / 100.0 - 0.5) for i in range(50))
    write(folder, "harmonics25.font", ("25\nA -1\n%s\np -1\n%s\n" % (values, values)).encode())


if __name__ == "__main__":
    corpus = os.path.join(HERE, "corpus")
    for sub, fill in (("png", png_seeds), ("raw", raw_seeds), ("font", font_seeds)):
        folder = os.path.join(corpus, sub)
        os.makedirs(folder, exist_ok=True)
        fill(folder)
