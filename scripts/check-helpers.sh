# Shell helpers of the product checks (check-install.sh, run-examples.sh),
# sourced by them. The sourcing script sets `work` (a temporary directory it
# removes) and `check_name` (the prefix of its messages), and calls
# stop_check_processes when it ends.

agents=()
listener_pid=""

fail() {
  echo "$check_name: FAILED: $*" >&2
  exit 1
}
step() { echo "-- $check_name: $*"; }

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}

# expect_line FILE TEXT: FILE holds a line equal to TEXT.
expect_line() {
  grep -qxF -- "$2" "$1" || { cat "$1" >&2; fail "$1 lacks the line [$2]"; }
}

# A UDP port on 127.0.0.1 that was free a moment ago.
free_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_agent starts a throwaway agent (scripts/local-agent.sh) and leaves its
# port in agent_port and its directory, with the v3-user file, in agent_dir.
start_agent() {
  agent_dir="$work/agent$((${#agents[@]} + 1))"
  mkdir "$agent_dir"
  agents+=("$agent_dir")
  agent_port=$("$root/scripts/local-agent.sh" start "$agent_dir") ||
    fail "the local agent did not start"
}

# stop_check_processes ends the listener and the agents started here.
stop_check_processes() {
  if [ -n "$listener_pid" ]; then
    kill "$listener_pid" 2>/dev/null || true
  fi
  for dir in "${agents[@]}"; do
    "$root/scripts/local-agent.sh" stop "$dir" || true
  done
}
