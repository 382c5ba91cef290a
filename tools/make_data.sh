#!/usr/bin/env bash
# Assembles the game's data set from the repository:
#     tools/make_data.sh <tools-build-dir> <out-dir>
# writes <out-dir>/data/{fonts,sounds,musics,stages,clothing,moves}, the licences of the fonts in
# <out-dir>/data/licences and the ready-made fighters in <out-dir>/fighters.
# Each step is redone only when its inputs (tool binaries, scripts, pinned downloads) changed:
# the hash of those inputs is kept in <out-dir>/.stamps. Quiet on success; on failure it prints
# the failing command and the end of its log and exits non-zero.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 <tools-build-dir> <out-dir>" >&2
    exit 2
fi

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tools=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
data=$out/data
stamps=$out/.stamps
cache=$out/.cache
mkdir -p "$data" "$stamps" "$cache"
log=$cache/make_data.log
: >"$log"

# The Anton typeface, pinned: the registry tarball of @expo-google-fonts/anton 0.4.2.
anton_url=https://registry.npmjs.org/@expo-google-fonts/anton/-/anton-0.4.2.tgz
anton_sha512=557c52e99a691f55bfd1c874e9ce76895a59855c075fdb1711cb72172fcd885fe06f78baf7b478bdafaaa620d01c1ef5348f292f279c7418cdadce4503da8aaf
dejavu_bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

fail() {
    echo "make_data: $*" >&2
    if [[ -s $log ]]; then
        tail -n 40 "$log" >&2
    fi
    exit 1
}

# Runs a command with its output in the log; any failure stops the whole build.
run() {
    "$@" >>"$log" 2>&1 || fail "failed: $*"
}

inputs_hash() {
    cat "$@" | sha256sum | cut -d' ' -f1
}

# step <name> <hash> <output-dir> <function>: runs the function unless the stamp holds the hash
# and the output is still there. A failed step leaves no stamp, so the next run redoes it.
step() {
    local name=$1 want=$2 output=$3 fn=$4
    local stamp=$stamps/$name
    if [[ -f $stamp && -d $output && $(<"$stamp") == "$want" ]]; then
        return 0
    fi
    rm -f "$stamp"
    "$fn"
    echo "$want" >"$stamp"
}

build_fonts() {
    local tgz=$cache/anton-0.4.2.tgz
    if [[ ! -f $tgz ]] || ! echo "$anton_sha512  $tgz" | sha512sum --check --status; then
        run curl -sSfL --retry 3 -o "$tgz.part" "$anton_url"
        echo "$anton_sha512  $tgz.part" | sha512sum --check --status ||
            fail "checksum mismatch for $anton_url"
        mv "$tgz.part" "$tgz"
    fi
    local tmp=$cache/fonts.tmp
    rm -rf "$tmp"
    mkdir -p "$tmp"
    run tar -xzf "$tgz" -C "$tmp" package/400Regular/Anton_400Regular.ttf package/LICENSE_FONT
    cp "$tmp/package/400Regular/Anton_400Regular.ttf" "$tmp/Anton-Regular.ttf"
    # The game loads every file of data/fonts as a font: the licences live beside, not inside.
    local licences=$cache/licences.tmp
    rm -rf "$licences"
    mkdir -p "$licences"
    cp "$tmp/package/LICENSE_FONT" "$licences/Anton-Regular-OFL.txt"
    rm -rf "$tmp/package"
    [[ -f $dejavu_bold ]] || fail "missing $dejavu_bold (install fonts-dejavu-core)"
    # A fixed date stamp keeps the font file the same from one build to the next.
    run env SOURCE_DATE_EPOCH=1700000000 fontforge -quiet -lang=py -script "$repo/tools/fonts/make_fight_font.py" "$dejavu_bold" "$tmp/fight.ttf"
    cp "$repo/tools/fonts/DejaVu-LICENSE.txt" "$licences/fight-DejaVu-LICENSE.txt"
    rm -rf "$data/fonts" "$data/licences"
    mv "$tmp" "$data/fonts"
    mv "$licences" "$data/licences"
}

# speak <name> <text>: an announcer call, leading silence cut so it starts at once, peak -1 dBFS.
speak() {
    local raw=$cache/speech.wav
    run espeak-ng -v en-us+m3 -s 135 -p 30 -a 180 -w "$raw" "$2"
    # -R: no random dither, so the files are the same on every run.
    run sox -R "$raw" -r 22050 -c 1 -b 16 "$data/sounds/$1.wav" \
        silence 1 0.002 3% reverse silence 1 0.01 0.5% reverse \
        bass +4 reverb 18 40 60 gain -n -1
    rm -f "$raw"
}

build_media() {
    rm -rf "$data/sounds" "$data/musics" "$data/stages" "$data/clothing"
    run "$tools/make_media" "$data"
    local words=(one two three four five six seven eight nine) i
    for i in 1 2 3 4 5 6 7 8 9; do
        speak "round_$i" "Round ${words[i - 1]}"
    done
    speak round_final "Final round"
    speak announcer_fight "Fight!"
    speak announcer_ko "K. O."
    speak announcer_timeup "Time up!"
}

build_moves() {
    rm -rf "$data/moves" "$out/fighters"
    mkdir -p "$data/moves" "$out/fighters"
    run "$tools/make_moves" "$data/moves" "$out/fighters"
}

[[ -x $tools/make_media ]] || fail "$tools/make_media not found: build the tools first"

fonts_hash=$(inputs_hash "$repo/tools/make_data.sh" "$repo/tools/fonts/make_fight_font.py" \
    "$repo/tools/fonts/DejaVu-LICENSE.txt" "$dejavu_bold" \
    <(echo "$anton_sha512"))
step fonts "$fonts_hash" "$data/fonts" build_fonts

media_hash=$(inputs_hash "$repo/tools/make_data.sh" "$tools/make_media" <(espeak-ng --version) <(sox --version))
step media "$media_hash" "$data/clothing" build_media

if [[ -x $tools/make_moves ]]; then
    moves_hash=$(inputs_hash "$repo/tools/make_data.sh" "$tools/make_moves")
    step moves "$moves_hash" "$data/moves" build_moves
fi
