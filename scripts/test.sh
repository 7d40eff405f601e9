#!/usr/bin/env bash
# Installs what is missing (the test tools and peers among it), builds with
# warnings as errors under AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs every test (the fuzz targets among them, a bounded run each over its
# seed corpus). Builds every program and library for 32-bit x86 too, with
# warnings as errors, and runs the record and encoding tests as 32-bit
# programs under qemu-i386-static.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
build=${BUILD_DIR:-build-test}
# A build directory left by an older make-based run cannot switch generator.
if [[ -f $build/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
# Line tables only (-g1): enough for the sanitizers' stack traces, and far
# less for the compiler and the linker to write than full debug information.
# A unity build: each target's files compiled in batches, so the headers are
# parsed and their inline code emitted once per batch, not once per file.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKZM_WERROR=ON -DKZM_SANITIZE=ON -DKZM_TESTS=ON \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKZM_FAST_LINKER=ON -DKZM_UNITY_BUILD=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The 32-bit build compiles meanwhile, at a lower priority: the tests spend
# most of their time waiting, and the build takes the cores they leave. A
# plain build (no sanitizers, no optimization, no debugging information):
# what it checks is that every type, shift and format fits 32-bit x86.
build32=${BUILD_DIR_I386:-build-i386}
log32=$build32/build.log
if [[ -f $build32/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build32/CMakeCache.txt"; then
  rm -rf "$build32"
fi
mkdir -p "$build32"
( cmake -S . -B "$build32" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g0 -DCMAKE_CXX_FLAGS_DEBUG=-g0 \
    -DKZM_WERROR=ON -DKZM_TESTS=ON -DKZM_FAST_LINKER=ON -DKZM_UNITY_BUILD=ON &&
  nice -n 10 cmake --build "$build32" -j"$(nproc)" --target suite record_tests ) >"$log32" 2>&1 &
pid32=$!

status=0
# Most tests spend much of their time waiting on the programs they drive (a
# console's once-a-second refresh, a build's progress, a service's interval):
# twice as many tests as cores keep the cores busy meanwhile.
ctest --test-dir "$build" --output-on-failure -j"$(( $(nproc) * 2 ))" --timeout 300 || status=$?
if ! wait "$pid32"; then
  echo "the 32-bit x86 build failed:"
  cat "$log32"
  exit 1
fi
ctest --test-dir "$build32" -L records --output-on-failure -j"$(( $(nproc) * 2 ))" --timeout 300 || status=$?
exit "$status"
