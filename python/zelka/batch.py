"""Batch recognition of many pictures on a Dask cluster, resumable.

    python3 -m zelka batch -O OUT --local 4 images/        # a local cluster of 4 workers
    python3 -m zelka batch -O OUT --scheduler tcp://host:8786 --list pictures.txt

or from Python::

    from zelka.batch import batch
    summary = batch(["images/"], "OUT", local=4)

The pictures are cut into shards of a few dozen.  Each shard is one Dask
task: a worker recognizes its pictures with a Recognizer of its own thread,
writes OUT/shards/ID/ (results.sdf, report.jsonl, index.json) under a
temporary name and renames it into place, so a shard is either wholly there
or not at all.  OUT/manifest.jsonl says which picture went to which shard;
it is written before any task starts and never reassigns a picture, so a
task that is run twice (a worker lost after finishing, a cluster still busy
with an earlier run) commits once and its second copy is thrown away.  A
run over the same inputs skips the pictures whose shard is committed: when
workers were lost or the run was stopped, running the same command again
finishes it.  When every shard is there, the merge writes OUT/results.sdf
(one record per picture, in input order; a failed picture as a record with
an empty structure and its error text) and OUT/report.jsonl.

Workers must see the pictures and OUT under the same paths as the caller
(a shared file system) and import this package with its library.
"""
import argparse
import collections
import fcntl
import glob
import json
import math
import os
import re
import shutil
import socket
import sys
import threading
import time
import uuid

__all__ = ["batch", "collect", "merge", "sd_record", "empty_molfile", "BatchError", "BatchSummary", "main"]

# Suffixes of the pictures taken from a directory; files named on their own
# or by a pattern are taken whatever their suffix (the library says when it
# cannot read one).
IMAGE_SUFFIXES = (".png", ".jpg", ".jpeg", ".tif", ".tiff", ".gif", ".bmp", ".webp", ".pbm", ".pgm", ".ppm",
                  ".pnm")

# Recognizer settings a batch can be given; they are recorded in OUT so that
# a rerun cannot mix results made with other settings.
OPTION_NAMES = ("profile", "config", "filter", "binarization", "labels")

REPORT_KEYS = ("name", "status", "error", "confidence", "variant", "wall_s", "cpu_s")
SD_FIELDS = ("name", "status", "error", "confidence")

FORMAT = 1

_RECORD_END = re.compile(r"^\$\$\$\$\n", re.M)


class BatchError(Exception):
    """A batch that cannot start: bad inputs, or an output directory made
    with other settings."""


# -- inputs ---------------------------------------------------------------


def _has_magic(text):
    return any(c in text for c in "*?[")


def _directory_pictures(root):
    found = []
    for parent, dirs, files in os.walk(root):
        dirs.sort()
        for f in sorted(files):
            if f.lower().endswith(IMAGE_SUFFIXES):
                found.append(os.path.join(parent, f))
    return found


def _read_list(path):
    stream = sys.stdin if path == "-" else open(path, encoding="utf-8", errors="surrogateescape")
    try:
        return [line.rstrip("\r\n") for line in stream if line.strip()]
    finally:
        if stream is not sys.stdin:
            stream.close()


def collect(inputs=(), list_files=()):
    """The pictures named by `inputs` (files, directories taken whole and
    recursively in sorted order, glob patterns with ** for any depth) and by
    the list files (one path a line, "-" for standard input), in that order,
    as (name, absolute path) pairs.  The name is the path as given.  A
    picture named twice is taken once, at its first place.  A file that does
    not exist is kept: its result says so.  A pattern that matches nothing
    raises BatchError."""
    if isinstance(inputs, (str, bytes, os.PathLike)):
        inputs = [inputs]
    if isinstance(list_files, (str, bytes, os.PathLike)):
        list_files = [list_files]
    names = []
    for item in inputs:
        item = os.fsdecode(item)
        if os.path.isdir(item):
            names.extend(_directory_pictures(item))
        elif not os.path.exists(item) and _has_magic(item):
            matches = sorted(p for p in glob.glob(item, recursive=True) if not os.path.isdir(p))
            if not matches:
                raise BatchError("no picture matches %s" % item)
            names.extend(matches)
        else:
            names.append(item)
    for lf in list_files:
        lf = os.fsdecode(lf)
        try:
            names.extend(_read_list(lf))
        except OSError as e:
            raise BatchError("cannot read the list %s: %s" % (lf, e.strerror or e)) from e
    seen = set()
    pictures = []
    for name in names:
        path = os.path.abspath(name)
        if path not in seen:
            seen.add(path)
            pictures.append((name, path))
    return pictures


