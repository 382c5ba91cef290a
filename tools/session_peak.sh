#!/bin/bash
# One player's session as a measurement: the game (Release) opens How to play, Options, Replays,
# Training, Versus CPU and NetPlay, then plays a four-player local match for about half a minute,
# and the peak resident size is printed after each. Runs on a private Xvfb display without a
# network (unshare -n), on a copy of the assembled data set.
#   tools/session_peak.sh [build/release/skirmora]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
game=$(realpath "${1:-$here/build/release/skirmora}")
work=$(mktemp -d)
for n in $(seq 90 130); do [ -e /tmp/.X11-unix/X$n ] || { display=:$n; break; }; done
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; [ -n "${pid:-}" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
mkdir -p "$work/save"
cp -r "$here/runtime/data" "$work/"
cp "$here"/runtime/fighters/*.json "$work/save/"
echo 'https://127.0.0.1:1/' > "$work/save/addressService"
# Seats 2 and 3 on the keyboard, as the four-player menu test sets them.
echo '{"A":25,"B":23,"C":2,"D":21,"Down":6,"Left":5,"Right":7,"Taunt":1,"Up":19,"index":8}' > "$work/save/input2.json"
echo '{"A":31,"B":32,"C":33,"D":34,"Down":28,"Left":29,"Right":30,"Taunt":35,"Up":27,"index":8}' > "$work/save/input3.json"
export DISPLAY=$display ALSOFT_DRIVERS=null
(cd "$work" && exec unshare -n "$game" >"$work/log" 2>&1) &
pid=$!
sleep 3
window=$(xdotool search --onlyvisible --name '^Skirmora$' | tail -1)
xdotool windowmove "$window" 0 0 mousemove 1279 719
keys() { for key in "$@"; do xdotool key --window "$window" "$key"; sleep 0.25; done; }
peak() { echo "$1: $(awk '/VmHWM/ {printf "%.1f MB", $2 / 1024}' /proc/$pid/status)"; }
peak "first screen"
keys s s s s s s s j; sleep 1; keys Escape; sleep 0.5; peak "how to play"
keys w j; sleep 1; keys Escape; sleep 0.5; peak "options"
keys w j; sleep 1; keys Escape; sleep 0.5; peak "replays"
keys w j; sleep 2; keys Escape Escape; sleep 0.5; peak "training select"
keys w j; sleep 2; keys Escape Escape; sleep 0.5; peak "versus cpu select"
keys w w w j; sleep 2; keys Escape Escape; sleep 0.5; peak "netplay"
keys s s j; sleep 2; keys Right h 4 4
for _ in $(seq 12); do keys j KP_1 x 6; done
for _ in $(seq 60); do xdotool key --window "$window" j KP_1 x 6 a d f g; sleep 0.2; done
peak "four-player match"
