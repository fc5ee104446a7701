#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "security/USMTimeTable.h"
#include "security/USMUserNameTable.h"
#include "security/USMUserTable.h"
#include "security/UsmBytes.h"
#include "security/UsmPasswordKeyCache.h"
#include "security/UsmSecurityParameters.h"
#include "security/UsmSecurityState.h"
#include "security/V3MessageParts.h"
#include "smi/OctetStr.h"

namespace tovarin {

class AuthPrivSuite;
class MPv3;

// USM is the User-based Security Model (RFC 3414) of the local SNMP engine.
// The string itself is the local engine ID. It owns the protocol suite, the
// configured users (USMUserNameTable), the keys localized per engine ID
// (USMUserTable, filled on first use of a user with an engine), the boots and
// time of every engine it has dealt with (USMTimeTable) and the usmStats
// counters. It secures outgoing v3 messages and checks incoming ones for the
// v3 message processor.
//
// Results are USM codes: 1400 (UsmSuccess) is success, never compare with 0.
// Keys and passwords are wiped wherever a copy is released. The tables lock
// themselves; no operation holds two table locks at once.
class USM : public OctetStr {
 public:
  // workBufferSize is the largest message the system sends and the size of
  // every working buffer of the message operations (a received message up
  // to 65507 octets gets buffers of its own size).
  static constexpr uint32_t workBufferSize = 4096;
  // maxNameLength bounds user names and engine IDs on the wire.
  static constexpr uint32_t maxNameLength = 32;

  // USM creates the suite (with the default protocols) and the three tables.
  // The local engine's time starts at 0 now. firstMessageId receives
  // (engineBoots AND 0x7fff) << 16; status is 1400, or 1401 when the suite
  // could not be set up. clock is the local clock (null: calendar time).
  USM(int32_t engineBoots, const OctetStr& localEngineId, MPv3* owner, int32_t& firstMessageId,
      int32_t& status, UsmClock clock = nullptr);
  ~USM() override;
  USM(const USM&) = delete;
  USM& operator=(const USM&) = delete;

  // addUser configures a user whose security name is its user name:
  // addUserEntry(name, name, ...).
  [[nodiscard]] int32_t addUser(const OctetStr& name, int32_t authProtocol, int32_t privProtocol,
                                const OctetStr& authPassword, const OctetStr& privPassword);

  // addUserEntry configures (or reconfigures) a user: every key localized
  // from an older configuration is dropped, the user is stored, and its keys
  // for the local engine are localized at once. 1400, or the name table's
  // failure. A user whose keys cannot be localized (authentication none with
  // a privacy protocol, an empty password) is stored all the same; lookups
  // then find no usable record for it.
  [[nodiscard]] int32_t addUserEntry(UsmSpan userName, UsmSpan securityName, int32_t authProtocol,
                                     int32_t privProtocol, UsmSpan authPassword,
                                     UsmSpan privPassword);

  // removeLocalizedUsers drops every localized row of userName. 1400.
  [[nodiscard]] int32_t removeLocalizedUsers(UsmSpan userName);

  // findLocalizedUser returns a copy of the user with keys localized for
  // engineId, computing and caching the keys on first use; null when the
  // security name is not configured, the engine ID is longer than 32 bytes
  // or the keys cannot be localized. With an empty engine ID a configured
  // user comes back with protocols none and no keys. The caller owns the
  // record; destroying it wipes the keys.
  std::unique_ptr<UsmLocalizedUser> findLocalizedUser(UsmSpan engineId, UsmSpan securityName);

  // releaseLocalizedUser wipes and releases a record of findLocalizedUser.
  static void releaseLocalizedUser(std::unique_ptr<UsmLocalizedUser> user) { user.reset(); }

  // localizeUserKeys derives both keys of a user for engineId (authKey and
  // privKey are replaced; empty for protocol none): 1400, or the first
  // failure (1401 empty password or engine ID over 32 bytes, 1412/1413
  // unregistered protocol). Each password is hashed once per process and
  // protocol; later calls only localize the cached digest.
  [[nodiscard]] int32_t localizeUserKeys(UsmSpan engineId, int32_t authProtocol,
                                         int32_t privProtocol, UsmSpan authPassword,
                                         UsmSpan privPassword, UsmBytes& authKey,
                                         UsmBytes& privKey);

  // configuredLevel is the highest security level the configured user with
  // securityName can use (its protocols decide), or noAuthNoPriv when there
  // is no such user.
  int32_t configuredLevel(UsmSpan securityName);

