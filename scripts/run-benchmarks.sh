#!/usr/bin/env bash
# Runs every benchmark program of a folder.
set -euo pipefail
dir="$1"
for b in "$dir"/bench_*; do
  [ -x "$b" ] || continue
  "$b" --benchmark_counters_tabular=true
done
