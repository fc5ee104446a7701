#pragma once

#include <cstdint>

#include "platform/ReadinessWaiter.h"
#include "session/CEventList.h"
#include "base/SnmpSynchronized.h"
#include "session/TimeValue.h"

namespace tovarin {

class CNotifyEventQueue;
class CSNMPMessageQueue;
class Pdu;
class Snmp;

// CEventHub is the event loop of one session. It owns the request queue and
// the notification queue (through its event list) and waits on all their
// sockets at once. Everything runs on the calling thread: a synchronous
// request waits in waitFor, and an application with asynchronous requests
// calls poll or process itself.
class CEventHub {
 public:
  // CEventHub creates the request queue, then the notification queue.
  explicit CEventHub(Snmp* session);
  ~CEventHub();
  CEventHub(const CEventHub&) = delete;
  CEventHub& operator=(const CEventHub&) = delete;

  // waitFor runs the loop until the request is answered or gone, then copies
  // the answer into pdu and returns its status. -5 (pdu unchanged) when the
  // request was removed on expiry or cancelled.
  int32_t waitFor(int32_t requestId, Pdu& pdu);

  // poll waits until a socket is ready or the earliest deadline comes, at
  // most maxMilliseconds when that is positive (and at most 5 s without any
  // socket), then does what process does. It never sleeps beyond that
  // wait: an answer is handled as soon as it arrives.
  int32_t poll(int32_t maxMilliseconds);

  // process handles the datagrams that are ready now, without waiting (at
  // most 64 passes over the sockets, so that a flood cannot hold it), then
  // the expired requests; returns the result of the timeout pass.
  int32_t process();

  CSNMPMessageQueue& requestQueue() { return *requestQueue_; }
  CNotifyEventQueue& notifyQueue() { return *notifyQueue_; }

  // setPollSyscall routes the waits through another readiness call (tests
  // inject EINTR or fake readiness); null restores the system's.
  void setPollSyscall(PollSyscall* syscall) { waiter_.setPollSyscall(syscall); }
  PollSyscall& pollSyscall() { return waiter_.pollSyscall(); }

 private:
  int32_t run(TimeValue::Remaining firstWait);
  bool mayHaveMoreReady();

  SnmpSynchronized lock_;
  CEventList list_;
  CSNMPMessageQueue* requestQueue_;
  CNotifyEventQueue* notifyQueue_;
  ReadinessWaiter waiter_;
};

}  // namespace tovarin
