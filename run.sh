#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the game in runtime/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"
skirmora_setup
cd "$SKIRMORA_ROOT/runtime"
exec ../build/release/skirmora
