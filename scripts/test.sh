#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and runs every test: once in a normal build and once
# under AddressSanitizer + UndefinedBehaviorSanitizer, then the tests that start a worker thread
# under ThreadSanitizer, then the Windows programs under Wine. Any failure or sanitizer report
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

echo "== Build and test (RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --timeout 600

echo "== Build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON -DTARNWICK_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs" --timeout 900

echo "== Tests that start a worker thread (window, terminal, stops) under ThreadSanitizer"
# Qt itself is not built for ThreadSanitizer: what it does inside its own libraries is left out,
# and QProcess forks while threads run.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_TSAN=ON -DTARNWICK_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target tarnwick_ui_tests tarnwick_stop_tests \
  tarnwick_cli_program_tests
# The window run in the test process against the simulator program is left out here: once the test
# process drives a real pseudo-terminal, this ThreadSanitizer loses track of the standard mutexes
# of every hand-over and reports each one. Those hand-overs are the same in the window tests on
# the virtual clock, and the terminal front end's thread is checked in its own process.
ctest --test-dir build-tsan -j "$jobs" -L threads --timeout 900 -E 'WindowExit'

if [ -x scripts/fuzz.sh ]; then
  echo "== Fuzz targets (bounded time each)"
  bash scripts/fuzz.sh
fi

# The Windows programs, cross-built against Qt for Windows and tested under Wine; the build
# above gives the build-time programs and the simulator.
qt_windows=${TARNWICK_QT_WINDOWS:-../shared/windows/qt6-mingw64.tar.xz}
if [ -e "$qt_windows" ] || [ "${CI:-}" = true ]; then
  echo "== Windows: cross-build, installer, zip, and the tests under Wine"
  env -u ASAN_OPTIONS -u UBSAN_OPTIONS -u TSAN_OPTIONS TARNWICK_HOST_BUILD=build \
    bash scripts/windows.sh --test
else
  echo "== Windows stage skipped: no Qt for Windows at $qt_windows (README: Tarnwick on Windows)"
fi
echo "All tests passed."
