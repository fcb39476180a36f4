#!/usr/bin/env python3
"""Indexing benchmark: a full Korvane indexing run against recollindex on the same text files.

The corpus (corpus.py) is over 10,000 real plain-text documents in a few flat folders. Korvane
indexes them through BUILD/bench/korvane-index-run, which makes an empty base folder, registers
the folders for "Text (.txt)" files and does one complete indexing run in process; recollindex
indexes the same folders with a configuration of its own (text files only, no stemming, no spelling
dictionary, each file one document, as Korvane has). Each starts from an empty index, one after the
other, with the files already in the page cache.

Figures: files/s and MB/s of both and their ratio (Korvane's seconds are those of its run as it
reports them, recollindex's those of its whole process); the time of Korvane's last 1,000 files
against its first 1,000, from the progress lines, which shows whether the cost of a file grows with
the index; a second Korvane run with nothing new; the size of the tables on disk against recoll's
index. Both indexes stay in the cache for the query benchmark.

Driver contract (korvane-index-run BASE_DIR DOC_DIR...), on standard output:
  progress FILES SECONDS      after every 1,000 files; an optional "progress 0 SECONDS" marks where
                              indexing starts, after the scan of the folders
  files N bytes B seconds S   once at the end: files and bytes indexed, seconds of the whole run
                              (further "NAME VALUE" pairs may follow and are shown as they are)

Standard library only. Usage: index_bench.py BUILD_DIR
"""

import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

import corpus

GOAL_RATIO = 1.0
STRETCH_RATIO = 2.0
GOAL_GROWTH = 1.3
GOAL_SECOND_RUN = 3.0
BLOCK = 1000
TIMEOUT = float(os.environ.get("BENCH_INDEX_TIMEOUT", "3600"))

# Further "NAME VALUE" pairs may follow on the result line (unreadable files, for instance).
RESULT = re.compile(r"^files (\d+) bytes (\d+) seconds ([0-9.]+)((?: \S+ \S+)*)$")
PROGRESS = re.compile(r"^progress (\d+) ([0-9.]+)$")
# Texts up to this size stay one document in recoll (its default cuts them into pages of 1000 KB,
# and an AND query then matches within one page only); 0 would turn text indexing off altogether.
RECOLL_PAGE_KB = 100000


class BenchError(Exception):
    pass


log = corpus.log


def driver(build, name):
    """BUILD's driver program NAME; a missing one ends the benchmark with a clear message."""
    path = os.path.join(build, "bench", name)
    if not os.access(path, os.X_OK):
        raise BenchError(f"{name} is not built (expected at {path})")
    return path


def korvane_home():
    """The home folder Korvane's runs are given, kept in the cache: its drive c: holds the base
    folder and the working folder c:\\qorawork, which each first run starts without."""
    return os.path.join(corpus.cache_root(), "index", "korvane-home")


def index_dirs():
    """Korvane's base folder and recoll's configuration folder, kept in the cache."""
    return (os.path.join(korvane_home(), "Korvane"),
            os.path.join(corpus.cache_root(), "index", "recoll"))


# ---- running and measuring ----------------------------------------------------------------------

class Measured:
    """One finished process: its standard output lines, wall and CPU seconds, peak memory in MB."""

    def __init__(self, lines, wall, cpu, peak_mb):
        self.lines = lines
        self.wall = wall
        self.cpu = cpu
        self.peak_mb = peak_mb


