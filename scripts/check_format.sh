#!/usr/bin/env bash
# Checks that the C++ files a change touches follow the project's style
# (.clang-format): the files changed since BASE (default: the commit before
# HEAD), and any changed in the work tree. Prints the files that are not
# formatted and how to format them; exit status 1 when there are any.
#
#   scripts/check_format.sh [BASE]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
base=${1:-HEAD~1}
if ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  base=$(git hash-object -t tree /dev/null)  # a clone with one commit: every file
fi
mapfile -t files < <({ git diff --name-only --diff-filter=ACMR "$base" HEAD; git diff --name-only --diff-filter=ACMR HEAD; } |
  sort -u | grep -E '\.(cpp|h)$' || true)
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not in the project's style (clang-format -i FILE formats a file):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} changed C++ file(s) in the project's style"
