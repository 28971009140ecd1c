#!/bin/sh
# Many inputs in one command: 64 files of 16 MiB, each uuencoded, decoded by
# one console command on every processor (-j, its default) against the same
# inputs decoded by xargs -P8 running one console command per input, and
# against the same command with -j 1; paired and interleaved
# (lib/paired.sh). Goals: at most 1.2 times xargs -P8, at most 0.3 times -j 1
# on 8 processors. Reports only, never fails.
set -eu

BUILD=${BUILD:-build-bench}
CLI="$BUILD/zoltwork-cli"
FILES=${MANY_BENCH_FILES:-64}
MIB=${MANY_BENCH_MIB:-16}
ROUNDS=${ROUNDS:-5}
[ -x "$CLI" ] || { echo "manyinputs.sh: $CLI not found" >&2; exit 1; }
. "$(dirname "$0")/lib/paired.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/zolt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/enc" "$work/out"
export XDG_CONFIG_HOME="$work/config"

i=1
while [ "$i" -le "$FILES" ]; do
    head -c "$((MIB * 1024 * 1024))" /dev/urandom >"$work/f$i.bin"
    "$CLI" encode --no-settings -q -o "$work/enc" "$work/f$i.bin"
    rm "$work/f$i.bin"
    i=$((i + 1))
done

clean() { rm -f "$work/out/"*; sync; }
ours() { "$CLI" decode --no-settings -q -d "$work/out" "$work/enc/"*.uue; }
xargs8() {
    ls "$work/enc/"*.uue | xargs -P8 -n1 "$CLI" decode --no-settings -q -j 1 -d "$work/out"
}
onecore() { "$CLI" decode --no-settings -q -j 1 -d "$work/out" "$work/enc/"*.uue; }

echo "many inputs: $FILES files of $MIB MiB, $(nproc) processors"
paired "$ROUNDS" "against xargs -P8" clean ours xargs8
verdict "against xargs -P8" 1.20
paired "$ROUNDS" "against -j 1" clean ours onecore
verdict "against -j 1" 0.30
clean
ours
[ "$(ls "$work/out" | wc -l)" -eq "$FILES" ] || echo "manyinputs: not every file was decoded"
