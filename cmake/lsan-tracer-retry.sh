#!/usr/bin/env bash
# Runs one test executable; runs it once more only when every test in it
# passed and the process then failed because LeakSanitizer's own
# stop-the-world tracer crashed at exit. That crash is the sanitizer's, not
# the program's: it strikes now and then while threads wind down on a loaded
# machine, and it reports no leak. A leak report, a failed test or any other
# failure stands as it is.
set -u
log=$(mktemp "${TMPDIR:-/tmp}/zs-testlog.XXXXXX") || exit 1
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ] &&
  grep -q '^Tracer caught signal' "$log" &&
  grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
  grep -q '^\[  PASSED  \]' "$log" &&
  ! grep -q '^\[  FAILED  \]' "$log" &&
  ! grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$log"; then
  echo "lsan-tracer-retry: the leak checker's tracer crashed after every test passed; running once more"
  "$@"
  rc=$?
fi
exit "$rc"
