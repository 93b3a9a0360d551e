#!/usr/bin/env bash
# Fails when a module library exports a function other than ShowDllForm (or
# lacks it). Objects the compiler must share across libraries (type information
# of the exception classes, for instance) are listed but allowed.
# Exit 77 (skipped) when none of the libraries is built yet.
set -u
found=0
status=0
for lib in "$@"; do
  [ -f "$lib" ] || { echo "not built yet: $lib"; continue; }
  found=1
  funcs=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwi]$/ {print $3}' | grep -vE '^(_init|_fini)$')
  if [ "$funcs" != "ShowDllForm" ]; then
    echo "$lib: exported functions are not ShowDllForm alone:"
    echo "$funcs" | head -40
    status=1
  else
    objects=$(nm -D --defined-only "$lib" | awk '$2 !~ /^[TtWwiAB]$/ && $2 != "D" {print $2" "$3}' | wc -l)
    echo "$lib: ShowDllForm is the one exported function ($objects shared objects)"
  fi
done
[ "$found" -eq 1 ] || exit 77
exit $status
