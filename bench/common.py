"""Shared helpers of the benchmark scripts: locating things, sampling sets,
running zelka and peers, reading the scorer's results."""
import csv
import json
import os
import shutil
import statistics
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SETS = ["uspto", "uob", "clef2012", "trec2011", "usan", "synthetic-dev"]
# Sets scored against their molfiles (as the published reference figures are);
# the others against truth.csv.
MOL_TRUTH = {"clef2012", "trec2011"}
DEBIAN_PYTHON = "/usr/bin/python3"


def die(msg):
    print("bench: " + msg, file=sys.stderr)
    sys.exit(2)


def find_zelka(path=None):
    z = path or os.path.join(REPO, "build", "cli", "zelka")
    if not os.access(z, os.X_OK):
        die("no zelka binary at %s (build first: sh scripts/run-tests.sh, or pass --zelka)" % z)
    return z


def bench_dir(arg):
    d = arg or os.environ.get("ZELKA_BENCH")
    if not d or not os.path.isdir(d):
        die("give the benchmark folder with --bench DIR (or ZELKA_BENCH)")
    return os.path.abspath(d)


def images_of(bench, name, sample=0):
    d = os.path.join(bench, name, "images")
    names = sorted(f for f in os.listdir(d) if f.lower().endswith(".png"))
    if sample and sample < len(names):
        step = len(names) / float(sample)
        names = [names[int(i * step)] for i in range(sample)]
    return [os.path.join(d, n) for n in names]


def link_images(images, folder):
    """A folder of symlinks, so every tool sees exactly the same images."""
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for p in images:
        os.symlink(p, os.path.join(folder, os.path.basename(p)))
    return folder


def installed(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True)
    return r.returncode == 0 and b"install ok installed" in r.stdout


def ensure_debian_packages(packages):
    missing = [p for p in packages if not installed(p)]
    if not missing:
        return
    print("bench: installing " + " ".join(missing), file=sys.stderr)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.check_call(sudo + ["apt-get", "update", "-qq"], env=env)
    subprocess.check_call(sudo + ["apt-get", "install", "-y", "-qq"] + missing, env=env)


def run_zelka_batch(zelka, images, out_dir, jobs, extra=()):
    """zelka -O over the images; returns (total wall seconds, timings rows)."""
    import time
    if os.path.isdir(out_dir):
        shutil.rmtree(out_dir)
    os.makedirs(out_dir)
    timings = os.path.join(out_dir, "zelka-timings.csv")
    t0 = time.perf_counter()
    subprocess.run([zelka, "-O", out_dir, "-j", str(jobs), "--timings", timings] + list(extra) + images,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    total = time.perf_counter() - t0
    with open(timings) as fh:
        rows = list(csv.DictReader(fh))
    return total, rows


def run_peer(bench, cmd, ext, image_dir, out_dir, jobs, timeout=120):
    """A peer through the benchmark's own runner; returns (total wall, rows)."""
    import time
    if os.path.isdir(out_dir):
        shutil.rmtree(out_dir)
    t0 = time.perf_counter()
    subprocess.run([DEBIAN_PYTHON, os.path.join(bench, "tools", "run_tool.py"), "--images", image_dir,
                    "--cmd", cmd, "--ext", ext, "--out", out_dir, "--jobs", str(jobs),
                    "--timeout", str(timeout)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    total = time.perf_counter() - t0
    with open(os.path.join(out_dir, "timings.csv")) as fh:
        rows = list(csv.DictReader(fh))
    return total, rows


def score(bench, name, pred_dir, json_path, names=None):
    """The benchmark's scorer over pred_dir; with `names`, over those images
    only (against a truth table cut down to them: the scorer reads every
    row it is given, which is most of its time on a sample)."""
    truth = os.path.join(bench, name)
    truth_csv = os.path.join(truth, "truth.csv")
    if names is not None:
        keep = set(names)
        cut = json_path + ".truth.csv"
        with open(truth_csv, newline="") as src, open(cut, "w", newline="") as dst:
            rows = csv.reader(src)
            out = csv.writer(dst)
            out.writerow(next(rows))
            for row in rows:
                if row and row[0] in keep:
                    out.writerow(row)
        truth_csv = cut
    args = [DEBIAN_PYTHON, os.path.join(bench, "tools", "score.py"), "--pred", pred_dir, "--json", json_path,
            "--truth", truth_csv]
    if name in MOL_TRUTH and os.path.isdir(os.path.join(truth, "mol")):
        args += ["--truth-mol", os.path.join(truth, "mol")]
    meta = os.path.join(truth, "meta.csv")
    if names is not None and os.path.exists(meta):
        args += ["--meta", meta]
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(json_path) as fh:
        data = json.load(fh)
    if names is not None:
        # Score only the sampled images: drop truth rows we did not run.
        keep = set(names)
        imgs = [r for r in data["images"] if r["name"] in keep]
        data["summary"] = summarize(imgs)
    return data


def summarize(rows):
    n = len(rows) or 1
    def rate(key):
        return sum(1 for r in rows if r.get(key)) / float(n)
    tan = [r.get("tanimoto") or 0.0 for r in rows]
    return {"n": len(rows), "exact_inchi": rate("exact"), "inchi_no_stereo": rate("nostereo"),
            "formula": rate("formula"), "skeleton": rate("skeleton"),
            "mean_tanimoto": sum(tan) / n,
            "failures": sum(1 for r in rows if r.get("status") != "ok")}


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, p):
    if not values:
        return float("nan")
    v = sorted(values)
    k = (len(v) - 1) * p
    lo, hi = int(k), min(int(k) + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (k - lo)


def auc(pairs):
    """Area under the ROC curve of (score, label) pairs, ties counted half."""
    pos = sum(1 for _, l in pairs if l)
    neg = len(pairs) - pos
    if not pos or not neg:
        return float("nan")
    ranked = sorted(pairs, key=lambda p: p[0])
    rank_sum, i = 0.0, 0
    while i < len(ranked):
        j = i
        while j < len(ranked) and ranked[j][0] == ranked[i][0]:
            j += 1
        rank_sum += (i + j + 1) / 2.0 * sum(1 for k in range(i, j) if ranked[k][1])
        i = j
    return (rank_sum - pos * (pos + 1) / 2.0) / (pos * neg)
