/*
 * Exercises the low-level wire codec: WirePdu records and their clearing and copying, the
 * binding-list and PDU encoders and decoders, the one-pass measured PDU encoder, the v1/v2c
 * message encoder and decoder, and the SNMPv3 header-data and scoped-PDU helpers. The local
 * helpers encodeRecord and decodeRecord run the two-step path. Encoding writes the binding list
 * first and then the PDU around it. Decoding reads the PDU fields first and then the binding list.
 * Other tests compare the measured encoders against that path byte for byte. Expected bytes come
 * from the MessageFixture builders, and most encoder checks also assert the in/out room counter.
 */
#include "codec/MessageCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "BerTestUtil.h"
#include "MessageFixture.h"
#include "codec/V3Codec.h"
#include "codec/WirePdu.h"
#include "pdu/VarBind.h"
#include "smi/Oid.h"
#include "smi/SnmpUInt32.h"

using namespace tovarin;

namespace {

using namespace fixture;

// Sets only name, value type and number; callers fill octets, arcs or low themselves when the type
// uses them.
WireVariable variable(std::vector<uint32_t> name, uint8_t type, uint32_t number = 0) {
  WireVariable v;
  v.name = std::move(name);
  v.valueType = type;
  v.number = number;
  return v;
}

// ------------------------------------------------------------ record handling

TEST(WirePdu, ClearKeepsOrWipesTheNumbers) {
  // newWirePdu hands back an owned record carrying the given type. freeWirePdu at the end takes
  // the pointer by reference, and the test expects it to be nulled.
  std::unique_ptr<WirePdu> record = newWirePdu(0xA4);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->type, 0xA4);
  EXPECT_TRUE(record->variables.empty());
  record->requestId = 5;
  record->genericTrap = 6;
  record->timeStamp = 9;
  record->enterprise = {1, 3, 6};
  record->variables.push_back(variable({1, 3}, kBerNull));

  // With false, clearWirePdu empties the list fields (variables, enterprise) but keeps type and
  // requestId. The true call below also zeroes type, requestId, genericTrap and timeStamp.
  clearWirePdu(*record, false);
  EXPECT_TRUE(record->variables.empty());
  EXPECT_TRUE(record->enterprise.empty());
  EXPECT_EQ(record->type, 0xA4);
  EXPECT_EQ(record->requestId, 5);

  clearWirePdu(*record, true);
  EXPECT_EQ(record->type, 0);
  EXPECT_EQ(record->requestId, 0);
  EXPECT_EQ(record->genericTrap, 0);
  EXPECT_EQ(record->timeStamp, 0u);

  freeWirePdu(record);
  EXPECT_EQ(record, nullptr);
}

TEST(WirePdu, ToWireValueAndAddCopyTheData) {
  // An OID value goes over as BER tag 6, with number holding the arc count: 1.3.6.1.4.1.99 has 7
  // arcs.
  VarBind binding{Oid("1.3.6.1")};
  binding.setValue(Oid("1.3.6.1.4.1.99"));
  WireValue value;
  ASSERT_EQ(toWireValue(binding, value), 0);
  EXPECT_EQ(value.type, 6);
  EXPECT_EQ(value.number, 7);

  WirePdu record(0xA2);
  uint32_t arcs[] = {1, 3, 6, 1};
  // addWireVariable copies both the name arcs and the value's arcs. After releaseWireValue resets
  // value to type 5 (NULL) with no arcs, the record still holds its own 7 arcs.
  ASSERT_EQ(addWireVariable(record, arcs, 4, value), 0);
  releaseWireValue(value);
  EXPECT_EQ(value.type, 5);
  EXPECT_TRUE(value.arcs.empty());
  ASSERT_EQ(record.variables.size(), 1u);
  EXPECT_EQ(record.variables[0].arcs.size(), 7u);
  EXPECT_EQ(record.variables[0].name, std::vector<uint32_t>({1, 3, 6, 1}));

  // A null name pointer with a nonzero arc count is refused with -2.
  EXPECT_EQ(addWireVariable(record, nullptr, 2, value), -2);

  // An exception marker takes the place of a value, and toWireValue reports the marker itself as
  // the type (130). Setting a TimeTicks afterwards gives tag 67 with the ticks in number, so the
  // marker does not linger.
  binding.setException(130);
  ASSERT_EQ(toWireValue(binding, value), 0);
  EXPECT_EQ(value.type, 130);
  binding.setValue(TimeTicks(77));
  ASSERT_EQ(toWireValue(binding, value), 0);
  EXPECT_EQ(value.type, 67);
  EXPECT_EQ(value.number, 77);
}

