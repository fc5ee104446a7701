#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "platform/UdpSocket.h"
#include "session/CEvents.h"
#include "session/NotifyRegistration.h"
#include "session/ObjectCollection.h"

namespace tovarin {

class CEventHub;
class Pdu;
class Snmp;
class SnmpTarget;
class UdpAddress;

// CNotifyEventQueue is the notification listener of a session and the second
// event source of its event loop. It owns the UDP sockets that listen for
// notifications (v1 traps, SNMPv2 traps, informs), decodes what arrives and
// offers each notification to every registration; a registration whose
// filters accept it passes it to its session's notification callback.
//
// The listening sockets exist while at least one session is registered: the
// first registration opens them on the listen addresses, the last
// unregistration closes them. The listener only receives: answering an
// inform is the application's business (Snmp::response on listeningSocket).
//
// The listener lock guards the registrations and the sockets and is held
// while notification callbacks run; a callback may register or unregister
// on the same thread.
class CNotifyEventQueue : public CEvents {
 public:
  static constexpr uint16_t kDefaultListenPort = 162;

  CNotifyEventQueue(CEventHub* hub, Snmp* session);
  // ~CNotifyEventQueue destroys the registrations and closes any listening
  // socket still open.
  ~CNotifyEventQueue() override;
  CNotifyEventQueue(const CNotifyEventQueue&) = delete;
  CNotifyEventQueue& operator=(const CNotifyEventQueue&) = delete;

  // setListenPort sets the port the first registration listens on when no
  // listen address is fixed yet; once the sockets were first opened their
  // address (and port) stays, so a later change has no effect.
  void setListenPort(uint16_t port);
  uint16_t listenPort();

  // registerSession adds a registration of session with clones of ids and
  // targets, at the front. The first registration opens the listening
  // sockets: 0, -2 when the socket array cannot be had, or the mapped
  // socket or bind failure (every socket opened for it is closed again and
  // no registration is made).
  [[nodiscard]] int32_t registerSession(Snmp* session, const OidCollection& ids,
                                        const TargetCollection& targets);

  // unregisterSession removes the first registration of session, if any;
  // the last one leaving closes the listening sockets.
  void unregisterSession(Snmp* session);

  // findRegistration returns the first registration of session, or null.
  // The pointer is valid until that registration is removed.
  NotifyRegistration* findRegistration(Snmp* session);

  // listeningSocket returns the listening socket at index, or kNoSocket for
  // an index outside the array (the v3 layer sends the reports for an
  // inform through socket 0).
  SocketHandle listeningSocket(int index);

  // listeningSocketCount is the number of listening sockets open.
  int listeningSocketCount();

  // receiveNotification reads one datagram from socket and decodes it into
  // pdu; sender receives a new target describing its sender (a UTarget for
  // v3, else a CTarget with the received community as both communities).
  // Returns 0, -22 when the receive fails or the sender's family is
  // unknown, -1 for a datagram of 4097 bytes or more or a v1/v2c message
  // that does not decode, or the v3 layer's code. The sender's engine ID is
  // recorded for its address only from an authenticated v3 notification,
  // and the received bytes are wiped (a community is a password).
  [[nodiscard]] int32_t receiveNotification(SocketHandle socket, Snmp* session, Pdu& pdu,
                                            std::unique_ptr<SnmpTarget>& sender);

  // decodeNotification is the part of receiveNotification after the
  // receive: it decodes length received bytes sent from `from` into pdu and
  // sender. Same results, without -22.
  [[nodiscard]] static int32_t decodeNotification(const uint8_t* bytes, size_t length,
                                                  const UdpAddress& from, Snmp* session, Pdu& pdu,
                                                  std::unique_ptr<SnmpTarget>& sender);

  int32_t nextTimeout(TimeValue& deadline) override;
  void fillSelectSets(int& maxSocketPlusOne, SocketSet& readSet, SocketSet& writeSet,
                      SocketSet& exceptSet) override;
  int32_t entryCount() override;
  // handleReady receives one datagram from every listening socket that the
  // read set holds and delivers it to every registration, in list order.
  // Returns the result of the last receive.
  int32_t handleReady(int count, const SocketSet& readSet, const SocketSet& writeSet,
                      const SocketSet& exceptSet) override;
  int32_t handleTimeouts(const TimeValue& now) override;
  int32_t isDone() override;

  CEventHub* hub() const { return hub_; }
  Snmp* session() const { return session_; }

 private:
  // openListeningSockets opens one socket per listen address; without any
  // listen address it first fixes session's bind address with listenPort.
  [[nodiscard]] int32_t openListeningSockets(Snmp* session);
  void closeListeningSockets();
  // deliverToAll offers one notification to every registration that is
  // still registered when its turn comes (a callback may remove others).
  void deliverToAll(SnmpTarget& sender, Pdu& pdu, SocketHandle socket, int32_t receiveStatus);
  bool isListening(SocketHandle socket) const;

  CEventHub* hub_;
  Snmp* session_;
  std::list<std::unique_ptr<NotifyRegistration>> registrations_;
  std::vector<SocketHandle> listeningSockets_;
  uint16_t listenPort_ = kDefaultListenPort;
  AddressCollection listenAddresses_;
  // Registrations removed by a callback while a notification is being
  // delivered; destroyed when the outermost delivery ends.
  std::vector<std::unique_ptr<NotifyRegistration>> retired_;
  int deliveryDepth_ = 0;
  // Counts every opening and closing of the sockets.
  uint64_t openings_ = 0;
};

}  // namespace tovarin
