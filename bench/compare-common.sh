# Shared by the whole-command comparisons (sourced, not run): builds the
# release tovarin, starts a throwaway local agent and times commands side by
# side with hyperfine, in interleaved rounds.

# start_comparison RUNS: installs and builds, starts the agent (stopped when
# the script exits) and sets runs, tool (the tovarin to time), agent_dir and
# port. TOVARIN may name another build of the tool (nothing is built then).
start_comparison() {
  runs=${1:-300}
  scripts/install-deps.sh
  tool=${TOVARIN:-build/tool/tovarin}
  if [ -z "${TOVARIN:-}" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVARIN_TESTS=OFF >/dev/null
    cmake --build build --target tovarin >/dev/null
  fi
  agent_dir=$(mktemp -d)
  trap 'scripts/local-agent.sh stop "$agent_dir"' EXIT
  port=$(scripts/local-agent.sh start "$agent_dir")
}

# time_rounds RUNS WARMUP RESULTS NAME COMMAND [NAME COMMAND ...]: times the
# commands with hyperfine in up to 10 rounds that share the RUNS (and, rounded
# up, the WARMUP runs) of each command, the order of the commands reversed
# every other round, so that load drifting on a shared machine weighs on all
# of them alike.
# Hyperfine's figures of each round go to standard error. Writes RESULTS, a
# JSON {"results": [...]} in the order given, with each command's times of all
# rounds merged: median and mean of the times, user and system the means
# weighted by each round's runs.
time_rounds() {
  local runs=$1 warmup=$2 results=$3
  shift 3
  local pairs=("$@")
  local commands=$((${#pairs[@]} / 2))
  local rounds=$((runs < 10 ? runs : 10))
  local round order i args round_runs
  for ((round = 0; round < rounds; round++)); do
    # Spread RUNS exactly: the first RUNS % rounds rounds take one run more.
    round_runs=$((runs / rounds + (round < runs % rounds ? 1 : 0)))
    args=()
    for ((order = 0; order < commands; order++)); do
      i=$((round % 2 ? commands - 1 - order : order))
      args+=(-n "${pairs[2 * i]}" "${pairs[2 * i + 1]}")
    done
    echo "round $((round + 1)) of $rounds" >&2
    hyperfine --shell=none --warmup $(((warmup + rounds - 1) / rounds)) --runs "$round_runs" \
      --style basic --export-json "$results.$round" "${args[@]}" >&2
  done
  python3 - "$results" "$rounds" <<'EOF'
import json, statistics, sys
results, rounds = sys.argv[1], int(sys.argv[2])
merged = {}
for r in range(rounds):
    for row in json.load(open(f"{results}.{r}"))["results"]:
        m = merged.setdefault(row["command"], {"command": row["command"], "times": [],
                                               "user": 0.0, "system": 0.0})
        n = len(row["times"])
        m["times"] += row["times"]
        m["user"] += row["user"] * n
        m["system"] += row["system"] * n
for m in merged.values():
    m["user"] /= len(m["times"])
    m["system"] /= len(m["times"])
    m["median"] = statistics.median(m["times"])
    m["mean"] = statistics.fmean(m["times"])
# The first round ran the commands in the order given.
order = [row["command"] for row in json.load(open(f"{results}.0"))["results"]]
json.dump({"results": [merged[c] for c in order]}, open(results, "w"))
EOF
}

# compare TITLE NAME COMMAND [NAME COMMAND ...]: checks that each command
# really fetches the value, times them all in interleaved rounds and prints
# the median of each, relative to the first.
compare() {
  local title=$1
  shift
  local pairs=("$@") i out
  for ((i = 1; i < ${#pairs[@]}; i += 2)); do
    out=$(eval "${pairs[i]}")
    if ! grep -q "Linux\|STRING" <<<"$out"; then
      echo "no answer from: ${pairs[i]}" >&2
      echo "$out" >&2
      exit 1
    fi
  done
  local results="$agent_dir/hyperfine.json"
  time_rounds "$runs" 20 "$results" "$@"
  # Medians resist the outliers of a busy machine better than means.
  python3 - "$results" "$title" <<'EOF'
import json, sys
rows = json.load(open(sys.argv[1]))["results"]
base = rows[0]["median"]
print()
print(f"median wall time per {sys.argv[2]}:")
for row in rows:
    print(f"  {row['command']:<16} {row['median'] * 1000:7.2f} ms   ({row['median'] / base:4.2f} x tovarin)")
EOF
}
