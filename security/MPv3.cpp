#include "security/MPv3.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

#include "address/UdpAddress.h"
#include "codec/Ber.h"
#include "codec/MessageCodec.h"
#include "codec/ReportSender.h"
#include "codec/V3Codec.h"
#include "platform/OsRandom.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "security/UsmSecurityParameters.h"
#include "smi/Oid.h"
#include "smi/WellKnownOids.h"
#include "base/StatusCode.h"
#include "pdu/PduType.h"

namespace tovarin {

namespace {

std::atomic<MPv3*> registeredInstance{nullptr};

constexpr int32_t kLargestMessageId = 2147483647;
constexpr int32_t kLargestRequestId = 2147483647;
// RFC 3412: every SNMP engine must accept messages of at least 484 octets.
constexpr int32_t kSmallestMaxSize = 484;
constexpr uint32_t kContextFieldCapacity = 32;
// A report is built from whatever scoped PDU arrived; its context strings
// may be one octet longer than those of an accepted message.
constexpr uint32_t kReportContextCapacity = 33;
constexpr size_t kMaxAddressText = 128;

constexpr uint8_t kFlagAuth = 0x01;
constexpr uint8_t kFlagPriv = 0x02;
constexpr uint8_t kFlagReportable = 0x04;

bool isRequestType(int32_t type) {
  return type == kGetRequestPdu || type == kGetNextRequestPdu || type == kSetRequestPdu ||
         type == kGetBulkRequestPdu || type == kInformRequestPdu;
}

bool isNotificationType(int32_t type) { return type == kV1TrapPdu || type == kV2TrapPdu; }

// isConfirmedClass: RFC 3412 reports only on messages of these types.
bool isConfirmedClass(int32_t type) { return isRequestType(type); }

// startsExchange: a message of this type is not the answer to another one.
bool startsExchange(int32_t type) { return isRequestType(type) || isNotificationType(type); }

// sentAsAuthoritative: the local engine is the authoritative one.
bool sentAsAuthoritative(int32_t type) {
  return type == kResponsePdu || type == kReportPdu || isNotificationType(type);
}

uint8_t flagsForLevel(int32_t level) {
  switch (level) {
    case authNoPriv:
      return kFlagAuth;
    case authPriv:
      return kFlagAuth | kFlagPriv;
    default:
      return 0;
  }
}

UsmSpan spanOf(const OctetStr& text) { return text.octets(); }

// RecordParts are the header data and the scoped PDU of an outgoing record,
// measured up front and encoded straight into the message the USM lays out.
class RecordParts final : public V3MessageParts {
 public:
  RecordParts(const WirePdu& record, int32_t messageId, int32_t maxSize, uint8_t flags,
              int32_t securityModel, const OctetStr& contextEngineId, const OctetStr& contextName,
              const PduLengths& pduLengths, uint32_t scopedPduLength)
      : record_(record),
        messageId_(messageId),
        maxSize_(maxSize),
        flags_(flags),
        securityModel_(securityModel),
        contextEngineId_(contextEngineId),
        contextName_(contextName),
        pduLengths_(pduLengths),
        scopedPduLength_(scopedPduLength) {}

  uint32_t headerDataLength() const override {
    return tovarin::headerDataLength(messageId_, maxSize_, securityModel_);
  }
  bool writeHeaderData(uint8_t* at) const override {
    int32_t room = static_cast<int32_t>(headerDataLength());
    return encodeHeaderData(at, room, messageId_, maxSize_, flags_, securityModel_) != nullptr &&
           room == 0;
  }
  uint32_t scopedPduLength() const override { return scopedPduLength_; }
  bool writeScopedPdu(uint8_t* at) const override {
    int32_t room = static_cast<int32_t>(scopedPduLength_);
    return encodeScopedPdu(at, room, contextEngineId_.bytes(), contextEngineId_.byteCount(),
                           contextName_.bytes(), contextName_.byteCount(), record_,
                           pduLengths_) != nullptr &&
           room == 0;
  }

