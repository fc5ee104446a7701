#pragma once

#include <cstdint>

#include "address/SnmpTarget.h"
#include "pdu/Pdu.h"
#include "session/SnmpCallback.h"

namespace tovarin {

class Snmp;

// A v3 request may be answered by a report that asks for it again: first
// "unknown engine ID" (to a request sent without one, a discovery), then
// "not in time window" (the first authenticated exchange, which teaches the
// agent's clock). The session then sends the request again, at most twice.

// ReportResendContext is what an asynchronous v3 request keeps to be sent
// again after a report: a copy of the caller's request and its callback.
struct ReportResendContext {
  Pdu pdu;
  int32_t nonRepeaters = 0;
  int32_t maxRepetitions = 0;
  UTarget target;
  SnmpCallback callback = nullptr;
  void* data = nullptr;
  int32_t resendCount = 0;
};

// deleteResendContext frees a context that its request left unused.
void deleteResendContext(void* data);

// reportHandler is the callback an asynchronous v3 request is queued with
// (data is its ReportResendContext, which it takes over): a report that asks
// for the request again sends it again; everything else goes to the
// caller's callback.
void reportHandler(int32_t reason, Snmp* session, Pdu& answer, SnmpTarget& target, void* data);

// resendsAfterReport decides for a synchronous v3 request whether answer (a
// report) makes it go out again; pass is the number of the send (0, 1, 2)
// and moves on to 1 when the time report comes first; discovery tells that
// the request went without engine ID.
bool resendsAfterReport(const Pdu& answer, bool discovery, int& pass);

}  // namespace tovarin
