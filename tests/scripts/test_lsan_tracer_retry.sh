#!/usr/bin/env bash
# The test launcher (cmake/lsan-tracer-retry.sh) over fake test processes
# that print what a test executable and the children it starts print: it
# runs a test once more only for the test process's own tracer crash after
# every test passed with no other sanitizer report in the output, and says
# each rerun in the file named by ZS_TEST_RERUNS.
#   test_lsan_tracer_retry.sh LAUNCHER
set -uo pipefail
launcher="$(realpath -- "$1")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAILED: $what: $*"
  failures=$((failures + 1))
}

# The fake test: its first run prints the lines of $FAKE_LINES (@OWN@ its
# own pid, @CHILD@ another process's) and fails; a second run passes.
cat >"$tmp/fake-test" <<'FAKE'
#!/usr/bin/env bash
runs=$(($(cat "$FAKE_RUNS" 2>/dev/null || echo 0) + 1))
echo "$runs" >"$FAKE_RUNS"
[ "$runs" -gt 1 ] && { echo "[  PASSED  ] 3 tests."; exit 0; }
lines=${FAKE_LINES//@OWN@/$$}
printf '%b\n' "${lines//@CHILD@/$(($$ + 1))}"
exit 1
FAKE
chmod +x "$tmp/fake-test"

# A launcher of the target's own after the test launcher, which starts the
# test as a child (in a pid namespace of its own, say) and says its pid.
cat >"$tmp/inner-launcher" <<'INNER'
#!/usr/bin/env bash
"$@" &
child=$!
[ -n "${ZS_TEST_PIDFILE:-}" ] && echo "$child" >"$ZS_TEST_PIDFILE"
wait "$child"
INNER
chmod +x "$tmp/inner-launcher"

passed='[  PASSED  ] 3 tests.'
tracer='Tracer caught signal 11: addr=0x0 pc=0x4a3b2c sp=0x7f00c0ffee00'
fatal='==@OWN@==LeakSanitizer has encountered a fatal error.'
childFatal='==@CHILD@==LeakSanitizer has encountered a fatal error.'
# what | lines printed | runs expected (2: rerun) | exit status expected
# [| through the inner launcher]
while IFS='|' read -r what lines runs status inner; do
  [ -n "$what" ] || continue
  command=("$tmp/fake-test")
  [ -n "$inner" ] && command=("$tmp/inner-launcher" "$tmp/fake-test")
  lines=${lines//@PASSED@/$passed}
  lines=${lines//@TRACER@/$tracer}
  lines=${lines//@FATAL@/$fatal}
  lines=${lines//@CHILDFATAL@/$childFatal}
  rm -f "$tmp/runs" "$tmp/reruns"
  out=$(FAKE_RUNS="$tmp/runs" FAKE_LINES="$lines" ZS_TEST_RERUNS="$tmp/reruns" "$launcher" "${command[@]}" 2>&1)
  got=$?
  [ "$(cat "$tmp/runs")" = "$runs" ] || fail "ran $(cat "$tmp/runs") times, expected $runs: $out"
  [ "$got" = "$status" ] || fail "exit status $got, expected $status: $out"
  if [ "$runs" = 2 ]; then
    grep -q "tracer crashed at exit: ${command[*]}" "$tmp/reruns" 2>/dev/null || fail "the rerun is not listed"
  else
    [ ! -e "$tmp/reruns" ] || fail "a rerun is listed: $(cat "$tmp/reruns")"
  fi
done <<'CASES'
the test process's own tracer crash|@PASSED@\n@TRACER@\n@FATAL@|2|0
a child's tracer crash|@PASSED@\n@TRACER@\n@CHILDFATAL@|1|1
a use-after-free beside the crash|@PASSED@\n==@CHILD@==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020\nSUMMARY: AddressSanitizer: heap-use-after-free x.cpp:3\n@TRACER@\n@FATAL@|1|1
a runtime error beside the crash|@PASSED@\nx.cpp:3:5: runtime error: signed integer overflow\n@TRACER@\n@FATAL@|1|1
a sanitizer summary beside the crash|@PASSED@\nSUMMARY: UndefinedBehaviorSanitizer: undefined-behavior x.cpp:3:5\n@TRACER@\n@FATAL@|1|1
a child's sanitizer warning beside the crash|@PASSED@\n==@CHILD@==WARNING: AddressSanitizer failed to allocate 0x7fffffff bytes\n@TRACER@\n@FATAL@|1|1
the test's own sanitizer warning beside the crash|@PASSED@\n@TRACER@\n==@OWN@==WARNING: MemorySanitizer: use-of-uninitialized-value\n@FATAL@|1|1
a minimal runtime's report beside the crash|@PASSED@\nubsan: add-overflow by 0x55d4c0a1b2c3\n@TRACER@\n@FATAL@|1|1
a leak report|@PASSED@\n==@OWN@==ERROR: LeakSanitizer: detected memory leaks\n@TRACER@\n@FATAL@|1|1
a failed test|[  FAILED  ] A.B\n@PASSED@\n@TRACER@\n@FATAL@|1|1
no crash|@PASSED@|1|1
the test's own crash through a launcher of its own|@PASSED@\n@TRACER@\n@FATAL@|2|0|inner
a child's crash through a launcher of its own|@PASSED@\n@TRACER@\n@CHILDFATAL@|1|1|inner
CASES

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all cases passed"
