#!/bin/sh
# Starts a Windows program of the build under wine:
#   wine-run.sh PREFIX PROGRAM ARGS...
# PREFIX is the build's own wine prefix, in the temporary folder, made at the
# first start; the user's ~/.wine is never touched. WINEDEBUG=-all keeps
# wine's own messages out of the program's standard error.
set -eu
WINEPREFIX=$1
shift
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # The first start makes the prefix, which takes a few seconds; starts at
  # the same time wait for it. The registry is on disk once the server ends.
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 </dev/null || true
      "$(dirname "$(readlink -f "$wine")")/wineserver" -w 2>/dev/null || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
