#pragma once

// tovarin.h brings in the whole public face of the Tovarin SNMP stack: value
// classes, PDUs, addresses and targets, the session with its event loop and
// notification listener, status codes, and SNMPv3 message processing with
// its users. Applications include <tovarin/tovarin.h> and link
// Tovarin::tovarin (CMake) or `pkg-config --libs tovarin`.

// Values, bindings, PDUs.
#include "smi/Counter64.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/PduType.h"
#include "smi/SnmpInt32.h"
#include "smi/SnmpSyntax.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"
#include "smi/WellKnownOids.h"

// Addresses and targets.
#include "address/GenAddress.h"
#include "address/IpAddress.h"
#include "address/SnmpTarget.h"
#include "address/SnmpVersion.h"
#include "address/UdpAddress.h"

// Sessions, requests, notifications, status codes.
#include "session/CEventHub.h"
#include "session/CNotifyEventQueue.h"
#include "session/ObjectCollection.h"
#include "session/Snmp.h"
#include "session/SnmpCallback.h"
#include "session/SnmpDatagram.h"
#include "base/StatusCode.h"

// SNMPv3: message processing, users, security identifiers.
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"

// Wiping secrets the compiler cannot skip.
#include "platform/SecureWipe.h"
