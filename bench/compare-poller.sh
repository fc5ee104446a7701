#!/usr/bin/env bash
# CPU time per completed GET while N asynchronous GETs are kept in flight
# against four throwaway local agents: our session beside the same poller
# written on the Net-SNMP library, alternating in one program run
# (build/bench/tovarin_poller). v2c and v3 authPriv (SHA, AES-128), N = 1,
# 100, 1000 and 2000; prints a markdown table.
#
#   bench/compare-poller.sh [POLLER OPTIONS]
#
# Options go to tovarin_poller, for example --scale 0.1 for a quick check,
# --in-flight 100,1000 or --versions v2c (see bench/PollerMain.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target tovarin_poller >/dev/null

work=$(mktemp -d)
agent_pids=()
stop_agents() {
  local pid
  for pid in "${agent_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${agent_pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  rm -rf "$work"
}
trap stop_agents EXIT

# A UDP port that was free on 127.0.0.1 a moment ago.
free_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

random_password() {
  od -An -N8 -tx1 /dev/urandom | tr -d ' \n'
}

# One v3 user with throwaway passwords, the same on every agent and for
# both pollers.
user=poller
auth=$(random_password)
priv=$(random_password)

# start_agent DIR: starts one agent with its configuration and state in DIR
# and prints its port once it answers (the agent's log and exit code 1 when
# it does not within ten seconds, after three ports tried).
start_agent() {
  local dir=$1 attempt port pid
  mkdir -p "$dir/persist"
  for attempt in 1 2 3; do
    port=$(free_port)
    (
      umask 077
      cat >"$dir/snmpd.conf" <<EOF
agentAddress udp:127.0.0.1:$port
rocommunity public 127.0.0.1
createUser $user SHA $auth AES $priv
rouser $user priv
# Room for a burst of 500 requests (up to 4 MB where the system allows).
[snmp] serverRecvBuf 4194304
EOF
    )
    SNMP_PERSISTENT_DIR="$dir/persist" MIBS= \
      snmpd -f -Lo -C -c "$dir/snmpd.conf" </dev/null >"$dir/snmpd.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      if snmpget -m '' -v2c -c public -t 0.3 -r 0 "127.0.0.1:$port" .1.3.6.1.2.1.1.3.0 >/dev/null 2>&1; then
        echo "$pid $port"
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    sleep 0.5
  done
  cat "$dir/snmpd.log" >&2
  return 1
}

ports=()
for i in 1 2 3 4; do
  read -r pid port < <(start_agent "$work/agent$i") || true
  [ -n "${port:-}" ] || exit 1
  agent_pids+=("$pid")
  ports+=("$port")
done
echo "agents on 127.0.0.1 ports ${ports[*]}; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2

agents=$(IFS=,; echo "${ports[*]}")
build/bench/tovarin_poller --agents "$agents" --community public \
  --user "$user" --auth "$auth" --priv "$priv" "$@"
