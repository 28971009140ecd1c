#!/bin/sh
# A decode of 100,000 small sections in the shown window (offscreen platform,
# normal size, the view following the log) against the console program's
# decode of the same input (goal: at most 1.2 times as long). Best of three
# runs each. Reports; never fails the build on a missed goal.
set -e
BUILD=$(cd "${BUILD:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$work/out"

awk 'BEGIN { for (i = 0; i < 100000; i++) printf "begin 644 s%d.txt\n#86)C\n`\nend\nsize 3\n", i }' >"$work/sections.uue"

now() { date +%s.%N; }

best_cli=1e9
best_gui=1e9
for round in 1 2 3; do
    rm -rf "$work/out" && mkdir "$work/out"
    t0=$(now)
    "$BUILD/zoltwork-cli" decode --no-settings -o "$work/out" "$work/sections.uue" >/dev/null || true
    t1=$(now)
    [ "$(cat "$work/out/s99999.txt")" = "abc" ] || { echo "sections: console decode is wrong"; exit 1; }
    rm -rf "$work/out" && mkdir "$work/out"
    gui=$(ZOLT_BENCH_SECTIONS_INPUT="$work/sections.uue" ZOLT_BENCH_SECTIONS_OUT="$work/out" \
        "$BUILD/bench/zolt_bench" --benchmark_filter=BM_WindowDecodesManySections 2>/dev/null |
        sed -n 's/^sections: window decode \([0-9.]*\) s$/\1/p')
    [ -n "$gui" ] || { echo "sections: the window benchmark gave no figure"; exit 0; }
    [ "$(cat "$work/out/s99999.txt")" = "abc" ] || { echo "sections: window decode is wrong"; exit 1; }
    best_cli=$(awk "BEGIN { t = $t1 - $t0; print (t < $best_cli) ? t : $best_cli }")
    best_gui=$(awk "BEGIN { t = $gui; print (t < $best_gui) ? t : $best_gui }")
done
awk "BEGIN { printf \"sections: decode of 100,000 sections: console %.3f s, shown window %.3f s, ratio %.3f (goal <= 1.2)\n\", $best_cli, $best_gui, $best_gui / $best_cli }"
