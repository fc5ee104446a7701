#!/usr/bin/env bash
# Times one SNMP v2c GET of sysDescr.0, whole command, with tovarin (the
# release tree build/) and with Net-SNMP's snmpget, side by side in
# interleaved hyperfine rounds against the same throwaway local agent. Both
# run with their default settings; a third row shows snmpget without loading
# MIB files, a fourth the floor: bench/get-floor.c, a static C program that sends one
# prebuilt GET datagram and reads the answer.
#
#   bench/compare-get.sh [RUNS]     (default 300 runs per command)
#   TOVARIN=path/to/tovarin bench/compare-get.sh    times that build instead
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/compare-common.sh
. bench/compare-common.sh
start_comparison "${1:-300}"
oid=.1.3.6.1.2.1.1.1.0
cc -O2 -static -o "$agent_dir/get-floor" bench/get-floor.c

compare "GET" \
  tovarin "$tool -r:127.0.0.1 -p:$port -v:2c -c:public -o:$oid" \
  snmpget "snmpget -v2c -c public 127.0.0.1:$port $oid" \
  "snmpget -m ''" "snmpget -m \"\" -v2c -c public 127.0.0.1:$port $oid" \
  floor "$agent_dir/get-floor $port"
