/*
 * Tests Oid, the object identifier value, and the well-known trap OIDs with their mapping to
 * generic trap numbers. The tests cover parsing dotted text with $..$ octet runs, building from
 * arc arrays, copies and moves, indexing, comparison, appending and trimming, assignFrom, cached
 * text and encoded length. One rule recurs: an Oid with no arcs is not valid after a copy, move,
 * reset or trim, yet one parsed from dots alone is valid but empty. A failed parse leaves no arcs
 * and empty text, never a partial value.
 */
#include "smi/Oid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "smi/OctetStr.h"
#include "smi/SnmpUInt32.h"
#include "smi/WellKnownOids.h"

using namespace tovarin;

namespace {

using ::testing::ElementsAreArray;

// Reads arcs through operator[], so each comparison covers indexing as well as arcCount.
std::vector<uint32_t> arcsOf(const Oid& oid) {
  std::vector<uint32_t> arcs;
  for (uint32_t i = 0; i < oid.arcCount(); ++i) {
    arcs.push_back(oid[i]);
  }
  return arcs;
}

struct ParseCase {
  const char* text;
  std::vector<uint32_t> arcs;
  const char* printed;
};

// The printed text is the canonical form: no leading, doubled or trailing dots, and each arc in
// decimal. So "1.3.$ab$" prints as 1.3.97.98.
TEST(OidParse, AcceptedTexts) {
  const std::vector<uint32_t> sysDescr = {1, 3, 6, 1, 2, 1, 1, 1, 0};
  const ParseCase cases[] = {
      {"1.3.6.1.2.1.1.1.0", sysDescr, "1.3.6.1.2.1.1.1.0"},
      {".1.3.6.1.2.1.1.1.0", sysDescr, "1.3.6.1.2.1.1.1.0"},   // leading dot
      {"1..3.6.1.2.1.1.1.0.", sysDescr, "1.3.6.1.2.1.1.1.0"},  // doubled and trailing dot
      {"..1...3.6.1.2.1.1.1.0..", sysDescr, "1.3.6.1.2.1.1.1.0"},
      {"4294967295", {4294967295u}, "4294967295"},
      {"0004294967295.1", {4294967295u, 1}, "4294967295.1"},  // leading zeros do not overflow
      {"00012.0", {12, 0}, "12.0"},
      {"1.3.$ab$", {1, 3, 97, 98}, "1.3.97.98"},
      {"$a.b$", {97, 46, 98}, "97.46.98"},  // dots inside $..$ are octets
      {"$\xff$", {255}, "255"},             // octet values are unsigned
      {"$$.7", {7}, "7"},                   // empty $..$ gives no arc
      {"0", {0}, "0"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    Oid oid(c.text);
    ASSERT_TRUE(oid.isValid());
    EXPECT_THAT(arcsOf(oid), ElementsAreArray(c.arcs));
    EXPECT_STREQ(oid.toText(), c.printed);
  }
}

// Dots alone parse as valid with no arcs, unlike the empty string, which is rejected.
TEST(OidParse, DotsOnlyGiveAValidOidWithoutArcs) {
  for (const char* text : {".", "..", "....."}) {
    SCOPED_TRACE(text);
    Oid oid(text);
    EXPECT_TRUE(oid.isValid());
    EXPECT_EQ(oid.arcCount(), 0u);
    EXPECT_STREQ(oid.toText(), "");
  }
}

// Each rejected text leaves the Oid not valid with no arcs and empty text, so no parsed prefix
// survives.
TEST(OidParse, RejectedTexts) {
  const char* const cases[] = {
      "",           // empty
      "1.3.6.1.x",  // letter
      "1 .3",       // blank
      " 1.3",       // leading blank
      "-1.3",       // sign
      "+1.3",       // sign
      // An arc above 2^32 - 1 is refused rather than wrapped into another.
      "4294967296",
      "4294967297.10",
      "1.3.6.1.2.1.1.4294967297.0",
      "99999999999999999999",
      "1.3a",       // letter right after digits
      "1.3$a$",     // $..$ must follow a dot
      "1.$ab",      // unterminated $..$
      "1.$ab$c",    // text after the closing $
      "1.$ab$$c$",  // two $..$ without a dot
      "x",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Oid oid(text);
    EXPECT_FALSE(oid.isValid());
    EXPECT_EQ(oid.arcCount(), 0u);
    EXPECT_STREQ(oid.toText(), "");
  }
  // A null text is rejected just like an empty one.
  EXPECT_FALSE(Oid(static_cast<const char*>(nullptr)).isValid());
}

TEST(OidParse, AssignTextReplacesOrEmpties) {
  Oid oid("1.3.6");
  oid.assignText("2.5");
  EXPECT_STREQ(oid.toText(), "2.5");
  // A failed assignText also discards the arcs that were there before.
  oid.assignText("2.5.x");
  EXPECT_FALSE(oid.isValid());
  EXPECT_STREQ(oid.toText(), "");
}

// The fixed seed makes every run use the same 20000 texts. A valid Oid with arcs must parse back
// from its own text into an equal Oid, and an invalid one must hold no arcs. appendText, toText
// and encodedLength then run on whatever state resulted.
TEST(OidParse, RandomTextsNeverCrashAndValidOnesRoundTrip) {
  const std::string alphabet = "0123456789..$$ab x-\xff";
  std::mt19937 random(20241213);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t length = random() % 40;
    for (size_t i = 0; i < length; ++i) {
      text.push_back(alphabet[random() % alphabet.size()]);
    }
    SCOPED_TRACE(text);
    Oid oid(text.c_str());
    const std::string printed = oid.toText();
    if (oid.isValid() && oid.arcCount() > 0) {
      Oid again(printed.c_str());
      ASSERT_TRUE(again.isValid());
      ASSERT_TRUE(again.equals(oid));
    } else if (!oid.isValid()) {
      ASSERT_EQ(oid.arcCount(), 0u);
    }
    oid.appendText(text.c_str());
    (void)oid.toText();
    (void)oid.encodedLength();
  }
}

TEST(OidConstruct, FromArraysAndCopies) {
  const uint32_t arcs[] = {1, 3, 6, 1};
  Oid fromArray(arcs, 4);
  EXPECT_STREQ(fromArray.toText(), "1.3.6.1");
  // A zero count or a null array gives a not-valid Oid.
  EXPECT_FALSE(Oid(arcs, 0).isValid());
  EXPECT_FALSE(Oid(nullptr, 4).isValid());

  Oid copied(fromArray);
  EXPECT_TRUE(copied.equals(fromArray));
  fromArray.appendArc(9);
  EXPECT_STREQ(copied.toText(), "1.3.6.1");  // copies share nothing

  // A copy of an Oid without arcs stays empty.
  const Oid dotsOnly(".");
  ASSERT_TRUE(dotsOnly.isValid());
  // The source "." is valid, yet its copy is not, because the copy has no arcs.
  EXPECT_FALSE(Oid(dotsOnly).isValid());
  const Oid empty;
  EXPECT_FALSE(Oid(empty).isValid());
}

TEST(OidConstruct, MoveTakesTheArcsShortOrLong) {
  // 9 arcs live inside the Oid, 40 on the heap: both must arrive whole.
  for (uint32_t count : {9u, 40u}) {
    SCOPED_TRACE(count);
    std::vector<uint32_t> arcs(count);
    for (uint32_t i = 0; i < count; ++i) {
      arcs[i] = i * 1000 + 1;
    }
    Oid source(arcs.data(), count);
    const std::string text = source.toText();
    Oid moved(std::move(source));
    EXPECT_EQ(moved.arcCount(), count);
    EXPECT_EQ(moved.toText(), text);
    // The moved-from Oid is empty and not valid, but appendArc still works on it.
    EXPECT_FALSE(source.isValid());  // NOLINT: the moved-from state is specified
    EXPECT_EQ(source.arcCount(), 0u);
    source.appendArc(7);  // still usable
    EXPECT_STREQ(source.toText(), "7");
    // Assignment takes the arcs over too, and drops (and re-texts) the old.
    Oid assigned("1.3.6.1.2.1.1.1.0");
    (void)assigned.toText();
    // The text cached before this assignment must give way to the text of the moved arcs.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.toText(), text);
    EXPECT_FALSE(moved.isValid());  // NOLINT: the moved-from state is specified
  }
  // Like a copy, moving an Oid without arcs gives an empty one.
  Oid dotsOnly(".");
  EXPECT_FALSE(Oid(std::move(dotsOnly)).isValid());
  Oid named("1.3.6");
  // Assigning a dots-only Oid brings no arcs, so the target becomes not valid.
  named = Oid(".");
  EXPECT_FALSE(named.isValid());
}

TEST(OidConstruct, SetArcsReusesAndCopies) {
  Oid oid("1.3.6.1.2.1");
  const uint32_t shorter[] = {9, 8};
  // Shrinks to two arcs and then grows to eight, so the same Oid is both reused and regrown.
  oid.setArcs(shorter, 2);
  EXPECT_STREQ(oid.toText(), "9.8");
  const uint32_t longer[] = {1, 2, 3, 4, 5, 6, 7, 8};
  oid.setArcs(longer, 8);
  EXPECT_STREQ(oid.toText(), "1.2.3.4.5.6.7.8");
  // The Oid's own arcs are a legal source.
  oid.setArcs(oid.arcs() + 2, 3);
  EXPECT_STREQ(oid.toText(), "3.4.5");
  // A null source with a non-zero count makes the Oid not valid.
  oid.setArcs(nullptr, 3);
  EXPECT_FALSE(oid.isValid());
}

// Reads past the end return 0 and do not fail, even on an empty Oid.
TEST(OidAccess, IndexOutsideGivesZero) {
  Oid oid("1.3.6");
  EXPECT_EQ(oid[2], 6u);
  EXPECT_EQ(oid.arc(3), 0u);
  EXPECT_EQ(oid[1000000], 0u);
  EXPECT_EQ(Oid().arc(0), 0u);
}

struct CompareCase {
  const char* left;
  const char* right;
  uint32_t n;
  int expected;
};

// Compares the first n arcs as unsigned numbers, and the first differing arc decides. For example,
// "2" against "1.3" gives 1 at the first arc. If one Oid runs out within n, the shorter one is
// smaller, and n 0 gives 0.
TEST(OidCompare, CompareFirst) {
  const CompareCase cases[] = {
      {"1.3.6", "1.3.6.1", 4, -1},  // shorter prefix is smaller
      {"1.3.6", "1.3.6.1", 3, 0},  {"1.3.7", "1.3.6.1", 4, 1},
      {"1.3.6.1", "1.3.6", 4, 1},  {"1.3.6.1", "1.3.6", 100, 1},
      {"1.3.6", "1.3.6", 100, 0},  {"1.3.6", "1.3.7", 2, 0},
      {"1.3.6", "1.3.7", 0, 0},    {"4294967295", "1", 1, 1},  // arcs compare unsigned
      {"1", "4294967295", 1, -1},  {"2", "1.3", 2, 1},         // first difference wins over length
      {".", "1", 1, -1},           {".", ".", 5, 0},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " vs " + c.right + " n=" + std::to_string(c.n));
    EXPECT_EQ(Oid(c.left).compareFirst(c.n, Oid(c.right)), c.expected);
  }
}

