/*
 * Tests the 32-bit SNMP integer classes and Counter64 through the shared SnmpSyntax interface. The
 * tests cover decimal and TimeTicks text, hexadecimal Counter64 text, syntax codes, copies,
 * assignFrom conversion, reset and encoded lengths. Several cases call toText before changing the
 * value, so a later expectation proves that the cached text is rebuilt and not returned stale.
 * Between the 32-bit classes, assignFrom copies the bit pattern. An incompatible or invalid source
 * keeps the old number but marks the target not valid.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "smi/Counter64.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "smi/SnmpInt32.h"
#include "smi/SnmpUInt32.h"

using namespace tovarin;

namespace {

TEST(IntegerText, DecimalForms) {
  EXPECT_STREQ(SnmpInt32(-1).toText(), "-1");
  EXPECT_STREQ(SnmpInt32(INT32_MIN).toText(), "-2147483648");
  EXPECT_STREQ(SnmpInt32(INT32_MAX).toText(), "2147483647");
  EXPECT_STREQ(SnmpUInt32(4294967295u).toText(), "4294967295");
  EXPECT_STREQ(Counter32(0).toText(), "0");
  EXPECT_STREQ(Gauge32(123).toText(), "123");

  SnmpInt32 value(5);
  EXPECT_STREQ(value.toText(), "5");
  value.setNumber(-42);
  EXPECT_STREQ(value.toText(), "-42");
}

// Ticks are hundredths of a second, so 6000 is one minute, 360000 is one hour and 8640000 is one
// day. The largest value, 4294967295, is 497 days with 887295 ticks left: 2 hours, 27 minutes, 52
// seconds and 95 hundredths. One day prints as "1 day " with no comma, and more than one prints as
// "N days, ".
TEST(IntegerText, TimeTicksForms) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0:00:00.00"},
      {1, "0:00:00.01"},
      {6000, "0:01:00.00"},
      {360000, "1:00:00.00"},
      {8639999, "23:59:59.99"},  // one day less one hundredth
      {8640000, "1 day 0:00:00.00"},
      {8640000 + 366101, "1 day 1:01:01.01"},
      {17280000, "2 days, 0:00:00.00"},
      {4294967295u, "497 days, 2:27:52.95"},
  };
  for (const auto& [ticks, text] : cases) {
    SCOPED_TRACE(ticks);
    TimeTicks t(ticks);
    EXPECT_STREQ(t.toText(), text);
  }
  // The text is built once here, so after setNumber it must be replaced, not reused.
  TimeTicks t(1);
  (void)t.toText();
  t.setNumber(8640000);
  EXPECT_STREQ(t.toText(), "1 day 0:00:00.00");
}

// With a zero high word the text is decimal. Otherwise it is 0x, then the high word in upper-case
// hex without padding, then the low word padded to eight hex digits.
TEST(IntegerText, Counter64Forms) {
  const struct {
    uint32_t high;
    uint32_t low;
    const char* text;
  } cases[] = {
      {0, 0, "0"},
      {0, 5, "5"},
      {0, 4294967295u, "4294967295"},
      {1, 0, "0x100000000"},
      {0xABC, 0x12, "0xABC00000012"},  // the low word is padded to eight digits
      {0xFFFFFFFFu, 0xFFFFFFFFu, "0xFFFFFFFFFFFFFFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Counter64 value(c.high, c.low);
    EXPECT_STREQ(value.toText(), c.text);
  }
  Counter64 value;
  EXPECT_STREQ(value.toText(), "0");
  value.setNumber(2, 1);
  EXPECT_STREQ(value.toText(), "0x200000001");
}

TEST(IntegerSyntax, CodesAndCopies) {
  std::vector<std::unique_ptr<SnmpSyntax>> values;
  values.push_back(std::make_unique<SnmpInt32>(-7));
  values.push_back(std::make_unique<SnmpUInt32>(7));
  values.push_back(std::make_unique<Counter32>(8));
  values.push_back(std::make_unique<Gauge32>(9));
  values.push_back(std::make_unique<TimeTicks>(100));
  values.push_back(std::make_unique<Counter64>(1, 2));
  // Gauge32 and SnmpUInt32 share code 66. Each copy must keep both the code and the text of its
  // source.
  const uint32_t codes[] = {2, 66, 65, 66, 67, 70};
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(values[i]->syntaxCode(), codes[i]);
    EXPECT_TRUE(values[i]->isValid());
    std::unique_ptr<SnmpSyntax> copied = values[i]->copy();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->syntaxCode(), codes[i]);
    EXPECT_EQ(std::string(copied->toText()), std::string(values[i]->toText()));
  }
}

TEST(IntegerAssign, ThirtyTwoBitRules) {
  struct AssignCase {
    const char* name;
    std::unique_ptr<SnmpSyntax> source;
    bool valid;
    const char* gaugeText;
    const char* int32Text;
  };
  // Builds a not-valid SnmpInt32 in two steps: an OctetStr assigned from an Oid becomes not valid,
  // and an SnmpInt32 assigned from that string becomes not valid too.
  OctetStr invalidString("x");
  invalidString.assignFrom(Oid("1"));
  SnmpInt32 invalidInt(3);
  invalidInt.assignFrom(invalidString);

  std::vector<AssignCase> cases;
  cases.push_back({"SnmpInt32 -1", std::make_unique<SnmpInt32>(-1), true, "4294967295", "-1"});
  cases.push_back(
      {"Counter32", std::make_unique<Counter32>(4000000000u), true, "4000000000", "-294967296"});
  cases.push_back({"Gauge32", std::make_unique<Gauge32>(12), true, "12", "12"});
  cases.push_back({"SnmpUInt32", std::make_unique<SnmpUInt32>(13), true, "13", "13"});
  cases.push_back({"TimeTicks", std::make_unique<TimeTicks>(14), true, "14", "14"});
  // Incompatible or invalid sources keep the old number but make it not valid.
  cases.push_back({"OctetStr", std::make_unique<OctetStr>("5"), false, "99", "99"});
  cases.push_back({"Oid", std::make_unique<Oid>("5"), false, "99", "99"});
  cases.push_back({"Counter64", std::make_unique<Counter64>(0, 5), false, "99", "99"});
  cases.push_back({"invalid SnmpInt32", invalidInt.copy(), false, "99", "99"});
  for (const AssignCase& c : cases) {
    SCOPED_TRACE(c.name);
    Gauge32 gauge(99);
    (void)gauge.toText();
    gauge.assignFrom(*c.source);
    EXPECT_EQ(gauge.isValid(), c.valid);
    EXPECT_STREQ(gauge.toText(), c.gaugeText);
    // The target keeps its own syntax code, whatever it was assigned from.
    EXPECT_EQ(gauge.syntaxCode(), 66u);

    SnmpInt32 signedValue(99);
    (void)signedValue.toText();
    signedValue.assignFrom(*c.source);
    EXPECT_EQ(signedValue.isValid(), c.valid);
    EXPECT_STREQ(signedValue.toText(), c.int32Text);
  }

  Counter32 counter(77);
  // Self-assignment must leave the number valid and unchanged.
  counter.assignFrom(counter);
  EXPECT_TRUE(counter.isValid());
  EXPECT_EQ(counter.number(), 77u);
  counter.assignFrom(OctetStr("1"));
  EXPECT_FALSE(counter.isValid());
  EXPECT_EQ(counter.number(), 77u);
  // setNumber clears the not-valid state that the failed assignFrom left behind.
  counter.setNumber(78);
  EXPECT_TRUE(counter.isValid());
}

// Counter64 stays valid after every assignFrom shown here. 32-bit sources fill only the low word
// and zero the high word. Strings and OIDs set both words to zero instead of marking the value not
// valid.
TEST(IntegerAssign, Counter64Rules) {
  struct AssignCase {
    const char* name;
    std::unique_ptr<SnmpSyntax> source;
    uint32_t high;
    uint32_t low;
  };
  std::vector<AssignCase> cases;
  cases.push_back({"Counter64", std::make_unique<Counter64>(3, 4), 3, 4});
  cases.push_back({"Gauge32", std::make_unique<Gauge32>(9), 0, 9});
  cases.push_back(
      {"SnmpInt32 -1 (no sign extension)", std::make_unique<SnmpInt32>(-1), 0, 0xFFFFFFFFu});
  cases.push_back({"TimeTicks", std::make_unique<TimeTicks>(10), 0, 10});
  cases.push_back({"OctetStr", std::make_unique<OctetStr>("12345678"), 0, 0});
  cases.push_back({"Oid", std::make_unique<Oid>("1.3"), 0, 0});
  for (const AssignCase& c : cases) {
    SCOPED_TRACE(c.name);
    Counter64 value(0x11, 0x22);
    value.assignFrom(*c.source);
    EXPECT_TRUE(value.isValid());
    EXPECT_EQ(value.high(), c.high);
    EXPECT_EQ(value.low(), c.low);
  }
  Counter64 self(5, 6);
  self.assignFrom(self);
  EXPECT_EQ(self.high(), 5u);
  EXPECT_EQ(self.low(), 6u);
}

TEST(IntegerReset, ResetRules) {
  SnmpInt32 signedValue(5);
  signedValue.assignFrom(OctetStr("x"));
  signedValue.reset();
  EXPECT_TRUE(signedValue.isValid());
  EXPECT_STREQ(signedValue.toText(), "0");

  Gauge32 gauge(5);
  gauge.assignFrom(OctetStr("x"));
  gauge.reset();
  EXPECT_TRUE(gauge.isValid());
  EXPECT_EQ(gauge.number(), 0u);

  // TimeTicks keeps its validity on reset.
  TimeTicks ticks(500);
  (void)ticks.toText();
  ticks.assignFrom(OctetStr("x"));
  ticks.reset();
  // The not-valid state from assignFrom survives reset, but the text is still rebuilt for zero
  // ticks.
  EXPECT_FALSE(ticks.isValid());
  EXPECT_STREQ(ticks.toText(), "0:00:00.00");

  Counter64 big(1, 2);
  (void)big.toText();
  big.reset();
  EXPECT_STREQ(big.toText(), "0");
}

// Each length is one tag octet, plus one length octet, plus the fewest two's-complement content
// octets. So 127 and -128 fit in one octet (3 in all), while 128 needs 0x00 0x80 and -129 needs
// 0xFF 0x7F (4 in all).
TEST(IntegerEncodedLength, SignedBoundaries) {
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, 3},        {127, 3},     {-128, 3},     {128, 4},       {-129, 4},
      {32767, 4},    {-32768, 4},  {32768, 5},    {-32769, 5},    {8388607, 5},
      {-8388608, 5}, {8388608, 6}, {-8388609, 6}, {INT32_MAX, 6}, {INT32_MIN, 6},
  };
  for (const auto& [number, expected] : cases) {
    SCOPED_TRACE(number);
    EXPECT_EQ(SnmpInt32(number).encodedLength(), expected);
  }
}

// A leading zero octet is added when the top bit of the first content octet would be set. So 128
// needs two content octets, and 2147483648 needs five, giving 7 in all.
TEST(IntegerEncodedLength, UnsignedBoundaries) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 3},       {127, 3},     {128, 4},        {32767, 4},       {32768, 5},
      {8388607, 5}, {8388608, 6}, {2147483647, 6}, {2147483648u, 7}, {4294967295u, 7},
  };
  for (const auto& [number, expected] : cases) {
    SCOPED_TRACE(number);
    EXPECT_EQ(Gauge32(number).encodedLength(), expected);
    EXPECT_EQ(Counter32(number).encodedLength(), expected);
    EXPECT_EQ(TimeTicks(number).encodedLength(), expected);
    // A Counter64 that fits 32 bits follows the same rule.
    EXPECT_EQ(Counter64(0, number).encodedLength(), expected);
    // With a high word the low word adds four octets behind it.
    if (number != 0) {
      // Example with high word 128: the content is 0x00 0x80 then four 0xFF octets, six in all, so
      // the total is 8 = 4 + 4. The case is skipped for 0 because a zero high word falls back to
      // the low word alone.
      EXPECT_EQ(Counter64(number, 0xFFFFFFFFu).encodedLength(), expected + 4);
    }
  }
}

}  // namespace
