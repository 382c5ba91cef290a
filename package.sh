#!/usr/bin/env bash
# Builds the Debian packages skirmora, skirmora-data and skirmora-lobby into build/packages (or
# the folder given): the same set-up as run.sh (packages, Release build, data set), then CPack.
#     ./package.sh [<out-dir>]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"
out=$(realpath -m "${1:-$SKIRMORA_ROOT/build/packages}")
skirmora_setup
skirmora_make_packages "$out"
ls "$out"/*.deb
