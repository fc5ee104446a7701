/*
 * Checks that passwordToKey gives the same SHA-1 and SHA-256 keys whether HardwareSha is used or
 * the software fallback is forced, and that hashRepeated refuses arguments it cannot take.
 * forceFallback sets process-wide state, so each test sets it back to false before it ends, and
 * later tests see the hardware path again.
 */
#include "security/HardwareSha.h"

#include <gtest/gtest.h>

#include "VectorFile.h"
#include "security/Auth.h"
#include "security/AuthSHA2.h"
#include "security/SecurityIds.h"
#include "base/StatusCode.h"

using namespace tovarin;

// The known-answer tests of both paths are in AuthSHA2_test.cpp.
namespace {

// Password lengths around the block and run boundaries, and one whose run
// is capped at the megabyte: both paths give the same digest.
TEST(HardwareSha, SameDigestsAsSoftwareForAnyPasswordLength) {
  if (!HardwareSha::available()) {
    GTEST_SKIP() << "this processor has no SHA extensions";
  }
  AuthSHA sha;
  AuthSHA2 sha256(authSHA256);
  // Lengths 63, 64 and 65 straddle the 64-byte block, and 1 and 3 are shorter than a block.
  for (size_t length : {1u, 3u, 63u, 64u, 65u, 20000u}) {
    SCOPED_TRACE(length);
    Bytes password(length);
    for (size_t i = 0; i < length; ++i) {
      // (i * 37) % 90 stays in 0..89, so every byte is printable, from '!' (33) up to 'z' (122).
      password[i] = static_cast<uint8_t>('!' + (i * 37) % 90);
    }
    for (Auth* auth : {static_cast<Auth*>(&sha), static_cast<Auth*>(&sha256)}) {
      uint8_t hardware[32] = {};
      uint8_t software[32] = {};
      // Passed in as capacities; each digest is compared over the length its own call leaves, so a
      // length mismatch also fails.
      uint32_t hardwareLength = sizeof hardware;
      uint32_t softwareLength = sizeof software;
      ASSERT_EQ(auth->passwordToKey(password.data(), password.size(), hardware, hardwareLength),
                UsmSuccess);
      HardwareSha::forceFallback(true);
      ASSERT_EQ(auth->passwordToKey(password.data(), password.size(), software, softwareLength),
                UsmSuccess);
      HardwareSha::forceFallback(false);
      EXPECT_EQ(toHex(hardware, hardwareLength), toHex(software, softwareLength));
    }
  }
}

TEST(HardwareSha, RefusesWhatItCannotTake) {
  const Bytes run(128, 0x61);
  uint8_t out[32] = {};
  // Each refused call changes one argument from the 128-byte run and 1024 total: a run of 100, a
  // total of 1000, null data. The last call keeps that shape but runs with the fallback forced.
  EXPECT_FALSE(HardwareSha::hashRepeated(HardwareSha::Kind::sha1, run.data(), 100, 1024, out));
  EXPECT_FALSE(HardwareSha::hashRepeated(HardwareSha::Kind::sha1, run.data(), 128, 1000, out));
  EXPECT_FALSE(HardwareSha::hashRepeated(HardwareSha::Kind::sha256, nullptr, 128, 1024, out));
  HardwareSha::forceFallback(true);
  EXPECT_FALSE(HardwareSha::available());
  EXPECT_FALSE(HardwareSha::hashRepeated(HardwareSha::Kind::sha256, run.data(), 128, 1024, out));
  HardwareSha::forceFallback(false);
}

}  // namespace
