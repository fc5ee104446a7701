#include "session/CSNMPMessageQueue.h"

#include <algorithm>
#include <mutex>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "session/Snmp.h"
#include "session/StatusCode.h"
#include "session/V3Seam.h"
#include "smi/OctetStr.h"
#include "smi/Pdu.h"

CSNMPMessageQueue::CSNMPMessageQueue(CEventHub* hub, Snmp* session)
    : hub_(hub), session_(session) {}

CSNMPMessageQueue::~CSNMPMessageQueue() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  messages_.clear();
}

CSNMPMessage* CSNMPMessageQueue::add(int32_t requestId, Snmp* session, SocketHandle socket,
                                     const SnmpTarget& target, const Pdu& pdu,
                                     const uint8_t* message, size_t length,
                                     const UdpAddress& destination, SnmpCallback callback,
                                     void* callbackData, CallbackDataDeleter dataDeleter) {
  auto record =
      std::make_unique<CSNMPMessage>(requestId, session, socket, target, pdu, message, length,
                                     destination, callback, callbackData, dataDeleter);
  std::lock_guard<SnmpSynchronized> guard(*this);
  messages_.push_front(std::move(record));
  return messages_.front().get();
}

CSNMPMessage* CSNMPMessageQueue::find(int32_t requestId) {
  for (const auto& record : messages_) {
    if (record->requestId() == requestId) {
      return record.get();
    }
  }
  return nullptr;
}

int32_t CSNMPMessageQueue::remove(int32_t requestId) {
  auto it = std::find_if(messages_.begin(), messages_.end(), [requestId](const auto& record) {
    return record->requestId() == requestId;
  });
  if (it == messages_.end()) {
    return StatusRequestNotFound;
  }
  messages_.erase(it);
  return StatusSuccess;
}

CSNMPMessage* CSNMPMessageQueue::earliest() {
  CSNMPMessage* best = nullptr;
  for (const auto& record : messages_) {
    if (best == nullptr || record->deadline() < best->deadline()) {
      best = record.get();
    }
  }
  return best;
}

bool CSNMPMessageQueue::isFinished(int32_t requestId) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  CSNMPMessage* record = find(requestId);
  return record == nullptr || record->answered();
}

void CSNMPMessageQueue::cancelSocket(SocketHandle socket) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (auto it = messages_.begin(); it != messages_.end();) {
    if ((*it)->socket() != socket) {
      ++it;
      continue;
    }
    // Detach first: the callback may look at the queue again.
    std::unique_ptr<CSNMPMessage> record = std::move(*it);
    it = messages_.erase(it);
    record->notify(StatusSessionClosed);
  }
}

int32_t CSNMPMessageQueue::nextTimeout(TimeValue& deadline) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  CSNMPMessage* record = earliest();
  if (record == nullptr) {
    return 1;
  }
  deadline = record->deadline();
  return 0;
}

void CSNMPMessageQueue::fillSelectSets(int& maxSocketPlusOne, SocketSet& readSet, SocketSet&,
                                       SocketSet&) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const auto& record : messages_) {
    readSet.add(record->socket());
    maxSocketPlusOne = std::max(maxSocketPlusOne, record->socket() + 1);
  }
}

int32_t CSNMPMessageQueue::entryCount() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return static_cast<int32_t>(messages_.size());
}

int32_t CSNMPMessageQueue::handleReady(int, const SocketSet& readSet, const SocketSet&,
                                       const SocketSet&) {
  SocketSet own;
  SocketSet unusedWrite;
  SocketSet unusedExcept;
  int unusedMax = 0;
  fillSelectSets(unusedMax, own, unusedWrite, unusedExcept);
  // Only the sockets the wait reported, among those this queue waits on.
  for (SocketHandle socket : own) {
    if (readSet.contains(socket)) {
      receiveOne(socket);
    }
  }
  return StatusSuccess;
}

void CSNMPMessageQueue::receiveOne(SocketHandle socket) {
  Pdu answer;
  answer.setRequestId(0);
  UdpAddress from;
  OctetStr engineId;
  int32_t undecodable = 0;
  const int32_t receiveStatus =
      receiveMessage(socket, session_, answer, from, engineId, true, &undecodable);

  std::lock_guard<SnmpSynchronized> guard(*this);
  const int32_t requestId = answer.requestId();
  CSNMPMessage* record = requestId == 0 ? nullptr : find(requestId);
  if (record == nullptr || record->accept(receiveStatus, answer, from) != StatusSuccess) {
    if (undecodable != 0) {
      noteUndecodable(from, undecodable);
    }
    return;  // not for a pending request of ours: dropped
  }
  if (record->target().version() == version3) {
    acceptV3Answer(answer.messageId());
  }
  if (engineId.byteCount() > 0) {
    rememberEngineIdOfTarget(record->target(), engineId);
  }
  int called;
  {
    SnmpUnlocked unlocked(*this);
    called = record->notify(StatusResponseArrived);
  }
  if (called == 0) {
    (void)remove(requestId);  // an asynchronous request is finished
  }
}

void CSNMPMessageQueue::noteUndecodable(const UdpAddress& from, int32_t reason) {
  for (const auto& record : messages_) {
    if (!record->answered() && sameSender(record->destination(), from)) {
      record->noteUndecodable(reason);
    }
  }
}

int32_t CSNMPMessageQueue::takeUndecodable(int32_t requestId) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  auto it = std::find_if(undecodableOfExpired_.begin(), undecodableOfExpired_.end(),
                         [requestId](const auto& entry) { return entry.first == requestId; });
  if (it == undecodableOfExpired_.end()) {
    return 0;
  }
  const int32_t reason = it->second;
  undecodableOfExpired_.erase(it);
  return reason;
}

int32_t CSNMPMessageQueue::handleTimeouts(const TimeValue& now) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  int32_t result = StatusSuccess;
  for (;;) {
    CSNMPMessage* record = earliest();
    if (record == nullptr || record->deadline() > now) {
      break;
    }
    const int32_t requestId = record->requestId();
    // Only a synchronous request has a waiter to take the reason.
    const int32_t undecodable = record->hasCallback() ? 0 : record->undecodable();
    {
      SnmpUnlocked unlocked(*this);
      result = record->onExpiry();
    }
    if (result == StatusTimeout) {
      if (undecodable != 0) {
        undecodableOfExpired_.emplace_back(requestId, undecodable);
      }
      (void)remove(requestId);
      dropV3Request(requestId);
      continue;
    }
    if (result != StatusSuccess) {
      break;
    }
  }
  return result;
}

int32_t CSNMPMessageQueue::isDone() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return doneIds_.empty() ? 0 : doneIds_.back();
}
