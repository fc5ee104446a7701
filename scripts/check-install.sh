#!/usr/bin/env bash
# Checks Tovarin as a user gets it, from a configured build tree:
#
#   scripts/check-install.sh [BUILD_DIR]     (default: build-valgrind)
#
#  1. builds the tree and installs it into a temporary prefix;
#  2. builds the examples outside the tree against that prefix, with g++ and
#     with clang++, once through find_package(Tovarin) and once through
#     pkg-config;
#  3. runs them against throwaway local agents: GETs, a subtree walk with
#     GetNext and with GetBulk that must give the rows snmpwalk gives, an
#     asynchronous poll of several agents, a v3 authPriv GET, and the trap
#     listener receiving a trap and acknowledging an inform;
#  4. checks the man page (groff warnings, every option of the help) and
#     that the guide's snippets come from the examples;
#  5. builds the Debian package with cpack, lists it, unpacks it into a
#     temporary root (never installs it) and runs the tool from there;
#  6. configures a tree as if the Python headers were missing.
#
# Stops at the first failure with a line starting "check-install: FAILED".
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-valgrind}" && pwd)
work=$(mktemp -d)
agents=()
listener_pid=""

cleanup() {
  if [ -n "$listener_pid" ]; then
    kill "$listener_pid" 2>/dev/null || true
  fi
  for dir in "${agents[@]}"; do
    "$root/scripts/local-agent.sh" stop "$dir" || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "check-install: FAILED: $*" >&2
  exit 1
}
step() { echo "-- check-install: $*"; }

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

# start_agent starts a throwaway agent and leaves its port in agent_port.
start_agent() {
  local dir="$work/agent$((${#agents[@]} + 1))"
  mkdir "$dir"
  agents+=("$dir")
  agent_port=$("$root/scripts/local-agent.sh" start "$dir") || fail "the local agent did not start"
}

examples=(sync_get walk async_poller v3_get trap_listener)

# --- 1. build and install -------------------------------------------------
step "building $build"
cmake --build "$build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build"; }
prefix="$work/prefix"
step "installing into a temporary prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for file in bin/tovarin include/tovarin/tovarin.h include/tovarin/session/Snmp.h \
  include/tovarin/smi/PduType.h lib/cmake/Tovarin/TovarinConfig.cmake \
  lib/cmake/Tovarin/TovarinConfigVersion.cmake lib/pkgconfig/tovarin.pc \
  share/man/man1/tovarin.1 share/doc/tovarin/library.md; do
  [ -f "$prefix/$file" ] || fail "the install lacks $file"
done
ls "$prefix"/lib/libtovarin.* >/dev/null 2>&1 || fail "the install lacks libtovarin"
# Objects holding only GCC's intermediate code (they define __gnu_lto_slim)
# link with g++ alone.
for library in "$prefix"/lib/libtovarin.*; do
  if readelf -sW "$library" 2>/dev/null | grep -q __gnu_lto_slim; then
    fail "$library holds objects that only GCC's link-time optimizer can link"
  fi
done

# --- 2. examples built outside the tree --------------------------------------
for cxx in g++ clang++; do
  step "examples with $cxx through find_package(Tovarin)"
  out="$work/cmake-$cxx"
  CXX=$cxx cmake -S "$root/examples" -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS=-Werror >"$work/cmake-$cxx.log" 2>&1 ||
    { cat "$work/cmake-$cxx.log"; fail "configuring the examples with $cxx"; }
  cmake --build "$out" >>"$work/cmake-$cxx.log" 2>&1 ||
    { cat "$work/cmake-$cxx.log"; fail "building the examples with $cxx through find_package"; }

  step "examples with $cxx through pkg-config"
  out="$work/pc-$cxx"
  mkdir "$out"
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs tovarin) ||
    fail "pkg-config does not know tovarin"
  for example in "${examples[@]}"; do
    # shellcheck disable=SC2086 # the flags are words
    $cxx -Wall -Wextra -Werror -O1 -o "$out/$example" "$root/examples/$example.cpp" $flags ||
      fail "building $example with $cxx through pkg-config"
  done
