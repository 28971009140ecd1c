#!/bin/sh
# This tree's build against another build of the program, BASELINE_BUILD (a
# build folder holding zoltwork-cli and zoltwork, such as the program before
# a round of speed work): the same whole-process runs of both, paired and
# interleaved (lib/paired.sh), ROUNDS pairs of each workload; the figure is
# ours / the baseline's as min / median / max, and the goal is a median of
# at most 1.03 (no more than 3% slower). The workloads are those of the
# other scripts (lib/workloads.sh):
#  - encode of a 256 MiB random file (encode.sh), into a folder on disk and
#    into tmpfs, the input beside it;
#  - decode of its 358 MiB of text (decode.sh), on disk and in tmpfs;
#  - a 64 MiB file in 1000 parts decoded as one set in a shuffled order
#    (parts.sh), in tmpfs; and again with ours on one thread (-j 1), as
#    a build without -j decodes a set;
#  - 100,000 sections of three bytes (sections.sh) decoded by the window
#    program from its command line, shown on Qt's offscreen platform, and by
#    the console program, into a folder on disk.
# Only options that both builds know are passed. Without BASELINE_BUILD it
# says how to run it and measures nothing. Reports only, never fails.
set -eu

BUILD=${BUILD:-build-bench}
ROUNDS=${ROUNDS:-9}
MIB=${AGAINST_BENCH_MIB:-256}
PARTS_MIB=${AGAINST_BENCH_PARTS_MIB:-64}
PARTS=1000
SECTIONS=100000
GOAL=1.03
if [ -z "${BASELINE_BUILD:-}" ]; then
    echo "against: skipped; to compare with another build: BASELINE_BUILD=FOLDER sh bench/against.sh"
    exit 0
fi
for program in zoltwork-cli zoltwork; do
    for folder in "$BUILD" "$BASELINE_BUILD"; do
        [ -x "$folder/$program" ] || { echo "against.sh: $folder/$program not found" >&2; exit 1; }
    done
done
OURS=$(cd "$BUILD" && pwd)
BASE=$(cd "$BASELINE_BUILD" && pwd)
HERE=$(dirname "$0")
. "$HERE/lib/paired.sh"
. "$HERE/lib/workloads.sh"

# A folder in the temporary folder, on disk as a rule, and one on tmpfs,
# where reading and writing never wait for a disk; each figure names which
# it was.
disk=$(mktemp -d "${TMPDIR:-/tmp}/zolt-against-XXXXXX")
shm=$disk
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    shm=$(mktemp -d /dev/shm/zolt-against-XXXXXX)
fi
trap 'rm -rf "$disk" "$shm"' EXIT INT TERM
export XDG_CONFIG_HOME="$disk/config"
export XDG_RUNTIME_DIR="$disk/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The workload in $workload, in the folder $place, run by the build in $1
# ($2: ours or base).
run() {
    case $workload in
        encode) encode_big "$1/zoltwork-cli" "$place/out" "$place/rand.bin" ;;
        decode) decode_big "$1/zoltwork-cli" "$place/out" "$place/rand.bin.uue" ;;
        parts) decode_set "$1/zoltwork-cli" "$place/out" "$place/shuffled" ;;
        # Ours on one thread, as the baseline decodes a set.
        parts1)
            if [ "$2" = ours ]; then
                decode_set "$1/zoltwork-cli" "$place/out" "$place/shuffled" -j 1
            else
                decode_set "$1/zoltwork-cli" "$place/out" "$place/shuffled"
            fi
            ;;
        window) window_decode "$1/zoltwork" "$place/sections.uue" ;;
        console) "$1/zoltwork-cli" decode --no-settings -o "$place/out" "$place/sections.uue" >/dev/null ;;
    esac
}
clean() { rm -rf "$place/out"; mkdir "$place/out"; sync; }
ours() { run "$OURS" ours; }
base() { run "$BASE" base; }

# check NAME FILE...: each FILE is the same as the one in the output folder
# of that name; says which is not.
check() {
    name=$1
    shift
    for file in "$@"; do
        cmp -s "$file" "$place/out/$(basename "$file")" || echo "against: $name: $(basename "$file") differs or is missing"
    done
}

# compare NAME CHECK...: one run of each build, checked (and the page cache
# warmed), then the pairs and the verdict, kept for the summary.
compare() {
    name=$1
    shift
    for build in ours base; do
        clean
        $build || echo "against: $name: the run of $build failed"
        check "$name" "$@"
    done
    paired "$ROUNDS" "$name" clean ours base
    summary="$summary$(verdict "$name" "$GOAL")
"
}

summary=
where() { [ "$(stat -f -c %T "$1")" = tmpfs ] && echo tmpfs || echo disk; }
echo "against: ours $OURS, baseline $BASE, $ROUNDS pairs, $(nproc) processors, load $(cut -d ' ' -f 1-3 /proc/loadavg)"

for place in "$disk" "$shm"; do
    random_file "$place/rand.bin" "$MIB"
    mkdir "$place/enc"
    encode_big "$OURS/zoltwork-cli" "$place/enc" "$place/rand.bin"
    mv "$place/enc/rand.bin.uue" "$place/rand.bin.uue"
    rmdir "$place/enc"
    workload=encode
    compare "encode ${MIB} MiB, $(where "$place")" "$place/rand.bin.uue"
    workload=decode
    compare "decode ${MIB} MiB, $(where "$place")" "$place/rand.bin"
    rm -f "$place/rand.bin" "$place/rand.bin.uue"
    rm -rf "$place/out"
    [ "$shm" != "$disk" ] || break
done

place=$shm
mkdir "$place/parts"
random_file "$place/big.bin" "$PARTS_MIB"
parts_input "$place/big.bin" "$place/parts" "$PARTS"
ls "$place/parts"/part*.txt | shuf >"$place/shuffled"
workload=parts
compare "parts ${PARTS_MIB} MiB in $PARTS, shuffled, $(where "$place")" "$place/big.bin"
workload=parts1
compare "parts ${PARTS_MIB} MiB in $PARTS, shuffled, ours -j 1, $(where "$place")" "$place/big.bin"
rm -rf "$place/parts" "$place/big.bin" "$place/out"

place=$disk
small_sections "$SECTIONS" "$place/sections.uue"
mkdir "$place/want"
printf abc >"$place/want/s$((SECTIONS - 1)).txt"
window_out "$place/out"
workload=window
compare "window, $SECTIONS sections, $(where "$place")" "$place/want/s$((SECTIONS - 1)).txt"
workload=console
compare "console, $SECTIONS sections, $(where "$place")" "$place/want/s$((SECTIONS - 1)).txt"

echo "against: load $(cut -d ' ' -f 1-3 /proc/loadavg) at the end"
printf '%s' "$summary"
