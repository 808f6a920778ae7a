#!/usr/bin/env bash
# wine needs 0x7ffe0000 free when a program starts (the shared user data).
# Without wine's preloader the system's address randomization now and then
# puts the heap of wine's loader there, and the start fails before the
# program begins (about one start in eight thousand). Every program the
# tests start under wine runs with that randomization off; this one is
# looked at from outside while it waits at its first prompt.
#   fixed_addresses_test.sh PROGRAM WINE_COMMAND...
set -uo pipefail
program=$1
shift
readonly kAddrNoRandomize=0x0040000  # the Linux personality flag
readonly kSkipped=77

if ! setarch "$(uname -m)" -R true 2>/dev/null; then
  echo "skipped: this system refuses to turn address randomization off"
  exit "$kSkipped"
fi

work=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$work"' EXIT
mkfifo "$work/in"
"$@" "$program" <"$work/in" >"$work/out" 2>&1 &
pid=$!
exec 3>"$work/in"  # the program waits for its answer while this is open
for ((tries = 0; tries < 3000; ++tries)); do
  [[ -s $work/out ]] && break
  sleep 0.01
done
if [[ ! -s $work/out ]]; then
  echo "the program showed no prompt"
  exit 1
fi
personality=$(cat "/proc/$pid/personality")
exec 3>&-
wait "$pid"
echo "personality $personality"
if ((0x$personality & kAddrNoRandomize)); then
  echo "address randomization is off"
  exit 0
fi
echo "address randomization is on: a start may fail before the program begins"
exit 1
