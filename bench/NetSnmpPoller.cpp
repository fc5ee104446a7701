/*
 * Drives a timed GET load through Net-SNMP's classic API. openSession builds one library session
 * per agent, and Poller::open checks each session with a synchronous GET. Poller::run keeps up to
 * inFlight asynchronous GETs going by sending a new one from onAnswer whenever the shared
 * PollerTally allows. Every request asks for the one object in kPolledArcs, and answered decides
 * whether a reply counts as completed.
 */
#include "NetSnmpPoller.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <sys/select.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const oid kPolledArcs[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};

// openSession opens the library session for one agent; null with a reason
// in error when it cannot be opened (for v3 that includes the discovery).
netsnmp_session* openSession(const PollerAgent& agent, const PollerSettings& settings,
                             std::string& error) {
  netsnmp_session session;
  snmp_sess_init(&session);
  std::string peer = agent.host + ":" + std::to_string(agent.port);
  session.peername = peer.data();
  // The session timeout is in microseconds, so 1000 ms becomes 1,000,000.
  session.timeout = static_cast<long>(settings.timeoutMs) * 1000;
  session.retries = settings.retries;
  std::string user = settings.user;
  if (settings.v3) {
    session.version = SNMP_VERSION_3;
    session.securityName = user.data();
    session.securityNameLen = user.size();
    session.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
    session.securityAuthProto = usmHMACSHA1AuthProtocol;
    session.securityAuthProtoLen = USM_AUTH_PROTO_SHA_LEN;
    // generate_Ku reads the key length as the buffer size and writes back the key size, so the
    // full buffer length is set first.
    session.securityAuthKeyLen = USM_AUTH_KU_LEN;
    session.securityPrivProto = usmAESPrivProtocol;
    session.securityPrivProtoLen = USM_PRIV_PROTO_AES_LEN;
    session.securityPrivKeyLen = USM_PRIV_KU_LEN;
    auto* auth = reinterpret_cast<u_char*>(const_cast<char*>(settings.authPassword.c_str()));
    auto* priv = reinterpret_cast<u_char*>(const_cast<char*>(settings.privPassword.c_str()));
    // Both keys are derived with the SHA auth protocol, the priv key included; this runs only from
    // open, so its cost stays outside the timed loop.
    if (generate_Ku(session.securityAuthProto, session.securityAuthProtoLen, auth,
                    settings.authPassword.size(), session.securityAuthKey,
                    &session.securityAuthKeyLen) != SNMPERR_SUCCESS ||
        generate_Ku(session.securityAuthProto, session.securityAuthProtoLen, priv,
                    settings.privPassword.size(), session.securityPrivKey,
                    &session.securityPrivKeyLen) != SNMPERR_SUCCESS) {
      error = "generate_Ku failed";
      return nullptr;
    }
  } else {
    session.version = SNMP_VERSION_2c;
    session.community = reinterpret_cast<u_char*>(const_cast<char*>(settings.community.c_str()));
    session.community_len = settings.community.size();
  }
  netsnmp_session* opened = snmp_open(&session);
  if (opened == nullptr) {
    // snmp_errno carries the library's reason when snmp_open returns null.
    error = std::string("snmp_open failed: ") + snmp_api_errstring(snmp_errno);
  }
  return opened;
}

netsnmp_pdu* getPdu() {
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  // The length is counted in arcs, not bytes: the array size over one arc's size gives 9.
  snmp_add_null_var(pdu, kPolledArcs, sizeof kPolledArcs / sizeof kPolledArcs[0]);
  return pdu;
}

// answered tells whether pdu carries a value for the polled object.
bool answered(const netsnmp_pdu* pdu) {
  // A reply counts only with no error status, exactly one binding, and a binding that is not one
  // of the three exception types an agent sends in place of a value; a null pdu never counts.
  return pdu != nullptr && pdu->errstat == SNMP_ERR_NOERROR && pdu->variables != nullptr &&
         pdu->variables->next_variable == nullptr && pdu->variables->type != SNMP_NOSUCHOBJECT &&
         pdu->variables->type != SNMP_NOSUCHINSTANCE && pdu->variables->type != SNMP_ENDOFMIBVIEW;
}

class Poller {
 public:
  Poller(const PollerSettings& settings, PollerResult& result)
      : settings_(settings), tally_(settings, result) {}
  // The tally is stopped first, then every stored session is closed, including those left by a
  // failed open.
  ~Poller() {
    tally_.stop();
    for (netsnmp_session* session : sessions_) {
      snmp_close(session);
    }
  }