TEST(OidCompare, EqualsAndTextComparison) {
  Oid oid("1.3.6.1.2.1");
  // Comparing with text parses the text first, so a leading dot is accepted.
  EXPECT_TRUE(oid == ".1.3.6.1.2.1");
  EXPECT_FALSE(oid == "1.3.6.1.2.1.0");
  EXPECT_TRUE(oid != "1.3.6.1.2.1.0");
  EXPECT_TRUE(oid == Oid("1.3.6.1.2.1"));
  EXPECT_TRUE(oid != Oid("1.3.6.1.2"));
  EXPECT_FALSE(Oid("1.3.6.1.2").equals(oid));
  // Both dots-only texts parse to no arcs, so they are equal.
  EXPECT_TRUE(Oid(".").equals(Oid("..")));
}

TEST(OidModify, AppendText) {
  Oid oid("1.3.6.1.6.3.1.1");
  oid.appendText(".5");
  EXPECT_STREQ(oid.toText(), "1.3.6.1.6.3.1.1.5");
  // Appended text may carry $..$ runs, so $A$ adds the arc 65.
  oid.appendText("2.$A$");
  EXPECT_STREQ(oid.toText(), "1.3.6.1.6.3.1.1.5.2.65");
  // Null text appends nothing.
  oid.appendText(nullptr);
  EXPECT_EQ(oid.arcCount(), 11u);

  Oid empty;
  empty.appendText("1.3");
  EXPECT_STREQ(empty.toText(), "1.3");

  Oid broken("1.3.6");
  // Bad appended text makes the whole Oid not valid and empty, not just the appended part.
  broken.appendText("x");
  EXPECT_FALSE(broken.isValid());
  EXPECT_STREQ(broken.toText(), "");
}

