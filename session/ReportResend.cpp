#include "session/ReportResend.h"

#include <memory>

#include "base/StatusCode.h"
#include "pdu/PduType.h"
#include "pdu/VarBind.h"
#include "platform/UdpSocket.h"
#include "session/Snmp.h"
#include "smi/WellKnownOids.h"

namespace tovarin {

namespace {

bool reportNamed(const Pdu& answer, const char* name) {
  if (answer.pduType() != kReportPdu) {
    return false;
  }
  VarBind first;
  return answer.getBinding(first, 0) && first.getName() == name;
}

}  // namespace

void deleteResendContext(void* data) { delete static_cast<ReportResendContext*>(data); }

class SnmpRequestEngine {
 public:
  static int32_t resend(Snmp* session, ReportResendContext& context) {
    return session->requestEngine(context.pdu, context.nonRepeaters, context.maxRepetitions,
                                  context.target, context.callback, context.data, kNoSocket,
                                  context.resendCount + 1);
  }
};

void reportHandler(int32_t reason, Snmp* session, Pdu& answer, SnmpTarget& target, void* data) {
  std::unique_ptr<ReportResendContext> context(static_cast<ReportResendContext*>(data));
  // Only a discovery (sent without engine ID) learns from an unknown-engine
  // report; to a request that named its engine it is the answer.
  const bool unknownEngine = reportNamed(answer, oids::kUsmStatsUnknownEngineIds) &&
                             context->resendCount == 0 &&
                             context->target.engineId().byteCount() == 0;
  const bool notInTime =
      reportNamed(answer, oids::kUsmStatsNotInTimeWindows) && context->resendCount <= 1;
  if (unknownEngine || notInTime) {
    const int32_t status = SnmpRequestEngine::resend(session, *context);
    if (status != StatusSuccess && context->callback != nullptr) {
      context->callback(status, session, answer, target, context->data);
    }
    return;
  }
  if (context->callback != nullptr) {
    context->callback(reason, session, answer, target, context->data);
  }
}

bool resendsAfterReport(const Pdu& answer, bool discovery, int& pass) {
  // Only a discovery (sent without engine ID) learns from an unknown-engine
  // report; to a request that named its engine it is the answer.
  const bool notInTime = reportNamed(answer, oids::kUsmStatsNotInTimeWindows);
  const bool again =
      (pass == 0 &&
       ((discovery && reportNamed(answer, oids::kUsmStatsUnknownEngineIds)) || notInTime)) ||
      (pass == 1 && notInTime);
  // An unknown engine ID is followed by the not-in-time pass at most.
  if (again && pass == 0 && notInTime) {
    pass = 1;
  }
  return again;
}

}  // namespace tovarin
