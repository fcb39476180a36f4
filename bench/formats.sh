#!/bin/sh
# Rich Text, HTML and PDF benchmark: a Korvane indexing run against recollindex on real documents
# from Debian packages. See formats_bench.py for the details.
# Usage: bench/formats.sh BUILD_DIR
# Environment:
#   BENCH_FORMATS_REPEAT  timed runs of each indexer, the best one counts (default 2)
#   XDG_CACHE_HOME        the corpus is kept in ${XDG_CACHE_HOME:-$HOME/.cache}/korvane-bench/formats
set -eu

for tool in python3 recollindex unrtf pdftotext dpkg-deb apt-get; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "bench formats: $tool is missing (scripts/deps.sh bench installs what the benchmarks need)" >&2
        exit 1
    }
done
[ -x "$1/bench/korvane-index-run" ] || cmake --build "$1" --target korvane-index-run

exec python3 "$(dirname "$0")/formats_bench.py" "$@"