// ------------------------------------------------------------ PDU codecs

// encodeRecord runs encodeBindingList and encodePdu as the v3 layer does.
Bytes encodeRecord(const WirePdu& record) {
  // The binding list goes into its own buffer, trimmed to what was written; encodePdu then writes
  // the PDU fields and header around a copy of those bytes.
  Bytes list(kMessageCapacity);
  // room is in/out: the encoder lowers it by what it writes and returns null instead of letting it
  // go negative.
  int32_t room = static_cast<int32_t>(list.size());
  uint8_t* end = encodeBindingList(list.data(), room, record);
  EXPECT_NE(end, nullptr);
  if (end == nullptr) {
    return {};
  }
  list.resize(static_cast<size_t>(end - list.data()));
  Bytes out(kMessageCapacity);
  room = static_cast<int32_t>(out.size());
  end = encodePdu(out.data(), room, record, list.data(), static_cast<uint32_t>(list.size()));
  EXPECT_NE(end, nullptr);
  if (end == nullptr) {
    return {};
  }
  out.resize(static_cast<size_t>(end - out.data()));
  // The remaining room must equal the unused capacity, so encodePdu charged exactly the octets of
  // the PDU it produced.
  EXPECT_EQ(room, static_cast<int32_t>(kMessageCapacity - out.size()));
  return out;
}

// decodeRecord runs decodePdu and decodeBindingList over bytes.
int32_t decodeRecord(const Bytes& bytes, WirePdu& record) {
  // decodePdu advances in and lowers available past the PDU's own fields. decodeBindingList must
  // then consume everything left, which the zero check on available confirms.
  const uint8_t* in = bytes.data();
  auto available = static_cast<uint32_t>(bytes.size());
  int32_t status = decodePdu(in, available, record);
  if (status == 0) {
    status = decodeBindingList(in, available, record);
    EXPECT_EQ(available, 0u);
  }
  return status;
}

TEST(PduCodec, NamesBeyondTheInlineArcsDecodeWhole) {
  // Short names are held inside the variable, long ones on the heap.
  for (uint32_t count : {2u, 16u, 17u, 128u}) {
    SCOPED_TRACE(count);
    std::vector<uint32_t> name = {1, 3};
    while (name.size() < count) {
      // From the third arc on, the values are multiples of 300 (600, 900, … up to 38100 for arc
      // 127). Each needs a multi-octet base-128 encoding, so long names are large on the wire as
      // well.
      name.push_back(static_cast<uint32_t>(name.size()) * 300);
    }
    WirePdu record(0xA2);
    record.variables.push_back(variable(name, kBerNull));
    WirePdu back;
    ASSERT_EQ(decodeRecord(encodeRecord(record), back), 0);
    ASSERT_EQ(back.variables.size(), 1u);
    EXPECT_EQ(back.variables[0].name, name);
    // Comparing with the record's own name as well shows that encoding left the source record's
    // name unchanged.
    EXPECT_EQ(back.variables[0].name, record.variables[0].name);
  }
}

