#!/usr/bin/env python3
"""Rich Text, HTML and PDF benchmark: a Korvane indexing run against recollindex on the same files.

The corpus is real documents from Debian packages, fetched with apt-get download and unpacked with
dpkg-deb (nothing is installed) and cached outside the checkout:
- PDF: the documentation PDFs of the pdf benchmark, in their original versions (most are 1.5 or
  later, with object and cross-reference streams);
- HTML: the HTML manuals of debian-faq, maint-guide and developers-reference;
- Rich Text: the example of librtf-writer-perl, and the maint-guide and debian-faq pages saved as
  Rich Text by LibreOffice Writer (Debian ships next to no Rich Text of its own).

Korvane indexes the corpus with korvane-index-run (built beside the program; Rich Text, HTML and
PDF kinds chosen) in a private home folder, so its base and working folders start empty each time;
recollindex (Debian recoll) indexes the same folders from an empty index with a configuration of
its own. Both are timed as whole processes, best of a few runs. The figures:
- throughput ratio: recollindex time / Korvane time (above 1 means Korvane is faster);
- for each PDF, the share of the distinct words pdftotext finds in it that ix.DAT holds for that
  document. Words are cut by the indexer's rules on both sides (its separator characters, 1 to 24
  characters), compared without regard to case;
- PDFs refused: those pdftotext reads without a password but for which the index holds no word.

Standard library only. Usage: formats_bench.py BUILD_DIR
"""

import collections
import fcntl
import gzip
import io
import os
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tarfile
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdf_bench  # noqa: E402  (the PDF corpus list and the Debian package helpers)

from pdf_bench import BenchError, download, log, read_member, run_checked  # noqa: E402

HTML_SOURCES = [  # (Debian package, folder inside the package)
    ("debian-faq", "usr/share/doc/debian/FAQ/"),
    ("maint-guide", "usr/share/doc/maint-guide/html/"),
    ("developers-reference", "usr/share/developers-reference/"),
]
RTF_NATIVE = [("librtf-writer-perl", "usr/share/doc/librtf-writer-perl/examples/la_dame.rtf")]
RTF_FROM_HTML = ["maint-guide", "debian-faq"]  # whose pages LibreOffice saves as Rich Text
CORPUS_VERSION = "1"
REPEAT = int(os.environ.get("BENCH_FORMATS_REPEAT", "2"))
TIMEOUT = 1800
GOAL_SPEED = 1.0
GOAL_SHARE = 0.95

# The indexer's separator characters; every other character belongs to a word.
SEPARATORS = re.compile(r"[\s!\"#$%&'()*+,\-./:;<=>?@\[\\\]_]+")
MAX_WORD = 24


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "korvane-bench", "formats")


# ---- corpus -------------------------------------------------------------------------------------

def members(deb, prefix, pattern):
    """Names of the files under PREFIX in DEB whose names match PATTERN."""
    listing = run_checked(["dpkg-deb", "--fsys-tarfile", deb], f"dpkg-deb on {deb}")
    with tarfile.open(fileobj=io.BytesIO(listing)) as tar:
        return sorted(m.name.removeprefix("./") for m in tar.getmembers()
                      if m.isfile() and m.name.removeprefix("./").startswith(prefix)
                      and re.search(pattern, m.name))


