#!/usr/bin/env bash
# Builds every libFuzzer target of tests/fuzz with clang and runs each for a bounded time,
# starting from its seed corpus in tests/fuzz/corpus/<target>/. Any finding (crash, leak,
# time-out, sanitizer report) fails the script; the input that caused it is kept in the
# build directory's fuzz-artifacts/.
#
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_BUILD_DIR build directory (default build-fuzz)
#   FUZZ_JOBS      parallel build jobs (default: number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
build_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${FUZZ_JOBS:-$(nproc)}"

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is needed for the fuzz targets" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_FUZZ=ON -DTARNWICK_BUILD_TESTS=ON -DTARNWICK_BUILD_BENCH=OFF -DTARNWICK_SANITIZE=OFF

targets=()
while IFS= read -r name; do
  [ -n "$name" ] && targets+=("$name")
done < "$build_dir/fuzz_targets.txt"
if [ "${#targets[@]}" -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets listed" >&2
  exit 1
fi

artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"
status=0
for name in "${targets[@]}"; do
  cmake --build "$build_dir" --target "fuzz_$name" -j "$jobs"
  seeds="tests/fuzz/corpus/$name"
  # New inputs go to a scratch corpus in the build directory, never into the source tree.
  work="$build_dir/fuzz-corpus/$name"
  mkdir -p "$work"
  corpus_dirs=("$work")
  [ -d "$seeds" ] && corpus_dirs+=("$seeds")
  echo "== fuzz_$name for ${seconds} s"
  if ! "$build_dir/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "${corpus_dirs[@]}"; then
    echo "fuzz.sh: fuzz_$name found a problem; see $artifacts/" >&2
    status=1
  fi
done
exit "$status"
