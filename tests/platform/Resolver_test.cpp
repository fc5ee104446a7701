/*
 * Checks the IPv4 host lookup, its replaceable lookup hook, and the local host name query.
 */
#include "platform/Resolver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tovarin;

namespace {

TEST(Resolver, LocalhostGivesTheIpv4Loopback) {
  std::string dotted;
  ASSERT_TRUE(lookupIpv4Host("localhost", dotted));
  EXPECT_EQ(dotted, "127.0.0.1");
}

TEST(Resolver, NullNameFails) {
  std::string dotted = "unchanged";
  // A null name fails and leaves the output string as it was.
  EXPECT_FALSE(lookupIpv4Host(nullptr, dotted));
  EXPECT_EQ(dotted, "unchanged");
}

TEST(Resolver, NumericIpv6IsNoIpv4Host) {
  std::string dotted;
  EXPECT_FALSE(lookupIpv4Host("::1", dotted));
}

bool answerEverything(const char* name, std::string& dotted) {
  dotted = strcmp(name, "box") == 0 ? "192.0.2.1" : "192.0.2.2";
  return true;
}

TEST(Resolver, HookReplacesTheSystemUntilRemoved) {
  setHostLookupHook(answerEverything);
  std::string dotted;
  EXPECT_TRUE(lookupIpv4Host("box", dotted));
  EXPECT_EQ(dotted, "192.0.2.1");
  EXPECT_TRUE(lookupIpv4Host("localhost", dotted));
  EXPECT_EQ(dotted, "192.0.2.2");
  // Setting a null hook restores the system lookup, as the localhost answer shows.
  setHostLookupHook(nullptr);
  EXPECT_TRUE(lookupIpv4Host("localhost", dotted));
  EXPECT_EQ(dotted, "127.0.0.1");
}

TEST(Resolver, LocalHostNameIsNotEmpty) {
  std::string name;
  ASSERT_TRUE(localHostName(name));
  EXPECT_FALSE(name.empty());
  // 255 is the upper bound this test accepts for a host name.
  EXPECT_LE(name.size(), 255u);
}

}  // namespace