TEST(OidModify, AppendArcAndOid) {
  Oid oid("1.3");
  // The largest 32-bit arc is accepted when appended directly.
  oid.appendArc(4294967295u);
  EXPECT_STREQ(oid.toText(), "1.3.4294967295");
  oid.appendOid(Oid("7.8"));
  EXPECT_STREQ(oid.toText(), "1.3.4294967295.7.8");
  // Appending an Oid with no arcs changes nothing.
  oid.appendOid(Oid());
  EXPECT_EQ(oid.arcCount(), 5u);
  oid.appendOid(oid);  // appending itself doubles it
  EXPECT_STREQ(oid.toText(), "1.3.4294967295.7.8.1.3.4294967295.7.8");

  Oid empty;
  // Appending to an empty Oid makes it valid.
  empty.appendArc(0);
  EXPECT_TRUE(empty.isValid());
  EXPECT_STREQ(empty.toText(), "0");
}

// trimEnd removes the last n arcs only when n is at most the count. Removing all of them leaves a
// not-valid Oid with empty text.
TEST(OidModify, TrimEnd) {
  Oid oid("1.3.6.1");
  oid.trimEnd(5);  // more than the count: nothing
  EXPECT_STREQ(oid.toText(), "1.3.6.1");
  oid.trimEnd(0);
  EXPECT_STREQ(oid.toText(), "1.3.6.1");
  oid.trimEnd(1);
  EXPECT_STREQ(oid.toText(), "1.3.6");
  oid.trimEnd(3);  // the whole count
  EXPECT_FALSE(oid.isValid());
  EXPECT_STREQ(oid.toText(), "");
}

