#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "codec/V3MessageProcessor.h"
#include "security/DiscoveryTimes.h"
#include "security/EngineIdTable.h"
#include "security/OutstandingMessageCache.h"
#include "security/USMTimeTable.h"
#include "base/SnmpSynchronized.h"
#include "smi/OctetStr.h"

namespace tovarin {

class USM;

// MPv3 is the SNMPv3 message processing model (RFC 3412) of the process: it
// wraps an encoded PDU into a v3 message (message ID, header data, scoped
// PDU, security through the USM it owns), takes received v3 messages apart
// again, answers faulty incoming requests with reports, remembers the engine
// ID of every agent address and keeps the outstanding-message cache that
// matches answers to requests.
//
// There is one instance per process. A successful construction registers it
// (instance() returns it): the sessions above find it there and hand it to
// the message codec, whose V3MessageProcessor interface it implements. A
// second construction fails (status -1400) while the first exists. The
// instance is meant to live until the process ends; destroying it
// unregisters it.
//
// Results are v3 message-processing codes with -1401 (MpSuccess) as success,
// or USM codes (1401 ... 1413) passed up unchanged.
class MPv3 : public V3MessageProcessor {
 public:
  // MPv3 creates the tables and the USM for localEngineId and engineBoots.
  // status is -1401, or -1400 when another instance exists or the USM could
  // not be set up (nothing is registered then). clock is the local clock of
  // the USM (null: calendar time).
  MPv3(const OctetStr& localEngineId, int32_t engineBoots, int32_t& status,
       UsmClock clock = nullptr);
  ~MPv3() override;
  MPv3(const MPv3&) = delete;
  MPv3& operator=(const MPv3&) = delete;

  // instance returns the registered instance, or null.
  static MPv3* instance();

  // usm returns the owned USM (users are configured through it); null after
  // a failed construction.
  USM* usm() { return usm_.get(); }

  // isV3Message tells whether the bytes start with a SEQUENCE whose first
  // element is the INTEGER 3.
  static bool isV3Message(const uint8_t* bytes, size_t length);

  // prepareOutgoingMessage builds the whole v3 message of record into out
  // (see V3MessageProcessor). A new exchange gets the next message ID, never
  // that of a request still pending; the IDs of a process start at a random
  // point of 1 ... 2^31-1. A request to an empty engine ID is a discovery
  // message: noAuthNoPriv, no bindings. Requests are cached until answered
  // (-1400, nothing to send, while OutstandingMessageCache::kMaxSentEntries
  // are pending). A Response or Report takes the cache entry of the received
  // message it answers, found by message ID, security engine ID, model,
  // security name and level, and goes out with that message's keys (-1410
  // when there is none).
  [[nodiscard]] int32_t prepareOutgoingMessage(WirePdu& record, uint8_t* out, uint32_t& length,
                                               const OctetStr& securityEngineId,
                                               const OctetStr& securityName, int32_t securityModel,
                                               int32_t securityLevel,
                                               const OctetStr& contextEngineId,
                                               const OctetStr& contextName) override;

  // prepareDataElements checks and decodes a received v3 message (see
  // V3MessageProcessor). A reportable message that fails is answered with a
  // report through replies (when given), and record is then cleared; a
  // Response, Trap or Report never is (RFC 3412), only a confirmed-class PDU
  // or one whose type cannot be read (not decrypted). A report about the
  // time window is authenticated with the request's keys, the others go
  // without security. A Response or Report leaves its request's cache entry
  // in place until answerAccepted releases it.
  [[nodiscard]] int32_t prepareDataElements(ReportSender* replies, WirePdu& record,
                                            const uint8_t* message, uint32_t length,
                                            OctetStr& securityEngineId, OctetStr& securityName,
                                            OctetStr& contextEngineId, OctetStr& contextName,
                                            int32_t& securityLevel, int32_t& securityModel,
                                            int32_t& version, const UdpAddress& from) override;

  // rememberEngineId records engineId for host (text without port or
  // brackets) and port: -1401.
  [[nodiscard]] int32_t rememberEngineId(const OctetStr& engineId, const OctetStr& host,
                                         int32_t port);
  void rememberEngineId(const OctetStr& engineId, const char* hostText, uint16_t port);

