#!/usr/bin/env bash
# Sets up, then builds and runs every test twice: in a plain build and in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer. Tests that need
# an X server run under Xvfb; IRC servers are started by the test fixtures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --no-build

run_suite() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja -DLM2_WERROR=ON "$@"
  cmake --build "$dir"
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$dir" --output-on-failure --timeout 900 -j2
}

run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DLM2_SANITIZE=ON
