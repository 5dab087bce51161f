#!/usr/bin/env bash
# Runs every fuzz target in the given folder with its seed corpus (tests/fuzz/corpus/<target>/) and
# its dictionary (tests/fuzz/<target>.dict) when there is one.
#
#   run-fuzzers.sh FOLDER check RUNS SEED   replays every corpus input, then runs RUNS inputs
#                                           mutated from the corpus under SEED: the same tree always
#                                           gives the same result and the same output
#   run-fuzzers.sh FOLDER explore SECONDS   searches for new inputs for SECONDS per target
set -euo pipefail
folder=$1
mode=$2
sources=$(cd "$(dirname "$0")/../tests/fuzz" && pwd)
case "$mode" in
  check) runs=$3 seed=$4 ;;
  explore) seconds=$3 ;;
  *) echo "unknown mode: $mode (check or explore)" >&2; exit 2 ;;
esac
# Readable stacks in a finding's report, when a symbolizer is installed.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && command -v llvm-symbolizer >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
fi

# Without address-space randomisation where the system allows it: some code paths still depend on
# where the allocator puts things, and with them the coverage that steers a fixed seed.
fixed_addresses=()
if [ "$mode" = check ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed_addresses=(setarch "$(uname -m)" -R)
fi

log=$(mktemp)
corpus=$(mktemp -d)
trap 'rm -rf "$log" "$corpus"' EXIT

# Runs the target; on a finding the whole report (input, stack) matters, not only its end.
run() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
}

for target in "$folder"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds=()
  [ -d "$sources/corpus/$name" ] && mapfile -t seeds < <(find "$sources/corpus/$name" -type f | LC_ALL=C sort)
  rm -rf "$corpus" && mkdir "$corpus"
  [ ${#seeds[@]} -gt 0 ] && cp "${seeds[@]}" "$corpus/"
  options=(-rss_limit_mb=4096 -artifact_prefix="$folder/$name-")
  [ -f "$sources/$name.dict" ] && options+=(-dict="$sources/$name.dict")
  case "$mode" in
    check)
      # Every input found so far first, each on its own, so a regression names its input.
      if [ ${#seeds[@]} -gt 0 ]; then
        run "$target" "${options[@]}" "${seeds[@]}"
      fi
      # Not -reload: rereading the corpus folder every second would make what runs depend on speed.
      # A temporary folder at the same place every time: paths made in it are part of the inputs.
      rm -rf "$folder/tmp" && mkdir "$folder/tmp"
      run env TMPDIR="$folder/tmp" "${fixed_addresses[@]}" "$target" "${options[@]}" -seed="$seed" \
        -runs="$runs" -reload=0 "$corpus"
      # Only the figures that follow from the inputs; speed and memory differ from run to run.
      coverage=$(grep -Eo '^#[0-9]+[[:space:]]+DONE[[:space:]]+cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" |
        sed -E 's/^#([0-9]+)[[:space:]]+DONE[[:space:]]+/\1 runs, /')
      echo "== $name: ${#seeds[@]} corpus inputs replayed; seed $seed: $coverage"
      ;;
    explore)
      echo "== $name for ${seconds}s"
      run "$target" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$corpus"
      tail -n 15 "$log"
      ;;
  esac
done
