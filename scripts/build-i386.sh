#!/usr/bin/env bash
# Builds the suite for 32-bit x86 into build-i386 (BUILD_DIR_I386 names
# another folder) with cmake/i386-linux.cmake: a plain build with warnings as
# errors (no sanitizers, no optimization, no debugging information), since
# what it checks is that every type, shift and format fits 32-bit x86. The
# arguments name the targets (default `suite`, every program and library).
# Expects the i386 packages of `scripts/install-deps.sh test`.
set -euo pipefail
cd "$(dirname "$0")/.."
build32=${BUILD_DIR_I386:-build-i386}
if [[ -f $build32/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build32/CMakeCache.txt"; then
  rm -rf "$build32"
fi
cmake -S . -B "$build32" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g0 -DCMAKE_CXX_FLAGS_DEBUG=-g0 \
  -DKZM_WERROR=ON -DKZM_TESTS=ON -DKZM_FAST_LINKER=ON -DKZM_UNITY_BUILD=ON >/dev/null
targets=("$@")
((${#targets[@]})) || targets=(suite)
cmake --build "$build32" -j"$(nproc)" --target "${targets[@]}"
