#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "codec/MessageCodec.h"
#include "smi/WipingAllocator.h"

namespace tovarin {

class OctetStr;
class Pdu;
class ReportSender;
class UdpAddress;
class V3MessageProcessor;

// SnmpPacket is one encoded SNMP message: built from a Pdu (at most 4096
// octets) and sent, or received (at most 65507 octets) and parsed into a
// Pdu. It converts between the SNMPv1 Trap-PDU and the notification form a
// Pdu uses (notification ID, enterprise, time stamp, agent address), and
// between the first two bindings of an SNMPv2-Trap or InformRequest and those
// Pdu fields. Version 3 messages are built and parsed by the v3 message
// processing the caller passes (codec/V3MessageProcessor.h).
//
// A packet is loaded when its buffer holds a complete message; building or
// loading replaces the previous contents.
class SnmpPacket {
 public:
  static constexpr uint32_t kCapacity = kMessageCapacity;
  static constexpr uint32_t kReceiveCapacity = kLargestReceivedMessage;

  SnmpPacket() = default;
  // The buffer holds a message with its community in clear: it is wiped
  // when the packet goes.
  ~SnmpPacket();
  SnmpPacket(const SnmpPacket&) = default;
  SnmpPacket& operator=(const SnmpPacket&) = default;

  // loadBytes copies count received octets into the packet. Returns 0, or 8
  // (more than kReceiveCapacity octets, or no bytes for a non-zero count) and
  // the packet is then not loaded. A message above kCapacity octets goes to
  // storage of its own size.
  [[nodiscard]] int32_t loadBytes(const uint8_t* bytes, uint32_t count);

  // loadView makes the packet read count received octets where they lie,
  // without copying them: same results as loadBytes. The caller keeps the
  // bytes alive and unchanged until the packet is loaded, built or
  // destroyed (a copy of the packet views them too), and wipes them.
  [[nodiscard]] int32_t loadView(const uint8_t* bytes, uint32_t count);

  // buildFromPdu encodes pdu as a message of version (0 or 1: with
  // community; 3: through processor with engineId, securityName and
  // securityModel; -1400 without a processor). The packet is loaded after success.
  // Returns 0, or:
  //   1    a v1/v2c message that does not encode or fit; a v3 Response
  //        larger than the peer's maximum response size (built all the same)
  //   -2   a v1 agent address that is no valid IpAddress
  //   -3   a binding value of a syntax without wire encoding
  //   -11  pdu not valid; a v1 agent address that is no IP or UDP address
  //   -12  version 3 without engineId or securityName
  //   -15  a v1 Trap-PDU whose notification ID has fewer than 2 arcs
  //   v3 message-processing and USM codes unchanged (success -1401 gives 0).
  [[nodiscard]] int32_t buildFromPdu(const Pdu& pdu, const OctetStr& community, int32_t version,
                                     const OctetStr* engineId = nullptr,
                                     const OctetStr* securityName = nullptr,
                                     int32_t securityModel = 0,
                                     V3MessageProcessor* processor = nullptr);

  // parseToPdu decodes the loaded message into pdu (cleared first). With
  // engineId, securityName and securityModel all given the message goes to
  // processor (-1400 without one), which also fills the context, the security
  // level and the message ID of pdu and answers a refused message with a
  // report through replies (when given); otherwise it is read as v1/v2c
  // and community and version receive its community and version. Returns 0,
  // -10 (nothing loaded), -50 (v1/v2c version neither 0 nor 1), -51 (v1/v2c
  // message that does not decode), or a v3 code unchanged (then pdu carries
  // the request ID and type decoded so far).
  [[nodiscard]] int32_t parseToPdu(Pdu& pdu, OctetStr& community, int32_t& version,
                                   OctetStr* engineId = nullptr, OctetStr* securityName = nullptr,
                                   int32_t* securityModel = nullptr,
                                   const UdpAddress* from = nullptr,
                                   ReportSender* replies = nullptr,
                                   V3MessageProcessor* processor = nullptr);

  // parseToPdu without community is the v3 form; see above.
  [[nodiscard]] int32_t parseToPdu(Pdu& pdu, int32_t& version, OctetStr* engineId,
                                   OctetStr* securityName, int32_t* securityModel,
                                   const UdpAddress* from, ReportSender* replies,
                                   V3MessageProcessor* processor);

  // bytes is the encoded message; length its number of octets.
  const uint8_t* bytes() const {
    return view_ != nullptr ? view_ : largeLoaded_ ? large_.data() : buffer_.data();
  }
  uint32_t length() const { return length_; }
  bool isLoaded() const { return loaded_; }

 private:
  [[nodiscard]] int32_t buildV3(WirePdu& record, const Pdu& pdu, const OctetStr* engineId,
                                const OctetStr* securityName, int32_t securityModel,
                                V3MessageProcessor* processor);
  [[nodiscard]] int32_t parseV3(WirePdu& record, Pdu& pdu, int32_t& version, OctetStr& engineId,
                                OctetStr& securityName, int32_t& securityModel,
                                const UdpAddress* from, ReportSender* replies,
                                V3MessageProcessor& processor);
  [[nodiscard]] int32_t parseV1V2c(WirePdu& record, OctetStr& community, int32_t& version);
  // freshRecord returns the work record emptied and set to type; its
  // variable list keeps the storage of earlier messages.
  WirePdu& freshRecord(int32_t type);

  std::array<uint8_t, kCapacity> buffer_{};
  // A received message too large for buffer_, while largeLoaded_ is set;
  // wiped when released, like buffer_ (a community travels in clear).
  std::vector<uint8_t, WipingAllocator<uint8_t>> large_;
  bool largeLoaded_ = false;
  // The caller's received octets, while a view is loaded.
  const uint8_t* view_ = nullptr;
  uint32_t length_ = 0;
  bool loaded_ = false;
  // Work record of builds and parses, kept to save its allocations. Its
  // variables are dropped (and their octets wiped) when each call ends.
  WirePdu record_;
};

}  // namespace tovarin
