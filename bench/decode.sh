#!/bin/sh
# Decoding speed against copying: a 256 MiB random file is encoded with the
# console program, then decoded and the decoded file copied into the same
# folder, side by side, three rounds; the best time of each counts. The goal
# is a decode within 2.5 times the copy. Reports only, never fails.
set -eu

BUILD=${BUILD:-build-bench}
CLI="$BUILD/zoltwork-cli"
MIB=${DECODE_BENCH_MIB:-256}
ROUNDS=3

work=$(mktemp -d "${TMPDIR:-/tmp}/zolt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/enc" "$work/out"
export XDG_CONFIG_HOME="$work/config"

head -c "$((MIB * 1024 * 1024))" /dev/urandom >"$work/rand.bin"
"$CLI" encode --no-settings -o "$work/enc" "$work/rand.bin" >/dev/null

# Seconds (wall clock, to the millisecond) and maximum resident size (KiB)
# of one command, as "S KIB".
measure() {
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 ))" "$(cat "$work/time")" | awk '{printf "%.3f %s\n", $1 / 1000, $2}'
}

best_decode=
best_copy=
rss=
round=1
while [ "$round" -le "$ROUNDS" ]; do
    rm -f "$work/out/rand.bin" "$work/out/copy.bin"
    set -- $(measure "$CLI" decode --no-settings -o "$work/out" "$work/enc/rand.bin.uue")
    decode=$1
    rss=$2
    set -- $(measure cp "$work/out/rand.bin" "$work/out/copy.bin")
    copy=$1
    cmp -s "$work/rand.bin" "$work/out/rand.bin" || echo "decode: the decoded file differs from the original"
    echo "decode round $round: decode ${decode}s (max RSS ${rss} KiB), cp ${copy}s"
    best_decode=$(echo "${best_decode:-$decode} $decode" | awk '{print ($2 < $1) ? $2 : $1}')
    best_copy=$(echo "${best_copy:-$copy} $copy" | awk '{print ($2 < $1) ? $2 : $1}')
    round=$((round + 1))
done

encoded=$(stat -c %s "$work/enc/rand.bin.uue")
echo "decode: ${MIB} MiB file, ${encoded} bytes of encoded text"
echo "decode: best decode ${best_decode}s, best cp ${best_copy}s, max RSS ${rss} KiB"
echo "$best_decode $best_copy" | awk '{
    if ($2 > 0) printf "decode: ratio %.2f (goal: at most 2.50)\n", $1 / $2;
    else print "decode: cp too fast to measure a ratio"
}'
