#!/usr/bin/env bash
# The running keyboard preview's share of a core (BM_RunningPreviewCpu of
# bench_keyboard) on a private Xvfb, for one or more builds of the
# benchmark run in turn RUNS times (default 5), so that the load of the
# machine falls on each alike; prints each build's median per case.
# usage: bench/ui/measure-preview.sh BENCH_KEYBOARD [BENCH_KEYBOARD ...]
# e.g.   bench/ui/measure-preview.sh /tmp/old/bench_keyboard build/bin/bench_keyboard
# Every binary reads the data root of its own build unless TASTRA_DATA_ROOT
# is set.
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 BENCH_KEYBOARD [BENCH_KEYBOARD ...]" >&2; exit 2; }
runs=${RUNS:-5}
work=$(mktemp -d /tmp/tastra-preview-XXXXXX)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  grep -iE "error|abort|fault|malloc" "$work/stderr" 2>/dev/null | tail -5 >&2 || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 5<> <(:)
Xvfb -displayfd 5 -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 15 display <&5 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display" SDL_VIDEODRIVER=x11 TASTRA_UI_HEADLESS=0

median() { sort -g | awk '{a[NR] = $1} END {if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

for i in $(seq "$runs"); do
  n=0
  for bin in "$@"; do
    n=$((n + 1))
    "$bin" --benchmark_filter=RunningPreviewCpu --benchmark_format=csv 2>>"$work/stderr" |
      awk -F, -v out="$work/b$n" '
        /^"BM_RunningPreviewCpu/ {
          name = $1; gsub(/"/, "", name); sub(/BM_RunningPreviewCpu\//, "", name); sub(/\/iterations.*/, "", name); gsub(/[\/:]/, "_", name)
          if (!cols) next
          print $cols >> (out "." name)
        }
        /^name,/ { for (c = 1; c <= NF; ++c) { h = $c; gsub(/"/, "", h); if (h == "cpu_percent_of_core") cols = c } }'
  done
done

n=0
for bin in "$@"; do
  n=$((n + 1))
  echo "$bin"
  for f in "$work/b$n".*; do
    [[ -e "$f" ]] || continue
    printf '  %-26s median %6.2f %% of a core   runs: %s\n' "${f##*/b$n.}" "$(median <"$f")" "$(sort -g "$f" | tr '\n' ' ')"
  done
done
