#pragma once

#include "PollerRun.h"

// startNetSnmp initializes the Net-SNMP library for the poller: no
// configuration files read, no MIB files loaded, no state stored. Once, before
// the first run.
void startNetSnmp();

// runNetSnmpPoller makes one run with the Net-SNMP library's traditional
// asynchronous API: one session per agent (snmp_open; for v3 it discovers the
// agent's engine ID and time itself), snmp_async_send, and the
// snmp_select_info / select / snmp_read / snmp_timeout loop.
PollerResult runNetSnmpPoller(const PollerSettings& settings);
