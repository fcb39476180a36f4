#!/bin/sh
# Research screen benchmark: the document browser and its view, offscreen, loading real text
# (the strace change log from its Debian package) from the click on the document's entry to the
# first interest point marked red at the top of the view: 5,000 lines with 25 interest points,
# the same with 500, and 100,000 lines with 25.
# Usage: bench/browser.sh BUILD_DIR   (needs BUILD_DIR/bench/korvane-browser-run)
# Environment:
#   XDG_CACHE_HOME   the package and the documents are kept in ${XDG_CACHE_HOME:-$HOME/.cache}/korvane-bench/browser
set -eu

build=$1
driver=$build/bench/korvane-browser-run
[ -x "$driver" ] || { echo "bench browser: $driver is missing (build the project first)" >&2; exit 1; }
for tool in dpkg-deb apt-get gzip; do
    command -v "$tool" >/dev/null 2>&1 || { echo "bench browser: $tool is missing" >&2; exit 1; }
done

cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvane-bench/browser
mkdir -p "$cache"
log=$cache/strace.changelog.txt
if [ ! -s "$log" ]; then
    (cd "$cache" && ls strace_*.deb >/dev/null 2>&1 || apt-get download -qq -o APT::Sandbox::User=root strace \
        || { apt-get update -qq && apt-get download -qq -o APT::Sandbox::User=root strace; })
    rm -rf "$cache/x"
    dpkg-deb -x "$(ls "$cache"/strace_*.deb | head -n 1)" "$cache/x"
    gzip -dc "$cache/x/usr/share/doc/strace/changelog.gz" >"$log.part"
    mv "$log.part" "$log"
    rm -rf "$cache/x"
fi

# The documents: the log's first 5,000 lines, and the log repeated up to 100,000 lines.
docs=$cache/docs
mkdir -p "$docs"
head -n 5000 "$log" >"$docs/log5k.txt"
lines=$(wc -l <"$log")
copies=$((100000 / lines + 1))
i=0
while [ "$i" -lt "$copies" ]; do cat "$log"; i=$((i + 1)); done | head -n 100000 >"$docs/log100k.txt"

base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
out=$base/out
# The offscreen platform's notes on window features it lacks are left out.
QT_QPA_PLATFORM=offscreen "$driver" "$base/base" \
    "5k-25=$docs/log5k.txt:25" "5k-500=$docs/log5k.txt:500" "100k-25=$docs/log100k.txt:25" \
    2>"$base/err" | tee "$out" || status=$?
grep -v -e 'does not support' -e XDG_RUNTIME_DIR "$base/err" >&2 || true
[ "${status:-0}" -eq 0 ] || { echo "bench browser: the driver failed" >&2; exit 1; }

figure() { awk -v n="$1" '$1 == "case" && $2 == n { print $NF }' "$out"; }
field() { awk -v n="$1" -v k="$2" '$1 == "case" && $2 == n { for (i = 3; i < NF; i++) if ($i == k) print $(i + 1) }' "$out"; }
for c in 5k-25:300 5k-500:1000 100k-25:3000; do
    name=${c%%:*}
    echo "bench browser $(field "$name" lines) lines, $(field "$name" hits) lines with hits, $(field "$name" points) interest points: $(field "$name" ms) ms (goal < ${c#*:} ms)"
done
