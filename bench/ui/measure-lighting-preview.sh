#!/usr/bin/env bash
# The share of a core tastra takes while the lighting page shows the first
# effect's speed preview (a band sweeping over the keyboard picture), on a
# private Xvfb with the simulated K104: each tastra given is run in turn RUNS
# times (default 5), measured over SECS seconds (default 5); medians printed.
# Each binary reads the data root of its own build.
# usage: bench/ui/measure-lighting-preview.sh TASTRA [TASTRA ...]
set -euo pipefail
runs=${RUNS:-5}; seconds=${SECS:-5}; hz=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/tastra-light-XXXXXX)
exec 5<> <(:)
Xvfb -displayfd 5 -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf $work' EXIT
read -r -t 15 display <&5
export DISPLAY=":$display" SDL_VIDEODRIVER=x11 TASTRA_UI_HEADLESS=0 TASTRA_EVENT_LOG=1 LANG=en_US.UTF-8
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
await() { local line; while read -r -t 20 line <&6; do [[ "$line" == "$1" ]] && return 0; done; echo "no $1" >&2; return 1; }
for i in $(seq "$runs"); do
  n=0
  for bin in "$@"; do
    n=$((n+1)); run="$work/r$i-$n"; mkdir -p "$run/d" "$run/c" "$run/rt"
    export XDG_DATA_HOME="$run/d" XDG_CONFIG_HOME="$run/c" XDG_RUNTIME_DIR="$run/rt" DBUS_SESSION_BUS_ADDRESS="unix:path=$run/nobus"
    export TASTRA_DATA_ROOT="$(dirname "$(dirname "$bin")")/share/tastra"
    mkfifo "$run/out"
    "$bin" --simulate k104 >"$run/out" 2>/dev/null & pid=$!
    exec 6<"$run/out"
    await "tastra: event reload-shown"
    # The lighting tab of the tab column; the page is made, and shows the
    # first effect, when first shown.
    xdotool mousemove 40 340 click 1
    await "tastra: event tab 3"
    await "tastra: event light-mode-shown 1"
    cat <&6 >/dev/null & drain=$!
    sleep 1
    t0=$(ticks $pid); sleep "$seconds"; t1=$(ticks $pid)
    awk -v t=$((t1-t0)) -v hz=$hz -v s=$seconds 'BEGIN{printf "%.3f\n", 100*t/hz/s}' >>"$work/b$n"
    kill -TERM $pid; wait $pid 2>/dev/null || true; kill $drain 2>/dev/null || true; exec 6<&-
  done
done
n=0
for bin in "$@"; do n=$((n+1)); echo "$bin: median $(sort -g "$work/b$n" | awk '{a[NR]=$1} END{print (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}') % of a core; runs: $(sort -g "$work/b$n" | tr '\n' ' ')"; done
