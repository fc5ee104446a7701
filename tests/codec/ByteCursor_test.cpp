/*
 * Checks that ByteReader and ByteWriter stay inside their bounds: any read or write that would
 * pass the end returns false, changes nothing, and leaves the cursor in a failed state that
 * rejects every later call.
 */
#include "codec/ByteCursor.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace tovarin;

namespace {

TEST(ByteReader, ReadsWithinItsRange) {
  const uint8_t data[] = {1, 2, 3, 4};
  ByteReader reader(data, 4);
  uint8_t byte = 0;
  const uint8_t* bytes = nullptr;
  ASSERT_TRUE(reader.readByte(byte));
  EXPECT_EQ(byte, 1);
  ASSERT_TRUE(reader.readBytes(2, bytes));
  // readBytes hands back a pointer into the source, so bytes must equal data + 1.
  EXPECT_EQ(bytes, data + 1);
  EXPECT_EQ(reader.remaining(), 1u);
  EXPECT_EQ(reader.position(), data + 3);
}

TEST(ByteReader, FailureIsSticky) {
  const uint8_t data[] = {1, 2, 3};
  ByteReader reader(data, 3);
  const uint8_t* bytes = nullptr;
  EXPECT_FALSE(reader.readBytes(4, bytes));
  EXPECT_TRUE(reader.failed());
  // Three octets were there, but a reader that failed reads nothing more.
  uint8_t byte = 0;
  EXPECT_FALSE(reader.readByte(byte));
  // Failure also drops the remaining count to zero, even though three octets were never read.
  EXPECT_EQ(reader.remaining(), 0u);
}

TEST(ByteReader, SubReaderIsBoundedAndMovesTheParent) {
  const uint8_t data[] = {1, 2, 3, 4};
  ByteReader reader(data, 4);
  ByteReader inner(nullptr, 0);
  // The parent moves past the two octets given to inner, and inner covers only those two.
  ASSERT_TRUE(reader.readReader(2, inner));
  EXPECT_EQ(reader.remaining(), 2u);
  const uint8_t* bytes = nullptr;
  EXPECT_FALSE(inner.readBytes(3, bytes));
  // Only two octets are left in the parent, so a sub-reader of three fails.
  EXPECT_FALSE(reader.readReader(3, inner));
}

TEST(ByteReader, NullDataCoversNothing) {
  // A null pointer gives zero remaining, whatever length is passed.
  ByteReader reader(nullptr, 10);
  uint8_t byte = 0;
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_FALSE(reader.readByte(byte));
}

TEST(ByteWriter, ChecksRoomAndFailureIsSticky) {
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  ByteWriter writer(out, 3);
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(writer.putByte(9));
  // After one byte, two of the three slots are left, so this three-byte write fails as a whole.
  EXPECT_FALSE(writer.putBytes(bytes, 3));
  EXPECT_EQ(out[1], 0xEE);  // nothing of a write that does not fit
  EXPECT_FALSE(writer.putByte(8));
  EXPECT_EQ(writer.written(), 1u);
}

TEST(ByteWriter, NegativeRoomIsNoRoom) {
  uint8_t out[1] = {0xEE};
  ByteWriter writer(out, -4);
  EXPECT_FALSE(writer.putByte(1));
  EXPECT_EQ(out[0], 0xEE);
}

}  // namespace
