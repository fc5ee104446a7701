#include "session/CNotifyEventQueue.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>

#include "address/IpAddress.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "platform/SecureWipe.h"
#include "platform/SocketAddress.h"
#include "session/ReceivedMessage.h"
#include "session/Snmp.h"
#include "session/SnmpDatagram.h"
#include "base/StatusCode.h"
#include "session/V3Layer.h"
#include "smi/OctetStr.h"
#include "pdu/Pdu.h"

namespace tovarin {

namespace {

// One byte more than the largest message, so that an oversized datagram is
// recognised rather than silently cut.
constexpr size_t kReceiveCapacity = 4097;
constexpr size_t kLargestMessage = 4096;

constexpr const char* kMappedIpv4Prefix = "::ffff:";

// Security level of a v3 message without authentication.
constexpr int32_t kNoAuthNoPriv = 1;

// unmapSender turns an IPv4 sender that reached a dual-stack IPv6 socket
// back into its IPv4 form, so that filters written with IPv4 addresses
// apply to it.
void unmapSender(SocketAddress& sender) {
  if (!sender.isIpv6()) {
    return;
  }
  const std::string text = sender.ipText();
  const std::string prefix = kMappedIpv4Prefix;
  if (text.rfind(prefix, 0) != 0 || text.find('.') == std::string::npos) {
    return;
  }
  SocketAddress ipv4;
  if (ipv4.setIpv4(text.substr(prefix.size()).c_str(), sender.port())) {
    sender = ipv4;
  }
}

// openBoundSocket opens a UDP socket of the address's family and binds it to
// the address's IP text and port: 0 and the socket, or the mapped failure.
int32_t openBoundSocket(const GenAddress& listenAddress, SocketHandle& out) {
  const UdpAddress address(listenAddress);
  const bool ipv6 = address.isValid() && address.ipFamily() == IpFamily::V6;
  SocketHandle socket = openUdpSocket(ipv6);
  if (socket == kNoSocket) {
    return socketCreateStatus(lastSystemError());
  }
  SocketAddress local;
  const bool converted =
      address.isValid() &&
      (ipv6 ? toSocketAddress(address, local) : local.setIpv4(address.ipText(), address.port()));
  if (!converted) {
    closeUdpSocket(socket);
    return StatusOtherFailure;  // no address the system can bind to
  }
  if (!bindUdpSocket(socket, local)) {
    const int32_t status = socketBindStatus(lastSystemError());
    closeUdpSocket(socket);
    return status;
  }
  out = socket;
  return StatusSuccess;
}

}  // namespace

CNotifyEventQueue::CNotifyEventQueue(CEventHub* hub, Snmp* session)
    : hub_(hub), session_(session) {}

CNotifyEventQueue::~CNotifyEventQueue() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  registrations_.clear();
  retired_.clear();
  listenAddresses_.clear();
  // Normally the last unregistration has closed them; a listener destroyed
  // with registrations left must not leak its descriptors.
  closeListeningSockets();
}

void CNotifyEventQueue::setListenPort(uint16_t port) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  listenPort_ = port;
}

uint16_t CNotifyEventQueue::listenPort() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return listenPort_;
}

int32_t CNotifyEventQueue::openListeningSockets(Snmp* session) {
  if (listenAddresses_.empty()) {
    UdpAddress first(session->bindAddress());
    first.setPort(listenPort_);
    if (listenAddresses_.append(GenAddress(first)) != StatusSuccess) {
      return StatusNoResources;
    }
  }
  listeningSockets_.clear();
  listeningSockets_.reserve(static_cast<size_t>(listenAddresses_.count()));
  for (int32_t i = 0; i < listenAddresses_.count(); ++i) {
    SocketHandle socket = kNoSocket;
    const int32_t status = openBoundSocket(*listenAddresses_.at(i), socket);
    if (status != StatusSuccess) {
      closeListeningSockets();
      return status;
    }
    listeningSockets_.push_back(socket);
  }
  ++openings_;
  return StatusSuccess;
}

void CNotifyEventQueue::closeListeningSockets() {
  for (SocketHandle& socket : listeningSockets_) {
    closeUdpSocket(socket);
    socket = kNoSocket;
  }
  listeningSockets_.clear();
  ++openings_;
}

int32_t CNotifyEventQueue::registerSession(Snmp* session, const OidCollection& ids,
                                           const TargetCollection& targets) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  if (registrations_.empty()) {
    const int32_t status = openListeningSockets(session);
    if (status != StatusSuccess) {
      return status;
    }
  }
  auto registration = std::make_unique<NotifyRegistration>();
  registration->session = session;
  if (registration->targets.assign(targets) != StatusSuccess ||
      registration->ids.assign(ids) != StatusSuccess ||
      registration->addresses.assign(listenAddresses_) != StatusSuccess) {
    if (registrations_.empty()) {
      closeListeningSockets();
    }
    return StatusNoResources;
  }
  registrations_.push_front(std::move(registration));
  return StatusSuccess;
}

void CNotifyEventQueue::unregisterSession(Snmp* session) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  auto it = std::find_if(registrations_.begin(), registrations_.end(),
                         [session](const auto& entry) { return entry->session == session; });
  if (it != registrations_.end()) {
    std::unique_ptr<NotifyRegistration> removed = std::move(*it);
    registrations_.erase(it);
    removed->session = nullptr;
    if (deliveryDepth_ > 0) {
      // A callback removed it while the listener still walks the list.
      retired_.push_back(std::move(removed));
    }
  }
  if (registrations_.empty()) {
    closeListeningSockets();
  }
}

