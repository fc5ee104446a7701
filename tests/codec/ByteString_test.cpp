/*
 * Tests copyBytesTerminated, which copies a byte run into a newly owned buffer followed by a zero
 * byte, and bytesEqual, which compares two byte runs of given lengths.
 */
#include "codec/ByteString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace tovarin;

namespace {

TEST(CopyBytesTerminated, CopiesAndTerminates) {
  const uint8_t bytes[] = {'u', 0, 's'};
  auto copy = copyBytesTerminated(bytes, 3);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy.get(), "u\0s\0", 4), 0);

  // Null with length zero yields a buffer holding only the terminator, while null with a nonzero
  // length yields null.
  auto empty = copyBytesTerminated(nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);

  EXPECT_EQ(copyBytesTerminated(nullptr, 4), nullptr);
}

struct EqualCase {
  std::string a;
  std::string b;
  bool equal;
};

TEST(BytesEqual, ComparesLengthAndEveryByte) {
  // The last case has embedded zero bytes, so the comparison must not stop at a zero.
  const EqualCase cases[] = {
      {"", "", true},
      {"engine", "engine", true},
      {"engine", "engin", false},  // a prefix is not equal
      {"engin", "engine", false},
      {"enginE", "engine", false},  // differs in the last byte
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
  };
  for (const EqualCase& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(bytesEqual(reinterpret_cast<const uint8_t*>(c.a.data()), c.a.size(),
                         reinterpret_cast<const uint8_t*>(c.b.data()), c.b.size()),
              c.equal);
  }
}

}  // namespace
