/*
 * Holds the pending requests of a session in a hash table keyed by request ID, and keeps a heap of
 * their deadlines. A heap entry goes stale when its record is gone or armed again, and stale
 * entries are skipped lazily. Per-socket use counts decide which sockets the event loop waits on.
 * handleReady reads ready sockets in batches and decodes each datagram outside the lock. It
 * matches the datagram by request ID and lets the record accept it. Callbacks run only after the
 * record is detached and the lock released. Synchronous requests stay in the table once answered,
 * for their waiter, and datagrams no request takes are shown to a discovery watch.
 */
#include "session/CSNMPMessageQueue.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "platform/SocketAddress.h"
#include "platform/UdpSocket.h"
#include "session/Snmp.h"
#include "base/StatusCode.h"
#include "session/V3Layer.h"
#include "smi/OctetStr.h"
#include "pdu/Pdu.h"

namespace tovarin {

CSNMPMessageQueue::CSNMPMessageQueue(CEventHub* hub, Snmp* session)
    : hub_(hub), session_(session) {}

CSNMPMessageQueue::~CSNMPMessageQueue() {
  // Destroying the records under the lock frees the callback data of every request whose callback
  // never ran.
  std::lock_guard<SnmpSynchronized> guard(*this);
  messages_.clear();
}

CSNMPMessage* CSNMPMessageQueue::add(int32_t requestId, Snmp* session, SocketHandle socket,
                                     const SnmpTarget& target, const Pdu& pdu,
                                     const uint8_t* message, size_t length,
                                     const UdpAddress& destination, SnmpCallback callback,
                                     void* callbackData, CallbackDataDeleter dataDeleter) {
  // The record is built before the lock is taken, so copying the PDU and message does not hold up
  // the event loop.
  auto record =
      std::make_unique<CSNMPMessage>(requestId, session, socket, target, pdu, message, length,
                                     destination, callback, callbackData, dataDeleter);
  std::lock_guard<SnmpSynchronized> guard(*this);
  CSNMPMessage* added = record.get();
  (void)detach(requestId);  // a reused pending ID: the newer request wins
  // emplace keeps an existing entry with the same key, so the detach above is what lets the newer
  // record in.
  messages_.emplace(requestId, std::move(record));
  // A request without a callback is synchronous: noteUndecodable uses this list, and detach
  // removes the ID from it again.
  if (callback == nullptr) {
    synchronous_.push_back(requestId);
  }
  pushDeadline(*added);
  // Two requests on one socket count 2, so the socket stays in the read set until both have been
  // detached.
  useSocket(socket);
  return added;
}

void CSNMPMessageQueue::useSocket(SocketHandle socket) {
  auto use = socketUse(socket);
  if (use == socketUse_.end()) {
    socketUse_.emplace_back(socket, 1);
  } else {
    ++use->second;
  }
}

CSNMPMessageQueue::DatagramWatch* CSNMPMessageQueue::setWatch(DatagramWatch* watch) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  DatagramWatch* previous = watch_;
  // The old watch's socket is released before the new one is counted, so a socket shared by both
  // keeps a count above zero throughout.
  if (previous != nullptr) {
    releaseSocket(previous->socket);
  }
  watch_ = watch;
  if (watch_ != nullptr) {
    useSocket(watch_->socket);
  }
  return previous;
}

bool CSNMPMessageQueue::watchDone(const DatagramWatch& watch) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return watch.done;
}

void CSNMPMessageQueue::offerToWatch(int32_t receiveStatus, const UdpAddress& from,
                                     const OctetStr& engineId) {
  if (watch_ == nullptr || watch_->done || watch_->expected == nullptr) {
    return;
  }
  // MpUnknownPduHandler is accepted too, because it is how the report answering a discovery probe
  // decodes.
  if ((receiveStatus == StatusSuccess || receiveStatus == MpUnknownPduHandler) &&
      sameSender(*watch_->expected, from)) {
    watch_->engineId = engineId;
    watch_->done = true;
  }
}

