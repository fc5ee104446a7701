#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer tree build-asan/, runs a
# smoke of every fuzz target and the whole test suite. Exits non-zero on any
# failure.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVARIN_SANITIZE=ON >/dev/null
cmake --build build-asan
# A short run of every fuzz target over its seeds (clang build in build-fuzz/).
fuzz/run.sh 3
cd build-asan
ctest --output-on-failure -j "$(nproc)"
