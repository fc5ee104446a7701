#pragma once

#include <cstddef>
#include <cstdint>

class OctetStr;
class Pdu;
class Snmp;
class SnmpPacket;
class SnmpTarget;

// V3Processing is the session's one door to SNMPv3 message processing. The
// v3 layer installs its implementation with installV3Processing; while none
// is installed, a v3 request fails with MpFailure (-1400) before anything is
// sent, and a received v3 datagram is handed to the v1/v2c decoder, which
// refuses it (so it is dropped).
class V3Processing {
 public:
  virtual ~V3Processing() = default;

  // isV3Message tells whether the bytes are a SEQUENCE whose first element
  // is the INTEGER 3.
  virtual bool isV3Message(const uint8_t* bytes, size_t length) = 0;

  // buildMessage encodes pdu as a v3 message into packet. Returns 0, or a
  // code of the v3 families unchanged.
  virtual int32_t buildMessage(SnmpPacket& packet, const Pdu& pdu, const OctetStr& engineId,
                               const OctetStr& securityName, int32_t securityModel) = 0;

  // parseMessage decodes the v3 message loaded in packet into pdu and yields
  // the sender's engine ID; session is used to send reports, fromText /
  // fromPort name the sender. Returns 0, or a v3-family code with the
  // request ID and PDU type still set in pdu.
  virtual int32_t parseMessage(SnmpPacket& packet, Snmp* session, const char* fromText,
                               uint16_t fromPort, Pdu& pdu, OctetStr& engineId) = 0;

  // engineIdForAddress looks up the engine ID known for an address text:
  // -1401 (MpSuccess) and the engine ID, or another v3 code.
  virtual int32_t engineIdForAddress(const char* addressText, OctetStr& engineId) = 0;

  // rememberEngineId records the engine ID of the agent at host and port.
  virtual void rememberEngineId(const OctetStr& engineId, const char* hostText, uint16_t port) = 0;

  // dropRequest forgets the outstanding message of a request that ended.
  virtual void dropRequest(int32_t requestId, int32_t origin) = 0;

  // localEngineId is the engine ID of this manager (traps are sent with it).
  virtual const OctetStr& localEngineId() = 0;
};

// installV3Processing makes processing the process-wide v3 layer (null
// removes it); v3Processing returns it or null.
void installV3Processing(V3Processing* processing);
V3Processing* v3Processing();

// rememberEngineIdOfTarget records engineId for the address of a version 3
// user target, when a v3 layer is installed.
void rememberEngineIdOfTarget(SnmpTarget& target, const OctetStr& engineId);

// dropV3Request tells the v3 layer, when installed, that a request expired.
void dropV3Request(int32_t requestId);