  // lookupEngineId gives the engine ID known for host and port: -1401, or
  // -1400 when none is known.
  [[nodiscard]] int32_t lookupEngineId(OctetStr& engineId, const OctetStr& host, int32_t port);

  // engineIdForAddress looks up the engine ID for the text form of a UDP
  // address ("host/port", an IPv6 host possibly in brackets, at most 128
  // characters): -1401, or -1400 when the text does not parse or nothing is
  // known.
  [[nodiscard]] int32_t engineIdForAddress(OctetStr& engineId, const OctetStr& addressText);
  int32_t engineIdForAddress(const char* addressText, OctetStr& engineId);
  // knownEngineId looks up the engine ID for host and port: -1401, or -1400.
  int32_t knownEngineId(const char* hostText, uint16_t port, OctetStr& engineId);

  // dropRequest forgets the first outstanding message with requestId and
  // origin (1: sent by this engine).
  void dropRequest(int32_t requestId, int32_t origin);

  // answerAccepted releases the cache entry of the request that the answer
  // with messageId completed (an answer a receiver refuses, say from another
  // address, leaves it in place for the genuine one); a discovery report so
  // accepted seeds the engine's row of the time table.
  void answerAccepted(int32_t messageId);

  // localEngineId is the engine ID of this manager (traps are sent with it).
  const OctetStr& localEngineId() const { return localEngineId_; }

  // securityLevelFloor gives the lowest security level at which a message
  // may speak for securityName: the level that user is configured for, 1
  // (noAuthNoPriv) for a name that is no configured user.
  int32_t securityLevelFloor(const OctetStr& securityName);

  // The message processing counters (SNMP-MPD-MIB).
  int32_t snmpUnknownSecurityModels() const { return unknownSecurityModels_.load(); }
  int32_t snmpInvalidMsgs() const { return invalidMsgs_.load(); }
  int32_t snmpUnknownPDUHandlers() const { return unknownPduHandlers_.load(); }

  // engineTableSize and cacheSize count the rows of the two tables (the
  // cache's of both origins).
  size_t engineTableSize() { return engineTable_.count(); }
  size_t cacheSize() { return cache_.count(); }
  // addCacheEntry adds an entry to the outstanding-message cache directly:
  // -1401 or -1404 (duplicate).
  [[nodiscard]] int32_t addCacheEntry(OutstandingMessage entry);

 private:
  struct Incoming;

  int32_t nextMessageId();
  int32_t buildMessage(WirePdu& record, uint8_t* out, uint32_t& length, int32_t messageId,
                       const OctetStr& securityEngineId, const OctetStr& securityName,
                       int32_t securityModel, int32_t securityLevel,
                       const OctetStr& contextEngineId, const OctetStr& contextName,
                       std::unique_ptr<UsmSecurityState> state);
  static int32_t readablePduType(const Incoming& in);
  int32_t parseEnvelope(Incoming& in);
  int32_t decodeScopedPdu(Incoming& in);
  int32_t finishWithError(Incoming& in, int32_t error);
  int32_t matchAnswer(Incoming& in);
  int32_t acceptRequest(Incoming& in);
  void noteDiscoveryTime(const Incoming& in);
  int32_t sendReport(std::optional<std::span<const uint8_t>> scopedPdu, WirePdu& record,
                     int32_t error, int32_t securityLevel, int32_t securityModel,
                     const OctetStr& securityName, std::unique_ptr<UsmSecurityState> state,
                     const UdpAddress& destination, ReportSender* replies);
  uint32_t reportCounter(int32_t error) const;

  EngineIdTable engineTable_;
  OutstandingMessageCache cache_;
  DiscoveryTimes discoveryTimes_;
  OctetStr localEngineId_;
  SnmpSynchronized messageIdLock_;
  int32_t nextMessageId_ = 0;
  std::unique_ptr<USM> usm_;
  // Counted from any thread; they wrap around like the USM's counters.
  std::atomic<int32_t> unknownSecurityModels_{0};
  std::atomic<int32_t> invalidMsgs_{0};
  std::atomic<int32_t> unknownPduHandlers_{0};
  bool registered_ = false;
};

}  // namespace tovarin
