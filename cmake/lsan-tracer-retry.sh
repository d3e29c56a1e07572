#!/usr/bin/env bash
# Runs one test executable; runs it once more only when every test in it
# passed and the process then failed because LeakSanitizer's own
# stop-the-world tracer crashed at exit. That crash is the sanitizer's, not
# the program's: it strikes now and then while threads wind down on a loaded
# machine, and it reports no leak. A leak report, a failed test or any other
# failure stands as it is.
#
# The crash must be the test process's own (its "==PID==" on the fatal
# error line): a child it started (a helper, a loopback peer) whose tracer
# crashed says nothing of the test process's own exit. The test process is
# the one this script starts, unless a launcher after this one (the
# target's own) starts the test as a process of its own: that launcher
# writes the test's pid, as the test sees it (in a pid namespace of its
# own), into the file ZS_TEST_PIDFILE names. And the output must
# hold no other sanitizer report at all (an "ERROR:" or a "WARNING:" line, a
# "runtime error:", a "SUMMARY:", a line of the minimal runtime's
# "ubsan: <check> by 0x<pc>"), be it the test process's or a child's: a
# use-after-free at exit beside a tracer crash is a fault, and a second run
# that passes would hide it.
#
# Each rerun is said on the output and, when ZS_TEST_RERUNS names a file,
# appended there as one line, so that the run's summary (scripts/test) can
# list the reruns of tests that then passed, whose output CTest does not
# show.
set -u
log=$(mktemp "${TMPDIR:-/tmp}/zs-testlog.XXXXXX") || exit 1
pidfile=$(mktemp "${TMPDIR:-/tmp}/zs-testpid.XXXXXX") || exit 1
trap 'rm -f "$log" "$pidfile"' EXIT
# The subshell writes its own pid and becomes the test process (exec), so
# the pid is the one the sanitizer prints for it.
export ZS_TEST_PIDFILE=$pidfile
(
  echo "$BASHPID" >"$pidfile"
  exec "$@"
) 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
pid=$(cat "$pidfile")
if [ "$rc" -ne 0 ] && [ -n "$pid" ] &&
  grep -q '^Tracer caught signal' "$log" &&
  grep -q "^==$pid==LeakSanitizer has encountered a fatal error" "$log" &&
  ! grep -qE '==[0-9]+==(ERROR|WARNING):|runtime error:|SUMMARY: [A-Za-z]*Sanitizer|ubsan: [a-z-]+ by 0x' "$log" &&
  grep -q '^\[  PASSED  \]' "$log" &&
  ! grep -q '^\[  FAILED  \]' "$log"; then
  echo "lsan-tracer-retry: the leak checker's tracer crashed after every test passed; running once more"
  [ -n "${ZS_TEST_RERUNS:-}" ] &&
    printf 'rerun after the leak checker'\''s tracer crashed at exit: %s\n' "$*" >>"$ZS_TEST_RERUNS"
  "$@"
  rc=$?
fi
exit "$rc"
