"""Command responder for the end-to-end tests of tovarin that need pysnmp
(3DES-EDE, SHA-2, and AES-192/256 with either key extension).

Run with Debian's /usr/bin/python3 (python3-pysnmp4). Serves one fixed
OctetString at 1.3.6.1.4.1.99999.10.0 over SNMPv3 on 127.0.0.1 to the
authPriv users of USERS, all with auth "3desAuthPass" and priv
"3desPrivPass", e.g.:
  tov3desmd5  HMAC-MD5-96  3DES-EDE
  tov3dessha  HMAC-SHA-96  3DES-EDE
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
    ("tov3desmd5", config.usmHMACMD5AuthProtocol, config.usm3DESEDEPrivProtocol),
    ("tov3dessha", config.usmHMACSHAAuthProtocol, config.usm3DESEDEPrivProtocol),
    ("tovsha5123des", config.usmHMAC384SHA512AuthProtocol, config.usm3DESEDEPrivProtocol),
    ("tovsha224aes192c", config.usmHMAC128SHA224AuthProtocol, config.usmAesCfb192Protocol),
    ("tovsha224aes256c", config.usmHMAC128SHA224AuthProtocol, config.usmAesCfb256Protocol),
    ("tovsha384aes256c", config.usmHMAC256SHA384AuthProtocol, config.usmAesCfb256Protocol),
    ("tovshaaes192c", config.usmHMACSHAAuthProtocol, config.usmAesCfb192Protocol),
    ("tovsha256aes256", config.usmHMAC192SHA256AuthProtocol,
     config.usmAesBlumenthalCfb256Protocol),
    ("tovsha224aes256", config.usmHMAC128SHA224AuthProtocol,
     config.usmAesBlumenthalCfb256Protocol),
    ("tovmd5aes192", config.usmHMACMD5AuthProtocol, config.usmAesBlumenthalCfb192Protocol),
)


def main():
    snmp_engine = engine.SnmpEngine()
    transport = udp.UdpTransport().openServerMode(("127.0.0.1", 0))
    config.addTransport(snmp_engine, udp.domainName, transport)
    for name, auth_protocol, priv_protocol in USERS:
        config.addV3User(snmp_engine, name, auth_protocol, AUTH_PASSWORD,
                         priv_protocol, PRIV_PASSWORD)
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
