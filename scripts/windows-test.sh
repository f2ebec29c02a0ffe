#!/usr/bin/env bash
# The Windows build: cross-compiles for 64-bit Windows, with Debian's mingw-w64, SDL2 from
# Debian's source package (once per build folder), the program, its tools (but the frame tool,
# which needs libpng) and the test program of every layer; then, under wine: runs the tests
# headless, writes the sample data file, plays the program on it with SDL's dummy video driver and
# counts the frames it presents, runs the soak, and plays the program once more in a window of
# SDL's own Windows video driver on a virtual X display, where it takes screenshots of the 3D view
# and, after a Tab sent to the window, of the automap. Installs its Debian packages when they are
# missing. The build folder is the first argument (default: build-windows).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-windows}"
dir="$(mkdir -p "$dir" && cd "$dir" && pwd)"
jobs="${BZ_WINDOWS_JOBS:-$(nproc)}"
soak_frames="${BZ_WINDOWS_SOAK_FRAMES:-3000}"
start=$(date +%s)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
packages=(cmake ninja-build dpkg-dev g++-mingw-w64-x86-64-posix wine64 googletest libfmt-dev
          libcli11-dev libgtest-dev xvfb openbox imagemagick xdotool)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages come from the machine's own package sources: when none of them offers
# sources, each is copied as a deb-src entry into a list of its own.
add_source_entries() {
  local own=/etc/apt/sources.list.d/brem-zarn-sources
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$own.sources" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f"; echo
  done | $sudo tee "$own.sources" >/dev/null
  local lines
  lines=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    sed -n 's/^deb \(.*\)/deb-src \1/p' || true)
  [ -z "$lines" ] || echo "$lines" | $sudo tee "$own.list" >/dev/null
  $sudo apt-get update -qq
}

# SDL2 for Windows: Debian's source package, built static with mingw-w64 into the build folder
# and reused from there. Audio, joysticks, haptics and sensors are left out: the program uses
# none of them.
sdl="$dir/sdl2"
if [ -f "$sdl/lib/cmake/SDL2/SDL2Config.cmake" ]; then
  echo "SDL2 for Windows: reused from $sdl"
  sdl_state="SDL2 reused"
else
  sdl_start=$(date +%s)
  apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package: libsdl2$' || add_source_entries
  rm -rf "$dir/sdl2-source" "$dir/sdl2-build"
  mkdir -p "$dir/sdl2-source"
  (cd "$dir/sdl2-source" && apt-get source -qq libsdl2 2>&1 |
    grep -v -e '^dpkg-source: info:' -e '^W: Download is performed unsandboxed' || true)
  sdl_source=$(find "$dir/sdl2-source" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)
  [ -n "$sdl_source" ] || { echo "apt-get source libsdl2 gave no source folder"; exit 1; }
  cmake -S "$sdl_source" -B "$dir/sdl2-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
    >"$dir/sdl2-configure.log" 2>&1 || { cat "$dir/sdl2-configure.log"; exit 1; }
  cmake --build "$dir/sdl2-build" -j "$jobs" >"$dir/sdl2-build.log" 2>&1 ||
    { tail -n 40 "$dir/sdl2-build.log"; exit 1; }
  cmake --install "$dir/sdl2-build" >/dev/null
  rm -rf "$dir/sdl2-source" "$dir/sdl2-build"
  echo "SDL2 for Windows: built from $(basename "$sdl_source") in $(( $(date +%s) - sdl_start )) s"
  sdl_state="SDL2 built"
fi

cmake -S "$root/scripts/windows" -B "$dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/toolchain.cmake" \
  -DSDL2_DIR="$sdl/lib/cmake/SDL2" >/dev/null
build_start=$(date +%s)
cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 || { grep -v '^\[' "$dir/build.log"; exit 1; }
# A clean build prints nothing but its progress lines; anything else (warnings) is shown.
grep -v -e '^\[[0-9]*/[0-9]*\] ' -e '^ninja: no work to do' "$dir/build.log" || true
echo "Windows build of the program, its tools and tests: $(( $(date +%s) - build_start )) s"

