#!/usr/bin/env bash
# Times one SNMPv3 authPriv GET of sysDescr.0 (SHA authentication, AES-128
# privacy; and SHA-256 with AES-256 of the C kind), whole command, with
# tovarin (the release tree build/) and with Net-SNMP's snmpget, side by side
# in interleaved hyperfine rounds against the same throwaway local agent.
# Each run is a fresh process, so each one discovers the agent's engine ID
# and time and localizes its keys before the GET.
# A third row shows snmpget without loading MIB files.
#
#   bench/compare-get-v3.sh [RUNS]     (default 300 runs per command)
#   TOVARIN=path/to/tovarin bench/compare-get-v3.sh    times that build instead
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/compare-common.sh
. bench/compare-common.sh
start_comparison "${1:-300}"
# The agent's v3 user and its throwaway passwords (v3_user, v3_auth, v3_priv).
# shellcheck source=/dev/null
. "$agent_dir/v3-user"
oid=.1.3.6.1.2.1.1.1.0
snmp_v3="-v3 -l authPriv -u $v3_user -a SHA -A $v3_auth -x AES -X $v3_priv"
snmp_v3_256="-v3 -l authPriv -u ${v3_user}256 -a SHA-256 -A $v3_auth -x AES-256-C -X $v3_priv"
tovarin="$tool -r:127.0.0.1 -p:$port -v:3 -aw:$v3_auth -pw:$v3_priv -o:$oid"

compare "v3 authPriv GET (discovery included)" \
  tovarin "$tovarin -sn:$v3_user -ap:SHA -pp:AES128" \
  snmpget "snmpget $snmp_v3 127.0.0.1:$port $oid" \
  "snmpget -m ''" "snmpget -m \"\" $snmp_v3 127.0.0.1:$port $oid" \
  "tovarin-256" "$tovarin -sn:${v3_user}256 -ap:SHA-256 -pp:AES256C" \
  "snmpget-256" "snmpget $snmp_v3_256 127.0.0.1:$port $oid"