  // open opens one session per agent and makes one synchronous GET on each.
  bool open(std::string& error) {
    for (const PollerAgent& agent : settings_.agents) {
      netsnmp_session* session = openSession(agent, settings_, error);
      if (session == nullptr) {
        return false;
      }
      // The session is stored before its warm-up, so a failed GET still leaves it for the
      // destructor to close.
      sessions_.push_back(session);
      netsnmp_pdu* answer = nullptr;
      // snmp_synch_response takes the request pdu from getPdu, so only the answer is freed here.
      const int status = snmp_synch_response(session, getPdu(), &answer);
      const bool ok = status == STAT_SUCCESS && answered(answer);
      snmp_free_pdu(answer);
      if (!ok) {
        error = "warm-up GET failed with status " + std::to_string(status);
        return false;
      }
    }
    return true;
  }

  void run() {
    // Each answer starts the next request, so once these are started the count in flight stays at
    // inFlight until the tally stops issuing.
    for (int32_t slot = 0; slot < settings_.inFlight && tally_.mayIssue(); ++slot) {
      startOne();
    }
    const ProcessClock started;
    while (tally_.outstanding() && started.wallSeconds() < settings_.limitSeconds) {
      int fds = 0;
      int block = 1;
      fd_set readable;
      FD_ZERO(&readable);
      timeval timeout{};
      // snmp_select_info adds the sessions' sockets to readable and, when a resend or expiry is
      // due, sets block to 0 and timeout to the wait; with block left at 1, select waits without a
      // limit.
      snmp_select_info(&fds, &readable, &timeout, &block);
      const int ready = select(fds, &readable, nullptr, nullptr, block != 0 ? nullptr : &timeout);
      // snmp_read runs onAnswer for matched replies; a select that times out lets snmp_timeout
      // resend or expire requests; EINTR just loops, and any other select error ends the run.
      if (ready > 0) {
        snmp_read(&readable);
      } else if (ready == 0) {
        snmp_timeout();
      } else if (errno != EINTR) {
        break;
      }
    }
    tally_.stop();
  }

 private:
  static int onAnswer(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* data) {
    // A retransmission is announced to the callback too; the request goes on.
    if (operation == NETSNMP_CALLBACK_OP_RESEND) {
      return 1;
    }
    auto* self = static_cast<Poller*>(data);
    const bool received = operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE;
    // The recorded status is the agent's error status for a received message and the callback
    // operation otherwise, so a timeout records the OP_TIMED_OUT code.
    self->tally_.finish(received && answered(pdu), operation == NETSNMP_CALLBACK_OP_TIMED_OUT,
                        received && pdu != nullptr ? pdu->errstat : operation);
    if (self->tally_.mayIssue()) {
      self->startOne();
    }
    return 1;
  }

  void startOne() {
    netsnmp_pdu* pdu = getPdu();
    // Requests rotate over the sessions: with three agents they go to sessions 0, 1, 2, 0 and so
    // on.
    netsnmp_session* session = sessions_[next_++ % sessions_.size()];
    tally_.issue();
    // On a 0 return the library did not take the pdu, so it is freed here; the request was already
    // counted as issued, so it is then recorded as a send failure.
    if (snmp_async_send(session, pdu, onAnswer, this) == 0) {
      snmp_free_pdu(pdu);
      tally_.sendFailed();
    }
  }

  const PollerSettings& settings_;
  PollerTally tally_;
  std::vector<netsnmp_session*> sessions_;
  size_t next_ = 0;
};

}  // namespace

void startNetSnmp() {
  // Set before init_snmp, which reads MIBS and these library flags when it starts.
  setenv("MIBS", "", 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
  init_snmp("tovarin-poller");
}

PollerResult runNetSnmpPoller(const PollerSettings& settings) {
  PollerResult result;
  Poller poller(settings, result);
  if (!poller.open(result.setupError)) {
    result.setupFailed = true;
    return result;
  }
  // Drops and clocks start after open, so key derivation, discovery and warm-up stay out of the
  // measured figures.
  const int64_t drops = udpReceiveDrops();
  const ProcessClock clock;
  poller.run();
  result.cpuSeconds = clock.cpuSeconds();
  result.wallSeconds = clock.wallSeconds();
  result.receiveDrops = udpReceiveDrops() - drops;
  return result;
}