 private:
  const WirePdu& record_;
  int32_t messageId_;
  int32_t maxSize_;
  uint8_t flags_;
  int32_t securityModel_;
  const OctetStr& contextEngineId_;
  const OctetStr& contextName_;
  PduLengths pduLengths_;
  uint32_t scopedPduLength_;
};

// The counter a report carries, with how it changes the report's security.
enum class ReportSecurity { Unchanged, NoAuth, NoAuthUsm, Anonymous };

struct ReportKind {
  const char* counter;  // the OID of the counter the report carries
  ReportSecurity security;
};

constexpr ReportKind kUnsupportedSecLevels{oids::kUsmStatsUnsupportedSecLevels,
                                           ReportSecurity::NoAuth};
constexpr ReportKind kNotInTimeWindows{oids::kUsmStatsNotInTimeWindows, ReportSecurity::Unchanged};
constexpr ReportKind kUnknownUserNames{oids::kUsmStatsUnknownUserNames, ReportSecurity::NoAuth};
constexpr ReportKind kUnknownEngineIds{oids::kUsmStatsUnknownEngineIds, ReportSecurity::NoAuth};
constexpr ReportKind kWrongDigests{oids::kUsmStatsWrongDigests, ReportSecurity::NoAuth};
constexpr ReportKind kDecryptionErrors{oids::kUsmStatsDecryptionErrors, ReportSecurity::NoAuth};
constexpr ReportKind kUnknownSecurityModels{oids::kSnmpUnknownSecurityModels,
                                            ReportSecurity::NoAuthUsm};
constexpr ReportKind kInvalidMsgs{oids::kSnmpInvalidMsgs, ReportSecurity::Unchanged};
constexpr ReportKind kOtherFailure{oids::kSnmpInvalidMsgs, ReportSecurity::Anonymous};

const ReportKind& reportKindFor(int32_t error) {
  switch (error) {
    case UsmUnsupportedSecurityLevel:
      return kUnsupportedSecLevels;
    case UsmNotInTimeWindow:
    case MpNotInTimeWindow:
      return kNotInTimeWindows;
    case UsmUnknownUserName:
      return kUnknownUserNames;
    case UsmUnknownEngineId:
    case MpUnknownEngineId:
      return kUnknownEngineIds;
    case UsmWrongDigest:
    case UsmAuthenticationFailure:
      return kWrongDigests;
    case UsmDecryptionError:
      return kDecryptionErrors;
    case MpUnsupportedSecurityModel:
      return kUnknownSecurityModels;
    case UsmParseError:
    case MpInvalidMessage:
      return kInvalidMsgs;
    default:
      return kOtherFailure;
  }
}

// parsePort reads a decimal port number; false for anything else.
bool parsePort(std::string_view text, int32_t& port) {
  if (text.empty() || text.size() > 5) {
    return false;
  }
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
  }
  port = value;
  return true;
}

}  // namespace

// Incoming is the state of one prepareDataElements call.
struct MPv3::Incoming {
  Incoming(ReportSender* s, WirePdu& r, const UdpAddress& f, OctetStr& engineId, OctetStr& name,
           OctetStr& contextEngine, OctetStr& context)
      : replies(s),
        record(r),
        from(f),
        securityEngineId(engineId),
        securityName(name),
        contextEngineId(contextEngine),
        contextName(context) {}

  ReportSender* replies;
  WirePdu& record;
  const UdpAddress& from;
  OctetStr& securityEngineId;
  OctetStr& securityName;
  OctetStr& contextEngineId;
  OctetStr& contextName;

  // The received bytes, read in place and never written.
  UsmSpan message;
  bool headerRead = false;
  int32_t maxSize = 0;
  uint8_t flags = 0;
  int32_t securityModel = 0;
  int32_t securityLevel = noAuthNoPriv;
  bool reportable = false;
  uint32_t parametersOffset = 0;
  uint32_t parametersLength = 0;
  uint32_t dataOffset = 0;
  std::unique_ptr<UsmSecurityState> state;
  // The decrypted scoped PDU, when there is one; wiped when released.
  UsmBytes plaintext;
  // The scoped PDU as the USM left it: a view into plaintext, or into
  // message when nothing was decrypted.
  UsmSpan scopedPdu;
  bool scopedPduObtained = false;
};

