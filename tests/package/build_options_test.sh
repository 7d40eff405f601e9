#!/usr/bin/env bash
# Every combination of the documented build options (KZM_TESTS, KZM_BENCH)
# configures, and its build plan names every file it needs: each is
# configured in a folder of its own and its build is planned without
# compiling anything (ninja -n). The test build itself is the combination
# with the tests and without the benchmarks.
set -euo pipefail
src=$1
work=$(mktemp -d /tmp/kzm-options.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# "tests bench": each combination but the test build's own.
combinations=("OFF OFF" "OFF ON" "ON ON")
for combination in "${combinations[@]}"; do
  read -r tests bench <<<"$combination"
  build=$work/tests-$tests-bench-$bench
  if ! env -u CMAKE_GENERATOR cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKZM_TESTS="$tests" -DKZM_BENCH="$bench" >"$build.log" 2>&1; then
    cat "$build.log" >&2
    fail "KZM_TESTS=$tests KZM_BENCH=$bench does not configure"
  fi
  if ! ninja -C "$build" -n >"$build.plan" 2>&1; then
    cat "$build.plan" >&2
    fail "KZM_TESTS=$tests KZM_BENCH=$bench cannot plan its build"
  fi
  # The benchmarks are in the build exactly when they were asked for.
  if grep -q 'bench/ctl_bench' "$build.plan"; then planned=ON; else planned=OFF; fi
  [ "$planned" = "$bench" ] || fail "KZM_TESTS=$tests KZM_BENCH=$bench: the benchmarks planned: $planned"
  echo "KZM_TESTS=$tests KZM_BENCH=$bench: configures and plans its build"
done
