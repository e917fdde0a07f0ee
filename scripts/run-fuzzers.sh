#!/usr/bin/env bash
# Runs every libFuzzer target in a folder for the given number of seconds each.
set -euo pipefail
dir="$1"; secs="${2:-60}"
shopt -s nullglob
for f in "$dir"/fuzz_*; do
  [ -x "$f" ] || continue
  corpus="$(mktemp -d)"
  echo "== $(basename "$f") for ${secs}s"
  "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
  rm -rf "$corpus"
done
