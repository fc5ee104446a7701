/*
 * Configures an AuthSHA2 from the table row whose id matches and hands the base class that row's
 * LibTomCrypt descriptor through hash(). Hardware hashing of repeated runs is offered to SHA-256
 * alone.
 */
#include "security/AuthSHA2.h"

#include <tomcrypt.h>

#include "security/HardwareSha.h"
#include "security/SecurityIds.h"

namespace tovarin {

namespace {

struct Sha2Variant {
  int32_t id;
  const char* name;
  uint32_t digestLength;
  uint32_t macLength;
  uint32_t blockLength;
  const ltc_hash_descriptor* hash;
};

const Sha2Variant kVariants[] = {
    {authSHA224, "HMAC-SHA-224", 28, 16, 64, &sha224_desc},
    {authSHA256, "HMAC-SHA-256", 32, 24, 64, &sha256_desc},
    {authSHA384, "HMAC-SHA-384", 48, 32, 128, &sha384_desc},
    {authSHA512, "HMAC-SHA-512", 64, 48, 128, &sha512_desc},
};

}  // namespace

// A broken object still hashes with SHA-256 so that no call dereferences
// null; it cannot be registered, so no message ever sees it.
AuthSHA2::AuthSHA2(int32_t protocolId) : hash_(&sha256_desc) {
  // Every row is scanned; ids differ, so at most one matches, and an unknown id leaves the member
  // defaults in place.
  for (const Sha2Variant& variant : kVariants) {
    if (variant.id == protocolId) {
      protocolId_ = variant.id;
      name_ = variant.name;
      digestLength_ = variant.digestLength;
      macLength_ = variant.macLength;
      blockLength_ = variant.blockLength;
      hash_ = variant.hash;
    }
  }
}

const ltc_hash_descriptor& AuthSHA2::hash() const { return *hash_; }

bool AuthSHA2::hashStreamInHardware(const uint8_t* run, uint32_t runLength, uint32_t total,
                                    uint8_t* out) const {
  // Other variants return false at once, as does hashRepeated when a length is not a multiple of
  // 64; false means no hardware digest was written.
  return protocolId_ == authSHA256 &&
         HardwareSha::hashRepeated(HardwareSha::Kind::sha256, run, runLength, total, out);
}

}  // namespace tovarin
