#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer tree build-asan/ and runs
# the whole test suite there. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVARIN_SANITIZE=ON >/dev/null
cmake --build build-asan
cd build-asan
ctest --output-on-failure -j "$(nproc)"
