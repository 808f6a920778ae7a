#!/usr/bin/env bash
# The programs of the x87 build and of the software-type build, byte for
# byte on the same sessions: standard output, standard error, the status and
# unit 1's file. The sessions: tabfun1's and tabfun2's million-row grids, and
# tabfun1 at large x (up to 2^27 and on into the partial loss), where the row
# is x sin(x)^5: one x and one y with x + y = 8 each.
#   forms_agree.sh X87_BUILD_DIR SOFT_BUILD_DIR
# Exits 77 (a skip) when the x87 build's programs are not there.
set -euo pipefail
for p in tabfun1 tabfun2; do
  if [ ! -x "$1/$p/$p" ]; then
    echo "no x87 build's $p at $1: skipped"
    exit 77
  fi
done
x87=$(cd "$1" && pwd)
soft=$(cd "$2" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

sessions=0
# Runs one session in both builds and compares everything it left.
compare() {
  local program=$1 input=$2 status
  for build in x87 soft; do
    local root=$x87
    [ "$build" = soft ] && root=$soft
    mkdir -p "$dir/$build"
    rm -f "$dir/$build/unit1"
    status=0
    (cd "$dir/$build" && printf '%b' "$input" | "$root/$program/$program" unit1 >out 2>err) || status=$?
    echo "$status" >"$dir/$build/status"
    [ -e "$dir/$build/unit1" ] || : >"$dir/$build/unit1"
  done
  for f in out err status unit1; do
    if ! cmp -s "$dir/x87/$f" "$dir/soft/$f"; then
      echo "$program with input '$input': the builds differ in $f" >&2
      cmp "$dir/x87/$f" "$dir/soft/$f" | head -1 >&2 || true
      head -c 300 "$dir/x87/$f" "$dir/soft/$f" >&2
      exit 1
    fi
  done
  sessions=$((sessions + 1))
}

compare tabfun1 '0 80 0.08\n0 10 0.01\n'
compare tabfun2 '0.01 10 0.01\n0.01 10 0.01\n'
# x a multiple of 8, so that 8 - x is a single too: below 2^27, on a
# geometric walk, and 2^27 itself.
x=1024
while [ "$x" -le 134217728 ]; do
  compare tabfun1 "$x $x 1\n$((8 - x)) $((8 - x)) 1\n"
  x=$(((x * 17 / 16 + 7) / 8 * 8))
done
compare tabfun1 '134217728 134217728 1\n-134217720 -134217720 1\n'
echo "$sessions sessions: the same bytes"
