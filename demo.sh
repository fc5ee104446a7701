#!/usr/bin/env bash
# Installs what is missing, builds the release tree build/, starts a
# throwaway Net-SNMP agent on the loopback addresses and reads a few
# variables from it with tovarin over SNMP v1, v2c and v3, on IPv4 and IPv6.
# Each command is shown before what it prints. The agent is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVARIN_TESTS=OFF >/dev/null
cmake --build build --target tovarin >/dev/null
tool=build/tool/tovarin

agent_dir=$(mktemp -d)
trap 'scripts/local-agent.sh stop "$agent_dir"' EXIT
port=$(scripts/local-agent.sh start "$agent_dir")
echo "A Net-SNMP agent answers on 127.0.0.1 and ::1, UDP port $port, community \"public\"."

show() {
  echo
  echo "\$ tovarin $*"
  "$tool" "$@" || echo "(exit code $?)"
}

show -r:127.0.0.1 -p:"$port" -c:public -o:.1.3.6.1.2.1.1.1.0
show -r:127.0.0.1 -p:"$port" -c:public -v:2c -o:.1.3.6.1.2.1.1.3.0
show -r:::1 -p:"$port" -c:public -v:2c -o:.1.3.6.1.2.1.1.2.0
show -r:::1 -p:"$port" -c:public -q -o:.1.3.6.1.2.1.1.6.0
show -r:127.0.0.1 -p:"$port" -c:public -v:2c -o:.1.3.6.1.4.1.99999.1.0

echo
echo "# A variable the agent does not have: v2c answers noSuchObject, v1 an error."
show -r:::1 -p:"$port" -c:public -v:2c -o:.1.3.6.1.4.1.99998.1.0
show -r:127.0.0.1 -p:"$port" -c:public -v:1 -o:.1.3.6.1.4.1.99998.1.0

echo
echo "# SNMPv3 authPriv (SHA and AES-128) with the agent's throwaway user; the"
echo "# agent's engine ID is discovered first."
# shellcheck source=/dev/null
. "$agent_dir/v3-user"
show -r:127.0.0.1 -p:"$port" -v:3 -sn:"$v3_user" -ap:SHA -aw:"$v3_auth" -pp:AES128 \
  -pw:"$v3_priv" -o:.1.3.6.1.2.1.1.6.0

echo
echo "# A community the agent does not know: it stays silent."
show -r:127.0.0.1 -p:"$port" -c:nobody -t:1 -o:.1.3.6.1.2.1.1.1.0