MPv3::MPv3(const OctetStr& localEngineId, int32_t engineBoots, int32_t& status, UsmClock clock) {
  MPv3* expected = nullptr;
  if (!registeredInstance.compare_exchange_strong(expected, this)) {
    status = MpFailure;
    return;
  }
  localEngineId_ = localEngineId;
  int32_t usmStatus = UsmFailure;
  int32_t bootsMessageId = 0;
  usm_ = std::make_unique<USM>(engineBoots, localEngineId, this, bootsMessageId, usmStatus, clock);
  // Message IDs start at an unpredictable point of 1 ... 2^31-1 in every
  // process, so that no one can guess the IDs of pending requests.
  uint32_t randomStart = 0;
  const bool drawn = fillRandom(&randomStart, sizeof randomStart);
  nextMessageId_ = static_cast<int32_t>(randomStart % static_cast<uint32_t>(kLargestMessageId)) + 1;
  if (!drawn || !localEngineId_.isValid() || usmStatus != UsmSuccess) {
    usm_.reset();
    registeredInstance.store(nullptr);
    status = MpFailure;
    return;
  }
  registered_ = true;
  status = MpSuccess;
}

MPv3::~MPv3() {
  if (registered_) {
    registeredInstance.store(nullptr);
  }
}

MPv3* MPv3::instance() { return registeredInstance.load(); }

int32_t MPv3::securityLevelFloor(const OctetStr& securityName) {
  return usm_ != nullptr ? usm_->configuredLevel(securityName.octets()) : noAuthNoPriv;
}

int32_t MPv3::nextMessageId() {
  // After a wrap-around the counter could meet a request still pending:
  // its ID is skipped (the two locks are taken one after the other).
  for (;;) {
    int32_t id = 0;
    {
      std::lock_guard<SnmpSynchronized> guard(messageIdLock_);
      id = nextMessageId_;
      nextMessageId_ = id >= kLargestMessageId ? 1 : id + 1;
    }
    if (!cache_.hasSent(id)) {
      return id;
    }
  }
}

bool MPv3::isV3Message(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  uint32_t available = static_cast<uint32_t>(length);
  uint8_t tag = 0;
  const uint8_t* content = ber::getHeader(bytes, available, tag);
  if (content == nullptr || tag != kBerSequence) {
    return false;
  }
  int32_t version = 0;
  return ber::getInt32(content, available, tag, version, sizeof(int32_t)) != nullptr &&
         version == 3;
}

int32_t MPv3::prepareOutgoingMessage(WirePdu& record, uint8_t* out, uint32_t& length,
                                     const OctetStr& securityEngineId, const OctetStr& securityName,
                                     int32_t securityModel, int32_t securityLevel,
                                     const OctetStr& contextEngineId, const OctetStr& contextName) {
  if (usm_ == nullptr || out == nullptr) {
    return MpFailure;
  }
  if (startsExchange(record.type)) {
    if (securityEngineId.byteCount() == 0) {
      // Discovery: the agent only has to tell its engine ID.
      securityModel = securityModelUsm;
      securityLevel = noAuthNoPriv;
      clearWirePdu(record, false);
    }
    return buildMessage(record, out, length, nextMessageId(), securityEngineId, securityName,
                        securityModel, securityLevel, contextEngineId, contextName, nullptr);
  }
  // An answer goes out with the user and keys of the very message it
  // answers: same message ID, sender, engine, model and level.
  OutstandingMessage answered;
  if (!cache_.takeReceived(record.messageId, securityEngineId, securityModel, securityName,
                           securityLevel, answered)) {
    return MpUnmatchedMessage;
  }
  return buildMessage(record, out, length, record.messageId, securityEngineId, securityName,
                      securityModel, securityLevel, contextEngineId, contextName,
                      std::move(answered.securityState));
}

