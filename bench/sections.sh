#!/bin/sh
# Two comparisons of many small sections.
#
# 100,000 sections of 512 bytes decoded by the console program into a fresh
# folder on tmpfs against one Python process that decodes the same sections
# with binascii.a2b_uu and writes each file (open, write, close): five pairs
# of whole-process runs, interleaved, each pair's ratio ours / Python's,
# shown as min / median / max (goal: median at most 0.8).
#
# A decode of 100,000 small sections in the shown window (offscreen platform,
# normal size, the view following the log) against the console program's
# decode of the same input (goal: at most 1.2 times as long). PAIRS pairs,
# the two in turn and the order swapped every pair; each pair gives a ratio,
# shown as min/median/max.
#
# Reports; never fails the build on a missed goal.
set -e
BUILD=$(cd "${BUILD:-build}" && pwd)
PAIRS=${PAIRS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$work/out"

. "$(dirname "$0")/lib/workloads.sh"
small_sections 100000 "$work/sections.uue"

now() { date +%s.%N; }

HERE=$(cd "$(dirname "$0")" && pwd)
# A fresh folder on tmpfs for each run: /dev/shm where it is one, else a
# tmpfs mounted for the run (as root).
shm=""
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    shm=$(mktemp -d /dev/shm/zolt-sections.XXXXXX)
elif [ "$(id -u)" -eq 0 ] && mkdir "$work/tmpfs" && mount -t tmpfs -o size=2g tmpfs "$work/tmpfs"; then
    shm="$work/tmpfs"
fi
trap 'if [ "$shm" = "$work/tmpfs" ]; then umount "$shm"; elif [ -n "$shm" ]; then rm -rf "$shm"; fi; rm -rf "$work"' EXIT INT TERM

# One run into a fresh folder: its wall time in seconds.
small_run() {
    rm -rf "$shm/out" && mkdir "$shm/out"
    t0=$(now)
    if [ "$1" = ours ]; then
        "$BUILD/zoltwork-cli" decode --no-settings -q -o "$shm/out" "$work/small.uue" || true
    else
        python3 "$HERE/sectionsloop.py" "$work/small.uue" "$shm/out"
    fi
    t1=$(now)
    [ "$(wc -c <"$shm/out/s99999.bin")" -eq 512 ] || { echo "sections: $1 wrote no s99999.bin" >&2; exit 1; }
    awk "BEGIN { print $t1 - $t0 }"
}

if [ -z "$shm" ]; then
    echo "sections: no tmpfs folder here; the comparison with Python is not run"
else
    python3 "$HERE/sectionsinput.py" 100000 >"$work/small.uue"
    ratios=""
    for pair in 1 2 3 4 5; do
        # Each pair in the other order than the one before.
        if [ $((pair % 2)) -eq 1 ]; then
            ours=$(small_run ours); python=$(small_run python)
        else
            python=$(small_run python); ours=$(small_run ours)
        fi
        echo "sections: pair $pair: ours $ours s, Python $python s"
        ratios="$ratios $(awk "BEGIN { print $ours / $python }")"
    done
    echo "$ratios" | tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ r[NR] = $1 } END {
        printf "sections: 100,000 sections of 512 bytes into tmpfs, ours / Python a2b_uu loop: min %.3f median %.3f max %.3f (goal: median <= 0.8)\n", r[1], r[int((NR + 1) / 2)], r[NR] }'
fi

console() {
    rm -rf "$work/out" && mkdir "$work/out"
    t0=$(now)
    "$BUILD/zoltwork-cli" decode --no-settings -o "$work/out" "$work/sections.uue" >/dev/null || true
    t1=$(now)
    [ "$(cat "$work/out/s99999.txt")" = "abc" ] || { echo "sections: console decode is wrong"; exit 1; }
    cli=$(awk "BEGIN { print $t1 - $t0 }")
}

window() {
    rm -rf "$work/out" && mkdir "$work/out"
    ZOLT_BENCH_SECTIONS_INPUT="$work/sections.uue" ZOLT_BENCH_SECTIONS_OUT="$work/out" \
        "$BUILD/bench/zolt_bench" --benchmark_filter=BM_WindowDecodesManySections >"$work/bench" 2>/dev/null || true
    gui=$(sed -n 's/^sections: window decode \([0-9.]*\) s$/\1/p' "$work/bench")
    [ -n "$gui" ] || { echo "sections: the window benchmark gave no figure"; exit 0; }
    [ "$(cat "$work/out/s99999.txt")" = "abc" ] || { echo "sections: window decode is wrong"; exit 1; }
}

: >"$work/pairs"
pair=0
while [ $pair -lt "$PAIRS" ]; do
    if [ $((pair % 2)) -eq 0 ]; then console; window; else window; console; fi
    echo "$cli $gui" >>"$work/pairs"
    pair=$((pair + 1))
done
sort -n -k1 "$work/pairs" | awk '{ cli[NR] = $1 } END { print cli[int((NR + 1) / 2)] }' >"$work/cli"
sort -n -k2 "$work/pairs" | awk '{ gui[NR] = $2 } END { print gui[int((NR + 1) / 2)] }' >"$work/gui"
awk '{ print $2 / $1 }' "$work/pairs" | sort -n | awk -v pairs="$PAIRS" -v cli="$(cat "$work/cli")" \
    -v gui="$(cat "$work/gui")" '{ r[NR] = $1 } END {
    med = r[int((NR + 1) / 2)]
    printf "sections: decode of 100,000 sections, %d pairs: console %.3f s, shown window %.3f s (medians)\n", pairs, cli, gui
    printf "  window / console: min %.3f, median %.3f, max %.3f (goal: median at most 1.2) %s\n", r[1], med, r[NR], med <= 1.2 ? "ok" : "OVER"
}'
grep "^sections: window log" "$work/bench" | sed "s/^sections: /  /" || true
