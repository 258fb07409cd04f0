#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fuzz/run.sh [SECONDS]: builds the fuzz targets (preset fuzz) and runs each for SECONDS
# (default 60) from its committed corpus. A finding stops the run with a non-zero status and
# leaves its input as crash-*, leak-*, oom-* or timeout-* in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/findings
total=0
# The targets and their dictionaries: fuzz/targets.txt, which CMake reads too.
while read -r target _ _ dictionary <&3; do
  case $target in ''|'#'*) continue ;; esac
  work=build/fuzz/corpus/$target
  mkdir -p "$work"
  echo "fuzz: $target for ${seconds}s"
  log=build/fuzz/$target.log
  dict=()
  if [ "$dictionary" != - ]; then dict=(-dict="fuzz/$dictionary"); fi
  if ! build/fuzz/fuzz/fuzz_$target "${dict[@]}" -max_total_time="$seconds" -malloc_limit_mb=64 -rss_limit_mb=2048 \
        -max_len=4096 -timeout=10 -print_final_stats=1 -artifact_prefix=build/fuzz/findings/ \
        "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $target found a problem; its input is in build/fuzz/findings/"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "fuzz: $target ran ${runs:-?} inputs without a finding"
  total=$((total + ${runs:-0}))
done 3<fuzz/targets.txt
echo "fuzz: $total inputs in all"
