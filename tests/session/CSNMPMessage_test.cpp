/*
 * Tests for CSNMPMessage, the record a session keeps for one sent request, and for sameSender. The
 * constructor takes the request id, target, request pdu, encoded message, destination, callback,
 * callback data and an optional release function for that data. accept compares an answer with the
 * stored request and its destination, replaces the stored pdu and status on success and returns
 * StatusError otherwise. notify reports the outcome through the callback at most once.
 */
#include "session/CSNMPMessage.h"

#include <gtest/gtest.h>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "base/StatusCode.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

// One binding with no value; the record gives this pdu its own request id.
Pdu requestPdu(uint16_t type) {
  Pdu pdu;
  pdu.setPduType(type);
  pdu.addBinding(VarBind(Oid("1.3.6.1.2.1.1.1.0")));
  return pdu;
}

// The answer carries the request id explicitly so it can match the 4242 that makeRecord uses.
Pdu answerPdu(uint16_t type, int32_t requestId) {
  Pdu pdu;
  pdu.setPduType(type);
  pdu.setRequestId(requestId);
  VarBind binding(Oid("1.3.6.1.2.1.1.1.0"));
  binding.setValue(OctetStr("agent"));
  pdu.addBinding(binding);
  return pdu;
}

// No callback and no data are given, so notify on these records returns 1, as the first test
// shows.
CSNMPMessage makeRecord(uint16_t type, const char* destination) {
  CTarget target{UdpAddress(destination)};
  const uint8_t message[] = {0x30, 0x00};
  return CSNMPMessage(4242, nullptr, kNoSocket, target, requestPdu(type), message, sizeof(message),
                      UdpAddress(destination), nullptr, nullptr);
}

TEST(CSNMPMessage, CopiesTheRequestWithItsOwnId) {
  CTarget target(UdpAddress("127.0.0.1/161"));
  Pdu pdu = requestPdu(kGetRequestPdu);
  pdu.setErrorStatus(3);
  pdu.setErrorIndex(4);
  const uint8_t message[] = {1, 2, 3};
  CSNMPMessage record(1234, nullptr, kNoSocket, target, pdu, message, sizeof(message),
                      UdpAddress("127.0.0.1/161"), nullptr, nullptr);
  // The id comes from the constructor argument 1234, not from the pdu, and the error status and
  // index (3 and 4) are reset to 0.
  EXPECT_EQ(record.pdu().requestId(), 1234);
  EXPECT_EQ(record.pdu().errorStatus(), 0);
  EXPECT_EQ(record.pdu().errorIndex(), 0);
  EXPECT_EQ(record.message(), std::vector<uint8_t>({1, 2, 3}));
  EXPECT_FALSE(record.answered());
  EXPECT_TRUE(record.deadline() > TimeValue(0, 0));
  // With no callback, notify returns 1 instead of 0.
  EXPECT_EQ(record.notify(StatusTimeout), 1);  // no callback
}

TEST(CSNMPMessage, StoresOnlyTheFirstFittingAnswerFromTheDestination) {
  CSNMPMessage record = makeRecord(kGetRequestPdu, "127.0.0.1/1161");
  const UdpAddress agent("127.0.0.1/1161");

  // An answer of a type that does not answer a GetRequest is dropped.
  EXPECT_EQ(record.accept(0, answerPdu(kGetRequestPdu, 4242), agent), StatusError);
  EXPECT_FALSE(record.answered());

  // The right type from another port or host is dropped too.
  EXPECT_EQ(record.accept(0, answerPdu(kResponsePdu, 4242), UdpAddress("127.0.0.1/1162")),
            StatusError);
  EXPECT_EQ(record.accept(0, answerPdu(kResponsePdu, 4242), UdpAddress("127.0.0.2/1161")),
            StatusError);
  EXPECT_FALSE(record.answered());

  Pdu first = answerPdu(kResponsePdu, 4242);
  first.setErrorStatus(2);
  // The status 2 passed here becomes status(), and the answer replaces the stored request pdu.
  EXPECT_EQ(record.accept(2, std::move(first), agent), StatusSuccess);
  EXPECT_TRUE(record.answered());
  EXPECT_EQ(record.status(), 2);
  EXPECT_EQ(record.pdu().pduType(), kResponsePdu);
  EXPECT_EQ(record.pdu().errorStatus(), 2);

  // A second answer no longer fits: the stored type is now Response.
  EXPECT_EQ(record.accept(0, answerPdu(kResponsePdu, 4242), agent), StatusError);
  // A refused answer leaves both the status and the stored pdu unchanged.
  EXPECT_EQ(record.status(), 2);
  EXPECT_EQ(record.pdu().errorStatus(), 2);
}

TEST(CSNMPMessage, ReportAnswersARequest) {
  CSNMPMessage record = makeRecord(kGetRequestPdu, "127.0.0.1/161");
  // A Report is taken as an answer to a GetRequest and replaces the stored pdu.
  EXPECT_EQ(record.accept(0, answerPdu(kReportPdu, 4242), UdpAddress("127.0.0.1/161")),
            StatusSuccess);
  EXPECT_EQ(record.pdu().pduType(), kReportPdu);
}