# -- SD records -------------------------------------------------------------


def empty_molfile():
    """A V3000 molfile without atoms: the structure of a failed picture (the
    command's own)."""
    return ("\n  -ZELKA-\n\n  0  0  0     0  0            999 V3000\n"
            "M  V30 BEGIN CTAB\nM  V30 COUNTS 0 0 0 0 0\nM  V30 BEGIN ATOM\nM  V30 END ATOM\n"
            "M  V30 END CTAB\nM  END\n")


def _field_value(value):
    if value is None:
        return ""
    if isinstance(value, float):
        value = "%.3f" % value
    # A value ends at an empty line: it is kept on one.
    text = " ".join(str(value).splitlines()).rstrip()
    # Nor may it end the record early.
    return " " + text if text.startswith("$$$$") else text


def sd_record(molfile, fields):
    """One SD file record as the command writes it: the molfile, then the
    data fields <name>, <status>, <error> (of a failed picture) and
    <confidence> (of a read one, where the library gives it)."""
    out = [molfile if molfile.endswith("\n") else molfile + "\n"]
    failed = fields.get("status") != "ok"
    for key in SD_FIELDS:
        if key == ("confidence" if failed else "error"):
            continue
        value = _field_value(fields.get(key))
        if value:
            out.append(">  <%s>\n%s\n\n" % (key, value))
    out.append("$$$$\n")
    return "".join(out)


def _split_records(text):
    """The records of an SD file's text, each with its "$$$$" line."""
    records, start = [], 0
    for end in _RECORD_END.finditer(text):
        records.append(text[start:end.end()])
        start = end.end()
    return records


# -- the worker's side --------------------------------------------------------

_local = threading.local()


def _recognizer(options):
    """This thread's Recognizer for these settings, made once per worker
    thread: a session costs little, but there is no reason to make one per
    shard."""
    import zelka

    key = tuple(sorted(options.items()))
    cache = getattr(_local, "recognizers", None)
    if cache is None:
        cache = _local.recognizers = {}
    rec = cache.get(key)
    if rec is None:
        rec = cache[key] = zelka.Recognizer(**options)
    return rec


def recognize_picture(rec, name, path):
    """(molfiles, report line) for one picture; never raises for a picture
    the library cannot read."""
    confidence = variant = None
    wall0, cpu0 = time.perf_counter(), time.thread_time()
    try:
        read = getattr(rec, "read", None)
        if read is not None:
            result = read(path)
            molfile = result.molfile
            confidence = getattr(result, "confidence", None)
            variant = getattr(result, "variant", None)
        else:
            molfile = rec.recognize(path)
        molfiles = molfile if isinstance(molfile, (list, tuple)) else [molfile]
        status, error = "ok", None
    except Exception as e:  # the library's errors, and OSError for a path it cannot name
        molfiles, status = [], "failed"
        error = getattr(e, "message", None) or "%s: %s" % (type(e).__name__, e)
        # A failed reading is surely not right, where confidences are given.
        if getattr(rec, "read", None) is not None:
            confidence = 0.0
    report = {"name": name, "status": status, "error": error, "confidence": confidence, "variant": variant,
              "wall_s": round(time.perf_counter() - wall0, 6), "cpu_s": round(time.thread_time() - cpu0, 6)}
    return molfiles, report


def _write(path, text):
    with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="\n") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())


def _fsync_dir(path):
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)


