#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/ReportSender.h"
#include "platform/UdpSocket.h"
#include "session/CSNMPMessageQueue.h"
#include "session/ObjectCollection.h"
#include "session/ReceivedMessage.h"
#include "session/RequestEncoding.h"
#include "session/SnmpCallback.h"
#include "session/SnmpDatagram.h"
#include "base/SnmpSynchronized.h"

namespace tovarin {

class CEventHub;
class GenAddress;
class IpAddress;
class OctetStr;
class Pdu;
class SnmpTarget;
class UdpAddress;

// Snmp is an SNMP session: it owns the UDP socket of a manager, draws
// request IDs, encodes and sends requests, and for a synchronous request
// waits in its event hub until the answer arrives or the retries are used
// up. Asynchronous requests report through their callback while the
// application polls the hub (or waits in another synchronous request). The
// session is also where the v3 message processing sends the reports it
// answers refused messages with (ReportSender).
class Snmp : public SnmpSynchronized, public ReportSender {
 public:
  // Snmp binds one IPv4 socket to 0.0.0.0 (or, with ipv6, one IPv6 socket to
  // ::) and localPort (0: chosen by the system). status is 0, or the mapped
  // socket or bind failure (lastSystemError tells the system's reason); a
  // session whose status is not 0 is only to be destroyed.
  Snmp(int32_t& status, uint16_t localPort, bool ipv6);
  ~Snmp() override;
  Snmp(const Snmp&) = delete;
  Snmp& operator=(const Snmp&) = delete;

