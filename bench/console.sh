#!/bin/sh
# The console program against two yardsticks:
#  - many small files: 1000 files of 2000 bytes encoded by one command line,
#    against one Python process that encodes the same files with
#    binascii.b2a_uu (goal: at most 0.7 times the Python loop);
#  - big files: a 256 MiB encode and decode against the program as it was at
#    commit 705d7c4, run in pairs (goal: within 5%).
# Best of several runs each. Reports the figures; a ratio over the goal is
# reported, not failed.
set -eu

BUILD=${BUILD:-build-bench}
CLI="$BUILD/zoltwork-cli"
RUNS=${RUNS:-5}
# The big files' times are short: more pairs keep the noise below the goal.
PAIRS=${PAIRS:-9}
MIB=${CONSOLE_BENCH_MIB:-256}
BASE_COMMIT=705d7c4
[ -x "$CLI" ] || { echo "console.sh: $CLI not found" >&2; exit 1; }
CLI=$(cd "$(dirname "$CLI")" && pwd)/$(basename "$CLI")

work=$(mktemp -d "${TMPDIR:-/tmp}/zolt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
export XDG_CONFIG_HOME="$work/config"

now() { date +%s%N; }
# The best (smallest) of a list of nanosecond figures.
best() { printf '%s\n' "$@" | sort -n | head -n 1; }

# ---- many small files ------------------------------------------------------
mkdir "$work/small" "$work/out-cli" "$work/out-py"
python3 - "$work/small" <<'PY'
import os, sys
for i in range(1000):
    with open(os.path.join(sys.argv[1], "f%04d.bin" % i), "wb") as f:
        f.write(os.urandom(2000))
PY
cat > "$work/encode.py" <<'PY'
import binascii, os, sys
out = sys.argv[1]
for path in sys.argv[2:]:
    name = os.path.basename(path)
    with open(path, "rb") as f:
        data = f.read()
    lines = [b"begin 600 " + name.encode() + b"\r\n"]
    for i in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[i:i + 45], backtick=True)[:-1] + b"\r\n")
    lines.append(b"`\r\nend\r\nsize %d\r\n" % len(data))
    with open(os.path.join(out, name + ".uue"), "wb") as f:
        f.write(b"".join(lines))
PY

cli_times=
py_times=
i=0
while [ $i -lt "$RUNS" ]; do
    rm -f "$work"/out-cli/* "$work"/out-py/*
    start=$(now)
    (cd "$work/small" && "$CLI" encode --no-settings --no-table -q -o "$work/out-cli" f*.bin)
    cli_times="$cli_times $(( $(now) - start ))"
    start=$(now)
    (cd "$work/small" && python3 "$work/encode.py" "$work/out-py" f*.bin)
    py_times="$py_times $(( $(now) - start ))"
    i=$((i + 1))
done
# shellcheck disable=SC2086
best_cli=$(best $cli_times)
# shellcheck disable=SC2086
best_py=$(best $py_times)
count=$(ls "$work/out-cli" | wc -l)
awk -v cli="$best_cli" -v py="$best_py" -v runs="$RUNS" -v count="$count" 'BEGIN {
    ratio = cli / py
    printf "console: 1000 files of 2000 bytes on one command line, best of %d runs each\n", runs
    printf "  zoltwork-cli encode   %.3f s  (%d files written)\n", cli / 1e9, count
    printf "  Python b2a_uu loop    %.3f s\n", py / 1e9
    printf "  ratio                 %.2f  (goal: at most 0.70) %s\n", ratio, ratio <= 0.70 ? "ok" : "OVER"
}'

# ---- big files against the baseline -----------------------------------------
# The baseline is built once from the repository's history and kept beside
# the bench build.
root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel 2>/dev/null || true)
base_build="$BUILD/baseline-$BASE_COMMIT"
if [ ! -x "$base_build/zoltwork-cli" ]; then
    if [ -z "$root" ] || ! git -C "$root" cat-file -e "$BASE_COMMIT^{commit}" 2>/dev/null; then
        echo "console: no commit $BASE_COMMIT in this checkout; big-file comparison skipped"
        exit 0
    fi
    mkdir -p "$base_build/src"
    git -C "$root" archive "$BASE_COMMIT" | tar -x -C "$base_build/src"
    cmake -S "$base_build/src" -B "$base_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DZOLT_TESTS=OFF -DZOLT_BENCH=OFF >/dev/null
    cmake --build "$base_build" --target zoltwork-cli >/dev/null
fi
BASE=$(cd "$base_build" && pwd)/zoltwork-cli

mkdir "$work/big" "$work/enc-new" "$work/enc-base" "$work/dec-new" "$work/dec-base"
head -c "$((MIB * 1024 * 1024))" /dev/urandom > "$work/big/big.bin"
"$CLI" encode --no-settings -q -o "$work/big" "$work/big/big.bin"
text=$(ls "$work"/big/*.uue)

enc_new=; enc_base=; dec_new=; dec_base=
i=0
while [ $i -lt "$PAIRS" ]; do
    rm -f "$work"/enc-new/* "$work"/enc-base/* "$work"/dec-new/* "$work"/dec-base/*
    # Each pair runs the two in turn, the order swapped every round.
    for which in base new; do
        [ $((i % 2)) -eq 1 ] && which=$( [ "$which" = base ] && echo new || echo base )
        program=$CLI; [ "$which" = base ] && program=$BASE
        sync
        start=$(now)
        "$program" encode --no-settings -o "$work/enc-$which" "$work/big/big.bin" >/dev/null
        took=$(( $(now) - start ))
        if [ "$which" = base ]; then enc_base="$enc_base $took"; else enc_new="$enc_new $took"; fi
        sync
        start=$(now)
        "$program" decode --no-settings -o "$work/dec-$which" "$text" >/dev/null
        took=$(( $(now) - start ))
        if [ "$which" = base ]; then dec_base="$dec_base $took"; else dec_new="$dec_new $took"; fi
    done
    cmp -s "$work/big/big.bin" "$work/dec-new/big.bin" || echo "console: the decoded file differs from the original"
    i=$((i + 1))
done
# shellcheck disable=SC2086
awk -v en="$(best $enc_new)" -v eb="$(best $enc_base)" -v dn="$(best $dec_new)" -v db="$(best $dec_base)" \
    -v mib="$MIB" -v runs="$PAIRS" -v commit="$BASE_COMMIT" 'BEGIN {
    printf "console: %d MiB against commit %s, %d pairs, best of each\n", mib, commit, runs
    printf "  encode  %.3f s, was %.3f s: ratio %.3f (goal: at most 1.05) %s\n", en / 1e9, eb / 1e9, en / eb, en / eb <= 1.05 ? "ok" : "OVER"
    printf "  decode  %.3f s, was %.3f s: ratio %.3f (goal: at most 1.05) %s\n", dn / 1e9, db / 1e9, dn / db, dn / db <= 1.05 ? "ok" : "OVER"
}'
