#!/usr/bin/python3
"""Trains the glyph classifier of the label reader and writes its weights.

    tools/glyph_classifier/train.py [--seed 17] [--exclude-faces] [--write REPO]

Everything it learns from is made here: characters rendered from the faces
of Debian's font packages at capital heights of 8-60 px with the damage real
pictures have (stroke width, blur, JPEG ringing, noise, binarization at
several levels, 1-bit rendering, speckle, small rotations, bond stubs and
neighbours), and pieces that are no text (bond pieces, wedges, ring arcs,
noise) drawn here or cut from structure drawings that RDKit renders of
molecules written below.  Each sample is binarized and reduced to the one
connected component the library would see, then normalised exactly as
src/ocr/GlyphNet.cpp normalises a segment.

With --write REPO it rewrites REPO/src/ocr/GlyphNetWeights.cpp and the
held-out set REPO/tests/data/ocr/glyph_heldout.bin that a test checks the
shipped model on.  --exclude-faces leaves out the families the synthetic
benchmark draws with (Liberation Sans and Serif, DejaVu Sans, FreeSans), to
measure what an unseen face costs.  Needs tools/glyph_classifier/install-deps.sh.
"""
import argparse
import glob
import io
import math
import multiprocessing
import os
import random
import re
import struct
import sys
import time

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

# The class order is the network's output order; the C++ side reads it from
# the generated file.  Non-text classes use control characters.
BOND, WEDGE, RING, NOISE = "\x01", "\x02", "\x03", "\x04"
TEXT_CLASSES = ("ABCDEFGHIJKLMNOPQRSTUVWXYZ" "abcdefghklmnopqrstuvwxyz" "0123456789" "+-()[]#'")
NONTEXT_CLASSES = BOND + WEDGE + RING + NOISE
CLASSES = TEXT_CLASSES + NONTEXT_CLASSES
# Characters drawn for a class besides itself (signs in their other forms).
DRAWN = {"-": ["-", "\u2212", "\u2013", "\u2296"], "+": ["+", "+", "\u2295"]}

N = 32          # network input side
FIT = 28        # the longer side of a symbol is scaled to this
SUB = 4         # sub-samples per output pixel and axis

FONT_DIRS = ["/usr/share/fonts/truetype", "/usr/share/fonts/opentype"]
FACE_PATTERNS = [r"^DejaVu(Sans|Serif)", r"^Free(Sans|Serif|Mono)", r"^Liberation", r"^Noto(Sans|Serif)-",
                 r"^(NimbusSans|NimbusRoman|NimbusMonoPS|C059|P052|URWBookman|URWGothic)"]
UNSEEN_PATTERNS = [r"^LiberationSans-", r"^LiberationSerif-", r"^DejaVuSans(-|\.|Condensed)", r"^FreeSans"]

# Drawings the non-text pieces are cut from (drawn with every atom a carbon,
# so that no label text is cut as a non-text piece).
SMILES = [
    "CC(=O)Oc1ccccc1C(=O)O", "CN1CCC[C@H]1c1cccnc1", "C[C@@H](N)C(=O)O", "O=C(O)C[C@H](O)C(=O)O",
    "CC(C)Cc1ccc(cc1)[C@@H](C)C(=O)O", "c1ccc2c(c1)ccc1ccccc12", "C1CCC2(CC1)CCCC2", "CC1=CC(=O)CCC1",
    "O=C1CC[C@@H]2[C@H]1CC[C@H]1[C@@H]2CCC2=CC(=O)CC[C@]12C", "C#CC1=CC=CC=C1", "CC(C)(C)OC(=O)N1CCCC1",
    "OC[C@H]1O[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O", "c1ccc(cc1)-c1ccccc1", "C1=CC2=CC=CC=CC2=C1",
    "CCN(CC)C(=O)c1ccccc1", "N#Cc1ccc(cc1)C#N", "C[C@]12CC[C@H]3[C@@H](CCc4cc(O)ccc34)[C@@H]1CC[C@@H]2O",
    "CC(=C)C1CC=C(C)CC1", "O=C1NC(=O)c2ccccc12", "c1ccc2[nH]ccc2c1", "CC1(C)S[C@@H]2[C@H](NC(=O)Cc3ccccc3)C(=O)N2[C@H]1C(=O)O",
    "C1CC1C(=O)N", "FC(F)(F)c1ccccc1", "COc1cc(C=O)ccc1O", "C1CCOC1", "C=CC(=O)OC", "CC#CC(C)(C)C",
    "C1CC2CCC1C2", "c1ccc2ccccc2c1", "CCCCCCCC(=O)O", "C[C@@H]1CC[C@H](C(C)C)[C@@H](O)C1",
]


