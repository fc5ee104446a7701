/*
 * Computes SHA-1 or SHA-256 with the x86 SHA instructions for one run of bytes repeated up to a
 * total length. hashRepeated feeds whole blocks through sha1Blocks or sha256Blocks, which carry
 * the chaining state between calls, then adds one padding block and writes the state out
 * big-endian. The processor check runs once; forceFallback sets an atomic flag read by
 * available(). On other architectures the block functions are empty and available() is false.
 */
#include "security/HardwareSha.h"

#include <atomic>
#include <cstring>

#include "security/CryptoSupport.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
namespace tovarin {

#define TOVARIN_SHA_X86 1
#endif

namespace {

constexpr uint32_t kBlock = 64;

// Relaxed ordering suffices because the flag guards no other data.
std::atomic<bool> forcedFallback{false};

#if TOVARIN_SHA_X86

// Enables the SHA intrinsics for these functions only; hashRepeated calls them only after
// available() confirmed the CPUID bits.
#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

bool cpuHasShaExtensions() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  // __get_cpuid returns 0 when the leaf is unsupported; leaf 1 ECX carries SSSE3 (bit 9) and
  // SSE4.1 (bit 19).
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  const bool ssse3 = (ecx & (1u << 9)) != 0;
  const bool sse41 = (ecx & (1u << 19)) != 0;
  // Leaf 7, subleaf 0, EBX bit 29 reports the SHA extensions.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  const bool sha = (ebx & (1u << 29)) != 0;
  return ssse3 && sse41 && sha;
}

// sha1Blocks runs the SHA-1 compression over length bytes (whole blocks).
SHA_TARGET void sha1Blocks(uint32_t state[5], const uint8_t* data, uint32_t length) {
  // Reverses all 16 bytes, making each word big-endian and putting the first word in the top lane,
  // where the SHA-1 instructions expect it.
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // Shuffle 0x1B reverses word order so A sits in the top lane; E travels alone in the top lane of
  // e0.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; length >= kBlock; data += kBlock, length -= kBlock) {
    const __m128i abcdSaved = abcd;
    const __m128i eSaved = e0;
    __m128i w[4];
    __m128i e[2] = {e0, _mm_setzero_si128()};
#pragma GCC unroll 20
    for (int g = 0; g < 20; ++g) {
      // Four rounds per group; w holds the last four groups of schedule words.
      if (g < 4) {
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)),
                                byteSwap);
      } else {
        // Computes the words of group g from groups g-4 to g-1, replacing group g-4's words.
        w[g & 3] = _mm_sha1msg2_epu32(
            _mm_xor_si128(_mm_sha1msg1_epu32(w[g & 3], w[(g + 1) & 3]), w[(g + 2) & 3]),
            w[(g + 3) & 3]);
      }
      const int cur = g & 1;
      // Group 0 adds E directly; later groups derive E with sha1nexte from the ABCD saved four
      // rounds earlier.
      e[cur] = g == 0 ? _mm_add_epi32(e[0], w[0]) : _mm_sha1nexte_epu32(e[cur], w[g & 3]);
      e[cur ^ 1] = abcd;
      // The round-function selector must be a compile-time constant, hence the switch; each
      // function serves five groups of four rounds.
      switch (g / 5) {
        case 0:
          abcd = _mm_sha1rnds4_epu32(abcd, e[cur], 0);
          break;
        case 1:
          abcd = _mm_sha1rnds4_epu32(abcd, e[cur], 1);
          break;
        case 2:
          abcd = _mm_sha1rnds4_epu32(abcd, e[cur], 2);
          break;
        default:
          abcd = _mm_sha1rnds4_epu32(abcd, e[cur], 3);
          break;
      }
    }
    // After group 19 e[0] holds A of four rounds back: the next E.
    e0 = _mm_sha1nexte_epu32(e[0], eSaved);
    // Each block's result is added to the state it started from.
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