# Everything below runs under wine, in a wine folder of its own, with no X display unless one is
# named. Standard output is a file: the error box would be asked for, so the runs say --nogui.
export WINEPREFIX="$dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
export SDL_AUDIODRIVER=dummy
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [ ! -f "$WINEPREFIX/system.reg" ]; then "$wine" wineboot --init >/dev/null 2>&1 || true; fi
cd "$dir"
windows_dir="Z:$dir"
iwad="$windows_dir/data/zarn.wad"
mkdir -p data
"$wine" ./make_sample_wad.exe "$iwad" >/dev/null
status=0

# The tests, headless, one program after another: several test programs at once under wine, each
# starting the children of its death tests, have been seen to die on a loaded machine without a
# word. A program that printed nothing at all was not started by wine, and is started once more.
tests=(framework_tests input_actions_tests engine_core_tests zarn_tests testing_tests)
for t in "${tests[@]}"; do
  for attempt in 1 2; do
    s=0; SDL_VIDEODRIVER=dummy "$wine" "./$t.exe" >"$t.log" 2>&1 || s=$?
    [ -s "$t.log" ] && break
    echo "$t.exe: printed nothing, exit status $s (attempt $attempt)"
  done
  closing=$(grep -E '^\[  (PASSED|FAILED)  \] [0-9]+ test' "$t.log" | tail -n 1 | tr -d '\r' || true)
  echo "$t.exe: ${closing:-no closing line}, exit status $s"
  [ "$s" -eq 0 ] && [ -n "$closing" ] && continue
  status=1
  # The failed tests with their reports, or, when the program died, the test it was running.
  if grep -q '^\[  FAILED  \]' "$t.log"; then
    awk '/Failure\r?$/ { p = 1 } p { print } /^\[  FAILED  \] / { p = 0 }' "$t.log" | head -n 80
  else
    tail -n 20 "$t.log"
  fi
done

# Share of the picture (or of a band of rows of it) that is not black, in per cent.
drawn() {
  local image="$1" crop="${2:-}"
  local args=("$image")
  [ -n "$crop" ] && args+=(-crop "$crop" +repage)
  convert "${args[@]}" -alpha off -fill white +opaque black -colorspace gray \
    -format '%[fx:100*mean]' info: | xargs printf '%.1f'
}

# The program on the sample with the dummy video driver, which saves every presented frame as a
# picture: it runs until it has presented some frames, then it is asked to stop (SIGINT, which
# wine passes on as Ctrl-C) and, if still there after a while, killed.
play_dir="$dir/play-dummy"
rm -rf "$play_dir"; mkdir -p "$play_dir"
(cd "$play_dir" && exec env SDL_VIDEODRIVER=dummy SDL_VIDEO_DUMMY_SAVE_FRAMES=1 \
  "$wine" "$dir/brem-zarn.exe" --iwad "$iwad" --nogui >out.log 2>err.log) &
