/*
 * Tests SnmpPacket, which encodes a Pdu into a v1/v2c or v3 datagram (buildFromPdu) and decodes
 * loaded bytes back into a Pdu (loadBytes or loadView, then parseToPdu). The build and parse
 * helpers wrap a one-shot packet. Golden bytes from the fixture builders pin the exact encoding of
 * each value type, the SNMPv1 Trap-PDU mapping of notification IDs and the SNMPv2 notification
 * bindings. Further tests cover parse limits, status codes and how loading replaces the held
 * datagram. The v3 tests plug in FakeProcessor to check what SnmpPacket hands over to message
 * processing and what it takes back.
 */
#include "codec/SnmpPacket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "BerTestUtil.h"
#include "MessageFixture.h"
#include "address/GenAddress.h"
#include "address/IpAddress.h"
#include "address/UdpAddress.h"
#include "codec/V3MessageProcessor.h"
#include "platform/Resolver.h"
#include "base/StatusCode.h"
#include "smi/Counter64.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "smi/SnmpInt32.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"
#include "smi/WellKnownOids.h"

using namespace tovarin;

namespace {

using namespace fixture;

const char kSysDescr[] = "1.3.6.1.2.1.1.1.0";
const char kSysUpTime[] = "1.3.6.1.2.1.1.3.0";
const char kSnmpTrapOid[] = "1.3.6.1.6.3.1.1.4.1.0";
const char kEnterprise[] = "1.3.6.1.4.1.99";

// Copies the packet's current datagram, as given by bytes() and length().
Bytes packetBytes(const SnmpPacket& packet) {
  return Bytes(packet.bytes(), packet.bytes() + packet.length());
}

// build encodes pdu as a v1/v2c message and returns the bytes (empty on
// failure, which is reported).
Bytes build(const Pdu& pdu, int32_t version = 1, const char* community = "public") {
  SnmpPacket packet;
  // A successful build also leaves the packet loaded with the message it built.
  int32_t status = packet.buildFromPdu(pdu, OctetStr(community), version);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(packet.isLoaded());
  return status == 0 ? packetBytes(packet) : Bytes{};
}

// parse loads bytes and parses them on the v1/v2c path.
int32_t parse(const Bytes& bytes, Pdu& pdu, OctetStr* community = nullptr,
              int32_t* version = nullptr) {
  // A load failure is reported but parsing still runs; community and version are passed back only
  // when their pointers are non-null.
  SnmpPacket packet;
  EXPECT_EQ(packet.loadBytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  OctetStr received;
  int32_t receivedVersion = -1;
  int32_t status = packet.parseToPdu(pdu, received, receivedVersion);
  if (community != nullptr) {
    *community = received;
  }
  if (version != nullptr) {
    *version = receivedVersion;
  }
  return status;
}

Pdu onePdu(uint16_t type, int32_t requestId, const VarBind& binding) {
  Pdu pdu;
  pdu.setPduType(type);
  pdu.setRequestId(requestId);
  pdu.addBinding(binding);
  return pdu;
}

VarBind bindingWith(const char* name, const SnmpSyntax& value) {
  VarBind binding{Oid(name)};
  binding.setValue(value);
  return binding;
}

VarBind bindingAt(const Pdu& pdu, int32_t index) {
  VarBind binding;
  // A failed lookup is reported and a default VarBind is returned.
  EXPECT_TRUE(pdu.getBinding(binding, index));
  return binding;
}

std::string text(const Oid& oid) { return Oid(oid).toText(); }

// ------------------------------------------------------------ golden messages

// A v2c GetRequest for sysDescr.0 with the community "public" and request ID
// 1000, as an agent receives it.
const Bytes kGetSysDescr =
    hex("30 27 02 01 01 04 06 70 75 62 6C 69 63"
        " A0 1A 02 02 03 E8 02 01 00 02 01 00"
        " 30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00");

TEST(SnmpPacketGolden, GetRequestEncodesExactlyAndSendsNullValues) {
  // The binding holds a value, but a GetRequest never sends one.
  Pdu pdu = onePdu(0xA0, 1000, bindingWith(kSysDescr, SnmpInt32(42)));
  // Same 41 octets as kGetSysDescr, so the SnmpInt32(42) value must have been replaced by NULL (05
  // 00).
  EXPECT_EQ(toHex(build(pdu)), toHex(kGetSysDescr));
}

TEST(SnmpPacketGolden, GetRequestDecodes) {
  Pdu pdu;
  OctetStr community;
  int32_t version = -1;
  ASSERT_EQ(parse(kGetSysDescr, pdu, &community, &version), 0);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(std::string(community.toText()), "public");
  EXPECT_EQ(pdu.pduType(), 0xA0);
  EXPECT_EQ(pdu.requestId(), 1000);
  EXPECT_EQ(pdu.errorStatus(), 0);
  EXPECT_EQ(pdu.errorIndex(), 0);
  ASSERT_EQ(pdu.bindingCount(), 1u);
  VarBind binding = bindingAt(pdu, 0);
  EXPECT_EQ(text(binding.getName()), kSysDescr);
  // A received NULL gives syntax 5 and no value object at all.
  EXPECT_EQ(binding.valueSyntax(), 5u);
  EXPECT_EQ(binding.value(), nullptr);
}

TEST(SnmpPacketGolden, LongCommunityUsesLongLengthForms) {
  std::string community(200, 'c');
  Pdu pdu = onePdu(0xA0, 1000, VarBind(Oid(kSysDescr)));
  Bytes bytes = build(pdu, 1, community.c_str());
  ASSERT_GE(bytes.size(), 9u);
  // The 200-octet community needs the long form 81 C8. Its element is 203 octets, and with the
  // version (3) and the same 28-octet PDU the message content is 234 = 0xEA, written 81 EA.
  EXPECT_EQ(toHex(Bytes(bytes.begin(), bytes.begin() + 9)), "30 81 EA 02 01 01 04 81 C8");
  EXPECT_EQ(bytes.size(), 3u + 0xEA);
}

TEST(SnmpPacketGolden, GetBulkCarriesNonRepeatersAndMaxRepetitions) {
  Pdu bulk = onePdu(0xA5, 7, bindingWith(kSysDescr, OctetStr("x")));
  // In a GetBulk, errorStatus and errorIndex carry non-repeaters 1 and max-repetitions 10 and go
  // out unchanged. The binding value is still sent as NULL.
  bulk.setErrorStatus(1);
  bulk.setErrorIndex(10);
  Bytes expected =
      message(1, "public", pdu(0xA5, 7, 1, 10, bindingList({binding(oid(kSysDescr), null())})));
  EXPECT_EQ(toHex(build(bulk)), toHex(expected));
}

// ------------------------------------------------------------ value types

struct ValueCase {
  const char* name;
  std::function<VarBind()> make;
  Bytes encoding;  // the value element as it goes on the wire
};

VarBind withException(int32_t marker) {
  VarBind binding{Oid(kSysDescr)};
  binding.setException(marker);
  return binding;
}

const std::vector<ValueCase>& valueCases() {
  // Minimal two's complement throughout. Counter32 4000000000 has its top bit set and gets a
  // leading 00 for five octets, while Gauge32 128 becomes 00 80. Counter64(1, 2) is high 1 and low
  // 2 as 01 00 00 00 02, and a high part of 0x80000000 needs a leading zero, nine octets.
  // Exception markers 128 to 130 are sent as tags 80 to 82 with empty content.
  static const std::vector<ValueCase> cases = {
      {"INTEGER", [] { return bindingWith(kSysDescr, SnmpInt32(-129)); }, hex("02 02 FF 7F")},
      {"OCTET STRING", [] { return bindingWith(kSysDescr, OctetStr("abc")); },
       hex("04 03 61 62 63")},
      {"empty OCTET STRING", [] { return bindingWith(kSysDescr, OctetStr("")); }, hex("04 00")},
      {"NULL", [] { return VarBind(Oid(kSysDescr)); }, hex("05 00")},
      {"OBJECT IDENTIFIER", [] { return bindingWith(kSysDescr, Oid(kEnterprise)); },
       hex("06 06 2B 06 01 04 01 63")},
      {"IpAddress v4", [] { return bindingWith(kSysDescr, IpAddress("10.1.2.3")); },
       hex("40 04 0A 01 02 03")},
      {"IpAddress v6", [] { return bindingWith(kSysDescr, IpAddress("fe80::1")); },
       hex("40 10 FE 80 00 00 00 00 00 00 00 00 00 00 00 00 00 01")},
      {"Counter32", [] { return bindingWith(kSysDescr, Counter32(4000000000u)); },
       hex("41 05 00 EE 6B 28 00")},
      {"Gauge32", [] { return bindingWith(kSysDescr, Gauge32(128)); }, hex("42 02 00 80")},
      {"TimeTicks", [] { return bindingWith(kSysDescr, TimeTicks(100)); }, hex("43 01 64")},
      {"Opaque", [] { return bindingWith(kSysDescr, OpaqueStr(hex("9F 78 01").data(), 3)); },
       hex("44 03 9F 78 01")},
      {"Counter64 above 2^32", [] { return bindingWith(kSysDescr, Counter64(1, 2)); },
       hex("46 05 01 00 00 00 02")},
      {"Counter64 top bit", [] { return bindingWith(kSysDescr, Counter64(0x80000000u, 0)); },
       hex("46 09 00 80 00 00 00 00 00 00 00")},
      {"noSuchObject", [] { return withException(128); }, hex("80 00")},
      {"noSuchInstance", [] { return withException(129); }, hex("81 00")},
      {"endOfMibView", [] { return withException(130); }, hex("82 00")},
  };
  return cases;
}

TEST(SnmpPacketValues, EveryTypeEncodesExactlyAndDecodesBack) {
  for (const ValueCase& c : valueCases()) {
    SCOPED_TRACE(c.name);
    // Each case is built into a Response and compared with the fixture bytes. The fixture bytes
    // are then parsed, and the binding is checked by syntax, exception status and value text.
    VarBind original = c.make();
    Pdu response = onePdu(0xA2, 5, original);
    Bytes expected = message(
        1, "public", pdu(0xA2, 5, 0, 0, bindingList({binding(oid(kSysDescr), c.encoding)})));
    Bytes built = build(response);
    EXPECT_EQ(toHex(built), toHex(expected));

    Pdu decoded;
    ASSERT_EQ(parse(expected, decoded), 0);
    ASSERT_EQ(decoded.bindingCount(), 1u);
    VarBind back = bindingAt(decoded, 0);
    EXPECT_EQ(back.valueSyntax(), original.valueSyntax());
    EXPECT_EQ(back.exceptionStatus(), original.exceptionStatus());
    EXPECT_EQ(std::string(back.valueText()), std::string(original.valueText()));
  }
}

TEST(SnmpPacketValues, UnencodableSyntaxFailsTheBuild) {
  // A value class whose syntax (BITS) has no wire encoding here.
  class BitsValue : public OctetStr {
   public:
    uint32_t syntaxCode() const override { return kSyntaxBits; }
    std::unique_ptr<SnmpSyntax> copy() const override { return std::make_unique<BitsValue>(*this); }
  };
  Pdu response = onePdu(0xA2, 5, bindingWith(kSysDescr, BitsValue()));
  SnmpPacket packet;
  // BitsValue reports kSyntaxBits, which has no encoding here: the build returns -3 and leaves
  // nothing loaded.
  EXPECT_EQ(packet.buildFromPdu(response, OctetStr("public"), 1), -3);
  EXPECT_FALSE(packet.isLoaded());
}

TEST(SnmpPacketValues, ReceivedTagsWithoutValueClassGiveNullValues) {
  // Tags 0x47 and 0x45 parse without error but have no value class, so the binding comes back as
  // NULL (syntax 5).
  for (const char* value : {"47 01 05", "45 02 01 02"}) {
    SCOPED_TRACE(value);
    Pdu decoded;
    ASSERT_EQ(parse(message(1, "public",
                            pdu(0xA2, 5, 0, 0, bindingList({binding(oid(kSysDescr), hex(value))}))),
                    decoded),
              0);
    ASSERT_EQ(decoded.bindingCount(), 1u);
    EXPECT_EQ(bindingAt(decoded, 0).valueSyntax(), 5u);
  }
}

TEST(SnmpPacketValues, ReceivedIpAddressOfOddLengthUsesFirstFourOctets) {
  struct Case {
    const char* content;
    const char* text;
  };
  // Shorter values are never read past their end; the missing octets are 0.
  for (const Case& c :
       {Case{"0A 01 02 03 04 05", "10.1.2.3"}, Case{"0A 01", "10.1.0.0"}, Case{"", "0.0.0.0"}}) {
    SCOPED_TRACE(c.content);
    Pdu decoded;
    ASSERT_EQ(parse(message(1, "public",
                            pdu(0xA2, 5, 0, 0,
                                bindingList({binding(oid(kSysDescr), tlv(0x40, hex(c.content)))}))),
                    decoded),
              0);
    VarBind back = bindingAt(decoded, 0);
    EXPECT_EQ(back.valueSyntax(), 64u);
    EXPECT_EQ(std::string(back.valueText()), c.text);
  }
}

// ------------------------------------------------------------ malformed input

struct BadMessage {
  const char* why;
  Bytes bytes;
  int32_t status;
};

Bytes responseWith(const Bytes& value) {
  return message(1, "public", pdu(0xA2, 5, 0, 0, bindingList({binding(oid(kSysDescr), value)})));
}

// Builds a name of count arcs in total: 1.3 followed by count - 2 arcs of 7.
Bytes oidWithArcs(size_t count) {
  std::string dotted = "1.3";
  for (size_t i = 2; i < count; ++i) {
    dotted += ".7";
  }
  return oid(dotted);
}

TEST(SnmpPacketParse, MalformedMessagesFailWithTheirCode) {
  // -50 marks a version this path does not take (3, or the unknown 2), and -51 any malformed
  // structure. The limits are 255 community octets, 128 arcs, four-octet INTEGERs and a four-octet
  // trap agent address. Each case is one step over one of these.
  const std::vector<BadMessage> cases = {
      {"BITS tag is not a value this stack reads", responseWith(hex("03 01 00")), -51},
      {"INTEGER of five content octets", responseWith(hex("02 05 00 00 00 00 01")), -51},
      {"community of 256 octets",
       message(1, std::string(256, 'c'), pdu(0xA0, 1, 0, 0, bindingList({}))), -51},
      {"version 3 on the v1/v2c path",
       seq({integer(3), seq({integer(1), integer(4096), octets("\x04"), integer(3)}), octets(""),
            seq({octets(""), octets(""), pdu(0xA0, 1, 0, 0, bindingList({}))})}),
       -50},
      {"version 2", message(2, "public", pdu(0xA0, 1, 0, 0, bindingList({}))), -50},
      {"message is not a SEQUENCE", tlv(0x31, join({integer(1), octets("public")})), -51},
      {"binding list is not a SEQUENCE",
       message(1, "public", tlv(0xA2, join({integer(1), integer(0), integer(0), tlv(0x31, {})}))),
       -51},
      {"binding is not a SEQUENCE",
       message(1, "public",
               pdu(0xA2, 1, 0, 0, tlv(0x30, tlv(0x31, join({oid(kSysDescr), null()}))))),
       -51},
      {"name of 129 arcs",
       message(1, "public", pdu(0xA2, 1, 0, 0, bindingList({binding(oidWithArcs(129), null())}))),
       -51},
      {"OID value of 129 arcs", responseWith(oidWithArcs(129)), -51},
      {"value runs past its binding",
       message(1, "public",
               pdu(0xA2, 1, 0, 0, tlv(0x30, tlv(0x30, join({oid(kSysDescr), hex("04 05 61")}))))),
       -51},
      {"trap agent address of 5 octets",
       message(0, "public", trapPdu(kEnterprise, hex("0A 00 00 01 02"), 6, 1, 0, bindingList({}))),
       -51},
      {"request ID of 5 octets",
       message(
           1, "public",
           tlv(0xA2, join({hex("02 05 01 00 00 00 00"), integer(0), integer(0), bindingList({})}))),
       -51},
      {"empty datagram", {}, -51},
  };
  for (const BadMessage& c : cases) {
    SCOPED_TRACE(c.why);
    Pdu decoded;
    EXPECT_EQ(parse(c.bytes, decoded), c.status);
  }
}

TEST(SnmpPacketParse, LimitsAreInclusive) {
  Pdu decoded;
  // Exactly 255 community octets and 128 arcs are still accepted, both for a name and as an OID
  // value.
  ASSERT_EQ(parse(message(1, std::string(255, 'c'), pdu(0xA0, 1, 0, 0, bindingList({}))), decoded),
            0);
  ASSERT_EQ(parse(responseWith(oidWithArcs(128)), decoded), 0);
  Oid value;
  ASSERT_EQ(bindingAt(decoded, 0).getValue(value), 0);
  EXPECT_EQ(value.arcCount(), 128u);
}

TEST(SnmpPacketParse, TruncatedMessagesFailAtEveryLength) {
  for (size_t n = 0; n < kGetSysDescr.size(); ++n) {
    SCOPED_TRACE(n);
    Pdu decoded;
    // Every strict prefix of the 41-octet golden message, including the empty one, is malformed.
    EXPECT_EQ(parse(Bytes(kGetSysDescr.begin(), kGetSysDescr.begin() + n), decoded), -51);
  }
}

TEST(SnmpPacketParse, OctetsAfterThePduAreIgnored) {
  // The trailing NULL sits inside the message SEQUENCE after the PDU and is skipped without error.
  Bytes body = join({integer(1), octets("public"), pdu(0xA2, 9, 0, 0, bindingList({})), null()});
  Pdu decoded;
  ASSERT_EQ(parse(tlv(0x30, body), decoded), 0);
  EXPECT_EQ(decoded.requestId(), 9);
}

// ------------------------------------------------------------ loading

TEST(SnmpPacketLoad, LoadLimitAndUnloadedParse) {
  SnmpPacket packet;
  Pdu decoded;
  OctetStr community;
  int32_t version = 0;
  // Parsing with nothing loaded returns -10.
  EXPECT_EQ(packet.parseToPdu(decoded, community, version), -10);

  // Received messages may fill a whole UDP datagram, 65507 octets.
  Bytes big(65508, 0x30);
  // 65508 is one octet over the limit: the load returns 8 and the packet stays unloaded.
  EXPECT_EQ(packet.loadBytes(big.data(), 65508), 8);
  EXPECT_FALSE(packet.isLoaded());
  EXPECT_EQ(packet.parseToPdu(decoded, community, version), -10);

  // 4096 and 4097 show that loading is not bounded by the 4096-octet build size; 65507 is the
  // largest accepted.
  for (uint32_t size : {4096u, 4097u, 65507u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(packet.loadBytes(big.data(), size), 0);
    EXPECT_TRUE(packet.isLoaded());
    EXPECT_EQ(packet.length(), size);
  }

  // A failed load unloads a packet that held a message.
  EXPECT_EQ(packet.loadBytes(big.data(), 65508), 8);
  EXPECT_FALSE(packet.isLoaded());
}

TEST(SnmpPacketLoad, LargeAnswersDecodeAndTheBufferFollowsTheLastLoad) {
  // Both messages are larger than 4096 octets and still decode completely, including the
  // 65000-octet value.
  for (size_t textSize : {5000u, 65000u}) {
    SCOPED_TRACE(textSize);
    const std::string text(textSize, 'x');
    const Bytes large = message(
        1, "public", pdu(0xA2, 4711, 0, 0, bindingList({binding(oid(kSysDescr), octets(text))})));
    ASSERT_GT(large.size(), 4096u);
    Pdu decoded;
    ASSERT_EQ(parse(large, decoded), 0);
    EXPECT_EQ(decoded.requestId(), 4711);
    VarBind value;
    ASSERT_TRUE(decoded.getBinding(value, 0));
    EXPECT_EQ(std::string(value.valueText()), text);
  }

  // A small message loaded after a large one is what the packet holds.
  SnmpPacket packet;
  const Bytes large = message(
      1, "public",
      pdu(0xA2, 1, 0, 0, bindingList({binding(oid(kSysDescr), octets(std::string(6000, 'y')))})));
  const Bytes small = message(1, "public", pdu(0xA2, 2, 0, 0, bindingList({})));
  ASSERT_EQ(packet.loadBytes(large.data(), static_cast<uint32_t>(large.size())), 0);
  EXPECT_EQ(packetBytes(packet), large);
  ASSERT_EQ(packet.loadBytes(small.data(), static_cast<uint32_t>(small.size())), 0);
  EXPECT_EQ(packetBytes(packet), small);
  // And a build after a large load sends what it built.
  ASSERT_EQ(packet.loadBytes(large.data(), static_cast<uint32_t>(large.size())), 0);
  // A build replaces whatever was loaded: the packet then holds exactly what the one-shot build
  // helper produces.
  Pdu request = onePdu(0xA0, 3, VarBind(Oid(kSysDescr)));
  ASSERT_EQ(packet.buildFromPdu(request, OctetStr("public"), 1), 0);
  EXPECT_EQ(packetBytes(packet), build(request));
}

// A view reads the caller's octets where they lie, with the limits of
// loadBytes; a later load or build replaces it, and parsing never writes
// the viewed octets.
TEST(SnmpPacketLoad, ViewsReadTheCallersBytesInPlace) {
  const Bytes answer = message(
      1, "public",
      pdu(0xA2, 7, 0, 0, bindingList({binding(oid(kSysDescr), octets(std::string(5000, 'v')))})));
  const Bytes original = answer;
  SnmpPacket packet;
  // loadView keeps the caller's pointer, so bytes() is answer.data() itself and nothing is copied.
  ASSERT_EQ(packet.loadView(answer.data(), static_cast<uint32_t>(answer.size())), 0);
  EXPECT_EQ(packet.bytes(), answer.data());
  Pdu decoded;
  OctetStr community;
  int32_t version = 0;
  ASSERT_EQ(packet.parseToPdu(decoded, community, version), 0);
  EXPECT_EQ(decoded.requestId(), 7);
  EXPECT_EQ(answer, original);

  const Bytes small = message(1, "public", pdu(0xA2, 8, 0, 0, bindingList({})));
  ASSERT_EQ(packet.loadBytes(small.data(), static_cast<uint32_t>(small.size())), 0);
  // loadBytes copies, so the packet's pointer differs from the source even though the content
  // matches.
  EXPECT_NE(packet.bytes(), small.data());
  EXPECT_EQ(packetBytes(packet), small);
  ASSERT_EQ(packet.loadView(answer.data(), static_cast<uint32_t>(answer.size())), 0);
  Pdu request = onePdu(0xA0, 3, VarBind(Oid(kSysDescr)));
  ASSERT_EQ(packet.buildFromPdu(request, OctetStr("public"), 1), 0);
  EXPECT_EQ(packetBytes(packet), build(request));

  Bytes big(65508, 0x30);
  // The same 65507-octet limit applies to views; a refused view leaves the packet unloaded.
  EXPECT_EQ(packet.loadView(big.data(), 65508), 8);
  EXPECT_FALSE(packet.isLoaded());
  // A null pointer with a nonzero length is refused with 8, while null with length 0 is accepted
  // as an empty packet.
  EXPECT_EQ(packet.loadView(nullptr, 1), 8);
  EXPECT_EQ(packet.loadView(nullptr, 0), 0);
  EXPECT_EQ(packet.length(), 0u);
}

TEST(SnmpPacketLoad, ParseClearsThePduFirst) {
  Pdu decoded = onePdu(0xA3, 77, VarBind(Oid(kSysDescr)));
  decoded.setContextName("ctx");
  SnmpPacket packet;
  OctetStr community;
  int32_t version = 0;
  // Even a parse that fails with -10 first resets the Pdu: bindings, request ID and context name
  // are all cleared.
  EXPECT_EQ(packet.parseToPdu(decoded, community, version), -10);
  EXPECT_EQ(decoded.bindingCount(), 0u);
  EXPECT_EQ(decoded.requestId(), 0);
  EXPECT_EQ(decoded.contextName().byteCount(), 0u);
}

TEST(SnmpPacketBuild, MessageLargerThanTheBufferFails) {
  std::string big(2100, 'x');
  Pdu response;
  response.setPduType(0xA2);
  response.addBinding(bindingWith(kSysDescr, OctetStr(big.c_str())));
  response.addBinding(bindingWith(kSysDescr, OctetStr(big.c_str())));
  SnmpPacket packet;
  ASSERT_EQ(packet.loadBytes(kGetSysDescr.data(), static_cast<uint32_t>(kGetSysDescr.size())), 0);
  // Two 2100-octet values exceed the 4096-octet build limit. The build returns 1 and also unloads
  // the message loaded just before.
  EXPECT_EQ(packet.buildFromPdu(response, OctetStr("public"), 1), 1);
  EXPECT_FALSE(packet.isLoaded());

  // Message header, version, community, PDU header, three integers, list,
  // binding, name and value header take 50 octets: a value of 4046 octets
  // makes exactly 4096.
  for (size_t valueLength : {4046u, 4047u}) {
    SCOPED_TRACE(valueLength);
    std::string value(valueLength, 'x');
    Pdu edge = onePdu(0xA2, 0, bindingWith(kSysDescr, OctetStr(value.c_str())));
    bool fits = valueLength == 4046;
    // A 4047-octet value lands at 4097 octets and returns 1 with nothing loaded; 4046 is accepted
    // with length exactly 4096.
    EXPECT_EQ(packet.buildFromPdu(edge, OctetStr("public"), 1), fits ? 0 : 1);
    EXPECT_EQ(packet.isLoaded(), fits);
    if (fits) {
      EXPECT_EQ(packet.length(), 4096u);
    }
  }
}

// ------------------------------------------------------------ SNMPv1 traps

Pdu v1Trap(const char* trapId) {
  Pdu trap;
  trap.setPduType(0xA4);
  trap.setNotifyId(Oid(trapId));
  trap.setNotifyEnterprise(Oid("1.3.6.1.4.1.8072.3.2.10"));
  trap.setNotifyTimestamp(TimeTicks(1234));
  (void)trap.setV1AgentAddress(GenAddress(IpAddress("10.0.0.1")));
  trap.addBinding(bindingWith("1.3.6.1.2.1.2.2.1.1.2", SnmpInt32(2)));
  return trap;
}

TEST(SnmpPacketV1Trap, NotificationIdBecomesGenericSpecificAndEnterprise) {
  struct Case {
    const char* trapId;
    const char* enterprise;
    int32_t generic;
    int32_t specific;
  };
  // IDs under 1.3.6.1.6.3.1.1.5 map by their last arc N to generic N - 1 with specific 0 and keep
  // the pdu's enterprise: .4 gives 3 and .1 gives 0. Other IDs give generic 6, with the last arc
  // as specific and the rest as enterprise. A 0 arc just before the last is dropped as well, so
  // both ….99.0.17 and ….99.17 give enterprise ….99 and specific 17.
  const Case cases[] = {
      {"1.3.6.1.6.3.1.1.5.4", "1.3.6.1.4.1.8072.3.2.10", 3, 0},  // linkUp: the pdu's enterprise
      {"1.3.6.1.6.3.1.1.5.1", "1.3.6.1.4.1.8072.3.2.10", 0, 0},  // coldStart
      {"1.3.6.1.4.1.99.0.17", kEnterprise, 6, 17},
      {"1.3.6.1.4.1.99.17", kEnterprise, 6, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trapId);
    Bytes expected =
        message(0, "public",
                trapPdu(c.enterprise, hex("0A 00 00 01"), c.generic, c.specific, 1234,
                        bindingList({binding(oid("1.3.6.1.2.1.2.2.1.1.2"), integer(2))})));
    EXPECT_EQ(toHex(build(v1Trap(c.trapId), 0)), toHex(expected));
  }
}

TEST(SnmpPacketV1Trap, EmptyEnterpriseIsWrittenAsZeroContent) {
  Pdu trap = v1Trap("1.3.6.1.6.3.1.1.5.4");
  trap.setNotifyEnterprise(Oid());
  Bytes bytes = build(trap, 0);
  // Behind the community: A4 len, then the enterprise 06 01 00.
  ASSERT_GT(bytes.size(), 18u);
  // Offset 15 is past the 2-octet message header, the 3-octet version, the 8-octet community and
  // the 2-octet A4 header. An empty enterprise goes out as an OID with the single content octet
  // 00.
  EXPECT_EQ(toHex(Bytes(bytes.begin() + 15, bytes.begin() + 18)), "06 01 00");
}

TEST(SnmpPacketV1Trap, NotificationIdOfOneArcFails) {
  Pdu trap = v1Trap("1.3.6.1.6.3.1.1.5.4");
  trap.setNotifyId(Oid("5"));
  SnmpPacket packet;
  // A notification ID of one arc cannot be split into enterprise and specific: the build returns
  // -15 and leaves nothing loaded.
  EXPECT_EQ(packet.buildFromPdu(trap, OctetStr("public"), 0), -15);
  EXPECT_FALSE(packet.isLoaded());
}

// The resolver answers the test's own names; this host's name resolves to
// whatever agentAddressOfHost holds ("" = no address).
std::string agentAddressOfHost;
// An empty agentAddressOfHost means the lookup fails.
bool fakeLookup(const char*, std::string& dotted) {
  dotted = agentAddressOfHost;
  return !dotted.empty();
}

TEST(SnmpPacketV1Trap, AgentAddressChoices) {
  std::string hostName;
  ASSERT_TRUE(localHostName(hostName));
  // The hook replaces real name resolution for this test and is removed with nullptr at the end.
  setHostLookupHook(fakeLookup);
  struct Case {
    const char* why;
    const char* agent;  // null: the pdu holds no agent address
    const char* hostAddress;
    const char* wire;
  };
  // The agent address comes from the pdu when it has one: a UDP address loses its port, and an
  // IPv6 address without an IPv4 form becomes zeros. Without one, it comes from this host's
  // resolved address, or zeros when that fails.
  const Case cases[] = {
      {"pdu's IPv4 address", "10.0.0.1", "", "0A 00 00 01"},
      {"pdu's UDP address without its port", "10.0.0.2/162", "", "0A 00 00 02"},
      {"pdu's IPv6 address has no IPv4 form", "::1", "", "00 00 00 00"},
      {"this host's address", nullptr, "192.0.2.7", "C0 00 02 07"},
      {"this host has no address", nullptr, "", "00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    agentAddressOfHost = c.hostAddress;
    Pdu trap = v1Trap(kEnterprise);
    trap.setNotifyId(Oid("1.3.6.1.4.1.99.0.1"));
    if (c.agent == nullptr) {
      Pdu without;
      // Only type, notification ID and time stamp are copied, so this trap has no agent address
      // and no enterprise.
      without.setPduType(0xA4);
      without.setNotifyId(trap.notifyId());
      without.setNotifyTimestamp(trap.notifyTimestamp());
      trap = without;
    } else {
      GenAddress agent;
      ASSERT_TRUE(agent.parseAddressText(c.agent));
      ASSERT_TRUE(trap.setV1AgentAddress(agent));
    }
    Bytes bytes = build(trap, 0);
    Bytes expected = tlv(0x40, hex(c.wire));
    // The expected 40 04 element is searched for anywhere in the message rather than at a fixed
    // offset.
    auto at = std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end());
    EXPECT_NE(at, bytes.end()) << toHex(bytes);
  }
  setHostLookupHook(nullptr);
}

TEST(SnmpPacketV1Trap, DecodesToNotificationForm) {
  struct Case {
    int32_t generic;
    const char* notifyId;
  };
  // Decoding reverses the build mapping. Generic 6 rebuilds enterprise.0.specific, and generic 3
  // and 0 give the standard IDs. Generic 7 leaves the ID empty, while enterprise, time stamp,
  // agent address and bindings are still filled.
  const Case cases[] = {
      {6, "1.3.6.1.4.1.99.0.17"},
      {3, "1.3.6.1.6.3.1.1.5.4"},
      {0, "1.3.6.1.6.3.1.1.5.1"},
      {7, ""},  // unknown generic trap: no notification ID
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generic);
    Bytes bytes =
        message(0, "public",
                trapPdu(kEnterprise, hex("0A 00 00 01"), c.generic, 17, 1234,
                        bindingList({binding(oid("1.3.6.1.2.1.2.2.1.1.2"), integer(2))})));
    Pdu decoded;
    int32_t version = -1;
    ASSERT_EQ(parse(bytes, decoded, nullptr, &version), 0);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(decoded.pduType(), 0xA4);
    EXPECT_EQ(decoded.notifyId().arcCount() == 0 ? "" : text(decoded.notifyId()),
              std::string(c.notifyId));
    EXPECT_EQ(text(decoded.notifyEnterprise()), kEnterprise);
    EXPECT_EQ(decoded.notifyTimestamp().number(), 1234u);
    GenAddress agent;
    ASSERT_TRUE(decoded.getV1AgentAddress(agent));
    EXPECT_EQ(std::string(agent.toText()), "10.0.0.1");
    EXPECT_EQ(decoded.bindingCount(), 1u);
  }
}

TEST(SnmpPacketV1Trap, AgentAddressZeroOrShortLeavesNoneOrZeroFilled) {
  struct Case {
    const char* wire;
    const char* agent;  // empty: none set
  };
  // An all-zero or empty agent address sets no address, while two octets are zero-filled to
  // 10.1.0.0.
  for (const Case& c : {Case{"00 00 00 00", ""}, Case{"", ""}, Case{"0A 01", "10.1.0.0"}}) {
    SCOPED_TRACE(c.wire);
    Pdu decoded;
    ASSERT_EQ(
        parse(message(0, "public", trapPdu(kEnterprise, hex(c.wire), 6, 1, 0, bindingList({}))),
              decoded),
        0);
    GenAddress agent;
    EXPECT_EQ(decoded.getV1AgentAddress(agent), *c.agent != '\0');
    if (*c.agent != '\0') {
      EXPECT_EQ(std::string(agent.toText()), c.agent);
    }
  }
}

TEST(SnmpPacketV1Trap, RoundTripKeepsTheNotification) {
  Pdu trap = v1Trap("1.3.6.1.4.1.99.0.17");
  Pdu decoded;
  // Build and parse in sequence: ….99.0.17 survives as the ID with enterprise ….99 and the time
  // stamp 1234.
  ASSERT_EQ(parse(build(trap, 0), decoded), 0);
  EXPECT_EQ(text(decoded.notifyId()), "1.3.6.1.4.1.99.0.17");
  EXPECT_EQ(text(decoded.notifyEnterprise()), kEnterprise);
  EXPECT_EQ(decoded.notifyTimestamp().number(), 1234u);
}

// ------------------------------------------------------------ SNMPv2 notifications

TEST(SnmpPacketV2Trap, NotificationFieldsGoFirst) {
  // Both 0xA7 and 0xA6 PDUs get sysUpTime.0 (TimeTicks) and snmpTrapOID.0 as their first two
  // bindings, ahead of the pdu's own. Parsing lifts them back into the notification fields,
  // leaving only sysDescr.0 as a binding.
  for (uint8_t type : {uint8_t{0xA7}, uint8_t{0xA6}}) {
    SCOPED_TRACE(static_cast<int>(type));
    Pdu trap = onePdu(type, 3, bindingWith(kSysDescr, OctetStr("up")));
    trap.setNotifyTimestamp(TimeTicks(500));
    trap.setNotifyId(Oid("1.3.6.1.6.3.1.1.5.4"));
    Bytes expected =
        message(1, "public",
                pdu(type, 3, 0, 0,
                    bindingList({binding(oid(kSysUpTime), integer(500, 0x43)),
                                 binding(oid(kSnmpTrapOid), oid("1.3.6.1.6.3.1.1.5.4")),
                                 binding(oid(kSysDescr), octets("up"))})));
    EXPECT_EQ(toHex(build(trap)), toHex(expected));

    Pdu decoded;
    ASSERT_EQ(parse(expected, decoded), 0);
    EXPECT_EQ(decoded.notifyTimestamp().number(), 500u);
    EXPECT_EQ(text(decoded.notifyId()), "1.3.6.1.6.3.1.1.5.4");
    ASSERT_EQ(decoded.bindingCount(), 1u);
    EXPECT_EQ(text(bindingAt(decoded, 0).getName()), kSysDescr);
  }
}

TEST(SnmpPacketV2Trap, FieldsOutOfPlaceStayBindings) {
  struct Case {
    const char* why;
    Bytes bindings;
    uint32_t count;
  };
  // Lifting needs sysUpTime.0 as TimeTicks first and snmpTrapOID.0 second. Swapped, all three stay
  // ordinary bindings. An INTEGER uptime leaves a single binding. In both cases no time stamp is
  // set.
  const Case cases[] = {
      {"swapped",
       bindingList({binding(oid(kSnmpTrapOid), oid("1.3.6.1.6.3.1.1.5.4")),
                    binding(oid(kSysUpTime), integer(500, 0x43)), binding(oid(kSysDescr), null())}),
       3},
      {"sysUpTime.0 not TimeTicks",
       bindingList({binding(oid(kSysUpTime), integer(500)),
                    binding(oid(kSnmpTrapOid), oid("1.3.6.1.6.3.1.1.5.4"))}),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Pdu decoded;
    ASSERT_EQ(parse(message(1, "public", pdu(0xA7, 3, 0, 0, c.bindings)), decoded), 0);
    EXPECT_EQ(decoded.bindingCount(), c.count);
    EXPECT_EQ(decoded.notifyTimestamp().number(), 0u);
  }
}

// ------------------------------------------------------------ SNMPv3 hand-off

// FakeProcessor stands in for the v3 message processing: it records what it
// is given and answers with a preset status.
class FakeProcessor : public V3MessageProcessor {
 public:
  // Records what it was handed, writes a single 0x30 octet and reports length 1, then returns
  // whatever status outgoing is set to.
  int32_t prepareOutgoingMessage(WirePdu& record, uint8_t* out, uint32_t& length,
                                 const OctetStr& securityEngineId, const OctetStr& securityName,
                                 int32_t securityModel, int32_t securityLevel,
                                 const OctetStr& contextEngineId,
                                 const OctetStr& contextName) override {
    capacity = length;
    variables = record.variables.size();
    type = record.type;
    engineId = securityEngineId;
    name = securityName;
    model = securityModel;
    level = securityLevel;
    context = contextName;
    (void)contextEngineId;
    out[0] = 0x30;
    length = 1;
    return outgoing;
  }

  // Ignores the bytes, fills the record and the output fields with fixed values including one
  // INTEGER binding, and returns incoming.
  int32_t prepareDataElements(ReportSender*, WirePdu& record, const uint8_t*, uint32_t length,
                              OctetStr& securityEngineId, OctetStr&, OctetStr& contextEngineId,
                              OctetStr& contextName, int32_t& securityLevel, int32_t&,
                              int32_t& version, const UdpAddress& from) override {
    received = length;
    sender = UdpAddress(from).toText();
    record.type = 0xA2;
    record.requestId = 4711;
    record.messageId = 12;
    record.maxResponseSize = 1500;
    WireValue value;
    value.type = 0x02;
    value.number = 7;
    uint32_t arcs[] = {1, 3, 6, 1};
    (void)addWireVariable(record, arcs, 4, value);
    securityEngineId = OctetStr("engine");
    contextEngineId = OctetStr("ctxEngine");
    contextName = OctetStr("ctx");
    securityLevel = 3;
    version = 3;
    return incoming;
  }

  // Tests set these statuses to steer the result of each direction.
  int32_t outgoing = MpSuccess;
  int32_t incoming = MpSuccess;
  uint32_t capacity = 0;
  size_t variables = 0;
  int32_t type = 0;
  OctetStr engineId;
  OctetStr name;
  int32_t model = 0;
  int32_t level = 0;
  OctetStr context;
  uint32_t received = 0;
  std::string sender;
};

class SnmpPacketV3 : public ::testing::Test {
 protected:
  // A report sender that is only handed through, never used.
  ReportSender* replies() { return reinterpret_cast<ReportSender*>(&repliesStandIn_); }

  FakeProcessor processor_;
  // Only its address is passed around as the report sender; nothing dereferences it here.
  int repliesStandIn_ = 0;
};

TEST_F(SnmpPacketV3, BuildHandsTheRecordOver) {
  Pdu get = onePdu(0xA0, 9, bindingWith(kSysDescr, SnmpInt32(1)));
  get.setSecurityLevel(2);
  get.setContextName("ctx");
  OctetStr engineId("engine");
  OctetStr user("user");
  SnmpPacket packet;
  // The community is empty because v3 uses engine ID, user, model 3 and the processor. The
  // processor receives 4096 octets of capacity, and its length of 1 becomes the packet length.
  EXPECT_EQ(packet.buildFromPdu(get, OctetStr(), 3, &engineId, &user, 3, &processor_), 0);
  EXPECT_TRUE(packet.isLoaded());
  EXPECT_EQ(packet.length(), 1u);
  EXPECT_EQ(processor_.capacity, 4096u);
  EXPECT_EQ(processor_.variables, 1u);
  EXPECT_EQ(processor_.type, 0xA0);
  EXPECT_EQ(std::string(processor_.engineId.toText()), "engine");
  EXPECT_EQ(std::string(processor_.name.toText()), "user");
  EXPECT_EQ(processor_.model, 3);
  EXPECT_EQ(processor_.level, 2);
  EXPECT_EQ(std::string(processor_.context.toText()), "ctx");
}

TEST_F(SnmpPacketV3, BuildFailures) {
  Pdu get = onePdu(0xA0, 9, VarBind(Oid(kSysDescr)));
  OctetStr engineId("engine");
  OctetStr user("user");
  SnmpPacket packet;
  // A missing engine ID or user is refused with -12.
  EXPECT_EQ(packet.buildFromPdu(get, OctetStr(), 3, nullptr, &user, 3, &processor_), -12);
  EXPECT_EQ(packet.buildFromPdu(get, OctetStr(), 3, &engineId, nullptr, 3, &processor_), -12);

  ASSERT_EQ(packet.buildFromPdu(get, OctetStr(), 3, &engineId, &user, 3, &processor_), 0);
  // A nonzero processor status is returned as is, and the packet is left unloaded.
  processor_.outgoing = 1408;  // a USM code comes back unchanged
  EXPECT_EQ(packet.buildFromPdu(get, OctetStr(), 3, &engineId, &user, 3, &processor_), 1408);
  EXPECT_FALSE(packet.isLoaded());

  // Without a processor, a v3 build returns -1400.
  EXPECT_EQ(packet.buildFromPdu(get, OctetStr(), 3, &engineId, &user, 3), -1400);
}

TEST_F(SnmpPacketV3, ResponseLargerThanThePeerTakesIsBuiltButReported) {
  Pdu response = onePdu(0xA2, 9, bindingWith(kSysDescr, OctetStr("0123456789")));
  OctetStr engineId("engine");
  OctetStr user("user");
  SnmpPacket packet;
  // A maximum scoped-PDU size one below the estimate still builds and loads the message but
  // returns 1; at the estimate it returns 0.
  response.setMaxSizeScopedPdu(response.scopedPduSizeEstimate() - 1);
  EXPECT_EQ(packet.buildFromPdu(response, OctetStr(), 3, &engineId, &user, 3, &processor_), 1);
  EXPECT_TRUE(packet.isLoaded());
  response.setMaxSizeScopedPdu(response.scopedPduSizeEstimate());
  EXPECT_EQ(packet.buildFromPdu(response, OctetStr(), 3, &engineId, &user, 3, &processor_), 0);
}

TEST_F(SnmpPacketV3, ParseFillsThePdu) {
  SnmpPacket packet;
  // A SEQUENCE holding only an INTEGER 3 is enough for SnmpPacket to send the bytes to the
  // processor, which supplies everything else.
  Bytes datagram = hex("30 03 02 01 03");
  ASSERT_EQ(packet.loadBytes(datagram.data(), static_cast<uint32_t>(datagram.size())), 0);
  Pdu decoded;
  int32_t version = 0;
  OctetStr engineId;
  OctetStr user;
  int32_t model = 0;
  UdpAddress from("10.0.0.9/161");
  ASSERT_EQ(
      packet.parseToPdu(decoded, version, &engineId, &user, &model, &from, replies(), &processor_),
      0);
  EXPECT_EQ(processor_.received, datagram.size());
  EXPECT_EQ(processor_.sender, "10.0.0.9/161");
  EXPECT_EQ(version, 3);
  EXPECT_EQ(std::string(engineId.toText()), "engine");
  EXPECT_EQ(decoded.pduType(), 0xA2);
  EXPECT_EQ(decoded.requestId(), 4711);
  EXPECT_EQ(decoded.messageId(), 12);
  EXPECT_EQ(decoded.maxSizeScopedPdu(), 1500);
  EXPECT_EQ(decoded.securityLevel(), 3);
  EXPECT_EQ(std::string(OctetStr(decoded.contextEngineId()).toText()), "ctxEngine");
  EXPECT_EQ(std::string(OctetStr(decoded.contextName()).toText()), "ctx");
  ASSERT_EQ(decoded.bindingCount(), 1u);
  int32_t number = 0;
  EXPECT_EQ(bindingAt(decoded, 0).getInt32(number), 0);
  EXPECT_EQ(number, 7);
}

TEST_F(SnmpPacketV3, ParseFailureKeepsRequestIdAndType) {
  SnmpPacket packet;
  Bytes datagram = hex("30 03 02 01 03");
  ASSERT_EQ(packet.loadBytes(datagram.data(), static_cast<uint32_t>(datagram.size())), 0);
  processor_.incoming = -1410;
  Pdu decoded;
  int32_t version = 0;
  OctetStr engineId;
  OctetStr user;
  int32_t model = 0;
  // Even on a processor error, type and request ID are copied into the Pdu while no bindings are
  // kept.
  EXPECT_EQ(packet.parseToPdu(decoded, version, &engineId, &user, &model, nullptr, replies(),
                              &processor_),
            -1410);
  EXPECT_EQ(decoded.requestId(), 4711);
  EXPECT_EQ(decoded.pduType(), 0xA2);
  EXPECT_EQ(decoded.bindingCount(), 0u);

  // With no processor, the v3 parse returns -1400.
  EXPECT_EQ(packet.parseToPdu(decoded, version, &engineId, &user, &model, nullptr, replies(),
                              nullptr),
            -1400);
}

TEST_F(SnmpPacketV3, MissingV3ArgumentsSelectTheV1V2cPath) {
  SnmpPacket packet;
  Bytes datagram = hex("30 03 02 01 03");
  ASSERT_EQ(packet.loadBytes(datagram.data(), static_cast<uint32_t>(datagram.size())), 0);
  Pdu decoded;
  OctetStr community;
  int32_t version = 0;
  OctetStr engineId;
  int32_t model = 0;
  // With the user pointer null, the v1/v2c path is taken: version 3 is refused with -50 and the
  // processor is never called.
  EXPECT_EQ(packet.parseToPdu(decoded, community, version, &engineId, nullptr, &model, nullptr,
                              replies(), &processor_),
            -50);
  EXPECT_EQ(processor_.received, 0u);
}

}  // namespace
