#!/usr/bin/env python3
"""Office server benchmark: Korvane's Excel and PowerPoint servers against LibreOffice.

The corpus is real workbooks shipped by Debian packages (R's readxl and openxlsx, Perl's
Spreadsheet::ParseExcel samples) and the presentation templates of libreoffice-common, each also
converted by LibreOffice into the other formats of its kind (.xls, .xlsx, .ods; .ppt, .pptx,
.odp). Packages are fetched with apt-get download and unpacked with dpkg-deb (nothing is
installed); the corpus is cached outside the checkout.

For every file, office-text (built beside the servers) prints what the server makes of it: the
distinct displayed cell texts of a workbook as the workbook conversion reads them, or the
presentation's outline read back from its Rich Text file. LibreOffice converts the same file with
`soffice --headless --convert-to`: a workbook to HTML (all sheets, values as displayed), a
presentation to PDF, whose text pdftotext takes. The figures are the share of LibreOffice's
distinct words that our text holds (a word is a maximal run of letters and digits after NFKC
normalisation and case folding; distinct words, since the indexer keeps each word of a file once
and the workbook conversion keeps each cell text once; sheet headings of the HTML are left out)
and the time per file, process start included for both, the best of a few runs for ours.
LibreOffice's text and time are cached beside the corpus.

Standard library only. Usage: office_bench.py BUILD_DIR
"""

import collections
import html.parser
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import unicodedata

WORKBOOKS = [  # (Debian package, folder inside the package)
    ("r-cran-readxl", "usr/lib/R/site-library/readxl/extdata"),
    ("r-cran-openxlsx", "usr/lib/R/site-library/openxlsx/extdata"),
    ("libspreadsheet-parseexcel-perl", "usr/share/doc/libspreadsheet-parseexcel-perl/examples/sample/Excel"),
]
PRESENTATIONS = [("libreoffice-common", "usr/lib/libreoffice/share/template")]
WORKBOOK_FORMATS = ["xls", "xlsx", "ods"]
PRESENTATION_FORMATS = ["ppt", "pptx", "odp"]
MIN_REFERENCE_WORDS = 5   # files with fewer distinct words in LibreOffice's text give no share
OUR_RUNS = 3
TIMEOUT = 180
GOAL_SHARE = 0.95
GOAL_SPEED = 10.0
WORD = re.compile(r"[^\W_]+")


class BenchError(Exception):
    pass


def log(message):
    print(message, flush=True)


def run(argv, what, timeout=TIMEOUT, **kwargs):
    try:
        result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=timeout, **kwargs)
    except subprocess.TimeoutExpired:
        raise BenchError(f"{what} took longer than {timeout} s")
    if result.returncode != 0:
        lines = result.stderr.decode(errors="replace").strip().splitlines()
        raise BenchError(f"{what} failed (exit {result.returncode}): {lines[-1] if lines else ''}")
    return result.stdout


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "korvane-bench", "office")


def ensure_libreoffice():
    if shutil.which("soffice"):
        return
    log("installing LibreOffice for the benchmark")
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    run(sudo + ["apt-get", "update", "-qq"], "apt-get update", timeout=600, env=env)
    run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends",
                "libreoffice-calc-nogui", "libreoffice-impress-nogui"],
        "installing LibreOffice", timeout=1800, env=env)


def unpack(package, work):
    """Downloads PACKAGE and unpacks it into a folder under WORK; returns that folder."""
    argv = ["apt-get", "download", "-qq", "-o", "APT::Sandbox::User=root", package]
    try:
        run(argv, f"apt-get download {package}", cwd=work)
    except BenchError:
        run(["apt-get", "update", "-qq"], "apt-get update", timeout=600)
        run(argv, f"apt-get download {package}", cwd=work)
    deb = next(f for f in os.listdir(work) if f.startswith(package + "_") and f.endswith(".deb"))
    target = os.path.join(work, package)
    run(["dpkg-deb", "-x", os.path.join(work, deb), target], f"dpkg-deb on {deb}")
    return target


