#!/usr/bin/env bash
# Times one SNMPv3 authPriv GET of sysDescr.0 (SHA authentication, AES-128
# privacy), whole command, with tovarin (the release tree build/) and with
# Net-SNMP's snmpget, side by side in one hyperfine run against the same
# throwaway local agent. Each run is a fresh process, so each one discovers
# the agent's engine ID and time and localizes its keys before the GET.
# A third row shows snmpget without loading MIB files.
#
#   bench/compare-get-v3.sh [RUNS]     (default 300 runs per command)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-300}

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVARIN_TESTS=OFF >/dev/null
cmake --build build --target tovarin >/dev/null

agent_dir=$(mktemp -d)
trap 'scripts/local-agent.sh stop "$agent_dir"' EXIT
port=$(scripts/local-agent.sh start "$agent_dir")
# The agent's v3 user and its throwaway passwords (v3_user, v3_auth, v3_priv).
# shellcheck source=/dev/null
. "$agent_dir/v3-user"
oid=.1.3.6.1.2.1.1.1.0

tovarin_cmd="build/tool/tovarin -r:127.0.0.1 -p:$port -v:3 -sn:$v3_user -ap:SHA -aw:$v3_auth"
tovarin_cmd+=" -pp:AES128 -pw:$v3_priv -o:$oid"
snmp_v3="-v3 -l authPriv -u $v3_user -a SHA -A $v3_auth -x AES -X $v3_priv"
snmpget_cmd="snmpget $snmp_v3 127.0.0.1:$port $oid"
snmpget_nomib_cmd="snmpget -m \"\" $snmp_v3 127.0.0.1:$port $oid"

# Each command must really fetch the value before it is timed.
for cmd in "$tovarin_cmd" "$snmpget_cmd" "$snmpget_nomib_cmd"; do
  out=$(eval "$cmd")
  if ! grep -q "Linux\|STRING" <<<"$out"; then
    echo "no answer from: $cmd" >&2
    echo "$out" >&2
    exit 1
  fi
done

results="$agent_dir/hyperfine.json"
hyperfine --shell=none --warmup 20 --runs "$runs" --style basic --export-json "$results" \
  -n tovarin "$tovarin_cmd" \
  -n snmpget "$snmpget_cmd" \
  -n "snmpget -m ''" "$snmpget_nomib_cmd"

# Medians resist the outliers of a busy machine better than the means above.
python3 - "$results" <<'EOF'
import json, sys
rows = json.load(open(sys.argv[1]))["results"]
base = rows[0]["median"]
print()
print("median wall time per v3 authPriv GET (discovery included):")
for row in rows:
    print(f"  {row['command']:<16} {row['median'] * 1000:7.2f} ms   ({row['median'] / base:4.2f} x tovarin)")
EOF
