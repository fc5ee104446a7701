/*
 * Exercises the privacy ciphers through the common Priv interface. makePriv builds each variant by
 * name, and each test binds a SaltCounter before encrypting, because encryptScopedPdu draws its
 * salt from that counter and refuses when none is bound. The tests check the identity table,
 * known-answer vectors from cipher_vectors.txt, salt layout with counter carry and wrap, and that
 * refused calls leave the caller's length and buffer unchanged. DES and 3DES zero-pad to whole
 * 8-byte blocks, while the AES and IDEA variants return output as long as their input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VectorFile.h"
#include "security/AuthPrivSuite.h"
#include "security/PrivAES.h"
#include "security/PrivDES.h"
#include "security/PrivIDEA.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

// The values the cipher vectors were produced with (cipher_vectors.txt).
const Bytes kKey = fromHex("0123456789abcdeffedcba98765432100f1e2d3c4b5a69788796a5b4c3d2e1f0");
// Start value of the salt counter for the vectors; one encryption must leave it at kCounter + 1.
constexpr uint64_t kCounter = 0x1122334455667788u;
// Boot count passed to every vector call; for DES and IDEA it becomes the first salt word, as the
// successive-salt test shows with 5.
constexpr int32_t kBoots = 7;
constexpr int32_t kTime = 0x01020304;

// AES variants are chosen by their protocol id (4, 20, 21), and any unrecognised name falls
// through to the id 21 cipher.
std::unique_ptr<Priv> makePriv(const std::string& name) {
  if (name == "DES") {
    return std::make_unique<PrivDES>();
  }
  if (name == "3DES") {
    return std::make_unique<Priv3DES_EDE>();
  }
  if (name == "IDEA") {
    return std::make_unique<PrivIDEA>();
  }
  if (name == "AES128") {
    return std::make_unique<PrivAES>(4);
  }
  if (name == "AES192") {
    return std::make_unique<PrivAES>(20);
  }
  return std::make_unique<PrivAES>(21);
}

const char* const kAllPrivs[] = {"DES", "3DES", "AES128", "AES192", "AES256", "IDEA"};

TEST(Priv, IdentityTable) {
  const struct {
    const char* name;
    int32_t id;
    const char* protocolName;
    uint32_t keyLength;
  } cases[] = {{"DES", 2, "DES", 16},        {"3DES", 3, "3DESEDE", 32},
               {"AES128", 4, "AES128", 16},  {"AES192", 20, "AES192", 24},
               {"AES256", 21, "AES256", 32}, {"IDEA", 9, "IDEA", 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Priv> priv = makePriv(c.name);
    EXPECT_EQ(priv->protocolId(), c.id);
    EXPECT_STREQ(priv->protocolName(), c.protocolName);
    EXPECT_EQ(priv->requiredKeyLength(), c.keyLength);
    EXPECT_EQ(priv->saltLength(), 8u);
    // A key 9 bytes too long is clamped to the required length (DES: 25 becomes 16), while one
    // byte too short is rejected by setting the length to 0.
    uint32_t length = c.keyLength + 9;
    priv->trimKey(length);
    EXPECT_EQ(length, c.keyLength);
    length = c.keyLength - 1;
    priv->trimKey(length);
    EXPECT_EQ(length, 0u);
  }
  // An id other than the three AES ids gives a cipher reporting id -1, name "error", no key length
  // and no rounds.
  PrivAES broken(5);
  EXPECT_EQ(broken.protocolId(), -1);
  EXPECT_STREQ(broken.protocolName(), "error");
  EXPECT_EQ(broken.requiredKeyLength(), 0u);
  EXPECT_EQ(broken.rounds(), 0);
  // Ids 4, 20 and 21 map to 10, 12 and 14 rounds.
  EXPECT_EQ(PrivAES(4).rounds(), 10);
  EXPECT_EQ(PrivAES(20).rounds(), 12);
  EXPECT_EQ(PrivAES(21).rounds(), 14);
}

// Encryption with a fixed salt counter reproduces the salt and ciphertext
// computed with an independent library; decryption gives the plaintext back
// (block ciphers keep their zero padding).
TEST(Priv, CipherVectorsEncryptAndDecrypt) {
  const std::vector<Record> records = readVectorFile("cipher_vectors.txt");
  // Each record holds the cipher name, a label, then plaintext, salt and ciphertext in hex; the
  // fixed count makes a lost record fail here.
  ASSERT_EQ(records.size(), 12u);
  for (const Record& r : records) {
    SCOPED_TRACE(r[0] + " " + r[1]);
    std::unique_ptr<Priv> priv = makePriv(r[0]);
    SaltCounter counter{kCounter};
    priv->bindSaltCounter(&counter);
    const Bytes plaintext = fromHex(r[2]);
    const Bytes expectedSalt = fromHex(r[3]);
    const Bytes expectedCipher = fromHex(r[4]);

    // The buffer is larger than any vector and prefilled with 0xEE, so outLength must come back as
    // the exact ciphertext size.
    Bytes out(64, 0xEE);
    uint32_t outLength = out.size();
    // One byte more than needed: the call must shrink saltLength to 8 rather than report the whole
    // capacity.
    uint8_t salt[9] = {};
    uint32_t saltLength = sizeof salt;
    ASSERT_EQ(priv->encryptScopedPdu(kKey.data(), priv->requiredKeyLength(), plaintext.data(),
                                     plaintext.size(), out.data(), outLength, salt, saltLength,
                                     kBoots, kTime),
              UsmSuccess);
    EXPECT_EQ(counter.load(), kCounter + 1);
    ASSERT_EQ(saltLength, 8u);
    EXPECT_EQ(toHex(salt, 8), r[3]);
    ASSERT_EQ(outLength, expectedCipher.size());
    EXPECT_EQ(toHex(out.data(), outLength), r[4]);

    Bytes back(64, 0xEE);
    uint32_t backLength = back.size();
    // Decrypts with the salt from the file rather than the one just produced, so decryption is
    // checked on its own.
    ASSERT_EQ(priv->decryptScopedPdu(kKey.data(), priv->requiredKeyLength(), expectedCipher.data(),
                                     expectedCipher.size(), back.data(), backLength,
                                     expectedSalt.data(), 8, kBoots, kTime),
              UsmSuccess);
    ASSERT_EQ(backLength, expectedCipher.size());
    // Block ciphers decrypt to the padded length, so the plaintext is zero-extended to backLength
    // before comparing; for the other ciphers the resize changes nothing.
    Bytes padded = plaintext;
    padded.resize(backLength, 0);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + backLength), padded);
  }
}

TEST(Priv, DesPadsA13BytePlaintextTo16) {
  PrivDES des;
  SaltCounter counter{0};
  des.bindSaltCounter(&counter);
  const Bytes plaintext = bytesOf("thirteen byte");
  uint8_t cipher[16];
  uint32_t cipherLength = sizeof cipher;  // exactly enough
  uint8_t salt[8];
  uint32_t saltLength = sizeof salt;
  ASSERT_EQ(des.encryptScopedPdu(kKey.data(), 16, plaintext.data(), 13, cipher, cipherLength, salt,
                                 saltLength, 1, 0),
            UsmSuccess);
  // 13 bytes round up to two 8-byte DES blocks.
  EXPECT_EQ(cipherLength, 16u);
  uint8_t back[20];
  // The 0x55 fill lets the loop below tell bytes the decryption zeroed from bytes it left alone.
  std::fill(std::begin(back), std::end(back), 0x55);
  uint32_t backLength = sizeof back;
  ASSERT_EQ(des.decryptScopedPdu(kKey.data(), 16, cipher, 16, back, backLength, salt, 8, 1, 0),
            UsmSuccess);
  EXPECT_EQ(backLength, 16u);
  EXPECT_EQ(Bytes(back, back + 13), plaintext);
  // The padding and the rest of the buffer are zero.
  for (uint32_t i = 13; i < sizeof back; ++i) {
    EXPECT_EQ(back[i], 0) << i;
  }
}

// The DES/IDEA salt ends with the low counter word, the AES salt is the
// whole counter (low word first): successive salts differ by one there.
TEST(Priv, SuccessiveEncryptionsAdvanceTheSalt) {
  for (const char* name : kAllPrivs) {
    SCOPED_TRACE(name);
    std::unique_ptr<Priv> priv = makePriv(name);
    // The first call uses 0x1FFFFFFFF and the second 0x200000000, so the low word goes from
    // ffffffff to 00000000 while the high word goes from 1 to 2.
    SaltCounter counter{0x00000001FFFFFFFFu};  // the next increment carries
    priv->bindSaltCounter(&counter);
    const Bytes plaintext(24, 0x42);
    Bytes first(32), second(32);
    uint32_t firstLength = first.size(), secondLength = second.size();
    uint8_t salt1[8], salt2[8];
    uint32_t salt1Length = 8, salt2Length = 8;
    // A 32-byte key is passed to every cipher, more than DES or AES128 require, so longer keys are
    // accepted.
    ASSERT_EQ(priv->encryptScopedPdu(kKey.data(), 32, plaintext.data(), plaintext.size(),
                                     first.data(), firstLength, salt1, salt1Length, 5, 9),
              UsmSuccess);
    ASSERT_EQ(priv->encryptScopedPdu(kKey.data(), 32, plaintext.data(), plaintext.size(),
                                     second.data(), secondLength, salt2, salt2Length, 5, 9),
              UsmSuccess);
    EXPECT_EQ(counter.load(), 0x0000000200000001u);
    if (std::string(name).rfind("AES", 0) == 0) {
      // Each 32-bit word is written big-endian, low word first: 0x1FFFFFFFF gives ffffffff then
      // 00000001.
      EXPECT_EQ(toHex(salt1, 8), "ffffffff00000001");
      EXPECT_EQ(toHex(salt2, 8), "0000000000000002");
    } else {
      // The first word is the boot count 5 and the second the low counter word; the high word is
      // absent, so the carry shows only as ffffffff becoming 00000000.
      EXPECT_EQ(toHex(salt1, 8), "00000005ffffffff");
      EXPECT_EQ(toHex(salt2, 8), "0000000500000000");
    }
    // Different salts must give different ciphertexts for the same plaintext.
    EXPECT_NE(first, second);
  }
}

TEST(Priv, SaltCounterWrapsAt64Bits) {
  PrivAES aes(4);
  SaltCounter counter{UINT64_MAX};
  aes.bindSaltCounter(&counter);
  uint8_t out[4];
  uint32_t outLength = sizeof out;
  uint8_t salt[8];
  uint32_t saltLength = sizeof salt;
  // A 4-byte plaintext taken from the key; AES returns 4 bytes with no padding, so the 4-byte
  // output buffer suffices.
  ASSERT_EQ(
      aes.encryptScopedPdu(kKey.data(), 16, kKey.data(), 4, out, outLength, salt, saltLength, 0, 0),
      UsmSuccess);
  // The salt is the value before the increment, and the increment wraps UINT64_MAX to 0.
  EXPECT_EQ(toHex(salt, 8), "ffffffffffffffff");
  EXPECT_EQ(counter.load(), 0u);
}

TEST(Priv, EncryptionRefusalsAdvanceTheCounterAndReport1405) {
  for (const char* name : kAllPrivs) {
    SCOPED_TRACE(name);
    std::unique_ptr<Priv> priv = makePriv(name);
    SaltCounter counter{100};
    priv->bindSaltCounter(&counter);
    const uint32_t keyLength = priv->requiredKeyLength();
    const Bytes plaintext(13, 1);
    // Ciphertext size for 13 bytes: DES and 3DES pad to 16, the others output 13, and one byte
    // less than this must be refused.
    const uint32_t needed = (std::string(name) == "DES" || std::string(name) == "3DES") ? 16 : 13;
    const struct {
      const char* what;
      uint32_t saltCapacity;
      uint32_t keyLength;
      uint32_t outCapacity;
    } cases[] = {
        {"salt buffer of 7", 7, keyLength, 64},
        {"key one byte short", 8, keyLength - 1, 64},
        {"output one byte short", 8, keyLength, needed - 1},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const uint64_t before = counter.load();
      Bytes out(64, 0xEE);
      uint32_t outLength = c.outCapacity;
      uint8_t salt[8] = {};
      uint32_t saltLength = c.saltCapacity;
      EXPECT_EQ(priv->encryptScopedPdu(kKey.data(), c.keyLength, plaintext.data(), plaintext.size(),
                                       out.data(), outLength, salt, saltLength, 1, 1),
                UsmEncryptionError);
      // The counter steps even when encryption is refused, so each refused call still uses up one
      // salt value.
      EXPECT_EQ(counter.load(), before + 1);
      // On refusal neither the length nor any output byte is written.
      EXPECT_EQ(outLength, c.outCapacity);
      EXPECT_EQ(out, Bytes(64, 0xEE));
    }
  }
}

TEST(Priv, UnboundCounterRefusesToEncrypt) {
  PrivAES aes(4);
  uint8_t out[16];
  uint32_t outLength = sizeof out;
  uint8_t salt[8];
  uint32_t saltLength = sizeof salt;
  // With no counter bound there is no salt source, so encryption is refused.
  EXPECT_EQ(aes.encryptScopedPdu(kKey.data(), 16, kKey.data(), 16, out, outLength, salt, saltLength,
                                 0, 0),
            UsmEncryptionError);
}

TEST(Priv, DecryptionRefusals) {
  for (const char* name : kAllPrivs) {
    SCOPED_TRACE(name);
    std::unique_ptr<Priv> priv = makePriv(name);
    const bool block = std::string(name) == "DES" || std::string(name) == "3DES";
    const uint32_t keyLength = priv->requiredKeyLength();
    // Nine salt bytes and 17 ciphertext bytes give the "salt of 9" and "ciphertext of 17" cases
    // real memory to read.
    const Bytes salt(9, 3);
    const Bytes cipher(17, 0x77);
    // The salt must be exactly 8 bytes, the key at least the required length and the output at
    // least the ciphertext length; 17 bytes is refused only by the block ciphers, as it is not a
    // multiple of 8, and an empty ciphertext succeeds.
    const struct {
      const char* what;
      uint32_t saltLength;
      uint32_t keyLength;
      uint32_t cipherLength;
      uint32_t outCapacity;
      int32_t result;
    } cases[] = {
        {"salt of 7", 7, keyLength, 16, 64, UsmDecryptionError},
        {"salt of 9", 9, keyLength, 16, 64, UsmDecryptionError},
        {"key one byte short", 8, keyLength - 1, 16, 64, UsmDecryptionError},
        {"output smaller than the ciphertext", 8, keyLength, 16, 15, UsmDecryptionError},
        {"ciphertext of 17", 8, keyLength, 17, 64, block ? UsmDecryptionError : UsmSuccess},
        {"empty ciphertext", 8, keyLength, 0, 64, UsmSuccess},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Bytes out(64, 0xEE);
      uint32_t outLength = c.outCapacity;
      EXPECT_EQ(priv->decryptScopedPdu(kKey.data(), c.keyLength, cipher.data(), c.cipherLength,
                                       out.data(), outLength, salt.data(), c.saltLength, 1, 1),
                c.result);
      if (c.result != UsmSuccess) {
        EXPECT_EQ(outLength, c.outCapacity);
        EXPECT_EQ(out, Bytes(64, 0xEE));  // untouched
      } else {
        // On success the written length equals the ciphertext length, so 0 for the empty case.
        EXPECT_EQ(outLength, c.cipherLength);
      }
    }
  }
}

}  // namespace
