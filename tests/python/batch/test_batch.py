"""Batch recognition on a Dask cluster (zelka.batch): the inputs it takes,
the same molfiles as the command line, failures kept as records, and every
result exactly once when workers die or a run is stopped and repeated.

Run by ctest (tests/python/CMakeLists.txt) with PYTHONPATH at the built
package; skips when python3-dask / python3-distributed are missing.
"""
import contextlib
import fcntl
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import zelka

try:
    from distributed import Client, LocalCluster
except ImportError:
    Client = None
from zelka import batch as zb

DATA = os.environ.get("ZELKA_TEST_DATA_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "data"))
PICTURES = os.path.join(DATA, "recognition")
BUILD = os.environ.get("ZELKA_BUILD_DIR", "")


def originals():
    return sorted(os.path.join(PICTURES, f) for f in os.listdir(PICTURES) if f.endswith(".png"))


def body(molfile):
    """The molfile without its title and its dated program line."""
    return molfile.split("\n")[2:]


def read_sd(path):
    """[(molfile, {field: value})] of an SD file, in its order."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    records = []
    for chunk in re.split(r"(?m)^\$\$\$\$\n", text)[:-1]:
        end = chunk.index("M  END\n") + len("M  END\n")
        molfile, rest = chunk[:end], chunk[end:].split("\n")
        fields, i = {}, 0
        while i < len(rest):
            header = re.match(r">\s+<([^>]+)>$", rest[i])
            if header:
                values = []
                i += 1
                while rest[i] != "":
                    values.append(rest[i])
                    i += 1
                fields[header.group(1)] = "\n".join(values)
            i += 1
        records.append((molfile, fields))
    return records


def names_of(records):
    return [fields["name"] for _, fields in records]


def read_report(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def committed_shards(out):
    shards = os.path.join(out, "shards")
    if not os.path.isdir(shards):
        return []
    return [d for d in os.listdir(shards) if not d.startswith(".") and os.path.isfile(os.path.join(shards, d, "index.json"))]


class Inputs(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zelka-batch-")
        self.addCleanup(shutil.rmtree, self.tmp)
        for rel in ("a/2.png", "a/10.PNG", "a/b/1.png", "a/notes.txt", "c/x.png", "c/y.png"):
            path = os.path.join(self.tmp, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()

    def p(self, rel):
        return os.path.join(self.tmp, rel)

    def names(self, *inputs, lists=()):
        return [name for name, _ in zb.collect([self.p(i) for i in inputs], [self.p(l) for l in lists])]

    def test_files_directories_patterns_and_lists_in_order(self):
        with open(self.p("list.txt"), "w") as f:
            f.write("%s\n\n%s\n" % (self.p("c/y.png"), self.p("missing.png")))
        cases = [
            # a directory: its pictures by any case of suffix, recursively, sorted by name
            (("a",), (), ["a/10.PNG", "a/2.png", "a/b/1.png"]),
            # the order given wins over sorting; a file named twice is taken once
            (("c/y.png", "c/x.png", "c/y.png"), (), ["c/y.png", "c/x.png"]),
            # patterns, ** at any depth; a file is taken whatever its suffix
            (("a/**/*.png", "a/notes.txt"), (), ["a/2.png", "a/b/1.png", "a/notes.txt"]),
            # list files after the arguments; a missing file is kept (it fails later, as a record)
            (("c/x.png",), ("list.txt",), ["c/x.png", "c/y.png", "missing.png"]),
        ]
        for inputs, lists, expected in cases:
            with self.subTest(inputs=inputs, lists=lists):
                self.assertEqual(self.names(*inputs, lists=lists), [self.p(e) for e in expected])
        pairs = zb.collect([os.path.relpath(self.p("c/x.png"))])
        self.assertEqual(pairs[0][1], self.p("c/x.png"))   # the name as given, the path absolute

    def test_unusable_inputs(self):
        with self.assertRaises(zb.BatchError):
            zb.collect([self.p("c/*.tif")])
        with self.assertRaises(zb.BatchError):
            zb.collect([], [self.p("no-list.txt")])


class Records(unittest.TestCase):
    def test_fields_as_the_command_writes_them(self):
        failed = {"name": "x\ny.png", "status": "failed", "error": "two\nlines", "confidence": 0.0}
        cases = [
            # a failed picture: its error, no confidence; line breaks would end a value early
            (zb.empty_molfile(), failed, {"name": "x y.png", "status": "failed", "error": "two lines"}),
            # nor may a value end the record
            (zb.empty_molfile(), dict(failed, error="$$$$"), {"name": "x y.png", "status": "failed",
                                                             "error": " $$$$"}),
            # a read one: its confidence as the command rounds it, no error
            (self.molfile, {"name": "a.png", "status": "ok", "error": None, "confidence": 0.9475},
             {"name": "a.png", "status": "ok", "confidence": "0.948"}),
            # a library without confidences: none written
            (self.molfile, {"name": "a.png", "status": "ok", "error": None, "confidence": None},
             {"name": "a.png", "status": "ok"}),
        ]
        with tempfile.NamedTemporaryFile("w", suffix=".sdf", delete=False) as f:
            f.write("".join(zb.sd_record(m, fields) for m, fields, _ in cases))
        self.addCleanup(os.remove, f.name)
        records = read_sd(f.name)
        self.assertEqual([fields for _, fields in records], [expected for _, _, expected in cases])
        self.assertEqual([m for m, _ in records], [m for m, _, _ in cases])
        self.assertIn("M  V30 COUNTS 0 0 0 0 0", records[0][0])

    @classmethod
    def setUpClass(cls):
        with zelka.Recognizer() as rec:
            cls.molfile = rec.recognize(originals()[0])


class Shards(unittest.TestCase):
    """The commit of a shard, without a cluster."""

    def test_a_shard_commits_once_and_only_where_it_is_shared(self):
        out = tempfile.mkdtemp(prefix="zelka-batch-")
        self.addCleanup(shutil.rmtree, out)
        os.mkdir(os.path.join(out, "shards"))
        items = [(p, p) for p in originals()[:2]]
        first = zb.run_shard(out, "000007", items, {})
        with open(os.path.join(out, "shards", "000007", "results.sdf")) as f:
            kept = f.read()
        # The same shard run again (a task rerun after its worker was lost)
        # leaves the first commit as it was.
        again = zb.run_shard(out, "000007", items[::-1], {})
        self.assertEqual((first["committed"], again["committed"]), (True, False))
        with open(os.path.join(out, "shards", "000007", "results.sdf")) as f:
            self.assertEqual(f.read(), kept)
        self.assertEqual(os.listdir(os.path.join(out, "shards")), ["000007"])
        # A worker that does not see the output directory says so instead of
        # making one of its own.
        elsewhere = os.path.join(out, "elsewhere")
        with self.assertRaisesRegex(OSError, "must be shared"):
            zb.run_shard(elsewhere, "000000", items, {})
        self.assertFalse(os.path.exists(elsewhere))


    def test_one_run_at_a_time_per_directory(self):
        out = tempfile.mkdtemp(prefix="zelka-batch-")
        self.addCleanup(shutil.rmtree, out)
        with open(os.path.join(out, "batch.lock"), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)   # as a running batch holds it
            with self.assertRaisesRegex(zb.BatchError, "another batch is running"):
                zb.batch(originals()[:1], out, client=object())
        self.assertFalse(os.path.exists(os.path.join(out, "manifest.jsonl")))


@unittest.skipIf(Client is None, "python3-distributed is not installed")
class Cluster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = LocalCluster(n_workers=2, threads_per_worker=2, processes=True, dashboard_address=None,
                                   silence_logs=40)
        cls.client = Client(cls.cluster)
        with zelka.Recognizer() as rec:
            cls.reference = {os.path.basename(p): rec.recognize(p) for p in originals()}

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zelka-batch-")
        self.addCleanup(shutil.rmtree, self.tmp)

    def copies(self, n):
        """n links to each test picture under names of their own, and the
        source picture of each name."""
        d = os.path.join(self.tmp, "in")
        os.makedirs(d)
        source = {}
        for k in range(n):
            for p in originals():
                name = os.path.join(d, "%03d-%s" % (k, os.path.basename(p)))
                os.link(p, name)
                source[name] = os.path.basename(p)
        return d, source

    def check_exactly_once(self, out, names, source):
        """results.sdf and report.jsonl hold one entry per name in this
        order, each with its picture's molfile, from one committed shard."""
        records = read_sd(os.path.join(out, "results.sdf"))
        self.assertEqual(names_of(records), names)
        for molfile, fields in records:
            self.assertEqual(fields["status"], "ok", fields["name"])
            self.assertEqual(body(molfile), body(self.reference[source[fields["name"]]]), fields["name"])
        self.assertEqual([r["name"] for r in read_report(os.path.join(out, "report.jsonl"))], names)
        seen = []
        for shard in committed_shards(out):
            with open(os.path.join(out, "shards", shard, "index.json")) as f:
                seen.extend(json.load(f)["paths"])
        self.assertEqual(sorted(seen), sorted(names))
        self.assertEqual([e for e in os.listdir(os.path.join(out, "shards")) if e.startswith(".")], [])

    @unittest.skipUnless(os.path.exists(os.path.join(BUILD, "cli", "zelka")), "the zelka command is not built")
    def test_same_records_as_the_command_line_and_failures_kept(self):
        bad = os.path.join(self.tmp, "bad.png")
        with open(bad, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + b"\0" * 40)   # a PNG signature, then nothing readable
        missing = os.path.join(self.tmp, "missing.png")
        # Not in sorted order: the result keeps the order given.
        inputs = originals()[::-1]
        inputs[3:3] = [bad, missing]
        cli_sdf, cli_report = os.path.join(self.tmp, "cli.sdf"), os.path.join(self.tmp, "cli.jsonl")
        subprocess.run([os.path.join(BUILD, "cli", "zelka"), "--sdf", cli_sdf, "--report", cli_report, "-j", "2"]
                       + inputs, capture_output=True)
        out = os.path.join(self.tmp, "out")
        summary = zb.batch(inputs, out, client=self.client, chunk=3)
        self.assertTrue(summary.complete)
        self.assertEqual((summary.pictures, summary.recognized, summary.failed, summary.processed),
                         (len(inputs), len(inputs) - 2, 2, len(inputs)))

        records = read_sd(os.path.join(out, "results.sdf"))
        report = read_report(os.path.join(out, "report.jsonl"))
        self.assertEqual(names_of(records), inputs)
        self.assertEqual([r["name"] for r in report], inputs)
        cli_records, cli_lines = read_sd(cli_sdf), read_report(cli_report)
        self.assertEqual(len(cli_records), len(inputs))
        for (molfile, fields), line, (cli_molfile, cli_fields), cli_line in zip(records, report, cli_records,
                                                                               cli_lines):
            name = fields.pop("name")
            cli_fields.pop("name")
            self.assertEqual(set(line), set(zb.REPORT_KEYS))
            # The same molfile, data fields and report values as the command
            # (whose names are the file names, and which rounds to 4 places).
            self.assertEqual(body(molfile), body(cli_molfile), name)
            self.assertEqual(fields, cli_fields, name)
            self.assertEqual((line["status"], line["error"], line["variant"]),
                             (cli_line["status"], cli_line["error"], cli_line["variant"]), name)
            self.assertAlmostEqual(line["confidence"], cli_line["confidence"], places=4)
            self.assertEqual(line["status"] == "failed", name in (bad, missing), name)
        self.assertIn("M  V30 COUNTS 0 0 0 0 0", records[3][0])

        # Run again: nothing to do, the same result; other settings are refused.
        first = read_sd(os.path.join(out, "results.sdf"))
        again = zb.batch(inputs, out, client=self.client)
        self.assertEqual((again.processed, again.skipped, again.complete), (0, len(inputs), True))
        self.assertEqual(read_sd(os.path.join(out, "results.sdf")), first)
        with self.assertRaises(zb.BatchError):
            zb.batch(inputs, out, client=self.client, labels="expand")

    def test_rerun_takes_new_pictures_in_the_new_order(self):
        d, source = self.copies(2)
        names = sorted(source)
        out = os.path.join(self.tmp, "out")
        bar = io.StringIO()
        with contextlib.redirect_stderr(bar):
            first = zb.batch(names[::2], out, client=self.client, chunk=2, progress=True)
        self.assertEqual((first.processed, first.complete), (len(names[::2]), True))
        self.assertTrue(bar.getvalue().rstrip().split("\r")[-1].startswith(
            "[%s] %d/%d pictures" % ("#" * 30, first.processed, first.processed)), bar.getvalue())
        # All of them, the other way round: only the new ones are recognized.
        again = zb.batch(names[::-1], out, client=self.client, chunk=2)
        self.assertEqual((again.processed, again.skipped, again.complete),
                         (len(names) - len(names[::2]), len(names[::2]), True))
        self.check_exactly_once(out, names[::-1], source)

    def test_worker_killed_mid_run_loses_and_duplicates_nothing(self):
        d, source = self.copies(20)
        out = os.path.join(self.tmp, "out")
        pids = list(self.client.run(os.getpid).values())
        killed = []

        def killer():
            # Kill one worker as soon as the run has committed something.
            deadline = time.monotonic() + 120
            while len(committed_shards(out)) < 3 and time.monotonic() < deadline:
                time.sleep(0.002)
            if len(committed_shards(out)) < len(source):
                os.kill(pids[0], signal.SIGKILL)
                killed.append(pids[0])

        watcher = threading.Thread(target=killer)
        watcher.start()
        summary = zb.batch([d], out, client=self.client, chunk=1)
        watcher.join()
        self.assertTrue(killed, "the run ended before a worker could be killed")
        if not summary.complete:   # the scheduler gave up on a shard: the rerun finishes it
            summary = zb.batch([d], out, client=self.client, chunk=1)
        self.assertTrue(summary.complete)
        self.check_exactly_once(out, sorted(source), source)

    def test_run_stopped_and_repeated_gives_every_result_once(self):
        d, source = self.copies(30)
        out = os.path.join(self.tmp, "out")
        command = [sys.executable, "-m", "zelka", "batch", "--local", "2", "--chunk", "1", "--no-progress",
                   "-O", out, d]
        run = subprocess.Popen(command, start_new_session=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 120
            while len(committed_shards(out)) < 5 and run.poll() is None and time.monotonic() < deadline:
                time.sleep(0.002)
        finally:
            os.killpg(run.pid, signal.SIGKILL)   # the caller and its workers, all at once
            run.wait()
        done = len(committed_shards(out))
        self.assertGreater(done, 0)
        self.assertLess(done, len(source), "the run ended before it could be stopped")
        self.assertFalse(os.path.exists(os.path.join(out, "results.sdf")))

        again = subprocess.run(command, capture_output=True, text=True, timeout=300)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("%d committed before" % done, again.stderr)
        self.check_exactly_once(out, sorted(source), source)


if __name__ == "__main__":
    unittest.main()
