#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang into build-fuzz/, seeds their corpora (and word
# dictionaries) from the fixtures and runs each one. Without clang it says so and does nothing.
#   bash tools/fuzz.sh                 a short, fixed number of runs per target (part of tools/test.sh)
#   bash tools/fuzz.sh --seconds N     each target for N seconds instead, growing build-fuzz/corpus
#   --jobs J                           targets run at once (default: the number of processors)
#   --coverage                         line coverage of each target's own sources over its corpus
#                                      (build-fuzz-cov/, with llvm-cov); runs nothing new
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${KIV_FUZZ_RUNS:-20000}"
seconds=""
jobs="$(nproc)"
coverage=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --coverage) coverage=1; shift ;;
    *) echo "fuzz: unknown option $1" >&2; exit 2 ;;
  esac
done

clang="$(command -v clang++-14 || command -v clang++ || true)"
if [ -z "$clang" ]; then
  echo "fuzz: no clang++ here; the fuzz targets are skipped"
  exit 0
fi

[ -f build-fuzz/build.ninja ] || cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$clang" -DKIV_FUZZ=ON -DKIV_TESTS=OFF -DKIV_BENCH=OFF ${KIV_CMAKE_ARGS:-}
cmake --build build-fuzz --target fuzzers -j "$(nproc)"

rm -rf build-fuzz/seeds
python3 tests/fuzz/seeds.py build-fuzz/seeds
mkdir -p build-fuzz/logs

# Leaks are checked; the suppressions name only the platform's own libraries.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/platform-leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# Each target names the sources it is there for in "// Covers:" lines.
report_coverage() {
  local build=build-fuzz-cov
  [ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$clang" -DKIV_FUZZ=ON -DKIV_TESTS=OFF -DKIV_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" ${KIV_CMAKE_ARGS:-}
  cmake --build "$build" --target fuzzers -j "$(nproc)"
  local profdata llvmcov
  profdata="$(command -v llvm-profdata-14 || command -v llvm-profdata)"
  llvmcov="$(command -v llvm-cov-14 || command -v llvm-cov)"
  mkdir -p "$build/profiles"
  for binary in "$build"/tests/fuzz/*Fuzz; do
    local name sources
    name="$(basename "$binary")"
    mkdir -p "build-fuzz/corpus/$name"
    LLVM_PROFILE_FILE="$build/profiles/$name.profraw" "$binary" -runs=0 "build-fuzz/corpus/$name" \
      "build-fuzz/seeds/$name" >"build-fuzz/logs/$name-coverage.log" 2>&1
    "$profdata" merge -sparse "$build/profiles/$name.profraw" -o "$build/profiles/$name.profdata"
    read -r -a sources <<<"$(sed -n 's|^// Covers: ||p' "tests/fuzz/$name.cpp" | tr '\n' ' ')"
    echo "== $name ($(find "build-fuzz/corpus/$name" -type f | wc -l) corpus inputs)"
    "$llvmcov" report "$binary" -instr-profile="$build/profiles/$name.profdata" |
      awk -v covers="${sources[*]}" 'BEGIN { n = split(covers, wanted, " ") }
        NR == 1 { print; next }
        { for (i = 1; i <= n; ++i) if ($1 == "src/" wanted[i]) print }' | cut -c1-160
  done
}

fuzz_one() {
  local binary="$1" name
  name="$(basename "$binary")"
  local corpus="build-fuzz/corpus/$name" artifacts="build-fuzz/crashes/$name/"
  mkdir -p "$corpus" "$artifacts"
  local limit=(-runs="$runs")
  [ -n "$seconds" ] && limit=(-max_total_time="$seconds")
  [ -f "build-fuzz/seeds/$name.dict" ] && limit+=(-dict="build-fuzz/seeds/$name.dict")
  if "$binary" "${limit[@]}" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$corpus" "build-fuzz/seeds/$name" >"build-fuzz/logs/$name.log" 2>&1; then
    echo "fuzz: $name: $(grep -E '^#[0-9]+.*DONE' "build-fuzz/logs/$name.log" | tail -1)"
  else
    echo "fuzz: $name FAILED; the input is in $artifacts, the log in build-fuzz/logs/$name.log" >&2
    tail -40 "build-fuzz/logs/$name.log" >&2
    return 1
  fi
}
if [ -n "$coverage" ]; then
  report_coverage
  exit 0
fi

export -f fuzz_one
export runs seconds

ls build-fuzz/tests/fuzz/*Fuzz | xargs -P "$jobs" -n 1 bash -c 'fuzz_one "$0"'