CSNMPMessage* CSNMPMessageQueue::find(int32_t requestId) {
  auto record = messages_.find(requestId);
  return record == messages_.end() ? nullptr : record->second.get();
}

int32_t CSNMPMessageQueue::remove(int32_t requestId) {
  return detach(requestId) != nullptr ? StatusSuccess : StatusRequestNotFound;
}

std::vector<std::pair<SocketHandle, size_t>>::iterator CSNMPMessageQueue::socketUse(
    SocketHandle socket) {
  return std::find_if(socketUse_.begin(), socketUse_.end(),
                      [socket](const auto& entry) { return entry.first == socket; });
}

void CSNMPMessageQueue::releaseSocket(SocketHandle socket) {
  auto use = socketUse(socket);
  // At zero the entry is erased, and fillSelectSets stops waiting on that socket.
  if (use != socketUse_.end() && --use->second == 0) {
    socketUse_.erase(use);
  }
}

void CSNMPMessageQueue::pushDeadline(const CSNMPMessage& record) {
  // Stale entries (answered, cancelled or re-armed requests) are dropped
  // when they reach the top; a rebuild keeps them from piling up.
  if (deadlines_.size() > 2 * messages_.size() + 64) {
    // With 10 pending requests the heap is rebuilt once it already holds more than 84 entries;
    // each pending record gets exactly one entry with its current armCount.
    deadlines_.clear();
    for (const auto& [id, pending] : messages_) {
      deadlines_.push_back({pending->deadline(), deadlineOrder_++, id, pending->armCount()});
    }
    std::make_heap(deadlines_.begin(), deadlines_.end(), LaterFirst());
    return;  // record is in messages_ already, so it is in the rebuilt heap
  }
  deadlines_.push_back(
      {record.deadline(), deadlineOrder_++, record.requestId(), record.armCount()});
  std::push_heap(deadlines_.begin(), deadlines_.end(), LaterFirst());
}

CSNMPMessage* CSNMPMessageQueue::currentRecordOf(const Deadline& entry) {
  CSNMPMessage* record = find(entry.requestId);
  // A different armCount means the entry comes from an earlier arming of a record that was
  // re-armed since.
  return record != nullptr && record->armCount() == entry.armCount ? record : nullptr;
}

CSNMPMessage* CSNMPMessageQueue::earliest() {
  while (!deadlines_.empty()) {
    if (CSNMPMessage* record = currentRecordOf(deadlines_.front())) {
      return record;
    }
    // Stale tops are popped for good; a current top is left in place, so repeated calls return the
    // same record until it is re-armed or detached.
    std::pop_heap(deadlines_.begin(), deadlines_.end(), LaterFirst());
    deadlines_.pop_back();
  }
  return nullptr;
}

bool CSNMPMessageQueue::isFinished(int32_t requestId) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  CSNMPMessage* record = find(requestId);
  // A missing record counts as finished: answered asynchronous requests, timed-out and cancelled
  // ones are all detached.
  return record == nullptr || record->answered();
}

void CSNMPMessageQueue::cancelSocket(SocketHandle socket) {
  std::vector<std::unique_ptr<CSNMPMessage>> closed;
  {
    std::lock_guard<SnmpSynchronized> guard(*this);
    // IDs are collected first because detach erases from messages_, which would invalidate the
    // loop's iterator.
    std::vector<int32_t> ids;
    for (const auto& [id, record] : messages_) {
      if (record->socket() == socket) {
        ids.push_back(id);
      }
    }
    for (int32_t id : ids) {
      closed.push_back(detach(id));
    }
  }
  for (const auto& record : closed) {
    (void)record->notify(StatusSessionClosed);
  }
}

