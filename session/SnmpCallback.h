#pragma once

#include <cstdint>

namespace tovarin {

class Snmp;
class Pdu;
class SnmpTarget;

// SnmpCallback is the completion callback of an asynchronous request and the
// notification callback of a session. reason is a status code. For requests:
// -6 a usable answer arrived, 1 ... 18 the agent answered with that
// error-status (the pdu holds the answer), -5 timeout, -8 session closed,
// or, for a v3 request sent again after a discovery or time report, the
// code that resend failed with. For notifications: -7 notification arrived
// or -22 transport error. pdu and target belong to the caller of the
// callback and are valid only during the call. A request's record is out of
// the session's tables when its callback runs, so the callback may run the
// event loop (a synchronous request), start or cancel requests.
using SnmpCallback = void (*)(int32_t reason, Snmp* session, Pdu& pdu, SnmpTarget& target,
                              void* data);

}  // namespace tovarin
