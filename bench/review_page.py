"""How large the review page of a big batch is and how fast headless
Chromium opens it from disk.

usage: review_page.py --zelka BUILD/cli/zelka [--pictures 1000] [--jobs 4]
                      [--work DIR] [--loads 3]

Makes PICTURES inputs from the shipped example drawings (examples/*.png,
copied under numbered names), runs `zelka -O DIR --html FILE` over them,
then opens the page LOADS times in a fresh headless Chromium and prints the
page's size, the size of DIR, and the time until the page's load event (as
the page's own navigation timing measures it) and until it is interactive.
Needs python3-selenium and chromium-driver.
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--zelka", required=True)
    ap.add_argument("--pictures", type=int, default=1000)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--work", help="kept afterwards when given")
    ap.add_argument("--loads", type=int, default=3)
    args = ap.parse_args()

    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    work = args.work or tempfile.mkdtemp(prefix="zelka-review-")
    inputs, out = os.path.join(work, "inputs"), os.path.join(work, "out")
    shutil.rmtree(inputs, ignore_errors=True)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(inputs)
    examples = sorted(glob.glob(os.path.join(HERE, "..", "examples", "*.png")))
    for i in range(args.pictures):
        src = examples[i % len(examples)]
        shutil.copy(src, os.path.join(inputs, "%04d-%s" % (i, os.path.basename(src))))
    page = os.path.join(work, "review.html")
    t0 = time.time()
    run = subprocess.run([args.zelka, "-O", out, "-j", str(args.jobs), "--html", page] +
                         sorted(glob.glob(os.path.join(inputs, "*.png"))),
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, universal_newlines=True)
    batch = time.time() - t0
    if run.returncode not in (0, 1):
        sys.exit(run.stderr)
    dir_bytes = sum(os.path.getsize(os.path.join(out, f)) for f in os.listdir(out))
    print("%d pictures read in %.1f s with -j %d (%s)" % (args.pictures, batch, args.jobs,
                                                         run.stderr.strip().splitlines()[-1]))
    print("page %.0f kB; DIR %.1f MB in %d files" % (os.path.getsize(page) / 1e3, dir_bytes / 1e6,
                                                     len(os.listdir(out))))

    loads, interactive, wall = [], [], []
    for k in range(args.loads):
        options = webdriver.ChromeOptions()
        for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                  "--window-size=1200,900", "--user-data-dir=" + os.path.join(work, "profile%d" % k)):
            options.add_argument(a)
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                                  options=options)
        try:
            t0 = time.time()
            driver.get("file://" + page)  # returns after the load event
            wall.append(time.time() - t0)
            timing = driver.execute_script(
                "const t = performance.getEntriesByType('navigation')[0];"
                "return [t.loadEventEnd, t.domInteractive, document.querySelectorAll('.entry').length,"
                "Array.from(document.images).filter(i => i.complete && i.naturalWidth > 0).length];")
            loads.append(timing[0] / 1e3)
            interactive.append(timing[1] / 1e3)
            entries, loaded = timing[2], timing[3]
        finally:
            driver.quit()
    print("%d entries; %d images loaded at the load event (the rest wait, lazily, for their turn)"
          % (entries, loaded))
    print("load event after %.2f s (median of %d; slowest %.2f s), interactive after %.2f s, "
          "driver.get %.2f s" % (statistics.median(loads), len(loads), max(loads), statistics.median(interactive),
                                 statistics.median(wall)))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
