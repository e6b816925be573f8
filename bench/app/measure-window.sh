#!/usr/bin/env bash
# Measures a program's main window on a private Xvfb with a fresh HOME, RUNS
# times (default 10), and prints the median of each figure:
#   mapped      ms from the start of the process to the first top-level
#               window mapped (MapNotify on the root window, from X events)
#   first frame ms to the first painted frame (Tastra: its "first-frame"
#               event line, written once the frame is on screen)
#   rss         resident memory (MB) once shown and the start is over (Tastra:
#               the board's state shown, the start-up update check done),
#               and again after the idle span
#   idle        % of one core and wake-ups a second over IDLE_SECONDS
#               (default 30) with the window shown
#   hidden      % of one core over IDLE_SECONDS with the window unmapped
#               (what hiding to the tray does to it; xdotool unmaps it, so
#               no tray host is needed)
#
# usage: bench/app/measure-window.sh [BUILD_DIR]
#          Tastra in three states: no board, one simulated K104 (shown, then
#          hidden)
#        bench/app/measure-window.sh --command 'PROGRAM ARGS...'
#          any program that opens a window (launch, memory, idle, hidden)
# A build older than the "update-checked" event line is measured with
# NONE_READY=first-frame BOARD_READY=reloaded.
set -euo pipefail
runs=${RUNS:-10}
idle_seconds=${IDLE_SECONDS:-30}
hz=$(getconf CLK_TCK)
command=""
build=build
if [[ "${1:-}" == "--command" ]]; then
  command=${2:?"--command needs the program to run"}
else
  build=${1:-build}
fi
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
if [[ -z "$command" ]]; then
  export TASTRA_DATA_ROOT="$(realpath "$build")/share/tastra"
  tastra="$(realpath "$build")/bin/tastra"
fi

# CPU ticks (user + system) and context switches (voluntary + not) of a
# process, all threads.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# A thread may end between the listing and the read: it is left out.
switches() {
  local f
  for f in /proc/"$1"/task/*/status; do cat "$f" 2>/dev/null || true; done | awk '/ctxt_switches/ {n += $2} END {print n + 0}'
}
rss_mb() { awk '/VmRSS/ {printf "%.1f\n", $2 / 1024}' "/proc/$1/status"; }
now_us() { echo "${EPOCHREALTIME/./}"; }
median() { sort -g | awk '{a[NR] = $1} END {if (NR == 0) print "-"; else if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# Each line of stdin, prefixed with the microsecond it arrived.
stamp() { while IFS= read -r line; do echo "$(now_us) $line"; done; }
# % of a core used by pid over the idle span, into file $2; wake-ups into $3.
idle_figures() {
  local pid=$1 t0 t1 s0 s1
  t0=$(ticks "$pid"); s0=$(switches "$pid"); sleep "$idle_seconds"
  t1=$(ticks "$pid"); s1=$(switches "$pid")
  awk -v t=$((t1 - t0)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN {printf "%.3f\n", 100 * t / hz / s}' >>"$2"
  [[ -n "${3:-}" ]] && awk -v n=$((s1 - s0)) -v s="$idle_seconds" 'BEGIN {printf "%.1f\n", n / s}' >>"$3"
  return 0
}

# One run of one state. $1: the state's name (its figures go to
# $work/<name>.*); $2: the simulated boards for Tastra ("" for --command);
# $3: the event lines that together say the start is over (the window shows
# its state, the start-up update check is done); $4: "hide" to measure the
# hidden window after the shown one.
run_once() {
  local name=$1 boards=$2 ready=$3 hide=${4:-} run pid start mapped="" frame="" line wid event
  local -A waiting=()
  for event in $ready; do waiting[$event]=1; done
  run="$work/$name-$RANDOM$RANDOM"
  mkdir -p "$run/home" "$run/data" "$run/config" "$run/runtime"
  export HOME="$run/home" XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/no-bus"
  mkfifo "$run/x" "$run/out"
  # Top-level windows appear as MapNotify on the root window.
  stdbuf -oL xev -root -event substructure 2>/dev/null | stamp >"$run/x" &
  local xev_job=$!
  exec 7<"$run/x"
  start=$(now_us)
  if [[ -n "$command" ]]; then
    bash -c "exec $command" >/dev/null 2>&1 &
    pid=$!
  else
    "$tastra" --simulate "$boards" 2>/dev/null | stamp >"$run/out" &
    pid=$(pgrep -n -P "$$" -x tastra || true)
    local waited=0
    while [[ -z "$pid" && $waited -lt 1000 ]]; do pid=$(pgrep -n -P "$$" -x tastra || true); waited=$((waited + 1)); done
  fi
  while read -r -t 15 line <&7; do
    [[ "$line" == *"MapNotify event"* ]] && { mapped=${line%% *}; break; }
  done
  [[ -n "$mapped" ]] || { echo "$name: no window mapped" >&2; exit 1; }
  echo $(((mapped - start) / 1000)) >>"$work/$name.mapped"
  if [[ -z "$command" ]]; then
    exec 6<"$run/out"
    while read -r -t 30 line <&6; do
      [[ "$line" == *"tastra: event first-frame" && -z "$frame" ]] && frame=${line%% *}
      event=${line##*tastra: event }
      [[ "$line" == *"tastra: event "* && -n "${waiting[$event]:-}" ]] && unset "waiting[$event]"
      [[ ${#waiting[@]} -eq 0 ]] && break
    done
    [[ ${#waiting[@]} -eq 0 ]] || { echo "$name: the start did not end (${!waiting[*]})" >&2; exit 1; }
    [[ -n "$frame" ]] || { echo "$name: no first frame" >&2; exit 1; }
    echo $(((frame - start) / 1000)) >>"$work/$name.frame"
  fi
  rss_mb "$pid" >>"$work/$name.rss"
  idle_figures "$pid" "$work/$name.idle" "$work/$name.wakeups"
  rss_mb "$pid" >>"$work/$name.rss_after"
  if [[ -n "$hide" ]]; then
    wid=$(xdotool search --pid "$pid" 2>/dev/null | head -1 || true)
    if [[ -n "$wid" ]]; then
      xdotool windowunmap --sync "$wid" 2>/dev/null || true
      idle_figures "$pid" "$work/$name.hidden"
    fi
  fi
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$xev_job" 2>/dev/null || true
  exec 7<&- 6<&- || true
  rm -rf "$run"
}

report() {
  local name=$1 title=$2
  echo "$title, median of $runs runs"
  echo "  launch to window mapped   $(median <"$work/$name.mapped") ms"
  [[ -s "$work/$name.frame" ]] && echo "  launch to first frame     $(median <"$work/$name.frame") ms"
  echo "  resident memory shown     $(median <"$work/$name.rss") MB (after ${idle_seconds} s: $(median <"$work/$name.rss_after") MB)"
  echo "  idle, shown               $(median <"$work/$name.idle") % of a core, $(median <"$work/$name.wakeups") wake-ups/s"
  [[ -s "$work/$name.hidden" ]] && echo "  idle, hidden              $(median <"$work/$name.hidden") % of a core"
  return 0
}

if [[ -n "$command" ]]; then
  for _ in $(seq "$runs"); do run_once window "" "" hide; done
  report window "$command"
else
  # The two states alternate, so a change in the machine's load touches both.
  for _ in $(seq "$runs"); do
    run_once none none "${NONE_READY:-first-frame update-checked}"
    run_once k104 k104 "${BOARD_READY:-reloaded update-checked}" hide
  done
  report none "tastra, no board"
  report k104 "tastra, one simulated K104 (hidden: the same window unmapped)"
fi
exit 0
