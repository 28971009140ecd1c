#!/bin/sh
# The window program's command-line decode of a 256 MiB file against the
# console program's decode of the same file (goal: at most 1.2 times as long),
# and the longest wait of a message posted to the window meanwhile (goal: at
# most 50 ms). Reports; never fails the build on a missed goal.
set -e
BUILD=$(cd "${BUILD:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"

head -c 268435456 /dev/urandom >"$work/random.bin"
want=$(sha256sum <"$work/random.bin")
(cd "$work" && "$BUILD/zoltwork-cli" encode --no-settings random.bin >/dev/null)
rm -f "$work/random.bin"

now() { date +%s.%N; }

# Best of three runs each, alternating, so that neither gets a warmer cache.
best_cli=1e9
best_gui=1e9
for round in 1 2 3; do
    rm -f "$work/random.bin"
    t0=$(now)
    "$BUILD/zoltwork-cli" decode --no-settings "$work/random.bin.uue" >/dev/null
    t1=$(now)
    [ "$(sha256sum <"$work/random.bin")" = "$want" ] || { echo "window: console decode is wrong"; exit 1; }
    rm -f "$work/random.bin"
    t2=$(now)
    "$BUILD/zoltwork" "$work/random.bin.uue" 2>/dev/null
    t3=$(now)
    [ "$(sha256sum <"$work/random.bin")" = "$want" ] || { echo "window: window decode is wrong"; exit 1; }
    best_cli=$(awk "BEGIN { t = $t1 - $t0; print (t < $best_cli) ? t : $best_cli }")
    best_gui=$(awk "BEGIN { t = $t3 - $t2; print (t < $best_gui) ? t : $best_gui }")
done
awk "BEGIN { printf \"window: decode of 256 MiB: console %.3f s, window %.3f s, ratio %.3f (goal <= 1.2)\n\", $best_cli, $best_gui, $best_gui / $best_cli }"

rm -f "$work/random.bin"
ZOLT_BENCH_WINDOW_INPUT="$work/random.bin.uue" "$BUILD/bench/zolt_bench" \
    --benchmark_filter=BM_WindowAnswersWhileDecoding 2>/dev/null | grep "^window:" ||
    echo "window: the latency benchmark gave no figure"
