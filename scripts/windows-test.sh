#!/usr/bin/env bash
# The Windows build: cross-compiles for 64-bit Windows every library that does not need SDL
# (framework, command line, file system with the registry layer, WAD system, tables, geometry)
# with its tests, runs the tests under wine, and compiles every other source for Windows with
# -fsyntax-only against SDL's headers. Installs its Debian packages when they are missing.
# The build folder is the first argument (default: build-windows).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-windows}"
start=$(date +%s)

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest libfmt-dev libcli11-dev
          libsdl2-dev libgtest-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root/scripts/windows" -B "$dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/toolchain.cmake" >/dev/null
cmake --build "$dir"

# The program's other sources, which include SDL or build on what does: checked for Windows, not
# linked, since no Windows build of SDL is packaged. Their tests and the test support are left
# out: they run on the host only (they start processes and set variables the POSIX way).
cxx=x86_64-w64-mingw32-g++-posix
mapfile -t checked < <(cd "$root" && find src -name '*.cpp' -not -name '*_test.cpp' \
  -not -path 'src/framework/*' -not -path 'src/engine_core/command_line/*' \
  -not -path 'src/engine_core/file_system/*' -not -path 'src/engine_core/sys/*' \
  -not -path 'src/engine_core/wad_system/*' -not -path 'src/engine_core/geometry/*' \
  -not -path 'src/engine_core/random/*' -not -path 'src/engine_core/text/*' \
  -not -path 'src/testing/*' | sort)
printf '%s\n' "${checked[@]}" | (cd "$root" && xargs -P "$(nproc)" -I{} \
  "$cxx" -std=c++23 -fsyntax-only -Wall -Wextra -Wpedantic \
  -Isrc -isystem "$dir/host-include" -isystem "$dir/host-include/SDL2" {})
echo "Windows syntax check: ${#checked[@]} other sources of the program compiled with -fsyntax-only"

# The tests, headless under wine, in a wine folder of their own.
export WINEPREFIX="$dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then "$wine" wineboot --init >/dev/null 2>&1 || true; fi
cd "$dir"
status=0
"$wine" ./engine_core_tests.exe --gtest_brief=1 > tests.log 2>&1 || status=$?
/usr/lib/wine/wineserver -w || true
grep -E '^\[  (PASSED|FAILED)  \]|^\[  SKIPPED \]|FAILED TEST' tests.log || tail -n 20 tests.log
echo "Windows tests under wine: exit status $status, $(( $(date +%s) - start )) s in all"
exit "$status"
