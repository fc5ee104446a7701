/*
 * Drives a timed GET load through this library's own Snmp session. startOurV3 sets up the
 * process-wide v3 message processing and its user once, and Poller builds one target per agent.
 * warmUp checks each target with a synchronous GET, and run keeps up to inFlight asynchronous GETs
 * going. onAnswer starts a new GET while the shared PollerTally allows. The loop only polls the
 * session's event hub, which delivers completions to onAnswer, and the clocks and UDP drop count
 * cover run alone.
 */
#include "OurPoller.h"

#include <memory>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "session/CEventHub.h"
#include "session/Snmp.h"
#include "session/SnmpDatagram.h"
#include "base/StatusCode.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "smi/SnmpSyntax.h"
#include "pdu/VarBind.h"

using namespace tovarin;

namespace {

// Lives until the process ends, as the tool keeps it.
std::unique_ptr<MPv3> messageProcessing;

std::unique_ptr<SnmpTarget> targetFor(const PollerAgent& agent, const PollerSettings& settings) {
  const std::string address = agent.host + "/" + std::to_string(agent.port);
  std::unique_ptr<SnmpTarget> target;
  if (settings.v3) {
    auto user = std::make_unique<UTarget>(UdpAddress(address.c_str()));
    user->setVersion(version3);
    user->setSecurityName(settings.user.c_str());
    user->setSecurityModel(securityModelUsm);
    target = std::move(user);
  } else {
    auto community = std::make_unique<CTarget>(UdpAddress(address.c_str()));
    community->setVersion(version2c);
    community->setReadCommunity(settings.community.c_str());
    target = std::move(community);
  }
  // The timeout is the millisecond value divided by ten: 1000 ms becomes 100, and 25 ms becomes 2
  // by integer division.
  target->setTimeout(settings.timeoutMs / 10);
  target->setRetries(settings.retries);
  return target;
}

Pdu getPdu(const PollerSettings& settings) {
  Pdu pdu;
  pdu.addBinding(VarBind(Oid(kPolledOid)));
  if (settings.v3) {
    // Only v3 requests ask for authPriv; v2c ones keep the Pdu's default level.
    pdu.setSecurityLevel(authPriv);
  }
  return pdu;
}

// answered tells whether pdu carries a value for the polled object.
bool answered(const Pdu& pdu) {
  VarBind binding;
  // A binding whose syntax is kSyntaxNoSuchObject or numbered above it counts as no value.
  return pdu.errorStatus() == 0 && pdu.bindingCount() == 1 && pdu.getBinding(binding, 0) &&
         binding.valueSyntax() < kSyntaxNoSuchObject;
}

class Poller {
 public:
  Poller(const PollerSettings& settings, PollerResult& result)
      : settings_(settings), tally_(settings, result) {
    // Targets are built once and reused by every request of the run.
    for (const PollerAgent& agent : settings.agents) {
      targets_.push_back(targetFor(agent, settings));
    }
  }

  // warmUp makes one synchronous GET per agent (for v3 it learns the
  // engine ID and time): the state either library keeps once it has talked
  // to an agent. False with a reason when an agent does not answer.
  bool warmUp(Snmp& snmp, std::string& error) {
    for (auto& target : targets_) {
      Pdu pdu = getPdu(settings_);
      // snmp.get replaces the request in pdu with the answer, which answered then checks.
      const int32_t status = snmp.get(pdu, *target);
      if (status != StatusSuccess || !answered(pdu)) {
        error = "warm-up GET failed with status " + std::to_string(status);
        return false;
      }
    }
    return true;
  }

  void run(Snmp& snmp) {
    // startOne reads snmp_, here and from onAnswer during polling, so it is set before the first
    // request.
    snmp_ = &snmp;
    for (int32_t slot = 0; slot < settings_.inFlight && tally_.mayIssue(); ++slot) {
      startOne();
    }
    const ProcessClock started;
    // Each poll waits up to 1000 for events; the run ends when nothing is outstanding or the time
    // limit has passed.
    while (tally_.outstanding() && started.wallSeconds() < settings_.limitSeconds) {
      (void)snmp.events().poll(1000);
    }
    tally_.stop();
  }

 private:
  static void onAnswer(int32_t reason, Snmp*, Pdu& pdu, SnmpTarget&, void* data) {
    auto* self = static_cast<Poller*>(data);
    // reason doubles as the recorded status; only StatusResponseArrived with a valid answer counts
    // as completed.
    self->tally_.finish(reason == StatusResponseArrived && answered(pdu), reason == StatusTimeout,
                        reason);
    if (self->tally_.mayIssue()) {
      self->startOne();
    }
  }

  void startOne() {
    Pdu pdu = getPdu(settings_);
    // Requests rotate over the targets: with three agents they go to 0, 1, 2, 0 and so on.
    SnmpTarget& target = *targets_[next_++ % targets_.size()];
    tally_.issue();
    // The request is counted as issued before sending, so a rejected send is recorded as a send
    // failure.
    if (snmp_->getAsync(pdu, target, onAnswer, this) != StatusSuccess) {
      tally_.sendFailed();
    }
  }

  const PollerSettings& settings_;
  PollerTally tally_;
  std::vector<std::unique_ptr<SnmpTarget>> targets_;
  Snmp* snmp_ = nullptr;
  size_t next_ = 0;
};

}  // namespace

bool startOurV3(const PollerSettings& settings, std::string& error) {
  int32_t status = 0;
  // The message processing must exist before addUser, which goes through its USM; a status other
  // than MpSuccess, or no USM, stops setup.
  messageProcessing = std::make_unique<MPv3>(OctetStr("TovarinPoller"), 1, status);
  if (status != MpSuccess || messageProcessing->usm() == nullptr) {
    error = "v3 message processing failed: " + std::to_string(status);
    return false;
  }
  status = messageProcessing->usm()->addUser(OctetStr(settings.user.c_str()), authSHA, privAES128,
                                             OctetStr(settings.authPassword.c_str()),
                                             OctetStr(settings.privPassword.c_str()));
  if (status != UsmSuccess) {
    error = "adding the v3 user failed: " + std::to_string(status);
    return false;
  }
  return true;
}

PollerResult runOurPoller(const PollerSettings& settings) {
  PollerResult result;
  (void)socketsStartup();
  int32_t status = 0;
  // The poller outlives the session: the session's destruction may still
  // call the poller's callback for requests left when the time limit struck.
  Poller poller(settings, result);
  Snmp snmp(status, 0, false);
  if (status != StatusSuccess) {
    result.setupFailed = true;
    result.setupError = "session failed: " + std::to_string(status);
    return result;
  }
  if (!poller.warmUp(snmp, result.setupError)) {
    result.setupFailed = true;
    return result;
  }
  // Drops and clocks start after warm-up, so v3 discovery stays out of the measured figures.
  const int64_t drops = udpReceiveDrops();
  const ProcessClock clock;
  poller.run(snmp);
  result.cpuSeconds = clock.cpuSeconds();
  result.wallSeconds = clock.wallSeconds();
  result.receiveDrops = udpReceiveDrops() - drops;
  return result;
}
