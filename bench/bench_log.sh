#!/bin/sh
# Builds the logging benchmark with optimisation and runs it (median of rounds).
# Usage: bench/bench_log.sh [rounds]
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-release"
# Tests on: the benchmark is built with them, and extract-bench.sh turns
# them off in this same tree.
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target bench_log
"$build/bench/bench_log" "${1:-5}"
