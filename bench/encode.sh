#!/bin/sh
# zoltwork-cli encode of a 256 MiB random file against cp of its encoded text
# into the same folder, measured side by side (best of several runs each),
# and the encoder's peak memory for a small and a large input. Reports the
# figures; a ratio over the goal is reported, not failed.
set -e

BUILD=${BUILD:-build-bench}
CLI="$BUILD/zoltwork-cli"
RUNS=${RUNS:-5}
GOAL=1.30
[ -x "$CLI" ] || { echo "encode.sh: $CLI not found" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zolt-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM

now() { date +%s%N; }

# Peak memory in KiB of one command: GNU time when present, else a wrapper
# that reads the child's rusage.
if [ -x /usr/bin/time ] && /usr/bin/time -f %M true >/dev/null 2>&1; then
    peak_kib() { /usr/bin/time -f %M -o "$WORK/rss" "$@" >/dev/null && cat "$WORK/rss"; }
else
    cat > "$WORK/peak.cpp" <<'CPP'
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int, char** argv)
{
    pid_t child = fork();
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    wait4(child, &status, 0, &usage);
    printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
CPP
    c++ -O1 -o "$WORK/peak" "$WORK/peak.cpp"
    peak_kib() { "$WORK/peak" "$@" 2>/dev/null | tail -n 1; }
fi

encode() { "$CLI" encode --no-settings --table --size --backquote -o "$WORK" "$1" >/dev/null; }

head -c 268435456 /dev/urandom > "$WORK/input.bin"
head -c 16777216 /dev/urandom > "$WORK/small.bin"
encode "$WORK/input.bin"

best_encode=0
best_copy=0
i=0
while [ $i -lt "$RUNS" ]; do
    rm -f "$WORK/input.bin.uue" "$WORK/copy.uue"
    sync
    start=$(now)
    encode "$WORK/input.bin"
    took=$(( $(now) - start ))
    [ $best_encode -eq 0 ] || [ $took -lt $best_encode ] && best_encode=$took

    sync
    start=$(now)
    cp "$WORK/input.bin.uue" "$WORK/copy.uue"
    took=$(( $(now) - start ))
    [ $best_copy -eq 0 ] || [ $took -lt $best_copy ] && best_copy=$took
    i=$((i + 1))
done

rm -f "$WORK/input.bin.uue" "$WORK/small.bin.uue"
rss_large=$(peak_kib "$CLI" encode --no-settings -o "$WORK" "$WORK/input.bin")
rss_small=$(peak_kib "$CLI" encode --no-settings -o "$WORK" "$WORK/small.bin")

awk -v enc="$best_encode" -v cp="$best_copy" -v goal="$GOAL" -v runs="$RUNS" \
    -v large="$rss_large" -v small="$rss_small" 'BEGIN {
    ratio = enc / cp
    printf "encode: 256 MiB of random bytes, best of %d runs each\n", runs
    printf "  zoltwork-cli encode   %.3f s  (%.2f GB/s of input)\n", enc / 1e9, 268435456 / enc
    printf "  cp of the result      %.3f s\n", cp / 1e9
    printf "  ratio                 %.2f  (goal: at most %.2f) %s\n", ratio, goal, ratio <= goal ? "ok" : "OVER"
    printf "  max RSS               %.1f MiB (16 MiB input: %.1f MiB)\n", large / 1024, small / 1024
}'
