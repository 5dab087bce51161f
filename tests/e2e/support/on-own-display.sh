#!/usr/bin/env bash
# Runs a command on an X display of its own. Xvfb picks a free display number itself (-displayfd)
# and holds it while it runs, so scenario files side by side never race for one, and the number is
# theirs alone for as long as they run (the harness derives its driver ports from it).
#
#   on-own-display.sh COMMAND [ARGUMENT...]
set -euo pipefail
scratch=$(mktemp -d)
mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
if ! read -r display <"$scratch/display"; then
  echo "Xvfb did not start:" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
