#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# WineRunTest.sh WRAPPER: cmake/toolchains/wine-run.sh against a stand-in for wine that plays
# one outcome a run: only a run that Wine could not start, or one that Wine's own crash ended
# after the program's tests passed, is started again, at most three runs in all, each with a
# line that says why; every other outcome, a failed test that then crashed among them, is the
# program's own and is passed on.
set -eu
wrapper=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The stand-in plays the Nth word of $OUTCOMES on its Nth run (the last word from then on).
cat >"$dir/wine" <<'STANDIN'
#!/usr/bin/env bash
n=$(cat "$COUNTER" 2>/dev/null || echo 0)
echo $((n + 1)) >"$COUNTER"
read -r -a outcomes <<<"$OUTCOMES"
if [ "$n" -ge "${#outcomes[@]}" ]; then n=$((${#outcomes[@]} - 1)); fi
passed() { printf '[ RUN      ] T.A\n[       OK ] T.A (0 ms)\n[==========] 1 test ran.\n[  PASSED  ] 1 test.\n'; }
failed() {
  printf '[ RUN      ] T.A\n[  FAILED  ] T.A (0 ms)\n[==========] 1 test ran.\n[  PASSED  ] 0 tests.\n'
  printf '[  FAILED  ] 1 test, listed below:\n[  FAILED  ] T.A\n\n 1 FAILED TEST\n'
}
# The way Wine's loader dies: the wine process itself killed by SIGSEGV, leaving no core.
segfault() { ulimit -c 0; kill -SEGV $$; }
case ${outcomes[$n]} in
  nostart)
    echo "Application could not be started, or no application associated with the specified file."
    echo "ShellExecuteEx failed: Internal error." >&2
    exit 1 ;;
  pass) passed; exit 0 ;;
  fail) failed; exit 1 ;;
  pass-crash) passed; segfault ;;
  fail-crash) failed; segfault ;;
  crash) printf '[ RUN      ] T.A\n'; segfault ;;
  pass-exception) passed; exit 5 ;; # as Wine ends a program that faulted in its own code
esac
STANDIN
chmod +x "$dir/wine"

# check NAME OUTCOMES WANT_STATUS WANT_RUNS WANT_NOT_STARTED_LINES WANT_CRASH_LINES
check() {
  rm -f "$dir/count"
  set +e
  output=$(PATH="$dir:$PATH" COUNTER="$dir/count" OUTCOMES=$2 "$wrapper" prog.exe 2>&1)
  status=$?
  set -e
  runs=$(cat "$dir/count")
  not_started=$(grep -c '^wine-run: Wine could not start prog.exe' <<<"$output" || true)
  crashed=$(grep -c '^wine-run: Wine crashed .* prog.exe ended after its tests passed' <<<"$output" || true)
  if [ "$status" != "$3" ] || [ "$runs" != "$4" ] || [ "$not_started" != "$5" ] || [ "$crashed" != "$6" ]; then
    echo "FAILED $1: status $status (want $3), runs $runs (want $4)," \
      "not-started lines $not_started (want $5), crash lines $crashed (want $6)"
    echo "$output"
    exit 1
  fi
  echo "ok: $1"
}
check "started at once" "pass" 0 1 0 0
check "the program's own failure is not retried" "fail" 1 1 0 0
check "started on the third attempt" "nostart nostart pass" 0 3 2 0
check "the program's status after a retry" "nostart fail" 1 2 1 0
check "gives up after three attempts" "nostart" 1 3 3 0
check "Wine's crash after the tests passed: a clean rerun passes" "pass-crash pass" 0 2 0 1
check "a rerun after Wine's crash fails as the program's own" "pass-crash fail" 1 2 0 1
check "Wine's crash in every run: never taken as passed" "pass-crash" 139 3 0 3
check "both of Wine's failures share the three runs" "nostart pass-crash pass" 0 3 1 1
check "a test that failed, then crashed, is not retried" "fail-crash pass" 139 1 0 0
check "a crash before the tests finished is not retried" "crash pass" 139 1 0 0
check "another status after the tests passed is the program's own" "pass-exception pass" 5 1 0 0