def face_paths(exclude_unseen):
    paths = []
    for d in FONT_DIRS:
        for p in sorted(glob.glob(os.path.join(d, "**", "*.[ot]tf"), recursive=True)):
            name = os.path.basename(p)
            if not any(re.search(r, name) for r in FACE_PATTERNS):
                continue
            if exclude_unseen and any(re.search(r, name) for r in UNSEEN_PATTERNS):
                continue
            paths.append(p)
    return paths


def normalise(bitmap):
    """The network's input for a component bitmap (h x w, 1 = ink): the longer
    side scaled to FIT pixels, centred in N x N, each pixel the ink share of
    SUB x SUB point samples.  Must match GlyphNet.cpp operation for operation."""
    h, w = bitmap.shape
    s = FIT / max(w, h)
    ox = (N - w * s) / 2.0
    oy = (N - h * s) / 2.0
    out = np.zeros((N, N), dtype=np.float64)
    offs = (np.arange(SUB) + 0.5) / SUB
    px = np.floor(((np.arange(N)[:, None] + offs[None, :]).reshape(-1) - ox) / s).astype(np.int64)
    py = np.floor(((np.arange(N)[:, None] + offs[None, :]).reshape(-1) - oy) / s).astype(np.int64)
    okx = (px >= 0) & (px < w)
    oky = (py >= 0) & (py < h)
    grid = np.zeros((N * SUB, N * SUB), dtype=np.float64)
    sub = bitmap[np.clip(py, 0, h - 1)][:, np.clip(px, 0, w - 1)].astype(np.float64)
    grid = sub * oky[:, None] * okx[None, :]
    out = grid.reshape(N, SUB, N, SUB).sum(axis=(1, 3)) / (SUB * SUB)
    return out.astype(np.float32)


def components(ink):
    from scipy import ndimage
    lab, n = ndimage.label(ink, structure=np.ones((3, 3), dtype=int))
    return lab, n


def pick_component(ink, target):
    """The component of `ink` that holds most of `target` (the clean glyph's
    own pixels), cropped to its box; None when nothing of it survived."""
    lab, n = components(ink)
    if n == 0:
        return None
    counts = np.bincount(lab[target & (lab > 0)], minlength=n + 1)
    counts[0] = 0
    k = int(counts.argmax())
    if counts[k] == 0:
        return None
    ys, xs = np.nonzero(lab == k)
    return (lab[ys.min():ys.max() + 1, xs.min():xs.max() + 1] == k).astype(np.uint8)