def run_shard(out_dir, shard, items, options):
    """The task: recognizes `items` ((name, path) pairs) and commits
    OUT/shards/SHARD.  Returns a small dict for the caller's counts;
    "committed" is False when another run of the same shard got there
    first (its results are the ones kept)."""
    rec = _recognizer(options)
    sdf, report, counts = [], [], []
    ok = failed = 0
    for name, path in items:
        molfiles, line = recognize_picture(rec, name, path)
        fields = dict(line)
        if line["status"] == "ok":
            ok += 1
        else:
            failed += 1
            molfiles = [empty_molfile()]
        for m in molfiles:
            sdf.append(sd_record(m, fields))
        counts.append(len(molfiles))
        report.append(json.dumps(line) + "\n")
    shards = os.path.join(out_dir, "shards")
    final = os.path.join(shards, shard)
    tmp = os.path.join(shards, ".%s.%s.tmp" % (shard, uuid.uuid4().hex))
    try:
        os.mkdir(tmp)
    except FileNotFoundError:
        # Not made here: a worker that does not share the caller's file
        # system would commit where nobody looks.
        raise OSError("%s is not there on this worker (%s): the output directory must be shared"
                      % (shards, socket.gethostname())) from None
    try:
        _write(os.path.join(tmp, "results.sdf"), "".join(sdf))
        _write(os.path.join(tmp, "report.jsonl"), "".join(report))
        _write(os.path.join(tmp, "index.json"), json.dumps({"paths": [p for _, p in items], "records": counts}))
        _fsync_dir(tmp)
        try:
            os.rename(tmp, final)   # fails when the shard is already committed
            committed = True
        except OSError:
            if not os.path.isdir(final):
                raise
            committed = False
        _fsync_dir(shards)
    finally:
        if os.path.exists(tmp):
            shutil.rmtree(tmp, ignore_errors=True)
    return {"shard": shard, "pictures": len(items), "ok": ok, "failed": failed, "committed": committed}


# -- the caller's side ---------------------------------------------------------


class _Output:
    """The output directory: settings, manifest and committed shards."""

    def __init__(self, out_dir):
        self.dir = out_dir
        self.shards = os.path.join(out_dir, "shards")
        self.settings_path = os.path.join(out_dir, "batch.json")
        self.manifest_path = os.path.join(out_dir, "manifest.jsonl")

    def prepare(self, options):
        os.makedirs(self.shards, exist_ok=True)
        # One run at a time per directory: two would write the manifest
        # over each other.  The kernel drops the lock of a run that dies.
        self.lock = open(os.path.join(self.dir, "batch.lock"), "w")
        try:
            fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            self.lock.close()
            raise BatchError("another batch is running in %s" % self.dir) from None
        settings = {"format": FORMAT, "options": options}
        if os.path.exists(self.settings_path):
            with open(self.settings_path, encoding="utf-8") as f:
                before = json.load(f)
            if before != settings:
                self.lock.close()
                raise BatchError("%s holds results made with other settings (%s); use another directory"
                                 % (self.dir, json.dumps(before.get("options"), sort_keys=True)))
        else:
            _atomic_write(self.settings_path, json.dumps(settings, sort_keys=True) + "\n")
        self.remove_leftovers()

    def remove_leftovers(self):
        # Left by tasks that died while writing; none is being written now.
        for entry in os.listdir(self.shards):
            if entry.startswith(".") and entry.endswith(".tmp"):
                shutil.rmtree(os.path.join(self.shards, entry), ignore_errors=True)

    def read_manifest(self):
        shards = []
        if os.path.exists(self.manifest_path):
            with open(self.manifest_path, encoding="utf-8") as f:
                for line in f:
                    if line.strip():
                        entry = json.loads(line)
                        shards.append((entry["shard"], [tuple(item) for item in entry["pictures"]]))
        return shards

    def write_manifest(self, shards):
        _atomic_write(self.manifest_path, "".join(
            json.dumps({"shard": sid, "pictures": [list(item) for item in items]}) + "\n" for sid, items in shards))

    def committed(self, shard):
        return os.path.isfile(os.path.join(self.shards, shard, "index.json"))

    def load_shard(self, shard):
        """{path: (SD records, report line)} of a committed shard."""
        base = os.path.join(self.shards, shard)
        with open(os.path.join(base, "index.json"), encoding="utf-8") as f:
            index = json.load(f)
        with open(os.path.join(base, "results.sdf"), encoding="utf-8", errors="surrogateescape") as f:
            records = _split_records(f.read())
        with open(os.path.join(base, "report.jsonl"), encoding="utf-8", errors="surrogateescape") as f:
            lines = [line for line in f if line.strip()]
        paths, counts = index["paths"], index["records"]
        if len(lines) != len(paths) or len(counts) != len(paths) or sum(counts) != len(records):
            raise BatchError("shard %s in %s is damaged; delete its directory and run again" % (shard, self.dir))
        out, at = {}, 0
        for path, n, line in zip(paths, counts, lines):
            out[path] = ("".join(records[at:at + n]), line)
            at += n
        return out


