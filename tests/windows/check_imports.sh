#!/usr/bin/env bash
# Each program imports from the system's own DLLs only, so that it runs on a
# Windows machine with nothing installed beside it.
#   check_imports.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
status=0
for exe in "$@"; do
  while read -r dll; do
    case ${dll,,} in
      kernel32.dll | msvcrt.dll) ;;
      *) echo "$(basename "$exe") needs $dll"; status=1 ;;
    esac
  done < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
[[ $status == 0 ]] && echo "every program imports from KERNEL32.dll and msvcrt.dll only"
exit $status
