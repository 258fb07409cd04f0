#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# WineRunTest.sh WRAPPER: cmake/toolchains/wine-run.sh against a stand-in for wine that fails
# to start the program a given number of times: only those runs are started again, at most
# three times in all, each with a line that says so; the program's own failure is passed on.
set -eu
wrapper=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/wine" <<'STANDIN'
#!/usr/bin/env bash
n=$(cat "$COUNTER" 2>/dev/null || echo 0)
echo $((n + 1)) >"$COUNTER"
if [ "$n" -lt "$FAILS" ]; then
  echo "Application could not be started, or no application associated with the specified file."
  echo "ShellExecuteEx failed: Internal error." >&2
  exit 1
fi
echo "ran $1"
exit "$2"
STANDIN
chmod +x "$dir/wine"

# check NAME FAILS PROGRAM_STATUS WANT_STATUS WANT_RUNS WANT_RETRY_LINES
check() {
  rm -f "$dir/count"
  set +e
  output=$(PATH="$dir:$PATH" COUNTER="$dir/count" FAILS=$2 "$wrapper" prog.exe "$3" 2>&1)
  status=$?
  set -e
  runs=$(cat "$dir/count")
  lines=$(grep -c '^wine-run: Wine could not start prog.exe' <<<"$output" || true)
  if [ "$status" != "$4" ] || [ "$runs" != "$5" ] || [ "$lines" != "$6" ]; then
    echo "FAILED $1: status $status (want $4), runs $runs (want $5), log lines $lines (want $6)"
    echo "$output"
    exit 1
  fi
  echo "ok: $1"
}
check "started at once" 0 0 0 1 0
check "the program's own failure is not retried" 0 3 3 1 0
check "started on the third attempt" 2 0 0 3 2
check "the program's status after a retry" 1 4 4 2 1
check "gives up after three attempts" 5 0 1 3 3