  virtual int32_t getAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data);
  // get sends a GetRequest and waits; the answer replaces pdu. Returns 0,
  // the answer's error-status, or a failure code (-5 timeout).
  virtual int32_t get(Pdu& pdu, SnmpTarget& target);
  virtual int32_t getNextAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data);
  virtual int32_t getNext(Pdu& pdu, SnmpTarget& target);
  virtual int32_t setAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data);
  virtual int32_t set(Pdu& pdu, SnmpTarget& target);
  virtual int32_t getBulkAsync(Pdu& pdu, SnmpTarget& target, int32_t nonRepeaters,
                               int32_t maxRepetitions, SnmpCallback callback, void* data);
  // getBulk sends a GetBulkRequest (a GetNextRequest for a v1 target).
  virtual int32_t getBulk(Pdu& pdu, SnmpTarget& target, int32_t nonRepeaters,
                          int32_t maxRepetitions);
  // trap sends a notification (v1 Trap or SNMPv2 Trap); nothing is awaited.
  virtual int32_t trap(Pdu& pdu, SnmpTarget& target);
  // report sends a Report without waiting.
  virtual int32_t report(Pdu& pdu, SnmpTarget& target);
  // informAsync / inform: -16 for a v1 target; else an InformRequest (port
  // 162 by default) with the notification time stamp filled in when 0.
  virtual int32_t informAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data);
  virtual int32_t inform(Pdu& pdu, SnmpTarget& target);
  // response sends a Response on socket (kNoSocket: chosen as for requests).
  virtual int32_t response(Pdu& pdu, SnmpTarget& target, SocketHandle socket);
  // broadcastDiscovery sends one GetRequest for sysDescr.0 (v3: the engine
  // discovery probe) to address and collects every sender that answers
  // within seconds, once per datagram, while the event loop runs. 0, or -22
  // when the send fails.
  virtual int32_t broadcastDiscovery(std::vector<UdpAddress>& senders, int32_t seconds,
                                     const UdpAddress& address, int32_t version,
                                     const OctetStr* community);
  // discoverEngineId sends the fixed v3 discovery probe and runs the event
  // loop (other requests and notifications go on) up to seconds until the
  // agent's engine ID comes: 0 when learned, -5 otherwise, -22 when the
  // send fails. Any thread may call it; discoveries of one session take
  // turns.
  virtual int32_t discoverEngineId(OctetStr& engineId, int32_t seconds, const UdpAddress& address);
  // cancel removes a pending request without calling its callback: 0 or -14.
  virtual int32_t cancel(int32_t requestId);
  // setNotifyListenPort sets the port the first notification registration
  // listens on (162 by default); it has no effect once the listener has
  // opened its sockets for the first time.
  virtual void setNotifyListenPort(uint16_t port);
  virtual uint16_t notifyListenPort() const;
  // notifyRegister makes callback (with data) the session's notification
  // callback and registers the session with its listener again, with copies
  // of the notification ID filter and the target filter (empty filters let
  // everything through). The first registration opens the listening
  // sockets: 0, or their socket or bind failure. The addresses are not
  // consulted; the listener listens on the session's bind address.
  virtual int32_t notifyRegister(const OidCollection& ids, const TargetCollection& targets,
                                 const AddressCollection& addresses, SnmpCallback callback,
                                 void* data);
  virtual int32_t notifyRegister(const OidCollection& ids, const TargetCollection& targets,
                                 SnmpCallback callback, void* data);
  // notifyUnregister removes the session's notification registration (the
  // last one closes the listening sockets) and clears the callback; 0.
  virtual int32_t notifyUnregister();
  // notifyFilter copies the filters and listen addresses of the session's
  // registration into the caller's collections: 0, or -10 when the session
  // is not registered.
  virtual int32_t notifyFilter(OidCollection& ids, TargetCollection& targets,
                               AddressCollection& addresses);
  virtual int32_t notifyFilter(OidCollection& ids, TargetCollection& targets);
  // sendRaw sends bytes to address on socket (kNoSocket: chosen as for
  // requests): 0 or -1.
  virtual int32_t sendRaw(const uint8_t* bytes, size_t length, const UdpAddress& address,
                          SocketHandle socket);
  // sendReport sends a v3 report with sendRaw: on the notification
  // listener's socket when it answers an InformRequest, else on the socket
  // chosen as for requests.
  int32_t sendReport(const uint8_t* bytes, size_t length, const UdpAddress& destination,
                     bool answersInform) override;

  // setReceiveBufferSize asks the system for a receive buffer of bytes on
  // each of the session's sockets and returns the size granted (the
  // smallest, 0 when it cannot be read). A new session asks for
  // kDefaultReceiveBuffer: bursts of answers to thousands of requests in
  // flight otherwise overflow the system's default and are lost.
  static constexpr size_t kDefaultReceiveBuffer = 4 * 1024 * 1024;
  size_t setReceiveBufferSize(size_t bytes);

  // setLargestMessage sets the longest answer the session decodes, at
  // least 484 octets (the least every SNMP engine must take) and at most
  // kLargestDatagram (the default); a longer one is dropped like an
  // undecodable datagram (lastUndecodableAnswer -1). Returns the value set.
  // Set it before requests are in flight.
  size_t setLargestMessage(size_t octets);
  size_t largestMessage() const { return largestMessage_; }

  // newRequestId draws the next request ID that no pending request uses:
  // IDs run from a random start over 1 ... 2147483646 and wrap around.
  int32_t newRequestId();

  // requestIdCounter is the last request ID drawn; setRequestIdCounter
  // places it (tests use it to reach the wrap-around).
  int32_t requestIdCounter() const { return requestIdCounter_; }
  void setRequestIdCounter(int32_t value);

  // lastUndecodableAnswer tells why the datagrams could not be used that
  // came from the destination of the session's last synchronous request
  // while it waited in vain: 0 when that request did not time out or nothing
  // undecodable came; else the decodeReceived reason of the latest such
  // datagram (-1 longer than largestMessage, -50 a community message of
  // another version, -51 a community message that does not decode, or a v3
  // layer code). Such datagrams never end a request; this only explains a
  // timeout (-5), whose status stays as it is.
  int32_t lastUndecodableAnswer() const { return lastUndecodableAnswer_; }
  int32_t lastSystemError() const { return lastSystemError_; }
  SocketHandle ipv4Socket() const { return ipv4Socket_; }
  SocketHandle ipv6Socket() const { return ipv6Socket_; }
  const IpAddress& bindAddress() const { return *bindAddress_; }
  CEventHub& events() { return *events_; }
  SnmpCallback notifyCallback() const { return notifyCallback_; }
  void* notifyCallbackData() const { return notifyCallbackData_; }

 private:
  friend class SnmpRequestEngine;

  int32_t requestEngine(Pdu& pdu, int32_t nonRepeaters, int32_t maxRepetitions, SnmpTarget& target,
                        SnmpCallback callback, void* data, SocketHandle socket,
                        int32_t resendCount);
  int32_t bindIpv4(uint16_t port);
  int32_t bindIpv6(uint16_t port);
  // chooseSocket picks the socket for a destination; an IPv4 destination
  // reached over the IPv6 socket is turned into its IPv4-mapped form.
  SocketHandle chooseSocket(UdpAddress& destination) const;
  int32_t sendLocked(SocketHandle socket, const uint8_t* bytes, size_t length,
                     const UdpAddress& destination);
  // sendAndWatch sends a discovery datagram to address and runs the event
  // loop until watch ends or seconds have passed: 0, or -22 when the send
  // fails.
  int32_t sendAndWatch(const uint8_t* bytes, size_t length, const UdpAddress& address,
                       int32_t seconds, bool broadcast, CSNMPMessageQueue::DatagramWatch& watch);
  void runLoopUntil(const CSNMPMessageQueue::DatagramWatch& watch, int32_t seconds);

  std::unique_ptr<CEventHub> events_;
  SnmpSynchronized discoveryLock_;
  std::atomic<size_t> largestMessage_{kLargestDatagram};
  int32_t lastSystemError_ = 0;
  std::atomic<int32_t> lastUndecodableAnswer_{0};
  SocketHandle ipv4Socket_ = kNoSocket;
  SocketHandle ipv6Socket_ = kNoSocket;
  std::unique_ptr<IpAddress> bindAddress_;
  int32_t requestIdCounter_ = 1;
  SnmpCallback notifyCallback_ = nullptr;
  void* notifyCallbackData_ = nullptr;
};

}  // namespace tovarin