NotifyRegistration* CNotifyEventQueue::findRegistration(Snmp* session) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const auto& entry : registrations_) {
    if (entry->session == session) {
      return entry.get();
    }
  }
  return nullptr;
}

SocketHandle CNotifyEventQueue::listeningSocket(int index) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  if (index < 0 || static_cast<size_t>(index) >= listeningSockets_.size()) {
    return kNoSocket;
  }
  return listeningSockets_[static_cast<size_t>(index)];
}

int CNotifyEventQueue::listeningSocketCount() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return static_cast<int>(listeningSockets_.size());
}

int32_t CNotifyEventQueue::receiveNotification(SocketHandle socket, Snmp* session, Pdu& pdu,
                                               std::unique_ptr<SnmpTarget>& sender) {
  sender.reset();
  std::array<uint8_t, kReceiveCapacity> buffer;
  SocketAddress senderAddress;
  const ssize_t received =
      receiveDatagramFrom(socket, buffer.data(), buffer.size(), &senderAddress);
  if (received < 0) {
    return StatusTransportError;
  }
  const size_t length = static_cast<size_t>(received);
  unmapSender(senderAddress);
  UdpAddress from;
  // decodeNotification refuses a datagram longer than kLargestMessage.
  const int32_t status = fromSocketAddress(senderAddress, from)
                             ? decodeNotification(buffer.data(), length, from, session, pdu, sender)
                             : StatusTransportError;
  // A v1/v2c notification carries its community in clear, also when it was
  // refused.
  secureWipe(buffer.data(), length);
  return status;
}

int32_t CNotifyEventQueue::decodeNotification(const uint8_t* bytes, size_t length,
                                              const UdpAddress& from, Snmp* session, Pdu& pdu,
                                              std::unique_ptr<SnmpTarget>& sender) {
  sender.reset();
  if (length > kLargestMessage) {
    return StatusError;
  }
  ReceivedMessage message;
  const int32_t status = decodeIncoming(bytes, length, from, session, pdu, message);
  if (status != StatusSuccess) {
    return message.v3 ? status : StatusError;
  }
  if (message.v3) {
    auto user = std::make_unique<UTarget>(from);
    user->setVersion(version3);
    user->setEngineId(message.engineId);
    user->setSecurityName(message.securityName);
    user->setSecurityModel(message.securityModel);
    // Only an authenticated notification may teach the sender's engine ID:
    // anyone can send one without security, under any engine ID.
    if (pdu.securityLevel() > kNoAuthNoPriv) {
      rememberEngineIdOf(from, message.engineId);
    }
    sender = std::move(user);
    return StatusSuccess;
  }
  auto communityTarget = std::make_unique<CTarget>(from);
  communityTarget->setVersion(static_cast<SnmpVersion>(message.version));
  communityTarget->setReadCommunity(message.community);
  communityTarget->setWriteCommunity(message.community);
  sender = std::move(communityTarget);
  return StatusSuccess;
}

int32_t CNotifyEventQueue::nextTimeout(TimeValue&) { return 1; }

void CNotifyEventQueue::fillSelectSets(int& maxSocketPlusOne, SocketSet& readSet, SocketSet&,
                                       SocketSet&) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (SocketHandle socket : listeningSockets_) {
    readSet.add(socket);
    maxSocketPlusOne = std::max(maxSocketPlusOne, socket + 1);
  }
}

int32_t CNotifyEventQueue::entryCount() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return static_cast<int32_t>(registrations_.size());
}

bool CNotifyEventQueue::isListening(SocketHandle socket) const {
  return std::find(listeningSockets_.begin(), listeningSockets_.end(), socket) !=
         listeningSockets_.end();
}

int32_t CNotifyEventQueue::handleReady(int, const SocketSet& readSet, const SocketSet&,
                                       const SocketSet&) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  if (registrations_.empty()) {
    return StatusSuccess;
  }
  int32_t result = StatusSuccess;
  // A callback may close (and reopen) the sockets: the pass stops then, as
  // the ready set no longer describes them.
  const std::vector<SocketHandle> sockets = listeningSockets_;
  const uint64_t openings = openings_;
  for (SocketHandle socket : sockets) {
    if (openings_ != openings) {
      break;
    }
    if (!readSet.contains(socket)) {
      continue;
    }
    // One datagram per ready socket and pass: nothing is queued, so a flood
    // costs time but never memory.
    Pdu pdu;
    std::unique_ptr<SnmpTarget> sender;
    result = receiveNotification(socket, session_, pdu, sender);
    if (result != StatusSuccess && result != StatusTransportError) {
      continue;  // does not decode: dropped
    }
    if (sender == nullptr) {
      sender = std::make_unique<SnmpTarget>();
    }
    deliverToAll(*sender, pdu, socket, result);
  }
  return result;
}

void CNotifyEventQueue::deliverToAll(SnmpTarget& sender, Pdu& pdu, SocketHandle socket,
                                     int32_t receiveStatus) {
  std::vector<NotifyRegistration*> snapshot;
  snapshot.reserve(registrations_.size());
  for (const auto& entry : registrations_) {
    snapshot.push_back(entry.get());
  }
  ++deliveryDepth_;
  for (NotifyRegistration* registration : snapshot) {
    // A registration removed by an earlier callback is retired, not
    // destroyed, and has lost its session: deliver skips it.
    (void)registration->deliver(sender, pdu, socket, receiveStatus);
  }
  if (--deliveryDepth_ == 0) {
    retired_.clear();
  }
}

int32_t CNotifyEventQueue::handleTimeouts(const TimeValue&) { return StatusSuccess; }

int32_t CNotifyEventQueue::isDone() { return 0; }

}  // namespace tovarin
