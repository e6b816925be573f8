#!/usr/bin/env bash
# Measures the lighting page of tastra on a private Xvfb with the simulated
# K104, RUNS times (default 5; 0 skips these), and prints the median of each
# figure:
#   preview     % of one core with the page showing the first effect (a
#               speed mode: the band sweeping over the picture)
#   music       % of one core with the page showing the music mode (the
#               visualizer, the 60 Hz colour stream and the picture preview)
#   screen      % of one core with the page showing the screen mode
#   other page  % of one core after switching to the home page (the frame
#               source and the capture must be gone)
# Without a sound server the visualizer draws its idle image: the stream
# and the preview cost the same.
# Then, when pulseaudio is there and the tone_onset probe was built, on a
# private PulseAudio:
#   music playing  % of one core in the music mode while a sound plays
#   another page   the same on the home page afterwards (no recording left)
#   tone onset  ms from handing a tone's first samples to the sound server
#               to the last report of the first changed colour stream frame
#               in the program's HID trace, median of TONES (20). The
#               player's own buffer (its playback latency is printed) is
#               part of the figure. TONES=0 skips it.
# usage: bench/app/measure-lighting.sh [BUILD_DIR]
#        (RUNS, SECONDS_PER_FIGURE, TONES; TONE_ONSET: the probe, by default
#        BUILD_DIR/bin/tone_onset, else build/bin/tone_onset)
set -euo pipefail
build=${1:-build}
bin="$(realpath "$build")/bin"
runs=${RUNS:-5}
seconds=${SECONDS_PER_FIGURE:-5}
hz=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/tastra-bench-XXXXXX)
xvfb_pid=""
pulse_pid=""
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$pulse_pid" ]] && kill "$pulse_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 5<> <(:)
Xvfb -displayfd 5 -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 15 display <&5 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display" SDL_VIDEODRIVER=x11 TASTRA_UI_HEADLESS=0 TASTRA_EVENT_LOG=1 LANG=en_US.UTF-8
export TASTRA_DATA_ROOT="$(realpath "$build")/share/tastra"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
median() { sort -g | awk '{a[NR] = $1} END {if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# % of one core used by pid over $seconds.
cpu() {
  local t0 t1
  t0=$(ticks "$1"); sleep "$seconds"; t1=$(ticks "$1")
  awk -v t=$((t1 - t0)) -v hz="$hz" -v s="$seconds" 'BEGIN {printf "%.3f\n", 100 * t / hz / s}'
}
# Waits for an event line of the program.
await() {
  local line
  while read -r -t 15 line <&6; do [[ "$line" == "$1" ]] && return 0; done
  echo "no '$1'" >&2
  return 1
}

for i in $(seq 1 "$runs"); do
  run="$work/run$i"
  mkdir -p "$run/data" "$run/config" "$run/runtime"
  export XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/no-bus"
  fifo="$run/out"
  mkfifo "$fifo"
  "$bin/tastra" --simulate k104 >"$fifo" 2>/dev/null &
  pid=$!
  exec 6<"$fifo"
  await "tastra: event light-mode-shown 1"
  # The lighting tab, then the effect list's music row (8th) and screen row
  # (10th): rows 32 high from y = 50.
  xdotool mousemove 40 340 click 1
  await "tastra: event tab 3"
  sleep 1
  cpu "$pid" >>"$work/preview"
  xdotool mousemove 200 290 click 1
  await "tastra: event frame-source 1"
  sleep 1
  cpu "$pid" >>"$work/music"
  xdotool mousemove 200 354 click 1
  await "tastra: event light-mode-shown 10"
  sleep 1
  cpu "$pid" >>"$work/screen"
  xdotool mousemove 40 100 click 1
  await "tastra: event frame-source 0"
  sleep 1
  cpu "$pid" >>"$work/other"
  kill -TERM "$pid"
  wait "$pid" || true
  exec 6<&-
done

if ((runs > 0)); then
  echo "tastra lighting page on the K104, median of $runs runs"
  echo "  speed preview      $(median <"$work/preview") % of a core"
  echo "  music mode shown   $(median <"$work/music") % of a core"
  echo "  screen mode shown  $(median <"$work/screen") % of a core"
  echo "  another page       $(median <"$work/other") % of a core"
fi

# --- tone onset to the first changed stream frame ---
tones=${TONES:-20}
probe=${TONE_ONSET:-$bin/tone_onset}
[[ -x "$probe" ]] || probe="$(dirname "$0")/../../build/bin/tone_onset"
((tones > 0)) || exit 0
command -v pulseaudio >/dev/null || { echo "  tone onset         skipped (no pulseaudio)"; exit 0; }
[[ -x "$probe" ]] || { echo "  tone onset         skipped (no tone_onset probe built)"; exit 0; }
pulse="$work/pulse"
mkdir -p "$pulse/config" "$pulse/state" "$pulse/data" "$pulse/runtime"
export HOME="$pulse" PULSE_SERVER="unix:$pulse/native"
XDG_CONFIG_HOME="$pulse/config" XDG_STATE_HOME="$pulse/state" XDG_DATA_HOME="$pulse/data" \
  XDG_RUNTIME_DIR="$pulse/runtime" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
  -L "module-native-protocol-unix socket=$pulse/native auth-anonymous=1" \
  -L "module-null-sink sink_name=tastra_null" >/dev/null 2>&1 &
pulse_pid=$!
for _ in $(seq 100); do [[ -S "$pulse/native" ]] && break; sleep 0.05; done
[[ -S "$pulse/native" ]] || { echo "  tone onset         skipped (no private sound server)"; exit 0; }

run="$work/tone-run"
mkdir -p "$run/data" "$run/config" "$run/runtime"
export XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/no-bus" TASTRA_HID_TRACE="$run/hid-trace.log"
: >"$TASTRA_HID_TRACE"
fifo="$run/out"
mkfifo "$fifo"
"$bin/tastra" --simulate k104 >"$fifo" 2>/dev/null &
app_pid=$!
exec 6<"$fifo"
await "tastra: event light-mode-shown 1"
xdotool mousemove 40 340 click 1
await "tastra: event tab 3"
xdotool mousemove 200 290 click 1
await "tastra: event frame-source 1"
# The program's output is not read from here on: let it flow.
cat <&6 >/dev/null &
drain_pid=$!
# While music plays (two tones, one a channel): the spectrum is drawn from
# real sound, not the idle image.
if command -v sox >/dev/null && command -v pacat >/dev/null; then
  sox -n -r 48000 -c 2 -b 16 -e signed-integer -t raw - synth $((seconds + 3)) sine 220 sine 1500 vol 0.5 2>/dev/null |
    pacat --playback --raw --format=s16le --rate=48000 --channels=2 >/dev/null 2>&1 &
  player_pid=$!
  sleep 1.5
  echo "  music playing      $(cpu "$app_pid") % of a core (one run)"
  wait "$player_pid" || true
fi
"$probe" "$TASTRA_HID_TRACE" "$tones" >"$work/onset" || true
# Another page with the sound server up: the recording must have ended.
# The output is drained, so the trace tells when the frame source is gone.
xdotool mousemove 40 100 click 1
sleep 1
echo "  another page       $(cpu "$app_pid") % of a core with a sound server (one run)"
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=""
kill "$drain_pid" 2>/dev/null || true
exec 6<&-
[[ -n "${VERBOSE:-}" ]] && cat "$work/onset"
echo "  tone onset         $(tail -n 1 "$work/onset")"
exit 0
