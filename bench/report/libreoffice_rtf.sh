#!/bin/sh
# How long LibreOffice takes to open the demo's statements as RTF, the form
# an e-mailed ".doc" takes: makes the demo company, writes every statement to
# one RTF and converts it to PDF with LibreOffice headless.
#
#   bench/report/libreoffice_rtf.sh BIN_DIR
#
# Prints the pages, the bytes per page and LibreOffice's processor seconds
# (user + system: the figure that holds on a busy machine), and its wall time.
set -eu
bin=${1:?usage: libreoffice_rtf.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/norvane-admin" demo "$work/demo" >/dev/null
"$bin/norvane-statements" --installation "$work/demo" --format rtf --output "$work/demo.rtf" --quiet
# A first start makes LibreOffice's profile; it is not part of the figure.
HOME=$work soffice --headless --terminate_after_init >/dev/null 2>&1 || true
HOME=$work /usr/bin/time -f "%U %S %e" -o "$work/time" \
    soffice --headless --convert-to pdf --outdir "$work/out" "$work/demo.rtf" >/dev/null 2>&1
pages=$(pdfinfo "$work/out/demo.pdf" | awk '/^Pages:/ {print $2}')
bytes=$(stat -c %s "$work/demo.rtf")
read -r user sys wall <"$work/time"
echo "pages $pages, RTF $bytes bytes ($((bytes / pages)) bytes a page)"
echo "LibreOffice: $(awk "BEGIN {print $user + $sys}") s of processor time, $wall s wall"
