#!/usr/bin/env bash
# Measures the main window of tastra on a private Xvfb, RUNS times (default
# 10), and prints the median of each figure:
#   launch      ms from the start of the process to the first painted frame
#   rss         resident memory (MB) once the window is shown
#   idle        % of one core and wake-ups a second over IDLE_SECONDS with
#               the window shown and a simulated board present
#   hidden      % of one core with the window hidden to the tray (a tray host
#               is not needed: the window is minimised through xdotool)
# usage: bench/app/measure-window.sh [BUILD_DIR]   (RUNS, IDLE_SECONDS)
set -euo pipefail
build=${1:-build}
bin="$(realpath "$build")/bin"
runs=${RUNS:-10}
idle_seconds=${IDLE_SECONDS:-5}
hz=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/tastra-bench-XXXXXX)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server on a free display.
exec 5<> <(:)
Xvfb -displayfd 5 -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 15 display <&5 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display" SDL_VIDEODRIVER=x11 TASTRA_UI_HEADLESS=0 TASTRA_EVENT_LOG=1 LANG=en_US.UTF-8
export TASTRA_DATA_ROOT="$(realpath "$build")/share/tastra"

# CPU ticks (user + system) and context switches (voluntary + not) of a
# process, all threads.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ {n += $2} END {print n}'; }
now_ms() { date +%s%3N; }
median() { sort -g | awk '{a[NR] = $1} END {if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

for i in $(seq "$runs"); do
  run="$work/run$i"
  mkdir -p "$run/data" "$run/config" "$run/runtime"
  export XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/no-bus"
  fifo="$run/out"
  mkfifo "$fifo"
  start=$(now_ms)
  "$bin/tastra" --simulate k87 >"$fifo" 2>/dev/null &
  pid=$!
  exec 6<"$fifo"
  frame=""
  while read -r -t 15 line <&6; do
    [[ "$line" == "tastra: event first-frame" && -z "$frame" ]] && frame=$(now_ms)
    [[ "$line" == "tastra: event reloaded" ]] && break
  done
  [[ -n "$frame" ]] || { echo "run $i: no first frame" >&2; kill "$pid"; exit 1; }
  echo $((frame - start)) >>"$work/launch"
  awk '/VmRSS/ {printf "%.1f\n", $2 / 1024}' "/proc/$pid/status" >>"$work/rss"

  t0=$(ticks "$pid"); s0=$(switches "$pid"); sleep "$idle_seconds"
  t1=$(ticks "$pid"); s1=$(switches "$pid")
  awk -v t=$((t1 - t0)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN {printf "%.3f\n", 100 * t / hz / s}' >>"$work/idle_cpu"
  awk -v n=$((s1 - s0)) -v s="$idle_seconds" 'BEGIN {printf "%.1f\n", n / s}' >>"$work/idle_wakeups"

  wid=$(xdotool search --pid "$pid" 2>/dev/null | head -1 || true)
  if [[ -n "$wid" ]]; then
    xdotool windowunmap "$wid" 2>/dev/null || true
    sleep 1
    t0=$(ticks "$pid"); sleep "$idle_seconds"; t1=$(ticks "$pid")
    awk -v t=$((t1 - t0)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN {printf "%.3f\n", 100 * t / hz / s}' >>"$work/hidden_cpu"
  fi
  kill -TERM "$pid"
  wait "$pid" || true
  exec 6<&-
done

echo "tastra main window, median of $runs runs"
echo "  launch to first frame  $(median <"$work/launch") ms"
echo "  resident memory        $(median <"$work/rss") MB"
echo "  idle, board present    $(median <"$work/idle_cpu") % of a core, $(median <"$work/idle_wakeups") wake-ups/s"
[[ -s "$work/hidden_cpu" ]] && echo "  hidden                 $(median <"$work/hidden_cpu") % of a core"
exit 0
