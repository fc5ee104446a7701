/*
 * Checks that secureWipe zeroes memory, reports each wipe to the installed hook, and accepts null
 * or empty input.
 */
#include "platform/SecureWipe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace tovarin;

namespace {

// Global tally filled by the hook; reset before each use.
size_t wipedBytes = 0;
void countWipe(const void*, size_t size) { wipedBytes += size; }

TEST(SecureWipe, ZeroesTheBufferAndCallsTheHook) {
  std::array<uint8_t, 16> key;
  key.fill(0xA5);
  wipedBytes = 0;
  setWipeHook(countWipe);
  secureWipe(key.data(), key.size());
  // The hook is removed right away so later tests are not counted.
  setWipeHook(nullptr);
  for (uint8_t b : key) {
    EXPECT_EQ(b, 0);
  }
  EXPECT_EQ(wipedBytes, key.size());
}

TEST(SecureWipe, NullOrEmptyIsHarmless) {
  // A null pointer with a nonzero size and a zero size must both return without touching memory.
  secureWipe(nullptr, 10);
  uint8_t b = 7;
  secureWipe(&b, 0);
  EXPECT_EQ(b, 7);
}

}  // namespace
