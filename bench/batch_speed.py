#!/usr/bin/python3
"""Batch throughput: `python3 -m zelka batch --local N` against `zelka -O DIR -j N`.

    python3 bench/batch_speed.py --bench BENCH_DIR [--sets uspto] [--jobs 4]
                                 [--repeat 2] [--build BUILD] [--resume]

Prints, per set and for the same N cores, the pictures per second of the
command's threads and of a local Dask cluster of N workers (whole commands,
the cluster's start included), their ratio, and with --resume: a batch
stopped (killed with its workers) when about half its shards are committed,
then run again, checked against the uninterrupted run: pictures lost,
pictures twice, molfiles that differ.  Runs alternate between the two tools
so that a change in the machine's load touches both.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402


def timed(command, env=None):
    t0 = time.perf_counter()
    r = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - t0
    if r.returncode != 0:
        common.die("%s failed (%d): %s" % (command[0], r.returncode, r.stderr[-2000:]))
    return seconds


def records(path):
    """{title: molfile body without its dated line} and the titles in order."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    out, order = {}, []
    for rec in re.split(r"(?m)^\$\$\$\$\n", text)[:-1]:
        lines = rec.split("\n")
        order.append(lines[0])
        out[lines[0]] = "\n".join(lines[2:])
    return out, order


def committed(out):
    shards = os.path.join(out, "shards")
    if not os.path.isdir(shards):
        return 0
    return sum(1 for d in os.listdir(shards) if os.path.isfile(os.path.join(shards, d, "index.json")))


def resume_check(batch_cmd, env, out, reference, names):
    with open(os.path.join(out, "manifest.jsonl")) as f:
        total = sum(1 for _ in f)
    stopped = out + "-stopped"
    shutil.rmtree(stopped, ignore_errors=True)
    cmd = [c if c != out else stopped for c in batch_cmd]
    run = subprocess.Popen(cmd, env=env, start_new_session=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    while run.poll() is None and committed(stopped) < total // 2:
        time.sleep(0.01)
    os.killpg(run.pid, signal.SIGKILL)
    run.wait()
    at_stop = committed(stopped)
    timed(cmd, env)
    got, order = records(os.path.join(stopped, "results.sdf"))
    lost = sum(1 for n in names if n not in got)
    twice = len(order) - len(set(order))
    differ = sum(1 for n in names if n in got and got[n] != reference[n])
    with open(os.path.join(stopped, "report.jsonl")) as f:
        report = [json.loads(line)["name"] for line in f]
    in_order = order == names and report == names
    shutil.rmtree(stopped, ignore_errors=True)
    return at_stop, total, lost, twice, differ, in_order


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bench", help="benchmark folder (or ZELKA_BENCH)")
    ap.add_argument("--sets", default="uspto")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--repeat", type=int, default=2)
    ap.add_argument("--build", default=os.path.join(common.REPO, "build"))
    ap.add_argument("--resume", action="store_true", help="also stop a batch half-way and finish it")
    args = ap.parse_args()
    bench = common.bench_dir(args.bench)
    build = os.path.abspath(args.build)
    zelka = common.find_zelka(os.path.join(build, "cli", "zelka"))
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    work = tempfile.mkdtemp(prefix="zelka-batch-speed-")
    try:
        print("| set | pictures | zelka -O -j %d (pictures/s) | batch --local %d (pictures/s) | ratio |"
              % (args.jobs, args.jobs))
        print("| --- | ---: | ---: | ---: | ---: |")
        checks = []
        for name in args.sets.split(","):
            images = common.images_of(bench, name)
            folder = os.path.join(bench, name, "images")
            cli_out, batch_out = os.path.join(work, "cli"), os.path.join(work, "batch")
            cli_cmd = [zelka, "-O", cli_out, "-j", str(args.jobs)] + images
            batch_cmd = [common.DEBIAN_PYTHON, "-m", "zelka", "batch", "--no-progress", "--local", str(args.jobs),
                         "-O", batch_out, folder]
            cli_s, batch_s = [], []
            for _ in range(args.repeat):
                shutil.rmtree(cli_out, ignore_errors=True)
                cli_s.append(timed(cli_cmd))
                shutil.rmtree(batch_out, ignore_errors=True)
                batch_s.append(timed(batch_cmd, env))
            cli_rate, batch_rate = len(images) / min(cli_s), len(images) / min(batch_s)
            print("| %s | %d | %.1f | %.1f | %.0f %% |" % (name, len(images), cli_rate, batch_rate,
                                                         100 * batch_rate / cli_rate))
            if args.resume:
                reference, names = records(os.path.join(batch_out, "results.sdf"))
                checks.append((name,) + resume_check(batch_cmd, env, batch_out, reference, names))
        if checks:
            print()
            print("| set | shards committed when stopped | pictures lost | twice | molfiles differing | in order |")
            print("| --- | ---: | ---: | ---: | ---: | --- |")
            for name, at_stop, total, lost, twice, differ, in_order in checks:
                print("| %s | %d of %d | %d | %d | %d | %s |" % (name, at_stop, total, lost, twice, differ,
                                                                "yes" if in_order else "no"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
