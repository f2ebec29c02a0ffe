#!/usr/bin/env bash
# Builds the program and starts it. Without a main data file of your own (in the current folder,
# ZARNWADDIR, ZARNWADPATH or named by --iwad) it plays the sample data file the build writes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DBZ_TESTS=OFF -DBZ_BENCH=OFF
export ZARNWADPATH="${ZARNWADPATH:+$ZARNWADPATH;}$root/build/data"
exec "$root/build/brem-zarn" "$@"