int32_t MPv3::buildMessage(WirePdu& record, uint8_t* out, uint32_t& length, int32_t messageId,
                           const OctetStr& securityEngineId, const OctetStr& securityName,
                           int32_t securityModel, int32_t securityLevel,
                           const OctetStr& contextEngineId, const OctetStr& contextName,
                           std::unique_ptr<UsmSecurityState> state) {
  // The scoped PDU is only measured here; it is encoded once, in its place
  // in the message.
  PduLengths pduLengths;
  uint32_t scopedLength = 0;
  if (!measureScopedPdu(contextEngineId.byteCount(), contextName.byteCount(), record, pduLengths,
                        scopedLength)) {
    return MpEncodeError;
  }
  const int32_t maxSize = static_cast<int32_t>(
      std::min<uint32_t>(length, static_cast<uint32_t>(std::numeric_limits<int32_t>::max())));
  uint8_t flags = flagsForLevel(securityLevel);
  if (isRequestType(record.type)) {
    flags |= kFlagReportable;
  }
  if (securityModel != securityModelUsm) {
    return MpUnsupportedSecurityModel;
  }

  const OctetStr& authoritative =
      sentAsAuthoritative(record.type) ? localEngineId_ : securityEngineId;
  const RecordParts parts(record, messageId, maxSize, flags, securityModel, contextEngineId,
                          contextName, pduLengths, scopedLength);
  uint32_t messageLength = 0;
  const int32_t secured = usm_->secureOutgoingMessage(
      parts, maxSize, spanOf(authoritative), spanOf(securityName), securityLevel, std::move(state),
      std::span<uint8_t>(out, length), messageLength);
  if (secured != UsmSuccess) {
    return secured;
  }

  if (isRequestType(record.type)) {
    OutstandingMessage sent;
    sent.messageId = messageId;
    sent.requestId = record.requestId;
    sent.securityEngineId = securityEngineId;
    sent.securityModel = securityModel;
    sent.securityName = securityName;
    sent.securityLevel = securityLevel;
    sent.contextEngineId = contextEngineId;
    sent.contextName = contextName;
    sent.status = MpSuccess;
    sent.origin = kOriginSent;
    const int32_t cached = cache_.add(std::move(sent));
    if (cached == MpFailure) {
      return MpFailure;  // too many requests pending: this one is not sent
    }
  }
  length = messageLength;
  return MpSuccess;
}

int32_t MPv3::prepareDataElements(ReportSender* replies, WirePdu& record, const uint8_t* message,
                                  uint32_t length, OctetStr& securityEngineId,
                                  OctetStr& securityName, OctetStr& contextEngineId,
                                  OctetStr& contextName, int32_t& securityLevel,
                                  int32_t& securityModel, int32_t& version,
                                  const UdpAddress& from) {
  if (usm_ == nullptr || (message == nullptr && length != 0) || length > kLargestReceivedMessage) {
    return MpFailure;
  }
  Incoming in(replies, record, from, securityEngineId, securityName, contextEngineId, contextName);
  in.message = UsmSpan(message, length);
  int32_t status = parseEnvelope(in);
  securityModel = in.securityModel;
  securityLevel = in.securityLevel;
  if (in.headerRead) {
    version = 3;
  }
  if (status != MpSuccess) {
    return status;
  }

  in.state = USM::newSecurityState();
  if (in.state == nullptr) {
    return MpFailure;
  }
  if (in.securityModel != securityModelUsm) {
    unknownSecurityModels_.fetch_add(1);
    return MpUnsupportedSecurityModel;
  }

  int32_t maxResponseSize = record.maxResponseSize;
  const int32_t checked = usm_->processIncomingMessage(
      in.maxSize, in.message.subspan(in.parametersOffset, in.parametersLength), in.parametersOffset,
      in.securityLevel, in.message, in.message.subspan(in.dataOffset), securityEngineId,
      securityName, in.plaintext, in.scopedPdu, maxResponseSize, *in.state);
  record.maxResponseSize = maxResponseSize;
  in.scopedPduObtained = !in.scopedPdu.empty();
  int32_t error = MpSuccess;
  if (checked == UsmNotInTimeWindow) {
    error = MpNotInTimeWindow;
  } else if (checked != UsmSuccess) {
    error = checked;
  }
  if (error != UsmParseError && securityEngineId.byteCount() == 0) {
    error = MpUnknownEngineId;
  }
  if (error == MpSuccess) {
    error = decodeScopedPdu(in);
    if (error == MpParseError) {
      return MpParseError;
    }
  }
  if (error != MpSuccess) {
    return finishWithError(in, error);
  }

  if (record.type == kReportPdu) {
    noteDiscoveryTime(in);
  }
  switch (record.type) {
    case kResponsePdu:
    case kReportPdu:
      return matchAnswer(in);
    case kGetRequestPdu:
    case kGetNextRequestPdu:
    case kSetRequestPdu:
    case kGetBulkRequestPdu:
    case kInformRequestPdu:
      return acceptRequest(in);
    case kV1TrapPdu:
    case kV2TrapPdu:
      return MpSuccess;
    default:
      return MpFailure;
  }
}

