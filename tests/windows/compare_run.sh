#!/usr/bin/env bash
# Runs one row of the run table with the Linux programs and with the Windows
# programs under wine, each in a fresh folder, and compares what they leave:
# standard output, standard error, the exit status and every file.
#   compare_run.sh TABLE NAME LINUX_BUILD WINDOWS_BUILD WINE_COMMAND...
# LINUX_BUILD and WINDOWS_BUILD are build folders holding tabfun1/tabfun1,
# tabfun2/tabfun2 and matrix4/matrix4 (with .exe for Windows).
set -uo pipefail
table=$1 name=$2 linux_build=$3 windows_build=$4
shift 4
wine=("$@")

row=$(grep -m1 -E "^$name +\|" "$table") || { echo "no row $name in $table" >&2; exit 2; }
# The fields, separated by "|", blanks around each dropped.
IFS='|' read -r -a fields <<<"$row"
for i in "${!fields[@]}"; do
  f=${fields[$i]}
  f=${f#"${f%%[! ]*}"}
  fields[$i]=${f%"${f##*[! ]}"}
done
program=${fields[1]} arguments=${fields[2]:-} input=${fields[3]:-} setup=${fields[4]:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2059  # the input field is a printf format
printf -- "$input" >"$work/stdin"

# run SIDE COMMAND...: the row's program in folder SIDE/run. The setup may
# set variables of its own for the arguments; the redirections of the
# arguments come after the ones here, so that they can close a stream.
run() {
  local side=$1
  shift
  mkdir -p "$work/$side/run"
  (
    __in=$work/stdin __out=$work/$side/stdout __err=$work/$side/stderr
    cd "$work/$side/run" || exit 99
    eval "$setup"
    eval "exec \"\$@\" <\"\$__in\" >\"\$__out\" 2>\"\$__err\" $arguments"
  )
  echo $? >"$work/$side/status"
}

run linux "$linux_build/$program/$program"
run windows "${wine[@]}" "$windows_build/$program/$program.exe"

# The first difference of two files, with the bytes around it.
show_difference() {
  local what=$1 a=$2 b=$3
  echo "$name: $what differs"
  cmp "$a" "$b" 2>&1 | head -1
  local at
  at=$(cmp "$a" "$b" 2>/dev/null | sed -n 's/.* byte \([0-9]*\).*/\1/p')
  at=${at:-1}
  local from=$((at > 32 ? at - 32 : 0))
  echo "Linux:"
  od -A d -c -j "$from" -N 96 "$a" | head -8
  echo "Windows:"
  od -A d -c -j "$from" -N 96 "$b" | head -8
}

same=1
for stream in status stdout stderr; do
  if ! cmp -s "$work/linux/$stream" "$work/windows/$stream"; then
    show_difference "$stream" "$work/linux/$stream" "$work/windows/$stream"
    same=0
  fi
done
(cd "$work/linux/run" && find . -mindepth 1 | sort) >"$work/linux/files"
(cd "$work/windows/run" && find . -mindepth 1 | sort) >"$work/windows/files"
if ! cmp -s "$work/linux/files" "$work/windows/files"; then
  echo "$name: the files left differ"
  diff "$work/linux/files" "$work/windows/files" | cut -c1-200
  same=0
fi
while read -r f; do
  [[ -f "$work/linux/run/$f" && -f "$work/windows/run/$f" ]] || continue
  cmp -s "$work/linux/run/$f" "$work/windows/run/$f" ||
    { show_difference "file ${f:0:200}" "$work/linux/run/$f" "$work/windows/run/$f"; same=0; }
done <"$work/linux/files"

if [[ $same == 1 ]]; then
  echo "$name: the same bytes, status $(cat "$work/linux/status"), $(wc -c <"$work/linux/stdout") bytes out"
  exit 0
fi
exit 1
