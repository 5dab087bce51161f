#!/usr/bin/env bash
# Runs every fuzz target in the given folder with its seed corpus (tests/fuzz/corpus/<target>/), its
# dictionary (tests/fuzz/<target>.dict) and its own libFuzzer flags (tests/fuzz/<target>.options,
# for example a larger -max_len) when there are.
#
#   run-fuzzers.sh FOLDER check RUNS SEED [TARGET]   replays every corpus input, then runs RUNS
#                                                    inputs mutated from the corpus under SEED: the
#                                                    same tree always gives the same result and the
#                                                    same output, which also lands in TARGET.figures
#   run-fuzzers.sh FOLDER explore SECONDS [TARGET]   searches for new inputs for SECONDS per target
#
# Without TARGET, every target in FOLDER runs, one after another.
set -euo pipefail
folder=$1
mode=$2
sources=$(cd "$(dirname "$0")/../tests/fuzz" && pwd)
case "$mode" in
  check) runs=$3 seed=$4 only=${5:-} ;;
  explore) seconds=$3 only=${4:-} ;;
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
# The seeded run's folder: one fixed place per user and target, the same on every machine, so that
# targets checked side by side keep apart.
workdir_base=/tmp/tallyhour-fuzz-check-$(id -u)
workdir=
trap 'rm -rf "$log" "$corpus" ${workdir:+"$workdir"}' EXIT

# Runs the target; on a finding the whole report (input, stack) matters, not only its end.
run() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
}

targets=("$folder"/fuzz_*)
if [ -n "$only" ]; then
  targets=("$folder/$only")
  [ -x "${targets[0]}" ] || { echo "no fuzz target $only in $folder" >&2; exit 2; }
fi
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds=()
  [ -d "$sources/corpus/$name" ] && mapfile -t seeds < <(find "$sources/corpus/$name" -type f | LC_ALL=C sort)
  options=(-rss_limit_mb=4096 -artifact_prefix="$folder/$name-")
  [ -f "$sources/$name.dict" ] && options+=(-dict="$sources/$name.dict")
  own=()
  [ -f "$sources/$name.options" ] && read -r -a own < "$sources/$name.options"
  options+=("${own[@]}")
  case "$mode" in
    check)
      # Every input found so far first, each on its own, so a regression names its input.
      if [ ${#seeds[@]} -gt 0 ]; then
        run "$target" "${options[@]}" "${seeds[@]}"
      fi
      # The seeded run must not depend on where the tree lies or on who runs it: with fixed
      # addresses, even the size of the environment and of the arguments moves the stack, and with
      # it what the run explores. So it starts from a fixed folder with relative paths, an
      # environment of its own, and a temporary folder that is the same on every machine (paths
      # made in it are part of the inputs). Not -reload: rereading the corpus every second would
      # make what runs depend on speed.
      workdir=$workdir_base-$name
      rm -rf "$workdir" && mkdir -p "$workdir/tmp" "$workdir/corpus"
      cp "$target" "$workdir/target"
      [ ${#seeds[@]} -gt 0 ] && cp "${seeds[@]}" "$workdir/corpus/"
      dict=()
      [ -f "$sources/$name.dict" ] && cp "$sources/$name.dict" "$workdir/dict" && dict=(-dict=dict)
      if ! (cd "$workdir" && env -i PATH=/usr/bin:/bin TMPDIR="$workdir/tmp" \
            ${ASAN_SYMBOLIZER_PATH:+ASAN_SYMBOLIZER_PATH="$ASAN_SYMBOLIZER_PATH"} "${fixed_addresses[@]}" ./target \
            -rss_limit_mb=4096 -artifact_prefix=finding- "${dict[@]}" "${own[@]}" -seed="$seed" -runs="$runs" -reload=0 \
            corpus >"$log" 2>&1); then
        cat "$log"
        for found in "$workdir"/finding-*; do
          [ -e "$found" ] && cp "$found" "$folder/$name-${found##*/}" && echo "kept as $folder/$name-${found##*/}" >&2
        done
        exit 1
      fi
      # Only the figures that follow from the inputs; speed and memory differ from run to run.
      coverage=$(grep -Eo '^#[0-9]+[[:space:]]+DONE[[:space:]]+cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" |
        sed -E 's/^#([0-9]+)[[:space:]]+DONE[[:space:]]+/\1 runs, /')
      echo "== $name: ${#seeds[@]} corpus inputs replayed; seed $seed: $coverage" | tee "$folder/$name.figures"
      rm -rf "$workdir"
      ;;
    explore)
      rm -rf "$corpus" && mkdir "$corpus"
      [ ${#seeds[@]} -gt 0 ] && cp "${seeds[@]}" "$corpus/"
      echo "== $name for ${seconds}s"
      run "$target" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$corpus"
      tail -n 15 "$log"
      ;;
  esac
done