def _atomic_write(path, text):
    tmp = "%s.%s.tmp" % (path, uuid.uuid4().hex)
    try:
        _write(tmp, text)
        os.replace(tmp, path)
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)
    _fsync_dir(os.path.dirname(os.path.abspath(path)))


def merge(out_dir, pictures):
    """Writes OUT/results.sdf and OUT/report.jsonl from the committed
    shards, one entry per picture of `pictures` ((name, path) pairs) in
    their order.  Returns (recognized, failed)."""
    out = _Output(out_dir)
    where = {}
    for sid, items in out.read_manifest():
        for _, path in items:
            where.setdefault(path, sid)
    ok = failed = 0
    cache = collections.OrderedDict()
    sdf_tmp = os.path.join(out_dir, ".results.sdf.tmp")
    report_tmp = os.path.join(out_dir, ".report.jsonl.tmp")
    try:
        with open(sdf_tmp, "w", encoding="utf-8", errors="surrogateescape", newline="\n") as sdf, \
                open(report_tmp, "w", encoding="utf-8", errors="surrogateescape", newline="\n") as report:
            for name, path in pictures:
                sid = where.get(path)
                if sid is None or not out.committed(sid):
                    raise BatchError("the result of %s is not committed; run the batch again" % name)
                # Pictures of one shard are neighbours in input order, so each
                # shard is read once; a few are kept for inputs given in
                # another order on a rerun.
                shard = cache.get(sid)
                if shard is None:
                    shard = cache[sid] = out.load_shard(sid)
                    if len(cache) > 32:
                        cache.popitem(last=False)
                else:
                    cache.move_to_end(sid)
                records, line = shard[path]
                sdf.write(records)
                report.write(line)
                if json.loads(line)["status"] == "ok":
                    ok += 1
                else:
                    failed += 1
            for f in (sdf, report):
                f.flush()
                os.fsync(f.fileno())
        os.replace(sdf_tmp, os.path.join(out_dir, "results.sdf"))
        os.replace(report_tmp, os.path.join(out_dir, "report.jsonl"))
        _fsync_dir(out_dir)
    finally:
        for p in (sdf_tmp, report_tmp):
            if os.path.exists(p):
                os.remove(p)
    return ok, failed


class BatchSummary:
    """What a batch did: pictures in all, recognized and failed among them
    (over the whole result, earlier runs included), done by this run and
    skipped as committed before, seconds of this run, pictures per second
    of this run, and whether the result is complete (results.sdf written)."""

    def __init__(self, **kw):
        self.pictures = self.recognized = self.failed = self.processed = self.skipped = 0
        self.seconds = 0.0
        self.complete = False
        self.missing = 0
        self.results = None
        self.__dict__.update(kw)

    @property
    def rate(self):
        return self.processed / self.seconds if self.seconds > 0 else 0.0

    def __str__(self):
        head = "%d pictures" % self.pictures
        if self.complete:
            head += ": %d recognized, %d failed" % (self.recognized, self.failed)
        done = "%d done in %.1f s (%.1f pictures/s)" % (self.processed, self.seconds, self.rate)
        if self.skipped:
            done += ", %d committed before" % self.skipped
        tail = "" if self.complete else "; %d not committed: run the same command again" % self.missing
        return "%s; %s%s" % (head, done, tail)

    def __repr__(self):
        return "BatchSummary(%s)" % ", ".join("%s=%r" % kv for kv in sorted(self.__dict__.items()))


class _Progress:
    def __init__(self, total, enabled, stream=None):
        self.total, self.enabled, self.stream = total, enabled, stream or sys.stderr
        self.done = self.failed = 0
        self.start = time.perf_counter()

    def step(self, pictures, failed):
        self.done += pictures
        self.failed += failed
        if self.enabled:
            width = 30
            filled = width * self.done // self.total if self.total else width
            elapsed = time.perf_counter() - self.start
            rate = self.done / elapsed if elapsed > 0 else 0.0
            text = "\r[%s%s] %d/%d pictures" % ("#" * filled, " " * (width - filled), self.done, self.total)
            if self.failed:
                text += " (%d failed)" % self.failed
            self.stream.write(text + ", %.1f/s\033[K" % rate)
            self.stream.flush()

    def finish(self):
        if self.enabled:
            self.stream.write("\n")
            self.stream.flush()


