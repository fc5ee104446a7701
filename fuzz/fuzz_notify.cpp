// The notification receive path of the listener: what it does with one
// received datagram (CNotifyEventQueue::decodeNotification, the part of
// receiveNotification after the socket read) and the filters that decide
// which registration gets it (NotifyRegistration::matches).
//
// Input: the first octet chooses the sender address; the rest is the
// datagram. v1 traps, SNMPv2 traps and informs of every version go through;
// v3 ones meet the process's message processing with the fuzz users
// configured (FuzzV3Setup.h), so authentic traps are seeded with the peer's
// keys. Sender ports are 0: a report the v3 layer sends for a faulty inform
// is refused by the system without leaving the host.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzInput.h"
#include "FuzzV3Setup.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "session/CNotifyEventQueue.h"
#include "session/NotifyRegistration.h"
#include "session/Snmp.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"

using namespace tovarin;

namespace {

struct Listener {
  fuzz::V3World v3;
  std::unique_ptr<Snmp> session;
  std::array<NotifyRegistration, 3> registrations;
  std::array<UdpAddress, 4> senders{UdpAddress("127.0.0.1/0"), UdpAddress("[::1]/0"),
                                    UdpAddress("10.1.2.3/0"), UdpAddress("[fe80::1%1]/0")};

  Listener() {
    (void)socketsStartup();
    int32_t status = -1;
    session = std::make_unique<Snmp>(status, 0, false);
    FUZZ_CHECK(status == 0);
    // [0] lets everything through; [1] wants coldStart or an enterprise
    // trap from 127.0.0.1 with community public; [2] a v3 user on ::1.
    (void)registrations[1].ids.append(Oid("1.3.6.1.6.3.1.1.5.1"));
    (void)registrations[1].ids.append(Oid("1.3.6.1.4.1.99.0.1"));
    CTarget community(IpAddress("127.0.0.1"));
    community.setReadCommunity(OctetStr("public"));
    (void)registrations[1].targets.append(community);
    UTarget user(UdpAddress("[::1]/0"));
    user.setSecurityName(OctetStr("sha"));
    (void)registrations[2].targets.append(user);
  }
};

Listener* listener = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  listener = new Listener();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const UdpAddress& from = listener->senders[data[0] % listener->senders.size()];
  Pdu pdu;
  std::unique_ptr<SnmpTarget> sender;
  const int32_t status = CNotifyEventQueue::decodeNotification(
      data + 1, size - 1, from, listener->session.get(), pdu, sender);
  if (status != 0) {
    FUZZ_CHECK(sender == nullptr);
    return 0;
  }
  FUZZ_CHECK(sender != nullptr);
  for (const NotifyRegistration& registration : listener->registrations) {
    (void)registration.matches(pdu.notifyId(), *sender);
  }
  FUZZ_CHECK(listener->registrations[0].matches(pdu.notifyId(), *sender));
  Oid id = pdu.notifyId();
  (void)id.toText();
  for (uint32_t i = 0; i < pdu.bindingCount(); ++i) {
    VarBind binding;
    FUZZ_CHECK(pdu.getBinding(binding, static_cast<int32_t>(i)));
    (void)binding.valueText();
  }
  return 0;
}