TEST(PduCodec, RecordsEncodeExactlyAndDecodeBack) {
  WirePdu bulk(0xA5);
  // A request ID of -2 exercises a negative two's complement INTEGER. For GetBulk the errorIndex
  // field carries the max-repetitions count.
  bulk.requestId = -2;
  bulk.errorStatus = 0;
  bulk.errorIndex = 25;
  bulk.variables.push_back(variable({1, 3, 6, 1, 2, 1}, kBerNull));
  Bytes bulkBytes = pdu(0xA5, -2, 0, 25, bindingList({binding(oid("1.3.6.1.2.1"), null())}));

  WirePdu trap(0xA4);
  trap.enterprise = {1, 3, 6, 1, 4, 1, 99};
  trap.agentAddress = {192, 0, 2, 1};
  trap.genericTrap = 6;
  trap.specificTrap = 17;
  // 0x80000000 has its top bit set, so the fixture's minimal integer adds a leading 00. The
  // content is five octets, 00 80 00 00 00, under tag 0x43.
  trap.timeStamp = 0x80000000u;
  // kBerUInteger32 is expected on the wire with tag 0x47, matching integer(9, 0x47) in the
  // fixture.
  trap.variables.push_back(variable({1, 3, 6, 1}, kBerUInteger32, 9));
  Bytes trapBytes = trapPdu("1.3.6.1.4.1.99", hex("C0 00 02 01"), 6, 17, 0x80000000u,
                            bindingList({binding(oid("1.3.6.1"), integer(9, 0x47))}));

  struct Case {
    const char* name;
    const WirePdu* record;
    Bytes bytes;
  };
  for (const Case& c : {Case{"GetBulkRequest", &bulk, bulkBytes}, Case{"Trap", &trap, trapBytes}}) {
    SCOPED_TRACE(c.name);
    // Comparing hex text makes a mismatch print readable octets.
    EXPECT_EQ(toHex(encodeRecord(*c.record)), toHex(c.bytes));
    WirePdu back;
    ASSERT_EQ(decodeRecord(c.bytes, back), 0);
    EXPECT_EQ(back.type, c.record->type);
    EXPECT_EQ(back.requestId, c.record->requestId);
    EXPECT_EQ(back.errorIndex, c.record->errorIndex);
    EXPECT_EQ(back.enterprise, c.record->enterprise);
    EXPECT_EQ(back.agentAddress, c.record->agentAddress);
    EXPECT_EQ(back.specificTrap, c.record->specificTrap);
    EXPECT_EQ(back.timeStamp, c.record->timeStamp);
    ASSERT_EQ(back.variables.size(), 1u);
    EXPECT_EQ(back.variables[0].name, c.record->variables[0].name);
    EXPECT_EQ(back.variables[0].valueType, c.record->variables[0].valueType);
    EXPECT_EQ(back.variables[0].number, c.record->variables[0].number);
  }
}

// A binding list of 128 content octets or more has a three- or four-octet
// header in front; it must fit the room exactly like a short one.
TEST(PduCodec, LongBindingListUsesLongLengthFormsAndFitsTheRoom) {
  WirePdu record(0xA2);
  WireVariable long_value = variable({1, 3, 6, 1}, kBerOctetString);
  long_value.octets.assign(300, 0x5A);
  record.variables.push_back(long_value);
  // 06 03 2B 06 01, 04 82 01 2C + 300 octets: 309 octets of binding content.
  Bytes expected = hex("30 82 01 39 30 82 01 35 06 03 2B 06 01 04 82 01 2C");
  expected.insert(expected.end(), 300, 0x5A);
  // A spare of 0 sizes the buffer exactly, 1 leaves one octet that must remain in room, and -1 is
  // one short and must give null.
  for (int32_t spare : {0, 1, -1}) {
    SCOPED_TRACE(spare);
    const int32_t size = static_cast<int32_t>(expected.size()) + spare;
    Bytes out(static_cast<size_t>(size));
    int32_t room = size;
    uint8_t* end = encodeBindingList(out.data(), room, record);
    if (spare < 0) {
      EXPECT_EQ(end, nullptr);
      continue;
    }
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(Bytes(out.data(), end), expected);
    EXPECT_EQ(room, spare);
  }
}

// encodeMeasured runs measurePdu and encodePduMeasured into exactly the
// measured room.
Bytes encodeMeasured(const WirePdu& record) {
  // measurePdu computes every nested length up front, and encodePduMeasured writes the PDU in one
  // pass from those numbers. The buffer has exactly lengths.pdu octets, so any disagreement shows
  // up as null or leftover room.
  PduLengths lengths;
  EXPECT_TRUE(measurePdu(record, lengths));
  Bytes out(lengths.pdu);
  int32_t room = static_cast<int32_t>(lengths.pdu);
  uint8_t* end = encodePduMeasured(out.data(), room, record, lengths);
  EXPECT_NE(end, nullptr);
  EXPECT_EQ(room, 0);
  return end == nullptr ? Bytes() : Bytes(out.data(), end);
}

