#!/bin/sh
# Many small encodes in one command: 1000 files of 3000 random bytes encoded
# by one zoltwork-cli run against a one-process Python loop over
# binascii.b2a_uu that writes the same texts (open, write, close each),
# paired and interleaved; and the system calls of one encoded file, counted
# with strace when it is there. Reports only, never fails.
set -eu

BUILD=${BUILD:-build-bench}
CLI="$BUILD/zoltwork-cli"
ROUNDS=${ROUNDS:-11}
FILES=${SMALL_FILES:-1000}
GOAL=0.70
[ -x "$CLI" ] || { echo "smallencode.sh: $CLI not found" >&2; exit 1; }
command -v python3 >/dev/null || { echo "smallencode: no python3, nothing measured"; exit 0; }
# The interpreter itself, not a wrapper script that finds it.
PYTHON=$(python3 -c 'import sys; print(sys.executable)')
. "$(dirname "$0")/lib/paired.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/zolt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
export XDG_CONFIG_HOME="$work/config"
mkdir "$work/in" "$work/out"
python3 - "$work/in" "$FILES" <<'PY'
import os, sys
for i in range(int(sys.argv[2])):
    with open(os.path.join(sys.argv[1], "f%04d.bin" % i), "wb") as f:
        f.write(os.urandom(3000))
PY
cat >"$work/loop.py" <<'PY'
import binascii, os, sys
src, dst = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(src)):
    with open(os.path.join(src, name), "rb") as f:
        data = f.read()
    # The table and begin line that the console writes by default.
    table = bytes([0x60]) + bytes(range(0x21, 0x60))
    lines = [b"table\r\n" + table[:32] + b"\r\n" + table[32:] + b"\r\n",
             b"begin 600 " + name.encode() + b"\r\n"]
    for at in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[at:at + 45], backtick=True)[:-1] + b"\r\n")
    lines.append(b"`\r\nend\r\n")
    with open(os.path.join(dst, name + ".uue"), "wb") as f:
        f.write(b"".join(lines))
PY

clean() { rm -rf "$work/out"; mkdir "$work/out"; }
ours() { "$CLI" encode --no-settings -q -d "$work/out" "$work"/in/*.bin; }
peer() { "$PYTHON" "$work/loop.py" "$work/in" "$work/out"; }

paired "$ROUNDS" smallencode clean ours peer
verdict smallencode "$GOAL"

if command -v strace >/dev/null; then
    clean
    strace -f -c -o "$work/calls" "$CLI" encode --no-settings -q -d "$work/out" "$work"/in/*.bin >/dev/null
    awk -v files="$FILES" '$NF == "total" { printf "smallencode: %.1f system calls a file (strace -c -f)\n", $(NF - 2) / files }' "$work/calls"
fi
