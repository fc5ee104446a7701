/*
 * Exercises Pdu through its public interface. It checks the binding list: adding, reading,
 * deleting and trimming bindings, growing the storage, and keeping the order. It checks copy,
 * assign and move, field setters that reject values that are not valid, clear(), the scoped-PDU
 * size estimate, and the free function isReplyTypeFor. The helpers named, names, threeBindings,
 * fullPdu and expectSameFields build the fixtures and compare them by binding name text, so each
 * test reads its results only through getBinding, bindingAt and the field getters.
 */
#include "pdu/Pdu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "address/GenAddress.h"
#include "address/IpAddress.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "smi/SnmpInt32.h"
#include "pdu/VarBind.h"

using namespace tovarin;

namespace {

// The dotted text is passed through unchecked, so a malformed name such as "1.3.x" yields a
// binding that addBinding drops.
VarBind named(const std::string& dotted) { return VarBind(Oid(dotted.c_str())); }

// names lists the binding names of pdu in order.
std::vector<std::string> names(const Pdu& pdu) {
  std::vector<std::string> result;
  // Reads by index from 0 to bindingCount()-1. A failed read is recorded as a test failure, but
  // the default binding's name is still appended, so the list length always equals bindingCount().
  for (uint32_t i = 0; i < pdu.bindingCount(); ++i) {
    VarBind binding;
    EXPECT_TRUE(pdu.getBinding(binding, static_cast<int32_t>(i)));
    Oid name(binding.getName());
    result.emplace_back(name.toText());
  }
  return result;
}

// Returns by value with names 1.1, 1.2, 1.3. Several tests rely on this order and on the count of
// three.
Pdu threeBindings() {
  Pdu pdu;
  pdu.addBinding(named("1.1"));
  pdu.addBinding(named("1.2"));
  pdu.addBinding(named("1.3"));
  return pdu;
}

// A fresh Pdu has no slot array at all (capacity 0). Its security level is 1, not 0, and it has no
// agent address.
TEST(Pdu, StartsEmpty) {
  Pdu pdu;
  EXPECT_TRUE(pdu.isValid());
  EXPECT_EQ(pdu.bindingCount(), 0u);
  EXPECT_EQ(pdu.capacity(), 0u);
  EXPECT_EQ(pdu.pduType(), 0);
  EXPECT_EQ(pdu.requestId(), 0);
  EXPECT_EQ(pdu.errorStatus(), 0);
  EXPECT_EQ(pdu.errorIndex(), 0);
  EXPECT_EQ(pdu.securityLevel(), 1);
  EXPECT_EQ(pdu.messageId(), 0);
  EXPECT_EQ(pdu.maxSizeScopedPdu(), 0);
  EXPECT_EQ(pdu.notifyTimestamp().number(), 0u);
  EXPECT_FALSE(pdu.notifyId().isValid());
  GenAddress address;
  EXPECT_FALSE(pdu.getV1AgentAddress(address));
}

TEST(Pdu, AddBindingCopiesValidBindingsOnly) {
  Pdu pdu;
  pdu.addBinding(named("1.3.x"));  // name not valid
  EXPECT_EQ(pdu.bindingCount(), 0u);

  VarBind binding = named("1.3.6");
  binding.setValue(SnmpInt32(42));
  pdu.addBinding(binding);
  // Changing the caller's binding after addBinding must not reach the stored one; reading back 42
  // rather than 0 proves the Pdu keeps its own copy.
  binding.setValue(SnmpInt32(0));  // the Pdu holds its own copy
  VarBind out;
  ASSERT_TRUE(pdu.getBinding(out, 0));
  int32_t number = 0;
  // getInt32 reports success with 0 and writes the number through its out argument.
  EXPECT_EQ(out.getInt32(number), 0);
  EXPECT_EQ(number, 42);
}

// The first add allocates 25 slots and the 26th doubles them to 50. The names read back must match
// insertion order across that growth.
TEST(Pdu, GrowsFrom25To50SlotsAndKeepsTheOrder) {
  Pdu pdu;
  std::vector<std::string> expected;
  for (int i = 1; i <= 26; ++i) {
    std::string name = "1.3." + std::to_string(i);
    pdu.addBinding(named(name));
    expected.push_back(name);
    EXPECT_EQ(pdu.capacity(), i <= 25 ? 25u : 50u);
  }
  EXPECT_EQ(names(pdu), expected);
}

TEST(Pdu, HeldValuesSurviveGrowthDeletionAndCopies) {
  // Bindings past the first few move to other storage; string values held
  // inside their bindings must move along intact.
  Pdu pdu;
  for (int i = 1; i <= 6; ++i) {
    const std::string text = "value " + std::to_string(i);
    VarBind binding = named("1.3." + std::to_string(i));
    binding.adoptOctets({text.begin(), text.end()}, kSyntaxOctets);
    pdu.addBinding(std::move(binding));
  }
  // Deleting index 0 shifts 1.3.2 to 1.3.6 down, and trimming one drops 1.3.6. Index i then holds
  // name 1.3.(i+2) with value "value (i+2)", which the loop below checks.
  ASSERT_TRUE(pdu.deleteBinding(0));
  ASSERT_TRUE(pdu.trimBindings(1));
  const Pdu copy(pdu);
  // The original and its copy are checked alike, so a copy that shared storage would show up after
  // either is changed.
  for (const Pdu* p : {static_cast<const Pdu*>(&pdu), &copy}) {
    ASSERT_EQ(p->bindingCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      VarBind out;
      ASSERT_TRUE(p->getBinding(out, static_cast<int32_t>(i)));
      EXPECT_EQ(out.getName(), ("1.3." + std::to_string(i + 2)).c_str());
      EXPECT_EQ(std::string(out.valueText()), "value " + std::to_string(i + 2));
    }
  }
}

// Moving hands over bindings held inline and on the heap, with their values
// and every field; the source is left as clear() leaves it, and a moved-to
// Pdu's earlier bindings are released (ASan reports a leak otherwise).
TEST(Pdu, MovesTakeBindingsAndFieldsOver) {
  // The counts cover an empty list, a few bindings, and 30, which is past the first 25-slot block
  // and so forces growth to 50.
  for (int count : {0, 1, 2, 3, 30}) {
    SCOPED_TRACE(count);
    Pdu source;
    for (int i = 1; i <= count; ++i) {
      const std::string text = "value " + std::to_string(i);
      VarBind binding = named("1.3." + std::to_string(i));
      binding.adoptOctets({text.begin(), text.end()}, kSyntaxOctets);
      source.addBinding(std::move(binding));
    }
    source.setRequestId(77);
    source.setPduType(0xA2);
    source.setErrorStatus(2);
    (void)source.setContextName(OctetStr("ctx"));
    source.setNotifyId(Oid("1.3.6.1.6.3.1.1.5.1"));
    // The expected copy is taken before the move, because the move empties source.
    const Pdu expected(source);
    const uint32_t capacity = source.capacity();

    Pdu constructed(std::move(source));
    // assigned already holds three bindings, so move assignment has to release them before taking
    // over.
    Pdu assigned = threeBindings();
    assigned = std::move(constructed);
    // Both moved-from objects must look as clear() leaves them: no bindings, zero request ID, zero
    // capacity and still valid.
    for (const Pdu* emptied : {&source, &constructed}) {
      EXPECT_EQ(emptied->bindingCount(), 0u);
      EXPECT_EQ(emptied->requestId(), 0);
      EXPECT_EQ(emptied->capacity(), 0u);
      EXPECT_TRUE(emptied->isValid());
    }
    EXPECT_EQ(names(assigned), names(expected));
    EXPECT_EQ(assigned.requestId(), 77);
    EXPECT_EQ(assigned.errorStatus(), 2);
    // The capacity is carried over unchanged, for example 50 for 30 bindings and 0 for none.
    EXPECT_EQ(assigned.capacity(), capacity);
    EXPECT_TRUE(assigned.contextName() == OctetStr("ctx"));
    EXPECT_TRUE(assigned.notifyId() == "1.3.6.1.6.3.1.1.5.1");
    for (int i = 0; i < count; ++i) {
      VarBind out;
      ASSERT_TRUE(assigned.getBinding(out, i));
      EXPECT_EQ(std::string(out.valueText()), "value " + std::to_string(i + 1));
    }
    // Moving a Pdu into itself through a reference must leave its bindings as they were.
    Pdu& alias = assigned;
    assigned = std::move(alias);
    EXPECT_EQ(names(assigned), names(expected));
  }
}

// The callback fills the binding in place. The binding is kept only if both its name and the value
// the callback set are valid.
TEST(Pdu, BindingBuiltInPlaceStaysOnlyWhenValid) {
  Pdu pdu;
  pdu.addBinding(Oid("1.3.6"), [](VarBind& binding) { binding.setValue(SnmpInt32(3)); });
  OctetStr broken("x");
  // Assigning an integer and then appending a byte leaves the string not valid, as the assertion
  // below confirms.
  broken.assignFrom(SnmpInt32(1));
  broken.appendByte('y');
  ASSERT_FALSE(broken.isValid());
  pdu.addBinding(Oid("1.3.7"), [&](VarBind& binding) { binding.setValue(broken); });
  pdu.addBinding(Oid("1.3.x"), [](VarBind&) {});
  ASSERT_EQ(pdu.bindingCount(), 1u);
  // The two rejected attempts do not grow storage past the first 25-slot block.
  EXPECT_EQ(pdu.capacity(), 25u);
  EXPECT_EQ(pdu.bindingAt(0).getName(), "1.3.6");
  int32_t number = 0;
  EXPECT_EQ(pdu.bindingAt(0).getInt32(number), 0);
  EXPECT_EQ(number, 3);
}

TEST(Pdu, GetBindingOutsideTheListLeavesTheBindingAlone) {
  Pdu pdu = threeBindings();
  VarBind out = named("9.9");
  // -1 is below the range, 3 equals the count, and 100 is far past it. Each call returns false
  // without writing to out.
  for (int32_t index : {-1, 3, 100}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(pdu.getBinding(out, index));
    EXPECT_EQ(out.getName(), "9.9");
  }
}

TEST(Pdu, DeleteBindingMovesTheLaterOnesDown) {
  Pdu pdu = threeBindings();
  // Valid indexes run from 0 to count-1, so -1 and 3 are rejected. A successful delete closes the
  // gap by moving later bindings down one place.
  EXPECT_FALSE(pdu.deleteBinding(-1));
  EXPECT_FALSE(pdu.deleteBinding(3));
  EXPECT_TRUE(pdu.deleteBinding(0));
  EXPECT_EQ(names(pdu), (std::vector<std::string>{"1.2", "1.3"}));
  EXPECT_TRUE(pdu.deleteBinding(1));
  EXPECT_EQ(names(pdu), (std::vector<std::string>{"1.2"}));
}

TEST(Pdu, TrimBindingsDropsTheLastOnes) {
  Pdu pdu = threeBindings();
  // trimBindings(n) removes the last n bindings. Only 0..count is accepted, so -1 and 4 fail on
  // three bindings, and 0 is a successful no-op.
  EXPECT_FALSE(pdu.trimBindings(-1));
  EXPECT_FALSE(pdu.trimBindings(4));
  EXPECT_TRUE(pdu.trimBindings(0));
  EXPECT_EQ(pdu.bindingCount(), 3u);
  EXPECT_TRUE(pdu.trimBindings(2));
  EXPECT_EQ(names(pdu), (std::vector<std::string>{"1.1"}));
  EXPECT_TRUE(pdu.trimBindings(1));
  EXPECT_EQ(pdu.bindingCount(), 0u);
}

// Sets every field to a value that differs from the default. A field that copying misses then
// shows up in expectSameFields.
Pdu fullPdu() {
  Pdu pdu = threeBindings();
  pdu.setPduType(0xA7);
  pdu.setRequestId(1234);
  pdu.setErrorStatus(5);
  pdu.setErrorIndex(2);
  pdu.setNotifyTimestamp(TimeTicks(777));
  pdu.setNotifyId(Oid("1.3.6.1.6.3.1.1.5.4"));
  pdu.setNotifyEnterprise(Oid("1.3.6.1.4.1.99"));
  EXPECT_TRUE(pdu.setV1AgentAddress(IpAddress("10.0.0.1")));
  pdu.setSecurityLevel(3);
  pdu.setMessageId(88);
  pdu.setMaxSizeScopedPdu(1500);
  EXPECT_TRUE(pdu.setContextName("ctx"));
  EXPECT_TRUE(pdu.setContextEngineId(OctetStr("engine")));
  return pdu;
}

// Compares every field set by fullPdu, the agent address text and the three binding names in
// order.
void expectSameFields(Pdu& copy) {
  EXPECT_TRUE(copy.isValid());
  EXPECT_EQ(copy.pduType(), 0xA7);
  EXPECT_EQ(copy.requestId(), 1234);
  EXPECT_EQ(copy.errorStatus(), 5);
  EXPECT_EQ(copy.errorIndex(), 2);
  EXPECT_EQ(copy.notifyTimestamp().number(), 777u);
  EXPECT_EQ(copy.notifyId(), "1.3.6.1.6.3.1.1.5.4");
  EXPECT_EQ(copy.notifyEnterprise(), "1.3.6.1.4.1.99");
  GenAddress address;
  ASSERT_TRUE(copy.getV1AgentAddress(address));
  EXPECT_STREQ(address.toText(), "10.0.0.1");
  EXPECT_EQ(copy.securityLevel(), 3);
  EXPECT_EQ(copy.messageId(), 88);
  EXPECT_EQ(copy.maxSizeScopedPdu(), 1500);
  EXPECT_EQ(copy.contextName(), OctetStr("ctx"));
  EXPECT_EQ(copy.contextEngineId(), OctetStr("engine"));
  EXPECT_EQ(names(copy), (std::vector<std::string>{"1.1", "1.2", "1.3"}));
}

TEST(Pdu, AssignCopiesEveryFieldAndTheBindings) {
  Pdu source = fullPdu();
  Pdu copy;
  // This binding must disappear: assign replaces the list rather than appending to it.
  copy.addBinding(named("2.2"));  // replaced by the copy
  copy.assign(source);
  expectSameFields(copy);

  Pdu constructed(source);
  expectSameFields(constructed);

  // Deep copies: changing the source leaves the copy alone.
  ASSERT_TRUE(source.deleteBinding(0));
  // The copy still has three bindings after the source loses one, so the two do not share storage.
  EXPECT_EQ(copy.bindingCount(), 3u);

  // Self-assignment must leave every field and binding intact.
  copy.assign(copy);
  expectSameFields(copy);
}

TEST(Pdu, AssignWithoutAgentAddressClearsTheFlag) {
  Pdu copy = fullPdu();
  // An agent address is copied as present or absent, so assigning from a Pdu without one clears
  // the flag.
  copy.assign(Pdu());
  GenAddress address;
  EXPECT_FALSE(copy.getV1AgentAddress(address));
  EXPECT_EQ(copy.bindingCount(), 0u);
}

// Assigning into an empty Pdu allocates exactly as many slots as the source has bindings (3). The
// next add then doubles that to 6.
TEST(Pdu, AssignAllocatesExactlyTheNeededSlots) {
  Pdu copy;
  copy.assign(threeBindings());
  EXPECT_EQ(copy.capacity(), 3u);
  copy.addBinding(named("1.4"));
  EXPECT_EQ(copy.capacity(), 6u);

  // A large enough array is kept.
  Pdu big;
  for (int i = 0; i < 10; ++i) {
    big.addBinding(named("1.5"));
  }
  // Ten bindings gave a 25-slot array. That array is big enough for three, so it is kept rather
  // than shrunk.
  big.assign(threeBindings());
  EXPECT_EQ(big.capacity(), 25u);
  EXPECT_EQ(big.bindingCount(), 3u);
}

// clear() must return every field to the constructor's values, including security level 1 and
// empty context strings.
TEST(Pdu, ClearRestoresTheInitialFields) {
  Pdu pdu = fullPdu();
  pdu.clear();
  EXPECT_TRUE(pdu.isValid());
  EXPECT_EQ(pdu.bindingCount(), 0u);
  EXPECT_EQ(pdu.pduType(), 0);
  EXPECT_EQ(pdu.requestId(), 0);
  EXPECT_EQ(pdu.errorStatus(), 0);
  EXPECT_EQ(pdu.errorIndex(), 0);
  EXPECT_EQ(pdu.notifyTimestamp().number(), 0u);
  EXPECT_FALSE(pdu.notifyId().isValid());
  EXPECT_FALSE(pdu.notifyEnterprise().isValid());
  GenAddress address;
  EXPECT_FALSE(pdu.getV1AgentAddress(address));
  EXPECT_EQ(pdu.securityLevel(), 1);
  EXPECT_EQ(pdu.messageId(), 0);
  EXPECT_EQ(pdu.maxSizeScopedPdu(), 0);
  EXPECT_EQ(pdu.contextName().byteCount(), 0u);
  EXPECT_EQ(pdu.contextEngineId().byteCount(), 0u);
}

TEST(Pdu, AgentAddressIsSetOnlyWhenValid) {
  Pdu pdu;
  // A default GenAddress is not valid and is refused. The getter then still reports no address and
  // leaves out untouched.
  EXPECT_FALSE(pdu.setV1AgentAddress(GenAddress()));
  GenAddress out;
  EXPECT_FALSE(pdu.getV1AgentAddress(out));
  EXPECT_FALSE(out.isValid());  // untouched

  EXPECT_TRUE(pdu.setV1AgentAddress(IpAddress("192.168.1.2")));
  ASSERT_TRUE(pdu.getV1AgentAddress(out));
  EXPECT_STREQ(out.toText(), "192.168.1.2");
}

TEST(Pdu, ContextSettersReportValidity) {
  Pdu pdu;
  EXPECT_TRUE(pdu.setContextName(OctetStr("ctx")));
  OctetStr broken("x");
  broken.assignFrom(SnmpInt32(1));
  // The setters return false on a string that is not valid and keep the earlier value.
  EXPECT_FALSE(pdu.setContextName(broken));
  EXPECT_EQ(pdu.contextName(), OctetStr("ctx"));  // a string not valid is not taken
  EXPECT_FALSE(pdu.setContextEngineId(broken));
}

// One table row: the Pdu contents to build and the scopedPduSizeEstimate expected for them.
struct EstimateCase {
  const char* name;
  uint32_t bindings;  // each 1.3.6.1.2.1.1.1.0 without value: 16 octets
  int32_t requestId;
  const char* contextName;
  const char* contextEngineId;
  int32_t securityLevel;
  int32_t estimate;
};

TEST(Pdu, ScopedPduSizeEstimate) {
  const EstimateCase cases[] = {
      // 2 + (4 + 3 + 3) = 12, + 2 = 14, + 0 + 0 + 8.
      {"empty", 0, 0, "", "", 1, 22},
      {"empty, authPriv", 0, 0, "", "", 3, 36},  // 32 + 4
      // 16 + 2, + 4 + 3 + 3, + 2 = 30, + 3 + 5 + 8.
      {"one binding", 1, 1000, "ctx", "12345", 2, 46},
      {"one binding, authPriv", 1, 1000, "ctx", "12345", 3, 52},  // 48 + 4
      // 128 + 3, + 10 = 141, + 3, + 8: the list header grows past 127.
      {"eight bindings", 8, 0, "", "", 1, 152},
      {"eight bindings, authPriv", 8, 0, "", "", 3, 164},  // 160 + 4
      {"request ID 5", 0, 5, "", "", 1, 21},
  };
  // Each case starts from a fresh Pdu, so nothing carries over between rows.
  for (const EstimateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pdu pdu;
    for (uint32_t i = 0; i < c.bindings; ++i) {
      // The same name is added repeatedly, and the estimate counts every copy.
      pdu.addBinding(named("1.3.6.1.2.1.1.1.0"));
    }
    pdu.setRequestId(c.requestId);
    EXPECT_TRUE(pdu.setContextName(c.contextName));
    EXPECT_TRUE(pdu.setContextEngineId(OctetStr(c.contextEngineId)));
    // The level-3 rows expect the lower-level estimate rounded up to a multiple of 16, plus 4: 22
    // gives 32+4=36, 46 gives 48+4=52, and 152 gives 160+4=164.
    pdu.setSecurityLevel(c.securityLevel);
    EXPECT_EQ(pdu.scopedPduSizeEstimate(), c.estimate);
  }
}

// Each type in requests is answered only by 0xA2 or 0xA8, and the listed reply types are rejected.
// Every type in others, including 0 and 21, has no reply type at all.
TEST(IsReplyTypeFor, RequestsAnsweredByResponseOrReport) {
  const uint16_t requests[] = {0xA0, 0xA1, 0xA3, 0xA5, 0xA6};
  const uint16_t others[] = {0, 0xA2, 0xA4, 0xA7, 0xA8, 21};
  for (uint16_t request : requests) {
    SCOPED_TRACE(request);
    EXPECT_TRUE(isReplyTypeFor(request, 0xA2));
    EXPECT_TRUE(isReplyTypeFor(request, 0xA8));
    for (uint16_t reply : {0xA0, 0xA1, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0}) {
      EXPECT_FALSE(isReplyTypeFor(request, static_cast<uint16_t>(reply)));
    }
  }
  for (uint16_t request : others) {
    SCOPED_TRACE(request);
    EXPECT_FALSE(isReplyTypeFor(request, 0xA2));
    EXPECT_FALSE(isReplyTypeFor(request, 0xA8));
  }
}

}  // namespace