int32_t CSNMPMessageQueue::nextTimeout(TimeValue& deadline) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  CSNMPMessage* record = earliest();
  if (record == nullptr) {
    // A return of 1 means no deadline is pending, and deadline is left unchanged.
    return 1;
  }
  deadline = record->deadline();
  return 0;
}

void CSNMPMessageQueue::fillSelectSets(int& maxSocketPlusOne, SocketSet& readSet, SocketSet&,
                                       SocketSet&) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const auto& [socket, count] : socketUse_) {
    readSet.add(socket);
    maxSocketPlusOne = std::max(maxSocketPlusOne, socket + 1);
  }
}

int32_t CSNMPMessageQueue::entryCount() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  // A set watch counts as one entry, so the loop keeps running for a discovery even with no
  // request pending.
  return static_cast<int32_t>(messages_.size()) + (watch_ != nullptr ? 1 : 0);
}

int32_t CSNMPMessageQueue::handleReady(int, const SocketSet& readSet, const SocketSet&,
                                       const SocketSet&) {
  SocketSet own;
  SocketSet unusedWrite;
  SocketSet unusedExcept;
  int unusedMax = 0;
  // The queue's own sockets come from fillSelectSets, which takes the lock; no lock is held across
  // the receives themselves.
  fillSelectSets(unusedMax, own, unusedWrite, unusedExcept);
  // Only the sockets the wait reported, among those this queue waits on.
  bool full = false;
  for (SocketHandle socket : own) {
    if (readSet.contains(socket)) {
      // Every ready socket is read even after one batch came back full; only the flag reports that
      // more may be waiting.
      full = receiveBatch(socket) || full;
    }
  }
  lastBatchFull_ = full;
  return StatusSuccess;
}

std::unique_ptr<CSNMPMessage> CSNMPMessageQueue::detach(int32_t requestId) {
  auto record = messages_.find(requestId);
  return record == messages_.end() ? nullptr : detach(record);
}

std::unique_ptr<CSNMPMessage> CSNMPMessageQueue::detach(Messages::iterator record) {
  const int32_t requestId = record->first;
  std::unique_ptr<CSNMPMessage> taken = std::move(record->second);
  messages_.erase(record);
  // The socket count drops with the record, and the ID leaves synchronous_ only for callback-less
  // records, the only ones listed there.
  releaseSocket(taken->socket());
  if (!taken->hasCallback()) {
    std::erase(synchronous_, requestId);
  }
  return taken;
}

bool CSNMPMessageQueue::receiveBatch(SocketHandle socket) {
  if (batchBuffer_ == nullptr) {
    // Left uninitialized: only the pages datagrams land in are ever touched.
    batchBuffer_.reset(new uint8_t[kBatchSize * kDatagramBufferSize]);
  }
  std::array<size_t, kBatchSize> lengths{};
  std::array<SocketAddress, kBatchSize> senders;
  // Datagram i lands at offset i × kDatagramBufferSize, so the third datagram (i = 2) starts at 2
  // × kDatagramBufferSize.
  const int received = receiveDatagramBatch(socket, batchBuffer_.get(), kDatagramBufferSize,
                                            kBatchSize, lengths.data(), senders.data());
  for (int i = 0; i < received; ++i) {
    handleDatagram(batchBuffer_.get() + static_cast<size_t>(i) * kDatagramBufferSize, lengths[i],
                   senders[i]);
  }
  return received == static_cast<int>(kBatchSize);
}

