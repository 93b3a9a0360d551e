#!/usr/bin/env bash
# `norvane --help` on a machine without a display (a terminal over ssh, a
# package check) prints its usage and ends well, as the manual page promises.
set -u
program=$1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help 2>&1)
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "norvane --help ended with $rc without a display: $out"
  exit 1
fi
for wanted in "usage: norvane" "--installation DIR" "--run clmt|sttm|reft"; do
  if ! grep -qF -- "$wanted" <<<"$out"; then
    echo "norvane --help does not say '$wanted': $out"
    exit 1
  fi
done