TEST(SameSender, Ipv4AndItsMappedFormAreOneSender) {
  struct Case {
    const char* destination;
    const char* from;
    bool same;
  };
  // An IPv4 address matches its mapped IPv6 form in both directions, and IPv6 text forms compare
  // by value; a port difference or an empty address never matches.
  const Case cases[] = {
      {"127.0.0.1/161", "127.0.0.1/161", true},
      {"127.0.0.1/161", "[::ffff:127.0.0.1]/161", true},
      {"[::ffff:127.0.0.1]/161", "127.0.0.1/161", true},
      {"[::1]/161", "[0:0:0:0:0:0:0:1]/161", true},
      {"127.0.0.1/161", "127.0.0.1/162", false},
      {"127.0.0.1/161", "[::1]/161", false},
      {"[::ffff:127.0.0.1]/161", "[::ffff:127.0.0.2]/161", false},
      {"127.0.0.1/161", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.destination << " vs " << c.from);
    EXPECT_EQ(sameSender(UdpAddress(c.destination), UdpAddress(c.from)), c.same);
  }
}

TEST(CSNMPMessage, InformAnswerMovesTimestampAndNotificationId) {
  CSNMPMessage record = makeRecord(kInformRequestPdu, "127.0.0.1/162");
  Pdu answer;
  answer.setPduType(kResponsePdu);
  VarBind upTime(Oid("1.3.6.1.2.1.1.3.0"));
  upTime.setValue(TimeTicks(8640050));
  VarBind trapOid(Oid("1.3.6.1.6.3.1.1.4.1.0"));
  trapOid.setValue(Oid("1.3.6.1.6.3.1.1.5.4"));
  VarBind other(Oid("1.3.6.1.2.1.2.2.1.1.1"));
  other.setValue(OctetStr("x"));
  answer.addBinding(upTime);
  answer.addBinding(trapOid);
  answer.addBinding(other);

  ASSERT_EQ(record.accept(0, std::move(answer), UdpAddress("127.0.0.1/162")), StatusSuccess);
  // The first two bindings (uptime, then trap oid) are moved into notifyTimestamp and notifyId, so
  // three bindings become one.
  EXPECT_EQ(record.pdu().bindingCount(), 1u);
  EXPECT_EQ(record.pdu().notifyTimestamp().number(), 8640050u);
  EXPECT_TRUE(record.pdu().notifyId() == "1.3.6.1.6.3.1.1.5.4");
  VarBind left;
  ASSERT_TRUE(record.pdu().getBinding(left, 0));
  EXPECT_TRUE(left.getName() == "1.3.6.1.2.1.2.2.1.1.1");
}

TEST(CSNMPMessage, InformAnswerWithSwappedBindingsKeepsThem) {
  CSNMPMessage record = makeRecord(kInformRequestPdu, "127.0.0.1/162");
  Pdu answer;
  answer.setPduType(kResponsePdu);
  VarBind trapOid(Oid("1.3.6.1.6.3.1.1.4.1.0"));
  trapOid.setValue(Oid("1.3.6.1.6.3.1.1.5.4"));
  VarBind upTime(Oid("1.3.6.1.2.1.1.3.0"));
  upTime.setValue(TimeTicks(5));
  answer.addBinding(trapOid);
  answer.addBinding(upTime);
  ASSERT_EQ(record.accept(0, std::move(answer), UdpAddress("127.0.0.1/162")), StatusSuccess);
  // When the trap oid comes first, neither binding is moved: both stay, and the timestamp remains
  // 0.
  EXPECT_EQ(record.pdu().bindingCount(), 2u);
  EXPECT_EQ(record.pdu().notifyTimestamp().number(), 0u);
}

}  // namespace

namespace {

// deletedData counts calls to countDelete, the release function given to the records below.
int deletedData = 0;
void countDelete(void*) { ++deletedData; }
void ignoreCallback(int32_t, Snmp*, Pdu&, SnmpTarget&, void*) {}

TEST(CSNMPMessage, OwnedCallbackDataIsReleasedOnlyWhenTheCallbackNeverRan) {
  CTarget target{UdpAddress("127.0.0.1/161")};
  const uint8_t message[] = {0x30, 0x00};
  deletedData = 0;
  {
    CSNMPMessage cancelled(1, nullptr, kNoSocket, target, requestPdu(kGetRequestPdu), message,
                           sizeof(message), UdpAddress("127.0.0.1/161"), ignoreCallback, nullptr,
                           countDelete);
  }
  // Destroyed before notify ran its callback, the record releases its data exactly once.
  EXPECT_EQ(deletedData, 1);
  {
    CSNMPMessage notified(2, nullptr, kNoSocket, target, requestPdu(kGetRequestPdu), message,
                          sizeof(message), UdpAddress("127.0.0.1/161"), ignoreCallback, nullptr,
                          countDelete);
    // The first notify runs the callback and returns 0, and the second returns 1; because the
    // callback ran, destruction does not release the data, and the count stays at 1.
    EXPECT_EQ(notified.notify(StatusTimeout), 0);
    EXPECT_EQ(notified.notify(StatusTimeout), 1);  // at most once
  }
  EXPECT_EQ(deletedData, 1);
}

}  // namespace
