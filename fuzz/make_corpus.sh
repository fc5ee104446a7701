#!/usr/bin/env bash
# Remakes the seed corpora in fuzz/corpus/ (they are committed; the fuzz runs
# never write there):
#   - datagrams captured from Net-SNMP's tools and agent and from tovarin
#     (capture_seeds.sh), sorted by the target that reads them,
#   - seeds from the stack's own encoders (make_seeds),
#   - texts for the address, OID, hex and command-line grammars.
#
#   fuzz/make_corpus.sh [BUILD_DIR]    (default build-fuzz, built by run.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
cmake --build "$build" --target make_seeds tovarin -j2 >/dev/null

corpus=fuzz/corpus
rm -rf "$corpus"
mkdir -p "$corpus"
captured=$(mktemp -d)
trap 'rm -rf "$captured"' EXIT

fuzz/capture_seeds.sh "$build/tool/tovarin" "$captured" >/dev/null
"$build/fuzz/make_seeds" "$corpus"

python3 - "$captured" "$corpus" <<'PY'
import os, sys
captured, corpus = sys.argv[1], sys.argv[2]

def write(target, name, data):
    os.makedirs(os.path.join(corpus, target), exist_ok=True)
    with open(os.path.join(corpus, target, name), "wb") as f:
        f.write(data)

def header(data, pos):
    """Tag, content start and content length of the element at pos."""
    tag, first = data[pos], data[pos + 1]
    pos += 2
    if first < 0x80:
        return tag, pos, first
    count = first & 0x7F
    length = int.from_bytes(data[pos:pos + count], "big")
    return tag, pos + count, length

def elements(data, start, end):
    out = []
    while start < end:
        tag, content, length = header(data, start)
        out.append((tag, start, content, length))
        start = content + length
    return out

for name in sorted(os.listdir(captured)):
    data = open(os.path.join(captured, name), "rb").read()
    base = "net-" + name[3:] if "tovarin" not in name else "tool-" + name[3:]
    _, content, length = header(data, 0)
    parts = elements(data, content, content + length)
    version = data[parts[0][2]]
    # The BER readers get a slice of every datagram behind a capacity octet
    # and a header selector.
    write("ber", base, bytes([0x40, 0x01]) + data[:64])
    if version == 3:
        write("mpv3", base, b"\x00" + data)
        _, _, params, plength = parts[2]
        write("usm_params", base, data[params:params + plength])
        if "trap" in name:
            write("notify", base, b"\x00" + data)
    else:
        write("snmp_packet", base, data)
        if "trap" in name:
            write("notify", base, b"\x01" + data)

# Hand-made BER elements, one per reader (the selector octet picks it).
ber = {
    "length-forms": [0x00, 0x00, 0x81, 0x80, 0x00, 0x84, 0x7F, 0xFF, 0xFF, 0xFF],
    "header-long": [0x10, 0x01, 0x30, 0x82, 0x00, 0x03, 0x02, 0x01, 0x05],
    "int32": [0x00, 0x02, 0x02, 0x04, 0x80, 0x00, 0x00, 0x00, 0x02, 0x02, 0x01, 0xFF],
    "uint32": [0x00, 0x03, 0x41, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF],
    "uint64": [0x00, 0x04, 0x46, 0x09, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF],
    "octets": [0x20, 0x05, 0x04, 0x05, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x05, 0x24, 0x02, 0x04, 0x00],
    "oid": [0x20, 0x06, 0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F],
    "reader": [0x00, 0x07, 0x03, 0x01, 0x02, 0x03, 0x07, 0x00],
}
for name, data in ber.items():
    write("ber", "hand-" + name, bytes(data))

# Texts: a selector octet, then the text.
def texts(target, selector, items):
    for i, text in enumerate(items):
        write(target, "%s-%d-%02d" % (target, selector, i), bytes([selector]) + text.encode())

ip = ["127.0.0.1", "255.255.255.255", "010.001.0.9", "::1", "fe80::1%2", "[::ffff:10.0.0.1]",
      "2001:db8:0:0:1:0:0:1", "::", "1:2:3:4:5:6:7:8", "alpha", "zulu.example", " 10.0.0.1 x"]
udp = ["127.0.0.1/161", "127.0.0.1:162", "[::1]/1161", "[fe80::1%3]:65535", "::1/0",
       "10.0.0.1/65536", "beta/161", "[2001:db8::7]", "1.2.3.4/ 5"]
texts("address", 0, ip)
texts("address", 1, udp)
texts("address", 2, ["10.0.0.1/161", "10.0.0.1", "10.0.0.1/0", "[::1]:99", "gamma"])
texts("address", 3, ["127.0.0.1", "[::1]:1161", "delta:162"])
texts("address", 4, ["192.168.1.254", "fe80::a:b:c:d%12", "[::1]/80"])
texts("oid_hex", 0, ["1.3.6.1.2.1.1.1.0", ".1.3.6.1.4.1.99999.1.0", "1..3.", "4294967295.4294967296",
                     "$ab$.1", ".", "1.3.6.1.2.1.2.2.1.10.$\x01\xff$"])
texts("oid_hex", 1, ["80 00 1F 88 04 74 65 73 74", "0x1234", "abc", "DEADbeef 0", "zz"])
texts("oid_hex", 2, ["plain text", "\x01\x02\x7f\x80\xfe binary"])
# OID texts for the quorlane order: a mode octet, then up to three texts
# separated by NUL. Mode 0 takes them as they are; mode 1 maps every octet to
# "0123456789."[octet % 11], so digits are written as 0-9 and the dot as 10.
def dotted(text):
    return bytes(10 if c == "." else int(c) for c in text)
for i, group in enumerate([["1.3.6.1.2", "1.3.6.1.10", "1.3.6"], ["1.01", "1.1", "01.1"],
                           ["003.7", "3.3.7", "3.7"], [".1.3", "1.3", "1.x"],
                           ["1.-5", "1. 7", "1.4294967296"]]):
    write("quorlane", "texts-%02d" % i, b"\0" + b"\0".join(t.encode() for t in group))
for i, group in enumerate([["1.3.6.1.9", "1.3.6.1.10", "1.3.6.1"], ["1.005", "1.5.0", "01.10"]]):
    write("quorlane", "dotted-%02d" % i, b"\1" + b"\0".join(dotted(t) for t in group))
# The command line: arguments separated by newlines.
tool = [
    "-r:127.0.0.1\n-o:.1.3.6.1.2.1.1.1.0",
    "-r:[::1]\n-p:1161\n-t:2\n-v:2c\n-c:private\n-o:1.3.6.1.2.1.1.3.0\n-q",
    "-r:10.0.0.1\n-v:3\n-sn:shaaes\n-ap:SHA\n-aw:password1\n-pp:AES128\n-pw:password2\n"
    "-ei:80001F8804\n-ce:80001F8804\n-cn:ctx\n-o:1.3.6.1.2.1.1.5.0",
    "-v:3\n-ap:MD5\n-pp:DES\n-r:alpha\n-o:.1.3",
    "/R:127.0.0.1\n/O:1.3.6\n/T:0\n/P:65536",
    "-?",
    "-h\n-r:1.2.3.4",
    "-r\n-o:\nstray\n-x:1\n-q:1",
    "-pp:IDEA\n-pp:AES192\n-pp:AES256\n-ap:sha\n-r:zulu\n-o:1",
]
for i, text in enumerate(tool):
    write("tool", "args-%02d" % i, text.encode())
PY
for dir in "$corpus"/*; do
  echo "$(basename "$dir"): $(ls "$dir" | wc -l) seeds"
done
