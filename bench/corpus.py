#!/usr/bin/env python3
"""The text corpus shared by the indexing and the query benchmarks.

Real plain-text documents from Debian packages: licences and copyright files, changelogs, READMEs,
NEWS and other text documentation, Texinfo manuals, the editor's help files and rendered manual
pages. Each package is fetched with apt-get download and unpacked with dpkg-deb (nothing is
installed); its documents become UTF-8 .txt files with unique lower-case names, and all of them are
dealt into a few flat folders, since Korvane indexes a registered folder's own files only, not its
sub-folders. The same cached packages give the same file list on every run.

Everything lives in ${XDG_CACHE_HOME:-$HOME/.cache}/korvane-bench:
  debs/          the downloaded packages
  texts/PACKAGE/ one package's documents, with SOURCES naming where each came from
  corpus/dNN/    the benchmark folders (hard links into texts/), and corpus/MANIFEST

Standard library only. Run on its own (python3 bench/corpus.py) it builds the corpus and reports its
size; the benchmarks import it.
"""

import contextlib
import fcntl
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# Documentation-rich packages: big sets of manual pages, text manuals, and a broad run of everyday
# tools and libraries that bring their changelogs, copyright files, READMEs and manual pages.
PACKAGES = sorted(set("""
    base-files manpages manpages-dev libssl-doc perl-doc tcl8.6-doc tk8.6-doc libx11-doc
    libxcb-doc libncurses-dev erlang-manpages gnutls-doc liblapack-doc libcurl4-doc libbsd-dev
    git-man postgresql-client-15 libpam-doc openmpi-doc mpich-doc ocaml-man vim-runtime
    libexplain-doc libxt-doc libsystemd-dev tcllib libgcrypt20-doc libmpfr-doc libnet1-doc
    libpcap0.8-dev libcap-dev libselinux1-dev libsemanage-dev libaudit-dev libpcre2-dev
    libevent-dev libev-dev libzmq3-dev libxext-dev libxi-dev libxrandr-dev libxft-dev libxmu-dev
    libxaw7-dev libxpm-dev libxcursor-dev libxfixes-dev libxtst-dev libxv-dev libdrm-dev
    libtirpc-dev libldap-dev libsasl2-dev lam4-dev pvm-dev libglu1-mesa-dev liburing-dev
    libnuma-dev libaio-dev libacl1-dev libattr1-dev libgmp-dev libxkbfile-dev libxrender-dev
    libxinerama-dev libxcomposite-dev libxdamage-dev libxkbcommon-dev libnl-3-dev libipset-dev
    libcups2-dev
    coreutils util-linux findutils grep sed gawk tar gzip bzip2 xz-utils zstd cpio diffutils
    patch less bash dash zsh-common tcsh mksh file procps psmisc lsof strace ltrace gdb make
    autoconf automake libtool m4 bison flex binutils-common gettext texinfo groff man-db cron at
    sudo openssh-client openssh-server rsync wget curl lftp ncftp nmap tcpdump iproute2 iptables
    nftables ethtool net-tools traceroute whois mutt neomutt procmail fetchmail postfix
    exim4-config exim4-base dovecot-core bind9-dnsutils openssl gpg gnupg-utils gpgconf dirmngr
    git subversion cvs rcs quilt devscripts debhelper dpkg-dev dpkg apt apt-utils debian-policy
    doc-debian xterm x11-apps x11-xserver-utils x11-utils xauth xinit fvwm twm xfonts-utils
    openbox netpbm graphicsmagick libtiff-tools sox lame vorbis-tools flac mpg123 mplayer mpv
    ffmpeg imagemagick-6.q16 python3.11 perl tcl8.6 lua5.4 guile-3.0 bc dc units ed vim-common
    nano joe mc-data sqlite3 redis-tools lighttpd samba-common-bin cups-client cups-daemon
    sane-utils e2fsprogs dosfstools mtools parted lvm2 mdadm cryptsetup-bin btrfs-progs xfsprogs
    nfs-common autofs smartmontools hdparm sysstat htop screen tmux ncurses-bin mawk bsdextrautils
    bsdutils login passwd adduser sysvinit-utils systemd udev kmod initramfs-tools grub-common
    debianutils locales libc-bin libc-devtools isc-dhcp-client ifupdown wireless-tools
    wpasupplicant iw ppp openvpn wireguard-tools socat netcat-openbsd telnet ftp inetutils-tools
    bsd-mailx mailutils s-nail spamassassin clamav fail2ban logrotate rsyslog anacron plocate
    hunspell aspell enchant-2 ispell wamerican dict asciidoc-base xmlto docbook-xsl xsltproc
    libxml2-utils jq bash-completion expect chrony ntpsec-ntpdate alsa-utils pulseaudio pipewire
    mediainfo libimage-exiftool-perl poppler-utils qpdf ghostscript djvulibre-bin unrar-free
    p7zip-full zip unzip arj lzip lzop cabextract
""".split()))

