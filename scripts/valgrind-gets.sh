#!/usr/bin/env bash
# Runs the tovarin program under valgrind's memcheck for a v1, a v2c and a
# v3 authPriv (SHA, AES-128) GET against a throwaway Net-SNMP agent on the
# loopback addresses. Fails on any memory error (invalid read or write, use
# of uninitialised values), on a definitely or indirectly lost block, when a
# GET does not print the agent's value, and when valgrind or the program is
# missing.
#
#   scripts/valgrind-gets.sh PATH-TO-TOVARIN
#
# The program must be built without sanitizers (valgrind cannot run them);
# ./test.sh builds one in build-valgrind/.
set -euo pipefail
cd "$(dirname "$0")/.."

tool=${1:-}
if [ -z "$tool" ] || [ ! -x "$tool" ]; then
  echo "valgrind-gets: no unsanitized tovarin program at '${tool}'" >&2
  echo "(./test.sh builds one in build-valgrind/ and passes it in)" >&2
  exit 1
fi
if ! command -v valgrind >/dev/null; then
  echo "valgrind-gets: valgrind is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

agent_dir=$(mktemp -d)
logs=$(mktemp -d)
cleanup() {
  scripts/local-agent.sh stop "$agent_dir"
  rm -rf "$logs"
}
trap cleanup EXIT
port=$(scripts/local-agent.sh start "$agent_dir")
# shellcheck source=/dev/null
. "$agent_dir/v3-user"

# The agent's sysLocation.0 (see scripts/local-agent.sh).
oid=.1.3.6.1.2.1.1.6.0
expected="Value=Loopback test bench"
failed=0

# check NAME ARGS... runs one GET under memcheck and judges it.
check() {
  local name=$1
  shift
  local status=0
  valgrind --quiet --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --error-exitcode=99 \
    --log-file="$logs/$name.valgrind" "$tool" "$@" >"$logs/$name.out" 2>&1 || status=$?
  if [ "$status" -eq 0 ] && [ ! -s "$logs/$name.valgrind" ] && grep -qx "$expected" "$logs/$name.out"; then
    echo "$name: GET answered, no memory errors, no leaks"
    return
  fi
  failed=1
  echo "$name: FAILED (exit code $status)"
  cat "$logs/$name.out"
  cat "$logs/$name.valgrind"
}

check v1 -r:127.0.0.1 -p:"$port" -c:public -v:1 -o:"$oid"
check v2c -r:127.0.0.1 -p:"$port" -c:public -v:2c -o:"$oid"
check v3-authPriv -r:127.0.0.1 -p:"$port" -v:3 -sn:"$v3_user" -ap:SHA -aw:"$v3_auth" \
  -pp:AES128 -pw:"$v3_priv" -o:"$oid"

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "3 passed, 0 failed"
