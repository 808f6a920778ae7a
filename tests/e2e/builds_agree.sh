#!/usr/bin/env bash
# The programs of two builds, byte for byte on the same runs: standard
# output, standard error, the status and every file a run leaves. The
# reference is an x87 build on this machine; the other is the software-type
# build beside it, or a build for another machine run through its emulator.
# The runs: the table in agree_runs.txt, then tabfun1 at large x (up to 2^27
# and on into the partial loss), where the row is x sin(x)^5: one x and one
# y with x + y = 8 each.
#   builds_agree.sh RUNS REFERENCE_BUILD_DIR BUILD_DIR [EMULATOR WORD...]
# Exits 77 (a skip) when the reference build's programs are not there.
set -euo pipefail
runs=$1
for p in tabfun1 tabfun2 matrix4; do
  if [ ! -x "$2/$p/$p" ]; then
    echo "no reference build's $p at $2: skipped"
    exit 77
  fi
done
reference=$(cd "$2" && pwd)
build=$(cd "$3" && pwd)
shift 3
emulator=("$@")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Every run starts as ./PROGRAM in a folder of its own, so that a program
# that names itself does so alike, and with the same environment.
sessions=0
compare() {
  local program=$1 arguments=$2 input=$3 environment=$4 side root status
  local -a launch
  for side in reference build; do
    root=$reference
    launch=()
    if [ "$side" = build ]; then
      root=$build
      launch=("${emulator[@]}")
    fi
    rm -rf "${dir:?}/$side"
    mkdir -p "$dir/$side/run"
    ln -s "$root/$program/$program" "$dir/$side/run/$program"
    status=0
    # shellcheck disable=SC2086  # the arguments and the environment are words
    (cd "$dir/$side/run" && printf '%b' "$input" |
      env -u NO87 LC_ALL=C NUMCON_CHARSET=CP866 $environment "${launch[@]}" "./$program" \
        $arguments >../out 2>../err) || status=$?
    echo "$status" >"$dir/$side/status"
    rm "$dir/$side/run/$program"
  done
  if ! diff -r "$dir/reference" "$dir/build" >"$dir/diff" 2>&1; then
    echo "$program $arguments with input '$input' $environment: the builds differ" >&2
    head -c 2000 "$dir/diff" >&2
    exit 1
  fi
  sessions=$((sessions + 1))
}

trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  printf '%s' "${s%"${s##*[![:space:]]}"}"
}

while IFS= read -r line || [ -n "$line" ]; do
  case $line in '' | '#'*) continue ;; esac
  IFS='|' read -r program arguments input environment <<<"$line"
  compare "$(trim "$program")" "$(trim "$arguments")" "$(trim "$input")" "$(trim "$environment")"
done <"$runs"

# x a multiple of 8, so that 8 - x is a single too: below 2^27, on a
# geometric walk, and 2^27 itself.
x=1024
while [ "$x" -le 134217728 ]; do
  compare tabfun1 unit1 "$x $x 1\n$((8 - x)) $((8 - x)) 1\n" ""
  x=$(((x * 17 / 16 + 7) / 8 * 8))
done
compare tabfun1 unit1 '134217728 134217728 1\n-134217720 -134217720 1\n' ""
echo "$sessions sessions: the same bytes"
