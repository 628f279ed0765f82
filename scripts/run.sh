#!/usr/bin/env bash
# Installs what is missing, builds, and starts pylon (arguments are passed on).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec ./build/pylon "$@"
