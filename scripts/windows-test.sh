#!/usr/bin/env bash
# Runs every Windows test under Wine: the Windows test programs through CTest's emulator, and
# the Windows programs end to end against the Linux simulator, the window on an X display of
# its own (Xvfb). Called by `scripts/windows.sh --test` after the build, with
# TARNWICK_WINDOWS_BUILD_DIR (the build-windows folder) and TARNWICK_QT_WINDOWS_DIR set.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${TARNWICK_WINDOWS_BUILD_DIR:?}
qt_dir=${TARNWICK_QT_WINDOWS_DIR:?}
build="$out/build"
version=$(sed -n 's/^project(Tarnwick VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# A prefix of this run's own, made afresh.
export WINEPREFIX="$out/wineprefix"
export WINEDEBUG=-all
export WINEARCH=win64
rm -rf "$WINEPREFIX"
log="$out/wine.log"
: >"$log"

xvfb_pid=""
finish() {
  # Wine's background processes inherit the descriptors of whoever started them and outlive
  # the programs: end them, or a caller reading this script's output waits for them.
  wineserver -k >>"$log" 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap finish EXIT

# The window's display, there before the prefix: Wine's desktop process, started with the
# prefix, draws every window on the display it found then.
exec 3>"$out/xvfb.display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >>"$log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 50); do
  [ -s "$out/xvfb.display" ] && break
  sleep 0.1
done
[ -s "$out/xvfb.display" ] || { echo "Xvfb did not start (see $log)" >&2; exit 1; }
export DISPLAY=":$(cat "$out/xvfb.display")"
unset QT_QPA_PLATFORM # the programs under test draw on that display, through Qt's Windows plugin

echo "== Wine prefix"
# Debian's 64-bit Wine alone has no 32-bit side, so the prefix's start-up ends with a
# complaint about syswow64 and a non-zero code; the prefix is whole all the same.
wineboot -i >>"$log" 2>&1 || true
[ -d "$WINEPREFIX/dosdevices" ] || { echo "no Wine prefix could be made (see $log)" >&2; exit 1; }
# One server for the whole run: a program then starts in about 150 ms instead of 2.5 s. The
# one that made the prefix ends first (it would refuse to stay).
wineserver -w >>"$log" 2>&1 || true
wineserver -p >>"$log" 2>&1
# The test programs load Qt and the MinGW runtime from where they are; the installed programs
# carry their own (the installer test clears this).
export WINEPATH="$(winepath -w "$qt_dir/bin");$(winepath -w /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(winepath -w /usr/x86_64-w64-mingw32/lib)"

# The programs' version check fetches nothing here: nothing leaves the machine, and under Wine 8
# a program that has used Qt's network stack does not end (measured: it stops for good in the
# C++ runtime's process detach, its window long gone), which a real Windows has to confirm or
# refute. An address that is not https is refused with one line on stderr.
export TARNWICK_VERSION_URL=none
export TARNWICK_WINDOWS_SETUP="$out/Tarnwick-$version-setup.exe"
export TARNWICK_WINDOWS_ZIP="$out/Tarnwick-$version-windows-x64.zip"

echo "== Windows tests under Wine"
# A test that does not pass runs once more: under Wine a program now and then does not end after
# its last test has passed (the same stop in the C++ runtime's process detach as above, seen
# once in about thirty runs of the record tests), and the real-time end-to-end tests share the
# two cores with each other (the trace conformance once measured a byte 354 ms late while the
# window test ran beside it). A test that fails twice fails the run.
ctest --test-dir "$build" -j "$(nproc)" --timeout 300 --repeat until-pass:2 --output-on-failure
