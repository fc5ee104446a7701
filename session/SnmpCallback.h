#pragma once

#include <cstdint>

class Snmp;
class Pdu;
class SnmpTarget;

// SnmpCallback is the completion callback of an asynchronous request and the
// notification callback of a session. reason is a status code: -6 response
// arrived, -5 timeout, -8 session closed for requests; -7 notification
// arrived or -22 transport error for notifications. pdu and target belong to
// the caller of the callback and are valid only during the call.
using SnmpCallback = void (*)(int32_t reason, Snmp* session, Pdu& pdu, SnmpTarget& target,
                              void* data);
