#!/usr/bin/env bash
# Builds Tarnwick for 64-bit Windows on Debian 12: tarnwick.exe and tarnwick-cli.exe
# cross-compiled with mingw-w64 against Qt 6 for Windows, the folder they run from, the
# installer Tarnwick-<version>-setup.exe and the portable zip. Installs what it needs.
#
#   bash scripts/windows.sh          build the programs, the installer and the zip
#   bash scripts/windows.sh --test   the same, then every Windows test under Wine
#
# Qt for Windows comes from TARNWICK_QT_WINDOWS: an unpacked Qt folder (with lib/cmake/Qt6) or
# the archive qt6-mingw64.tar.xz. Without it, ../shared/windows/qt6-mingw64.tar.xz beside the
# checkout is unpacked into the build folder. TARNWICK_HOST_BUILD may name a Linux build folder
# of this checkout whose build-time programs and simulator are taken instead of building them.
# Everything goes to build-windows/ (TARNWICK_WINDOWS_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

run_tests=0
case "${1:-}" in
  --test) run_tests=1 ;;
  "") ;;
  *) echo "usage: bash scripts/windows.sh [--test]" >&2; exit 2 ;;
esac

out=${TARNWICK_WINDOWS_BUILD_DIR:-$top/build-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=$(nproc)

# ---- What the build needs (and, with --test, what the tests under Wine need).
bash scripts/install-deps.sh
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          nsis xz-utils)
if [ "$run_tests" = 1 ]; then
  packages+=(wine wine64 xvfb xdotool imagemagick)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# ---- Qt for Windows.
qt_source=${TARNWICK_QT_WINDOWS:-$top/../shared/windows/qt6-mingw64.tar.xz}
if [ -d "$qt_source" ]; then
  qt_dir=$(cd "$qt_source" && pwd)
elif [ -f "$qt_source" ]; then
  qt_dir="$out/qt/qt6-mingw64"
  stamp="$out/qt/unpacked-from"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$(stat -c '%n %s %Y' "$qt_source")" ]; then
    echo "== Unpacking Qt for Windows from $qt_source"
    rm -rf "$out/qt" && mkdir -p "$out/qt"
    tar -xJf "$qt_source" -C "$out/qt"
    stat -c '%n %s %Y' "$qt_source" > "$stamp"
  fi
else
  cat >&2 <<EOF
No Qt for Windows found at $qt_source.
Set TARNWICK_QT_WINDOWS to an unpacked Qt 6 for Windows (a folder with lib/cmake/Qt6, built with
mingw-w64 and the posix thread model, Qt 6.4.2 to match Debian's moc/rcc/uic), or to the archive
qt6-mingw64.tar.xz. README.md, "Tarnwick on Windows", says how to build one from Debian's
qt6-base source package.
EOF
  exit 2
fi
if [ ! -f "$qt_dir/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  echo "$qt_dir is not a Qt 6 folder (no lib/cmake/Qt6/Qt6Config.cmake)." >&2
  exit 2
fi

# ---- The build-time programs (and the simulator for the tests), built for this machine.
host=${TARNWICK_HOST_BUILD:-}
if [ -z "$host" ]; then
  host="$out/host"
  echo "== Build-time programs for this machine"
  cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF \
    -DTARNWICK_BUILD_BENCH=OFF >/dev/null
  cmake --build "$host" -j "$jobs" --target tarnwick_standin_image tarnwick_image_check tarnwick-loggersim tarnwick-cli
fi
host=$(cd "$host" && pwd)

# ---- The cross build.
echo "== Windows programs (mingw-w64, Qt $(basename "$qt_dir"))"
build="$out/build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/MingwW64Toolchain.cmake" \
  -DTARNWICK_QT_WINDOWS_DIR="$qt_dir" -DCMAKE_PREFIX_PATH="$qt_dir" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DTARNWICK_HOST_TOOLS_DIR="$host/tools" \
  -DTARNWICK_HOST_SIM_PROGRAM="$host/sim/tarnwick-loggersim" \
  -DTARNWICK_HOST_CLI_PROGRAM="$host/app/cli/tarnwick-cli" \
  -DTARNWICK_BUILD_TESTS="$([ "$run_tests" = 1 ] && echo ON || echo OFF)" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build "$build" -j "$jobs"

version=$(sed -n 's/^project(Tarnwick VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage="$out/stage/Tarnwick-$version"
rm -rf "$out/stage"
cmake --install "$build" --prefix "$stage" >/dev/null
cp README.md "$stage/README.md"

# ---- The installer and the zip.
echo "== Installer and zip"
setup="$out/Tarnwick-$version-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DSTAGE=$stage" "-DOUTFILE=$setup" \
  packaging/windows/tarnwick.nsi
zip="$out/Tarnwick-$version-windows-x64.zip"
rm -f "$zip"
(cd "$out/stage" && cmake -E tar cf "$zip" --format=zip "Tarnwick-$version")

echo "Windows programs: $stage"
echo "Installer:        $setup ($(du -k "$setup" | cut -f1) KiB)"
echo "Zip:              $zip ($(du -k "$zip" | cut -f1) KiB)"

if [ "$run_tests" = 1 ]; then
  TARNWICK_WINDOWS_BUILD_DIR="$out" TARNWICK_QT_WINDOWS_DIR="$qt_dir" TARNWICK_HOST_BUILD="$host" \
    bash scripts/windows-test.sh
fi