// One pass with measured headers writes the very bytes of the nested
// writers, for every value type and on both sides of each length form.
TEST(PduCodec, MeasuredPduMatchesTheNestedWriters) {
  struct Case {
    const char* why;
    WirePdu record;
  };
  std::vector<Case> cases;
  WirePdu everyType(0xA2);
  everyType.requestId = 0x7FFFFFFF;
  everyType.errorStatus = -1;
  // errorIndex 128 is the smallest value needing two INTEGER content octets (00 80). 0x7FFFFFFF is
  // the largest four-octet positive, and -1 is a one-octet negative.
  everyType.errorIndex = 128;
  for (uint8_t type : {kBerInteger, kBerCounter32, kBerGauge32, kBerTimeTicks, kBerUInteger32,
                       kBerNull, kBerNoSuchObject, kBerNoSuchInstance, kBerEndOfMibView}) {
    // Every numeric type is given 0x80000000, the top-bit case where signed and unsigned content
    // lengths differ.
    everyType.variables.push_back(variable({1, 3, 6, 1, 2, 1, type}, type, 0x80000000u));
  }
  // Name 2.999.3 folds its first two arcs into 2*40+999 = 1079, which needs two base-128 octets.
  // Counter64 combines a high part 0x00800000 with an all-ones low part.
  WireVariable counter64 = variable({2, 999, 3}, kBerCounter64, 0x00800000u);
  counter64.low = 0xFFFFFFFFu;
  everyType.variables.push_back(counter64);
  WireVariable oidValue = variable({1, 3, 6, 1, 4, 1, 200000}, kBerOid);
  // 4294967295 is the largest uint32 arc and takes five base-128 octets.
  oidValue.arcs = {1, 3, 6, 1, 4, 1, 4294967295u};
  everyType.variables.push_back(oidValue);
  for (uint8_t type : {kBerOctetString, kBerIpAddress, kBerOpaque, kBerNsapAddress}) {
    WireVariable octets = variable({1, 3, 6, 1, 2, 1, 1, 5, 0}, type);
    // IpAddress gets 4 octets, and the other string types get 17.
    octets.octets.assign(type == kBerIpAddress ? 4 : 17, 0xA5);
    everyType.variables.push_back(octets);
  }
  cases.push_back({"every value type", everyType});
  WirePdu empty(0xA0);
  cases.push_back({"no bindings", empty});
  // Octet sizes around points where a nested length field gains an octet, plus 3275 (65500 / 20)
  // for a long value.
  for (size_t size : {100u, 113u, 114u, 115u, 240u, 250u, 251u, 252u, 65500u / 20u}) {
    WirePdu grown(0xA3);
    WireVariable v = variable({1, 3, 6, 1}, kBerOctetString);
    v.octets.assign(size, 0x11);
    grown.variables.push_back(v);
    cases.push_back({"octets near a length boundary", grown});
  }
  WirePdu trap(0xA4);
  trap.genericTrap = 6;
  trap.timeStamp = 255;
  // The cast stores -129 in number; as an INTEGER it must come out as the two-octet FF 7F.
  trap.variables.push_back(variable({1, 3, 6, 1}, kBerInteger, static_cast<uint32_t>(-129)));
  cases.push_back({"trap without enterprise", trap});
  // Arc 8072 needs two base-128 octets, so adding the enterprise changes the trap's lengths.
  trap.enterprise = {1, 3, 6, 1, 4, 1, 8072};
  cases.push_back({"trap with enterprise", trap});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(toHex(encodeMeasured(c.record)), toHex(encodeRecord(c.record)));
  }
}

