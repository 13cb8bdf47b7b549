#!/usr/bin/env bash
# Pictures of every Vantor dialog, for looking at them without an IRC client or
# a character: opens each form under a virtual X server with the CJK font and
# saves a PNG of it at the normal scale and at twice the scale.
#
#   scripts/screenshot-forms.sh <folder> [build-dir]
#
# The pictures go to <folder>/scale1 and <folder>/scale2. The build dir
# (default build/dialogs) is configured and built when needed. The script
# fails when a text is not shown whole in its control at either scale.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <folder> [build-dir]" >&2
  exit 2
fi
out="$1"
build="${2:-build/dialogs}"

if ! fc-list ':lang=ja' family | grep -q .; then
  echo "screenshot-forms.sh: no Japanese font; install fonts-noto-cjk (scripts/setup.sh --no-build)" >&2
  exit 2
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
fi
cmake --build "$build" --target dialogs_gallery
gallery="$build/tests/dialogs/dialogs_gallery"

# In a sanitizer build: the system's D-Bus library keeps one buffer to the end.
supp="$(mktemp)"
trap 'rm -f "$supp"' EXIT
echo "leak:libdbus-1.so" > "$supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$supp:print_suppressions=0}"

status=0
for scale in 1 2; do
  mkdir -p "$out/scale$scale"
  echo "== scale $scale"
  xvfb-run -a -s "-screen 0 1600x1200x24" \
    env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" "$gallery" "$out/scale$scale" || status=$?
done
exit "$status"
