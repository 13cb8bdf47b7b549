#!/usr/bin/env bash
# Measures the desktop engine beside a minimal Qt Widgets program:
#   - idle CPU: a character standing idle for IDLE_SECONDS (default 60), from
#     /proc/<pid>/stat (user + system ticks), as a share of one core;
#   - peak memory: VmHWM of both programs, measured side by side in one run;
#   - frame timing: one animation played over and over for 10 s, how late
#     each frame was painted after its due time.
#
#   tests/agent/engine/bench/measure.sh [BUILD_DIR] [CHARACTER] [ANIMATION]
#
# BUILD_DIR defaults to build/engine, CHARACTER to tamble.acs (a name in the
# character folders, a path, or --builtin), ANIMATION to Announce. Runs under
# xvfb-run when no DISPLAY is set.
set -euo pipefail
build=${1:-build/engine}
character=${2:-tamble.acs}
animation=${3:-Announce}
seconds=${IDLE_SECONDS:-60}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$character" "$animation"
fi

idle_bin="$build/tests/agent/engine/bench/lm2_engine_idle"
plain_bin="$build/tests/agent/engine/bench/lm2_plain_window"
for b in "$idle_bin" "$plain_bin"; do
  [ -x "$b" ] || { echo "measure.sh: $b is not built" >&2; exit 2; }
done
tmp=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"; }
trap cleanup EXIT

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hwm() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

"$idle_bin" "$character" > "$tmp/idle.out" 2> "$tmp/idle.err" &
idle=$!; pids+=("$idle")
"$plain_bin" &
plain=$!; pids+=("$plain")
for _ in $(seq 200); do
  grep -q shown "$tmp/idle.out" 2>/dev/null && break
  kill -0 "$idle" 2>/dev/null || { cat "$tmp/idle.err" >&2; exit 1; }
  sleep 0.1
done
grep -q shown "$tmp/idle.out" || { echo "measure.sh: the character did not show" >&2; exit 1; }
sleep 2

hz=$(getconf CLK_TCK)
i0=$(ticks "$idle"); p0=$(ticks "$plain")
sleep "$seconds"
i1=$(ticks "$idle"); p1=$(ticks "$plain")
ihwm=$(hwm "$idle"); phwm=$(hwm "$plain")

echo "character: $character, idle for ${seconds} s"
awk -v t=$((i1 - i0)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "  idle CPU, character program:  %.3f %% of one core (%d ticks)\n", 100 * t / hz / s, t }'
awk -v t=$((p1 - p0)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "  idle CPU, plain window:       %.3f %% of one core (%d ticks)\n", 100 * t / hz / s, t }'
awk -v a="$ihwm" -v b="$phwm" \
  'BEGIN { printf "  peak RSS (VmHWM): character %d KiB, plain window %d KiB, ratio %.2f\n", a, b, a / b }'

kill "$idle" "$plain" 2>/dev/null || true
wait "$idle" "$plain" 2>/dev/null || true

echo "frame timing: $animation, played for 10 s"
"$idle_bin" "$character" --play "$animation" --seconds 10 | grep frames= | sed 's/^/  /'
