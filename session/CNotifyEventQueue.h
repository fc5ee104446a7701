#pragma once

#include <cstdint>

#include "session/CEvents.h"

class CEventHub;
class Snmp;

// CNotifyEventQueue is the notification source of a session's event loop.
// Receiving notifications is not built yet: the queue holds no
// registrations and no listening sockets, so the event loop skips it.
class CNotifyEventQueue : public CEvents {
 public:
  CNotifyEventQueue(CEventHub* hub, Snmp* session) : hub_(hub), session_(session) {}

  int32_t nextTimeout(TimeValue&) override { return 1; }
  void fillSelectSets(int&, SocketSet&, SocketSet&, SocketSet&) override {}
  int32_t entryCount() override { return 0; }
  int32_t handleReady(int, const SocketSet&, const SocketSet&, const SocketSet&) override {
    return 0;
  }
  int32_t handleTimeouts(const TimeValue&) override { return 0; }
  int32_t isDone() override { return 0; }

  // listeningSocket returns the listening socket at index, or -1.
  SocketHandle listeningSocket(int) const { return kNoSocket; }

  CEventHub* hub() const { return hub_; }
  Snmp* session() const { return session_; }

 private:
  CEventHub* hub_;
  Snmp* session_;
};
