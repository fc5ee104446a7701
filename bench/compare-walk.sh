#!/usr/bin/env bash
# Walks a whole throwaway local agent (v2c, from .1.3, under which every
# object lives: a one-arc OID cannot be encoded) with GetNext and with
# GetBulk (max-repetitions 10): our walker (build/bench/tovarin_walk, the
# release tree) beside snmpwalk and snmpbulkwalk (no MIB files loaded, same
# options). First checks that each pair returns the same rows (by name; the
# values of counters and clocks move between walks), then times all four in
# interleaved hyperfine rounds: median wall time, and the CPU time (user +
# system) of the walking process.
#
#   bench/compare-walk.sh [RUNS]     (default 10 runs per command)
#   TOVARIN_WALK=path/to/tovarin_walk bench/compare-walk.sh    times that build
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
# shellcheck source=bench/compare-common.sh
. bench/compare-common.sh

scripts/install-deps.sh
walker=${TOVARIN_WALK:-build/bench/tovarin_walk}
if [ -z "${TOVARIN_WALK:-}" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target tovarin_walk >/dev/null
fi
agent_dir=$(mktemp -d)
trap 'scripts/local-agent.sh stop "$agent_dir"' EXIT
port=$(scripts/local-agent.sh start "$agent_dir")

ours_next="$walker next 127.0.0.1/$port public .1.3"
ours_bulk="$walker bulk 127.0.0.1/$port public .1.3 10"
snmp_opts="-v2c -c public -On -Oq 127.0.0.1:$port .1.3"
their_next="snmpwalk -m '' $snmp_opts"
their_bulk="snmpbulkwalk -m '' -Cn0 -Cr10 $snmp_opts"

# Tables that change between two walks on a busy machine whatever walks them:
# running processes, TCP connections and listeners, UDP endpoints.
volatile='^\.1\.3\.6\.1\.2\.1\.(25\.[45]|6\.(13|19|20)|7\.[57])\.'

# names COMMAND FILE: walks with COMMAND and keeps the rows' names in FILE
# (rows start with a dotted name; Net-SNMP's values may span lines, and it
# shows the end of the MIB view as one more line under the last name).
names() {
  eval "$1" >"$2.raw"
  grep -E '^\.[0-9]+(\.[0-9]+)* ' "$2.raw" | grep -v ' No more variables left in this MIB View' |
    cut -d' ' -f1 >"$2.all"
  grep -Ev "$volatile" "$2.all" >"$2" || true
}

names "$ours_next" "$agent_dir/ours-next"
names "$their_next" "$agent_dir/snmpwalk"
names "$ours_bulk" "$agent_dir/ours-bulk"
names "$their_bulk" "$agent_dir/snmpbulkwalk"

identical=yes
check() {
  local ours=$1 theirs=$2
  if ! diff -u "$agent_dir/$theirs" "$agent_dir/$ours" >"$agent_dir/$ours.diff"; then
    identical=no
    echo "rows differ, $theirs against $ours:" >&2
    head -20 "$agent_dir/$ours.diff" >&2
  fi
}
check ours-next snmpwalk
check ours-bulk snmpbulkwalk

results="$agent_dir/hyperfine.json"
time_rounds "$runs" 2 "$results" "tovarin_walk next" "$ours_next" snmpwalk "$their_next" \
  "tovarin_walk bulk" "$ours_bulk" snmpbulkwalk "$their_bulk"

count() { wc -l <"$agent_dir/$1" | tr -d ' '; }
python3 - "$results" "$(count ours-next.all)" "$(count snmpwalk.all)" "$(count ours-bulk.all)" \
  "$(count snmpbulkwalk.all)" "$(count snmpwalk)" "$identical" <<'EOF'
import json, sys
rows = json.load(open(sys.argv[1]))["results"]
counts = sys.argv[2:6]
compared, identical = sys.argv[6], sys.argv[7]
def wall(r): return r["median"] * 1000
def cpu(r): return (r["user"] + r["system"]) * 1000
print()
print("| walk (v2c, from .1.3) | rows (ours / Net-SNMP) | wall ours | wall Net-SNMP | ratio "
      "| CPU ours | CPU Net-SNMP | ratio |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
for label, ours, theirs, a, b in (("GetNext: tovarin_walk next / snmpwalk", rows[0], rows[1],
                                   counts[0], counts[1]),
                                  ("GetBulk (10): tovarin_walk bulk / snmpbulkwalk", rows[2],
                                   rows[3], counts[2], counts[3])):
    print(f"| {label} | {a} / {b} | {wall(ours):.0f} ms | {wall(theirs):.0f} ms "
          f"| {wall(ours) / wall(theirs):.2f} | {cpu(ours):.0f} ms | {cpu(theirs):.0f} ms "
          f"| {cpu(ours) / cpu(theirs):.2f} |")
print()
print(f"wall: median of the runs; CPU: mean user + system time of the walking process; "
      f"ratio: ours / Net-SNMP; runs interleaved in rounds.")
print(f"Rows identical by name: {identical} ({compared} rows compared per walk; "
      f"running processes, TCP and UDP endpoint tables left out as they change between walks).")
EOF
[ "$identical" = yes ]
