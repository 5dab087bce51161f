#!/usr/bin/env bash
# Runs every fuzz target in the given folder for a bounded time each, starting from its seed corpus.
set -euo pipefail
folder=$1
seconds=$2
seeds=$(cd "$(dirname "$0")/../tests/fuzz/corpus" && pwd)
for target in "$folder"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  [ -d "$seeds/$name" ] && cp -r "$seeds/$name/." "$corpus/"
  echo "== $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 "$corpus" 2>&1 | tail -n 15
  rm -rf "$corpus"
done
