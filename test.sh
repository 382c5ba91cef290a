#!/usr/bin/env bash
# Sets up what is missing, builds both builds and runs every test; exits with ctest's status.
#   ./test.sh          the unit, window, end-to-end and package tests (what CI runs)
#   ./test.sh --soak   only the long runs: the network matrix, the loopback soaks, the online table
set -euo pipefail
labels=(-LE soak)
case "${1:-}" in
    "") ;;
    --soak) labels=(-L soak) ;;
    *) echo "usage: ./test.sh [--soak]" >&2; exit 2 ;;
esac
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"
# The data-set tools, the window and the end-to-end tests need an X display; without one, run a
# private Xvfb. Xvfb itself may still be missing on a fresh machine, so packages come first.
skirmora_install_packages
if [ -z "${DISPLAY:-}" ]; then
    display=97
    while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true' EXIT
    export DISPLAY=":$display"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
fi
skirmora_setup
skirmora_build_test

export ALSOFT_DRIVERS=null
# Sanitizer settings of the test build: leaks in the GL and audio drivers are not ours to fix.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

cd "$SKIRMORA_ROOT/build/test"
status=0
ctest --output-on-failure "${labels[@]}" || status=$?
exit $status