FOLDERS = 20
# No one package may fill the corpus: a package with more documents gives an even spread of them.
MAX_PER_PACKAGE = 600
MIN_FILES = 10000
# Raised whenever the conversion of a package's documents changes, so that texts/ is redone.
CONVERSION = "1"

MAN_SECTION = re.compile(r"^man[0-9n][a-z0-9]*$")
DOC_WORDS = {"readme", "news", "changelog", "changes", "copyright", "authors", "thanks", "todo",
             "faq", "history", "bugs", "credits", "hacking", "contributors", "notes", "release",
             "install", "upgrading", "maintainers", "copying", "license", "licence", "notice",
             "porting", "problems", "known", "manual", "usage", "intro", "tips"}
TEXT_SUFFIXES = {".txt", ".md", ".rst", ".text", ".markdown"}
MARKUP_SUFFIXES = {".html", ".htm", ".pdf", ".ps", ".dvi", ".xml", ".svg", ".png", ".jpg",
                   ".gif", ".css", ".js", ".json", ".sgml", ".tex", ".c", ".h", ".py", ".pl",
                   ".sh", ".el", ".in", ".am", ".ac", ".m4", ".yml", ".yaml", ".conf", ".cfg"}
NAME_LIMIT = 80
OVERSTRIKE = re.compile(r".\x08")


class CorpusError(Exception):
    pass


class Corpus:
    """The assembled corpus: its folders, its files in MANIFEST order, and a fingerprint of them."""

    def __init__(self, root, folders, files, size, fingerprint, packages):
        self.root = root
        self.folders = folders
        self.files = files
        self.bytes = size
        self.fingerprint = fingerprint
        self.packages = packages


def log(message):
    print(message, flush=True)


def cache_root():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "korvane-bench")


@contextlib.contextmanager
def exclusive():
    """Holds the cache for one run at a time: the benchmarks share the corpus and the indexes, a
    corpus laid out anew would pull the files from under an indexer, and two runs would skew each
    other's timings."""
    os.makedirs(cache_root(), exist_ok=True)
    with open(os.path.join(cache_root(), "lock"), "w") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            log("another run of the corpus, index or query benchmark is going on; waiting for it")
            fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def run_checked(argv, what, **kwargs):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    if result.returncode != 0:
        detail = result.stderr.decode(errors="replace").strip().splitlines()
        raise CorpusError(f"{what} failed (exit {result.returncode}): "
                          f"{detail[-1] if detail else 'no message'}")
    return result.stdout


# ---- packages -----------------------------------------------------------------------------------

def cached_deb(folder, package):
    debs = sorted(f for f in os.listdir(folder)
                  if f.startswith(package + "_") and f.endswith(".deb"))
    return os.path.join(folder, debs[-1]) if debs else None


def download(folder, packages, problems):
    """Fetches the packages not yet in FOLDER; one that cannot be had goes into PROBLEMS."""
    missing = [p for p in packages if not cached_deb(folder, p)]
    if not missing:
        return
    log(f"corpus: downloading {len(missing)} packages into {folder}")
    argv = ["apt-get", "download", "-qq", "-o", "APT::Sandbox::User=root"]
    try:
        run_checked(argv + missing, "apt-get download", cwd=folder)
        return
    except CorpusError:
        # A fresh machine may have no package lists yet; and one missing name fails the whole batch.
        run_checked(["apt-get", "update", "-qq"], "apt-get update")
    for package in missing:
        if cached_deb(folder, package):
            continue
        try:
            run_checked(argv + [package], f"apt-get download {package}", cwd=folder)
        except CorpusError as error:
            problems.append(str(error))


def package_version(deb):
    """The version a .deb's name carries (apt-get download names it PACKAGE_VERSION_ARCH.deb)."""
    return os.path.basename(deb).split("_")[1].replace("%3a", ":")


# ---- documents of one package -------------------------------------------------------------------

def regular_files(folder):
    """Regular files under FOLDER (links left out: they repeat a document), sorted by path."""
    found = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found.append(path)
    return found


def is_doc_name(name):
    base = name[:-3] if name.endswith(".gz") else name
    stem, suffix = os.path.splitext(base.lower())
    if suffix in TEXT_SUFFIXES:
        return True
    return re.split(r"[._-]", base.lower())[0] in DOC_WORDS and suffix not in MARKUP_SUFFIXES


