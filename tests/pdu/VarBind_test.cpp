/*
 * Exercises VarBind, which pairs an Oid name with either its own copy of a value or an exception
 * marker. setValue copies a value in and clears any marker, setException drops the held value,
 * adoptOctets takes over decoder bytes, and freeValue returns the binding to no value with null
 * syntax. Copies, moves and assignment carry both name and value. The checks also cover validity,
 * typed number extraction, assignment out through getValue, and the encodedLength sums.
 */
#include "pdu/VarBind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/StatusCode.h"
#include "smi/Counter64.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "smi/SnmpInt32.h"
#include "smi/SnmpUInt32.h"
#include "smi/WipingAllocator.h"

using namespace tovarin;

namespace {

// Shared name for every binding below; its encoding is 10 octets, which the length checks rely on.
const Oid kSysDescr("1.3.6.1.2.1.1.1.0");

TEST(VarBind, NameOnlyIsValidWithNullSyntaxAndEmptyText) {
  VarBind binding(kSysDescr);
  EXPECT_TRUE(binding.isValid());
  EXPECT_EQ(binding.valueSyntax(), kSyntaxNull);
  EXPECT_STREQ(binding.valueText(), "");
  EXPECT_EQ(binding.value(), nullptr);
  EXPECT_EQ(binding.getName(), kSysDescr);
}

TEST(VarBind, ExceptionMarkerReplacesTheValue) {
  VarBind binding(kSysDescr);
  binding.setValue(SnmpInt32(5));
  // The marker discards the INTEGER set just before, so value() turns null and the text turns
  // empty.
  binding.setException(kSyntaxNoSuchInstance);
  EXPECT_EQ(binding.valueSyntax(), kSyntaxNoSuchInstance);
  EXPECT_STREQ(binding.valueText(), "");
  EXPECT_EQ(binding.value(), nullptr);
  EXPECT_TRUE(binding.isValid());

  // A copy keeps the marker; a new value clears it.
  VarBind copy(binding);
  EXPECT_EQ(copy.valueSyntax(), kSyntaxNoSuchInstance);
  copy.setValue(Counter32(3));
  EXPECT_EQ(copy.valueSyntax(), kSyntaxCounter32);
  // Setting a real value resets the exception status to 0 as well as changing the syntax.
  EXPECT_EQ(copy.exceptionStatus(), 0);
}

TEST(VarBind, ValidityNeedsAValidNameAndAValidValue) {
  // A default binding fails because it has no usable name, and a malformed dotted name such as
  // 1.3.x fails the same way.
  EXPECT_FALSE(VarBind().isValid());
  EXPECT_FALSE(VarBind(Oid("1.3.x")).isValid());

  SnmpInt32 broken(1);
  broken.assignFrom(OctetStr("abc"));  // keeps the number, not valid
  ASSERT_FALSE(broken.isValid());
  VarBind binding(kSysDescr);
  binding.setValue(broken);
  EXPECT_FALSE(binding.isValid());
  // Dropping the bad value leaves a bare name, which counts as valid like the first test's
  // binding.
  binding.freeValue();
  EXPECT_TRUE(binding.isValid());
}

TEST(VarBind, ValuesAreCopiedNotShared) {
  OctetStr text("before");
  VarBind binding(kSysDescr);
  binding.setValue(text);
  // Changing the source after setValue must not reach the binding, which proves the value was
  // copied.
  text.assignText("after");
  EXPECT_STREQ(binding.valueText(), "before");

  VarBind copy;
  copy = binding;
  // Replacing the original's value after assignment tests that the assigned copy holds its own
  // value too.
  binding.setValue(SnmpInt32(7));
  EXPECT_STREQ(copy.valueText(), "before");
  EXPECT_EQ(copy.getName(), kSysDescr);

  copy = copy;  // assigning itself changes nothing
  EXPECT_STREQ(copy.valueText(), "before");
}

// bytesOf makes the wiped byte storage a decoder hands over.
std::vector<uint8_t, WipingAllocator<uint8_t>> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(VarBind, AdoptedOctetsBehaveLikeAnyValue) {
  VarBind binding(kSysDescr);
  binding.setException(129);
  binding.adoptOctets(bytesOf("held inside"), kSyntaxOctets);
  EXPECT_EQ(binding.exceptionStatus(), 0);
  EXPECT_EQ(binding.valueSyntax(), static_cast<uint32_t>(kSyntaxOctets));
  ASSERT_NE(binding.value(), nullptr);
  EXPECT_STREQ(binding.valueText(), "held inside");
  EXPECT_TRUE(binding.isValid());
  // "held inside" is 11 octets, so with a tag and a length octet the value takes 13; the 4 extra
  // octets match the sums in the EncodedLength test.
  EXPECT_EQ(binding.encodedLength(), kSysDescr.encodedLength() + 13 + 4);

  // Copies and moves carry the value; the moved-from binding has none.
  VarBind copy(binding);
  VarBind moved(std::move(binding));
  EXPECT_STREQ(copy.valueText(), "held inside");
  EXPECT_STREQ(moved.valueText(), "held inside");
  EXPECT_EQ(moved.getName(), kSysDescr);
  // After the move the source holds no value; the name is not checked here.
  EXPECT_EQ(binding.value(), nullptr);  // NOLINT: the moved-from state is specified
  OctetStr target;
  EXPECT_EQ(moved.getValue(target), 0);
  EXPECT_STREQ(target.toText(), "held inside");

  // A value set from the held one replaces it.
  moved.setValue(*moved.value());
  EXPECT_STREQ(moved.valueText(), "held inside");
  moved.setValue(SnmpInt32(5));
  EXPECT_EQ(moved.valueSyntax(), static_cast<uint32_t>(kSyntaxInt32));
  // adoptOctets also takes syntaxes other than plain octets, here an opaque value.
  moved.adoptOctets(bytesOf("opaque"), kSyntaxOpaque);
  EXPECT_EQ(moved.valueSyntax(), static_cast<uint32_t>(kSyntaxOpaque));
  moved.freeValue();
  EXPECT_EQ(moved.value(), nullptr);
  EXPECT_EQ(moved.valueSyntax(), static_cast<uint32_t>(kSyntaxNull));
}

TEST(VarBind, SetValueWithItsOwnValue) {
  VarBind binding(kSysDescr);
  binding.setValue(OctetStr("self"));
  // The argument refers to the binding's own held value, so setValue must read it before dropping
  // the old one.
  binding.setValue(*binding.value());
  EXPECT_STREQ(binding.valueText(), "self");
}

// One row of the extraction table: the expected statuses of getInt32 and getUInt32, and the number
// either must write, seen as uint32, on success.
struct ExtractCase {
  const char* name;
  std::function<void(VarBind&)> fill;
  int32_t int32Status;
  int32_t uint32Status;
  uint32_t number;
};

TEST(VarBind, NumberExtractionByType) {
  SnmpInt32 notValid(9);
  // Built like the invalid value in the validity test: the number stays 9 but the object is no
  // longer valid.
  notValid.assignFrom(OctetStr("x"));
  // Only INTEGER succeeds through getInt32 and only the unsigned 32-bit types through getUInt32;
  // Counter64, text, no value, an exception and an invalid INTEGER fail both.
  const ExtractCase cases[] = {
      {"INTEGER", [](VarBind& b) { b.setValue(SnmpInt32(-5)); }, StatusSuccess, StatusNotAvailable,
       static_cast<uint32_t>(-5)},
      {"Counter32", [](VarBind& b) { b.setValue(Counter32(7)); }, StatusNotAvailable, StatusSuccess,
       7},
      {"Gauge32", [](VarBind& b) { b.setValue(Gauge32(8)); }, StatusNotAvailable, StatusSuccess, 8},
      {"SnmpUInt32", [](VarBind& b) { b.setValue(SnmpUInt32(10)); }, StatusNotAvailable,
       StatusSuccess, 10},
      {"TimeTicks", [](VarBind& b) { b.setValue(TimeTicks(9)); }, StatusNotAvailable, StatusSuccess,
       9},
      {"Counter64", [](VarBind& b) { b.setValue(Counter64(0, 1)); }, StatusNotAvailable,
       StatusNotAvailable, 0},
      {"OCTET STRING", [](VarBind& b) { b.setValue(OctetStr("1")); }, StatusNotAvailable,
       StatusNotAvailable, 0},
      {"no value", [](VarBind&) {}, StatusNotAvailable, StatusNotAvailable, 0},
      {"exception", [](VarBind& b) { b.setException(kSyntaxEndOfMibView); }, StatusNotAvailable,
       StatusNotAvailable, 0},
      {"INTEGER not valid", [&](VarBind& b) { b.setValue(notValid); }, StatusNotAvailable,
       StatusNotAvailable, 0},
  };
  for (const ExtractCase& c : cases) {
    SCOPED_TRACE(c.name);
    VarBind binding(kSysDescr);
    c.fill(binding);
    // 12345 is a sentinel no succeeding row produces, so a stray write on failure shows up.
    int32_t i32 = 12345;
    uint32_t u32 = 12345;
    EXPECT_EQ(binding.getInt32(i32), c.int32Status);
    EXPECT_EQ(binding.getUInt32(u32), c.uint32Status);
    // The output is written on success only.
    EXPECT_EQ(static_cast<uint32_t>(i32), c.int32Status == 0 ? c.number : 12345u);
    EXPECT_EQ(u32, c.uint32Status == 0 ? c.number : 12345u);
  }
}

TEST(VarBind, GetValueAssignsIntoACompatibleObject) {
  VarBind binding(kSysDescr);
  binding.setValue(Gauge32(4000000000u));
  Counter64 wide(1, 1);
  // Assignment replaces the whole target: the high half set to 1 above is cleared to 0.
  EXPECT_EQ(binding.getValue(wide), StatusSuccess);
  EXPECT_EQ(wide.high(), 0u);
  EXPECT_EQ(wide.low(), 4000000000u);

  Oid oid("1.3");
  EXPECT_EQ(binding.getValue(oid), StatusNotAvailable);  // incompatible

  VarBind empty(kSysDescr);
  SnmpInt32 number(3);
  EXPECT_EQ(empty.getValue(number), StatusNotAvailable);
  // A failed getValue leaves the target's old number in place.
  EXPECT_EQ(number.number(), 3);
}

TEST(VarBind, EncodedLength) {
  // The name 1.3.6.1.2.1.1.1.0 takes 10 octets, SnmpInt32 5 takes 3.
  VarBind binding(kSysDescr);
  // The bare binding adds 6 octets; matched against the 3 + 4 below, its null value counts as 2.
  EXPECT_EQ(binding.encodedLength(), 10u + 6u);
  binding.setValue(SnmpInt32(5));
  EXPECT_EQ(binding.encodedLength(), 10u + 3u + 4u);
}

}  // namespace