TEST(OidModify, ResetEmpties) {
  Oid oid("1.3.6");
  (void)oid.toText();
  // reset empties both the arcs and the cached text, and leaves the Oid not valid.
  oid.reset();
  EXPECT_FALSE(oid.isValid());
  EXPECT_EQ(oid.arcCount(), 0u);
  EXPECT_STREQ(oid.toText(), "");
}

// assignFrom accepts only Oid sources. A not-valid Oid, or a value of any other class, makes the
// target not valid.
TEST(OidAssign, AssignFromOtherValues) {
  Oid oid("1.3.6");
  Oid source("2.5.4");
  oid.assignFrom(source);
  EXPECT_STREQ(oid.toText(), "2.5.4");

  oid.assignFrom(oid);  // itself: unchanged
  EXPECT_STREQ(oid.toText(), "2.5.4");

  oid.assignFrom(Oid("x"));  // not valid
  EXPECT_FALSE(oid.isValid());

  oid.assignText("1.3");
  oid.assignFrom(OctetStr("1.3.6"));  // another class, even one holding dotted text
  EXPECT_FALSE(oid.isValid());

  oid.assignText("1.3");
  oid.assignFrom(Gauge32(6));
  EXPECT_FALSE(oid.isValid());

  // A well-known OID is an Oid and can be taken over.
  oid.assignFrom(wellKnown::linkUp());
  EXPECT_STREQ(oid.toText(), "1.3.6.1.6.3.1.1.5.4");
}

TEST(OidAssign, AssignOidAndCopy) {
  Oid oid("1.3.6");
  oid.assignOid(Oid("1.3.6.1.2.1.1.5.0"));
  EXPECT_STREQ(oid.toText(), "1.3.6.1.2.1.1.5.0");
  oid = Oid("1.3");
  EXPECT_STREQ(oid.toText(), "1.3");
  // Self-assignment keeps the arcs.
  oid = oid;
  EXPECT_STREQ(oid.toText(), "1.3");

  std::unique_ptr<SnmpSyntax> copied = oid.copy();
  ASSERT_NE(copied, nullptr);
  // The copy keeps the Oid's code 6 when seen through the SnmpSyntax interface.
  EXPECT_EQ(copied->syntaxCode(), 6u);
  EXPECT_STREQ(copied->toText(), "1.3");
  EXPECT_EQ(oid.syntaxCode(), 6u);
}

TEST(OidText, TextFollowsEveryChange) {
  Oid oid("1.3");
  // The text is copied into a std::string, so it keeps its old value after the Oid changes.
  const std::string before = oid.toText();
  oid.appendArc(6);
  EXPECT_EQ(before, "1.3");
  EXPECT_STREQ(oid.toText(), "1.3.6");
  // Uses the Oid's own arcs as the source, keeping just the first.
  oid.setArcs(oid.arcs(), 1);
  EXPECT_STREQ(oid.toText(), "1");
}

