# Paired, interleaved timing for the bench scripts (sourced, not run): each
# round times both commands of a pair back to back, the order alternating
# from round to round, so that a busy machine slows both alike; the figure
# of a round is the ratio of its two times, and the rounds are summed up as
# the minimum, median and maximum of those ratios.

now_ns() { date +%s%N; }

# Seconds that a shell function (with its arguments) takes.
time_of() {
    start=$(now_ns)
    "$@" >/dev/null
    echo "$start $(now_ns)" | awk '{printf "%.4f\n", ($2 - $1) / 1e9}'
}

# paired ROUNDS NAME SETUP OURS PEER: SETUP runs before each timed command;
# prints each round's times and ratio, then "NAME: ratio min/median/max".
# The ratios are left in $PAIRED_RATIOS, the median in $PAIRED_MEDIAN.
paired() {
    rounds=$1 name=$2 setup=$3 ours=$4 peer=$5
    PAIRED_RATIOS=
    round=1
    while [ "$round" -le "$rounds" ]; do
        if [ $((round % 2)) -eq 1 ]; then
            $setup; a=$(time_of $ours)
            $setup; b=$(time_of $peer)
        else
            $setup; b=$(time_of $peer)
            $setup; a=$(time_of $ours)
        fi
        ratio=$(echo "$a $b" | awk '{printf "%.3f", $1 / $2}')
        echo "$name round $round: ours ${a}s, peer ${b}s, ratio $ratio"
        PAIRED_RATIOS="$PAIRED_RATIOS $ratio"
        round=$((round + 1))
    done
    set -- $(echo $PAIRED_RATIOS | tr ' ' '\n' | sort -n | awk '
        { r[NR] = $1 }
        END { m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2; printf "%.3f %.3f %.3f\n", r[1], m, r[NR] }')
    PAIRED_MEDIAN=$2
    echo "$name: ratio min $1, median $2, max $3 over $rounds pairs"
}

# verdict NAME GOAL: the median against the goal (reported, never failed).
verdict() {
    echo "$PAIRED_MEDIAN $2" | awk -v name="$1" '{
        printf "%s: median ratio %.2f (goal: at most %.2f) %s\n", name, $1, $2, $1 <= $2 ? "ok" : "OVER" }'
}
