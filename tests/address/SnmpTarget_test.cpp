/*
 * Checks the three SNMP target classes: the plain SnmpTarget, the community-based CTarget and the
 * user-based UTarget. Each test builds a target from an address and then changes it through
 * setters, reset, copying or assignment. It then reads the result back through the single getters,
 * the bulk getters getCommunityParams and getUserParams, and equals. The tests pin down the
 * defaults: timeout 100, retries 1 and version1, or version3 for UTarget. They also check that an
 * invalid target's bulk getter returns false with every output left as it was. Tests that use a
 * host name construct a FakeResolver first.
 */
#include "address/SnmpTarget.h"

#include <gtest/gtest.h>

#include <string>

#include "FakeResolver.h"
#include "address/GenAddress.h"
#include "address/IpAddress.h"
#include "address/UdpAddress.h"
#include "smi/OctetStr.h"

using namespace tovarin;

namespace {

// Copies exactly byteCount bytes into the string, so embedded zero bytes survive and no terminator
// is needed; comparisons can then show a community or name as text.
std::string textOf(const OctetStr& value) {
  return std::string(reinterpret_cast<const char*>(value.bytes()), value.byteCount());
}

TEST(SnmpTarget, DefaultsAreInvalidV1WithOneSecondAndOneRetry) {
  SnmpTarget target;
  EXPECT_FALSE(target.isValid());
  EXPECT_EQ(target.kind(), TargetKind::GenericTarget);
  EXPECT_EQ(target.timeout(), 100);
  EXPECT_EQ(target.retries(), 1);
  EXPECT_EQ(target.version(), version1);
  GenAddress address(UdpAddress("10.0.0.9/9"));
  EXPECT_FALSE(target.getAddress(address));
  EXPECT_STREQ(address.toText(), "10.0.0.9/9") << "nothing is copied from an invalid target";
}

TEST(CTarget, NewTargetCarriesTheDefaultCommunities) {
  CTarget target(UdpAddress("10.0.0.1/161"));
  ASSERT_TRUE(target.isValid());
  EXPECT_EQ(target.kind(), TargetKind::CommunityTarget);
  EXPECT_EQ(target.version(), version1);
  EXPECT_EQ(target.timeout(), 100);
  EXPECT_EQ(target.retries(), 1);

  // The outputs start at values unlike the target's (timeout 0, retries 0, version3), so each
  // check below proves that getCommunityParams wrote that output.
  OctetStr read;
  OctetStr write;
  GenAddress address;
  int32_t timeout = 0;
  int32_t retries = 0;
  SnmpVersion version = version3;
  ASSERT_TRUE(target.getCommunityParams(read, write, address, timeout, retries, version));
  EXPECT_EQ(textOf(read), "vertil");
  EXPECT_EQ(textOf(write), "vertil");
  EXPECT_STREQ(address.toText(), "10.0.0.1/161");
  EXPECT_EQ(address.kind(), AddressKind::Udp);
  EXPECT_EQ(timeout, 100);
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(version, version1);

  // A CTarget built without an address is invalid yet already holds the default community, so the
  // default comes from construction and not from setting an address.
  CTarget empty;
  EXPECT_FALSE(empty.isValid());
  EXPECT_EQ(empty.kind(), TargetKind::CommunityTarget);
  EXPECT_EQ(textOf(empty.readCommunity()), "vertil");
}

TEST(CTarget, InvalidAddressMakesAnInvalidTargetThatFillsNothing) {
  FakeResolver resolver;
  CTarget target(UdpAddress("no-such-host/161"));
  EXPECT_FALSE(target.isValid());
  OctetStr read("before");
  OctetStr write("before");
  GenAddress address(IpAddress("10.0.0.1"));
  int32_t timeout = -7;
  int32_t retries = -7;
  SnmpVersion version = version2c;
  EXPECT_FALSE(target.getCommunityParams(read, write, address, timeout, retries, version));
  EXPECT_EQ(textOf(read), "before");
  EXPECT_EQ(textOf(write), "before");
  EXPECT_STREQ(address.toText(), "10.0.0.1");
  EXPECT_EQ(timeout, -7);
  EXPECT_EQ(retries, -7);
  EXPECT_EQ(version, version2c);
}

// Each setter changes only its own field: after setReadCommunity the write community keeps its
// default. A write community with a zero byte in the middle keeps all three bytes, so the OctetStr
// is taken by its length and not as a C string.
TEST(CTarget, SettersReplaceOneFieldEach) {
  CTarget target(IpAddress("10.0.0.1"));
  target.setVersion(version2c);
  target.setRetries(0);
  target.setTimeout(500);
  target.setReadCommunity("public");
  EXPECT_EQ(target.version(), version2c);
  EXPECT_EQ(target.retries(), 0);
  EXPECT_EQ(target.timeout(), 500);
  EXPECT_EQ(textOf(target.readCommunity()), "public");
  EXPECT_EQ(textOf(target.writeCommunity()), "vertil");
  const uint8_t binary[] = {'a', 0, 'b'};
  target.setWriteCommunity(OctetStr(binary, sizeof binary));
  EXPECT_EQ(target.writeCommunity().byteCount(), 3u);
  EXPECT_EQ(textOf(target.readCommunity()), "public");
  EXPECT_TRUE(target.isValid());
}

// reset returns version, timeout and retries to the constructor defaults, but it empties both
// communities instead of restoring them. It also clears the address, so the target stays invalid
// until setAddress gives it a valid one again.
TEST(CTarget, ResetEmptiesTheCommunities) {
  CTarget target(UdpAddress("10.0.0.1/161"));
  target.setVersion(version2c);
  target.setTimeout(300);
  target.setRetries(4);
  target.reset();
  EXPECT_FALSE(target.isValid());
  EXPECT_EQ(target.kind(), TargetKind::CommunityTarget);
  EXPECT_EQ(target.version(), version1);
  EXPECT_EQ(target.timeout(), 100);
  EXPECT_EQ(target.retries(), 1);
  EXPECT_EQ(target.readCommunity().byteCount(), 0u);
  EXPECT_EQ(target.writeCommunity().byteCount(), 0u);
  GenAddress address;
  EXPECT_FALSE(target.getAddress(address));

  EXPECT_TRUE(target.setAddress(UdpAddress("10.0.0.2/161")));
  EXPECT_TRUE(target.isValid());
}

// copy() returns the CTarget itself behind an SnmpTarget pointer, so kind() still says
// CommunityTarget and the static_cast back to CTarget is sound. Changing the original afterwards
// must not reach either copy.
TEST(CTarget, CopiesKeepKindAndContents) {
  CTarget original(UdpAddress("10.0.0.1/161"));
  original.setReadCommunity("public");
  original.setVersion(version2c);
  original.setTimeout(250);
  original.setRetries(3);

  CTarget copied(original);
  EXPECT_EQ(copied.kind(), TargetKind::CommunityTarget);
  EXPECT_TRUE(copied.equals(original));
  EXPECT_EQ(textOf(copied.readCommunity()), "public");
  EXPECT_TRUE(copied.isValid());

  std::unique_ptr<SnmpTarget> heapCopy = original.copy();
  ASSERT_NE(heapCopy, nullptr);
  EXPECT_EQ(heapCopy->kind(), TargetKind::CommunityTarget);
  EXPECT_EQ(textOf(static_cast<CTarget&>(*heapCopy).readCommunity()), "public");
  EXPECT_EQ(heapCopy->timeout(), 250);
  EXPECT_EQ(heapCopy->retries(), 3);
  EXPECT_EQ(heapCopy->version(), version2c);

  original.setReadCommunity("changed");
  EXPECT_EQ(textOf(copied.readCommunity()), "public") << "copies are deep";
}

// copy() of a plain SnmpTarget yields a generic target and no CTarget. Copy-constructing an
// SnmpTarget from a CTarget reference keeps only the base part, so the kind drops to
// GenericTarget.
TEST(SnmpTarget, PlainCopyIsGenericWithoutCredentials) {
  SnmpTarget plain(UdpAddress("10.0.0.1/161"));
  plain.setTimeout(42);
  std::unique_ptr<SnmpTarget> heapCopy = plain.copy();
  ASSERT_NE(heapCopy, nullptr);
  EXPECT_EQ(heapCopy->kind(), TargetKind::GenericTarget);
  EXPECT_TRUE(heapCopy->isValid());
  EXPECT_EQ(heapCopy->timeout(), 42);
  EXPECT_EQ(dynamic_cast<CTarget*>(heapCopy.get()), nullptr);

  CTarget community(UdpAddress("10.0.0.1/161"));
  SnmpTarget sliced(static_cast<const SnmpTarget&>(community));
  EXPECT_EQ(sliced.kind(), TargetKind::GenericTarget);
}

// A new UTarget has version3, security name initial, model 3 and an empty engine id. The IPv6
// address comes back from getUserParams in the full-width bracketed form. A default UTarget has no
// address, so its getUserParams returns false.
TEST(UTarget, NewTargetIsVersion3WithTheInitialUser) {
  UTarget target(UdpAddress("[::1]:161"));
  ASSERT_TRUE(target.isValid());
  EXPECT_EQ(target.kind(), TargetKind::UserTarget);
  EXPECT_EQ(target.version(), version3);
  EXPECT_EQ(target.timeout(), 100);
  EXPECT_EQ(target.retries(), 1);
  EXPECT_EQ(target.engineId().byteCount(), 0u);

  OctetStr name;
  int32_t model = 0;
  GenAddress address;
  int32_t timeout = 0;
  int32_t retries = 0;
  SnmpVersion version = version1;
  ASSERT_TRUE(target.getUserParams(name, model, address, timeout, retries, version));
  EXPECT_EQ(textOf(name), "initial");
  EXPECT_EQ(model, 3);
  EXPECT_STREQ(address.toText(), "[0000:0000:0000:0000:0000:0000:0000:0001]/161");
  EXPECT_EQ(version, version3);

  UTarget invalid;
  EXPECT_FALSE(invalid.getUserParams(name, model, address, timeout, retries, version));
}

// setEngineId takes raw bytes by length, including a leading 0x80; the fourth byte reads back
// unchanged as 0x88.
TEST(UTarget, SettersAndEngineId) {
  UTarget target(UdpAddress("10.0.0.1/161"));
  target.setSecurityName("alice");
  target.setSecurityModel(2);
  target.setVersion(version2c);
  const uint8_t id[] = {0x80, 0x00, 0x1F, 0x88};
  target.setEngineId(OctetStr(id, sizeof id));
  EXPECT_EQ(textOf(target.securityName()), "alice");
  EXPECT_EQ(target.securityModel(), 2);
  EXPECT_EQ(target.version(), version2c);
  EXPECT_EQ(target.engineId().byteCount(), 4u);
  EXPECT_EQ(target.engineId().bytes()[3], 0x88);
}

// setAddress empties the engine id even when the new address equals the old one. It does so also
// when the new address is invalid, and in that case it returns false and leaves the target
// invalid.
TEST(UTarget, SetAddressEmptiesTheEngineIdEvenForTheSameAddress) {
  UTarget target(UdpAddress("10.0.0.1/161"));
  target.setEngineId(OctetStr("engine"));
  EXPECT_TRUE(target.setAddress(UdpAddress("10.0.0.1/161")));
  EXPECT_EQ(target.engineId().byteCount(), 0u);

  target.setEngineId(OctetStr("engine"));
  EXPECT_FALSE(target.setAddress(UdpAddress()));
  EXPECT_FALSE(target.isValid());
  EXPECT_EQ(target.engineId().byteCount(), 0u);
}

// reset restores name initial, model 3, version3 and timeout 100, and empties the engine id. It
// also clears the address, so the target is invalid but its kind stays UserTarget.
TEST(UTarget, ResetRestoresTheUserDefaults) {
  UTarget target(UdpAddress("10.0.0.1/161"));
  target.setSecurityName("alice");
  target.setSecurityModel(1);
  target.setVersion(version1);
  target.setEngineId(OctetStr("engine"));
  target.setTimeout(7);
  target.reset();
  EXPECT_FALSE(target.isValid());
  EXPECT_EQ(target.kind(), TargetKind::UserTarget);
  EXPECT_EQ(target.version(), version3);
  EXPECT_EQ(target.timeout(), 100);
  EXPECT_EQ(textOf(target.securityName()), "initial");
  EXPECT_EQ(target.securityModel(), 3);
  EXPECT_EQ(target.engineId().byteCount(), 0u);
}

// Copy construction, copy() and assignment all carry the engine id along with the security name,
// and assigning into a default UTarget makes it valid.
TEST(UTarget, CopiesKeepEngineIdAndKind) {
  UTarget original(UdpAddress("10.0.0.1/161"));
  original.setSecurityName("alice");
  original.setEngineId(OctetStr("engine"));
  UTarget copied(original);
  EXPECT_EQ(copied.kind(), TargetKind::UserTarget);
  EXPECT_EQ(textOf(copied.engineId()), "engine");
  EXPECT_TRUE(copied.equals(original));

  std::unique_ptr<SnmpTarget> heapCopy = original.copy();
  ASSERT_NE(heapCopy, nullptr);
  auto& user = static_cast<UTarget&>(*heapCopy);
  EXPECT_EQ(user.kind(), TargetKind::UserTarget);
  EXPECT_EQ(textOf(user.securityName()), "alice");
  EXPECT_EQ(textOf(user.engineId()), "engine");

  UTarget assigned;
  assigned = original;
  EXPECT_TRUE(assigned.isValid());
  EXPECT_EQ(textOf(assigned.engineId()), "engine");
}

// equals compares security name and model and the base fields, but not the engine id. Targets
// differing only in the engine id are equal, while ports 161 and 162 on the same host make them
// differ.
TEST(UTarget, EqualityIgnoresOnlyTheEngineId) {
  UTarget base(UdpAddress("10.0.0.1/161"));
  UTarget other(base);
  other.setEngineId(OctetStr("different"));
  EXPECT_TRUE(base.equals(other));

  UTarget renamed(base);
  renamed.setSecurityName("bob");
  EXPECT_FALSE(base.equals(renamed));

  UTarget remodelled(base);
  remodelled.setSecurityModel(2);
  EXPECT_FALSE(base.equals(remodelled));

  UTarget moved(base);
  EXPECT_TRUE(moved.setAddress(UdpAddress("10.0.0.1/162")));
  EXPECT_FALSE(base.equals(moved));
}

// The two constructor texts differ only in ':' versus '/', and the targets compare equal. Changing
// retries, timeout or version in turn makes them unequal, and each is restored before the next
// change so that only one field differs at a time.
TEST(SnmpTarget, BaseEqualityComparesAddressVersionTimeoutAndRetries) {
  CTarget first(UdpAddress("10.0.0.1:161"));
  CTarget second(UdpAddress("10.0.0.1/161"));  // prints the same
  EXPECT_TRUE(first.equals(second));
  second.setRetries(2);
  EXPECT_FALSE(first.equals(second));
  second.setRetries(1);
  second.setTimeout(200);
  EXPECT_FALSE(first.equals(second));
  second.setTimeout(100);
  second.setVersion(version2c);
  EXPECT_FALSE(first.equals(second));
  second.setVersion(version1);
  second.setReadCommunity("other");
  EXPECT_TRUE(first.equals(second)) << "communities take no part";
}

}  // namespace