void CSNMPMessageQueue::handleDatagram(uint8_t* bytes, size_t length, const SocketAddress& sender) {
  Pdu answer;
  // An answer that fails to decode keeps request ID 0, which the lookup below never matches.
  answer.setRequestId(0);
  UdpAddress from;
  OctetStr engineId;
  bool decoded = false;
  int32_t undecodable = 0;
  const int32_t receiveStatus =
      decodeReceived(bytes, length, session_->largestMessage(), sender, session_, answer, from,
                     engineId, decoded, undecodable);

  std::unique_ptr<CSNMPMessage> finished;
  {
    std::lock_guard<SnmpSynchronized> guard(*this);
    // Every datagram with a valid sender is listed, including those a request takes, before any
    // matching.
    if (watch_ != nullptr && watch_->senders != nullptr && from.isValid()) {
      watch_->senders->push_back(from);
    }
    const int32_t requestId = answer.requestId();
    const int32_t messageId = answer.messageId();  // the answer moves into its record
    auto found = requestId == 0 ? messages_.end() : messages_.find(requestId);
    CSNMPMessage* record = found == messages_.end() ? nullptr : found->second.get();
    // accept runs only for a decoded datagram whose ID is pending; when it refuses, the datagram
    // counts as dropped and goes on to the watch.
    if (record == nullptr || !decoded ||
        record->accept(receiveStatus, std::move(answer), from) != StatusSuccess) {
      droppedDatagrams_.fetch_add(1, std::memory_order_relaxed);
      if (undecodable != 0) {
        noteUndecodable(from, undecodable);
      }
      offerToWatch(receiveStatus, from, engineId);
      return;  // not a usable answer to a pending request of ours: dropped
    }
    if (record->target().version() == version3) {
      acceptV3Answer(messageId);
      // Only the answer to a request sent with an empty engine ID may record the engine ID for
      // that destination.
      if (engineId.byteCount() > 0 && record->isDiscovery()) {
        rememberEngineIdOf(record->destination(), engineId);
      }
    }
    if (!record->hasCallback()) {
      return;  // a synchronous request: its waiter takes the answer
    }
    // The record leaves the table under the lock, so a later datagram with the same ID finds
    // nothing.
    finished = detach(found);
  }
  // Taken out of the table first: the callback may run the event loop,
  // start or cancel requests, and the record stays alive until it returns.
  (void)finished->notify(finished->status() == StatusSuccess ? StatusResponseArrived
                                                             : finished->status());
}

void CSNMPMessageQueue::noteUndecodable(const UdpAddress& from, int32_t reason) {
  // Only unanswered synchronous requests sent to the same endpoint get the note, and a later note
  // overwrites an earlier one.
  for (int32_t requestId : synchronous_) {
    CSNMPMessage* record = find(requestId);
    if (record != nullptr && !record->answered() && sameSender(record->destination(), from)) {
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
  int32_t result = StatusSuccess;
  // Each pass handles the earliest record only and asks the heap again, because a callback run
  // between passes may add or cancel requests.
  for (;;) {
    std::unique_ptr<CSNMPMessage> expired;
    {
      std::lock_guard<SnmpSynchronized> guard(*this);
      CSNMPMessage* record = earliest();
      if (record == nullptr || record->deadline() > now) {
        break;
      }
      const int32_t requestId = record->requestId();
      result = record->onExpiry();
      if (result == StatusTimeout) {
        // Only a synchronous request has a waiter to take the reason.
        if (!record->hasCallback() && record->undecodable() != 0) {
          // The reason is kept here because the record is destroyed once it has been notified.
          undecodableOfExpired_.emplace_back(requestId, record->undecodable());
        }
        expired = detach(requestId);
        dropV3Request(requestId);
      } else {
        pushDeadline(*record);  // re-armed, whether or not the resend went out
        // A failed resend stops the pass and StatusTransportError is returned; the record is
        // already re-armed for the next one.
        if (result != StatusSuccess) {
          break;
        }
      }
    }
    if (expired != nullptr) {
      (void)expired->notify(StatusTimeout);
    }
  }
  // The result of the last record handled is returned, or StatusSuccess when no record was due: a
  // timeout is followed by a pass that finds nothing due and keeps StatusTimeout.
  return result;
}

int32_t CSNMPMessageQueue::isDone() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return doneIds_.empty() ? 0 : doneIds_.back();
}

}  // namespace tovarin
