#!/usr/bin/env bash
# The long runs: every fuzz target for SECONDS (default 600) or 10 million
# executions, whichever comes first, two targets at a time, then a table of
# the figures of each run (from build-fuzz/logs/<target>.log) on standard
# output, in the form of the table in fuzz/README.md.
#
#   fuzz/long_run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=fuzz/targets.sh
. fuzz/targets.sh
seconds=${1:-600}
shift || true

fuzz/run.sh --build-only
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(all_targets)
fi

status=0
printf '%s\n' "${targets[@]}" |
  FUZZ_NO_BUILD=1 FUZZ_FLAGS=-runs=10000000 xargs -P 2 -I{} fuzz/run.sh "$seconds" {} || status=$?

echo "| target | executions | exec/s | seconds | cov | ft | corpus (inputs/size) |"
echo "|---|---|---|---|---|---|---|"
for target in "${targets[@]}"; do
  log=build-fuzz/logs/$target.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<<"$last")
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
  echo "| $target | $runs | $speed | $time | $cov | $ft | $corp |"
done
exit "$status"
