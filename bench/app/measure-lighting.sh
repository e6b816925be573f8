#!/usr/bin/env bash
# Measures the lighting page of tastra on a private Xvfb with the simulated
# K104, RUNS times (default 5), and prints the median of each figure:
#   music       % of one core with the page showing the music mode (the
#               visualizer, the 60 Hz colour stream and the picture preview)
#   screen      % of one core with the page showing the screen mode
#   other page  % of one core after switching to the home page (the frame
#               source and the capture must be gone)
# Without a sound server the visualizer draws its idle image: the stream
# and the preview cost the same.
# Then, when pulseaudio, pacat and sox are there, on a private PulseAudio:
#   tone onset  ms from starting a tone to the first stream frame with a
#               lit bar in the board's state file, median of TONES (20).
#               It includes the player's 10 ms of buffering, the sound
#               server and the polling of the state file, so it is an upper
#               bound.
# usage: bench/app/measure-lighting.sh [BUILD_DIR]   (RUNS, SECONDS, TONES)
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

for i in $(seq "$runs"); do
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

echo "tastra lighting page on the K104, median of $runs runs"
echo "  music mode shown   $(median <"$work/music") % of a core"
echo "  screen mode shown  $(median <"$work/screen") % of a core"
echo "  another page       $(median <"$work/other") % of a core"

# --- tone onset to the first lit stream frame ---
tones=${TONES:-20}
for tool in pulseaudio pacat sox; do
  command -v "$tool" >/dev/null || { echo "  tone onset         skipped (no $tool)"; exit 0; }
done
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
tone="$work/tone.raw"
sox -n -r 48000 -c 2 -b 16 -e signed-integer -t raw "$tone" synth 0.4 sine 440 vol 0.8

run="$work/tone-run"
mkdir -p "$run/data" "$run/config" "$run/runtime"
export XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/no-bus" TASTRA_SIM_STATE="$run/sim-state.json"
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

# How lit the streamed frame is: its hex digits 8 to f (sets lit). Silence
# leaves a few (the last frame sent before the keys went dark stays in the
# file, and the lowest bars may keep a glow), so a tone counts from
# lit_more over the count just before it. Read line by line: bash's pattern
# match over the whole file would cost more than a frame.
lit=0
lit_bytes() {
  local line f
  lit=0
  while IFS= read -r line; do
    if [[ $line == *\"stream_frame\":* ]]; then
      f=${line#*: \"}
      f=${f%%\"*}
      f=${f//[^89a-f]/}
      lit=${#f}
      return 0
    fi
  done <"$TASTRA_SIM_STATE"
}
lit_more=24
# One player for all tones, connected ahead: a tone is its bytes written to
# the player's input, so the player's start is not counted.
exec 7> >(exec pacat --playback --raw --format=s16le --rate=48000 --channels=2 --latency-msec=10)
player_pid=$!
# Waits up to 5 s for lit to reach $1 + lit_more; prints the ms since $2.
onset() {
  local end=$((SECONDS + 5)) t1
  while ((SECONDS < end)); do
    lit_bytes
    if ((lit >= $1 + lit_more)); then
      t1=$(date +%s%N)
      echo $(((t1 - $2) / 1000000))
      return 0
    fi
    sleep 0.002
  done
  return 1
}
# The first tone opens the way (the visualizer's capture may still be
# connecting): not counted.
lit_bytes
cat "$tone" >&7 &
onset "$lit" "$(date +%s%N)" >/dev/null || true
wait $! || true
: >"$work/onset"
for i in $(seq "$tones"); do
  sleep 0.5
  lit_bytes
  base=$lit
  t0=$(date +%s%N)
  cat "$tone" >&7 &
  feeder=$!
  onset "$base" "$t0" >>"$work/onset" || true
  wait "$feeder" || true
done
exec 7>&-
wait "$player_pid" 2>/dev/null || true
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=""
kill "$drain_pid" 2>/dev/null || true
exec 6<&-
heard=$(wc -l <"$work/onset")
if ((heard == 0)); then
  echo "  tone onset         no lit frame seen"
else
  echo "  tone onset         $(median <"$work/onset") ms to the first lit frame (median of $heard tones)"
fi
exit 0
