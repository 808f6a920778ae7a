#!/usr/bin/env bash
# Whole-program benchmark of tabfun1: a grid of about a million points
# written to a file, beside
#   - the floor of the whole job (tabfun1_floor): the same x87 walk over the
#     bare C library functions, writing the same number of bytes in the same
#     1024-byte blocks, each row a fixed text;
#   - the same walk through the support layer with no output (tabfun1_walk);
# and the peak memory of a 4-row and of the million-row grid.
#   bench/tabfun1_whole.sh [build directory, default build/ci] [rounds, default 9]
# (a build with the benchmarks, as the ci preset makes)
# The grid is 0 80 0.08 by 0 10 0.01 (1001 x 1001 rows); x above about 88.7
# would overflow exp(x) + cos(x) in single precision and stop the program.
# The commands run in turn, round by round, so a drift of the machine's speed
# hits them alike; tabfun1 and the floor swap places every round, and the
# file system is synced before each run, so neither meets the other's
# writeback more often. The ratio to the floor is the median of the rounds'
# ratios. Pin the whole script (taskset -c N) for steadier figures on a
# shared machine.
set -euo pipefail
build=${1:-build/ci}
rounds=${2:-9}
tabfun1=$build/tabfun1/tabfun1
floor=$build/bench/tabfun1_floor
walk=$build/bench/tabfun1_walk
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '0 80 0.08\n0 10 0.01\n' >"$dir/grid"
printf '0 1 1\n0 1 1\n' >"$dir/small"

# Runs a command once with the grid on standard input; prints its wall time
# in seconds and its peak resident size in KiB.
run() {
  local input=$1 start end
  shift
  sync
  start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$dir/peak" "$@" <"$input" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v m="$(tail -n 1 "$dir/peak")" 'BEGIN{printf "%.4f %d\n", e - s, m}'
}

median() { sort -g | awk '{v[NR] = $1} END{print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One warm-up round, not counted: the files exist and the caches are warm.
run "$dir/grid" "$tabfun1" "$dir/rows.txt" >/dev/null
run "$dir/grid" "$floor" "$dir/floor.txt" >/dev/null
run "$dir/grid" "$walk" >/dev/null
if ! cmp -s <(wc -c <"$dir/rows.txt") <(wc -c <"$dir/floor.txt"); then
  echo "tabfun1 and the floor wrote different amounts" >&2
  exit 1
fi

: >"$dir/rounds"
peak_whole=0
for ((i = 0; i < rounds; ++i)); do
  if ((i % 2 == 0)); then
    read -r t_whole m <<<"$(run "$dir/grid" "$tabfun1" "$dir/rows.txt")"
    read -r t_floor _ <<<"$(run "$dir/grid" "$floor" "$dir/floor.txt")"
  else
    read -r t_floor _ <<<"$(run "$dir/grid" "$floor" "$dir/floor.txt")"
    read -r t_whole m <<<"$(run "$dir/grid" "$tabfun1" "$dir/rows.txt")"
  fi
  ((m > peak_whole)) && peak_whole=$m
  read -r t_walk _ <<<"$(run "$dir/grid" "$walk")"
  echo "$t_whole $t_floor $t_walk" >>"$dir/rounds"
done
peak_small=0
for _ in 1 2 3; do
  read -r _ m <<<"$(run "$dir/small" "$tabfun1" "$dir/small.txt")"
  ((m > peak_small)) && peak_small=$m
done

rows=$(($(wc -c <"$dir/rows.txt") / 58))
t_whole=$(awk '{print $1}' "$dir/rounds" | median)
t_floor=$(awk '{print $2}' "$dir/rounds" | median)
t_walk=$(awk '{print $3}' "$dir/rounds" | median)
r_floor=$(awk '{print $1 / $2}' "$dir/rounds" | median)
r_walk=$(awk '{print $1 / $3}' "$dir/rounds" | median)
spread=$(awk '{print $1 / $2}' "$dir/rounds" | sort -g | awk 'NR == 1{lo = $1} {hi = $1} END{printf "%.2f to %.2f", lo, hi}')

echo "rows written:             $rows"
echo "rounds:                   $rounds"
echo "tabfun1, whole program:   ${t_whole} s median, $(awk "BEGIN{printf \"%.0f\", $rows/$t_whole}") rows/s"
echo "floor of the whole job:   ${t_floor} s median"
echo "walk without output:      ${t_walk} s median"
echo "ratio whole / floor:      $(awk "BEGIN{printf \"%.2f\", $r_floor}") (median of rounds; $spread)"
echo "ratio whole / walk:       $(awk "BEGIN{printf \"%.2f\", $r_walk}")"
echo "peak memory, 4 rows:      ${peak_small} KiB"
echo "peak memory, $rows rows: ${peak_whole} KiB"
