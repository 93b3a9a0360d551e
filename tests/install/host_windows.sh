#!/usr/bin/env bash
# Runs on a virtual display (xvfb-run): the installed host shows its main window,
# then opens the client screen from the installed program folder, captioned by
# its installed language table.
#   host_windows.sh BIN INSTALLATION LOG_DIR
set -u
bin=$1 installation=$2 logs=$3

wait_window() {  # title, seconds
    for _ in $(seq 1 $(($2 * 4))); do
        xwininfo -root -tree 2>/dev/null | grep -qF "\"$1\"" && return 0
        sleep 0.25
    done
    return 1
}

"$bin/norvane" --installation "$installation" >"$logs/host.log" 2>&1 &
pid=$!
wait_window "Norvane - Accounts receivable" 30 || { echo "no main window"; kill $pid; exit 1; }
kill $pid
"$bin/norvane" --installation "$installation" --run clmt >"$logs/clmt.log" 2>&1 &
pid=$!
wait_window "Maintenance of clients" 30 || { echo "no client screen"; kill $pid; exit 1; }
kill $pid
