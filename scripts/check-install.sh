#!/usr/bin/env bash
# Checks Tovarin as a user gets it, from a configured build tree:
#
#   scripts/check-install.sh [BUILD_DIR]     (default: build-valgrind)
#
#  1. builds the tree and installs it into a temporary prefix;
#  2. builds the examples outside the tree against that prefix, with g++ and
#     with clang++, once through find_package(Tovarin) and once through
#     pkg-config, and runs each build with scripts/run-examples.sh;
#  3. checks the man page (groff warnings, every option of the help) and
#     that the guide's snippets come from the examples;
#  4. builds the Debian package with cpack, lists it, unpacks it into a
#     temporary root (never installs it) and runs the tool from there;
#  5. configures a tree as if the Python headers were missing.
#
# Stops at the first failure with a line starting "check-install: FAILED".
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-valgrind}" && pwd)
work=$(mktemp -d)
check_name=check-install
# shellcheck source=scripts/check-helpers.sh
. "$root/scripts/check-helpers.sh"
trap 'stop_check_processes; rm -rf "$work"' EXIT

examples=(sync_get walk async_poller v3_get trap_listener)

# --- 1. build and install -------------------------------------------------
step "building $build"
cmake --build "$build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build"; }
prefix="$work/prefix"
step "installing into a temporary prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for file in bin/tovarin include/tovarin/tovarin.h include/tovarin/session/Snmp.h \
  include/tovarin/pdu/PduType.h lib/cmake/Tovarin/TovarinConfig.cmake \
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

"$root/scripts/run-examples.sh" "${sets[@]}" || fail "the examples"

# --- 3. man page and guide ----------------------------------------------------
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

# --- 4. Debian package ----------------------------------------------------------
step "building the Debian package"
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/deb/tovarin_*.deb)
start_agent
port=$agent_port
agent="127.0.0.1:$port"
sys_name=$(snmpget -v2c -c public -Oqv "$agent" 1.3.6.1.2.1.1.5.0 | sed 's/^"\(.*\)"$/\1/')
dpkg-deb -c "$deb" >"$work/deb.list"
for file in ./usr/bin/tovarin ./usr/share/man/man1/tovarin.1 ./usr/include/tovarin/tovarin.h \
  ./usr/lib/pkgconfig/tovarin.pc ./usr/lib/cmake/Tovarin/TovarinConfig.cmake; do
  grep -q " $file\$" "$work/deb.list" || fail "the package lacks $file"
done
debroot="$work/debroot"
dpkg -x "$deb" "$debroot"
# Every shared library the packaged tool loads must come with a dependency
# (LibTomCrypt is linked in from its archive where the system has one).
if objdump -p "$debroot/usr/bin/tovarin" | grep -q 'NEEDED.*libtomcrypt'; then
  dpkg-deb -f "$deb" Depends | grep -q libtomcrypt || fail "the package does not depend on LibTomCrypt"
fi
dpkg-deb -f "$deb" Recommends | grep -q libtomcrypt-dev ||
  fail "the package does not recommend LibTomCrypt's development files (libtovarin links them)"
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

# --- 5. a machine without the Python headers --------------------------------------
step "configuring without the Python headers"
cmake -S "$root" -B "$work/nopython" -G Ninja -DTOVARIN_TESTS=OFF -DTOVARIN_EXAMPLES=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON >"$work/nopython.log" 2>&1 ||
  { cat "$work/nopython.log"; fail "configuring without Python"; }
grep -q "Skipping the quorlane Python module" "$work/nopython.log" ||
  fail "configuring without Python does not say what it skipped"

step "all checks passed"