// measurePdu must refuse tag 0x03, which has no encoding here. It must also refuse a name starting
// with arc 3, which BER's first-arc folding does not allow, and a value of kMessageCapacity
// octets, which cannot fit once headers are added.
TEST(PduCodec, MeasuredPduRefusesWhatDoesNotEncodeOrFit) {
  Bytes out(2 * kMessageCapacity);
  PduLengths lengths;
  WirePdu unknownTag(0xA2);
  unknownTag.variables.push_back(variable({1, 3}, 0x03));
  WirePdu badName(0xA2);
  badName.variables.push_back(variable({3, 1}, kBerNull));
  WirePdu tooBig(0xA2);
  WireVariable big = variable({1, 3}, kBerOctetString);
  big.octets.assign(kMessageCapacity, 0);
  tooBig.variables.push_back(big);
  for (const WirePdu* record : {&unknownTag, &badName, &tooBig}) {
    EXPECT_FALSE(measurePdu(*record, lengths));
  }
  WirePdu fits(0xA2);
  fits.variables.push_back(variable({1, 3, 6}, kBerNull));
  ASSERT_TRUE(measurePdu(fits, lengths));
  // One octet short of the measured length: no PDU.
  int32_t room = static_cast<int32_t>(lengths.pdu) - 1;
  EXPECT_EQ(encodePduMeasured(out.data(), room, fits, lengths), nullptr);
  // A record that changed after it was measured is refused, not written
  // with wrong lengths.
  for (const WirePdu* other : {&unknownTag, &badName}) {
    room = static_cast<int32_t>(out.size());
    EXPECT_EQ(encodePduMeasured(out.data(), room, *other, lengths), nullptr);
  }
  // Each change below alters the encoded size against the stored lengths: one more binding, or a
  // request ID of 1000 that needs two content octets. encodePduMeasured must return null for both.
  fits.variables.push_back(variable({1, 3, 7}, kBerNull));
  room = static_cast<int32_t>(out.size());
  EXPECT_EQ(encodePduMeasured(out.data(), room, fits, lengths), nullptr);
  // resize(1) drops the added binding again, so only the request ID differs in the next check.
  fits.variables.resize(1);
  fits.requestId = 1000;
  room = static_cast<int32_t>(out.size());
  EXPECT_EQ(encodePduMeasured(out.data(), room, fits, lengths), nullptr);
}

TEST(PduCodec, UnknownValueTagDoesNotEncode) {
  WirePdu record(0xA2);
  // 0x03 is a tag the binding-list encoder has no writer for, so the whole list fails rather than
  // being partly written.
  record.variables.push_back(variable({1, 3}, 0x03));
  Bytes out(64);
  int32_t room = 64;
  EXPECT_EQ(encodeBindingList(out.data(), room, record), nullptr);
}

TEST(PduCodec, NextBindingStartsAfterTheValue) {
  // A NULL with content is skipped whole; the second binding follows it.
  Bytes list = bindingList({binding(oid("1.3"), hex("05 02 AA BB")), binding(oid("1.4"), null())});
  WirePdu record;
  const uint8_t* in = list.data();
  auto available = static_cast<uint32_t>(list.size());
  ASSERT_EQ(decodeBindingList(in, available, record), 0);
  EXPECT_EQ(in, list.data() + list.size());
  ASSERT_EQ(record.variables.size(), 2u);
  EXPECT_EQ(record.variables[1].name, std::vector<uint32_t>({1, 4}));
}

TEST(MessageCodec, CapacityTooSmallFails) {
  WirePdu record(0xA0);
  record.requestId = 1000;
  record.variables.push_back(variable({1, 3, 6, 1, 2, 1, 1, 1, 0}, kBerNull));
  const char community[] = "public";
  // 41 octets break down as follows. The version takes 3 and the 6-octet community 8. The PDU
  // takes 28: request ID 1000 is 4, two zero INTEGERs are 6, and the list is 16 (binding 14, name
  // 10, NULL 2). That makes 39 octets of content plus a 2-octet header.
  Bytes out(41);
  // The whole message is 41 octets.
  for (uint32_t capacity : {41u, 40u, 16u, 2u, 0u}) {
    SCOPED_TRACE(capacity);
    // length is in/out: the capacity goes in, and on success the octets written come out.
    uint32_t length = capacity;
    int32_t status = encodeMessage(record, out.data(), length, 1,
                                   reinterpret_cast<const uint8_t*>(community), 6);
    // Only the exact capacity succeeds; one octet short or much smaller returns -1.
    EXPECT_EQ(status, capacity == 41 ? 0 : -1);
    if (status == 0) {
      EXPECT_EQ(length, 41u);
    }
  }
}

TEST(MessageCodec, CommunityLongerThanTheBufferFails) {
  Bytes bytes = message(1, "public", pdu(0xA0, 1, 0, 0, bindingList({})));
  WirePdu record;
  uint8_t community[5];
  uint32_t communityLength = sizeof(community);
  int32_t version = -1;
  // The community "public" needs 6 octets but the buffer holds 5, so decoding fails with -51 and
  // the length field still reads 5.
  EXPECT_EQ(decodeMessage(record, bytes.data(), static_cast<uint32_t>(bytes.size()), community,
                          communityLength, version),
            -51);
  EXPECT_EQ(communityLength, 5u);
}

// ------------------------------------------------------------ v3 structures