class Office:
    """soffice with a profile of its own, so that it never meets a running instance."""

    def __init__(self, folder):
        self.profile = "file://" + os.path.join(folder, "profile")

    def convert(self, source, extension, outdir):
        """Converts SOURCE to EXTENSION in OUTDIR; returns (path, seconds). soffice exits 0 even
        when it fails, so the output file is what counts."""
        base = os.path.splitext(os.path.basename(source))[0]
        target = os.path.join(outdir, base + "." + extension.split(":")[0])
        if os.path.exists(target):
            os.remove(target)
        start = time.perf_counter()
        run(["soffice", "--headless", "-env:UserInstallation=" + self.profile, "--convert-to",
             extension, "--outdir", outdir, source], f"soffice on {os.path.basename(source)}")
        seconds = time.perf_counter() - start
        if not os.path.exists(target) or os.path.getsize(target) == 0:
            raise BenchError(f"soffice wrote no {extension} for {os.path.basename(source)}")
        return target, seconds


def assemble(folder, office):
    """[(kind, format, path)] of the corpus, made on first use and cached in FOLDER."""
    files = os.path.join(folder, "files")
    done = os.path.join(files, "COMPLETE")
    if not os.path.exists(done):
        os.makedirs(files, exist_ok=True)
        with tempfile.TemporaryDirectory(dir=folder) as work:
            sources = []
            for kind, packages, suffixes in (("excel", WORKBOOKS, (".xls", ".xlsx")),
                                             ("powerpoint", PRESENTATIONS, (".otp",))):
                for package, inside in packages:
                    root = os.path.join(unpack(package, work), inside)
                    for dirpath, _, names in os.walk(root):
                        for name in sorted(names):
                            if name.endswith(suffixes):
                                sources.append((kind, package, os.path.join(dirpath, name)))
            for kind, package, source in sources:
                stem, extension = os.path.splitext(os.path.basename(source))
                stem = f"{package.split('-')[-1]}-{stem}-{extension[1:]}".replace(" ", "_")
                staged = os.path.join(work, stem + extension)
                shutil.copyfile(source, staged)
                formats = WORKBOOK_FORMATS if kind == "excel" else PRESENTATION_FORMATS
                for target in formats:
                    try:
                        if "." + target == extension:
                            shutil.copyfile(staged, os.path.join(files, stem + extension))
                        else:
                            made, _ = office.convert(staged, target, work)
                            os.replace(made, os.path.join(files, stem + "." + target))
                    except BenchError as error:
                        log(f"corpus: {error}")
        open(done, "w").close()
    corpus = []
    for name in sorted(os.listdir(files)):
        extension = name.rsplit(".", 1)[-1]
        if extension in WORKBOOK_FORMATS:
            corpus.append(("excel", extension, os.path.join(files, name)))
        elif extension in PRESENTATION_FORMATS:
            corpus.append(("powerpoint", extension, os.path.join(files, name)))
    if len(corpus) < 20:
        raise BenchError(f"only {len(corpus)} corpus files could be assembled")
    return corpus


class HtmlText(html.parser.HTMLParser):
    """The text of LibreOffice's HTML export, without the sheet headings and the overview."""

    def __init__(self):
        super().__init__()
        self.parts = []
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        if tag in ("h1", "title", "style", "script") or (tag == "a" and dict(attrs).get("href", "").startswith("#")):
            self.skip += 1

    def handle_endtag(self, tag):
        if (tag in ("h1", "title", "style", "script", "a")) and self.skip:
            self.skip -= 1

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def words(text):
    return set(WORD.findall(unicodedata.normalize("NFKC", text).casefold()))


