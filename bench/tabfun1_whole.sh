#!/usr/bin/env bash
# Whole-program benchmark of tabfun1: a grid of about a million points
# written to a file, beside the same walk with no output, and the peak memory
# of a 4-row and of the million-row grid.
#   bench/tabfun1_whole.sh [build directory, default build/release]
# The grid is 0 80 0.08 by 0 10 0.01 (1001 x 1001 rows); x above about 88.7
# would overflow exp(x) + cos(x) in single precision and stop the program.
set -euo pipefail
build=${1:-build/release}
tabfun1=$build/tabfun1/tabfun1
walk=$build/bench/tabfun1_walk
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
grid=$'0 80 0.08\n0 10 0.01\n'
small=$'0 1 1\n0 1 1\n'

# Runs a command 5 times; prints the median wall time in seconds and the
# largest peak resident size in KiB.
measure() {
  local times=() peak=0
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f '%e %M' -o "$dir/time" "$@" >/dev/null 2>&1 || true
    read -r t m <"$dir/time"
    times+=("$t")
    ((m > peak)) && peak=$m
  done
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)" "$peak"
}

read -r t_whole m_whole < <(measure sh -c "printf '%s' '$grid' | $tabfun1 $dir/rows.txt")
read -r t_walk m_walk < <(measure sh -c "printf '%s' '$grid' | $walk")
read -r _ m_small < <(measure sh -c "printf '%s' '$small' | $tabfun1 $dir/small.txt")
rows=$(($(wc -c <"$dir/rows.txt") / 58))

echo "rows written:             $rows"
echo "tabfun1, whole program:   ${t_whole} s median, $(awk "BEGIN{printf \"%.0f\", $rows/$t_whole}") rows/s"
echo "walk without output:      ${t_walk} s median"
echo "ratio whole / walk:       $(awk "BEGIN{printf \"%.2f\", $t_whole/$t_walk}")"
echo "peak memory, 4 rows:      ${m_small} KiB"
echo "peak memory, $rows rows: ${m_whole} KiB"
