#pragma once

#include <cstddef>
#include <cstdint>

namespace tovarin {

class UdpAddress;

// ReportSender is where v3 message processing sends what it must answer on
// its own: a report about a received message it refused. The receiving
// session implements it (it owns the sockets); the processing below it only
// knows this interface. Called on the thread that decodes the message.
class ReportSender {
 public:
  virtual ~ReportSender() = default;

  // sendReport sends length encoded octets to destination: on the socket the
  // refused message came in on when it was an InformRequest (the listener's),
  // else on the session's own. Returns 0, or -1 when the datagram did not go.
  virtual int32_t sendReport(const uint8_t* bytes, size_t length, const UdpAddress& destination,
                             bool answersInform) = 0;
};

}  // namespace tovarin