done
sets=("$work/cmake-g++" "$work/cmake-clang++" "$work/pc-g++" "$work/pc-clang++")

# --- 3. the examples at work ----------------------------------------------------
step "running the examples against local agents"
start_agent
port=$agent_port
start_agent
port2=$agent_port
silent=$(free_port)
# shellcheck source=/dev/null
. "${agents[0]}/v3-user"
agent="127.0.0.1:$port"
sys_name=$(snmpget -v2c -c public -Oqv "$agent" 1.3.6.1.2.1.1.5.0 | sed 's/^"\(.*\)"$/\1/')

for set in "${sets[@]}"; do
  expect_equal "sync_get of $set" ".1.3.6.1.2.1.1.5.0 = OctetString: $sys_name" \
    "$("$set/sync_get" "$agent" public 1.3.6.1.2.1.1.5.0)"
done
expect_equal "sync_get over IPv6" ".1.3.6.1.2.1.1.5.0 = OctetString: $sys_name" \
  "$("${sets[0]}/sync_get" "[::1]:$port" public 1.3.6.1.2.1.1.5.0)"
if "${sets[0]}/sync_get" "127.0.0.1:$silent" public 1.3.6.1.2.1.1.5.0 >"$work/silent.out"; then
  fail "sync_get succeeded without an agent"
fi
expect_line "$work/silent.out" "No answer from 127.0.0.1:$silent"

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
subtree=1.3.6.1.2.1.1
snmpwalk -v2c -c public -On "$agent" "$subtree" | normalize_snmpwalk | mask_uptime >"$work/snmpwalk.rows"
[ "$(wc -l <"$work/snmpwalk.rows")" -gt 10 ] || fail "snmpwalk found too few rows"
for set in "${sets[0]}" "${sets[3]}"; do
  for mode in "" -b; do
    # shellcheck disable=SC2086 # an empty mode is no argument
    "$set/walk" $mode "$agent" public "$subtree" >"$work/walk.out" || fail "walk $mode failed"
    normalize_walk <"$work/walk.out" | mask_uptime >"$work/walk.rows"
    diff -u "$work/snmpwalk.rows" "$work/walk.rows" ||
      fail "walk $mode of $set differs from snmpwalk"
  done
done

if "${sets[0]}/async_poller" public 1.3.6.1.2.1.1.5.0 "$agent" "127.0.0.1:$silent" \
  "127.0.0.1:$port2" >"$work/poller.out"; then
  fail "async_poller reported success although one agent is silent"
fi
expect_line "$work/poller.out" "$agent: .1.3.6.1.2.1.1.5.0 = OctetString: $sys_name"
expect_line "$work/poller.out" "127.0.0.1:$port2: .1.3.6.1.2.1.1.5.0 = OctetString: $sys_name"
expect_line "$work/poller.out" "127.0.0.1:$silent: no answer"
"${sets[2]}/async_poller" public 1.3.6.1.2.1.1.5.0 "$agent" "127.0.0.1:$port2" \
  >"$work/poller.out" || fail "async_poller failed with two answering agents"

# shellcheck disable=SC2154 # v3_user, v3_auth, v3_priv come from the agent's v3-user file
expect_equal "v3_get" ".1.3.6.1.2.1.1.5.0 = OctetString: $sys_name" \
  "$("${sets[1]}/v3_get" "$agent" "$v3_user" SHA "$v3_auth" AES128 "$v3_priv" 1.3.6.1.2.1.1.5.0)"
if "${sets[0]}/v3_get" "$agent" "$v3_user" SHA wrong-password AES128 "$v3_priv" \
  1.3.6.1.2.1.1.5.0 >"$work/v3.out"; then
  fail "v3_get succeeded with a wrong password"
fi
expect_line "$work/v3.out" "report .1.3.6.1.6.3.15.1.1.5.0 = Counter32: 1"

trap_port=$(free_port)
"${sets[3]}/trap_listener" "$trap_port" public >"$work/traps.out" 2>&1 &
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
wait "$listener_pid" || true
listener_pid=""
expect_line "$work/traps.out" "  PDU: SNMPv2-Trap"
expect_line "$work/traps.out" "  PDU: InformRequest"
expect_line "$work/traps.out" "  OID=.1.3.6.1.2.1.1.5.0 Type=OctetString Value=trap-from-check"
expect_line "$work/traps.out" "  OID=.1.3.6.1.2.1.1.5.0 Type=OctetString Value=inform-from-check"

