#!/usr/bin/env bash
# Runs each benchmark once on tiny inputs, so that none stops building or
# running unseen. Figures at this size mean nothing and no time is checked:
# only a benchmark that fails, or runs past ten minutes, fails the script.
#
#   scripts/bench_smoke.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${BUILD_DIR:-$here/build}}" && pwd)
bin=$build/bin
work=$(mktemp -d /tmp/norvane-bench-smoke.XXXXXX)
# The PostgreSQL benchmarks start a server that runs as its own user when we
# are root: it must reach its folder inside this one.
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

failed=()
# run NAME COMMAND...: the command's output goes to its log, shown on failure.
run() {
  local name=$1 start=$SECONDS
  shift
  if (cd "$work" && timeout 600 "$@") >"$work/$name.log" 2>&1; then
    echo "bench: $name ran ($((SECONDS - start)) s)"
  else
    echo "bench: $name FAILED; the end of its output:"
    tail -30 "$work/$name.log" | sed 's/^/  /'
    failed+=("$name")
  fi
}

run bench_db "$bin/bench_db" 200 2000
run bench_db_pg "$bin/bench_db_pg" 200 2000
run bench_data "$bin/bench_data" 50
run bench_figures "$bin/bench_figures" 50 5 "$work"
run bench_formats "$bin/bench_formats" 1000
run bench_report "$bin/bench_report" 10 5 "$work"
run bench_statements_pg "$bin/bench_statements_pg" 10 5 - "$work"
run bench_mail "$bin/bench_mail" 5 3 "$work"
run bench_monthend "$bin/bench_monthend" 6 3 "$work"
run bench_clmt "$bin/bench_clmt" 200
run bench_import "$bin/bench_import" 1000 "$work/import"
run bench_import_pg "$bin/bench_import_pg" 1000 "$work/import_pg"
run bench_csv_cell "$bin/bench_csv_cell" 1 "$work/cell"
run bench_paradox "$bin/bench_paradox" 200 2000 "$work/paradox"
run libreoffice_rtf sh "$here/bench/report/libreoffice_rtf.sh" "$bin"

# A benchmark added without a line above is named here.
for program in "$bin"/bench_*; do
  name=$(basename "$program")
  grep -q "\"\$bin/$name\"" "$0" || { echo "bench: $name is not run by $(basename "$0")"; failed+=("$name"); }
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: FAILED: ${failed[*]}"
  exit 1
fi
echo "bench: every benchmark ran once on tiny inputs"
