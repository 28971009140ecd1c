#!/bin/sh
# zoltwork-cli encode of a 256 MiB random file against cp of that input
# into the same folder, paired and interleaved (lib/paired.sh); the goal is
# an encode within 0.8 times the copy. Also the encoder's peak memory for a
# small and a large input. Reports the figures; a ratio over the goal is
# reported, not failed.
set -e

BUILD=${BUILD:-build-bench}
CLI="$BUILD/zoltwork-cli"
ROUNDS=${ROUNDS:-9}
GOAL=0.80
[ -x "$CLI" ] || { echo "encode.sh: $CLI not found" >&2; exit 1; }
. "$(dirname "$0")/lib/paired.sh"
. "$(dirname "$0")/lib/workloads.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zolt-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM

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

encode() { encode_big "$CLI" "$WORK" "$1"; }

random_file "$WORK/input.bin" 256
random_file "$WORK/small.bin" 16

clean() { rm -f "$WORK/input.bin.uue" "$WORK/copy.bin"; sync; }
ours() { encode "$WORK/input.bin"; }
peer() { cp "$WORK/input.bin" "$WORK/copy.bin"; }
paired "$ROUNDS" encode clean ours peer
verdict encode "$GOAL"

rm -f "$WORK/input.bin.uue" "$WORK/small.bin.uue"
rss_large=$(peak_kib "$CLI" encode --no-settings -o "$WORK" "$WORK/input.bin")
rss_small=$(peak_kib "$CLI" encode --no-settings -o "$WORK" "$WORK/small.bin")

awk -v large="$rss_large" -v small="$rss_small" 'BEGIN {
    printf "encode: max RSS %.1f MiB (16 MiB input: %.1f MiB)\n", large / 1024, small / 1024
}'