TEST(V3Codec, HeaderDataRoundTrip) {
  // A SEQUENCE of message ID 0, maximum size 4096 (02 02 10 00), a one-octet flags string and
  // security model 3: 13 content octets.
  Bytes expected = hex("30 0D 02 01 00 02 02 10 00 04 01 07 02 01 03");
  Bytes out(64);
  int32_t room = 64;
  uint8_t* end = encodeHeaderData(out.data(), room, 0, 4096, 0x07, 3);
  ASSERT_NE(end, nullptr);
  out.resize(static_cast<size_t>(end - out.data()));
  EXPECT_EQ(toHex(out), toHex(expected));
  EXPECT_EQ(room, 64 - static_cast<int32_t>(expected.size()));

  // A stray octet after the SEQUENCE must be left alone. The decoder returns the position just
  // past the header data and leaves available at 1.
  Bytes input = concat(expected, {0xEE});
  auto available = static_cast<uint32_t>(input.size());
  int32_t id = -1;
  int32_t maxSize = -1;
  uint8_t flags = 0;
  int32_t model = -1;
  const uint8_t* next = decodeHeaderData(input.data(), available, id, maxSize, flags, model);
  ASSERT_EQ(next, input.data() + expected.size());
  EXPECT_EQ(available, 1u);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(maxSize, 4096);
  EXPECT_EQ(flags, 0x07);
  EXPECT_EQ(model, 3);
}

