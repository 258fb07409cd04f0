#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints each workload's ways from a Google Benchmark JSON file of repeated runs: the median
MB/s, the spread of the repetitions (smallest to largest, as a share of the median), and the
median against the limit's ("memory (limit)") median of the same workload."""
import json
import re
import sys


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    table = {}  # workload -> way -> {statistic: MB/s}
    labels = {}
    for run in runs:
        if run.get("run_type") != "aggregate":
            continue
        m = re.match(r"(\w+)/way:(\d+)", run["run_name"])
        if not m:
            continue
        workload, way = m.group(1), int(m.group(2))
        table.setdefault(workload, {}).setdefault(way, {})[run["aggregate_name"]] = (
            run["bytes_per_second"] / 1e6)
        labels[way] = run.get("label", str(way))
    print(f"{'workload':<20} {'way':<22} {'median MB/s':>12} {'spread':>16} {'÷ limit':>8}")
    for workload, ways in table.items():
        limit = ways.get(2, {}).get("median")
        for way in sorted(ways):
            s = ways[way]
            median = s["median"]
            spread = f"{s['min']:.0f}-{s['max']:.0f}" if "min" in s else ""
            ratio = f"{median / limit:.2f}x" if limit else ""
            print(f"{workload:<20} {labels[way]:<22} {median:>12.0f} {spread:>16} {ratio:>8}")


if __name__ == "__main__":
    main(sys.argv[1])
