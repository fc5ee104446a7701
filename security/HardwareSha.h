#pragma once

#include <cstdint>

namespace tovarin {

// HardwareSha runs SHA-1 and SHA-256 on the x86 SHA extensions when the
// processor has them (checked once with CPUID). It serves the one place
// where hashing costs: password-to-key, a megabyte per password. Results
// equal the software hash bit for bit. Any thread may call it.
class HardwareSha {
 public:
  enum class Kind { sha1, sha256 };

  // available is true when the processor has the SHA extensions and the
  // fallback is not forced.
  static bool available();

  // hashRepeated writes the digest (20 or 32 bytes) of the first total
  // bytes of run repeated over and over to out. runLength and total must
  // be non-zero multiples of 64. False (out untouched) when the extensions
  // are not available or the lengths do not fit; the caller hashes in
  // software then.
  [[nodiscard]] static bool hashRepeated(Kind kind, const uint8_t* run, uint32_t runLength,
                                         uint32_t total, uint8_t* out);

  // forceFallback makes available() false (true) or restores it (false):
  // a test hook so that both paths can be checked on one machine.
  static void forceFallback(bool force);
};

}  // namespace tovarin
