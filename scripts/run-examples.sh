#!/usr/bin/env bash
# Runs the example programs against throwaway local agents:
#
#   scripts/run-examples.sh DIR...
#
# Each DIR holds the five example programs (sync_get, walk, async_poller,
# v3_get, trap_listener); every check runs with each (those that wait for a
# silent port with the first only). A synchronous GET over IPv4 and IPv6 and
# without an agent; a subtree walk with GetNext and with
# GetBulk that must give the OIDs and values snmpwalk gives; an asynchronous
# poll of two agents and a silent port; a v3 authPriv GET, and one with a
# wrong password that gets a report; the trap listener receiving a trap and
# acknowledging an inform (snmptrap and snmpinform as senders). Stops at the
# first failure with a line starting "run-examples: FAILED".
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
check_name=run-examples
# shellcheck source=scripts/check-helpers.sh
. "$root/scripts/check-helpers.sh"
trap 'stop_check_processes; rm -rf "$work"' EXIT

[ $# -ge 1 ] || { echo "usage: $0 DIR..." >&2; exit 2; }

# The walk's rows as OID and value, beside snmpwalk's on the same agent:
# strings lose their quotes, OID values their leading dot, time ticks keep
# their text form; sysUpTime.0 moves on between walks, so only its name counts.
normalize_snmpwalk() {
  python3 -c '
import re, sys
for line in sys.stdin:
    oid, _, rest = line.rstrip("\n").partition(" = ")
    kind, _, value = rest.partition(": ")
    if kind == "STRING":
        value = value[1:-1] if value.startswith("\"") else value
    elif kind == "OID":
        value = value.lstrip(".")
    elif kind == "Timeticks":
        value = re.sub(r"^\(\d+\) ", "", value)
    print(oid, value)'
}
normalize_walk() {
  sed -E 's/^([^ ]+) = [^:]+: ?/\1 /'
}
mask_uptime() {
  sed -E 's/^(\.1\.3\.6\.1\.2\.1\.1\.3\.0) .*/\1 (uptime)/'
}

start_agent
port=$agent_port
# shellcheck source=/dev/null
. "$agent_dir/v3-user"
start_agent
port2=$agent_port
silent=$(free_port)
agent="127.0.0.1:$port"
sys_name=$(snmpget -v2c -c public -Oqv "$agent" 1.3.6.1.2.1.1.5.0 | sed 's/^"\(.*\)"$/\1/')
subtree=1.3.6.1.2.1.1
snmpwalk -v2c -c public -On "$agent" "$subtree" | normalize_snmpwalk | mask_uptime >"$work/snmpwalk.rows"
[ "$(wc -l <"$work/snmpwalk.rows")" -gt 10 ] || fail "snmpwalk found too few rows"

for dir in "$@"; do
  step "examples of $dir"
  expect_equal "sync_get" ".1.3.6.1.2.1.1.5.0 = OctetString: $sys_name" \
    "$("$dir/sync_get" "$agent" public 1.3.6.1.2.1.1.5.0)"
  expect_equal "sync_get over IPv6" ".1.3.6.1.2.1.1.5.0 = OctetString: $sys_name" \
    "$("$dir/sync_get" "[::1]:$port" public 1.3.6.1.2.1.1.5.0)"

  for mode in "" -b; do
    # shellcheck disable=SC2086 # an empty mode is no argument
    "$dir/walk" $mode "$agent" public "$subtree" >"$work/walk.out" || fail "walk $mode failed"
    normalize_walk <"$work/walk.out" | mask_uptime >"$work/walk.rows"
    diff -u "$work/snmpwalk.rows" "$work/walk.rows" || fail "walk $mode differs from snmpwalk"
  done

  "$dir/async_poller" public 1.3.6.1.2.1.1.5.0 "$agent" "127.0.0.1:$port2" \
    >"$work/poller.out" || fail "async_poller failed with two answering agents"
  expect_line "$work/poller.out" "$agent: .1.3.6.1.2.1.1.5.0 = OctetString: $sys_name"
  expect_line "$work/poller.out" "127.0.0.1:$port2: .1.3.6.1.2.1.1.5.0 = OctetString: $sys_name"

  if [ "$dir" = "$1" ]; then
    # Waiting for silence takes seconds and tests no build, so the first
    # DIR alone does it.
    if "$dir/sync_get" "127.0.0.1:$silent" public 1.3.6.1.2.1.1.5.0 >"$work/silent.out"; then
      fail "sync_get succeeded without an agent"
    fi
    expect_line "$work/silent.out" "No answer from 127.0.0.1:$silent"
    if "$dir/async_poller" public 1.3.6.1.2.1.1.5.0 "$agent" "127.0.0.1:$silent" \
      "127.0.0.1:$port2" >"$work/poller.out"; then
      fail "async_poller reported success although one agent is silent"
    fi
    expect_line "$work/poller.out" "$agent: .1.3.6.1.2.1.1.5.0 = OctetString: $sys_name"
    expect_line "$work/poller.out" "127.0.0.1:$port2: .1.3.6.1.2.1.1.5.0 = OctetString: $sys_name"
    expect_line "$work/poller.out" "127.0.0.1:$silent: no answer"
  fi

  # shellcheck disable=SC2154 # v3_user, v3_auth, v3_priv come from the agent's v3-user file
  expect_equal "v3_get" ".1.3.6.1.2.1.1.5.0 = OctetString: $sys_name" \
    "$("$dir/v3_get" "$agent" "$v3_user" SHA "$v3_auth" AES128 "$v3_priv" 1.3.6.1.2.1.1.5.0)"
  if "$dir/v3_get" "$agent" "$v3_user" SHA wrong-password AES128 "$v3_priv" \
    1.3.6.1.2.1.1.5.0 >"$work/v3.out"; then
    fail "v3_get succeeded with a wrong password"
  fi
  # usmStatsWrongDigests, which counts on with every run.
  grep -qE '^report \.1\.3\.6\.1\.6\.3\.15\.1\.1\.5\.0 = Counter32: [0-9]+$' "$work/v3.out" ||
    { cat "$work/v3.out" >&2; fail "v3_get with a wrong password got no wrong-digest report"; }

  trap_port=$(free_port)
  "$dir/trap_listener" "$trap_port" public >"$work/traps.out" 2>&1 &
  listener_pid=$!
  for _ in $(seq 50); do
    grep -q '^Listening' "$work/traps.out" && break
    sleep 0.1
  done
  expect_line "$work/traps.out" "Listening for notifications on port $trap_port"
  snmptrap -v2c -c public "127.0.0.1:$trap_port" '' 1.3.6.1.6.3.1.1.5.1 \
    1.3.6.1.2.1.1.5.0 s "trap-from-check" || fail "snmptrap"
  # snmpinform succeeds only when the listener acknowledges the inform.
  snmpinform -v2c -c public -t 3 -r 0 "127.0.0.1:$trap_port" '' 1.3.6.1.6.3.1.1.5.2 \
    1.3.6.1.2.1.1.5.0 s "inform-from-check" || fail "the inform was not acknowledged"
  kill "$listener_pid"
  wait "$listener_pid" || fail "trap_listener did not stop cleanly"
  listener_pid=""
  expect_line "$work/traps.out" "  PDU: SNMPv2-Trap"
  expect_line "$work/traps.out" "  PDU: InformRequest"
  expect_line "$work/traps.out" "  OID=.1.3.6.1.2.1.1.5.0 Type=OctetString Value=trap-from-check"
  expect_line "$work/traps.out" "  OID=.1.3.6.1.2.1.1.5.0 Type=OctetString Value=inform-from-check"
  expect_line "$work/traps.out" "Stopped"
done
step "all examples worked"