def assemble(folder):
    """Fills FOLDER/pdf, FOLDER/htm and FOLDER/rtf once; later runs use what is there."""
    done = os.path.join(folder, "complete")
    if os.path.exists(done) and open(done).read().strip() == CORPUS_VERSION:
        return
    shutil.rmtree(folder, ignore_errors=True)
    for kind in ("pdf", "htm", "rtf"):
        os.makedirs(os.path.join(folder, kind))
    packages = sorted({p for _, p, _ in pdf_bench.CORPUS} | {p for p, _ in HTML_SOURCES}
                      | {p for p, _ in RTF_NATIVE})
    log(f"assembling the corpus in {folder} from: {' '.join(packages)}")
    manifest = []
    with tempfile.TemporaryDirectory() as work:
        debs = {}
        for package in packages:
            try:
                debs[package] = download(package, work)
            except BenchError as error:
                log(f"corpus: {error}")
        for name, package, path in pdf_bench.CORPUS:
            if package not in debs:
                continue
            try:
                data = read_member(debs[package], path)
                if path.endswith(".gz"):
                    data = gzip.decompress(data)
                with open(os.path.join(folder, "pdf", name + ".pdf"), "wb") as out:
                    out.write(data)
                manifest.append(f"pdf/{name}.pdf\t{package}\t/{path}")
            except (BenchError, OSError, EOFError) as error:
                log(f"corpus: {name}: {error}")
        pages = collections.defaultdict(list)
        for package, prefix in HTML_SOURCES:
            if package not in debs:
                continue
            for path in members(debs[package], prefix, r"\.html?$"):
                name = f"{package}--{os.path.basename(path)}"
                target = os.path.join(folder, "htm", name)
                with open(target, "wb") as out:
                    out.write(read_member(debs[package], path))
                pages[package].append(target)
                manifest.append(f"htm/{name}\t{package}\t/{path}")
        for package, path in RTF_NATIVE:
            if package in debs:
                name = f"{package}--{os.path.basename(path)}"
                with open(os.path.join(folder, "rtf", name), "wb") as out:
                    out.write(read_member(debs[package], path))
                manifest.append(f"rtf/{name}\t{package}\t/{path}")
        sources = [p for package in RTF_FROM_HTML for p in pages[package]]
        if sources:
            ensure_writer()
            # Writer, not Writer/Web, opens the pages, so they can be saved as Rich Text.
            run_checked(["soffice", "--headless", "--infilter=HTML (StarWriter)", "--convert-to",
                         "rtf", "--outdir", os.path.join(folder, "rtf")] + sources,
                        "LibreOffice saving pages as Rich Text", timeout=TIMEOUT)
            for source in sources:
                name = os.path.splitext(os.path.basename(source))[0] + ".rtf"
                if os.path.exists(os.path.join(folder, "rtf", name)):
                    manifest.append(f"rtf/{name}\tLibreOffice Writer from htm/{os.path.basename(source)}")
    with open(os.path.join(folder, "MANIFEST"), "w") as notes:
        notes.write("\n".join(manifest) + "\n")
    with open(done, "w") as mark:
        mark.write(CORPUS_VERSION + "\n")


def ensure_writer():
    """LibreOffice Writer saves the Rich Text part of the corpus; installed when missing."""
    installed = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "libreoffice-writer-nogui"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    if shutil.which("soffice") and b"install ok installed" in installed:
        return
    log("installing LibreOffice Writer for the corpus")
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    run_checked(sudo + ["apt-get", "update", "-qq"], "apt-get update", env=env, timeout=600)
    run_checked(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends",
                        "libreoffice-writer-nogui"], "installing LibreOffice Writer", env=env,
                timeout=TIMEOUT)


def corpus_files(folder):
    return {kind: sorted(os.path.join(folder, kind, f) for f in os.listdir(os.path.join(folder, kind)))
            for kind in ("pdf", "htm", "rtf")}


def pdf_version(path):
    with open(path, "rb") as f:
        head = f.read(1024)
    match = re.search(rb"%PDF-(\d\.\d)", head)
    return match.group(1).decode() if match else "?"


# ---- the two indexers ---------------------------------------------------------------------------

def timed(argv, env=None, cwd=None):
    start = time.perf_counter()
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=cwd,
                            timeout=TIMEOUT)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        lines = result.stderr.decode(errors="replace").strip().splitlines()
        raise BenchError(f"{argv[0]} exit {result.returncode}: {lines[-1] if lines else ''}")
    return elapsed, result.stdout.decode(errors="replace")


def korvane_run(tool, home, folders):
    """One indexing run in an empty private home; returns (seconds, last line, base folder)."""
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    base = os.path.join(home, "Korvane")
    env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen")
    seconds, out = timed([tool, "--kinds", "rtf,htm,pdf", base] + folders, env=env)
    return seconds, out.strip().splitlines()[-1], base


def recoll_run(confdir, folders):
    shutil.rmtree(confdir, ignore_errors=True)
    os.makedirs(confdir)
    with open(os.path.join(confdir, "recoll.conf"), "w") as conf:
        conf.write("topdirs = " + " ".join(folders) + "\n")
    seconds, _ = timed(["recollindex", "-c", confdir, "-z"])
    status = os.path.join(confdir, "idxstatus.txt")
    done = ""
    if os.path.exists(status):
        done = " ".join(line.strip() for line in open(status) if line.startswith(("docsdone", "filesdone")))
    return seconds, done


# ---- words --------------------------------------------------------------------------------------

def words_of(text):
    return {w.casefold() for w in SEPARATORS.split(text) if 0 < len(w) <= MAX_WORD}


def indexed_words(base, wanted):
    """{file number: set of words} of the documents numbered in WANTED, read from ix.DAT."""
    held = {number: set() for number in wanted}
    db = sqlite3.connect(f"file:{os.path.join(base, 'ix.DAT')}?mode=ro", uri=True)
    for word, _count, refs in db.execute('select Word, Count, "References" from ix'):
        for number in set((refs or "").split()):
            if number in held:
                held[number].add(word.casefold())
    db.close()
    return held


