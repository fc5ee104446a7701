"""Command responder for the 3DES-EDE end-to-end tests of tovarin.

Run with Debian's /usr/bin/python3 (python3-pysnmp4). Serves one fixed
OctetString at 1.3.6.1.4.1.99999.10.0 over SNMPv3 on 127.0.0.1 to two
authPriv users with 3DES-EDE privacy:
  tov3desmd5  HMAC-MD5-96  auth "3desAuthPass" priv "3desPrivPass"
  tov3dessha  HMAC-SHA-96  auth "3desAuthPass" priv "3desPrivPass"
The port is picked by the system; the script prints "port N" once it is
bound and answers until it is terminated.
"""

import sys

from pysnmp.carrier.asyncore.dgram import udp
from pysnmp.entity import config, engine
from pysnmp.entity.rfc3413 import cmdrsp, context
from pysnmp.proto.api import v2c

VALUE_OID = (1, 3, 6, 1, 4, 1, 99999, 10)
VALUE_TEXT = "Tovarin 3DES peer"
AUTH_PASSWORD = "3desAuthPass"
PRIV_PASSWORD = "3desPrivPass"
USERS = (
    ("tov3desmd5", config.usmHMACMD5AuthProtocol),
    ("tov3dessha", config.usmHMACSHAAuthProtocol),
)


def main():
    snmp_engine = engine.SnmpEngine()
    transport = udp.UdpTransport().openServerMode(("127.0.0.1", 0))
    config.addTransport(snmp_engine, udp.domainName, transport)
    for name, auth_protocol in USERS:
        config.addV3User(snmp_engine, name, auth_protocol, AUTH_PASSWORD,
                         config.usm3DESEDEPrivProtocol, PRIV_PASSWORD)
        config.addVacmUser(snmp_engine, 3, name, "authPriv", VALUE_OID[:-1])

    snmp_context = context.SnmpContext(snmp_engine)
    builder = snmp_context.getMibInstrum().getMibBuilder()
    scalar, instance = builder.importSymbols("SNMPv2-SMI", "MibScalar", "MibScalarInstance")
    builder.exportSymbols(
        "__TOVARIN_3DES_MIB",
        scalar(VALUE_OID, v2c.OctetString()).setMaxAccess("readonly"),
        instance(VALUE_OID, (0,), v2c.OctetString(VALUE_TEXT)),
    )
    cmdrsp.GetCommandResponder(snmp_engine, snmp_context)

    port = transport.socket.getsockname()[1]
    print("port %d" % port, flush=True)
    snmp_engine.transportDispatcher.jobStarted(1)
    snmp_engine.transportDispatcher.runDispatcher()


if __name__ == "__main__":
    main()