# --- 4. man page and guide ----------------------------------------------------
step "checking the man page and the guide"
man_page="$root/docs/tovarin.1"
warnings=$(groff -man -ww -z "$man_page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the man page: $warnings"
groff -man -Tascii -P-cbou -rLL=200n "$man_page" 2>/dev/null >"$work/man.txt"
"$prefix/bin/tovarin" -h >"$work/help.txt" || fail "tovarin -h"
grep -oE '^   -[a-z]+(:[a-z_]+)?' "$work/help.txt" | sed 's/^ *//' >"$work/help.options"
[ "$(wc -l <"$work/help.options")" -eq 15 ] || fail "the help does not list 15 options"
while read -r option; do
  grep -qF -- "$option" "$work/man.txt" || fail "the man page does not describe $option"
done <"$work/help.options"
# Every code block of the guide is taken from an example.
python3 - "$root/docs/library.md" "$root"/examples/*.cpp <<'EOF' || fail "docs/library.md"
import re, sys
def lines(text):
    return [line.strip() for line in text.splitlines() if line.strip()]
guide = open(sys.argv[1]).read()
sources = ["\n".join(lines(open(path).read())) for path in sys.argv[2:]]
blocks = re.findall(r"```cpp\n(.*?)```", guide, re.S)
if len(blocks) < 8:
    sys.exit("the guide has only %d C++ snippets" % len(blocks))
for block in blocks:
    text = "\n".join(lines(block))
    if not any(text in source for source in sources):
        sys.exit("this snippet is in no example:\n" + block)
EOF

# --- 5. Debian package ----------------------------------------------------------
step "building the Debian package"
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/deb/tovarin_*.deb)
dpkg-deb -c "$deb" >"$work/deb.list"
for file in ./usr/bin/tovarin ./usr/share/man/man1/tovarin.1 ./usr/include/tovarin/tovarin.h \
  ./usr/lib/pkgconfig/tovarin.pc ./usr/lib/cmake/Tovarin/TovarinConfig.cmake; do
  grep -q " $file\$" "$work/deb.list" || fail "the package lacks $file"
done
dpkg-deb -f "$deb" Depends | grep -q libtomcrypt || fail "the package does not depend on LibTomCrypt"
debroot="$work/debroot"
dpkg -x "$deb" "$debroot"
"$debroot/usr/bin/tovarin" -h >"$work/deb-help.txt" || fail "the packaged tovarin -h"
cmp -s "$work/help.txt" "$work/deb-help.txt" || fail "the packaged tool's help differs"
expect_equal "GET by the packaged tool" "$sys_name" \
  "$("$debroot/usr/bin/tovarin" -r:127.0.0.1 -p:"$port" -v:2c -c:public -q -o:1.3.6.1.2.1.1.5.0)"
# The unpacked package's pkg-config file finds its own tree.
# shellcheck disable=SC2046 # the flags are words
g++ -o "$work/deb-sync_get" "$root/examples/sync_get.cpp" \
  $(PKG_CONFIG_PATH="$debroot/usr/lib/pkgconfig" pkg-config --cflags --libs tovarin) ||
  fail "building against the unpacked package"
expect_equal "sync_get built from the package" ".1.3.6.1.2.1.1.5.0 = OctetString: $sys_name" \
  "$("$work/deb-sync_get" "$agent" public 1.3.6.1.2.1.1.5.0)"

# --- 6. a machine without the Python headers --------------------------------------
step "configuring without the Python headers"
cmake -S "$root" -B "$work/nopython" -G Ninja -DTOVARIN_TESTS=OFF -DTOVARIN_EXAMPLES=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON >"$work/nopython.log" 2>&1 ||
  { cat "$work/nopython.log"; fail "configuring without Python"; }
grep -q "Skipping the quorlane Python module" "$work/nopython.log" ||
  fail "configuring without Python does not say what it skipped"

step "all checks passed"
