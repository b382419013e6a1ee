"""The review page of a small batch, opened from disk in headless Chromium:
every picture and overlay shows, the order puts failed and doubtful
readings first, the filter and the keys work, and the page asks for nothing
but its own files.

usage: test_review_page.py ZELKA_BINARY SOURCE_DIR WORK_DIR
Exits 77 (skipped) when Selenium or Chromium cannot be started.
"""
import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import unittest
import zlib

SKIP = 77


def write_png(path, width, height, strokes, thickness=3):
    """A grey PNG with black horizontal or vertical strokes."""
    px = bytearray(b"\xff" * (width * height))
    for x0, y0, x1, y1 in strokes:
        for x in range(min(x0, x1), max(x0, x1) + 1):
            for y in range(min(y0, y1), max(y0, y1) + 1):
                for d in range(-(thickness // 2), thickness // 2 + 1):
                    xx, yy = (x, y + d) if y0 == y1 else (x + d, y)
                    px[yy * width + xx] = 0
    raw = b"".join(b"\x00" + bytes(px[y * width:(y + 1) * width]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def start_browser(work):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as e:
        print("SKIP: no selenium (%s)" % e)
        sys.exit(SKIP)
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--disable-background-networking", "--disable-component-update", "--no-first-run",
                "--window-size=1100,900", "--user-data-dir=" + os.path.join(work, "profile")):
        options.add_argument(arg)
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    driver_path = shutil.which("chromedriver")
    # Without both, Selenium would go looking for a driver to download.
    if not chromium or not driver_path:
        print("SKIP: no chromium or chromedriver")
        sys.exit(SKIP)
    options.binary_location = chromium
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    try:
        return webdriver.Chrome(service=Service(driver_path), options=options)
    except Exception as e:  # it cannot start here
        print("SKIP: Chromium cannot start: %s" % (str(e).strip().splitlines() or [type(e).__name__])[0])
        sys.exit(SKIP)


class ReviewPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        zelka, source, work = ARGS
        cls.work = work
        shutil.rmtree(work, ignore_errors=True)
        inputs = os.path.join(work, "inputs")
        os.makedirs(inputs)
        pictures = sorted(glob.glob(os.path.join(source, "tests/data/recognition/*.png")))[:6]
        pictures += [os.path.join(source, "examples", n) for n in ("toluene-cf3.png", "acetic-acid.png")]
        for p in pictures:
            shutil.copy(p, inputs)
        # A name the page must escape in its links.
        shutil.copy(pictures[0], os.path.join(inputs, "ring #1 %20 & more.png"))
        # Two pieces side by side: read, but doubtful.
        write_png(os.path.join(inputs, "two-pieces.png"), 220, 140,
                  [(20, 70, 80, 70), (80, 70, 80, 20), (95, 20, 150, 20), (150, 20, 150, 80)])
        with open(os.path.join(inputs, "broken.png"), "w") as f:
            f.write("not a picture\n")
        cls.names = sorted(os.path.splitext(n)[0] for n in os.listdir(inputs))
        # The page in a directory of its own, the files beside the molfiles.
        os.makedirs(os.path.join(work, "page"))
        cls.page = os.path.join(work, "page", "review.html")
        run = subprocess.run([zelka, "-O", os.path.join(work, "out"), "-j", "2", "--html", cls.page] +
                             sorted(glob.glob(os.path.join(inputs, "*"))),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
        assert run.returncode == 1, run.stderr  # broken.png fails
        assert "broken.png" in run.stderr, run.stderr
        cls.driver = start_browser(work)
        cls.driver.get("file://" + cls.page)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def order(self, visible_only=False):
        return self.js("return Array.from(document.querySelectorAll('.entry'))"
                       ".filter(e => !arguments[0] || !e.hidden).map(e => e.dataset.name)", visible_only)

    def press(self, key):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.driver).send_keys(key).perform()

    def wait(self, condition, message):
        from selenium.webdriver.support.ui import WebDriverWait
        WebDriverWait(self.driver, 10).until(lambda d: condition(), message)

    def test_1_order_puts_failed_then_doubtful_first(self):
        order = self.order()
        self.assertEqual(sorted(order), self.names)
        self.assertEqual(order[0], "broken")
        self.assertEqual(order[1], "two-pieces")
        # The rest by confidence, lowest first.
        confidences = self.js("return Array.from(document.querySelectorAll('.entry'))"
                              ".map(e => parseFloat(e.dataset.confidence))")
        self.assertEqual(confidences[1:], sorted(confidences[1:]))
        self.assertTrue(all(0 < c <= 1 for c in confidences[1:]), confidences)
        classes = self.js("return Array.from(document.querySelectorAll('.entry')).map(e => e.className)")
        self.assertIn("failed", classes[0])
        self.assertIn("doubtful", classes[1])
        self.assertTrue(all("failed" not in c and "doubtful" not in c for c in classes[2:]), classes)
        error = self.js("return document.querySelector('.entry.failed .error').textContent")
        self.assertIn("Unknown image format", error)
        # What is no picture is not shown as one.
        self.assertEqual(self.js("return document.querySelectorAll('.entry.failed img').length"), 0)
        self.assertEqual(self.js("return document.querySelector('.entry.failed .pics').textContent"), "no picture")

    def test_2_keys_walk_the_list_and_every_picture_and_overlay_shows(self):
        order = self.order()
        self.press("\ue011")  # Home
        for i, name in enumerate(order):
            if i:
                self.press("j")
            current = self.js("return document.querySelector('.entry.current').dataset.name")
            self.assertEqual(current, name)
            if name == "broken":
                continue
            # Lazy pictures load once their entry is brought into view.
            state = ("const e = document.querySelector('.entry.current');"
                     "return Array.from(e.querySelectorAll('img')).map(i => [i.className, i.complete, "
                     "i.naturalWidth, i.naturalHeight, i.getBoundingClientRect().width]);")
            self.wait(lambda: all(c and w > 0 for _, c, w, _, _ in self.js(state)), "pictures of " + name)
            images = self.js(state)
            kinds = [k for k, _, _, _, _ in images]
            self.assertIn("picture", kinds, name)
            self.assertIn("overlay", kinds, name)
            sizes = {(w, h) for _, _, w, h, _ in images}
            self.assertEqual(len(sizes), 1, "overlay and picture of %s differ in size: %s" % (name, sizes))
            self.assertTrue(all(shown > 50 for _, _, _, _, shown in images), images)
        self.press("k")
        self.assertEqual(self.js("return document.querySelector('.entry.current').dataset.name"), order[-2])
        self.press("\ue015")  # arrow down
        self.assertEqual(self.js("return document.querySelector('.entry.current').dataset.name"), order[-1])
        self.driver.save_screenshot(os.path.join(self.work, "review.png"))

    def test_3_filter_and_order_keys(self):
        shown = lambda: self.js("return document.getElementById('shown').textContent")
        self.press("f")
        self.assertEqual(self.order(True), ["broken", "two-pieces"])
        self.assertEqual(shown(), "2")
        self.press("f")
        self.assertEqual(self.order(True), ["broken"])
        # Next and previous stay within what is shown.
        self.press("j")
        self.assertEqual(self.js("return document.querySelector('.entry.current').dataset.name"), "broken")
        self.press("f")
        self.assertEqual(len(self.order(True)), len(self.names))
        self.press("s")
        self.assertEqual(self.order(), self.names)
        self.press("s")
        self.assertEqual(self.order()[:2], ["broken", "two-pieces"])
        overlay_display = "return getComputedStyle(document.querySelector('img.overlay')).display"
        self.press("o")
        self.assertEqual(self.js(overlay_display), "none")
        self.press("o")
        self.assertNotEqual(self.js(overlay_display), "none")

    def test_4_nothing_but_its_own_files_is_requested(self):
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            # The browser's own first tab loads pages of its own; what
            # the review page's documents ask for is what counts.
            if (message.get("method") == "Network.requestWillBeSent" and
                    message["params"].get("documentURL", "").startswith("file://")):
                urls.append(message["params"]["request"]["url"])
        local = [u for u in urls if u.startswith("file://")]
        self.assertGreaterEqual(len(local), len(self.names), urls)
        self.assertEqual([u for u in urls if not u.startswith(("file://", "data:"))], [])
        # The overlay of the picture whose name needs escaping was found.
        self.assertIn("file://" + os.path.join(self.work, "out", "ring%20%231%20%2520%20%26%20more.overlay.svg"),
                      local)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    ARGS = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