// parseEnvelope reads everything of the message up to the security
// parameters: the outer SEQUENCE, the version, the header data and the
// security parameters' position; then the flags.
int32_t MPv3::parseEnvelope(Incoming& in) {
  const uint8_t* start = in.message.data();
  const uint32_t length = static_cast<uint32_t>(in.message.size());
  uint32_t available = length;
  uint8_t tag = 0;
  const uint8_t* next = ber::getHeader(start, available, tag);
  if (next == nullptr || static_cast<uint32_t>(next - start) + available != length) {
    return MpParseError;
  }
  int32_t version = 0;
  next = ber::getInt32(next, available, tag, version, sizeof(int32_t));
  if (next == nullptr || version != 3) {
    return MpParseError;
  }
  int32_t messageId = 0;
  next = decodeHeaderData(next, available, messageId, in.maxSize, in.flags, in.securityModel);
  if (next == nullptr) {
    return MpParseError;
  }
  in.record.messageId = messageId;
  in.headerRead = true;
  if (in.maxSize < kSmallestMaxSize) {
    return MpParseError;
  }
  in.maxSize = std::min<int32_t>(in.maxSize, kMessageCapacity);
  in.record.maxResponseSize = in.maxSize;

  // Only the parameters' extent is taken here; the USM reads them in place.
  const uint8_t* parameters = nullptr;
  uint32_t parametersLength = 0;
  next = ber::getOctetsView(next, available, tag, parameters, parametersLength, kMessageCapacity);
  if (next == nullptr) {
    return MpParseError;
  }
  in.parametersOffset = static_cast<uint32_t>(parameters - start);
  in.parametersLength = parametersLength;
  in.dataOffset = static_cast<uint32_t>(next - start);

  switch (in.flags & (kFlagAuth | kFlagPriv)) {
    case kFlagAuth:
      in.securityLevel = authNoPriv;
      break;
    case kFlagAuth | kFlagPriv:
      in.securityLevel = authPriv;
      break;
    case kFlagPriv:
      in.securityLevel = noAuthNoPriv;
      invalidMsgs_.fetch_add(1);
      return MpInvalidMessage;
    default:
      in.securityLevel = noAuthNoPriv;
      break;
  }
  in.reportable = (in.flags & kFlagReportable) != 0;
  return MpSuccess;
}

// decodeScopedPdu reads the context values, the PDU and its bindings from
// the scoped PDU. MpParseError (state released) when any of it is
// malformed; MpUnknownPduHandler for a request or notification without
// context engine ID.
int32_t MPv3::decodeScopedPdu(Incoming& in) {
  std::span<const uint8_t> engineId;
  std::span<const uint8_t> name;
  uint32_t available = static_cast<uint32_t>(in.scopedPdu.size());
  const uint8_t* next = decodeScopedPduHeader(in.scopedPdu.data(), available, engineId, name);
  if (next == nullptr || engineId.size() > kContextFieldCapacity ||
      name.size() > kContextFieldCapacity ||
      decodePdu(next, available, in.record) != StatusSuccess ||
      decodeBindingList(next, available, in.record) != StatusSuccess) {
    in.state.reset();
    return MpParseError;
  }
  in.contextEngineId.assignBytes(engineId.data(), static_cast<uint32_t>(engineId.size()));
  in.contextName.assignBytes(name.data(), static_cast<uint32_t>(name.size()));
  if (engineId.empty() && startsExchange(in.record.type)) {
    unknownPduHandlers_.fetch_add(1);
    return MpUnknownPduHandler;
  }
  return MpSuccess;
}

// readablePduType is the type of the PDU in the scoped PDU the USM left, or
// -1 while it cannot be read (still encrypted, or malformed).
int32_t MPv3::readablePduType(const Incoming& in) {
  if (!in.scopedPduObtained) {
    return -1;
  }
  std::span<const uint8_t> engineId;
  std::span<const uint8_t> name;
  uint32_t available = static_cast<uint32_t>(in.scopedPdu.size());
  const uint8_t* next = decodeScopedPduHeader(in.scopedPdu.data(), available, engineId, name);
  WirePdu header;
  if (next == nullptr || engineId.size() > kReportContextCapacity ||
      name.size() > kReportContextCapacity || decodePdu(next, available, header) != StatusSuccess) {
    return -1;
  }
  return header.type;
}

