#!/usr/bin/env bash
# Runs every fuzz target in the given folder for a bounded time each, starting from its seed corpus
# (tests/fuzz/corpus/<target>/) and with its dictionary (tests/fuzz/<target>.dict) when there is one.
set -euo pipefail
folder=$1
seconds=$2
sources=$(cd "$(dirname "$0")/../tests/fuzz" && pwd)
# Readable stacks in a finding's report, when a symbolizer is installed.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && command -v llvm-symbolizer >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
fi
for target in "$folder"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  log=$(mktemp)
  [ -d "$sources/corpus/$name" ] && cp -r "$sources/corpus/$name/." "$corpus/"
  options=(-max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$folder/$name-")
  [ -f "$sources/$name.dict" ] && options+=(-dict="$sources/$name.dict")
  echo "== $name for ${seconds}s"
  if "$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
    tail -n 15 "$log"
    rm -rf "$corpus" "$log"
  else
    # A finding: the whole report (input, stack) matters, not only its end.
    cat "$log"
    rm -rf "$corpus" "$log"
    exit 1
  fi
done