program=$!
frames=0
for _ in $(seq 600); do
  mapfile -t saved < <(cd "$play_dir" && ls SDL_window*.bmp 2>/dev/null | sort)
  if [ ${#saved[@]} -gt 0 ]; then
    last="${saved[-1]}"; frames=$((10#${last: -12:8}))
    # Only the newest two are kept: a saved frame takes over two megabytes.
    [ ${#saved[@]} -gt 2 ] && (cd "$play_dir" && rm -f "${saved[@]:0:${#saved[@]}-2}")
  fi
  [ "$frames" -ge 100 ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -INT "$program" 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$program" 2>/dev/null || true
s=0; wait "$program" 2>/dev/null || s=$?
"$wineserver" -w || true
echo "Program under wine (dummy video driver), its standard output:"
sed 's/^/  | /' "$play_dir/out.log"
[ -s "$play_dir/err.log" ] && { echo "and its standard error:"; sed 's/^/  | /' "$play_dir/err.log"; }
# The screen is presented only once the first level has loaded; the newest picture may be
# unfinished, the one before it is whole.
mapfile -t saved < <(cd "$play_dir" && ls SDL_window*.bmp 2>/dev/null | sort)
if [ ${#saved[@]} -ge 2 ]; then
  frames=$((10#${saved[-1]: -12:8}))
  share=$(drawn "$play_dir/${saved[-2]}")
  echo "Program under wine (dummy video driver): $frames frames presented; frame" \
    "$((10#${saved[-2]: -12:8})) is $share% drawn; after Ctrl-C, exit status $s"
  awk -v d="$share" -v f="$frames" -v s="$s" 'BEGIN { exit !(f >= 100 && d >= 50 && s == 0) }' ||
    status=1
else
  echo "Program under wine (dummy video driver): ${#saved[@]} frames presented, exit status $s"
  status=1
fi
rm -f "$play_dir"/SDL_window*.bmp

# The program in a real window: SDL's Windows video driver under wine, on a virtual X display
# with a window manager. The window fills the screen; its upper 168 of 200 rows are the 3D view
# (or the automap), the rest the status bar. Screenshots before and after a Tab sent to the
# window; then the window is asked to close, as a user would.
window_dir="$dir/play-window"
rm -rf "$window_dir"; mkdir -p "$window_dir"
cd "$window_dir"
helpers=()
stop_helpers() { for p in "${helpers[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop_helpers EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display.txt 2>xvfb.log &
helpers+=($!)
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=":$(cat display.txt)"
openbox >openbox.log 2>&1 &
helpers+=($!)
"$wine" "$dir/brem-zarn.exe" --iwad "$iwad" --nogui >out.log 2>err.log &
program=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --class brem-zarn 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
# Share drawn of the view's rows and of the status bar's rows of a screenshot, both in per cent.
bands() {
  local h w view bar
  read -r w h < <(identify -format '%w %h\n' "$1")
  view=$((h * 168 / 200)); bar=$((h - view))
  echo "$(drawn "$1" "${w}x$((view - 4))+0+0") $(drawn "$1" "${w}x$((bar - 4))+0+$((view + 4))")"
}
shot() {
  local name="$1" min_view="$2" max_view="$3" figures
  for _ in $(seq 100); do
    import -window root "$name.png" 2>/dev/null || true
    if [ -f "$name.png" ]; then
      read -r -a figures < <(bands "$name.png")
      awk -v v="${figures[0]}" -v b="${figures[1]}" -v lo="$min_view" -v hi="$max_view" \
        'BEGIN { exit !(v >= lo && v <= hi && b >= 50) }' && break
    fi
    sleep 0.2
  done
  echo "${figures[@]:-0 0}"
}
if [ -n "$window" ]; then
  read -r view_drawn bar_drawn < <(shot view 50 100)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool key --window "$window" Tab
  read -r map_drawn map_bar_drawn < <(shot automap 0 20)
  echo "Program in a window under wine (SDL's Windows video driver, X display $DISPLAY):" \
    "$(identify -format '%wx%h' view.png) screenshots in $window_dir"
  echo "  3D view: $view_drawn% of the view's rows drawn, $bar_drawn% of the status bar's rows"
  echo "  after Tab, the automap: $map_drawn% of the view's rows drawn (its lines)," \
    "$map_bar_drawn% of the status bar's rows"
  awk -v v="$view_drawn" -v b="$bar_drawn" -v m="$map_drawn" -v mb="$map_bar_drawn" \
    'BEGIN { exit !(v >= 50 && b >= 50 && m < 20 && mb >= 50) }' || status=1
  "$wine" taskkill /im brem-zarn.exe >/dev/null 2>&1 || true
else
  echo "Program in a window under wine: no window appeared"; status=1
fi
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$program" 2>/dev/null || true
s=0; wait "$program" || s=$?
echo "  closed: exit status $s"
[ "$s" -eq 0 ] || { cat err.log; status=1; }
timeout 30 "$wineserver" -w || "$wineserver" -k || true
stop_helpers; helpers=()
export DISPLAY=
cd "$dir"

# The soak, headless, on virtual time.
if SDL_VIDEODRIVER=dummy "$wine" ./soak.exe --frames "$soak_frames" --iwad "$iwad" >soak.log 2>&1; then
  grep '^soak:' soak.log
else
  cat soak.log; status=1
fi

echo "Windows step: exit status $status, $(( $(date +%s) - start )) s in all ($sdl_state)"
exit "$status"