struct LengthCase {
  std::vector<uint32_t> arcs;
  uint32_t expected;
};

// The content is one octet for the first two arcs, even when they are absent. Each further arc
// then takes one octet per seven bits: 127 takes one, 128 two, 16384 three, 2097152 four and
// 268435456 five. A tag octet and the length octets are added, so 1.3.128 has 1 + 2 content octets
// and 5 in all.
TEST(OidEncodedLength, Boundaries) {
  const LengthCase cases[] = {
      {{}, 3},  // the first two arcs count as one octet, even when absent
      {{1, 3}, 3},
      {{2, 999}, 3},  // whatever their values
      {{1, 3, 127}, 4},
      {{1, 3, 128}, 5},
      {{1, 3, 16383}, 5},
      {{1, 3, 16384}, 6},
      {{1, 3, 2097151}, 6},
      {{1, 3, 2097152}, 7},
      {{1, 3, 268435455}, 7},
      {{1, 3, 268435456}, 8},
      {{1, 3, 4294967295u}, 8},
      {std::vector<uint32_t>(128, 1), 1 + 126 + 2},  // content 127: short length form
      {std::vector<uint32_t>(129, 1), 1 + 127 + 3},  // content 128: one length octet
      {std::vector<uint32_t>(256, 1), 1 + 254 + 3},  // content 255
      {std::vector<uint32_t>(257, 1), 1 + 255 + 4},  // content 256: two length octets
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arcs.size()) + " arcs, last " +
                 (c.arcs.empty() ? std::string("-") : std::to_string(c.arcs.back())));
    Oid oid(c.arcs.data(), static_cast<uint32_t>(c.arcs.size()));
    EXPECT_EQ(oid.encodedLength(), c.expected);
  }
}

TEST(WellKnownOids, Values) {
  EXPECT_STREQ(Oid(wellKnown::snmpTraps()).toText(), "1.3.6.1.6.3.1.1.5");
  EXPECT_STREQ(Oid(wellKnown::coldStart()).toText(), "1.3.6.1.6.3.1.1.5.1");
  EXPECT_STREQ(Oid(wellKnown::warmStart()).toText(), "1.3.6.1.6.3.1.1.5.2");
  EXPECT_STREQ(Oid(wellKnown::linkDown()).toText(), "1.3.6.1.6.3.1.1.5.3");
  EXPECT_STREQ(Oid(wellKnown::linkUp()).toText(), "1.3.6.1.6.3.1.1.5.4");
  EXPECT_STREQ(Oid(wellKnown::authenticationFailure()).toText(), "1.3.6.1.6.3.1.1.5.5");
  EXPECT_STREQ(Oid(wellKnown::egpNeighborLoss()).toText(), "1.3.6.1.6.3.1.1.5.6");
  EXPECT_STREQ(Oid(wellKnown::snmpTrapEnterprise()).toText(), "1.3.6.1.6.3.1.1.4.3.0");
  // coldStartOid is a type, and a default instance already holds the coldStart arcs.
  coldStartOid ownInstance;
  EXPECT_TRUE(ownInstance == "1.3.6.1.6.3.1.1.5.1");
}

// Generic numbers 0 to 5 map to trap OIDs whose tenth arc is the number plus one, and
// genericTrapNumber maps them back. Numbers outside 0 to 5 give null. Any OID that is not one of
// these six, such as the prefix itself or a last arc of 7, gives -1.
TEST(WellKnownOids, GenericTrapMapping) {
  for (int32_t generic = 0; generic < 6; ++generic) {
    SCOPED_TRACE(generic);
    const Oid* trapOid = wellKnown::genericTrapOid(generic);
    ASSERT_NE(trapOid, nullptr);
    EXPECT_EQ(trapOid->arcCount(), 10u);
    EXPECT_EQ(trapOid->arc(9), static_cast<uint32_t>(generic + 1));
    EXPECT_EQ(wellKnown::genericTrapNumber(*trapOid), generic);
  }
  EXPECT_EQ(wellKnown::genericTrapOid(-1), nullptr);
  EXPECT_EQ(wellKnown::genericTrapOid(6), nullptr);
  EXPECT_EQ(wellKnown::genericTrapNumber(wellKnown::snmpTraps()), -1);
  EXPECT_EQ(wellKnown::genericTrapNumber(Oid("1.3.6.1.6.3.1.1.5.7")), -1);
}

}  // namespace
