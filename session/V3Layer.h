#pragma once

#include <cstdint>

namespace tovarin {

class MPv3;
class OctetStr;
class UdpAddress;

// The session's way to the process's v3 message processing (the registered
// MPv3, see security/MPv3.h). While none exists, received v3 datagrams are
// handed to the v1/v2c decoder, which refuses them (so they are dropped), and
// v3 requests fail in the codec with MpFailure (-1400) before anything is
// sent. Any thread may call these.

// v3Layer returns the registered MPv3, or null.
MPv3* v3Layer();

// rememberEngineIdOf records engineId for the agent at destination, when a
// v3 layer exists; knownEngineIdOf looks it up (false when none is known).
// Both key an address the same way, whatever form the request used: an IPv4
// agent reached through an IPv6 socket (its IPv4-mapped form) is the same
// agent as when reached over IPv4.
void rememberEngineIdOf(const UdpAddress& destination, const OctetStr& engineId);
bool knownEngineIdOf(const UdpAddress& destination, OctetStr& engineId);

// acceptV3Answer tells the v3 layer, when there is one, that the answer with
// messageId completed its request.
void acceptV3Answer(int32_t messageId);

// dropV3Request tells the v3 layer, when there is one, that a request ended
// without an answer it accepted.
void dropV3Request(int32_t requestId);

// securityLevelFloor gives the lowest security level at which a v3 message
// may speak for securityName (see MPv3::securityLevelFloor); 1 without a v3
// layer.
int32_t securityLevelFloor(const OctetStr& securityName);

}  // namespace tovarin
