/*
 * Checks how NotifyRegistration::matches decides whether a notification with a given id, from a
 * given sender target, passes a registration's id and target filters. Each test fills the
 * registration's ids or targets collection through append, then calls matches with an id and a
 * sender built the way a listener describes one. Target filtering compares the address and the
 * credentials, while id filtering wants an exact match. Empty filters let everything through. The
 * last test adds a v3 security-level floor that exists only while an MPv3 instance with configured
 * users is alive.
 */
#include "session/NotifyRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "address/IpAddress.h"
#include "address/UdpAddress.h"
#include "base/StatusCode.h"
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"

using namespace tovarin;

namespace {

// A sender as the listener describes it: a community target for v1/v2c, a
// user target for v3, always with the UDP address the datagram came from.
std::unique_ptr<SnmpTarget> communitySender(const char* address, SnmpVersion version,
                                            const char* community) {
  // The sender sets both read and write community to the same string, so the result does not
  // depend on which one matches reads from the sender.
  auto target = std::make_unique<CTarget>(UdpAddress(address));
  target->setVersion(version);
  target->setReadCommunity(community);
  target->setWriteCommunity(community);
  return target;
}

// The security model defaults to 3. The "other model" case passes 2 to show that the model is
// compared as well as the name.
std::unique_ptr<SnmpTarget> userSender(const char* address, SnmpVersion version, const char* name,
                                       int32_t model = 3) {
  auto target = std::make_unique<UTarget>(UdpAddress(address));
  target->setVersion(version);
  target->setSecurityName(name);
  target->setSecurityModel(model);
  return target;
}

// These take a plain Address, so a case can register either an IpAddress (any port) or a
// UdpAddress (exact port). Only the read community is set, so that is the value compared against
// the sender's community.
std::unique_ptr<SnmpTarget> registeredCommunity(const Address& address, SnmpVersion version,
                                                const char* community) {
  auto target = std::make_unique<CTarget>(address);
  target->setVersion(version);
  target->setReadCommunity(community);
  return target;
}

std::unique_ptr<SnmpTarget> registeredUser(const Address& address, SnmpVersion version,
                                           const char* name, int32_t model = 3) {
  auto target = std::make_unique<UTarget>(address);
  target->setVersion(version);
  target->setSecurityName(name);
  target->setSecurityModel(model);
  return target;
}

// The targets are held by unique_ptr so that each case owns its own objects and the table can mix
// CTarget, UTarget and a bare SnmpTarget.
struct TargetCase {
  const char* name;
  std::unique_ptr<SnmpTarget> registered;
  std::unique_ptr<SnmpTarget> sender;
  bool accepted;
};

TEST(NotifyRegistration, TargetFilterComparesAddressAndCredentials) {
  const IpAddress loopback("127.0.0.1");
  // With a port, the registered address only accepts senders whose datagrams came from port 1162.
  const UdpAddress loopbackPort("127.0.0.1/1162");
  std::vector<TargetCase> cases;
  cases.push_back({"plain IP matches any port, same community",
                   registeredCommunity(loopback, version2c, "public"),
                   communitySender("127.0.0.1/40000", version2c, "public"), true});
  cases.push_back({"other community", registeredCommunity(loopback, version2c, "public"),
                   communitySender("127.0.0.1/40000", version2c, "private"), false});
  // The registration is v2c and the sender is v1, yet the case passes. With community targets on
  // both sides, the communities alone decide.
  cases.push_back({"communities decide without a version check",
                   registeredCommunity(loopback, version2c, "public"),
                   communitySender("127.0.0.1/40000", version1, "public"), true});
  cases.push_back({"other IP", registeredCommunity(loopback, version2c, "public"),
                   communitySender("127.0.0.2/40000", version2c, "public"), false});
  cases.push_back({"UDP address needs the same port",
                   registeredCommunity(loopbackPort, version2c, "public"),
                   communitySender("127.0.0.1/40000", version2c, "public"), false});
  cases.push_back({"UDP address with the same port",
                   registeredCommunity(loopbackPort, version2c, "public"),
                   communitySender("127.0.0.1/1162", version2c, "public"), true});
  cases.push_back({"IPv6 plain address", registeredCommunity(IpAddress("::1"), version2c, "p"),
                   communitySender("[::1]/5000", version2c, "p"), true});
  cases.push_back({"user and user: same name and model",
                   registeredUser(loopback, version3, "alice"),
                   userSender("127.0.0.1/5000", version3, "alice"), true});
  cases.push_back({"user and user: other name", registeredUser(loopback, version3, "alice"),
                   userSender("127.0.0.1/5000", version3, "bob"), false});
  cases.push_back({"user and user: other model", registeredUser(loopback, version3, "alice", 3),
                   userSender("127.0.0.1/5000", version3, "alice", 2), false});
  cases.push_back({"user sender, community registered: name is the community",
                   registeredCommunity(loopback, version3, "alice"),
                   userSender("127.0.0.1/5000", version3, "alice"), true});
  // Across target kinds, the community and the security name stand for each other only when the
  // versions agree. Here v2c against v3 is rejected even though the strings match.
  cases.push_back({"user sender, community registered: versions differ",
                   registeredCommunity(loopback, version2c, "alice"),
                   userSender("127.0.0.1/5000", version3, "alice"), false});
  cases.push_back({"community sender, user registered: community is the name",
                   registeredUser(loopback, version2c, "public", 2),
                   communitySender("127.0.0.1/5000", version2c, "public"), true});
  cases.push_back({"community sender, user registered: versions differ",
                   registeredUser(loopback, version1, "public", 1),
                   communitySender("127.0.0.1/5000", version2c, "public"), false});
  cases.push_back({"empty sender (failed receive) never passes a target filter",
                   registeredCommunity(loopback, version2c, "public"),
                   std::make_unique<SnmpTarget>(), false});
  // append still succeeds for an unparseable address, as the ASSERT below requires. matches then
  // has no usable address and rejects the sender.
  cases.push_back({"registered target without address is skipped",
                   registeredCommunity(IpAddress("not an address"), version2c, "public"),
                   communitySender("127.0.0.1/5000", version2c, "public"), false});

  // No ids are registered in this test, so any id passes and only the target filter decides.
  const Oid anyId("1.3.6.1.6.3.1.1.5.1");
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh registration per case keeps the targets of earlier cases from widening the filter.
    NotifyRegistration registration;
    ASSERT_EQ(registration.targets.append(*c.registered), StatusSuccess);
    EXPECT_EQ(registration.matches(anyId, *c.sender), c.accepted);
  }
}

