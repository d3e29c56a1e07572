#!/usr/bin/env bash
# Runs one test executable beside a portmapper of its own: in a network and
# mount namespace of its own (loopback only, a private /run for the
# portmapper's socket and lock), so that the controller link's tests neither
# see nor disturb another run's registrations on the same machine, nor the
# machine's own portmapper. CTest starts the tests that need a portmapper
# through this script (their launcher).
#
# Where no such namespace can be made (no unshare, no permission) or the
# portmapper does not start, the test is skipped with a message saying why
# (exit 77, the tests' skip code); a test executable started without this
# script skips the tests that need a portmapper by itself.
#
# Usage: privateportmapper.sh <test executable> [arguments...]
set -u
skip=77

if [ "${1:-}" != "--inside" ]; then
  if [ $# -eq 0 ]; then
    echo "usage: $0 <test executable> [arguments...]" >&2
    exit 2
  fi
  for tool in unshare rpcbind rpcinfo; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "private portmapper: $tool is not installed; the controller link tests are skipped"
      exit $skip
    fi
  done
  # A pid namespace too, with --kill-child: when the run is ended (a time-out
  # kills this script's unshare), the portmapper and everything else started
  # inside end with it.
  ns=(unshare --net --mount --propagation private --pid --fork --kill-child --mount-proc)
  [ "$(id -u)" -ne 0 ] && ns=(unshare --map-root-user --net --mount --propagation private --pid --fork --kill-child --mount-proc)
  if ! "${ns[@]}" true 2>/dev/null; then
    echo "private portmapper: cannot make a network namespace here (${ns[*]} failed); the controller link tests are skipped"
    exit $skip
  fi
  exec "${ns[@]}" bash "$0" --inside "$@"
fi

# Inside the namespaces.
shift
if command -v ip >/dev/null 2>&1; then
  ip link set lo up 2>/dev/null
else
  ifconfig lo up 2>/dev/null
fi
if ! mount -t tmpfs -o mode=0755,size=1m zs-portmapper /run 2>/dev/null; then
  echo "private portmapper: cannot mount a private /run; the controller link tests are skipped"
  exit $skip
fi
mkdir -p /run/rpcbind
log=/run/rpcbind.log
rpcbind -f -w 2>"$log" &
pid=$!
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
# Bounded: 10 s for the portmapper to answer on the loopback address.
for _ in $(seq 1 100); do
  rpcinfo -p 127.0.0.1 >/dev/null 2>&1 && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! rpcinfo -p 127.0.0.1 >/dev/null 2>&1; then
  echo "private portmapper: rpcbind did not answer in its namespace: $(head -c 400 "$log"); the controller link tests are skipped"
  stop
  exit $skip
fi
export ZS_NEX_PORTMAPPER=private
# A test may stop the portmapper (a controller restarting) and start another.
export ZS_NEX_PORTMAPPER_PID=$pid
# The test's pid as it sees it, for the test launcher before this one
# (cmake/lsan-tracer-retry.sh), which tells the test's own sanitizer reports
# by it.
(
  [ -n "${ZS_TEST_PIDFILE:-}" ] && echo "$BASHPID" >"$ZS_TEST_PIDFILE"
  exec "$@"
)
rc=$?
stop
exit $rc