class Renderer:
    def __init__(self, faces, rng):
        self.faces = faces
        self.rng = rng
        self.fonts = {}
        self.cap_ratio = {}

    def font(self, path, cap):
        if path not in self.cap_ratio:
            f = ImageFont.truetype(path, 200)
            box = f.getbbox("H")
            self.cap_ratio[path] = max(1, box[3] - box[1]) / 200.0
        size = max(4, int(round(cap / self.cap_ratio[path])))
        key = (path, size)
        if key not in self.fonts:
            if len(self.fonts) > 3000:
                self.fonts.clear()
            self.fonts[key] = ImageFont.truetype(path, size)
        return self.fonts[key]

    # Damage applied to a grey picture (0 ink .. 255 paper), then cut.
    def damage(self, img, cap):
        r = self.rng
        if r.random() < 0.4:
            img = img.rotate(r.uniform(-5, 5), resample=Image.BICUBIC, fillcolor=255)
        if r.random() < 0.25:
            f = r.uniform(1.3, 2.5)
            small = img.resize((max(1, int(img.width / f)), max(1, int(img.height / f))), Image.BILINEAR)
            img = small.resize(img.size, Image.BILINEAR)
        if r.random() < 0.45:
            img = img.filter(ImageFilter.GaussianBlur(r.uniform(0.3, 0.5 + cap / 60.0)))
        if r.random() < 0.3:
            buf = io.BytesIO()
            img.save(buf, "JPEG", quality=r.randint(15, 75))
            buf.seek(0)
            img = Image.open(buf).convert("L")
        a = np.asarray(img, dtype=np.float32)
        if r.random() < 0.3:
            a = a + np.random.default_rng(r.getrandbits(32)).normal(0, r.uniform(3, 25), a.shape)
        level = r.choice([200, 200, 200, r.uniform(110, 230)])
        ink = a < level
        if r.random() < 0.2:
            g = np.random.default_rng(r.getrandbits(32))
            ink ^= g.random(ink.shape) < r.uniform(0.002, 0.02)
        return ink

    def glyph(self, cls):
        r = self.rng
        cap = math.exp(r.uniform(math.log(8), math.log(60)))
        path = r.choice(self.faces)
        font = self.font(path, cap)
        ch = r.choice(DRAWN.get(cls, [cls]))
        side = int(cap * 4 + 20)
        mono = r.random() < 0.2
        mode = "1" if mono else "L"
        img = Image.new(mode, (side, side), 1 if mono else 255)
        clean = Image.new("L", (side, side), 255)
        d = ImageDraw.Draw(img)
        stroke = 0
        if r.random() < 0.25:
            stroke = r.choice([1, 1, 2]) if cap > 14 else (1 if r.random() < 0.3 else 0)
        c = (side / 2, side / 2)
        if font.getbbox(ch, anchor="mm") is None:
            return None
        d.text(c, ch, font=font, fill=0, anchor="mm", stroke_width=stroke, stroke_fill=0)
        ImageDraw.Draw(clean).text(c, ch, font=font, fill=0, anchor="mm", stroke_width=stroke, stroke_fill=0)
        box = clean.getbbox() if False else ImageDraw.Draw(clean).textbbox(c, ch, font=font, anchor="mm",
                                                                           stroke_width=stroke)
        lw = max(1, int(round(cap * r.uniform(0.06, 0.14))))
        # A neighbouring letter at its usual distance, or a bond stub that
        # may touch the glyph.
        if r.random() < 0.2:
            nb = r.choice("CHNOSPFl23")
            nbox = d.textbbox((0, 0), nb, font=font, anchor="mm", stroke_width=stroke)
            sgn = r.choice([-1, 1])
            if sgn > 0:
                dx = box[2] - c[0] - nbox[0] + cap * r.uniform(0.1, 0.35)
            else:
                dx = c[0] - box[0] + nbox[2] + cap * r.uniform(0.1, 0.35)
            d.text((c[0] + sgn * dx, c[1]), nb, font=font, fill=0, anchor="mm", stroke_width=stroke, stroke_fill=0)
        if r.random() < 0.2:
            ang = r.choice([0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330]) + r.uniform(-8, 8)
            rad = math.radians(ang)
            gap = r.uniform(-0.1, 0.5) * cap
            rx = (box[2] - box[0]) / 2 + gap
            ry = (box[3] - box[1]) / 2 + gap
            sx, sy = c[0] + rx * math.cos(rad), c[1] + ry * math.sin(rad)
            ln = cap * r.uniform(0.8, 1.5)
            d.line([(sx, sy), (sx + ln * math.cos(rad), sy + ln * math.sin(rad))], fill=0, width=lw)
        if mono:
            img = img.convert("L")
        ink = self.damage(img, cap)
        target = np.asarray(clean) < 128
        if not target.any():
            return None
        return pick_component(ink, target)

    def _canvas(self, cap):
        side = int(cap * 4 + 20)
        return Image.new("L", (side * 4, side * 4), 255), side

    def nontext(self, cls, drawings):
        r = self.rng
        cap = math.exp(r.uniform(math.log(8), math.log(60)))
        big, side = self._canvas(cap)
        d = ImageDraw.Draw(big)
        S = 4.0
        c = side * S / 2
        lw = max(1.0, cap * r.uniform(0.05, 0.16)) * S
        if cls == BOND:
            if drawings and r.random() < 0.5:
                return self.drawing_piece(drawings, cap)
            n = r.choice([1, 1, 1, 2, 3])
            base = r.choice([0, 30, 60, 90, 120, 150]) + r.uniform(-10, 10) if r.random() < 0.7 else r.uniform(0, 360)
            for k in range(n):
                ang = math.radians(base + k * r.choice([120, 120, 90, 60, 180]))
                ln = cap * r.uniform(0.4, 1.7) * S
                d.line([(c, c), (c + ln * math.cos(ang), c + ln * math.sin(ang))], fill=0, width=int(lw))
        elif cls == WEDGE:
            ang = math.radians(r.uniform(0, 360))
            ln = cap * r.uniform(0.6, 1.8) * S
            wd = cap * r.uniform(0.15, 0.5) * S
            tip = (c, c)
            ex, ey = c + ln * math.cos(ang), c + ln * math.sin(ang)
            px, py = -math.sin(ang) * wd / 2, math.cos(ang) * wd / 2
            d.polygon([tip, (ex + px, ey + py), (ex - px, ey - py)], fill=0)
            if r.random() < 0.3:
                ang2 = ang + math.radians(r.choice([120, 240]))
                ln2 = cap * r.uniform(0.3, 1.2) * S
                d.line([(ex, ey), (ex + ln2 * math.cos(ang2), ey + ln2 * math.sin(ang2))], fill=0, width=int(lw))
        elif cls == RING:
            if drawings and r.random() < 0.3:
                return self.drawing_piece(drawings, cap)
            rad = cap * r.uniform(0.5, 2.0) * S
            a0 = r.uniform(0, 360)
            span = r.uniform(50, 160)
            d.arc([c - rad, c - rad, c + rad, c + rad], a0, a0 + span, fill=0, width=int(lw))
        else:
            kind = r.random()
            if kind < 0.4:
                for _ in range(r.randint(1, 6)):
                    x, y = c + r.gauss(0, cap * S / 3), c + r.gauss(0, cap * S / 3)
                    rr = r.uniform(0.3, 2.0) * lw
                    d.ellipse([x - rr, y - rr * r.uniform(0.5, 1.5), x + rr, y + rr], fill=0)
            elif kind < 0.7:
                pts = [(c, c)]
                for _ in range(r.randint(3, 9)):
                    pts.append((pts[-1][0] + r.gauss(0, cap * S / 3), pts[-1][1] + r.gauss(0, cap * S / 3)))
                d.line(pts, fill=0, width=int(lw), joint="curve")
            else:
                # A speck or a short thick blot.
                rr = cap * r.uniform(0.05, 0.3) * S
                d.rectangle([c - rr, c - rr * r.uniform(0.3, 1.0), c + rr * r.uniform(0.5, 2), c + rr], fill=0)
        img = big.resize((side, side), Image.BOX)
        clean = np.asarray(img) < 128
        ink = self.damage(img, cap)
        if not clean.any():
            return None
        return pick_component(ink, clean)

    def drawing_piece(self, drawings, cap):
        """The component at the centre of a character-sized window of a
        rendered structure drawing."""
        r = self.rng
        img = r.choice(drawings)
        scale = cap / 12.0 * r.uniform(0.6, 1.4)
        w, h = img.size
        img = img.resize((max(8, int(w * scale)), max(8, int(h * scale))), Image.BILINEAR)
        a = np.asarray(img) < 128
        ys, xs = np.nonzero(a)
        if len(xs) == 0:
            return None
        k = r.randrange(len(xs))
        win = int(cap * r.uniform(0.8, 1.6))
        x0, y0 = max(0, xs[k] - win // 2), max(0, ys[k] - win // 2)
        crop = img.crop((x0, y0, x0 + win, y0 + win))
        pad = Image.new("L", (win + 20, win + 20), 255)
        pad.paste(crop, (10, 10))
        clean = np.asarray(pad) < 128
        if not clean.any():
            return None
        ink = self.damage(pad, cap)
        return pick_component(ink, clean)


def render_drawings():
    from rdkit import Chem
    from rdkit.Chem import AllChem
    from rdkit.Chem.Draw import rdMolDraw2D
    out = []
    for smi in SMILES:
        m = Chem.MolFromSmiles(smi)
        if m is None:
            continue
        rw = Chem.RWMol(m)
        for a in rw.GetAtoms():
            a.SetAtomicNum(6)
            a.SetFormalCharge(0)
            a.SetNoImplicit(True)
            a.SetNumExplicitHs(0)
        m2 = rw.GetMol()
        m2.UpdatePropertyCache(strict=False)
        AllChem.Compute2DCoords(m2)
        for lw in (1, 2, 3):
            d = rdMolDraw2D.MolDraw2DCairo(400, 400)
            o = d.drawOptions()
            o.bondLineWidth = lw
            o.useBWAtomPalette()
            try:
                rdMolDraw2D.PrepareAndDrawMolecule(d, m2, kekulize=False)
            except Exception:
                continue
            d.FinishDrawing()
            img = Image.open(io.BytesIO(d.GetDrawingText())).convert("L")
            out.append(img)
    return out


def make_chunk(args):
    seed, classes, per_class, faces, with_drawings = args
    rng = random.Random(seed)
    np.random.seed(seed % (2 ** 32))
    ren = Renderer(faces, rng)
    drawings = render_drawings() if with_drawings else []
    xs, ys, raws = [], [], []
    for cls in classes:
        made = 0
        tries = 0
        while made < per_class and tries < per_class * 5:
            tries += 1
            bm = ren.glyph(cls) if cls in TEXT_CLASSES else ren.nontext(cls, drawings)
            if bm is None or bm.shape[0] > 255 or bm.shape[1] > 255:
                continue
            xs.append(normalise(bm))
            ys.append(CLASSES.index(cls))
            raws.append(bm)
            made += 1
    return xs, ys, raws


def make_set(seed, per_class, faces, jobs, nontext_weight=2):
    tasks = []
    for i, cls in enumerate(CLASSES):
        n = per_class * (nontext_weight if cls in NONTEXT_CLASSES else 1)
        # Chunks of at most 300 samples so the pool stays balanced.
        k = 0
        while k < n:
            m = min(300, n - k)
            tasks.append((seed * 100003 + i * 1009 + k, cls, m, faces, cls in NONTEXT_CLASSES))
            k += m
    with multiprocessing.Pool(jobs) as pool:
        res = pool.map(make_chunk, tasks, chunksize=1)
    xs, ys, raws = [], [], []
    for a, b, c in res:
        xs += a
        ys += b
        raws += c
    return np.stack(xs)[:, None, :, :], np.array(ys, dtype=np.int64), raws


def build_net(torch, n_out):
    nn = torch.nn
    return nn.Sequential(
        nn.Conv2d(1, 8, 3, padding=1), nn.ReLU(), nn.MaxPool2d(2),
        nn.Conv2d(8, 12, 3, padding=1), nn.ReLU(), nn.MaxPool2d(2),
        nn.Conv2d(12, 24, 3, padding=1), nn.ReLU(), nn.MaxPool2d(2),
        nn.Flatten(), nn.Linear(24 * 4 * 4, 64), nn.ReLU(), nn.Linear(64, n_out))


def evaluate(torch, net, x, y):
    net.eval()
    with torch.no_grad():
        pred = torch.cat([net(torch.from_numpy(x[i:i + 2048])).argmax(1) for i in range(0, len(x), 2048)])
    return pred.numpy()


def text_accuracy(pred, y):
    """Accuracy counting the pairs that differ only in size (o/O, c/C ...)
    as right: the label reader tells them apart by height, not shape."""
    same = {}
    for a, b in zip("ocsuvwxzpky", "OCSUVWXZPKY"):
        same[CLASSES.index(a)] = CLASSES.index(b)
    norm = lambda v: np.array([same.get(int(t), int(t)) for t in v])
    return float((norm(pred) == norm(y)).mean())


def write_weights(path, net, meta):
    layers = [m for m in net if hasattr(m, "weight")]
    names = ["CONV1", "CONV2", "CONV3", "FC1", "FC2"]
    with open(path, "w") as f:
        f.write("// Generated by tools/glyph_classifier/train.py: do not edit.\n")
        for line in meta:
            f.write("// " + line + "\n")
        f.write('#include "ocr/GlyphNetWeights.h"\n\nnamespace zelka\n{\n   namespace glyph_net\n   {\n')
        cls = "".join("\\x%02x" % ord(c) if ord(c) < 32 or c in "\"\\'" else c for c in CLASSES)
        f.write('      const char* const CLASSES = "%s";\n' % cls)
        f.write("      const int CLASS_COUNT = %d;\n" % len(CLASSES))
        for name, m in zip(names, layers):
            for part, t in (("W", m.weight), ("B", m.bias)):
                v = t.detach().numpy().astype(np.float32).reshape(-1)
                f.write("      const float %s_%s[%d] = {\n" % (name, part, len(v)))
                for i in range(0, len(v), 8):
                    f.write("         " + ", ".join("%.7gf" % x for x in v[i:i + 8]) + ",\n")
                f.write("      };\n")
        f.write("   }\n}\n")


def write_heldout(path, raws, ys, per_class, seed):
    """A small held-out set of raw component bitmaps: magic, count, then per
    sample the class character, width, height and the rows packed 8 pixels a
    byte (most significant first, each row padded to whole bytes)."""
    rng = random.Random(seed)
    idx = {}
    for i, y in enumerate(ys):
        idx.setdefault(int(y), []).append(i)
    chosen = []
    for y in sorted(idx):
        chosen += rng.sample(idx[y], min(per_class, len(idx[y])))
    with open(path, "wb") as f:
        f.write(b"ZGH1" + struct.pack("<I", len(chosen)))
        for i in chosen:
            bm = raws[i]
            h, w = bm.shape
            f.write(struct.pack("<BBB", ord(CLASSES[ys[i]]), w, h))
            f.write(np.packbits(bm, axis=1).tobytes())


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--per-class", type=int, default=1500)
    ap.add_argument("--heldout-per-class", type=int, default=150)
    ap.add_argument("--epochs", type=int, default=6)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--exclude-faces", action="store_true")
    ap.add_argument("--write", metavar="REPO", help="rewrite the weights and held-out set in REPO")
    ap.add_argument("--save-model", metavar="FILE", help="also save the torch state (for measuring)")
    ap.add_argument("--cache", metavar="FILE", help="keep the generated samples in FILE (.npz) and reuse them")
    args = ap.parse_args()

    import torch
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.jobs)
    random.seed(args.seed)
    faces = face_paths(args.exclude_faces)
    print("faces:", len(faces), file=sys.stderr)
    t0 = time.time()
    if args.cache and os.path.exists(args.cache):
        z = np.load(args.cache, allow_pickle=True)
        x, y, hx, hy, hraw = z["x"], z["y"], z["hx"], z["hy"], list(z["hraw"])
    else:
        x, y, _ = make_set(args.seed, args.per_class, faces, args.jobs)
        # Held out: other seed, every face (the unseen ones included).
        hx, hy, hraw = make_set(args.seed + 1000, args.heldout_per_class, face_paths(False), args.jobs, 1)
        if args.cache:
            raw = np.empty(len(hraw), dtype=object)
            raw[:] = hraw
            np.savez(args.cache, x=x, y=y, hx=hx, hy=hy, hraw=raw)
    print("data: %d train, %d held out, %.0f s" % (len(x), len(hx), time.time() - t0), file=sys.stderr)

    net = build_net(torch, len(CLASSES))
    opt = torch.optim.Adam(net.parameters(), lr=3e-3)
    steps = args.epochs * ((len(x) + 255) // 256)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=4e-3, total_steps=steps)
    xt, yt = torch.from_numpy(x), torch.from_numpy(y)
    g = torch.Generator().manual_seed(args.seed)
    for ep in range(args.epochs):
        net.train()
        perm = torch.randperm(len(xt), generator=g)
        tot = 0.0
        for i in range(0, len(xt), 256):
            b = perm[i:i + 256]
            opt.zero_grad()
            loss = torch.nn.functional.cross_entropy(net(xt[b]), yt[b])
            loss.backward()
            opt.step()
            sched.step()
            tot += float(loss) * len(b)
        acc = text_accuracy(evaluate(torch, net, hx, hy), hy)
        print("epoch %d loss %.4f held-out %.4f (%.0f s)" % (ep + 1, tot / len(xt), acc, time.time() - t0),
              file=sys.stderr)
    pred = evaluate(torch, net, hx, hy)
    exact = float((pred == hy).mean())
    acc = text_accuracy(pred, hy)
    print("held-out accuracy %.4f (exact class %.4f)" % (acc, exact))
    wrong = {}
    for p, t in zip(pred, hy):
        if p != t:
            wrong[(CLASSES[t], CLASSES[p])] = wrong.get((CLASSES[t], CLASSES[p]), 0) + 1
    print("top confusions:", sorted(wrong.items(), key=lambda kv: -kv[1])[:25])
    if args.save_model:
        torch.save(net.state_dict(), args.save_model)
    if args.write:
        meta = ["command: tools/glyph_classifier/train.py --seed %d --per-class %d --epochs %d%s --write ." %
                (args.seed, args.per_class, args.epochs, " --exclude-faces" if args.exclude_faces else ""),
                "faces: %d; samples: %d train, %d held out" % (len(faces), len(x), len(hx)),
                "held-out accuracy %.4f (size-only pairs such as o/O merged), exact class %.4f" % (acc, exact)]
        write_weights(os.path.join(args.write, "src/ocr/GlyphNetWeights.cpp"), net, meta)
        write_heldout(os.path.join(args.write, "tests/data/ocr/glyph_heldout.bin"), hraw, hy, 8, args.seed)


if __name__ == "__main__":
    main()
