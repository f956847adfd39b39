#!/bin/sh
# Builds the logging benchmark with optimisation and runs it (median of rounds).
# Usage: bench/bench_log.sh [rounds]
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-release"
(cd "$src" && cmake --preset bench -B "$build" >/dev/null)
cmake --build "$build" --target bench_log
"$build/bench/bench_log" "${1:-5}"
