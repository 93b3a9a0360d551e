#!/usr/bin/env bash
# Checks that every C++ file of the tree follows the project's style
# (.clang-format): the files git knows and new ones not ignored. Prints the
# files that are not formatted and how to format them; exit status 1 when
# there are any.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
bad=()
# One clang-format per file is slow on a large tree: ask it of many files at
# once, then name only those it complained of.
if [ ${#files[@]} -gt 0 ]; then
  mapfile -t bad < <(printf '%s\0' "${files[@]}" |
    xargs -0 -P"$(nproc)" -n 25 clang-format --dry-run --Werror 2>&1 >/dev/null |
    sed -n 's/^\([^:]*\.\(cpp\|h\)\):[0-9]*:[0-9]*: .*/\1/p' | sort -u)
fi
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not in the project's style (clang-format -i FILE formats a file):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: all ${#files[@]} C++ files in the project's style"
