#!/bin/sh
# The console program's peak memory on a decode of 1,000,000 small sections,
# with -q and without (goal: at most 16 MiB each): the log prints each line
# and keeps none. Reports; never fails the build on a missed goal.
set -e
BUILD=$(cd "${BUILD:-build}" && pwd)
SECTIONS=${MEMORY_BENCH_SECTIONS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"

. "$(dirname "$0")/lib/workloads.sh"
small_sections "$SECTIONS" "$work/sections.uue"

# The peak resident size of one run, in KiB, as GNU time reads it from the
# kernel. A child's account starts with its parent's size at the fork, so the
# parent is a small one, never Python.
peak() {
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f %M -o "$work/peak" "$BUILD/zoltwork-cli" "$@" >/dev/null || true
    cat "$work/peak"
}

quiet=$(peak decode --no-settings -q -o "$work/out" "$work/sections.uue")
[ "$(cat "$work/out/s$((SECTIONS - 1)).txt")" = "abc" ] || { echo "memory: decode is wrong"; exit 1; }
logged=$(peak decode --no-settings -o "$work/out" "$work/sections.uue")
awk -v q="$quiet" -v l="$logged" -v n="$SECTIONS" 'BEGIN {
    printf "memory: console decode of %d sections, peak resident size\n", n
    printf "  -q         %.1f MiB (goal: at most 16) %s\n", q / 1024, q <= 16384 ? "ok" : "OVER"
    printf "  logged     %.1f MiB (goal: at most 16) %s\n", l / 1024, l <= 16384 ? "ok" : "OVER"
}'
