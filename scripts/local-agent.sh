#!/usr/bin/env bash
# Starts and stops a throwaway Net-SNMP agent on the loopback addresses, for
# the demo and the benchmarks.
#
#   scripts/local-agent.sh start DIR   starts the agent with its configuration
#                                      and state in DIR (an empty directory,
#                                      for example from mktemp -d) and prints
#                                      the UDP port it answers on, on
#                                      127.0.0.1 and ::1 alike
#   scripts/local-agent.sh stop DIR    stops that agent and removes DIR
#
# The agent answers the read-only community "public" from 127.0.0.1 and ::1,
# and one SNMPv3 user at authPriv with SHA authentication and AES-128
# privacy. That user's name and throwaway passwords, drawn afresh at each
# start, are left in DIR/v3-user as shell assignments (v3_user, v3_auth,
# v3_priv) for the caller to source. Besides its own MIB the agent serves a
# few fixed values under .1.3.6.1.4.1.99999 (a Counter64 above 2^32, an
# IpAddress, a negative Integer). Start fails (exit code 1, with the agent's log on standard error)
# when the agent does not answer within ten seconds.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}

[ $# -eq 2 ] || usage
action=$1
dir=$2

# A UDP port that was free on both loopback addresses a moment ago.
free_port() {
  python3 - <<'EOF'
import socket
for _ in range(50):
    v4 = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    v4.bind(("127.0.0.1", 0))
    port = v4.getsockname()[1]
    v6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
    try:
        v6.bind(("::1", port))
    except OSError:
        continue
    finally:
        v4.close()
        v6.close()
    print(port)
    break
EOF
}

# A throwaway password: 16 random hexadecimal digits.
random_password() {
  od -An -N8 -tx1 /dev/urandom | tr -d ' \n'
}

write_v3_user() {
  (
    umask 077
    cat >"$dir/v3-user" <<EOF
v3_user=demo
v3_auth=$(random_password)
v3_priv=$(random_password)
EOF
  )
}

write_config() {
  local port=$1
  # shellcheck source=/dev/null
  . "$dir/v3-user"
  cat >"$dir/values.sh" <<'EOF'
#!/bin/sh
# Answers GET requests for the fixed values (pass protocol: OID, type, value).
[ "$1" = "-g" ] || exit 0
case "$2" in
  .1.3.6.1.4.1.99999.1.0) printf '%s\n%s\n%s\n' "$2" counter64 11802570129426 ;;
  .1.3.6.1.4.1.99999.2.0) printf '%s\n%s\n%s\n' "$2" ipaddress 192.0.2.7 ;;
  .1.3.6.1.4.1.99999.3.0) printf '%s\n%s\n%s\n' "$2" integer -42 ;;
esac
EOF
  cat >"$dir/snmpd.conf" <<EOF
agentAddress udp:127.0.0.1:$port,udp6:[::1]:$port
rocommunity public 127.0.0.1
rocommunity6 public ::1
sysLocation Loopback test bench
sysContact nobody@localhost
pass .1.3.6.1.4.1.99999 /bin/sh $dir/values.sh
createUser $v3_user SHA $v3_auth AES $v3_priv
rouser $v3_user priv
createUser ${v3_user}256 SHA-256 $v3_auth AES-256-C $v3_priv
rouser ${v3_user}256 priv
EOF
  chmod 600 "$dir/snmpd.conf"
}

# answers is true when the agent answers a v2c GET on the given address.
answers() {
  snmpget -v2c -c public -t 0.3 -r 0 -On "$1" .1.3.6.1.2.1.1.3.0 >/dev/null 2>&1
}

start() {
  mkdir -p "$dir/persist"
  write_v3_user
  local attempt port pid
  for attempt in 1 2 3; do
    port=$(free_port)
    write_config "$port"
    SNMP_PERSISTENT_DIR="$dir/persist" MIBS= \
      snmpd -f -Lo -C -c "$dir/snmpd.conf" -p "$dir/snmpd.pid" </dev/null >"$dir/snmpd.log" 2>&1 &
    pid=$!
    echo "$pid" >"$dir/agent.pid"
    for _ in $(seq 100); do
      if ! kill -0 "$pid" 2>/dev/null; then
        break # it ended on its own (port taken meanwhile): try another port
      fi
      if answers "127.0.0.1:$port" && answers "udp6:[::1]:$port"; then
        echo "$port"
        return 0
      fi
      sleep 0.1
    done
    stop_agent
  done
  cat "$dir/snmpd.log" >&2
  return 1
}

# stop_agent ends the agent started in DIR, if it still runs.
stop_agent() {
  [ -f "$dir/agent.pid" ] || return 0
  local pid
  pid=$(cat "$dir/agent.pid")
  rm -f "$dir/agent.pid"
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

case "$action" in
  start) start ;;
  stop)
    stop_agent
    rm -rf "$dir"
    ;;
  *) usage ;;
esac
