#!/bin/sh
# Table engine benchmark: the store's Table handles against plain SQLite with prepared
# statements inside one transaction, on 100,000 file records and 10,000 words.
# See store_bench.cpp for the workloads.
# Usage: bench/store.sh BUILD_DIR
# Environment:
#   BENCH_STORE_RECORDS  file records (default 100000); the word workload uses a tenth as words
#   BENCH_STORE_RUNS     passes; each figure is the best of them (default 3)
set -eu

bench="$1/platform/store/store_bench"
[ -x "$bench" ] || { echo "bench store: $bench is not built" >&2; exit 1; }
exec "$bench" "${BENCH_STORE_RECORDS:-100000}" "${BENCH_STORE_RUNS:-3}"
