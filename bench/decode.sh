#!/bin/sh
# Decoding speed against copying: a 256 MiB random file is encoded with the
# console program, then decoded into a folder and its encoded text copied
# with cp into the same folder, paired and interleaved (lib/paired.sh); the
# goal is a decode within 1.1 times the copy. Also the decoder's peak
# memory. Reports only, never fails.
set -eu

BUILD=${BUILD:-build-bench}
CLI="$BUILD/zoltwork-cli"
MIB=${DECODE_BENCH_MIB:-256}
ROUNDS=${ROUNDS:-9}
GOAL=1.10
[ -x "$CLI" ] || { echo "decode.sh: $CLI not found" >&2; exit 1; }
. "$(dirname "$0")/lib/paired.sh"
. "$(dirname "$0")/lib/workloads.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/zolt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/enc" "$work/out"
export XDG_CONFIG_HOME="$work/config"

random_file "$work/rand.bin" "$MIB"
"$CLI" encode --no-settings -o "$work/enc" "$work/rand.bin" >/dev/null

clean() { rm -f "$work/out/rand.bin" "$work/out/copy.uue"; sync; }
ours() { decode_big "$CLI" "$work/out" "$work/enc/rand.bin.uue"; }
peer() { cp "$work/enc/rand.bin.uue" "$work/out/copy.uue"; }

echo "decode: ${MIB} MiB file, $(stat -c %s "$work/enc/rand.bin.uue") bytes of encoded text; peer: cp of that text"
paired "$ROUNDS" decode clean ours peer
verdict decode "$GOAL"
clean
if [ -x /usr/bin/time ] && /usr/bin/time -f %M true >/dev/null 2>&1; then
    /usr/bin/time -f %M -o "$work/rss" "$CLI" decode --no-settings -q -o "$work/out" "$work/enc/rand.bin.uue"
    echo "decode: max RSS $(cat "$work/rss") KiB"
else
    ours
fi
cmp -s "$work/rand.bin" "$work/out/rand.bin" || echo "decode: the decoded file differs from the original"