// The sender must fit one registered target in both address and credentials. Fitting pieces spread
// across two targets is not enough.
TEST(NotifyRegistration, AnyRegisteredTargetMaySatisfyTheFilter) {
  NotifyRegistration registration;
  ASSERT_EQ(
      registration.targets.append(*registeredCommunity(IpAddress("10.1.1.1"), version2c, "public")),
      StatusSuccess);
  ASSERT_EQ(registration.targets.append(
                *registeredCommunity(IpAddress("127.0.0.1"), version2c, "private")),
            StatusSuccess);
  const Oid id("1.3.6.1.4.1.1.0.1");
  EXPECT_TRUE(registration.matches(id, *communitySender("127.0.0.1/9", version2c, "private")));
  // Address of one target, community of the other: no single target fits.
  EXPECT_FALSE(registration.matches(id, *communitySender("127.0.0.1/9", version2c, "public")));
}

// The second id makes sure that matches checks every entry in the collection, not just the first.
TEST(NotifyRegistration, IdFilterWantsAnExactMatch) {
  NotifyRegistration registration;
  ASSERT_EQ(registration.ids.append(Oid("1.3.6.1.6.3.1.1.5.1")), StatusSuccess);
  ASSERT_EQ(registration.ids.append(Oid("1.3.6.1.4.1.99.0.7")), StatusSuccess);
  const auto sender = communitySender("127.0.0.1/9", version2c, "public");
  struct {
    const char* id;
    bool accepted;
  } cases[] = {
      {"1.3.6.1.6.3.1.1.5.1", true},    {"1.3.6.1.4.1.99.0.7", true},
      {"1.3.6.1.6.3.1.1.5.1.0", false},  // no prefix matching
      {"1.3.6.1.6.3.1.1.5", false},     {"1.3.6.1.6.3.1.1.5.2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(registration.matches(Oid(c.id), *sender), c.accepted);
  }
}

// Together with the empty-sender case above: a default SnmpTarget is rejected by a target filter
// but accepted when no filter is set. An empty Oid passes when no ids are set.
TEST(NotifyRegistration, EmptyFiltersAcceptEverything) {
  NotifyRegistration registration;
  EXPECT_TRUE(registration.matches(Oid("1.3.6.1.4.1.1"), SnmpTarget()));
  EXPECT_TRUE(registration.matches(Oid(), *communitySender("127.0.0.1/9", version1, "x")));
}

}  // namespace