def _check_options(options):
    # Settings the library refuses would fail every task on the workers:
    # they are tried here once instead.
    import zelka

    try:
        zelka.Recognizer(**options).close()
    except (zelka.RecognitionError, ValueError, TypeError) as e:
        raise BatchError(str(e)) from e


def _chunk_size(todo, threads):
    # Enough tasks per thread that the last ones end together, few enough
    # that the scheduler's cost per task stays small beside the pictures'.
    return max(1, min(200, math.ceil(todo / (max(1, threads) * 16))))


def _start_client(scheduler, local):
    from distributed import Client, LocalCluster

    if scheduler:
        return Client(scheduler), None
    import logging

    import dask

    # The workers' allocator is left as it is: Dask's fixed trim threshold
    # fixes glibc's mapping threshold too, and the recognition's buffers are
    # then mapped and unmapped each time, more than a tenth of its time.
    environ = dict(dask.config.get("distributed.nanny.pre-spawn-environ", default={}) or {})
    environ.pop("MALLOC_TRIM_THRESHOLD_", None)
    with dask.config.set({"distributed.nanny.pre-spawn-environ": environ}):
        cluster = LocalCluster(n_workers=int(local), threads_per_worker=1, processes=True, dashboard_address=None,
                               silence_logs=logging.ERROR)
    return Client(cluster), cluster


def batch(inputs, out_dir, scheduler=None, local=None, client=None, list_files=(), chunk=None, progress=None,
          log=None, **options):
    """Recognizes the pictures of `inputs` (see collect) into `out_dir`.

    Cluster: `client` (a distributed.Client), else `scheduler` (the address
    of a running scheduler), else `local` workers (one thread each) started
    for this call and stopped at its end; default: as many local workers as
    cores.  `chunk`: pictures per shard (default: about 16 shards per worker
    thread, at most 200 pictures).  `options`: the Recognizer's settings
    (profile, config, filter, binarization, labels); the library's defaults
    where not given.  `progress`: a bar on standard error (default: when it
    is a terminal).  `log`: a callable given each message, such as a task's
    failure (default: none).

    Returns a BatchSummary; raises BatchError before any work when the
    inputs or the directory are unusable."""
    unknown = set(options) - set(OPTION_NAMES)
    if unknown:
        raise TypeError("unknown option(s): %s" % ", ".join(sorted(unknown)))
    options = {k: v for k, v in options.items() if v is not None}
    if chunk is not None and int(chunk) < 1:
        raise ValueError("chunk must be at least 1")
    start = time.perf_counter()
    pictures = collect(inputs, list_files)
    if not pictures:
        raise BatchError("no picture given")
    _check_options(options)
    out_dir = os.path.abspath(os.fsdecode(out_dir))
    out = _Output(out_dir)
    out.prepare(options)
    try:
        shards = out.read_manifest()
        assigned = {}
        for sid, items in shards:
            for _, path in items:
                assigned.setdefault(path, sid)
        wanted = {path for _, path in pictures}
        committed = {sid for sid, _ in shards if out.committed(sid)}
        skipped = sum(1 for _, path in pictures if assigned.get(path) in committed)
        new = [item for item in pictures if item[1] not in assigned]

        stale = [(sid, items) for sid, items in shards
                 if sid not in committed and any(path in wanted for _, path in items)]
        own_client = own_cluster = None
        if client is None and (new or stale):
            own_client, own_cluster = _start_client(scheduler, local if local else (os.cpu_count() or 1))
            client = own_client
        try:
            todo = stale
            if new:
                threads = sum(client.nthreads().values()) or 1
                size = int(chunk) if chunk else _chunk_size(len(new), threads)
                number = 1 + max((int(sid) for sid, _ in shards), default=-1)
                for at in range(0, len(new), size):
                    shards.append(("%06d" % number, new[at:at + size]))
                    todo.append(shards[-1])
                    for _, path in shards[-1][1]:
                        assigned[path] = shards[-1][0]
                    number += 1
                # Written before any task runs: from here on a picture's shard
                # never changes, whichever run commits it.
                out.write_manifest(shards)
            bar = _Progress(sum(len(items) for _, items in todo), sys.stderr.isatty() if progress is None else progress)
            processed = 0
            if todo:
                from distributed import as_completed

                token = uuid.uuid4().hex[:8]
                futures = [client.submit(run_shard, out_dir, sid, items, options,
                                         key="zelka-shard-%s-%s" % (sid, token), pure=False)
                           for sid, items in todo]
                lost = 0
                try:
                    for future in as_completed(futures):
                        try:
                            result = future.result()
                        except Exception as e:
                            # Its pictures wait for the next run; the first few
                            # reasons are enough to tell what went wrong.
                            lost += 1
                            if log and lost <= 5:
                                log("zelka batch: a shard was not committed: %s: %s" % (type(e).__name__, e))
                            continue
                        finally:
                            future.release()
                        processed += result["pictures"]
                        bar.step(result["pictures"], result["failed"])
                finally:
                    bar.finish()
                if log and lost > 5:
                    log("zelka batch: %d more shards were not committed" % (lost - 5))
            missing = sum(1 for _, path in pictures if not out.committed(assigned[path]))
            summary = BatchSummary(pictures=len(pictures), processed=processed, skipped=skipped, missing=missing)
            # Our own cluster takes about a second to stop: it stops while the
            # merge runs, which needs no worker.
            closing = None
            if own_client is not None:
                closing = threading.Thread(target=_close, args=(own_client, own_cluster))
                closing.start()
                own_client = own_cluster = None
            try:
                if missing == 0:
                    summary.recognized, summary.failed = merge(out_dir, pictures)
                    summary.complete = True
                    out.remove_leftovers()
                    summary.results = os.path.join(out_dir, "results.sdf")
            finally:
                if closing is not None:
                    closing.join()
            summary.seconds = time.perf_counter() - start
            return summary
        finally:
            if own_client is not None:
                _close(own_client, own_cluster)
    finally:
        out.lock.close()


