#!/usr/bin/env bash
# Transfer time of the largest USB image (VK3800, 960 frames) through tarnwick-cli under Wine and
# on Linux, one after the other against the simulator paced at 921600 baud, each against the tick
# floor (one frame per 10 ms tick); then the cold and warm start of tarnwick-cli.exe --version,
# and the sizes of the installer, the zip and the installed folder. Prints figures only.
#   bench/windows/transfer-under-wine.sh [BUILD_WINDOWS_DIR] [LINUX_BUILD_DIR]
# after `bash scripts/windows.sh`; needs wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(cd "${1:-build-windows}" && pwd)
linux=$(cd "${2:-build}" && pwd)
version=$(sed -n 's/^project(Tarnwick VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage="$out/stage/Tarnwick-$version"
sim="$linux/sim/tarnwick-loggersim"
readonly FRAMES=960 TICK_MS=10

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all TARNWICK_VERSION_URL=none
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
wineboot -i >/dev/null 2>&1 || true
# The port registration tool is a test program that loads Qt from its folder; the installed
# programs take their own libraries first.
export WINEPATH="$(winepath -w "$out/qt/qt6-mingw64/bin");$(winepath -w /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(winepath -w /usr/x86_64-w64-mingw32/lib)"

# transfer_ms SIDE: the transfer's own time from the last progress event of one USB download.
transfer_ms() {
  local side=$1 com=$2
  mkfifo "$work/sim.$side"
  XDG_CONFIG_HOME="$work/config" "$sim" --model VK3800 --firmware 4.10 --port "$com" --pace 921600 \
    --quiet --dosdevices "$WINEPREFIX/dosdevices" >"$work/sim.$side" &
  local sim_pid=$!
  read -r _ <"$work/sim.$side"
  if [ "$side" = windows ]; then
    wine "$out/build/tests/support/windows/tarnwick_wine_port.exe" add "COM$com" "VK3800 USB UART" \
      "USB\\VID_1A2B&PID_7E00\\BENCH$com" >/dev/null 2>&1
    wine "$stage/tarnwick-cli.exe" download --usb --yes --json >"$work/$side.json" 2>/dev/null
    wine "$out/build/tests/support/windows/tarnwick_wine_port.exe" remove "COM$com" >/dev/null 2>&1
  else
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
      "$linux/app/cli/tarnwick-cli" download --usb --yes --json >"$work/$side.json" 2>/dev/null
  fi
  kill "$sim_pid"; wait "$sim_pid" || true
  grep '"event":"progress"' "$work/$side.json" | tail -n 1 | sed 's/.*"elapsed_ms":\([0-9]*\).*/\1/'
}

floor=$((FRAMES * TICK_MS))
for side in linux windows; do
  ms=$(transfer_ms "$side" $([ "$side" = linux ] && echo 61 || echo 62))
  awk -v s="$side" -v ms="$ms" -v f="$floor" 'BEGIN { printf "%-8s transfer %6d ms, %.3f x the tick floor (%d ms)\n", s, ms, ms / f, f }'
done

wineserver -k >/dev/null 2>&1 || true
start=$(date +%s%3N); wine "$stage/tarnwick-cli.exe" --version >/dev/null 2>&1
echo "tarnwick-cli.exe --version, cold (no Wine server running): $(($(date +%s%3N) - start)) ms"
start=$(date +%s%3N); wine "$stage/tarnwick-cli.exe" --version >/dev/null 2>&1
echo "tarnwick-cli.exe --version, warm (Wine server running):     $(($(date +%s%3N) - start)) ms"
echo "installer $(du -k "$out/Tarnwick-$version-setup.exe" | cut -f1) KiB," \
     "zip $(du -k "$out/Tarnwick-$version-windows-x64.zip" | cut -f1) KiB," \
     "installed folder $(du -sk "$stage" | cut -f1) KiB"