def reference_text(kind, path, office, outdir):
    """LibreOffice's text of PATH and the seconds its conversion took, cached."""
    cached = os.path.join(os.path.dirname(os.path.dirname(path)), "reference", os.path.basename(path))
    if os.path.exists(cached + ".txt") and os.path.exists(cached + ".seconds"):
        with open(cached + ".txt", encoding="utf-8") as text, open(cached + ".seconds") as seconds:
            return text.read(), float(seconds.read())
    text, seconds = convert_reference(kind, path, office, outdir)
    os.makedirs(os.path.dirname(cached), exist_ok=True)
    with open(cached + ".txt", "w", encoding="utf-8") as out:
        out.write(text)
    with open(cached + ".seconds", "w") as out:
        out.write(f"{seconds}\n")
    return text, seconds


def convert_reference(kind, path, office, outdir):
    if kind == "excel":
        made, seconds = office.convert(path, "html", outdir)
        parser = HtmlText()
        with open(made, encoding="utf-8", errors="replace") as page:
            parser.feed(page.read())
        return " ".join(parser.parts), seconds
    made, seconds = office.convert(path, "pdf", outdir)
    return run(["pdftotext", "-enc", "UTF-8", made, "-"], "pdftotext").decode("utf-8", "replace"), seconds


def our_text(tool, kind, path):
    """office-text's output for PATH and its best time, or (None, None) when it refused it."""
    best = None
    out = None
    for _ in range(OUR_RUNS):
        start = time.perf_counter()
        result = subprocess.run([tool, kind, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=TIMEOUT)
        seconds = time.perf_counter() - start
        if result.returncode != 0:
            log(f"  office-text refused {os.path.basename(path)}: "
                f"{result.stderr.decode(errors='replace').strip()}")
            return None, None
        out = result.stdout.decode("utf-8", "replace")
        best = seconds if best is None else min(best, seconds)
    return out, best


def main():
    if len(sys.argv) != 2:
        raise BenchError("usage: office_bench.py BUILD_DIR")
    tool = os.path.join(sys.argv[1], "platform", "office", "office-text")
    if not os.access(tool, os.X_OK):
        raise BenchError(f"no {tool}: build the office-text target first")
    ensure_libreoffice()
    folder = cache_dir()
    os.makedirs(folder, exist_ok=True)
    office = Office(folder)
    corpus = assemble(folder, office)

    shares = collections.defaultdict(list)
    ratios = []
    ours_total = theirs_total = 0.0
    refused = 0
    log(f"{'file':52} {'LibreOffice s':>13} {'ours s':>8} {'ratio':>7} {'share':>6}")
    with tempfile.TemporaryDirectory(dir=folder) as outdir:
        for kind, extension, path in corpus:
            name = os.path.basename(path)
            try:
                reference, theirs = reference_text(kind, path, office, outdir)
            except BenchError as error:
                log(f"{name:52} LibreOffice: {error}")
                continue
            text, ours = our_text(tool, kind, path)
            if text is None:
                refused += 1
                shares[extension].append(0.0)
                continue
            expected = words(reference)
            share = (len(words(text) & expected) / len(expected)
                     if len(expected) >= MIN_REFERENCE_WORDS else None)
            if share is not None:
                shares[extension].append(share)
            ratios.append(theirs / ours)
            ours_total += ours
            theirs_total += theirs
            log(f"{name[:52]:52} {theirs:13.3f} {ours:8.4f} {theirs / ours:7.1f} "
                f"{'-' if share is None else f'{share:6.3f}':>6}")

    log(f"files: {len(corpus)}, refused by our servers: {refused}")
    for extension in WORKBOOK_FORMATS + PRESENTATION_FORMATS:
        values = shares.get(extension)
        if values:
            log(f"bench office {extension}-word-share: {statistics.median(values):.3f} median of "
                f"{len(values)} files (goal >= {GOAL_SHARE})")
    if ratios:
        log(f"bench office speed-ratio: {statistics.median(ratios):.1f} x median per file, "
            f"{theirs_total / ours_total:.1f} x in total (goal >= {GOAL_SPEED})")


if __name__ == "__main__":
    try:
        main()
    except BenchError as error:
        print(f"bench office: {error}", file=sys.stderr)
        sys.exit(1)
