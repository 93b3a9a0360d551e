#!/usr/bin/env bash
# The installed programs at work (run by install_test.sh with the source and
# build trees out of reach).
#   installed_run.sh ROOT WORK SOURCE_DIR BUILD_DIR
set -euo pipefail
root=$1 work=$2 src=$3 build=$4
bin=$root/usr/bin
fail() { echo "FAIL: $*"; exit 1; }

[ ! -e "$src/CMakeLists.txt" ] || echo "NOTE: the source tree is still visible"
[ ! -e "$build/CMakeCache.txt" ] || echo "NOTE: the build tree is still visible"

# Every program and library finds its libraries by its own run path.
while IFS= read -r elf; do
    if ldd "$elf" | grep -q "not found"; then
        ldd "$elf" | grep "not found"
        fail "$elf has unresolved libraries"
    fi
done < <(find "$root/usr/bin" "$root/usr/lib/norvane" -type f \( -name 'norvane*' -o -name '*.so' \))

# A demo installation, made by the installed tool from the installed files.
"$bin/norvane-admin" demo "$work/demo" >"$work/demo.log" || { cat "$work/demo.log"; fail "norvane-admin demo"; }
tables=$(find "$root/usr/share/norvane/languages" -name '*.txt' | wc -l)
grep -q " $tables language tables" "$work/demo.log" ||
    { cat "$work/demo.log"; fail "the demo did not load the $tables installed language tables"; }
if grep -qi '^ProgramDir=' "$work/demo/norvane.ini"; then fail "the demo's settings pin a program folder"; fi

# Its statements, by the installed batch program, to a PDF.
"$bin/norvane-statements" --installation "$work/demo" --print-date 30/11/2026 --quiet \
    --output "$work/statements.pdf" >"$work/statements.log" || { cat "$work/statements.log"; fail "norvane-statements"; }
[ -s "$work/statements.pdf" ] || fail "no PDF written"
pdftotext "$work/statements.pdf" "$work/statements.txt"
grep -q "Boréal Distribution" "$work/statements.txt" || fail "the PDF does not show the demo company"
pages=$(pdfinfo "$work/statements.pdf" | sed -n 's/^Pages: *//p')
[ "${pages:-0}" -gt 1 ] || fail "the PDF has ${pages:-no} pages"

# A new, empty installation for an office, checked and run.
"$bin/norvane-admin" setup --company 7 --name "Cabinet Lévesque" --settings "$work/etc/norvane.ini" \
    "$work/office" >"$work/setup.log" || { cat "$work/setup.log"; fail "norvane-admin setup"; }
"$bin/norvane-admin" check "$work/office" >"$work/check.log" || { cat "$work/check.log"; fail "the new installation has problems"; }
cmp -s "$work/office/norvane.ini" "$work/etc/norvane.ini" || fail "the extra settings file differs"
NORVANE_SETTINGS="$work/etc/norvane.ini" "$bin/norvane-statements" --company 7 \
    --output "$work/office.pdf" >"$work/office.log" || { cat "$work/office.log"; fail "statements of the new company"; }
grep -q "No client matches" "$work/office.log" || { cat "$work/office.log"; fail "an empty company gave statements"; }
# Its first client and invoice, then its first statement (a layout without a logo).
printf 'Cli_code,Cli_name,Cli_adr1,Cli_city,Cli_terms,Cli_current_bal\nC100,Quincaillerie Côté,12 rue Principale,Laval,1,150.00\n' \
    >"$work/clients.csv"
printf 'Car_client,Car_invoice,Car_ref,Car_date,Car_type,Car_du_date,Car_amount\nC100,1001,1001,2026-10-15,1,2026-11-14,150.00\n' \
    >"$work/trx.csv"
"$bin/norvane-admin" import "$work/office/data/7" cli "$work/clients.csv" >/dev/null || fail "import of the first client"
"$bin/norvane-admin" import "$work/office/data/7" car "$work/trx.csv" >/dev/null || fail "import of the first invoice"
NORVANE_SETTINGS="$work/etc/norvane.ini" "$bin/norvane-statements" --company 7 --print-date 30/11/2026 --quiet \
    --output "$work/office.pdf" >"$work/office.log" || { cat "$work/office.log"; fail "the new company's first statement"; }
pdftotext "$work/office.pdf" - | grep -q "Quincaillerie Côté" || fail "the first statement does not show its client"
pdftotext "$work/office.pdf" - | grep -q "Cabinet Lévesque" || fail "the first statement does not show the company"
if "$bin/norvane-admin" setup "$work/office" >/dev/null 2>&1; then fail "setup took a folder that holds an installation"; fi
status=0
"$bin/norvane-admin" setup --company 01 "$work/other" >/dev/null 2>&1 || status=$?
[ $status = 2 ] || fail "setup took the company code 01 (status $status)"

# The host on a virtual display: its main window, then a screen loaded from the
# installed program folder with its installed language table.
# Offscreen, the host comes up and stays in its event loop until stopped.
status=0
QT_QPA_PLATFORM=offscreen timeout 5 "$bin/norvane" --installation "$work/demo" >"$work/offscreen.log" 2>&1 || status=$?
[ $status = 124 ] || { cat "$work/offscreen.log"; fail "the host offscreen ended with status $status"; }
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$(dirname "$0")/host_windows.sh" "$bin" "$work/demo" "$work" ||
    { cat "$work/host.log" "$work/clmt.log" 2>/dev/null; fail "the installed host"; }
echo "installed programs: all checks passed"
