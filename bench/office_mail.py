#!/usr/bin/env python3
"""Mail benchmark: a mail store of real texts through Korvane's whole exit sequence.

Debian ships no mailing-list archives in its packages, so the store is assembled from the Debian
changelogs of a dozen packages: every changelog entry becomes one message, sent by the entry's
author on the entry's date, with the entry's text as its body, as the announcements of uploads
read. The packages are fetched with apt-get download and unpacked with dpkg-deb (nothing is
installed); the mbox is cached outside the checkout. The store is a Thunderbird profile whose
local Inbox is that mbox, in a home folder of its own.

korvane-exit-run (built beside the other benchmark programs) then leaves Korvane with Outlook
conversion switched on: every message is numbered in oID.DAT, written to "OLMail" and the working
folder, archived in OLArchives.zip, moved to the trash, indexed by a full indexing run and renamed
in Files.DAT. The figure is the time of that whole exit.

Standard library only. Usage: office_mail.py BUILD_DIR
"""

import email.utils
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

PACKAGES = ["libexplain-doc", "binutils-common", "dpkg", "debianutils", "lftp", "systemd",
            "base-files", "libgmp-dev", "make", "cpio", "coreutils", "locales", "python3.11",
            "aspell", "wireguard-tools"]
MIN_MESSAGES = 2000
GOAL_SECONDS = 60.0
GOAL_MESSAGES = 2000
TIMEOUT = 1800
HEADER = re.compile(r"^(\S+) \(([^)]+)\) ([^;]+);")
TRAILER = re.compile(r"^ -- (.*?) <([^>]*)>\s+(.+)$")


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
    return result.stdout.decode(errors="replace")


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "korvane-bench", "office", "mail")


def changelog_of(package, work):
    """The text of PACKAGE's Debian changelog, from its .deb."""
    argv = ["apt-get", "download", "-qq", "-o", "APT::Sandbox::User=root", package]
    try:
        run(argv, f"apt-get download {package}", cwd=work)
    except BenchError:
        run(["apt-get", "update", "-qq"], "apt-get update", timeout=600)
        run(argv, f"apt-get download {package}", cwd=work)
    deb = next(f for f in os.listdir(work) if f.startswith(package + "_") and f.endswith(".deb"))
    target = os.path.join(work, package)
    run(["dpkg-deb", "-x", os.path.join(work, deb), target], f"dpkg-deb on {deb}")
    docs = os.path.join(target, "usr", "share", "doc", package)
    for name in ("changelog.Debian.gz", "changelog.gz"):
        path = os.path.join(docs, name)
        if os.path.exists(path):
            with gzip.open(path, "rb") as f:
                return f.read().decode("utf-8", "replace")
    return ""


def messages_of(text):
    """One message (bytes, mbox-ready) per changelog entry."""
    messages = []
    entry = None
    for line in text.splitlines():
        header = HEADER.match(line)
        if header:
            entry = {"source": header.group(1), "version": header.group(2),
                     "dist": header.group(3).strip(), "body": []}
            continue
        trailer = TRAILER.match(line)
        if trailer and entry:
            name, address, date = trailer.groups()
            try:
                when = email.utils.parsedate_to_datetime(date)
            except (TypeError, ValueError):
                when = None
            body = "\n".join(l[2:] if l.startswith("  ") else l for l in entry["body"]).strip("\n")
            subject = f"Accepted {entry['source']} {entry['version']} ({entry['dist']})"
            lines = [
                f"From: {name} <{address}>",
                "To: debian-devel-changes@lists.debian.org",
                f"Subject: {subject}",
                f"Date: {email.utils.format_datetime(when) if when else date}",
                f"Message-ID: <{entry['source']}_{entry['version']}@changelogs.invalid>",
                "MIME-Version: 1.0",
                "Content-Type: text/plain; charset=UTF-8",
                "",
            ]
            for b in (body + "\n").splitlines():
                lines.append(">" + b if b.startswith("From ") else b)
            messages.append(("\n".join(lines) + "\n").encode("utf-8"))
            entry = None
            continue
        if entry is not None:
            entry["body"].append(line)
    return messages


def assemble(folder):
    """The path of the cached mbox, made on first use."""
    mbox = os.path.join(folder, "Inbox")
    done = os.path.join(folder, "COMPLETE")
    if not os.path.exists(done):
        os.makedirs(folder, exist_ok=True)
        messages = []
        with tempfile.TemporaryDirectory(dir=folder) as work:
            for package in PACKAGES:
                try:
                    found = messages_of(changelog_of(package, work))
                except BenchError as error:
                    log(f"corpus: {error}")
                    continue
                log(f"corpus: {package}: {len(found)} messages")
                messages.extend(found)
        with open(mbox, "wb") as out:
            for message in messages:
                out.write(b"From changelog@changelogs.invalid Thu Jan  1 00:00:00 1970\n" + message + b"\n")
        with open(done, "w") as marker:
            marker.write(f"{len(messages)}\n")
    with open(done) as marker:
        count = int(marker.read().strip() or 0)
    if count < MIN_MESSAGES:
        raise BenchError(f"only {count} messages could be assembled (want {MIN_MESSAGES})")
    return mbox, count


def main():
    if len(sys.argv) != 2:
        raise BenchError("usage: office_mail.py BUILD_DIR")
    driver = os.path.join(sys.argv[1], "bench", "korvane-exit-run")
    if not os.access(driver, os.X_OK):
        raise BenchError(f"no {driver}: build the korvane-exit-run target first")
    mbox, count = assemble(cache_dir())
    with tempfile.TemporaryDirectory() as home:
        profile = os.path.join(home, ".thunderbird", "bench.default")
        local = os.path.join(profile, "Mail", "Local Folders")
        os.makedirs(local)
        with open(os.path.join(home, ".thunderbird", "profiles.ini"), "w") as ini:
            ini.write("[Profile0]\nName=default\nIsRelative=1\nPath=bench.default\nDefault=1\n")
        shutil.copyfile(mbox, os.path.join(local, "Inbox"))
        env = dict(os.environ, HOME=home)
        env.pop("XDG_DATA_HOME", None)
        start = time.perf_counter()
        out = run([driver, os.path.join(home, "Korvane"), "outlook"], "korvane-exit-run", env=env)
        wall = time.perf_counter() - start
        for line in out.splitlines():
            if line.startswith("phase "):
                _, name, phase_seconds = line.split()
                log(f"  {name}: {float(phase_seconds):.1f} s")
        last = out.strip().splitlines()[-1].split()
        figures = dict(zip(last[::2], last[1::2]))
        converted = int(figures.get("messages", 0))
        seconds = float(figures.get("seconds", wall))
        archive = os.path.join(home, "Korvane", "OLArchives.zip")
        left = len(os.listdir(os.path.join(home, "Korvane", "OLMail")))
        log(f"messages in the store: {count}, converted: {converted}, files left in OLMail: {left}, "
            f"archive: {os.path.getsize(archive) / 1e6:.1f} MB")
        log(f"whole exit: {seconds:.1f} s ({converted / seconds:.0f} messages/s); process {wall:.1f} s")
    if converted < MIN_MESSAGES:
        raise BenchError(f"only {converted} of {count} messages were converted")
    log(f"bench office mail-exit-seconds: {seconds * GOAL_MESSAGES / converted:.1f} s per "
        f"{GOAL_MESSAGES} messages ({converted} messages in {seconds:.1f} s) (goal < {GOAL_SECONDS:.0f})")


if __name__ == "__main__":
    try:
        main()
    except BenchError as error:
        print(f"bench office: {error}", file=sys.stderr)
        sys.exit(1)
