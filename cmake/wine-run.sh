#!/bin/sh
# Starts a Windows program of the build under wine:
#   wine-run.sh PREFIX PROGRAM ARGS...
# PREFIX is the build's own wine prefix, in the temporary folder; the user's
# ~/.wine is never touched. It is made at the first start (or by
# `wine-run.sh PREFIX --make`), and `wine-run.sh PREFIX --remove` ends its
# server and removes it. WINEDEBUG=-all keeps wine's own messages out of the
# program's standard error.
set -eu
WINEPREFIX=$1
shift
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$(readlink -f "$wine64")")/wineserver
# wine must map the shared user data at 0x7ffe0000, which its preloader
# keeps free; Debian's wine has none. Its loader sits at 0x7d000000, and the
# system puts the loader's heap anywhere in the gigabyte above: about one
# start in eight thousand the heap covers that address and the start fails
# with status 1 ("failed to map the shared user data", unseen under
# WINEDEBUG=-all). Without address randomization the heap follows the loader.
# Where the system refuses that personality (some container policies do),
# wine starts as it is and the rare failed start stays possible.
fixed=
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed="setarch $(uname -m) -R"
fi
wine() {
  $fixed "$wine64" "$@"
}

if [ "${1-}" = --remove ]; then
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
  exit 0
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # Making the prefix takes a few seconds; starts at the same time wait for
  # it. The registry is on disk once the server ends. A server started
  # afresh takes seconds too, so the next one stays up until it has had no
  # program for half a minute, and so do wine's own services, which it
  # starts at once here: started by a program, they would hold its standard
  # output open for as long as they live, and whoever reads it would wait.
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wine wineboot --init </dev/null >/dev/null 2>&1 || true
      "$wineserver" -w 2>/dev/null || true
      "$wineserver" -p30 </dev/null >/dev/null 2>&1 9>&- || true
      wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
[ "${1-}" = --make ] && exit 0
exec $fixed "$wine64" "$@"
