#!/usr/bin/python3
# Writes the protocol vectors used by the security tests, computed with
# Python's hashlib and hmac and with PyCryptodome (Debian python3-pycryptodome,
# module Cryptodome), independently of the code under test.
# Run:  cd tests/security/data && /usr/bin/python3 generate_vectors.py
import hashlib
import hmac

from Cryptodome.Cipher import AES, DES, DES3

PASSWORD = b"maplesyrup"
ENGINE_ID = bytes.fromhex("000000000000000000000002")
HASHES = {"MD5": hashlib.md5, "SHA": hashlib.sha1}


def password_to_key(password, h):
    stream = (password * (1048576 // len(password) + 1))[:1048576]
    return h(stream).digest()


def localize(ku, engine_id, h):
    return h(ku + engine_id + ku).digest()


def localized(password, engine_id, h):
    return localize(password_to_key(password, h), engine_id, h)


def header(out, title):
    out.write("# %s\n" % title)
    out.write("# Produced by: cd tests/security/data && /usr/bin/python3 generate_vectors.py\n")


def write_keys():
    with open("key_vectors.txt", "w") as out:
        header(out, "Localized and extended keys for password \"maplesyrup\", engine ID "
                    "00 00 00 00 00 00 00 00 00 00 00 02 (hashlib).")
        out.write("# Cross-checked once with pysnmp 4.4 (Debian python3-pysnmp4): Des3, "
                  "AesBlumenthal192 and AesBlumenthal256 localizeKey give the same keys.\n")
        out.write("# name: auth protocol, priv protocol (none for an authentication key), key\n")
        for auth, h in HASHES.items():
            kul = localized(PASSWORD, ENGINE_ID, h)
            out.write("%s none %s\n" % (auth, kul.hex()))
            # DES and AES-128 use the first 16 bytes.
            out.write("%s DES %s\n" % (auth, kul[:16].hex()))
            out.write("%s AES128 %s\n" % (auth, kul[:16].hex()))
            out.write("%s IDEA %s\n" % (auth, kul[:16].hex()))
            # AES-192/256: append the digest of the whole localized key.
            out.write("%s AES192 %s\n" % (auth, (kul + h(kul).digest())[:24].hex()))
            out.write("%s AES256 %s\n" % (auth, (kul + h(kul).digest())[:32].hex()))
            # 3DES: append the key localized from the localized key as password.
            out.write("%s 3DES %s\n" % (auth, (kul + localized(kul, ENGINE_ID, h))[:32].hex()))


# A 64-byte message with the 12 MAC bytes at offset 20.
MESSAGE = bytes((i * 7 + 3) % 256 for i in range(64))
MAC_POSITION = 20


def write_hmac():
    with open("hmac96_vectors.txt", "w") as out:
        header(out, "HMAC-96 over a 64-byte message, MAC bytes 20..31 zero while hashed "
                    "(hmac module); key = the localized key of key_vectors.txt.")
        out.write("message %s\n" % MESSAGE.hex())
        out.write("position %d\n" % MAC_POSITION)
        zeroed = MESSAGE[:MAC_POSITION] + bytes(12) + MESSAGE[MAC_POSITION + 12:]
        for auth, h in HASHES.items():
            key = localized(PASSWORD, ENGINE_ID, h)
            out.write("%s %s\n" % (auth, hmac.new(key, zeroed, h).digest()[:12].hex()))


KEY32 = bytes.fromhex("0123456789abcdeffedcba98765432100f1e2d3c4b5a69788796a5b4c3d2e1f0")
COUNTER = 0x1122334455667788
BOOTS = 7
TIME = 0x01020304
PLAINTEXT = bytes((i * 13 + 5) % 256 for i in range(37))


def cbc_case(name, cipher_module, cipher_key, pre_iv, plaintext):
    salt = BOOTS.to_bytes(4, "big") + (COUNTER & 0xffffffff).to_bytes(4, "big")
    iv = bytes(a ^ b for a, b in zip(pre_iv, salt))
    padded = plaintext + bytes(-len(plaintext) % 8)
    ct = cipher_module.new(cipher_key, cipher_module.MODE_CBC, iv=iv).encrypt(padded)
    return "%s %d %s %s %s\n" % (name, len(plaintext), plaintext.hex(), salt.hex(), ct.hex())


def cfb_case(name, key_length, plaintext):
    salt = (COUNTER & 0xffffffff).to_bytes(4, "big") + (COUNTER >> 32).to_bytes(4, "big")
    iv = BOOTS.to_bytes(4, "big") + TIME.to_bytes(4, "big") + salt
    ct = AES.new(KEY32[:key_length], AES.MODE_CFB, iv=iv, segment_size=128).encrypt(plaintext)
    return "%s %d %s %s %s\n" % (name, len(plaintext), plaintext.hex(), salt.hex(), ct.hex())


def write_ciphers():
    with open("cipher_vectors.txt", "w") as out:
        header(out, "Scoped-PDU encryption with key %s (first bytes as needed), salt "
                    "counter 0x%x, engine boots %d, engine time 0x%08x (Cryptodome)."
                    % (KEY32.hex(), COUNTER, BOOTS, TIME))
        out.write("# protocol plaintext-length plaintext salt ciphertext\n")
        for text in (PLAINTEXT[:13], PLAINTEXT[:24], PLAINTEXT):
            out.write(cbc_case("DES", DES, KEY32[:8], KEY32[8:16], text))
            out.write(cbc_case("3DES", DES3, KEY32[:24], KEY32[24:32], text))
        for text in (PLAINTEXT[:13], PLAINTEXT):
            out.write(cfb_case("AES128", 16, text))
            out.write(cfb_case("AES192", 24, text))
            out.write(cfb_case("AES256", 32, text))


write_keys()
write_hmac()
write_ciphers()