def sources(tree):
    """(kind, path inside the package) of every document the unpacked package TREE holds."""
    found = []
    man = os.path.join(tree, "usr/share/man")
    if os.path.isdir(man):
        for section in sorted(os.listdir(man)):
            if MAN_SECTION.match(section):
                found += [("man", p) for p in regular_files(os.path.join(man, section))]
    doc = os.path.join(tree, "usr/share/doc")
    if os.path.isdir(doc):
        found += [("doc", p) for p in regular_files(doc) if is_doc_name(os.path.basename(p))]
    info = os.path.join(tree, "usr/share/info")
    if os.path.isdir(info):
        found += [("info", p) for p in regular_files(info) if ".info" in os.path.basename(p)]
    licences = os.path.join(tree, "usr/share/common-licenses")
    if os.path.isdir(licences):
        found += [("licence", p) for p in regular_files(licences)]
    vim = os.path.join(tree, "usr/share/vim")
    if os.path.isdir(vim):
        found += [("help", p) for p in regular_files(vim)
                  if os.path.basename(os.path.dirname(p)) == "doc" and p.endswith(".txt")]
    return [(kind, os.path.relpath(path, tree)) for kind, path in found]


def read_plain(path):
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".gz"):
        data = gzip.decompress(data)
    return data


def decode(data):
    """UTF-8 text; a file that is not valid UTF-8 is read as Windows-1252, as Korvane reads it."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1252", errors="replace")


def render_man(path):
    """A manual page as text, 80 columns wide, without hyphenation (a hyphen added at a line's end
    would split words differently for each indexer) and without overstrikes; None for a page that
    only points to another one."""
    if read_plain(path)[:200].lstrip().startswith(b".so "):
        return None
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat")
    result = subprocess.run(["man", "--nh", "--nj", "-l", path], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env,
                            timeout=120)
    if result.returncode != 0 and not result.stdout:
        return None
    # man keeps overstrikes when the caller's environment asks it to keep formatting.
    return OVERSTRIKE.sub("", result.stdout.decode("utf-8", errors="replace"))


def text_name(package, kind, inside):
    """A lower-case file name of letters, digits and . + - that tells where the text came from."""
    parts = inside.split("/")
    if kind == "man":
        rest = parts[-1]
    elif kind == "doc":
        rest = "/".join(parts[3:] if parts[3:4] != [package] else parts[4:])
    else:
        rest = parts[-1]
    if rest.endswith(".gz"):
        rest = rest[:-3]
    if kind == "man":
        kind = parts[3]
    name = re.sub(r"[^a-z0-9.+-]+", "-", f"{package}.{kind}.{rest}".lower().replace("/", "."))
    name = name.strip(".-")
    if name.endswith(".txt"):
        name = name[:-4]
    if len(name) > NAME_LIMIT:
        name = name[:NAME_LIMIT - 9] + "-" + hashlib.sha1(name.encode()).hexdigest()[:8]
    return name


def convert_package(deb, package, target, work):
    """Writes PACKAGE's documents as .txt files into TARGET, with its SOURCES list."""
    tree = tempfile.mkdtemp(dir=work)
    try:
        run_checked(["dpkg-deb", "-x", deb, tree], f"dpkg-deb -x {os.path.basename(deb)}")
        staged = target + ".new"
        shutil.rmtree(staged, ignore_errors=True)
        os.makedirs(staged)
        taken = set()
        lines = [f"conversion {CONVERSION} {os.path.basename(deb)}"]
        for kind, inside in sources(tree):
            path = os.path.join(tree, inside)
            try:
                if kind == "man":
                    text = render_man(path)
                else:
                    data = read_plain(path)
                    text = None if b"\0" in data else decode(data)
            except (OSError, EOFError, gzip.BadGzipFile, subprocess.TimeoutExpired):
                text = None
            if not text or not re.search(r"[^\W\d_]{2}", text):
                continue
            name = base = text_name(package, kind, inside)
            counter = 1
            while name in taken:
                counter += 1
                name = f"{base}-{counter}"
            taken.add(name)
            with open(os.path.join(staged, name + ".txt"), "w", encoding="utf-8") as out:
                out.write(text)
            lines.append(f"{name}.txt\t/{inside}")
        with open(os.path.join(staged, "SOURCES"), "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        shutil.rmtree(target, ignore_errors=True)
        os.rename(staged, target)
    finally:
        shutil.rmtree(tree, ignore_errors=True)


def package_texts(target, deb):
    """[(name, source)] of a converted package, or None when it must be converted (again)."""
    try:
        with open(os.path.join(target, "SOURCES"), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    if not lines or lines[0] != f"conversion {CONVERSION} {os.path.basename(deb)}":
        return None
    return [tuple(line.split("\t", 1)) for line in lines[1:]]


# ---- the corpus ---------------------------------------------------------------------------------

def spread(items, limit):
    """At most LIMIT of ITEMS, evenly spaced, in their order."""
    if len(items) <= limit:
        return items
    return [items[i * len(items) // limit] for i in range(limit)]


def corpus_name(name):
    """NAME as laid out in the corpus: Korvane's indexing run leaves any file whose name contains
    .xls or .ppt to its spreadsheet and presentation converters, which a text corpus has no use
    for."""
    return re.sub(r"\.(xls|ppt)", r"-\1", name)


def plan(texts_dir, converted, versions):
    """(folder/name, package version, source, package, name in texts/) of every corpus file,
    deduplicated by content."""
    seen = set()
    chosen = []
    for package in sorted(converted):
        for name, source in spread(converted[package], MAX_PER_PACKAGE):
            with open(os.path.join(texts_dir, package, name), "rb") as f:
                digest = hashlib.sha1(f.read()).digest()
            if digest in seen:
                continue
            seen.add(digest)
            chosen.append((name, package, source))
    chosen.sort()
    return [(f"d{i % FOLDERS:02d}/{corpus_name(name)}", f"{package} {versions[package]}", source,
             package, name) for i, (name, package, source) in enumerate(chosen)]


def assemble(root, texts_dir, entries):
    """Lays out the corpus folders as hard links into texts/, replacing an older layout whole."""
    staged = root + ".new"
    shutil.rmtree(staged, ignore_errors=True)
    for i in range(FOLDERS):
        os.makedirs(os.path.join(staged, f"d{i:02d}"))
    for relative, _, _, package, name in entries:
        os.link(os.path.join(texts_dir, package, name), os.path.join(staged, relative))
    with open(os.path.join(staged, "MANIFEST"), "w", encoding="utf-8") as out:
        out.writelines(line + "\n" for line in manifest_lines(entries))
    old = root + ".old"
    shutil.rmtree(old, ignore_errors=True)
    if os.path.exists(root):
        os.rename(root, old)
    os.rename(staged, root)
    shutil.rmtree(old, ignore_errors=True)


def manifest_lines(entries):
    return [f"{relative}\t{version}\t{source}" for relative, version, source, _, _ in entries]


def load(root):
    """The corpus as its MANIFEST lists it."""
    with open(os.path.join(root, "MANIFEST"), encoding="utf-8") as f:
        text = f.read()
    lines = text.splitlines()
    files = [os.path.join(root, line.split("\t")[0]) for line in lines]
    packages = {line.split("\t")[1].split()[0] for line in lines}
    size = sum(os.path.getsize(path) for path in files)
    folders = [os.path.join(root, f"d{i:02d}") for i in range(FOLDERS)]
    fingerprint = hashlib.sha1(text.encode()).hexdigest()[:12]
    return Corpus(root, folders, files, size, fingerprint, sorted(packages))


def ensure():
    """The corpus, assembled first where the cache lacks it or any part of it. The caller holds
    exclusive()."""
    cache = cache_root()
    debs, texts_dir, root = (os.path.join(cache, d) for d in ("debs", "texts", "corpus"))
    for folder in (debs, texts_dir):
        os.makedirs(folder, exist_ok=True)
    start = time.monotonic()
    problems = []
    download(debs, PACKAGES, problems)
    converted, versions = {}, {}
    with tempfile.TemporaryDirectory(dir=cache) as work:
        for i, package in enumerate(PACKAGES, 1):
            deb = cached_deb(debs, package)
            if not deb:
                continue
            target = os.path.join(texts_dir, package)
            texts = package_texts(target, deb)
            if texts is None:
                try:
                    convert_package(deb, package, target, work)
                except CorpusError as error:
                    problems.append(str(error))
                    continue
                texts = package_texts(target, deb)
                log(f"corpus: {package}: {len(texts)} texts ({i}/{len(PACKAGES)})")
            converted[package] = texts
            versions[package] = package_version(deb)
    for problem in problems:
        log(f"corpus: {problem}; left out")
    entries = plan(texts_dir, converted, versions)
    if len(entries) < MIN_FILES:
        raise CorpusError(f"only {len(entries)} texts could be assembled, "
                          f"at least {MIN_FILES} are needed")
    try:
        with open(os.path.join(root, "MANIFEST"), encoding="utf-8") as f:
            current = f.read().splitlines()
    except OSError:
        current = None
    if current != manifest_lines(entries) or not all(
            os.path.exists(os.path.join(root, e[0])) for e in entries):
        assemble(root, texts_dir, entries)
        log(f"corpus: assembled in {time.monotonic() - start:.0f} s")
    return load(root)


def main():
    try:
        with exclusive():
            corpus = ensure()
    except CorpusError as error:
        print(f"bench corpus: {error}", file=sys.stderr)
        return 1
    log(f"corpus: {len(corpus.files)} files, {corpus.bytes / 1e6:.1f} MB, from "
        f"{len(corpus.packages)} packages, in {len(corpus.folders)} folders of {corpus.root} "
        f"(fingerprint {corpus.fingerprint})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