alignas(16) const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// sha256Blocks runs the SHA-256 compression over length bytes (whole blocks).
SHA_TARGET void sha256Blocks(uint32_t state[8], const uint8_t* data, uint32_t length) {
  // Swaps bytes within each 32-bit word but keeps word order, so each lane holds one big-endian
  // message word.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // The instructions keep the state as ABEF and CDGH.
  __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i hgfe =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  // From the shuffled halves, alignr assembles ABEF and the blend assembles CDGH.
  __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
  __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
  for (; length >= kBlock; data += kBlock, length -= kBlock) {
    const __m128i abefSaved = abef;
    const __m128i cdghSaved = cdgh;
    __m128i w[4];
    for (int g = 0; g < 4; ++g) {
      w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)),
                              byteSwap);
    }
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
      __m128i message = _mm_add_epi32(
          w[g & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * g)));
      // Each rnds2 does two rounds with the low two K+W words; shuffle 0x0E brings the high two
      // down for the next pair.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));
      // Groups 12 to 15 consume words already computed, so the schedule stops at 64 words.
      if (g < 12) {
        // The words of group g + 4 replace those of group g.
        w[g & 3] =
            _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]),
                                               _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4)),
                                 w[(g + 3) & 3]);
      }
    }
    abef = _mm_add_epi32(abef, abefSaved);
    cdgh = _mm_add_epi32(cdgh, cdghSaved);
  }
  // Undoes the entry shuffles to store A to H back in order.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool extensionsPresent() {
  // A function-local static is initialized once, thread-safely, so CPUID runs a single time.
  static const bool present = cpuHasShaExtensions();
  return present;
}

#else

bool extensionsPresent() { return false; }
void sha1Blocks(uint32_t*, const uint8_t*, uint32_t) {}
void sha256Blocks(uint32_t*, const uint8_t*, uint32_t) {}

#endif

constexpr uint32_t kSha1Init[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
constexpr uint32_t kSha256Init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

}  // namespace

bool HardwareSha::available() {
  return extensionsPresent() && !forcedFallback.load(std::memory_order_relaxed);
}

void HardwareSha::forceFallback(bool force) {
  forcedFallback.store(force, std::memory_order_relaxed);
}

bool HardwareSha::hashRepeated(Kind kind, const uint8_t* run, uint32_t runLength, uint32_t total,
                               uint8_t* out) {
  // Null pointers and zero or non-multiple-of-64 lengths are refused before any state is touched,
  // leaving out unwritten.
  if (!available() || run == nullptr || out == nullptr || runLength == 0 || total == 0 ||
      runLength % kBlock != 0 || total % kBlock != 0) {
    return false;
  }
  const bool sha1 = kind == Kind::sha1;
  const uint32_t words = sha1 ? 5 : 8;
  uint32_t state[8];
  // state has room for either digest and is wiped on every return.
  ScopedWipe wipeState(state);
  std::memcpy(state, sha1 ? kSha1Init : kSha256Init, words * sizeof(uint32_t));
  auto blocks = sha1 ? sha1Blocks : sha256Blocks;
  // Each pass hashes min(runLength, remaining) bytes from the start of run; runLength 128 and
  // total 1048576 give 8192 passes of two blocks each, always whole blocks.
  for (uint32_t done = 0; done < total;) {
    const uint32_t length = total - done < runLength ? total - done : runLength;
    blocks(state, run, length);
    done += length;
  }
  // The message is whole blocks, so the padding is one block of its own.
  uint8_t padding[kBlock] = {0x80};
  // Total 1048576 gives 8388608 bits, written big-endian into the last eight padding bytes.
  const uint64_t bits = uint64_t{total} * 8;
  for (int i = 0; i < 8; ++i) {
    padding[kBlock - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  blocks(state, padding, kBlock);
  // Five words give 20 bytes for SHA-1; eight give 32 for SHA-256.
  for (uint32_t i = 0; i < words; ++i) {
    putBigEndian32(out + 4 * i, state[i]);
  }
  return true;
}

}  // namespace tovarin
