#!/usr/bin/env bash
# The demo: Tastra on simulated keyboards (every model) with a fresh data
# folder:
#   1. tastractl on the simulated boards: the catalogue, the boards found,
#      a key table and a lighting write, and the firmware state they left;
#   2. the main window for DEMO_SECONDS (default 20), or until you close it.
# Without a display the window runs under a private Xvfb: the demo clicks
# through the home page and the page tabs and saves a screenshot of each in
# the build folder (demo-tab-N.png).
set -euo pipefail
build=${1:-build}
bin="$(realpath "$build")/bin"
seconds=${DEMO_SECONDS:-20}
demo_dir=$(mktemp -d /tmp/tastra-demo-XXXXXX)
trap 'rm -rf "$demo_dir"' EXIT
export TASTRA_SIMULATE=${TASTRA_SIMULATE:-all}
export TASTRA_SIM_STATE="$demo_dir/sim-state.json"
# A fresh data folder and settings, and a runtime folder of its own so a
# Tastra already running elsewhere is not raised instead.
mkdir -p "$demo_dir/data" "$demo_dir/config" "$demo_dir/runtime"
export XDG_DATA_HOME="$demo_dir/data" XDG_CONFIG_HOME="$demo_dir/config" XDG_RUNTIME_DIR="$demo_dir/runtime"

echo "== Tastra demo on simulated keyboards ($TASTRA_SIMULATE)"
"$bin/tastra" --version

ctl=("$bin/tastractl" --data-dir "$demo_dir/data")
echo "-- tastractl devices"
"${ctl[@]}" devices || true
for model in k87 k104; do
  echo "-- tastractl --model $model apply / light / version"
  "${ctl[@]}" --model "$model" apply || true
  "${ctl[@]}" --model "$model" light || true
  "${ctl[@]}" --model "$model" version || true
done
echo "-- firmware state of the simulated boards (first lines)"
# Read the whole output into a file and show its start: cutting the pipe
# (| head) would kill tastractl with SIGPIPE and fail the demo under pipefail.
"${ctl[@]}" sim-state >"$demo_dir/sim-state.txt" || true
sed -n 1,20p "$demo_dir/sim-state.txt"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "-- the main window for ${seconds}s (close it to end sooner)"
  "$bin/tastra" &
  pid=$!
  ( sleep "$seconds"; kill -TERM "$pid" 2>/dev/null ) &
  timer=$!
  wait "$pid" || true
  kill "$timer" 2>/dev/null || true
  exit 0
fi

shots="$(realpath -m "$build")"
echo "-- no display: the main window under a private Xvfb, screenshots in $shots/demo-tab-N.png"
export TASTRA_SCREENSHOT_DIR="$demo_dir/shots" TASTRA_EVENT_LOG=1 SDL_VIDEODRIVER=x11
mkdir -p "$TASTRA_SCREENSHOT_DIR"
xvfb-run -a -s "-screen 0 1280x720x24" bash -c '
  out="$0/window.log"
  "$1/tastra" >"$out" 2>&1 &
  pid=$!
  wait_for() { for _ in $(seq 150); do grep -q "$1" "$out" && return 0; sleep 0.1; done; return 1; }
  wait_for "event reloaded" || wait_for "event status 61" || true
  # The tab column: items of 80 x 80 from (1, 60), settings at the bottom.
  for y in 100 180 260 340 650; do
    xdotool mousemove 40 "$y" sleep 0.3 click 1 sleep 0.5 || true
  done
  kill -TERM "$pid"
  wait "$pid" || true
  grep "tastra: event" "$out" | sed -n 1,40p
' "$demo_dir" "$bin" || true
for f in "$TASTRA_SCREENSHOT_DIR"/tab-*.png; do
  [[ -e "$f" ]] && cp "$f" "$shots/demo-$(basename "$f")"
done
ls "$shots"/demo-tab-*.png 2>/dev/null || echo "   (no screenshot was saved)"
exit 0