def file_numbers(base):
    db = sqlite3.connect(f"file:{os.path.join(base, 'Files.DAT')}?mode=ro", uri=True)
    numbers = {name.lower(): str(number) for name, number in db.execute("select FileName, ID from Files")}
    db.close()
    return numbers


def main(argv):
    if len(argv) != 2:
        print("usage: formats_bench.py BUILD_DIR", file=sys.stderr)
        return 2
    build = os.path.abspath(argv[1])
    tool = os.path.join(build, "bench", "korvane-index-run")
    if not os.access(tool, os.X_OK):
        print(f"bench formats: no {tool}", file=sys.stderr)
        return 1
    root = cache_dir()
    os.makedirs(root, exist_ok=True)
    lock = open(os.path.join(root, "lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    corpus = os.path.join(root, "corpus")
    try:
        assemble(corpus)
    except BenchError as error:
        print(f"bench formats: {error}", file=sys.stderr)
        return 1
    files = corpus_files(corpus)
    folders = [os.path.join(corpus, kind) for kind in ("pdf", "htm", "rtf")]
    total_bytes = sum(os.path.getsize(f) for kind in files.values() for f in kind)
    versions = collections.Counter(pdf_version(p) for p in files["pdf"])
    log(f"corpus: {len(files['pdf'])} PDF ({', '.join(f'{v}: {n}' for v, n in sorted(versions.items()))}), "
        f"{len(files['htm'])} HTML, {len(files['rtf'])} Rich Text; {total_bytes / 1e6:.1f} MB in {corpus}")

    home = os.path.join(root, "home")
    confdir = os.path.join(root, "recoll")
    korvane_times, recoll_times = [], []
    last = base = None
    try:
        for _ in range(max(1, REPEAT)):
            seconds, last, base = korvane_run(tool, home, folders)
            korvane_times.append(seconds)
            seconds, recoll_status = recoll_run(confdir, folders)
            recoll_times.append(seconds)
    except (BenchError, subprocess.TimeoutExpired) as error:
        print(f"bench formats: {error}", file=sys.stderr)
        return 1
    korvane_best, recoll_best = min(korvane_times), min(recoll_times)
    log(f"korvane-index-run: {last}")
    log(f"recollindex: {recoll_status}")
    log(f"{'':<22} {'best s':>8} {'MB/s':>7}   runs")
    for label, best, runs in (("Korvane", korvane_best, korvane_times),
                              ("recollindex", recoll_best, recoll_times)):
        log(f"{label:<22} {best:>8.2f} {total_bytes / 1e6 / best:>7.2f}   "
            + " ".join(f"{t:.2f}" for t in runs))

    numbers = file_numbers(base)
    by_name = {os.path.basename(name.replace("\\", "/")): number for name, number in numbers.items()}
    pdf_numbers = {path: by_name.get(os.path.basename(path).lower()) for path in files["pdf"]}
    held = indexed_words(base, {n for n in pdf_numbers.values() if n})

    header = f"{'PDF':<22} {'ver':>4} {'KiB':>6} {'words':>7} {'share':>6}  note"
    log(header)
    log("-" * len(header))
    shares, refused = [], []
    for path in files["pdf"]:
        name = os.path.splitext(os.path.basename(path))[0]
        result = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        if result.returncode != 0:
            log(f"{name:<22} {pdf_version(path):>4} {os.path.getsize(path) / 1024:>6.0f} {'-':>7} "
                f"{'-':>6}  pdftotext cannot read it; left out")
            continue
        reference = words_of(result.stdout.decode("utf-8", errors="replace"))
        ours = held.get(pdf_numbers[path], set()) if pdf_numbers[path] else set()
        share = len(reference & ours) / len(reference) if reference else 1.0
        note = ""
        if reference and not ours:
            refused.append(name)
            note = "refused: nothing indexed"
        elif share < GOAL_SHARE:
            note = "below goal"
        shares.append(share)
        log(f"{name:<22} {pdf_version(path):>4} {os.path.getsize(path) / 1024:>6.0f} {len(reference):>7} "
            f"{share:>6.3f}  {note}")
    log("-" * len(header))
    median = statistics.median(shares) if shares else None
    ratio = recoll_best / korvane_best if korvane_best > 0 else None
    print(f"bench formats throughput-ratio: {ratio:.2f} x (goal >= {GOAL_SPEED:g})")
    print(f"bench formats pdf-word-share: {median:.3f} median (goal >= {GOAL_SHARE:g})"
          if median is not None else "bench formats pdf-word-share: n/a median (goal >= 0.95)")
    print(f"bench formats pdf-refused: {len(refused)} files (goal 0)"
          + (f" [{' '.join(refused)}]" if refused else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