  // securityNameForUserName maps a user name through the name table, then
  // the user table: 1400 with out set, or 1401.
  [[nodiscard]] int32_t securityNameForUserName(UsmSpan userName, OctetStr& out);

  // userNameForSecurityName maps a security name back to a user name of at
  // most capacity bytes (name table first, then user table): 1400 or 1401.
  [[nodiscard]] int32_t userNameForSecurityName(UsmSpan securityName, uint32_t capacity,
                                                OctetStr& out);

  // secureOutgoingMessage builds a whole v3 message into out, in place: the
  // user and keys come from state (which is consumed) or, without one, from
  // findLocalizedUser(securityEngineId, securityName); an empty engine ID
  // without state is a discovery message with no user. The message is laid
  // out from the measured lengths (SEQUENCE of version 3, the header data,
  // msgSecurityParameters, the scoped PDU), parts writes its two parts
  // straight to their places, the scoped PDU is encrypted where it lies for
  // authPriv (its salt written into the parameters after) and the message
  // signed above noAuthNoPriv. The output room is msgMaxSize, bounded by
  // out.size(). 1400 with outLength set; 1401 (encoding, engine ID or user
  // name over 32 bytes, no room), 1403, 1404, 1405, 1412.
  [[nodiscard]] int32_t secureOutgoingMessage(const V3MessageParts& parts, int32_t msgMaxSize,
                                              UsmSpan securityEngineId, UsmSpan securityName,
                                              int32_t securityLevel,
                                              std::unique_ptr<UsmSecurityState> state,
                                              std::span<uint8_t> out, uint32_t& outLength);

  // secureOutgoingMessage with encoded parts copies headerData and
  // scopedPdu into place; otherwise the same.
  [[nodiscard]] int32_t secureOutgoingMessage(UsmSpan headerData, int32_t msgMaxSize,
                                              UsmSpan securityEngineId, UsmSpan securityName,
                                              int32_t securityLevel, UsmSpan scopedPdu,
                                              std::unique_ptr<UsmSecurityState> state,
                                              std::span<uint8_t> out, uint32_t& outLength);

  // processIncomingMessage checks a received v3 message in place, never
  // writing to it: securityParameters is the msgSecurityParameters value,
  // found at securityParametersPosition in wholeMessage; msgData is
  // everything after it. It parses the parameters, resolves engine and
  // user, verifies the MAC over the received bytes and the time window and
  // decrypts. scopedPdu receives a view of the scoped PDU: into plaintext,
  // which receives the decrypted bytes (its memory is wiped when released),
  // or into msgData when no plaintext was obtained (no privacy, or the
  // checks ended before decryption). state receives the user and keys for
  // the answer. Every failure counts in the usmStats counters as RFC 3414
  // 3.2 says. 1400; 1411 out of the time window (all other checks passed);
  // 1401 (inconsistent arguments), 1403, 1404, 1406, 1408, 1409, 1410,
  // 1412, 1413.
  [[nodiscard]] int32_t processIncomingMessage(
      int32_t msgMaxSize, UsmSpan securityParameters, uint32_t securityParametersPosition,
      int32_t securityLevel, UsmSpan wholeMessage, UsmSpan msgData, OctetStr& securityEngineId,
      OctetStr& securityName, UsmBytes& plaintext, UsmSpan& scopedPdu,
      int32_t& maxResponseScopedPduSize, UsmSecurityState& state);

  // newSecurityState returns an empty security state.
  static std::unique_ptr<UsmSecurityState> newSecurityState();
  // releaseSecurityState wipes and releases a state.
  static void releaseSecurityState(std::unique_ptr<UsmSecurityState> state) { state.reset(); }

  // The usmStats counters (RFC 3414, 1.3.6.1.6.3.15.1.1.1.0 to .6.0).
  uint32_t usmStatsUnsupportedSecLevels() const { return unsupportedSecLevels_.load(); }
  uint32_t usmStatsNotInTimeWindows() const { return notInTimeWindows_.load(); }
  uint32_t usmStatsUnknownUserNames() const { return unknownUserNames_.load(); }
  uint32_t usmStatsUnknownEngineIDs() const { return unknownEngineIds_.load(); }
  uint32_t usmStatsWrongDigests() const { return wrongDigests_.load(); }
  uint32_t usmStatsDecryptionErrors() const { return decryptionErrors_.load(); }

