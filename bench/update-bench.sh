#!/usr/bin/env bash
# Update benchmark (never pass/fail): the bytes of a patch that changes three
# files of about 200 against the full package, and an update's unpack against
# a first install of the same package, in alternating rounds (medians).
# Usage: bench/update-bench.sh [ROUNDS] [ASSETS_MB]   (work files under $BENCH_DIR)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="$root/build-release"
(cd "$root" && cmake --preset bench >/dev/null)
cmake --build "$build" --target UpdateBench krn-publish >/dev/null
"$build/bench/UpdateBench" "$build/tools/publish/krn-publish" \
    "${BENCH_DIR:-/tmp/krn-update-bench}" "${1:-5}" "${2:-300}"