TEST(V3Codec, HeaderDataRejectsOddShapes) {
  struct Case {
    const char* why;
    Bytes bytes;
  };
  // Each case breaks one rule the decoder enforces: exactly four fields, INTEGER tags for the
  // numbers, and flags as an OCTET STRING of exactly one octet.
  const Case cases[] = {
      {"flags of two octets",
       seq({integer(1), integer(4096), tlv(0x04, hex("04 00")), integer(3)})},
      {"flags empty", seq({integer(1), integer(4096), octets(""), integer(3)})},
      {"element after the four fields",
       seq({integer(1), integer(4096), octets("\x04"), integer(3), null()})},
      {"security model missing", seq({integer(1), integer(4096), octets("\x04")})},
      {"Gauge32 is not read as an INTEGER",
       seq({integer(1), integer(4096, 0x42), octets("\x04"), integer(3)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto available = static_cast<uint32_t>(c.bytes.size());
    int32_t id = 0;
    int32_t maxSize = 0;
    uint8_t flags = 0;
    int32_t model = 0;
    EXPECT_EQ(decodeHeaderData(c.bytes.data(), available, id, maxSize, flags, model), nullptr);
  }
}

TEST(V3Codec, ScopedPduRoundTrip) {
  Bytes engineId = hex("80 00 1F 88 04");
  Bytes innerPdu = pdu(0xA2, 1, 0, 0, bindingList({}));
  // The scoped PDU is a SEQUENCE of the engine ID string, the context name string and the already
  // encoded PDU, copied in unchanged.
  Bytes expected = seq({tlv(0x04, engineId), octets("ctx"), innerPdu});
  Bytes out(64);
  int32_t room = 64;
  const auto* name = reinterpret_cast<const uint8_t*>("ctx");
  uint8_t* end = encodeScopedPdu(out.data(), room, engineId.data(), 5, name, 3, innerPdu.data(),
                                 static_cast<uint32_t>(innerPdu.size()));
  ASSERT_NE(end, nullptr);
  out.resize(static_cast<size_t>(end - out.data()));
  EXPECT_EQ(toHex(out), toHex(expected));

  auto available = static_cast<uint32_t>(expected.size());
  uint8_t engineOut[32];
  uint8_t nameOut[32];
  uint32_t engineLength = sizeof(engineOut);
  uint32_t nameLength = sizeof(nameOut);
  // The copying overload fills the caller's buffers. The lengths go in as capacities and come back
  // as sizes, and the result points at the inner PDU with available reduced to its length.
  const uint8_t* at = decodeScopedPduHeader(expected.data(), available, engineOut, engineLength,
                                            nameOut, nameLength);
  ASSERT_EQ(at, expected.data() + expected.size() - innerPdu.size());
  EXPECT_EQ(available, innerPdu.size());
  EXPECT_EQ(Bytes(engineOut, engineOut + engineLength), engineId);
  EXPECT_EQ(std::string(nameOut, nameOut + nameLength), "ctx");

  // Too small a buffer for the engine ID, or no SEQUENCE: no position.
  available = static_cast<uint32_t>(expected.size());
  // The engine ID is 5 octets and the buffer length is 4, so decoding gives no position.
  engineLength = 4;
  nameLength = sizeof(nameOut);
  EXPECT_EQ(decodeScopedPduHeader(expected.data(), available, engineOut, engineLength, nameOut,
                                  nameLength),
            nullptr);
  Bytes notSequence = expected;
  // 0x31 is the SET tag, so the outer element is not a SEQUENCE.
  notSequence[0] = 0x31;
  engineLength = sizeof(engineOut);
  EXPECT_EQ(decodeScopedPduHeader(notSequence.data(), available, engineOut, engineLength, nameOut,
                                  nameLength),
            nullptr);
}

TEST(V3Codec, HeaderDataLengthIsWhatIsWritten) {
  // Values chosen around INTEGER size steps. 127 is one octet and 128 two (00 80). 65535 is three
  // and 8388608 (0x800000) four. -1 is one octet and 2147483647 four.
  for (int32_t value : {0, 127, 128, 65535, 8388608, -1, 2147483647}) {
    SCOPED_TRACE(value);
    std::array<uint8_t, 64> out{};
    int32_t room = static_cast<int32_t>(out.size());
    uint8_t* end = encodeHeaderData(out.data(), room, value, 484, 0x07, value);
    ASSERT_NE(end, nullptr);
    // headerDataLength must predict exactly the octets encodeHeaderData writes for the same
    // inputs.
    EXPECT_EQ(static_cast<uint32_t>(end - out.data()), headerDataLength(value, 484, value));
    // Exactly that room suffices, one octet less does not.
    room = static_cast<int32_t>(headerDataLength(value, 484, value));
    EXPECT_NE(encodeHeaderData(out.data(), room, value, 484, 0x07, value), nullptr);
    EXPECT_EQ(room, 0);
    room = static_cast<int32_t>(headerDataLength(value, 484, value)) - 1;
    EXPECT_EQ(encodeHeaderData(out.data(), room, value, 484, 0x07, value), nullptr);
  }
}

// The scoped PDU of a record is written in place with the bytes of the
// scoped PDU around the separately encoded PDU.
TEST(V3Codec, ScopedPduOfARecordMatchesTheEncodedPdu) {
  const Bytes engineId = hex("80 00 1F 88 04");
  const auto* name = reinterpret_cast<const uint8_t*>("ctx");
  for (size_t size : {10u, 120u, 300u}) {
    SCOPED_TRACE(size);
    WirePdu record(0xA2);
    WireVariable v = variable({1, 3, 6, 1}, kBerOctetString);
    v.octets.assign(size, 0x42);
    record.variables.push_back(v);
    // The reference is the two-step path: encode the PDU separately, then wrap it with
    // encodeScopedPdu. Sizes 10, 120 and 300 put the octet string below, near and past the
    // one-octet length form.
    const Bytes innerPdu = encodeRecord(record);
    Bytes expected(kMessageCapacity);
    int32_t room = static_cast<int32_t>(expected.size());
    uint8_t* end = encodeScopedPdu(expected.data(), room, engineId.data(), 5, name, 3,
                                   innerPdu.data(), static_cast<uint32_t>(innerPdu.size()));
    ASSERT_NE(end, nullptr);
    expected.resize(static_cast<size_t>(end - expected.data()));

    PduLengths pdu;
    uint32_t length = 0;
    // measureScopedPdu fills the PDU lengths and the whole scoped-PDU length. The record overload
    // of encodeScopedPdu then writes everything in place into exactly that room.
    ASSERT_TRUE(measureScopedPdu(5, 3, record, pdu, length));
    ASSERT_EQ(length, expected.size());
    Bytes out(length);
    room = static_cast<int32_t>(length);
    end = encodeScopedPdu(out.data(), room, engineId.data(), 5, name, 3, record, pdu);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(room, 0);
    EXPECT_EQ(toHex(out), toHex(expected));
  }
}

TEST(V3Codec, ScopedPduOfARecordFitsAMessage) {
  // A scoped PDU of a record is at most a whole message: 4096 octets.
  WirePdu record(0xA2);
  WireVariable v = variable({1, 3}, kBerOctetString);
  record.variables.push_back(v);
  PduLengths pdu;
  uint32_t length = 0;
  ASSERT_TRUE(measureScopedPdu(0, 0, record, pdu, length));
  // The measured length with an empty octet string is the fixed overhead used to place the search
  // window.
  const uint32_t fixedPart = length;  // with empty octets
  // Octet strings of 128 and more take two more header octets, the list,
  // binding, PDU and scoped PDU one or two more each; search the boundary.
  uint32_t largest = 0;
  // Sizes run from 16 below the room left by the overhead up to capacity - 1. Every size that
  // measures must fit, and the largest measured length must reach exactly kMessageCapacity, so the
  // bound is inclusive.
  for (uint32_t size = kMessageCapacity - fixedPart - 16; size < kMessageCapacity; ++size) {
    record.variables[0].octets.assign(size, 0);
    if (measureScopedPdu(0, 0, record, pdu, length)) {
      EXPECT_LE(length, kMessageCapacity);
      largest = std::max(largest, length);
    }
  }
  EXPECT_EQ(largest, kMessageCapacity);
  record.variables[0].octets.assign(kMessageCapacity, 0);
  EXPECT_FALSE(measureScopedPdu(0, 0, record, pdu, length));
  // Exactly the measured room suffices.
  record.variables[0].octets.assign(100, 0);
  ASSERT_TRUE(measureScopedPdu(0, 0, record, pdu, length));
  Bytes out(length);
  for (int32_t spare : {0, -1}) {
    int32_t room = static_cast<int32_t>(length) + spare;
    // Null engine and name pointers with length 0 are accepted; only the room decides, and one
    // octet less fails.
    EXPECT_EQ(encodeScopedPdu(out.data(), room, nullptr, 0, nullptr, 0, record, pdu) != nullptr,
              spare == 0);
  }
}

TEST(V3Codec, ScopedPduViewsItsStringsInPlace) {
  const Bytes engineId = hex("80 00 1F 88 04");
  const Bytes innerPdu = pdu(0xA2, 1, 0, 0, bindingList({}));
  const Bytes bytes = seq({tlv(0x04, engineId), octets("ctx"), innerPdu});
  auto available = static_cast<uint32_t>(bytes.size());
  std::span<const uint8_t> engine;
  std::span<const uint8_t> name;
  // The span overload returns views into the input. The engine ID starts at offset 4, past the
  // outer 2-octet header and its own 04 05 header.
  const uint8_t* at = decodeScopedPduHeader(bytes.data(), available, engine, name);
  ASSERT_EQ(at, bytes.data() + bytes.size() - innerPdu.size());
  EXPECT_EQ(available, innerPdu.size());
  EXPECT_EQ(engine.data(), bytes.data() + 4);
  EXPECT_EQ(Bytes(engine.begin(), engine.end()), engineId);
  EXPECT_EQ(std::string(name.begin(), name.end()), "ctx");
  // A string running past the SEQUENCE is refused.
  Bytes cut = bytes;
  // A SEQUENCE length of 8 covers the 7-octet engine ID element and only the tag of the context
  // name, so the name's length runs past the end.
  cut[1] = 8;
  available = static_cast<uint32_t>(cut.size());
  EXPECT_EQ(decodeScopedPduHeader(cut.data(), available, engine, name), nullptr);
}

TEST(V3Codec, ScopedPduMustFitItsWorkArea) {
  // Two empty strings take 4 octets, so 4093 octets of PDU are one too many.
  Bytes bigPdu(kMessageCapacity - 3, 0x00);
  // The output buffer is twice the capacity and room starts at 8192, so the refusal comes from the
  // capacity limit, not from room.
  Bytes out(2 * kMessageCapacity);
  int32_t room = static_cast<int32_t>(out.size());
  EXPECT_EQ(encodeScopedPdu(out.data(), room, nullptr, 0, nullptr, 0, bigPdu.data(),
                            static_cast<uint32_t>(bigPdu.size())),
            nullptr);
  bigPdu.resize(kMessageCapacity - 4);
  room = static_cast<int32_t>(out.size());
  EXPECT_NE(encodeScopedPdu(out.data(), room, nullptr, 0, nullptr, 0, bigPdu.data(),
                            static_cast<uint32_t>(bigPdu.size())),
            nullptr);
}

}  // namespace