  // Counter increments (modulo 2^32).
  void incUnsupportedSecLevels() { unsupportedSecLevels_.fetch_add(1); }
  void incNotInTimeWindows() { notInTimeWindows_.fetch_add(1); }
  void incUnknownUserNames() { unknownUserNames_.fetch_add(1); }
  void incUnknownEngineIds() { unknownEngineIds_.fetch_add(1); }
  void incWrongDigests() { wrongDigests_.fetch_add(1); }
  void incDecryptionErrors() { decryptionErrors_.fetch_add(1); }

  // passwordDigestCount is how many password digests (one megabyte of
  // hashing each) this USM has computed.
  uint64_t passwordDigestCount() { return passwordKeys_.digestCount(); }

  MPv3* owner() const { return owner_; }
  AuthPrivSuite& suite() { return *suite_; }
  USMTimeTable& timeTable() { return *timeTable_; }
  USMUserNameTable& userNameTable() { return *userNameTable_; }
  USMUserTable& userTable() { return *userTable_; }

 private:
  struct Incoming;

  UsmSpan localEngineId() const { return octets(); }
  std::unique_ptr<UsmLocalizedUser> keylessUserFromUserTable(UsmSpan engineId,
                                                             UsmSpan securityName);
  std::unique_ptr<UsmLocalizedUser> localizeAndStore(const UsmUserNameEntry& entry,
                                                     UsmSpan engineId);
  // localizeUser derives the record of a configured user for engineId
  // without storing it; null when the keys cannot be localized.
  std::unique_ptr<UsmLocalizedUser> localizeUser(const UsmUserNameEntry& entry, UsmSpan engineId);
  int32_t storeLocalizedUser(const UsmLocalizedUser& user);
  // findIncomingUser is findLocalizedUser for a received message: freshly
  // localized keys are not stored (fresh tells), since the message may name
  // any engine ID; they are kept once it has proved authentic.
  std::unique_ptr<UsmLocalizedUser> findIncomingUser(UsmSpan engineId, UsmSpan securityName,
                                                     bool& fresh);
  int32_t localizeAuthKey(UsmSpan engineId, int32_t authProtocol, UsmSpan password, UsmBytes& key);
  int32_t localizePrivKey(UsmSpan engineId, int32_t authProtocol, int32_t privProtocol,
                          UsmSpan password, UsmBytes& key);
  // localizeFromDigest gets the password digest (from the cache) and lets
  // localize turn it into key, which it sizes to the largest key first and
  // trims to keyLength after (to nothing on failure).
  int32_t localizeFromDigest(
      int32_t authProtocol, UsmSpan password, UsmBytes& key,
      const std::function<int32_t(const UsmBytes& passwordKey, uint32_t& keyLength)>& localize);

  int32_t resolveOutgoingUser(UsmSpan securityEngineId, UsmSpan securityName,
                              std::unique_ptr<UsmSecurityState> state,
                              std::unique_ptr<UsmLocalizedUser>& user);
  std::unique_ptr<UsmLocalizedUser> userFromState(UsmSecurityState& state, UsmSpan securityName);
  int32_t preparePrivacy(const UsmLocalizedUser& user, uint32_t scopedPduLength,
                         UsmSecurityParameters& params, uint32_t& ciphertextLength);
  int32_t encryptInPlace(const UsmLocalizedUser& user, uint8_t* scopedPdu, uint32_t scopedPduLength,
                         uint32_t ciphertextLength, uint8_t* salt,
                         const UsmSecurityParameters& params);

  int32_t parseIncoming(Incoming& in);
  int32_t resolveIncomingEngine(Incoming& in);
  int32_t unknownEngine(Incoming& in);
  int32_t resolveIncomingUser(Incoming& in);
  int32_t authenticateIncoming(Incoming& in);
  int32_t decryptIncoming(Incoming& in);
  void finishIncoming(Incoming& in);

  MPv3* owner_;
  // Unknown authoritative engines are always accepted (nothing clears this
  // flag); one is added to the time table when its first authentic message
  // arrives.
  bool acceptUnknownEngines_ = true;
  std::atomic<uint32_t> unsupportedSecLevels_{0};
  std::atomic<uint32_t> notInTimeWindows_{0};
  std::atomic<uint32_t> unknownUserNames_{0};
  std::atomic<uint32_t> unknownEngineIds_{0};
  std::atomic<uint32_t> wrongDigests_{0};
  std::atomic<uint32_t> decryptionErrors_{0};
  std::unique_ptr<AuthPrivSuite> suite_;
  std::unique_ptr<USMUserNameTable> userNameTable_;
  std::unique_ptr<USMUserTable> userTable_;
  std::unique_ptr<USMTimeTable> timeTable_;
  UsmPasswordKeyCache passwordKeys_;
};

}  // namespace tovarin