// finishWithError answers a reportable message with a report and returns
// error. Reports go only to confirmed-class PDUs (RFC 3412 7.1.3 / 7.2.6):
// never to a Response, Trap or Report, which would let anyone reflect
// traffic off this engine; a PDU that cannot be read (not decrypted) is
// taken at the word of its reportable flag. Never for a message whose
// security parameters did not even parse.
int32_t MPv3::finishWithError(Incoming& in, int32_t error) {
  const int32_t type = readablePduType(in);
  if (!in.reportable || error == UsmParseError || (type >= 0 && !isConfirmedClass(type))) {
    in.state.reset();
    return error;
  }
  std::optional<std::span<const uint8_t>> scoped;
  if (in.scopedPduObtained) {
    scoped = in.scopedPdu;
  }
  (void)sendReport(scoped, in.record, error, in.securityLevel, in.securityModel, in.securityName,
                   std::move(in.state), in.from, in.replies);
  clearWirePdu(in.record, true);
  return error;
}

namespace {

// unauthenticatedReportAllowed tells whether a report without
// authentication may end a request: only the counters that an agent reports
// before it can authenticate anything (RFC 3414 3.2; notInTimeWindow reports
// are authenticated, so an unauthenticated one is forged), as the report's
// first binding with a Counter32 value. Its other bindings are dropped, so
// that nothing else of an unauthenticated message reaches the caller.
bool unauthenticatedReportAllowed(WirePdu& record, bool& unknownEngine) {
  if (record.variables.empty() || record.variables.front().valueType != kBerCounter32) {
    return false;
  }
  const WireArcs& name = record.variables.front().name;
  for (const ReportKind* kind :
       {&kUnsupportedSecLevels, &kUnknownUserNames, &kUnknownEngineIds, &kWrongDigests,
        &kDecryptionErrors, &kUnknownSecurityModels, &kInvalidMsgs}) {
    const Oid counter(kind->counter);
    if (name.size() == counter.arcCount() &&
        std::equal(name.begin(), name.end(), counter.arcs())) {
      unknownEngine = kind == &kUnknownEngineIds;
      record.variables.resize(1);
      return true;
    }
  }
  return false;
}

}  // namespace

// matchAnswer pairs a Response or Report with the request it answers. The
// request's entry stays: an unauthenticated answer can come from anyone who
// guesses the message ID, so only the receiver that accepts the answer (it
// knows where the request went) releases the entry, with answerAccepted.
//
// An answer counts only when it comes from the engine the request went to,
// from the same user at the same or a higher security level. The one
// exception is an unauthenticated report of the counters above; a report of
// an unknown engine ID may name another engine (that is its point).
int32_t MPv3::matchAnswer(Incoming& in) {
  in.state.reset();
  WirePdu& record = in.record;
  OutstandingMessage request;
  if (!cache_.peek(record.messageId, kOriginSent, request)) {
    unknownPduHandlers_.fetch_add(1);
    return MpUnknownPduHandler;
  }
  const bool engineMatches =
      request.securityEngineId.byteCount() == 0 || in.securityEngineId == request.securityEngineId;
  if (record.type == kReportPdu) {
    if (record.requestId == 0 || record.requestId == kLargestRequestId) {
      record.requestId = request.requestId;
    }
    const bool foreignModel =
        in.securityModel != request.securityModel && in.securityModel != securityModelUsm;
    const bool otherName =
        in.securityName.byteCount() != 0 && in.securityName != request.securityName;
    if (foreignModel || otherName) {
      return MpUnmatchedMessage;
    }
    if (in.securityLevel > noAuthNoPriv) {
      return engineMatches ? MpSuccess : MpUnmatchedMessage;
    }
    bool unknownEngine = false;
    if (!unauthenticatedReportAllowed(record, unknownEngine)) {
      return MpUnmatchedMessage;
    }
    return engineMatches || unknownEngine ? MpSuccess : MpUnmatchedMessage;
  }
  const bool contextMatches =
      (request.contextEngineId.byteCount() == 0 || in.contextEngineId == request.contextEngineId) &&
      (request.contextName.byteCount() == 0 || in.contextName == request.contextName);
  const bool securityMatches = in.securityModel == request.securityModel &&
                               in.securityName == request.securityName &&
                               in.securityLevel >= request.securityLevel;
  return engineMatches && contextMatches && securityMatches ? MpSuccess : MpUnmatchedMessage;
}

