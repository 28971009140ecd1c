#!/bin/sh
# yEnc decoding speed: a 256 MiB random file as a single-part yEnc text
# (line=128, crc32=), decoded by the console program from the page cache into
# tmpfs with every check on (sizes and CRC), three rounds; the best counts.
# The goal is at least 2 GB/s of input. For reference, the same text copied
# into the same folder, the decoded size written there from memory (what
# writing the output alone costs: a bound on any decode) and the decode into /dev/null
# (the decoder alone). Reports only, never fails.
set -eu

BUILD=${BUILD:-build-bench}
CLI="$BUILD/zoltwork-cli"
MIB=${YENC_BENCH_MIB:-256}
ROUNDS=3
HERE=$(dirname "$0")

# tmpfs where there is one: reading and writing then never wait for a disk.
place=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && place=/dev/shm
work=$(mktemp -d "$place/zolt-bench-yenc-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/out"
export XDG_CONFIG_HOME="$work/config"

head -c "$((MIB * 1024 * 1024))" /dev/urandom >"$work/rand.bin"
python3 "$HERE/yencinput.py" "$work/rand.bin" rand.bin 128 >"$work/rand.yenc"
cat "$work/rand.yenc" >/dev/null

# Seconds (wall clock, to the millisecond) and maximum resident size (KiB)
# of one command, as "S KIB".
measure() {
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 ))" "$(cat "$work/time")" | awk '{printf "%.3f %s\n", $1 / 1000, $2}'
}

encoded=$(stat -c %s "$work/rand.yenc")
best=
rss=
round=1
while [ "$round" -le "$ROUNDS" ]; do
    rm -f "$work/out/rand.bin"
    set -- $(measure "$CLI" decode --no-settings --checksums -o "$work/out" "$work/rand.yenc")
    seconds=$1
    rss=$2
    cmp -s "$work/rand.bin" "$work/out/rand.bin" || echo "yenc: the decoded file differs from the original"
    echo "$encoded $seconds $rss" | awk -v r="$round" \
        '{printf "yenc round %d: %.3fs, %.2f GB/s of input (max RSS %s KiB)\n", r, $2, $1 / $2 / 1e9, $3}'
    best=$(echo "${best:-$seconds} $seconds" | awk '{print ($2 < $1) ? $2 : $1}')
    round=$((round + 1))
done

# The best of three rounds of a command, in seconds.
best_of() {
    b=
    for r in 1 2 3; do
        rm -f "$work/out/copy.yenc"
        result=$(measure "$@")
        s=${result%% *}
        b=$(echo "${b:-$s} $s" | awk '{print ($2 < $1) ? $2 : $1}')
    done
    echo "$b"
}
copy=$(best_of cp "$work/rand.yenc" "$work/out/copy.yenc")
# Writing the decoded file's size alone, 1 MiB a write from memory with
# nothing read or decoded, timed inside the process: no decode into this
# folder can be faster.
floor=$(for r in 1 2 3; do
    rm -f "$work/out/copy.yenc"
    python3 -c '
import os, sys, time
size, path = int(sys.argv[1]), sys.argv[2]
block = os.urandom(1 << 20)
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
start = time.perf_counter()
for _ in range(size >> 20):
    os.write(fd, block)
os.close(fd)
print("%.3f" % (time.perf_counter() - start))' "$((MIB * 1024 * 1024))" "$work/out/copy.yenc"
done | sort -n | head -n 1)
alone=$(best_of sh -c '"$0" decode --no-settings --checksums -o - "$1" 2>/dev/null' "$CLI" "$work/rand.yenc")

echo "yenc: ${MIB} MiB file, ${encoded} bytes of yEnc text in $place"
echo "$encoded $copy $alone" | awk '{
    printf "yenc: for reference, cp of the text into the same folder %.3fs (%.2f GB/s), ", $2, $1 / $2 / 1e9;
    printf "the decode into /dev/null %.3fs (%.2f GB/s)\n", $3, $1 / $3 / 1e9
}'
echo "$encoded $floor" | awk -v mib="$MIB" '{
    printf "yenc: writing %d MiB alone (1 MiB a write from memory) takes %.3fs: at most %.2f GB/s of input for any decode into this folder\n", mib, $2, $1 / $2 / 1e9
}'
echo "$encoded $best $rss" | awk '{
    if ($2 > 0) printf "yenc: best %.3fs, %.2f GB/s of input (goal: at least 2 GB/s), max RSS %s KiB\n", $2, $1 / $2 / 1e9, $3;
    else print "yenc: too fast to measure"
}'