def measure(argv, what, timeout=TIMEOUT, env=None):
    """Runs ARGV to its end (with ENV, when given, as its environment); a failure or an overlong
    run ends the benchmark."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        try:
            # A session of its own, so that a run that overstays is ended with all it started.
            process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                       start_new_session=True, env=env)
        except OSError as error:
            raise BenchError(f"{what} cannot run: {error.strerror}")
        timer = threading.Timer(timeout, os.killpg, (process.pid, signal.SIGKILL))
        timer.start()
        try:
            # wait4 gives this one child's CPU time and peak memory.
            _, status, usage = os.wait4(process.pid, 0)
        finally:
            timer.cancel()
        wall = time.perf_counter() - start
        process.returncode = code = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        lines = out.read().decode(errors="replace").splitlines()
        if code != 0:
            if code == -signal.SIGKILL and wall >= timeout:
                raise BenchError(f"{what} took more than {timeout:g} s")
            detail = err.read().decode(errors="replace").strip().splitlines()
            ending = f"exit {code}" if code > 0 else f"signal {-code}"
            raise BenchError(f"{what} failed ({ending})" + (f": {detail[-1]}" if detail else ""))
    return Measured(lines, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024)


def warm(files):
    """Reads every corpus file once, so that neither indexer pays for the disk and the first does
    not warm the page cache for the second."""
    for path in files:
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass


def folder_size(folder, keep=lambda name: True):
    total = 0
    for root, _, files in os.walk(folder):
        total += sum(os.path.getsize(os.path.join(root, f)) for f in files if keep(f))
    return total


# ---- Korvane ------------------------------------------------------------------------------------

class KorvaneRun:
    def __init__(self, measured):
        self.measured = measured
        self.progress = []
        self.files = self.bytes = self.seconds = None
        self.extra = ""
        for line in measured.lines:
            line = line.strip()
            if match := PROGRESS.match(line):
                self.progress.append((int(match[1]), float(match[2])))
            elif match := RESULT.match(line):
                self.files, self.bytes, self.seconds = int(match[1]), int(match[2]), float(match[3])
                self.extra = match[4].strip()
        if self.files is None:
            raise BenchError("korvane-index-run printed no line 'files N bytes B seconds S'")

    def blocks(self):
        """(first, last) seconds of a block of 1,000 files, or None with fewer than two blocks."""
        points = dict(self.progress)
        start = points.get(0, 0.0)
        full = sorted(f for f in points if f > 0 and f % BLOCK == 0)
        if len(full) < 2 or full[0] != BLOCK:
            return None
        last = full[-1]
        if last - BLOCK not in points:
            return None
        return points[BLOCK] - start, points[last] - points[last - BLOCK]


def korvane_index(run_driver, base, folders):
    """Two runs into a fresh base folder: a full one, then one with nothing new. The runs have a
    home folder of their own, emptied first, so that no text file another program left in the
    user's working folder is indexed as a document."""
    home = korvane_home()
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(base)
    env = dict(os.environ, HOME=home)
    env.pop("XDG_CONFIG_HOME", None)
    env.pop("XDG_DATA_HOME", None)
    first = KorvaneRun(measure([run_driver, base] + folders, "korvane-index-run", env=env))
    second = KorvaneRun(measure([run_driver, base] + folders, "korvane-index-run (second run)",
                                env=env))
    return first, second


def table_size(base):
    """Bytes of Korvane's tables: every .DAT file of the base folder with its write-ahead log."""
    return folder_size(base, lambda name: name.upper().endswith((".DAT", ".DAT-WAL")))


# ---- Korvane's file list ------------------------------------------------------------------------

def dos_path(path):
    """A host path as Korvane's runs store it: c: is their home folder, z: is /, lower case."""
    home = korvane_home().rstrip("/")
    path = os.path.abspath(path)
    if path.startswith(home + "/"):
        return ("c:" + path[len(home):]).replace("/", "\\").lower()
    return ("z:" + path).replace("/", "\\").lower()


def korvane_files(base):
    """Files.DAT's rows: number -> (lower-case file name, whether the file still waits to be
    indexed)."""
    path = os.path.join(base, "Files.DAT")
    if not os.path.exists(path):
        raise BenchError(f"no Files.DAT in {base}")
    database = sqlite3.connect(path)
    try:
        # NeedsIndex is not part of the driver contract; without it no file counts as waiting.
        columns = {row[1] for row in database.execute("pragma table_info(Files)")}
        waiting = "NeedsIndex" if "NeedsIndex" in columns else "0"
        return {str(i): (name.lower(), bool(wait)) for i, name, wait in
                database.execute(f"select ID, FileName, {waiting} from Files")}
    except sqlite3.Error as error:
        raise BenchError(f"cannot read Files.DAT: {error}")
    finally:
        database.close()


# ---- recoll -------------------------------------------------------------------------------------

def recoll_configure(confdir, folders):
    """A fresh recoll configuration folder that indexes FOLDERS as Korvane does: text files only,
    the folders' own files, each file one document, no stemming, no spelling dictionary."""
    shutil.rmtree(confdir, ignore_errors=True)
    os.makedirs(confdir)
    with open(os.path.join(confdir, "recoll.conf"), "w", encoding="utf-8") as conf:
        conf.write(f"topdirs = {' '.join(folders)}\n"
                   # The default skips anything named .cache, where the corpus lives.
                   "skippedNames = \n"
                   "indexedmimetypes = text/plain\n"
                   "defaultcharset = UTF-8\n"
                   f"textfilepagekbs = {RECOLL_PAGE_KB}\n"
                   "indexstemminglanguages = \n"
                   "noaspell = 1\n"
                   "loglevel = 1\n")
    # Otherwise recoll makes the words of each file's name words of the document too.
    with open(os.path.join(confdir, "fields"), "w", encoding="utf-8") as fields:
        fields.write("[prefixes]\nfilename = XSFN ; pfxonly = 1 ; noterms = 1\n")