// noteDiscoveryTime keeps the boots and time of an unauthenticated report
// to a request that went out without an engine ID (a discovery), until the
// session accepts the report as coming from where the request went.
void MPv3::noteDiscoveryTime(const Incoming& in) {
  OutstandingMessage request;
  UsmSecurityParameters params;
  if (in.securityLevel != noAuthNoPriv || !cache_.peek(in.record.messageId, kOriginSent, request) ||
      request.securityEngineId.byteCount() != 0 ||
      parseUsmSecurityParameters(in.message.subspan(in.parametersOffset, in.parametersLength),
                                 params) != UsmSuccess) {
    return;
  }
  discoveryTimes_.remember(in.record.messageId, params.engineIdSpan(), params.engineBoots,
                           params.engineTime);
}

// acceptRequest keeps a received request for its response, or answers a
// request for another engine with an unknown-engine report.
int32_t MPv3::acceptRequest(Incoming& in) {
  OutstandingMessage received;
  received.messageId = in.record.messageId;
  received.requestId = in.record.requestId;
  received.securityEngineId = in.securityEngineId;
  received.securityModel = in.securityModel;
  received.securityName = in.securityName;
  received.securityLevel = in.securityLevel;
  received.origin = kOriginReceived;
  if (in.securityEngineId != localEngineId_) {
    // A request is for this engine only: another engine ID is unknown here
    // (RFC 3414 3.2.3), and the report carries the counter that says so.
    usm_->incUnknownEngineIds();
    if (!in.reportable) {
      in.state.reset();
      return MpUnknownEngineId;
    }
    (void)sendReport(in.scopedPdu, in.record, MpUnknownEngineId, noAuthNoPriv, in.securityModel,
                     in.securityName, std::move(in.state), in.from, in.replies);
    clearWirePdu(in.record, true);
    return MpUnknownEngineId;
  }
  received.contextEngineId = in.contextEngineId;
  received.contextName = in.contextName;
  received.securityState = std::move(in.state);
  received.status = MpSuccess;
  // A retransmitted request is cached once; its copy's state is dropped.
  (void)cache_.add(std::move(received));
  return MpSuccess;
}

uint32_t MPv3::reportCounter(int32_t error) const {
  switch (error) {
    case UsmUnsupportedSecurityLevel:
      return usm_->usmStatsUnsupportedSecLevels();
    case UsmNotInTimeWindow:
    case MpNotInTimeWindow:
      return usm_->usmStatsNotInTimeWindows();
    case UsmUnknownUserName:
      return usm_->usmStatsUnknownUserNames();
    case UsmUnknownEngineId:
    case MpUnknownEngineId:
      return usm_->usmStatsUnknownEngineIDs();
    case UsmWrongDigest:
    case UsmAuthenticationFailure:
      return usm_->usmStatsWrongDigests();
    case UsmDecryptionError:
      return usm_->usmStatsDecryptionErrors();
    case MpUnsupportedSecurityModel:
      return static_cast<uint32_t>(unknownSecurityModels_.load());
    default:
      return static_cast<uint32_t>(invalidMsgs_.load());
  }
}

int32_t MPv3::sendReport(std::optional<std::span<const uint8_t>> scopedPdu, WirePdu& record,
                         int32_t error, int32_t securityLevel, int32_t securityModel,
                         const OctetStr& securityName, std::unique_ptr<UsmSecurityState> state,
                         const UdpAddress& destination, ReportSender* replies) {
  std::array<uint8_t, kReportContextCapacity> engineId{};
  std::array<uint8_t, kReportContextCapacity> name{};
  uint32_t engineIdLength = 0;
  uint32_t nameLength = 0;
  if (scopedPdu.has_value()) {
    engineIdLength = static_cast<uint32_t>(engineId.size());
    nameLength = static_cast<uint32_t>(name.size());
    uint32_t available = static_cast<uint32_t>(scopedPdu->size());
    const uint8_t* next = decodeScopedPduHeader(scopedPdu->data(), available, engineId.data(),
                                                engineIdLength, name.data(), nameLength);
    if (next == nullptr || decodePdu(next, available, record) != StatusSuccess) {
      // Most likely still encrypted: the report cannot be encrypted either.
      engineIdLength = 0;
      nameLength = 0;
      if (securityLevel == authPriv) {
        securityLevel = authNoPriv;
      }
    }
  }
  const bool causedByInform = record.type == kInformRequestPdu;

  const ReportKind& kind = reportKindFor(error);
  OctetStr reportName(securityName);
  switch (kind.security) {
    case ReportSecurity::Unchanged:
      break;
    case ReportSecurity::NoAuth:
      securityLevel = noAuthNoPriv;
      break;
    case ReportSecurity::NoAuthUsm:
      securityLevel = noAuthNoPriv;
      securityModel = securityModelUsm;
      break;
    case ReportSecurity::Anonymous:
      securityLevel = noAuthNoPriv;
      securityModel = securityModelUsm;
      reportName.assignBytes(nullptr, 0);
      break;
  }
  clearWirePdu(record, false);
  record.type = kReportPdu;
  record.errorStatus = 0;
  record.errorIndex = 0;
  WireValue counter;
  counter.type = kBerCounter32;
  counter.number = static_cast<int32_t>(reportCounter(error));
  const Oid counterName(kind.counter);
  if (addWireVariable(record, counterName.arcs(), counterName.arcCount(), counter) !=
      StatusSuccess) {
    return MpFailure;
  }

  std::array<uint8_t, kMessageCapacity> out;
  uint32_t length = static_cast<uint32_t>(out.size());
  const OctetStr contextEngineId(engineId.data(), engineIdLength);
  const OctetStr contextName(name.data(), nameLength);
  // The report goes out with the state of the message it reports on; it
  // never passes through the cache, where another message's could be found.
  if (buildMessage(record, out.data(), length, record.messageId, localEngineId_, reportName,
                   securityModel, securityLevel, contextEngineId, contextName,
                   std::move(state)) != MpSuccess) {
    return MpFailure;
  }
  if (replies == nullptr) {
    return MpFailure;
  }
  return replies->sendReport(out.data(), length, destination, causedByInform) == StatusSuccess
             ? MpSuccess
             : MpFailure;
}

