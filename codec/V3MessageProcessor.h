#pragma once

#include <cstdint>

#include "codec/WirePdu.h"

namespace tovarin {

class OctetStr;
class ReportSender;
class UdpAddress;

// V3MessageProcessor is the door through which SnmpPacket hands a PDU to the
// SNMPv3 message processing (MPv3) and takes one back. The v3 layer, which
// sits above this codec, implements it; whoever builds or parses a v3 message
// (the session) passes the processor to SnmpPacket. Without one every v3
// build and parse fails with MpFailure (-1400).
class V3MessageProcessor {
 public:
  virtual ~V3MessageProcessor() = default;

  // prepareOutgoingMessage builds the whole v3 message of record into out.
  // length holds the capacity of out on entry and the message length on
  // success. Returns MpSuccess (-1401), a v3 message-processing code or a
  // USM code.
  [[nodiscard]] virtual int32_t prepareOutgoingMessage(
      WirePdu& record, uint8_t* out, uint32_t& length, const OctetStr& securityEngineId,
      const OctetStr& securityName, int32_t securityModel, int32_t securityLevel,
      const OctetStr& contextEngineId, const OctetStr& contextName) = 0;

  // prepareDataElements decodes the v3 message of length octets at message
  // into record and the outputs. replies sends the reports the processing
  // answers a refused message with (null: none are sent); from is the
  // sender. Returns MpSuccess or another code; on failure record still
  // holds what was decoded (at least request ID and type when known).
  [[nodiscard]] virtual int32_t prepareDataElements(
      ReportSender* replies, WirePdu& record, const uint8_t* message, uint32_t length,
      OctetStr& securityEngineId, OctetStr& securityName, OctetStr& contextEngineId,
      OctetStr& contextName, int32_t& securityLevel, int32_t& securityModel, int32_t& version,
      const UdpAddress& from) = 0;
};

}  // namespace tovarin
