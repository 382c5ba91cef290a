#!/usr/bin/env bash
# Set-up shared by run.sh and test.sh: system packages, the two builds and the runtime folder.
# Sourced, not run; every step is idempotent and prints nothing when there is nothing to do.

SKIRMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs the Debian packages of tools/debian-packages.txt that are not installed yet.
skirmora_install_packages() {
    local list="$SKIRMORA_ROOT/tools/debian-packages.txt" missing=() package
    while read -r package; do
        package="${package%%#*}"
        package="${package//[[:space:]]/}"
        [ -z "$package" ] && continue
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
            missing+=("$package")
        fi
    done <"$list"
    [ ${#missing[@]} -eq 0 ] && return 0

    local apt=(apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
            apt=(sudo apt-get)
        else
            echo "Missing packages; install them as root with:" >&2
            echo "  apt-get install -y ${missing[*]}" >&2
            return 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    # A package the local index does not know yet needs a fresh index first.
    local unknown=0
    for package in "${missing[@]}"; do
        apt-cache show "$package" >/dev/null 2>&1 || unknown=1
    done
    if [ $unknown -eq 1 ]; then
        "${apt[@]}" update -qq || return 1
    fi
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq "${missing[@]}" >/dev/null || {
        echo "Package installation failed: ${apt[*]} install -y ${missing[*]}" >&2
        return 1
    }
    # The tests run coturn themselves, on loopback. The package starts and enables a relay of its
    # own on every interface with Debian's default configuration: stop that one, which we started.
    if [[ " ${missing[*]} " == *" coturn "* ]] && [ -d /run/systemd/system ]; then
        local systemctl=(systemctl)
        [ "${apt[0]}" = sudo ] && systemctl=(sudo systemctl)
        "${systemctl[@]}" disable --now coturn.service >/dev/null 2>&1 || true
    fi
}

# Configures (once) and builds one build directory; the log is shown only when the build fails.
# Usage: skirmora_build <dir> <cmake options...>
skirmora_build() {
    local dir="$SKIRMORA_ROOT/$1"
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        mkdir -p "$dir"
        # A developer machine with ccache shares compiled objects between checkouts.
        local launcher=()
        command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        cmake -S "$SKIRMORA_ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@" >"$dir/configure.log" 2>&1 || {
            cat "$dir/configure.log" >&2
            return 1
        }
    fi
    # Say so only when something is really compiled or linked.
    local name="${dir#"$SKIRMORA_ROOT"/}" line announced=0
    # The status goes through a file so that neither errexit nor pipefail cut the report short.
    {
        local status=0
        ninja -C "$dir" -j"$(nproc)" 2>&1 || status=$?
        echo $status >"$dir/build.status"
    } | tee "$dir/build.log" | while IFS= read -r line; do
        if [ $announced -eq 0 ] && [[ "$line" =~ ^\[[0-9]+/[0-9]+\]\ (Building|Linking) ]]; then
            echo "Building $name (log: $name/build.log)"
            announced=1
        fi
    done
    if [ "$(cat "$dir/build.status")" -ne 0 ]; then
        tail -n 60 "$dir/build.log" >&2
        return 1
    fi
}

skirmora_build_release() {
    skirmora_build build/release -DCMAKE_BUILD_TYPE=Release -DSKIRMORA_BENCH=ON -DSKIRMORA_TESTS=OFF
}

skirmora_build_test() {
    skirmora_build build/test -DCMAKE_BUILD_TYPE=Debug -DSKIRMORA_SANITIZE=ON -DSKIRMORA_WERROR=ON
}

# Fills runtime/data and, on first run, seeds runtime/save with the ready-made fighters.
skirmora_assemble_runtime() {
    local runtime="$SKIRMORA_ROOT/runtime"
    if [ -f "$SKIRMORA_ROOT/tools/make_data.sh" ]; then
        (cd "$SKIRMORA_ROOT" && bash tools/make_data.sh build/release runtime) || return 1
    fi
    mkdir -p "$runtime/save"
    # First run only: once save/ holds any fighter, a slot file that is gone is the player's
    # business (the game shows the base fighter there), never refilled with a ready-made one.
    local fighter seeded=0
    for fighter in "$runtime"/save/player*.json; do
        [ -e "$fighter" ] && seeded=1
    done
    for fighter in "$runtime"/fighters/player*.json; do
        [ $seeded -eq 0 ] && [ -f "$fighter" ] || continue
        [ -e "$runtime/save/$(basename "$fighter")" ] || cp "$fighter" "$runtime/save/"
    done
    # Online play talks to a local lobby (./lobby.sh) until the player names another one.
    [ -e "$runtime/save/serverList" ] || printf '%s\n' "http://127.0.0.1:8080/" >"$runtime/save/serverList"
}

skirmora_setup() {
    skirmora_install_packages && skirmora_build_release && skirmora_assemble_runtime
}

# Builds the Debian packages from the Release build and the assembled runtime/ into <out-dir>.
# Installs nothing: run skirmora_setup first.
skirmora_make_packages() {
    local out=$1 dir="$SKIRMORA_ROOT/build/release"
    mkdir -p "$out"
    # CPack takes what is built; the packaging files (icons, man pages) are built on demand.
    ninja -C "$dir" skirmora skirmora-lobby skirmora_dist >"$dir/package-build.log" 2>&1 || {
        tail -n 60 "$dir/package-build.log" >&2
        return 1
    }
    (cd "$dir" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || {
        tail -n 60 "$out/cpack.log" >&2
        return 1
    }
    rm -rf "$out/_CPack_Packages"
}
