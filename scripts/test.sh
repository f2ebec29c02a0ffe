#!/usr/bin/env bash
# Builds everything and runs every test. Extra arguments go to CMake (for example -DBZ_SANITIZE=ON).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${BZ_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$dir" "$@"
cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout 300