int32_t MPv3::rememberEngineId(const OctetStr& engineId, const OctetStr& host, int32_t port) {
  return engineTable_.remember(engineId, host, port);
}

void MPv3::rememberEngineId(const OctetStr& engineId, const char* hostText, uint16_t port) {
  if (hostText != nullptr) {
    (void)engineTable_.remember(engineId, OctetStr(hostText), port);
  }
}

int32_t MPv3::knownEngineId(const char* hostText, uint16_t port, OctetStr& engineId) {
  return hostText != nullptr ? lookupEngineId(engineId, OctetStr(hostText), port) : MpFailure;
}

int32_t MPv3::lookupEngineId(OctetStr& engineId, const OctetStr& host, int32_t port) {
  return engineTable_.lookup(engineId, host, port);
}

int32_t MPv3::engineIdForAddress(OctetStr& engineId, const OctetStr& addressText) {
  const std::span<const uint8_t> bytes = addressText.octets();
  if (bytes.size() > kMaxAddressText) {
    return MpFailure;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    return MpFailure;
  }
  std::string_view host = text.substr(0, slash);
  int32_t port = 0;
  if (!parsePort(text.substr(slash + 1), port)) {
    return MpFailure;
  }
  if (!host.empty() && host.front() == '[') {
    if (host.size() < 2 || host.back() != ']') {
      return MpFailure;
    }
    host = host.substr(1, host.size() - 2);
  }
  const OctetStr hostText(reinterpret_cast<const uint8_t*>(host.data()),
                          static_cast<uint32_t>(host.size()));
  return lookupEngineId(engineId, hostText, port);
}

int32_t MPv3::engineIdForAddress(const char* addressText, OctetStr& engineId) {
  if (addressText == nullptr) {
    return MpFailure;
  }
  const size_t length = std::strlen(addressText);
  if (length > kMaxAddressText) {
    return MpFailure;
  }
  return engineIdForAddress(engineId, OctetStr(reinterpret_cast<const uint8_t*>(addressText),
                                               static_cast<uint32_t>(length)));
}

void MPv3::dropRequest(int32_t requestId, int32_t origin) {
  (void)cache_.dropRequest(requestId, origin);
}

void MPv3::answerAccepted(int32_t messageId) {
  OutstandingMessage answered;
  (void)cache_.take(messageId, kOriginSent, answered);
  DiscoveryTimes::Entry discovered;
  if (discoveryTimes_.take(messageId, discovered) && usm_ != nullptr) {
    (void)usm_->timeTable().seedEngine(
        UsmSpan(discovered.engineId.data(), discovered.engineIdLength), discovered.engineBoots,
        discovered.engineTime);
  }
}

int32_t MPv3::addCacheEntry(OutstandingMessage entry) { return cache_.add(std::move(entry)); }

}  // namespace tovarin
