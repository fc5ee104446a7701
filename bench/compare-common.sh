# Shared by the whole-command comparisons (sourced, not run): builds the
# release tovarin, starts a throwaway local agent and times commands side by
# side with hyperfine.

# start_comparison RUNS: installs and builds, starts the agent (stopped when
# the script exits) and sets runs, agent_dir and port.
start_comparison() {
  runs=${1:-300}
  scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVARIN_TESTS=OFF >/dev/null
  cmake --build build --target tovarin >/dev/null
  agent_dir=$(mktemp -d)
  trap 'scripts/local-agent.sh stop "$agent_dir"' EXIT
  port=$(scripts/local-agent.sh start "$agent_dir")
}

# compare TITLE NAME COMMAND [NAME COMMAND ...]: checks that each command
# really fetches the value, times them all in one hyperfine run and prints
# the median of each, relative to the first.
compare() {
  local title=$1
  shift
  local args=() name cmd out
  while [ $# -gt 0 ]; do
    name=$1
    cmd=$2
    shift 2
    out=$(eval "$cmd")
    if ! grep -q "Linux\|STRING" <<<"$out"; then
      echo "no answer from: $cmd" >&2
      echo "$out" >&2
      exit 1
    fi
    args+=(-n "$name" "$cmd")
  done
  local results="$agent_dir/hyperfine.json"
  hyperfine --shell=none --warmup 20 --runs "$runs" --style basic --export-json "$results" \
    "${args[@]}"
  # Medians resist the outliers of a busy machine better than the means above.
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
