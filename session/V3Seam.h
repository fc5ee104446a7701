#pragma once

#include <cstddef>
#include <cstdint>

namespace tovarin {

class OctetStr;
class SnmpTarget;
class UdpAddress;

// V3Processing is what the session needs of SNMPv3 message processing
// besides encoding and decoding (which the message codec does through its
// own processor): the engine ID table, the outstanding-message cache and the
// local engine ID. The v3 layer installs its implementation with
// installV3Processing. While none is installed, received v3 datagrams are
// handed to the v1/v2c decoder, which refuses them (so they are dropped),
// and v3 requests fail in the codec with MpFailure (-1400) before anything
// is sent.
class V3Processing {
 public:
  virtual ~V3Processing() = default;

  // isV3Message tells whether the bytes are a SEQUENCE whose first element
  // is the INTEGER 3.
  virtual bool isV3Message(const uint8_t* bytes, size_t length) = 0;

  // knownEngineId looks up the engine ID recorded for host and port:
  // -1401 (MpSuccess) and the engine ID, or another v3 code.
  virtual int32_t knownEngineId(const char* hostText, uint16_t port, OctetStr& engineId) = 0;

  // rememberEngineId records the engine ID of the agent at host and port.
  virtual void rememberEngineId(const OctetStr& engineId, const char* hostText, uint16_t port) = 0;

  // dropRequest forgets the outstanding message of a request that ended.
  virtual void dropRequest(int32_t requestId, int32_t origin) = 0;

  // answerAccepted releases the outstanding message that the answer with
  // messageId completed (an answer a receiver refuses, say from another
  // address, leaves it in place for the genuine one).
  virtual void answerAccepted(int32_t messageId) = 0;

  // localEngineId is the engine ID of this manager (traps are sent with it).
  virtual const OctetStr& localEngineId() = 0;
};

// installV3Processing makes processing the process-wide v3 layer (null
// removes it); v3Processing returns it or null.
void installV3Processing(V3Processing* processing);
V3Processing* v3Processing();

// rememberEngineIdOf records engineId for the agent at destination, when a
// v3 layer is installed; knownEngineIdOf looks it up (false when none is
// known). Both key an address the same way, whatever form the request used:
// an IPv4 agent reached through an IPv6 socket (its IPv4-mapped form) is the
// same agent as when reached over IPv4.
void rememberEngineIdOf(const UdpAddress& destination, const OctetStr& engineId);
bool knownEngineIdOf(const UdpAddress& destination, OctetStr& engineId);

// acceptV3Answer tells the v3 layer, when installed, that the answer with
// messageId completed its request.
void acceptV3Answer(int32_t messageId);

// dropV3Request tells the v3 layer, when installed, that a request expired.
void dropV3Request(int32_t requestId);

}  // namespace tovarin
