#!/usr/bin/env bash
# Installs what Tarnwick needs to build, test and run on Debian 12. Safe to run again.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev   # libFuzzer targets
  openssl                    # test certificates for the version-check server
  dpkg-dev file              # the Debian package and its library dependencies
  lintian                    # the package test's check of the Debian package
  fonts-dejavu-core          # a real font for the offscreen window tests and screenshots
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
