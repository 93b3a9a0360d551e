#!/usr/bin/env bash
# Fails when a module library exports any function or object besides ShowDllForm.
# Exit 77 (skipped) when none of the libraries is built yet.
set -u
found=0
status=0
for lib in "$@"; do
  [ -f "$lib" ] || { echo "not built yet: $lib"; continue; }
  found=1
  # Defined dynamic symbols, less the linker's own markers.
  syms=$(nm -D --defined-only "$lib" | awk '{print $2" "$3}' |
         grep -vE ' (_init|_fini|_edata|_end|__bss_start)$')
  funcs=$(echo "$syms" | awk '$1 ~ /^[TtWwi]$/ {print $2}')
  if [ "$syms" != "T ShowDllForm" ]; then
    echo "$lib exports more than ShowDllForm:"
    echo "$syms" | head -40
    status=1
  elif [ "$funcs" != "ShowDllForm" ]; then
    echo "$lib does not export ShowDllForm"
    status=1
  else
    echo "$lib: ShowDllForm only"
  fi
done
[ "$found" -eq 1 ] || exit 77
exit $status
