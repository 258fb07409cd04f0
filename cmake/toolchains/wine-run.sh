#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wine-run.sh PROGRAM ARGS...: runs a Windows program under Wine; the emulator of the MinGW
# trees. A run is started again, at most three runs in all, each time with a line on standard
# error that says why, in two cases only, where Wine failed and the program did not:
# - Wine could not start the program at all, and said so ("Application could not be started,
#   or no application associated with the specified file. ShellExecuteEx failed: ..."), which
#   happens on a busy machine: the program never ran.
# - The program's own output is complete and successful (googletest's "[  PASSED  ] N tests."
#   line and no "[  FAILED  ]" line) but the wine process itself was killed by a segmentation
#   fault (exit status 139, 128 + SIGSEGV). Wine's 32-bit loader does this now and then while
#   a process ends on a loaded machine: a thread that Wine tears down takes a signal and faults
#   in Wine's own code (NtCurrentTeb) while the main thread waits in NtTerminateProcess. A fault
#   in the program's own code is not this: Wine reports it as an unhandled exception and the
#   status is the exception's, not 139. Such a run is never taken as passed; only a clean
#   rerun passes.
# Any other outcome is the program's own and is passed on as it is: its output, its exit
# status; that of the last run where every run was started again.
#
# The program's output is collected in files and passed on when it ends, not through pipes:
# a wineserver that Wine starts inherits the program's descriptors and outlives it, and would
# hold a pipe open after the program ended.
set -u
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# Whether googletest's output in $out says that every test it ran passed.
passed_output() {
  grep -qE '^\[  PASSED  \] [0-9]+ tests?\.' "$out" && ! grep -q '^\[  FAILED  \]' "$out"
}

for attempt in 1 2 3; do
  wine "$@" >"$out" 2>"$err"
  status=$?
  cat "$out"
  cat "$err" >&2
  [ "$status" -ne 0 ] || exit 0
  if grep -qE 'could not be started|ShellExecuteEx failed' "$out" "$err"; then
    echo "wine-run: Wine could not start $1 (attempt $attempt of 3, exit status $status)" >&2
  elif [ "$status" -eq 139 ] && passed_output; then
    echo "wine-run: Wine crashed (segmentation fault, exit status 139) as $1 ended after its" \
      "tests passed; not taken as passed (attempt $attempt of 3)" >&2
  else
    exit "$status"
  fi
done
echo "wine-run: giving up on $1: Wine failed in each of three runs" >&2
exit "$status"
