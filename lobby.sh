#!/usr/bin/env bash
# Builds the lobby service and runs it on port 8080 (127.0.0.1 unless --host says otherwise).
# Extra arguments go to skirmora-lobby; ./lobby.sh --help lists them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"
skirmora_install_packages
dir="$SKIRMORA_ROOT/build/release"
if [ ! -f "$dir/build.ninja" ]; then
    mkdir -p "$dir"
    cmake -S "$SKIRMORA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKIRMORA_BENCH=ON \
        -DSKIRMORA_TESTS=OFF >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; exit 1; }
fi
ninja -C "$dir" skirmora-lobby >"$dir/lobby-build.log" 2>&1 || { tail -n 60 "$dir/lobby-build.log" >&2; exit 1; }
exec "$dir/skirmora-lobby" --port 8080 "$@"
