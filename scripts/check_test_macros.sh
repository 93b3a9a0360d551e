#!/usr/bin/env bash
# Fails when a test under tests/ uses one of Qt's test macros. Our tests are
# GoogleTest tests, where QVERIFY, QCOMPARE and the QTRY_ family log to Qt's
# logger and return: the failure never reaches GoogleTest, the test passes and
# the rest of its body is skipped. tests/common/eventually.h is the wait to use.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
pattern='\b(QTRY_[A-Z_]+|QVERIFY[A-Z0-9_]*|QCOMPARE[A-Z_]*|QFAIL|QSKIP|QEXPECT_FAIL|QFETCH|QFINDTESTDATA)[[:space:]]*\('
if hits=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" tests bench); then
  echo "Qt test macros in GoogleTest tests (they cannot fail the test; use tests/common/eventually.h):" >&2
  printf '%s\n' "$hits" | sed 's/^/  /' >&2
  exit 1
fi
echo "tests: no Qt test macro"
