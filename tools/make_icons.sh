#!/usr/bin/env bash
# Draws the game's icon with ImageMagick in the hicolor sizes:
#     tools/make_icons.sh <out-dir>
# writes <out-dir>/<N>x<N>/apps/skirmora.png for N in 16 22 24 32 48 64 128 256. The picture is
# the game's own look: a fighter of the ready-made roster (red headband and gloves, white tank
# top) in guard stance against the dusk sky and pale moon of the arena. Every size is drawn at
# least four times its size and scaled down, so edges are smooth; the small sizes get bolder limbs
# and drop the face and the moon so that the figure still reads at 16 pixels.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 <out-dir>" >&2
    exit 2
fi
out=$1
command -v convert >/dev/null || { echo "make_icons: ImageMagick's convert is missing" >&2; exit 1; }

# Colours taken from the game's screens.
sky_top='#8a8186'
sky_low='#5d6475'
moon='#c8ad96'
ground='#766b5e'
outline='#1d1a1c'
skin='#dda980'
hair='#1a1611'
red='#e41c1c'
shirt='#e2e2e2'

# draw <bold> <sizes...>: the icon drawn once at 1024 pixels and scaled to each size; bold is 1
# for the small sizes.
draw() {
    local bold=$1
    shift
    local big=1024
    # Figures are laid out on a 256-unit grid; k scales them to the drawing.
    local k
    k=$(awk -v b="$big" 'BEGIN { printf "%.4f", b / 256 }')
    local w=1.0
    [[ $bold == 1 ]] && w=1.5
    # s <x> <y>...: grid points to drawing coordinates.
    s() {
        local out="" x y
        while [[ $# -gt 1 ]]; do
            x=$1 y=$2
            shift 2
            out+=$(awk -v x="$x" -v y="$y" -v k="$k" 'BEGIN { printf "%.1f,%.1f ", x * k, y * k }')
        done
        echo "$out"
    }
    # limb <colour> <width> <x1 y1 x2 y2 ...>: a polyline with round ends and joints.
    limb() {
        local colour=$1 width
        width=$(awk -v t="$2" -v k="$k" -v w="$w" 'BEGIN { printf "%.1f", t * k * w }')
        shift 2
        echo "stroke $colour stroke-width $width fill none stroke-linecap round stroke-linejoin round polyline $(s "$@")"
    }
    dot() { # dot <colour> <x> <y> <radius>
        local r
        r=$(awk -v r="$4" -v k="$k" -v w="$w" 'BEGIN { printf "%.1f", r * k * w }')
        local c
        c=$(s "$2" "$3")
        local cx=${c%%,*} cy=${c#*,}
        cy=${cy% }
        echo "stroke none fill $1 circle $cx,$cy $(awk -v x="$cx" -v r="$r" 'BEGIN { printf "%.1f", x + r }'),$cy"
    }
    local radius=$((big / 5))
    local tmp
    tmp=$(mktemp -d)
    # The arena at dusk, in a rounded square.
    local sky=(-fill "$moon" -draw "circle $((big * 4 / 5)),$((big / 5)) $((big * 4 / 5 + big / 8)),$((big / 5))")
    [[ $bold == 1 ]] && sky=()
    convert -size "${big}x${big}" gradient:"$sky_top"-"$sky_low" "${sky[@]}" \
        -fill "$ground" -draw "rectangle 0,$((big * 7 / 8)) $big,$big" "$tmp/back.png"
    convert -size "${big}x${big}" xc:none -fill white \
        -draw "roundrectangle 0,0 $((big - 1)),$((big - 1)) $radius,$radius" "$tmp/mask.png"
    convert "$tmp/back.png" "$tmp/mask.png" -compose CopyOpacity -composite "$tmp/square.png"

    # The fighter, facing right in guard: each part first in the outline colour, a little wider.
    local back_leg=(116 150 92 190 86 234) front_leg=(122 150 148 188 156 234)
    local back_arm=(112 94 98 130 132 112) front_arm=(128 94 152 126 172 98)
    local torso=(120 88 118 148)
    local figure=()
    local o=7
    figure+=("$(limb "$outline" $((22 + o)) "${back_leg[@]}")" "$(limb "$outline" $((22 + o)) "${front_leg[@]}")")
    figure+=("$(limb "$outline" $((34 + o)) "${torso[@]}")")
    figure+=("$(limb "$outline" $((16 + o)) "${back_arm[@]}")" "$(limb "$outline" $((16 + o)) "${front_arm[@]}")")
    figure+=("$(dot "$outline" 122 58 $((22 + o / 2)))")
    figure+=("$(dot "$outline" 132 112 $((11 + o / 2)))" "$(dot "$outline" 172 98 $((11 + o / 2)))")
    figure+=("$(limb "$skin" 22 "${back_leg[@]}")" "$(limb "$skin" 22 "${front_leg[@]}")")
    # Red shorts over the thighs.
    figure+=("$(limb "$red" 24 116 150 100 176)" "$(limb "$red" 24 122 150 140 176)")
    figure+=("$(limb "$shirt" 34 "${torso[@]}")")
    figure+=("$(limb "$skin" 16 "${back_arm[@]}")" "$(limb "$skin" 16 "${front_arm[@]}")")
    figure+=("$(dot "$red" 132 112 11)" "$(dot "$red" 172 98 11)")
    figure+=("$(dot "$skin" 122 58 22)")
    if [[ $bold == 0 ]]; then
        # Hair on top, an eye looking at the opponent.
        figure+=("stroke none fill $hair path 'M $(s 100 56)Q $(s 104 30) $(s 124 34)Q $(s 146 36) $(s 144 52)Z'")
        figure+=("$(dot "$outline" 134 62 2.6)")
    fi
    figure+=("$(limb "$red" 8 102 50 143 50)")
    local args=()
    for part in "${figure[@]}"; do
        args+=(-draw "$part")
    done
    convert "$tmp/square.png" "${args[@]}" "$tmp/icon.png"
    local size
    for size in "$@"; do
        mkdir -p "$out/${size}x${size}/apps"
        # No time stamps: the same script draws the same bytes.
        convert "$tmp/icon.png" -filter Lanczos -resize "${size}x${size}" -strip \
            -define png:exclude-chunks=date,time "PNG32:$out/${size}x${size}/apps/skirmora.png"
    done
    rm -rf "$tmp"
}

draw 1 16 22 24 32
draw 0 48 64 128 256
