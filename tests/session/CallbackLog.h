#pragma once

// What the completion callbacks of a test saw: recordCallback, given a
// CallbackLog as its data, counts the calls and keeps the last reason and
// a copy of the last pdu.

#include <cstdint>

#include "address/SnmpTarget.h"
#include "session/Snmp.h"
#include "pdu/Pdu.h"

using namespace tovarin;

struct CallbackLog {
  int calls = 0;
  int32_t reason = 0;
  Pdu pdu;
};

inline void recordCallback(int32_t reason, Snmp*, Pdu& pdu, SnmpTarget&, void* data) {
  auto* log = static_cast<CallbackLog*>(data);
  ++log->calls;
  log->reason = reason;
  log->pdu = pdu;
}
