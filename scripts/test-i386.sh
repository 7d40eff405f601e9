#!/usr/bin/env bash
# Installs what is missing, builds the suite and the record and encoding
# test programs for 32-bit x86 (scripts/build-i386.sh) and runs those tests
# as 32-bit programs under qemu-i386-static, which the toolchain file makes
# CTest's launcher: the unit tests of the command library, the model, the
# emulator, the service and the window framework, and the tool's rows and
# version records.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/build-i386.sh suite record_tests
ctest --test-dir "${BUILD_DIR_I386:-build-i386}" -L records --output-on-failure -j"$(( $(nproc) * 2 ))" --timeout 300
