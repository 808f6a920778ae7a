#!/usr/bin/env bash
# Ctrl-C during a Windows program's run: the records handed to unit 1 before
# it are in the file, once each and in order, the file ends at the last whole
# one, and the program ends with STATUS_CONTROL_C_EXIT. wine turns a SIGINT sent to the program into the
# console's Ctrl-C event, which Windows delivers the same way: to the
# program's handler, on a thread of its own.
#   ctrl_c_test.sh random RUNS LINUX_BUILD WINDOWS_BUILD WINE_COMMAND...
#     the key at random moments of RUNS runs of the million-row grid
#   ctrl_c_test.sh reader-stops 1 LINUX_BUILD WINDOWS_BUILD WINE_COMMAND...
#     the key while unit 1's block waits for room in a named pipe whose
#     reader has stopped reading
set -uo pipefail
mode=$1 runs=$2 linux_build=$(realpath "$3") windows_build=$(realpath "$4")
shift 4
wine=("$@")

# Exit statuses reach POSIX in their low 8 bits: 0xC000013A as 0x3A.
readonly kControlCExit=58
readonly kBlock=1024
readonly kRowBytes=58  # a row of tabfun1's unit 1, its CR LF included

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

# all.txt: the rows of the Linux program for the grid GRID.
rows_of() {
  printf "$1" >grid.in
  "$linux_build/tabfun1/tabfun1" all.txt <grid.in >all.out 2>&1 || { echo "the Linux run failed"; exit 2; }
}

# Whether process PID is still the program started as it: bash reaps a
# background child that has ended at once, and its number may then be
# another process's, which a signal must not reach.
running() {
  grep -qs tabfun1.exe "/proc/$1/cmdline"
}

# Ctrl-C for the program PID, if it is still running.
interrupt() {
  running "$1" && kill -INT "$1" 2>/dev/null
}

# Is the file FILE the first bytes of all.txt?
is_prefix() {
  local n
  n=$(wc -c <"$1")
  cmp -s -n "$n" "$1" all.txt
}

if [[ $mode == reader-stops ]]; then
  # A named pipe whose reader has stopped reading: the program soon waits
  # for room to write a block. A reader that reads no more cannot keep the
  # program alive: the key ends it at once, giving up the block that cannot
  # go in, and the reader, reading after that, gets the whole blocks
  # written before, once each.
  rows_of '0 2 0.01\n0 1 0.01\n'
  pipe=numcon-ctrl-c-$$
  "${wine[@]}" "$windows_build/tests/windows/pipe_reader.exe" "$pipe" go got.txt >reader.out 2>&1 &
  reader=$!
  for ((tries = 0; tries < 1000; ++tries)); do
    grep -q ready reader.out && break
    sleep 0.01
  done
  "${wine[@]}" "$windows_build/tabfun1/tabfun1.exe" "\\\\.\\pipe\\$pipe" <grid.in >run.out 2>run.err &
  pid=$!
  sleep 1.5
  interrupt "$pid"
  for ((tries = 0; tries < 500; ++tries)); do
    running "$pid" || break
    sleep 0.01
  done
  if running "$pid"; then
    echo "the program waits for a reader that does not read"
    touch go
    wait
    exit 1
  fi
  wait "$pid"
  status=$?
  touch go
  wait "$reader"
  size=$(wc -c <got.txt)
  echo "status $status, the reader got $size bytes: $(head -c 200 run.err)"
  [[ $status == "$kControlCExit" ]] || { echo "not STATUS_CONTROL_C_EXIT"; exit 1; }
  ((size > 0 && size % kBlock == 0)) || { echo "not whole blocks"; exit 1; }
  is_prefix got.txt || { echo "the reader got other bytes than the rows"; exit 1; }
  exit 0
fi

rows_of '0 80 0.08\n0 10 0.01\n'
total=$(wc -c <all.txt)

failures=0 cut=0
for ((i = 0; i < runs; ++i)); do
  rm -f rows.txt run.out run.err
  # A moment from the first prompt to well into the rows (the whole run takes
  # about a second and a half). The key is sent once the program has shown
  # its first prompt: before that, a SIGINT meets wine's own start-up, which
  # ends with status 0, and the program has not begun.
  delay=$(printf '0.%03d' $((RANDOM % 900)))
  "${wine[@]}" "$windows_build/tabfun1/tabfun1.exe" rows.txt <grid.in >run.out 2>run.err &
  pid=$!
  for ((tries = 0; tries < 1000; ++tries)); do
    [[ -s run.out ]] && break
    sleep 0.01
  done
  sleep "$delay"
  interrupt "$pid"
  wait "$pid"
  status=$?
  size=$(wc -c <rows.txt 2>/dev/null || echo 0)
  what="run $i, Ctrl-C after $delay s: status $status, $size of $total bytes"
  if [[ $status == 0 ]]; then
    # The program ended before the key: every row.
    cmp -s rows.txt all.txt || { echo "$what: a normal end without every row"; ((++failures)); }
    continue
  fi
  ((++cut))
  if [[ $status != "$kControlCExit" ]]; then
    echo "$what: not STATUS_CONTROL_C_EXIT"
    ((++failures))
  elif [[ -s run.err ]]; then
    echo "$what: a diagnostic: $(head -c 200 run.err)"
    ((++failures))
  elif [[ -e rows.txt ]] && ! is_prefix rows.txt; then
    echo "$what: unit 1's file is not the rows handed to it, once each"
    ((++failures))
  elif ((size % kRowBytes != 0)); then
    echo "$what: the file does not end at a whole row"
    ((++failures))
  else
    echo "$what: whole rows, the first ones"
  fi
done
echo "$cut of $runs runs cut by Ctrl-C, $failures failed"
[[ $cut -gt 0 && $failures == 0 ]]
