#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; asks apt-get only for what is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libsdl2-dev libfmt-dev libcli11-dev
          libgtest-dev libgmock-dev libbenchmark-dev libpng-dev)
if [ "${1:-}" = "--fuzz" ]; then packages+=(clang libclang-rt-14-dev clang-format); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
