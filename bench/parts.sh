#!/bin/sh
# Parts across inputs: a file posted in 1000 parts, saved as 1000 files with
# numbered subjects, decoded by the console program as one set in a shuffled
# order, against the same parts in order through `cat | zoltwork-cli decode -`,
# paired and interleaved (lib/paired.sh). The goals: peak memory under
# 64 MiB, and within 1.3 times the time of the pipe. Reports only, never
# fails.
set -eu

BUILD=${BUILD:-build-bench}
CLI="$BUILD/zoltwork-cli"
PARTS=${PARTS_BENCH_PARTS:-1000}
MIB=${PARTS_BENCH_MIB:-64}
ROUNDS=${ROUNDS:-9}
GOAL=1.30
[ -x "$CLI" ] || { echo "parts.sh: $CLI not found" >&2; exit 1; }
. "$(dirname "$0")/lib/paired.sh"
. "$(dirname "$0")/lib/workloads.sh"

place=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && place=/dev/shm
work=$(mktemp -d "$place/zolt-bench-parts-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/parts" "$work/set" "$work/pipe"
export XDG_CONFIG_HOME="$work/config"

random_file "$work/big.bin" "$MIB"
parts_input "$work/big.bin" "$work/parts" "$PARTS"
ls "$work/parts"/part*.txt | sort >"$work/inorder"
shuf "$work/inorder" >"$work/shuffled"

clean() { rm -f "$work/set/big.bin" "$work/pipe/big.bin"; }
ours() { decode_set "$CLI" "$work/set" "$work/shuffled"; }
peer() { xargs cat <"$work/inorder" | "$CLI" decode --no-settings -q -d "$work/pipe" -; }

echo "parts: ${MIB} MiB in $PARTS parts in $place; peer: the parts in order through cat and a pipe"
paired "$ROUNDS" parts clean ours peer
verdict parts "$GOAL"
clean
peer
cmp -s "$work/big.bin" "$work/pipe/big.bin" || echo "parts: the pipe's file differs from the original"
if [ -x /usr/bin/time ] && /usr/bin/time -f %M true >/dev/null 2>&1; then
    /usr/bin/time -f %M -o "$work/rss" sh -c 'xargs "$0" decode --no-settings -q -d "$1" <"$2"' \
        "$CLI" "$work/set" "$work/shuffled"
    echo "parts: max RSS of the shuffled set $(cat "$work/rss") KiB (goal: under 65536)"
else
    ours
fi
cmp -s "$work/big.bin" "$work/set/big.bin" || echo "parts: the set's file differs from the original"