def recoll_index(confdir):
    return measure(["recollindex", "-c", confdir], "recollindex")


def recoll_files(confdir):
    """Documents of text files in recoll's index (its status file counts folders too), or None."""
    result = subprocess.run(["recoll", "-t", "-c", confdir, "-Q", "-E", "mime:text/plain"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    match = re.search(rb"^(\d+) results\b", result.stdout, re.M)
    return int(match[1]) if match else None


def recoll_version():
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "recollcmd"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return "recoll " + (result.stdout.decode().strip() or "(version unknown)")


# ---- the indexes kept for the query benchmark ---------------------------------------------------

def stamp_path(folder):
    return folder + ".stamp"


def korvane_stamp(texts, index_driver):
    """What Korvane's tables were made from: the corpus and the driver as built."""
    info = os.stat(index_driver)
    return f"corpus {texts.fingerprint} driver {index_driver} {info.st_size} {info.st_mtime_ns}\n"


def recoll_stamp(texts):
    return f"corpus {texts.fingerprint} {recoll_version()}\n"


def stamp_matches(folder, text):
    try:
        with open(stamp_path(folder), encoding="utf-8") as f:
            return f.read() == text and os.path.isdir(folder)
    except OSError:
        return False


def build_korvane(index_driver, base, texts):
    """Korvane's two runs from an empty base folder; the tables are kept, stamped, when both end."""
    if os.path.exists(stamp_path(base)):
        os.remove(stamp_path(base))
    log(f"korvane: indexing {len(texts.files)} files into {base}")
    first, second = korvane_index(index_driver, base, texts.folders)
    with open(stamp_path(base), "w", encoding="utf-8") as f:
        f.write(korvane_stamp(texts, index_driver))
    return first, second


def build_recoll(confdir, texts):
    """recollindex from an empty index, then again with nothing new; the index is kept, stamped."""
    if os.path.exists(stamp_path(confdir)):
        os.remove(stamp_path(confdir))
    log(f"recoll: indexing {len(texts.files)} files into {confdir}")
    recoll_configure(confdir, texts.folders)
    first = recoll_index(confdir)
    files = recoll_files(confdir)
    second = recoll_index(confdir)
    with open(stamp_path(confdir), "w", encoding="utf-8") as f:
        f.write(recoll_stamp(texts))
    return first, files, second


def ensure_indexes(index_driver, texts):
    """Both indexes of the corpus as the query benchmark needs them, built where missing or made
    from another corpus or another build of the driver."""
    base, confdir = index_dirs()
    if not stamp_matches(base, korvane_stamp(texts, index_driver)):
        warm(texts.files)
        build_korvane(index_driver, base, texts)
    if not stamp_matches(confdir, recoll_stamp(texts)):
        warm(texts.files)
        build_recoll(confdir, texts)
    return base, confdir


# ---- report -------------------------------------------------------------------------------------

def per_second(amount, seconds):
    return amount / seconds if amount is not None and seconds else None


def fmt(value, digits=2, width=8):
    return f"{'-' if value is None else f'{value:.{digits}f}':>{width}}"


def row(label, files, size, run_s, m, index_mb):
    log(f"{label:<26}{fmt(files, 0, 7)}{fmt(size and size / 1e6, 1)}{fmt(run_s)}{fmt(m.wall)}"
        f"{fmt(per_second(files or None, run_s or m.wall), 1, 9)}"
        f"{fmt(per_second(size / 1e6 if files else None, run_s or m.wall))}"
        f"{fmt(m.cpu)}{fmt(m.peak_mb, 0)}{fmt(index_mb, 1, 9)}")


def ratio_text(value, digits=2):
    return "n/a" if value is None else f"{value:.{digits}f}"


def run(build):
    index_driver = driver(build, "korvane-index-run")
    texts = corpus.ensure()
    base, confdir = index_dirs()
    log(f"corpus: {len(texts.files)} files, {texts.bytes / 1e6:.1f} MB, from "
        f"{len(texts.packages)} packages, in {len(texts.folders)} folders of {texts.root}")
    log(f"korvane: {index_driver}; recoll: {recoll_version()}")
    warm(texts.files)
    first, second = build_korvane(index_driver, base, texts)
    warm(texts.files)
    recoll_first, recoll_done, recoll_second = build_recoll(confdir, texts)

    korvane_mb = table_size(base) / 1e6
    recoll_mb = folder_size(os.path.join(confdir, "xapiandb")) / 1e6
    header = (f"{'':<26}{'files':>7}{'MB':>8}{'run s':>8}{'wall s':>8}{'files/s':>9}{'MB/s':>8}"
              f"{'CPU s':>8}{'peak MB':>8}{'index MB':>9}")
    log(header)
    log("-" * len(header))
    row("Korvane", first.files, first.bytes, first.seconds, first.measured, korvane_mb)
    row("Korvane, nothing new", second.files, second.bytes, second.seconds, second.measured, None)
    row("recollindex", recoll_done, texts.bytes, None, recoll_first, recoll_mb)
    row("recollindex, nothing new", None, None, None, recoll_second, None)
    log("-" * len(header))
    log("run s: the seconds Korvane's driver reports for its run; wall s: the whole process, "
        "start and table set-up included; recollindex's rates are over its whole process")

    notes = [f"Korvane's {label} also reports: {run.extra}"
             for label, run in (("first run", first), ("second run", second)) if run.extra]
    if first.files != len(texts.files):
        notes.append(f"Korvane indexed {first.files} files of the corpus's {len(texts.files)} "
                     "(the working folder's text files are indexed too)")
    if recoll_done != len(texts.files):
        notes.append(f"recoll's index holds {recoll_done} text files of {len(texts.files)}")
    korvane_rate = per_second(first.files, first.seconds)
    korvane_mb_rate = per_second(first.bytes / 1e6, first.seconds)
    recoll_rate = per_second(recoll_done, recoll_first.wall)
    recoll_mb_rate = per_second(texts.bytes / 1e6, recoll_first.wall)
    speed = korvane_rate / recoll_rate if korvane_rate and recoll_rate else None
    mb_speed = korvane_mb_rate / recoll_mb_rate if korvane_mb_rate and recoll_mb_rate else None
    log(f"Korvane against recollindex: {ratio_text(speed)} x the files/s, "
        f"{ratio_text(mb_speed)} x the MB/s")

    blocks = first.blocks()
    growth = blocks[1] / blocks[0] if blocks and blocks[0] > 0 else None
    if blocks:
        log(f"Korvane's blocks of {BLOCK} files: first {blocks[0]:.2f} s, last {blocks[1]:.2f} s, "
            f"last/first {ratio_text(growth)}"
            + ("" if 0 in dict(first.progress) else
               " (the first block counts from the start of the run, the scan of the folders too)"))
    else:
        notes.append(f"fewer than two blocks of {BLOCK} files in Korvane's progress lines")
    sizes = sorted((name, os.path.getsize(os.path.join(base, name))) for name in os.listdir(base)
                   if name.upper().endswith((".DAT", ".DAT-WAL")))
    log("Korvane's tables: " + ", ".join(f"{n} {s / 1e6:.1f} MB" for n, s in sizes))
    table_ratio = korvane_mb / recoll_mb if recoll_mb else None
    log(f"tables {korvane_mb:.1f} MB against recoll's xapiandb {recoll_mb:.1f} MB "
        f"(recoll also stores each document's text): {ratio_text(table_ratio)} x")
    rows = korvane_files(base).values()
    in_corpus = {dos_path(path) for path in texts.files}
    outside = sorted(name for name, _ in rows if name not in in_corpus)
    waiting = sorted(name for name, wait in rows if wait and name in in_corpus)
    log(f"Korvane's Files.DAT: {len(rows)} rows, {len(outside)} of them outside the corpus"
        + (f" ({', '.join(outside[:3])}{', ...' if len(outside) > 3 else ''})" if outside else ""))
    if waiting:
        notes.append(f"{len(waiting)} corpus files still wait to be indexed after both runs: "
                     + ", ".join(waiting[:3]) + (", ..." if len(waiting) > 3 else ""))
    for note in notes:
        log(f"note: {note}")

    print(f"bench index files-per-s: {fmt(korvane_rate, 0, 0)} files/s "
          f"(goal >= {fmt(recoll_rate, 0, 0)}, recollindex's)")
    print(f"bench index mb-per-s: {fmt(korvane_mb_rate, 2, 0)} MB/s "
          f"(goal >= {fmt(recoll_mb_rate, 2, 0)}, recollindex's)")
    print(f"bench index speed-ratio: {ratio_text(speed)} x (goal >= {GOAL_RATIO:g}, "
          f"stretch {STRETCH_RATIO:g})")
    print(f"bench index last-vs-first-1000: {ratio_text(growth)} x (goal <= {GOAL_GROWTH:g})")
    print(f"bench index second-run: {ratio_text(second.seconds)} s (goal < {GOAL_SECOND_RUN:g})")
    print(f"bench index table-size-vs-recoll: {ratio_text(table_ratio)} x (goal none)")


def main(argv):
    if len(argv) != 2:
        print("usage: index_bench.py BUILD_DIR", file=sys.stderr)
        return 2
    try:
        with corpus.exclusive():
            run(os.path.abspath(argv[1]))
    except (BenchError, corpus.CorpusError) as error:
        print(f"bench index: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
