#!/usr/bin/env bash
# Takes the screenshots named in the AppStream metadata from the real game:
#     tools/take_screenshots.sh [<game-binary>] [<out-dir>]
# (defaults build/release/skirmora and dist/screenshots). The game runs at 1280 x 720 on a private
# Xvfb display, in a temporary runtime folder holding the assembled data set (runtime/data) and
# the ready-made fighters, without network access beyond loopback (the public-address look-up
# points at a closed loopback port). It is driven with real key presses through xdotool.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
game=$(realpath "${1:-$repo/build/release/skirmora}")
out=$(realpath -m "${2:-$repo/dist/screenshots}")
[[ -x $game ]] || { echo "take_screenshots: no game binary at $game" >&2; exit 1; }
[[ -d $repo/runtime/data/moves ]] || { echo "take_screenshots: run ./run.sh once to assemble runtime/data" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
    if [[ -n $game_pid ]]; then kill "$game_pid" 2>/dev/null || true; wait "$game_pid" 2>/dev/null || true; fi
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

display=170
while [[ -e /tmp/.X$display-lock || -e /tmp/.X11-unix/X$display ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for ((i = 0; i < 100; i++)); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "take_screenshots: Xvfb did not start" >&2; exit 1; }

mkdir -p "$work/save"
ln -s "$repo/runtime/data" "$work/data"
cp "$repo"/runtime/fighters/player*.json "$work/save/"
printf 'https://127.0.0.1:1/\n' >"$work/save/addressService"
printf '{"displayMode":0,"height":720,"vsync":false,"width":1280}' >"$work/save/video.json"
(cd "$work" && ALSOFT_DRIVERS=null exec "$game" >"$work/game.log" 2>&1) &
game_pid=$!

window=
for ((i = 0; i < 300; i++)); do
    window=$(xdotool search --onlyvisible --name '^Skirmora$' 2>/dev/null | tail -n 1 || true)
    [[ -n $window ]] && break
    sleep 0.2
done
[[ -n $window ]] || { echo "take_screenshots: no game window; the game printed:" >&2; cat "$work/game.log" >&2; exit 1; }
xdotool windowmove "$window" 0 0 mousemove 1279 719
xdotool windowfocus --sync "$window"
sleep 1

# Key presses held long enough for a frame to see each one.
tap() {
    local key
    for key in "$@"; do
        xdotool keydown "$key"
        sleep 0.08
        xdotool keyup "$key"
        sleep 0.2
    done
}
shot() {
    sleep "${2:-1}"
    import -window "$window" "$work/shot.png"
    convert "$work/shot.png" -strip -define png:exclude-chunks=date,time "PNG24:$out/$1.png"
}

tap s j # Local 2P Fight
shot select 2
# Seat 0 opens its fighter in the creator, its move list, then the custom moves.
tap j s s j d
shot creator 2
# Back out, confirm; seat 1 takes the second fighter and confirms.
tap o w w j Right KP_1
sleep 0.5
tap KP_1
# Once the fight is on (the round clock shows, white between the health bars), seat 0 walks in
# and kicks; the shot catches the kick landing.
for ((i = 0; i < 120; i++)); do
    import -window "$window" "$work/wait.bmp"
    clock=$(convert "$work/wait.bmp" -crop 40x40+620+15 -fx 'r > 0.9 && g > 0.9 && b > 0.9' -format '%[fx:mean]' info:)
    awk -v c="$clock" 'BEGIN { exit !(c > 0.2) }' && break
    sleep 0.5
done
[[ $i -lt 120 ]] || { echo "take_screenshots: the fight did not start" >&2; exit 1; }
xdotool keydown d
sleep 1.2
xdotool keyup d keydown Left
sleep 0.6
xdotool keyup Left
tap i
# A few grabs in a row; the one with most of the hit spark's orange is kept.
best=0
for ((i = 0; i < 6; i++)); do
    import -window "$window" "$work/match$i.png"
done
for ((i = 0; i < 6; i++)); do
    spark=$(convert "$work/match$i.png" -fx 'r > 0.9 && g > 0.45 && g < 0.8 && b < 0.35' -format '%[fx:mean]' info:)
    if awk -v a="$spark" -v b="${best_spark:-0}" 'BEGIN { exit !(a > b) }'; then
        best=$i
        best_spark=$spark
    fi
done
convert "$work/match$best.png" -strip -define png:exclude-chunks=date,time "PNG24:$out/match.png"
echo "screenshots in $out"
