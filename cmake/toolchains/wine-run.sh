#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wine-run.sh PROGRAM ARGS...: runs a Windows program under Wine; the emulator of the MinGW
# trees. On a busy machine Wine sometimes fails to start the program at all, and says so
# ("Application could not be started, or no application associated with the specified file.
# ShellExecuteEx failed: ..."): the program never ran. Such a run, and only such a run, is
# started again, at most three times, with a line on standard error that says why. Any other
# outcome is the program's own and is passed on as it is: its output, its exit status.
#
# The program's output is collected in files and passed on when it ends, not through pipes:
# a wineserver that Wine starts inherits the program's descriptors and outlives it, and would
# hold a pipe open after the program ended.
set -u
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  wine "$@" >"$out" 2>"$err"
  status=$?
  cat "$out"
  cat "$err" >&2
  if [ "$status" -eq 0 ] || ! grep -qE 'could not be started|ShellExecuteEx failed' "$out" "$err"; then
    exit "$status"
  fi
  echo "wine-run: Wine could not start $1 (attempt $attempt of 3, exit status $status)" >&2
done
echo "wine-run: giving up on $1: Wine could not start it three times" >&2
exit "$status"
