#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each of them for
# SECONDS over its seed corpus (fuzz/corpus/<name>/).
#
#   fuzz/run.sh SECONDS [TARGET...]     (targets: fuzz_ber, fuzz_mpv3, ...;
#                                        default all)
#   fuzz/run.sh --build-only
#
# Inputs the fuzzer finds go to a temporary directory that is removed at the
# end, never into the repository. Extra libFuzzer flags may be given in
# FUZZ_FLAGS (for example FUZZ_FLAGS=-runs=10000000). Each target's log is
# build-fuzz/logs/<target>.log; a crash, leak, timeout or sanitizer report
# leaves its input in build-fuzz/crashes/<target>/ and makes the script exit
# non-zero, naming the target and the file. Replay with
#   build-fuzz/fuzz/<target> <file>
# With FUZZ_NO_BUILD=1 the build step is skipped (for several runs at once
# over a tree built before).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=fuzz/targets.sh
. fuzz/targets.sh

if [ "${1:-}" = "--build-only" ]; then
  seconds=""
elif [ $# -lt 1 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 SECONDS [TARGET...] | --build-only" >&2
  exit 2
else
  seconds=$1
fi
shift

build=build-fuzz
build_tree() {
  scripts/install-deps.sh
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOVARIN_FUZZ=ON -DTOVARIN_TESTS=OFF >/dev/null
  mkdir -p "$build/logs"
  if ! cmake --build "$build" --target fuzz_all -j2 >"$build/logs/build.log" 2>&1; then
    cat "$build/logs/build.log" >&2
    echo "fuzz build failed" >&2
    exit 1
  fi
}
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  build_tree
fi
[ -n "$seconds" ] || exit 0

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(all_targets)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/logs"
failed=0
for target in "${targets[@]}"; do
  seeds=fuzz/corpus/${target#fuzz_}
  crashes=$build/crashes/$target
  log=$build/logs/$target.log
  mkdir -p "$work/$target" "$crashes"
  status=0
  # shellcheck disable=SC2086 # FUZZ_FLAGS holds several flags
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/" ${FUZZ_FLAGS:-} \
    "$work/$target" "$seeds" >"$log" 2>&1 || status=$?
  summary=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -1 || true)
  if [ "$status" -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
    artifact=$(grep -oE 'Test unit written to [^ ]+' "$log" | tail -1 | sed 's/Test unit written to //')
    echo "FAIL $target (exit $status): ${artifact:-no input saved}; log $log" >&2
    grep -E 'ERROR:|runtime error:|property failed|SUMMARY' "$log" | head -5 >&2 || true
    failed=1
  else
    echo "ok   $target: $summary"
  fi
done
exit "$failed"
