/*
 * Exercises the typed collections through append, get, assign, count and clear. Objects go in by
 * append and come out through get, either copied into the caller's object or as a newly allocated
 * clone, and the checks show that neither side shares storage with the other. An index outside the
 * collection returns StatusError and leaves the output empty rather than holding an earlier value.
 */
#include "session/ObjectCollection.h"

#include <gtest/gtest.h>

#include <string>

#include "address/IpAddress.h"
#include "address/UdpAddress.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

TEST(ObjectCollection, AppendsClonesAndHandsOutCopies) {
  OidCollection ids;
  Oid original("1.3.6.1.2.1.1.3.0");
  ASSERT_EQ(ids.append(original), StatusSuccess);
  original = Oid("1.3.6.1.9");  // the collection keeps its own clone
  Oid out;
  ASSERT_EQ(ids.get(0, out), StatusSuccess);
  EXPECT_EQ(out, "1.3.6.1.2.1.1.3.0");
  out = Oid("1.2");  // and the copy handed out is the caller's
  ASSERT_EQ(ids.get(0, out), StatusSuccess);
  EXPECT_EQ(out, "1.3.6.1.2.1.1.3.0");
}

TEST(ObjectCollection, IndexOutsideTheCollectionFails) {
  AddressCollection addresses;
  ASSERT_EQ(addresses.append(GenAddress(UdpAddress("10.0.0.1/162"))), StatusSuccess);
  // -1 is below zero, 1 equals the count of the single entry, and 25 is far past it; all three
  // must fail.
  for (int32_t index : {-1, 1, 25}) {
    SCOPED_TRACE(index);
    GenAddress out(IpAddress("10.9.9.9"));
    EXPECT_EQ(addresses.get(index, out), StatusError);
    EXPECT_FALSE(out.isValid()) << "no stale address for an index outside the collection";
    // The clone overload must leave the pointer null on failure, so a failed get yields no object
    // at all.
    std::unique_ptr<GenAddress> clone;
    EXPECT_EQ(addresses.get(index, clone), StatusError);
    EXPECT_EQ(clone, nullptr);
  }
  OidCollection ids;
  Oid untouched("1.3.6");
  // An empty collection has no index 0.
  EXPECT_EQ(ids.get(0, untouched), StatusError);
}

TEST(ObjectCollection, TargetsKeepTheirClass) {
  CTarget community{IpAddress("127.0.0.1")};
  community.setReadCommunity("secret");
  UTarget user{UdpAddress("127.0.0.1/1162")};
  user.setSecurityName("alice");
  TargetCollection targets;
  ASSERT_EQ(targets.append(community), StatusSuccess);
  ASSERT_EQ(targets.append(user), StatusSuccess);

  std::unique_ptr<SnmpTarget> first;
  std::unique_ptr<SnmpTarget> second;
  ASSERT_EQ(targets.get(0, first), StatusSuccess);
  ASSERT_EQ(targets.get(1, second), StatusSuccess);
  // Checking kind() first is what justifies the static_casts below; a stored object of the wrong
  // class fails here instead of being cast.
  ASSERT_EQ(first->kind(), TargetKind::CommunityTarget);
  ASSERT_EQ(second->kind(), TargetKind::UserTarget);
  EXPECT_EQ(static_cast<CTarget&>(*first).readCommunity(), OctetStr("secret"));
  EXPECT_EQ(static_cast<UTarget&>(*second).securityName(), OctetStr("alice"));
}

TEST(ObjectCollection, AssignmentReplacesTheContentsBeyondOneBlock) {
  OidCollection source;
  for (uint32_t i = 0; i < 60; ++i) {  // more than two blocks of 25
    const uint32_t arcs[] = {1, 3, 6, i};
    ASSERT_EQ(source.append(Oid(arcs, 4)), StatusSuccess);
  }
  OidCollection target;
  ASSERT_EQ(target.append(Oid("2.5")), StatusSuccess);
  // assign replaces rather than appends: the single "2.5" entry is gone, so the count is 60, not
  // 61.
  ASSERT_EQ(target.assign(source), StatusSuccess);
  ASSERT_EQ(target.count(), 60);
  Oid out;
  ASSERT_EQ(target.get(59, out), StatusSuccess);
  EXPECT_EQ(out, "1.3.6.59");
  ASSERT_EQ(target.assign(target), StatusSuccess);  // itself: unchanged
  EXPECT_EQ(target.count(), 60);
  // Clearing the copy leaves the source at 60, so assign gave the target its own entries.
  target.clear();
  EXPECT_EQ(target.count(), 0);
  EXPECT_EQ(source.count(), 60);
}

}  // namespace