namespace {

// A v3 sender passes a target filter only at its user's level or above;
// with no floor installed every level passes, and filters that name no
// target let everything through.
TEST(NotifyRegistration, V3SendersMustReachTheirUsersLevel) {
  const IpAddress loopback("127.0.0.1");
  // registeredName and sender are always the same here, so only the level and the user's
  // configuration decide. "priv" passes only at 3, "auth" at 2 or 3, and the unconfigured "other"
  // even at 1.
  const struct {
    const char* registeredName;
    const char* sender;
    int32_t level;
    bool accepted;
  } cases[] = {
      {"priv", "priv", 1, false},  {"priv", "priv", 2, false}, {"priv", "priv", 3, true},
      {"auth", "auth", 1, false},  {"auth", "auth", 2, true},  {"auth", "auth", 3, true},
      {"other", "other", 1, true},
  };
  {
  // A v3 layer with "priv" (authPriv) and "auth" (authNoPriv); other names
  // are no configured user.
  int32_t status = 0;
  // MPv3 reports failure through the status out-parameter rather than a return value, so status
  // must be checked before addUser is called. The enclosing block destroys mp before the final
  // no-layer check.
  MPv3 mp(OctetStr("TovarinFloor"), 1, status);
  ASSERT_EQ(status, MpSuccess);
  ASSERT_EQ(mp.usm()->addUser(OctetStr("priv"), authSHA, privAES128, OctetStr("authpass1"),
                              OctetStr("privpass1")),
            UsmSuccess);
  ASSERT_EQ(mp.usm()->addUser(OctetStr("auth"), authSHA, privNone, OctetStr("authpass1"),
                              OctetStr()),
            UsmSuccess);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sender) + " at level " + std::to_string(c.level));
    NotifyRegistration registration;
    ASSERT_EQ(registration.targets.append(*registeredUser(loopback, version3, c.registeredName)),
              StatusSuccess);
    const auto sender = userSender("127.0.0.1/5000", version3, c.sender);
    // The third argument is the level the message arrived at. It is compared with the level of the
    // user named by the sender.
    EXPECT_EQ(registration.matches(Oid("1.3.6.1.4.1.1"), *sender, c.level), c.accepted);
    // A registered community target naming the user holds it to its level too.
    NotifyRegistration byCommunity;
    // The registered target is a v3 community target whose community equals the sender's user
    // name. It must apply the same floor as a registered user target.
    ASSERT_EQ(byCommunity.targets.append(*registeredCommunity(loopback, version3, c.sender)),
              StatusSuccess);
    EXPECT_EQ(byCommunity.matches(Oid("1.3.6.1.4.1.1"), *sender, c.level), c.accepted);
    // A registration with no targets applies no floor, so even level 1 passes for every user.
    EXPECT_TRUE(NotifyRegistration().matches(Oid("1.3.6.1.4.1.1"), *sender, c.level));
  }
  }
  // Without a v3 layer there is no configured user: every level passes.
  NotifyRegistration registration;
  // "priv" needed level 3 above, but with mp destroyed no user is configured, so level 1 is
  // accepted.
  ASSERT_EQ(registration.targets.append(*registeredUser(loopback, version3, "priv")),
            StatusSuccess);
  EXPECT_TRUE(registration.matches(Oid("1.3.6.1.4.1.1"),
                                   *userSender("127.0.0.1/5000", version3, "priv"), 1));
}

}  // namespace
