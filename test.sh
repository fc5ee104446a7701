#!/usr/bin/env bash
# Installs what is missing, checks that includes go down the layers, builds
# the sanitizer tree build-asan/ (and a plain tovarin in build-valgrind/ for
# the valgrind test, whose install and Debian package
# scripts/check-install.sh checks), runs a smoke of every fuzz
# target, the concurrency tests in a ThreadSanitizer tree (build-tsan/, the
# security tests only) and the whole test suite. Exits non-zero on any
# failure.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
# The library's folders are layers: every include goes down.
scripts/check-layers.sh
# An unsanitized tovarin for the valgrind test (valgrind cannot run ASan).
cmake -S . -B build-valgrind -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVARIN_TESTS=OFF \
  -DTOVARIN_SANITIZE=OFF >/dev/null
cmake --build build-valgrind --target tovarin
# The product as users get it (from the same tree): install, examples built
# outside the tree and run, man page, guide, Debian package.
scripts/check-install.sh build-valgrind
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVARIN_SANITIZE=ON \
  -DTOVARIN_VALGRIND_BINARY="$PWD/build-valgrind/tool/tovarin" >/dev/null
cmake --build build-asan
# The concurrency tests under ThreadSanitizer (only the security tests are
# built in that tree).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVARIN_TSAN=ON \
  -DTOVARIN_BENCH=OFF >/dev/null
cmake --build build-tsan --target security_tests
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -R 'ConcurrentV3\.')
# The whole suite, then a short run of every fuzz target over its seeds
# (clang build in build-fuzz/): both run, so that a new fuzz finding does not
# hide the test results, and either failing fails the run.
suite=0
(cd build-asan && ctest --output-on-failure -j "$(nproc)") || suite=$?
fuzz=0
fuzz/run.sh 3 || fuzz=$?
if [ "$suite" -ne 0 ] || [ "$fuzz" -ne 0 ]; then
  echo "test.sh: test suite exit $suite, fuzz smoke exit $fuzz" >&2
  exit 1
fi
