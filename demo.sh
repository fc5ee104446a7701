#!/usr/bin/env bash
# Installs what is missing, builds the release tree build/ and shows the tool.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVARIN_TESTS=OFF >/dev/null
cmake --build build --target tovarin >/dev/null
tool=build/tool/tovarin

show() {
  echo
  echo "\$ tovarin $*"
  "$tool" "$@" || echo "(exit code $?)"
}

show -?
show -r:127.0.0.1 -p:0 -o:.1.3.6.1.2.1.1.1.0
