#!/usr/bin/python3
# Writes sha2_peer_vectors.txt: SHA-2 password digests, localized keys,
# privacy keys and MACs as computed by pysnmp 4.4 (Debian python3-pysnmp4),
# used as a black-box peer: its key and authentication services are called,
# nothing of it is copied.
# Run:  cd tests/security/data && /usr/bin/python3 sha2_peer_vectors.py
from pysnmp.proto.secmod.rfc3414 import service  # noqa: F401 (first, for pysnmp import order)
from pysnmp.proto.secmod.eso.priv import aes192, aes256, des3
from pysnmp.proto.secmod.rfc3414 import localkey
from pysnmp.proto.secmod.rfc3414.priv import des
from pysnmp.proto.secmod.rfc3826.priv import aes
from pysnmp.proto.secmod.rfc7860.auth import hmacsha2
from pyasn1.type import univ

PASSWORD = b"maplesyrup"
ENGINE_ID = univ.OctetString(hexValue="000000000000000000000002")
H = hmacsha2.HmacSha2
AUTHS = (("SHA224", H.sha224ServiceID), ("SHA256", H.sha256ServiceID),
         ("SHA384", H.sha384ServiceID), ("SHA512", H.sha512ServiceID))
PRIVS = (("DES", des.Des()), ("AES128", aes.Aes()), ("AES192", aes192.AesBlumenthal192()),
         ("AES256", aes256.AesBlumenthal256()), ("AES192C", aes192.Aes192()),
         ("AES256C", aes256.Aes256()), ("3DES", des3.Des3()))
# The same 64-byte message as hmac96_vectors.txt; the MAC goes at offset 20.
MESSAGE = bytes((i * 7 + 3) % 256 for i in range(64))
MAC_POSITION = 20


def octets(value):
    return bytes(value.asOctets() if hasattr(value, "asOctets") else value)


with open("sha2_peer_vectors.txt", "w") as out:
    out.write("# Password \"maplesyrup\", engine ID 00 00 00 00 00 00 00 00 00 00 00 02, "
              "computed by pysnmp 4.4.\n")
    out.write("# Produced by: cd tests/security/data && /usr/bin/python3 sha2_peer_vectors.py\n")
    out.write("# ku AUTH digest | key AUTH PRIV key (none: the authentication key) | "
              "mac AUTH message-with-mac\n")
    out.write("message %s\nposition %d\n" % (MESSAGE.hex(), MAC_POSITION))
    for name, oid in AUTHS:
        service = H(oid)
        hash_function = H.hashAlgorithms[oid]
        ku = octets(localkey.hashPassphrase(PASSWORD, hash_function))
        kul = octets(localkey.localizeKey(ku, ENGINE_ID, hash_function))
        out.write("ku %s %s\n" % (name, ku.hex()))
        out.write("key %s none %s\n" % (name, kul.hex()))
        for priv_name, priv in PRIVS:
            hashed = priv.hashPassphrase(oid, PASSWORD)
            key = octets(priv.localizeKey(oid, hashed, ENGINE_ID))
            out.write("key %s %s %s\n" % (name, priv_name, key.hex()))
        placeholder = (MESSAGE[:MAC_POSITION] + bytes(service.digestLength) +
                       MESSAGE[MAC_POSITION + service.digestLength:])
        signed = octets(service.authenticateOutgoingMsg(univ.OctetString(kul), placeholder))
        out.write("mac %s %s\n" % (name, signed.hex()))
