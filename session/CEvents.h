#pragma once

#include <cstdint>

#include "platform/SocketSet.h"
#include "base/SnmpSynchronized.h"
#include "session/TimeValue.h"

namespace tovarin {

// CEvents is one source of events for the session's event loop: the request
// queue or the notification listener. The loop asks every source for its
// sockets and its earliest deadline, waits, and hands readiness and expiry
// back to the source.
class CEvents : public SnmpSynchronized {
 public:
  ~CEvents() override = default;

  // nextTimeout stores the source's earliest deadline and returns 0, or
  // returns 1 when the source has none.
  virtual int32_t nextTimeout(TimeValue& deadline) = 0;

  // fillSelectSets adds the source's sockets to readSet and raises
  // maxSocketPlusOne to socket + 1 for each of them.
  virtual void fillSelectSets(int& maxSocketPlusOne, SocketSet& readSet, SocketSet& writeSet,
                              SocketSet& exceptSet) = 0;

  // entryCount is the number of pending requests or registrations; a source
  // without entries is skipped by the event loop.
  virtual int32_t entryCount() = 0;

  // handleReady processes the source's sockets that readSet reports
  // readable; count is the number of ready sockets.
  virtual int32_t handleReady(int count, const SocketSet& readSet, const SocketSet& writeSet,
                              const SocketSet& exceptSet) = 0;

  // handleTimeouts processes the entries whose deadline is not later than now.
  virtual int32_t handleTimeouts(const TimeValue& now) = 0;

  // isDone is kept for the event-loop interface; both sources answer 0.
  virtual int32_t isDone() = 0;
};

}  // namespace tovarin
