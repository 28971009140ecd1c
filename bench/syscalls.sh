#!/bin/sh
# The system calls of one decoded section when nothing exists under the
# names (goal: at most 10): strace -c -f of the console's decode of 1,000
# and of 2,000 sections of 512 bytes into a fresh folder, the difference
# divided by 1,000, so that what every run costs once is not counted.
# Reports; never fails the build on a missed goal.
set -e
BUILD=$(cd "${BUILD:-build}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
command -v strace >/dev/null || { echo "syscalls: strace is missing (scripts/bootstrap installs it)"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"

# strace -c: the calls are the fourth column, the name the last.
count() {
    python3 "$HERE/sectionsinput.py" "$1" >"$work/in.uue"
    rm -rf "$work/out" && mkdir "$work/out"
    strace -c -f -o "$work/count.$1" "$BUILD/zoltwork-cli" decode --no-settings -q -o "$work/out" "$work/in.uue" || true
    [ -f "$work/out/s$(($1 - 1)).bin" ] || { echo "syscalls: the decode wrote no files"; exit 1; }
}
count 1000
count 2000
awk 'FNR == 1 { file++ } $1 ~ /^[0-9.]+$/ && $NF != "total" { calls[$NF] += (file == 1 ? -$4 : $4) }
     $NF == "total" { total += (file == 1 ? -$4 : $4) }
     END {
         for (name in calls) if (calls[name] >= 500) each = each sprintf(" %s %.2f", name, calls[name] / 1000)
         printf "syscalls: %.2f system calls per decoded section (goal <= 10):%s\n", total / 1000, each
     }' "$work/count.1000" "$work/count.2000"
