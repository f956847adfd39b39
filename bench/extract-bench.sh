#!/usr/bin/env bash
# Extraction benchmark: our archive engine against `7zz x -mmt=1` and `7zz x`
# (its own threads) on one package made by `7zz a -mx=5` (LZMA2, solid, 7-Zip's
# default threads), alternating runs; prints medians and ratios, and the
# engine's peak RSS.
# Usage: bench/extract-bench.sh [SIZE_MB] [ROUNDS] [mixed|compressible|game]
#        (work files under $BENCH_DIR; the kinds: bench/make-package.py;
#        $KRN_BASELINE_ENGINE: another build of the engine library, run in the
#        same turns and compared with this one; $KRN_BENCH_MMT: 7zz a's -mmt;
#        $KRN_BENCH_PACK: more switches for 7zz a, such as the publisher's
#        "-ms=64m" (docs/publishing.md); $KRN_BENCH_CPUS: the processors every
#        command runs on, for `taskset -c`, such as "0,1"; all by default)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
size_mb="${1:-600}"
rounds="${2:-5}"
kind="${3:-mixed}"
work="${BENCH_DIR:-/tmp/krn-extract-bench}"
pack="${KRN_BENCH_PACK:-}"
cpus="${KRN_BENCH_CPUS:-}"
pack_tag="$(echo "mmt=${KRN_BENCH_MMT:-} $pack" | md5sum | cut -c1-8)"
pkg="$work/package-${kind}-${size_mb}-${pack_tag}.7z"
mkdir -p "$work"

# The engine as shipped: an optimised build (the "bench" preset) of the library only.
(cd "$root" && cmake --preset bench >/dev/null)
cmake --build "$root/build-release" --target krn_engine >/dev/null
engine="$root/build-release/engine/libkrn_engine.so"

if [[ ! -f "$pkg" ]]; then
    rm -rf "$work/src"
    python3 "$here/make-package.py" "$work/src" "$size_mb" "$kind"
    rm -f "$pkg.part"
    # shellcheck disable=SC2086
    (cd "$work/src" && 7zz a -t7z -m0=LZMA2 -mx=5 -ms=on ${KRN_BENCH_MMT:+-mmt=$KRN_BENCH_MMT} \
        $pack "$pkg.part" . >/dev/null)
    mv "$pkg.part" "$pkg"
    rm -rf "$work/src"
fi
echo "package: $kind, $(du -sh --apparent-size "$pkg" | cut -f1) packed (7zz a -mx=5 $pack)," \
    "on ${cpus:-all $(nproc)} processors"

# One run: prints "wall_seconds max_rss_kb cpu_seconds" (CPU = user + system,
# less disturbed than wall time when the machine is busy).
measure() {
    local out="$work/out"
    rm -rf "$out"
    sync
    /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" ${cpus:+taskset -c "$cpus"} "$@" >/dev/null
    awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' "$work/time.txt"
}
baseline="${KRN_BASELINE_ENGINE:-}"
ours=() single=() threads=() before=()
for ((i = 0; i < rounds; i++)); do
    if [[ -n "$baseline" ]]; then
        before+=("$(measure python3 "$here/extract-with-engine.py" "$baseline" "$pkg" "$work/out")")
    fi
    ours+=("$(measure python3 "$here/extract-with-engine.py" "$engine" "$pkg" "$work/out")")
    single+=("$(measure 7zz x -mmt=1 -y -o"$work/out" "$pkg")")
    threads+=("$(measure 7zz x -y -o"$work/out" "$pkg")")
done
rm -rf "$work/out"

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
col() { local n="$1"; shift; printf '%s\n' "$@" | awk -v n="$n" '{print $n}'; }
ow=$(col 1 "${ours[@]}" | median); orss=$(col 2 "${ours[@]}" | median); oc=$(col 3 "${ours[@]}" | median)
sw=$(col 1 "${single[@]}" | median); srss=$(col 2 "${single[@]}" | median); sc=$(col 3 "${single[@]}" | median)
tw=$(col 1 "${threads[@]}" | median); trss=$(col 2 "${threads[@]}" | median)
tc=$(col 3 "${threads[@]}" | median)
# The engine runs inside a Python driver; its own share of RSS is shown too.
base=$(/usr/bin/time -f "%M" python3 -c "import ctypes; ctypes.CDLL('$engine')" 2>&1 >/dev/null)
echo "runs (wall s, peak RSS KB, CPU s): engine: ${ours[*]} | 7zz -mmt=1: ${single[*]} | 7zz: ${threads[*]}"
ratio() { echo "$1 / $2" | bc -l; }
label="$kind${pack:+ $pack}${cpus:+ cpus $cpus}"
printf 'median wall %s: engine %.2f s, 7zz -mmt=1 %.2f s, ratio %.3f; 7zz x %.2f s, ratio %.3f\n' \
    "$label" "$ow" "$sw" "$(ratio "$ow" "$sw")" "$tw" "$(ratio "$ow" "$tw")"
printf 'median CPU %s: engine %.2f s, 7zz -mmt=1 %.2f s, ratio %.3f; 7zz x %.2f s, ratio %.3f\n' \
    "$label" "$oc" "$sc" "$(ratio "$oc" "$sc")" "$tc" "$(ratio "$oc" "$tc")"
if [[ -n "$baseline" ]]; then
    echo "baseline engine runs: ${before[*]}"
    bw=$(col 1 "${before[@]}" | median); bc_=$(col 3 "${before[@]}" | median)
    printf 'median wall %s: engine %.2f s, baseline engine %.2f s, ratio %.3f; CPU %.2f s against %.2f s\n' \
        "$label" "$ow" "$bw" "$(ratio "$ow" "$bw")" "$oc" "$bc_"
fi
printf 'median peak RSS %s: engine %.1f MB (driver alone %.1f MB), 7zz -mmt=1 %.1f MB, 7zz x %.1f MB\n' \
    "$label" "$(echo "$orss / 1024" | bc -l)" "$(echo "$base / 1024" | bc -l)" "$(echo "$srss / 1024" | bc -l)" \
    "$(echo "$trss / 1024" | bc -l)"
