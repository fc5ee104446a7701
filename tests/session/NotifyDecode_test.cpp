// The listener's decoding of one received datagram, without a socket
// (CNotifyEventQueue::decodeNotification): the sender target it derives and
// the datagrams it refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "address/GenAddress.h"
#include "address/IpAddress.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "codec/SnmpPacket.h"
#include "session/CNotifyEventQueue.h"
#include "base/StatusCode.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"

using namespace tovarin;

namespace {

using Bytes = std::vector<uint8_t>;

// The wire form comes from SnmpPacket built with the given community and message version. A failed
// build is recorded as a test failure, but the bytes are still copied out and returned, so the
// caller carries on with them.
Bytes encode(const Pdu& pdu, const char* community, int32_t version) {
  SnmpPacket packet;
  EXPECT_EQ(packet.buildFromPdu(pdu, OctetStr(community), version), 0);
  return Bytes(packet.bytes(), packet.bytes() + packet.length());
}

Pdu notification(uint16_t type, const char* id) {
  Pdu pdu;
  pdu.setPduType(type);
  pdu.setRequestId(77);
  pdu.setNotifyId(Oid(id));
  pdu.setNotifyTimestamp(TimeTicks(1234));
  if (type == 0xA4) {
    pdu.setNotifyEnterprise(Oid("1.3.6.1.4.1.99"));
    EXPECT_TRUE(pdu.setV1AgentAddress(GenAddress(IpAddress("192.0.2.7"))));
  }
  VarBind name(Oid("1.3.6.1.2.1.1.5.0"));
  name.setValue(OctetStr("host"));
  pdu.addBinding(name);
  return pdu;
}

// Each case is encoded with community "secret". The decoded sender must be a community target of
// the same version whose read and write communities both equal that community. The PDU must keep
// its type, ID and single binding.
TEST(NotifyDecodeTest, CommunityNotificationsGiveTheirSenderAndFields) {
  const struct {
    const char* name;
    uint16_t type;
    int32_t version;
    const char* id;
  } cases[] = {
      {"v1 trap", 0xA4, 0, "1.3.6.1.4.1.99.0.17"},
      {"v2c trap", 0xA7, 1, "1.3.6.1.6.3.1.1.5.1"},
      {"v2c inform", 0xA6, 1, "1.3.6.1.4.1.99.0.1"},
  };
  const UdpAddress from("127.0.0.1/16200");
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // Versions 0 and 1 are paired with the v1 and v2c cases. They are cast to SnmpVersion below,
    // so the message version and the sender's version are compared number for number.
    const Bytes datagram = encode(notification(entry.type, entry.id), "secret", entry.version);
    Pdu pdu;
    std::unique_ptr<SnmpTarget> sender;
    ASSERT_EQ(CNotifyEventQueue::decodeNotification(datagram.data(), datagram.size(), from, nullptr,
                                                    pdu, sender),
              StatusSuccess);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->version(), static_cast<SnmpVersion>(entry.version));
    // dynamic_cast yields null for any other target kind, so the ASSERT below stops that case
    // instead of dereferencing a wrong type.
    auto* community = dynamic_cast<CTarget*>(sender.get());
    ASSERT_NE(community, nullptr);
    EXPECT_EQ(community->readCommunity(), OctetStr("secret"));
    EXPECT_EQ(community->writeCommunity(), OctetStr("secret"));
    EXPECT_EQ(pdu.pduType(), entry.type);
    EXPECT_EQ(pdu.notifyId(), Oid(entry.id));
    EXPECT_EQ(pdu.bindingCount(), 1u);
  }
}

TEST(NotifyDecodeTest, RefusesWhatDoesNotDecode) {
  // Starts as a valid v2c trap and is padded with zeros to 4097 octets. Its first 20 octets then
  // form the "cut short" case, so both cases begin as a real message.
  Bytes tooLong = encode(notification(0xA7, "1.3.6.1.6.3.1.1.5.1"), "public", 1);
  tooLong.resize(4097, 0);
  const struct {
    const char* name;
    Bytes datagram;
  } cases[] = {
      {"empty", {}},
      {"garbage", {0x30, 0x03, 0x02, 0x01}},
      {"4097 octets", tooLong},
      {"v2c message cut short", Bytes(tooLong.begin(), tooLong.begin() + 20)},
      // A v3 message with no v3 layer installed goes to the v1/v2c decoder.
      {"v3 header", {0x30, 0x0B, 0x02, 0x01, 0x03, 0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    Pdu pdu;
    // sender starts non-null on purpose: the check below proves the decoder resets it on refusal
    // rather than leaving it untouched.
    std::unique_ptr<SnmpTarget> sender = std::make_unique<SnmpTarget>();
    EXPECT_EQ(
        CNotifyEventQueue::decodeNotification(entry.datagram.data(), entry.datagram.size(),
                                              UdpAddress("[::1]/16200"), nullptr, pdu, sender),
        StatusError);
    EXPECT_EQ(sender, nullptr);
  }
}

}  // namespace
