#!/bin/sh
# Indexing benchmark: a full Korvane indexing run against recollindex on over 10,000 real text
# files assembled from Debian packages. See index_bench.py for the details.
# Usage: bench/index.sh BUILD_DIR   (needs BUILD_DIR/bench/korvane-index-run)
# Environment:
#   BENCH_INDEX_TIMEOUT  seconds one indexing process may take (default 3600)
#   XDG_CACHE_HOME       corpus and indexes are kept in ${XDG_CACHE_HOME:-$HOME/.cache}/korvane-bench
set -eu

for tool in python3 recollindex recoll man dpkg-deb apt-get; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "bench index: $tool is missing (scripts/deps.sh bench installs what the benchmarks need)" >&2
        exit 1
    }
done

exec python3 -B "$(dirname "$0")/index_bench.py" "$@"
