#pragma once

#include "PollerRun.h"

// startOurV3 sets up the process's v3 message processing with the user of
// settings (SHA, AES-128); needed once before the first v3 run. False, with
// a reason in error, when it cannot be set up.
bool startOurV3(const PollerSettings& settings, std::string& error);

// runOurPoller makes one run with our session: one Snmp session, one target
// per agent, asynchronous GETs completed through callbacks while the loop
// polls the session's event hub.
PollerResult runOurPoller(const PollerSettings& settings);
