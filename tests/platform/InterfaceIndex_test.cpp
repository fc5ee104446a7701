/*
 * Checks that interfaceIndexOf finds a nonzero index for the loopback name and rejects unknown or
 * malformed names without writing.
 */
#include "platform/InterfaceIndex.h"

#include <gtest/gtest.h>

#include <string>

using namespace tovarin;

TEST(InterfaceIndex, KnowsTheLoopbackInterfaceOnly) {
  uint32_t index = 0;
  ASSERT_TRUE(interfaceIndexOf("lo", index));
  EXPECT_NE(index, 0u);
  for (const std::string& name :
       {std::string(), std::string("nosuchif0"), std::string(64, 'l'), std::string("lo\0x", 4)}) {
    uint32_t untouched = 77;
    EXPECT_FALSE(interfaceIndexOf(name, untouched)) << name;
    EXPECT_EQ(untouched, 77u);
  }
}
