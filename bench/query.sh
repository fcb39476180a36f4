#!/bin/sh
# Query benchmark: Korvane's query processor against recoll's AND query, on the indexes of the
# indexing benchmark's corpus (built first when missing). See query_bench.py for the details.
# Usage: bench/query.sh BUILD_DIR   (needs BUILD_DIR/bench/korvane-query-run and korvane-index-run)
# Environment:
#   BENCH_QUERY_REPEAT   timed runs per query and program, the best one counts (default 3)
#   BENCH_INDEX_TIMEOUT  seconds one indexing process may take when the indexes are built here
#   XDG_CACHE_HOME       corpus and indexes are kept in ${XDG_CACHE_HOME:-$HOME/.cache}/korvane-bench
set -eu

for tool in python3 recollindex recoll man dpkg-deb apt-get; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "bench query: $tool is missing (scripts/deps.sh bench installs what the benchmarks need)" >&2
        exit 1
    }
done

exec python3 -B "$(dirname "$0")/query_bench.py" "$@"
