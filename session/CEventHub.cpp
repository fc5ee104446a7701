#include "session/CEventHub.h"

#include <memory>
#include <mutex>

#include "session/CNotifyEventQueue.h"
#include "session/CSNMPMessageQueue.h"
#include "base/StatusCode.h"
#include "pdu/Pdu.h"

namespace tovarin {

namespace {

// Without any socket the wait is only a pause; it never lasts longer.
constexpr int64_t kMaxIdleWaitSeconds = 5;
constexpr int32_t kWaitForSliceMilliseconds = 1000;
// The passes over the ready sockets that one call of process makes at most.
// Under a sustained flood the sockets never run dry; the bound hands control
// back (to the timeouts and to a waiting request) every so often.
constexpr int kMaxReadyPasses = 64;

bool shorter(const TimeValue::Remaining& a, const TimeValue::Remaining& b) {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.microseconds < b.microseconds);
}

}  // namespace

CEventHub::CEventHub(Snmp* session) {
  auto requests = std::make_unique<CSNMPMessageQueue>(this, session);
  auto notifications = std::make_unique<CNotifyEventQueue>(this, session);
  requestQueue_ = requests.get();
  notifyQueue_ = notifications.get();
  list_.add(std::move(requests));
  list_.add(std::move(notifications));
}

CEventHub::~CEventHub() = default;

int32_t CEventHub::waitFor(int32_t requestId, Pdu& pdu) {
  while (!requestQueue_->isFinished(requestId)) {
    (void)poll(kWaitForSliceMilliseconds);
  }
  std::unique_ptr<CSNMPMessage> record;
  {
    std::lock_guard<SnmpSynchronized> guard(*requestQueue_);
    record = requestQueue_->detach(requestId);
  }
  if (record == nullptr) {
    return StatusTimeout;
  }
  pdu = record->takeAnswer();
  return record->status();
}

int32_t CEventHub::poll(int32_t maxMilliseconds) {
  const TimeValue now = TimeValue::now();
  TimeValue next;
  (void)list_.nextTimeout(next);
  TimeValue::Remaining timeout = now.remainingUntil(next);
  if (maxMilliseconds > 0) {
    const TimeValue::Remaining limit{maxMilliseconds / 1000, (maxMilliseconds % 1000) * 1000};
    if (shorter(limit, timeout)) {
      timeout = limit;
    }
  }
  return run(timeout);
}

int32_t CEventHub::process() { return run(TimeValue::Remaining{0, 0}); }

// run waits up to firstWait for the first ready socket, handles what is
// ready (at most kMaxReadyPasses passes over the sockets; the passes after
// the first do not wait), then the expired requests.
int32_t CEventHub::run(TimeValue::Remaining firstWait) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  int passes = 0;
  int ready = 0;
  do {
    int maxSocketPlusOne = 0;
    SocketSet readSet;
    SocketSet writeSet;
    SocketSet exceptSet;
    list_.fillSelectSets(maxSocketPlusOne, readSet, writeSet, exceptSet);
    if (passes == 0 && readSet.empty() && firstWait.seconds > kMaxIdleWaitSeconds) {
      firstWait = {kMaxIdleWaitSeconds, 0};
    }
    const TimeValue::Remaining wait = passes == 0 ? firstWait : TimeValue::Remaining{0, 0};
    waiter_.watch(readSet);
    ready = waiter_.wait(readSet, wait.seconds, wait.microseconds);
    if (ready > 0) {
      (void)list_.dispatchReady(ready, readSet, writeSet, exceptSet);
    }
  } while (ready > 0 && mayHaveMoreReady() && ++passes < kMaxReadyPasses);
  return list_.dispatchTimeouts(TimeValue::now());
}

// mayHaveMoreReady tells whether another pass can find datagrams the last
// one left: a request socket whose batch came back full, or a notification
// socket (read one datagram per pass). A request socket read short was
// empty a moment ago; what arrives since wakes the next wait at once, so
// asking again now would mostly cost a system call that finds nothing.
bool CEventHub::mayHaveMoreReady() {
  return requestQueue_->lastBatchFull() || notifyQueue_->entryCount() != 0;
}

}  // namespace tovarin
