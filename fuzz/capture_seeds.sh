#!/usr/bin/env bash
# Captures real SNMP datagrams for the seed corpora: a throwaway snmpd on
# 127.0.0.1 answers snmpget/snmpgetnext/snmpbulkget and tovarin through a
# small UDP relay that records both directions; snmptrap and snmpinform send
# v1, v2c and v3 notifications to the relay, which records them without
# answering. The v3 notifications use the users and passwords of the fuzz
# targets (FuzzV3Setup.h), so they authenticate there.
#
#   fuzz/capture_seeds.sh TOVARIN_BINARY OUTDIR
#
# OUTDIR receives one file per datagram (NN-<what>-<req|resp>.bin).
set -euo pipefail

tovarin=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
agent_pid=""
relay_pid=""
cleanup() {
  for pid in $relay_pid $agent_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

agent_port=$(free_port)
mkdir -p "$work/persist"
cat >"$work/snmpd.conf" <<CONF
agentAddress udp:127.0.0.1:$agent_port
rocommunity public 127.0.0.1
sysLocation Loopback seed capture
sysContact nobody@localhost
createUser shaaes SHA fuzz-auth-password AES fuzz-priv-password
createUser md5des MD5 fuzz-auth-password DES fuzz-priv-password
createUser sha SHA fuzz-auth-password
rouser shaaes priv
rouser md5des priv
rouser sha auth
CONF
SNMP_PERSISTENT_DIR="$work/persist" MIBS= \
  snmpd -f -Lo -C -c "$work/snmpd.conf" </dev/null >"$work/snmpd.log" 2>&1 &
agent_pid=$!

relay_port=$(free_port)
cat >"$work/relay.py" <<'PY'
# Forwards datagrams from clients to the agent and back, saving each one.
import os, select, socket, sys
relay_port, agent_port, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
front.bind(("127.0.0.1", relay_port))
back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
back.bind(("127.0.0.1", 0))
client = None
count = 0
label = "start"
def save(kind, data):
    global count
    count += 1
    with open(os.path.join(out, "%02d-%s-%s.bin" % (count, label, kind)), "wb") as f:
        f.write(data)
while True:
    ready, _, _ = select.select([front, back], [], [])
    for sock in ready:
        data, sender = sock.recvfrom(65536)
        if sock is front:
            if data.startswith(b"LABEL "):
                label = data[6:].decode()
                continue
            client = sender
            save("req", data)
            if not label.startswith("trap"):
                back.sendto(data, ("127.0.0.1", agent_port))
        elif client is not None:
            save("resp", data)
            front.sendto(data, client)
PY
python3 "$work/relay.py" "$relay_port" "$agent_port" "$out" &
relay_pid=$!

label() {
  python3 -c 'import socket,sys; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b"LABEL "+sys.argv[2].encode(), ("127.0.0.1", int(sys.argv[1])))' "$relay_port" "$1"
  sleep 0.1
}

for _ in $(seq 100); do
  snmpget -v2c -c public -t 0.3 -r 0 "127.0.0.1:$agent_port" .1.3.6.1.2.1.1.3.0 >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 0.3  # the relay is up by now

relay="127.0.0.1:$relay_port"
v3auth=(-a SHA -A fuzz-auth-password)
v3priv=(-x AES -X fuzz-priv-password)
run() { "$@" >/dev/null 2>&1 || true; }
export MIBS=

label get-v1;       run snmpget -v1 -c public -t 1 -r 0 "$relay" .1.3.6.1.2.1.1.1.0 .1.3.6.1.2.1.1.3.0
label get-v1-nosuch; run snmpget -v1 -c public -t 1 -r 0 "$relay" .1.3.6.1.2.1.1.99.0
label get-v2c;      run snmpget -v2c -c public -t 1 -r 0 "$relay" .1.3.6.1.2.1.1.2.0 .1.3.6.1.2.1.1.99.0
label getnext-v2c;  run snmpgetnext -v2c -c public -t 1 -r 0 "$relay" .1.3.6.1.2.1.2.2.1
label bulk-v2c;     run snmpbulkget -v2c -c public -t 1 -r 0 -Cn1 -Cr6 "$relay" .1.3.6.1.2.1.1.1 .1.3.6.1.2.1.2.2.1
label get-v3-authpriv; run snmpget -v3 -u shaaes -l authPriv "${v3auth[@]}" "${v3priv[@]}" -t 1 -r 0 "$relay" .1.3.6.1.2.1.1.5.0
label get-v3-des;   run snmpget -v3 -u md5des -l authPriv -a MD5 -A fuzz-auth-password -x DES -X fuzz-priv-password -t 1 -r 0 "$relay" .1.3.6.1.2.1.1.4.0
label get-v3-auth;  run snmpget -v3 -u sha -l authNoPriv "${v3auth[@]}" -t 1 -r 0 "$relay" .1.3.6.1.2.1.1.6.0
label get-v3-unknownuser; run snmpget -v3 -u nobody -l noAuthNoPriv -t 1 -r 0 "$relay" .1.3.6.1.2.1.1.1.0
label tovarin-v1;   run "$tovarin" -r:127.0.0.1 -p:"$relay_port" -c:public -t:1 -o:.1.3.6.1.2.1.1.1.0 -v:1
label tovarin-v2c;  run "$tovarin" -r:127.0.0.1 -p:"$relay_port" -c:public -t:1 -o:.1.3.6.1.2.1.1.3.0 -v:2c
label tovarin-v3;   run "$tovarin" -r:127.0.0.1 -p:"$relay_port" -c:public -t:1 -o:.1.3.6.1.2.1.1.5.0 -v:3 -sn:shaaes -ap:SHA -aw:fuzz-auth-password -pp:AES128 -pw:fuzz-priv-password

# The notifications come from an engine of their own: its boots and time
# must not mix with those of the fuzz targets' peer engine ("fuzz-agent").
peer=0x66757a7a2d74726170706572   # "fuzz-trapper"
label trap-v1;      run snmptrap -v1 -c public "$relay" .1.3.6.1.4.1.99 192.0.2.7 6 17 1234 .1.3.6.1.4.1.99.1 s "seed text" .1.3.6.1.4.1.99.2 i -5
label trap-v1-cold; run snmptrap -v1 -c public "$relay" .1.3.6.1.4.1.8072.3.2.10 127.0.0.1 0 0 55
label trap-v2c;     run snmptrap -v2c -c public "$relay" 4321 .1.3.6.1.6.3.1.1.5.1 .1.3.6.1.2.1.1.5.0 s host .1.3.6.1.4.1.99.3 x 0102FEFF .1.3.6.1.4.1.99.4 c 4000000000 .1.3.6.1.4.1.99.5 a 10.0.0.1 .1.3.6.1.4.1.99.6 o .1.3.6.1.2.1
label trap-inform-v2c; run snmpinform -v2c -c public -t 1 -r 0 "$relay" 4321 .1.3.6.1.4.1.99.0.1 .1.3.6.1.4.1.99.7 u 77
label trap-v3-auth; run snmptrap -v3 -e "$peer" -u sha -l authNoPriv "${v3auth[@]}" "$relay" 99 .1.3.6.1.4.1.99.0.1 .1.3.6.1.4.1.99.1 s "v3 trap"
label trap-v3-priv; run snmptrap -v3 -e "$peer" -u shaaes -l authPriv "${v3auth[@]}" "${v3priv[@]}" "$relay" 99 .1.3.6.1.6.3.1.1.5.1
label trap-v3-des;  run snmptrap -v3 -e "$peer" -u md5des -l authPriv -a MD5 -A fuzz-auth-password -x DES -X fuzz-priv-password "$relay" 99 .1.3.6.1.6.3.1.1.5.3 .1.3.6.1.2.1.2.2.1.1.1 i 1
label trap-v3-noauth; run snmptrap -v3 -e "$peer" -u noauth -l noAuthNoPriv "$relay" 99 .1.3.6.1.6.3.1.1.5.2
label trap-inform-v3; run snmpinform -v3 -u sha -l authNoPriv "${v3auth[@]}" -t 1 -r 0 "$relay" 99 .1.3.6.1.4.1.99.0.2
sleep 0.3
ls "$out" | wc -l
