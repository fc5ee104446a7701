#pragma once

#include <array>
#include <cstdint>

namespace tovarin {

// The IDEA block cipher (Lai and Massey), encryption direction only, and the
// 64-bit cipher-feedback mode built on it. CFB needs only the forward cipher
// in both directions. Callers wipe schedules and registers after use.

// IdeaKeySchedule holds the 52 16-bit encryption subkeys.
struct IdeaKeySchedule {
  std::array<uint16_t, 52> subkeys;
};

// IdeaRegister is the 8-byte CFB feedback register.
using IdeaRegister = std::array<uint8_t, 8>;

namespace idea {

// expandKey fills schedule from a 16-byte key: subkeys 0-7 are the key
// as big-endian 16-bit words, each next group of eight is the previous 128
// bits rotated left by 25 bits.
void expandKey(IdeaKeySchedule& schedule, const std::array<uint8_t, 16>& key);

// encryptBlock encrypts one 64-bit block given as its big-endian left and
// right 32-bit halves: 8 rounds and the output transformation.
void encryptBlock(const IdeaKeySchedule& schedule, uint32_t left, uint32_t right, uint32_t& outLeft,
                  uint32_t& outRight);

// invertKey fills decryption with the schedule that undoes encryption
// under the same cipher: encryptBlock with it decrypts one block. CFB
// never needs it; it lets a block be checked against published vectors in
// both directions.
void invertKey(IdeaKeySchedule& decryption, const IdeaKeySchedule& encryption);

// cfbEncrypt encrypts length bytes of input into output (which may be
// the same buffer) in CFB-64; a last partial block uses the leading bytes of
// the keystream. The register is updated and holds the last feedback value.
void cfbEncrypt(const IdeaKeySchedule& schedule, IdeaRegister& feedback, uint8_t* output,
                const uint8_t* input, uint32_t length);

// cfbDecrypt is the inverse of cfbEncrypt with the same arguments.
void cfbDecrypt(const IdeaKeySchedule& schedule, IdeaRegister& feedback, uint8_t* output,
                const uint8_t* input, uint32_t length);

}  // namespace idea
}  // namespace tovarin
