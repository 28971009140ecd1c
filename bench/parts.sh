#!/bin/sh
# Parts across inputs: a file posted in 1000 parts, saved as 1000 files with
# numbered subjects, decoded by the console program as one set in a shuffled
# order, against the same parts in order through `cat | zoltwork-cli decode -`.
# The goals: peak memory under 64 MiB, and within 1.3 times the time of the
# pipe. Reports only, never fails.
set -eu

BUILD=${BUILD:-build-bench}
CLI="$BUILD/zoltwork-cli"
PARTS=${PARTS_BENCH_PARTS:-1000}
MIB=${PARTS_BENCH_MIB:-64}

place=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && place=/dev/shm
work=$(mktemp -d "$place/zolt-bench-parts-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/parts" "$work/set" "$work/pipe"
export XDG_CONFIG_HOME="$work/config"

head -c "$((MIB * 1024 * 1024))" /dev/urandom >"$work/big.bin"
uuencode "$work/big.bin" big.bin >"$work/big.uue"
python3 - "$work/big.uue" "$work/parts" "$PARTS" <<'PY'
import sys
lines = open(sys.argv[1], 'rb').read().splitlines(True)
folder, n = sys.argv[2], int(sys.argv[3])
per = (len(lines) + n - 1) // n
for i in range(n):
    with open('%s/part%04d.txt' % (folder, i + 1), 'wb') as f:
        f.write(b'Subject: big.bin (%d/%d)\n\n' % (i + 1, n))
        f.writelines(lines[i * per:(i + 1) * per])
PY
ls "$work/parts"/part*.txt | sort >"$work/inorder"
shuf "$work/inorder" >"$work/shuffled"

# Seconds (wall clock, to the millisecond) and maximum resident size (KiB).
measure() {
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 ))" "$(cat "$work/time")" | awk '{printf "%.3f %s\n", $1 / 1000, $2}'
}

set -- $(measure sh -c 'xargs "$0" decode --no-settings -q -d "$1" <"$2"' "$CLI" "$work/set" "$work/shuffled")
set_s=$1 set_rss=$2
cmp -s "$work/big.bin" "$work/set/big.bin" || echo "parts: the set's file differs from the original"
set -- $(measure sh -c 'xargs cat <"$2" | "$0" decode --no-settings -q -d "$1" -' "$CLI" "$work/pipe" "$work/inorder")
pipe_s=$1 pipe_rss=$2
cmp -s "$work/big.bin" "$work/pipe/big.bin" || echo "parts: the pipe's file differs from the original"

echo "parts: ${MIB} MiB in $PARTS parts in $place"
echo "$set_s $set_rss $pipe_s $pipe_rss" | awk '{
    printf "parts: shuffled set %.3fs (max RSS %s KiB; goal under 65536), in order through a pipe %.3fs (max RSS %s KiB)\n", $1, $2, $3, $4;
    if ($3 > 0) printf "parts: the set takes %.2f times the pipe'"'"'s time (goal: at most 1.3)\n", $1 / $3
}'
