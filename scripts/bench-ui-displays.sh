#!/usr/bin/env bash
# The toolkit's hover-repaint benchmark (one hovered control repainted and
# presented) on each display server: a private Xvfb (X11, window surface) and
# a private headless sway (Wayland, shared-memory buffers with only the
# dirty rectangle damaged). Prints the medians of five repetitions for each.
#   scripts/bench-ui-displays.sh [build folder, default build-release]
set -euo pipefail
build=${1:-build-release}
bench="$build/bin/bench_ui"
[[ -x $bench ]] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
filter=${BENCH_FILTER:-BM_HoveredKeyRepaint}
run() { "$bench" --benchmark_filter="$filter" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>&1 | grep -E "median|mode"; }

tmp=$(mktemp -d /tmp/tastra-bench-XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"; }
trap cleanup EXIT

echo "== X11 (Xvfb)"
exec 5< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null & echo "$!")
read -r xpid <&5; pids+=("$xpid")
read -r display <&5
(unset WAYLAND_DISPLAY; DISPLAY=":$display" SDL_VIDEODRIVER=x11 run)

echo "== Wayland (headless sway)"
# sway will not run as root: it runs as nobody in a folder of its own; the
# benchmark connects through the socket's absolute path.
printf 'output HEADLESS-1 resolution 1920x1080\nexec touch %s/ready\n' "$tmp" > "$tmp/config"
as_user=()
if [[ $(id -u) -eq 0 ]]; then chown 65534:65534 "$tmp"; as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$tmp" HOME="$tmp" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman "${as_user[@]}" sway -c "$tmp/config" > "$tmp/sway.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do [[ -e $tmp/ready ]] && break; sleep 0.1; done
socket=$(ls "$tmp" | grep -E '^wayland-[0-9]+$' | head -1)
[[ -n $socket ]] || { echo "sway did not come up" >&2; exit 1; }
(unset DISPLAY; WAYLAND_DISPLAY="$tmp/$socket" SDL_VIDEODRIVER=wayland run)
