#!/usr/bin/env bash
# Runs every libFuzzer target in a folder: each for the given seconds, and the
# targets named in FUZZ_LONG (the parsers of outside data that matter most)
# for FUZZ_LONG_SECONDS.
set -euo pipefail
dir="$1"; secs="${2:-20}"
long=" ${FUZZ_LONG:-fuzz_text_lines} "
long_secs="${FUZZ_LONG_SECONDS:-60}"
shopt -s nullglob
for f in "$dir"/fuzz_*; do
  [ -x "$f" ] || continue
  name="$(basename "$f")"
  t="$secs"
  [[ "$long" == *" $name "* ]] && t="$long_secs"
  corpus="$(mktemp -d)"
  echo "== $name for ${t}s"
  "$f" -max_total_time="$t" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
  rm -rf "$corpus"
done