def _close(client, cluster):
    client.close()
    if cluster is not None:
        cluster.close()


# -- the command ---------------------------------------------------------------


def _parser():
    p = argparse.ArgumentParser(
        prog="python3 -m zelka batch",
        description="Recognizes many pictures on a Dask cluster into OUT/results.sdf (one record per picture, "
                    "in input order) and OUT/report.jsonl. Resumable: run the same command again to finish "
                    "a run that was stopped or lost workers.")
    p.add_argument("inputs", nargs="*", metavar="INPUT",
                   help="picture, directory (taken recursively) or glob pattern (quote it; ** for any depth)")
    p.add_argument("-O", dest="out", required=True, metavar="DIR", help="output directory (created if missing)")
    p.add_argument("--list", dest="lists", action="append", default=[], metavar="FILE",
                   help="a file naming one picture a line (- for standard input); may be repeated")
    where = p.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="address of a running Dask scheduler")
    where.add_argument("--local", type=int, metavar="N", help="start a local cluster of N workers "
                       "(default: one per core)")
    p.add_argument("--chunk", type=int, metavar="K", help="pictures per shard (default: about 16 shards per "
                   "worker thread, at most 200)")
    p.add_argument("--profile", choices=("standard", "classic"))
    p.add_argument("--config", type=int, metavar="N")
    p.add_argument("--filter", metavar="NAME", help="blur, sharp or none")
    p.add_argument("--binarization", type=int, metavar="LEVEL")
    p.add_argument("--labels", metavar="MODE", help="text, expand or sgroups")
    p.add_argument("--no-progress", action="store_true", help="no progress bar, even on a terminal")
    return p


def main(argv=None):
    """The command: exit status 0 when results.sdf is complete (failed
    pictures are in it), 1 when some shards are missing (run it again),
    2 for bad arguments."""
    args = _parser().parse_args(argv)
    if args.local is not None and args.local < 1:
        _parser().error("--local needs at least 1 worker")
    if args.chunk is not None and args.chunk < 1:
        _parser().error("--chunk needs at least 1 picture")
    if not args.inputs and not args.lists:
        _parser().error("no picture given")

    def log(message):
        sys.stderr.write(message + "\n")

    try:
        summary = batch(args.inputs, args.out, scheduler=args.scheduler, local=args.local, list_files=args.lists,
                        chunk=args.chunk, progress=False if args.no_progress else None, log=log,
                        profile=args.profile, config=args.config, filter=args.filter,
                        binarization=args.binarization, labels=args.labels)
    except BatchError as e:
        sys.stderr.write("zelka batch: %s\n" % e)
        return 2
    except KeyboardInterrupt:
        sys.stderr.write("\nzelka batch: interrupted; committed shards are kept, run the same command again\n")
        return 130
    sys.stderr.write("zelka batch: %s\n" % summary)
    return 0 if summary.complete else 1
