/*
 * Runs the user-based security model for SNMPv3 messages over a suite of auth and privacy
 * protocols and three tables. The tables hold configured users with passwords, users localized to
 * an engine with their keys, and engine boots and time. Keys are localized on demand from password
 * digests and cached in the localized table. An outgoing message is measured first, written front
 * to back into the caller's buffer, encrypted in place and signed last. An incoming message passes
 * through parse, engine, user, authentication and decryption stages that share an Incoming record.
 * The user and keys found end up in UsmSecurityState, so a response is secured with the same keys.
 */
#include "security/USM.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "base/StatusCode.h"
#include "codec/Ber.h"
#include "codec/BerTags.h"
#include "security/AuthPrivSuite.h"
#include "security/SecurityIds.h"

namespace tovarin {

namespace {

// This is the size of the buffer a localized key is written into before it is shrunk to the length
// the suite reports.
constexpr uint32_t kKeyCapacity = Auth::maxDigestLength;
constexpr size_t kIntWidth = 4;
constexpr int32_t kMsgVersion3 = 3;

UsmBytes bytesOf(const OctetStr& text) { return usm::bytesOf(text.octets()); }

// keylessUser is a configured user without an engine: protocols none, no keys.
std::unique_ptr<UsmLocalizedUser> keylessUser(UsmSpan userName, UsmSpan securityName) {
  // The key vectors stay empty.
  auto user = std::make_unique<UsmLocalizedUser>();
  user->userName = usm::bytesOf(userName);
  user->securityName = usm::bytesOf(securityName);
  user->authProtocol = authNone;
  user->privProtocol = privNone;
  return user;
}

// EncodedParts are a header data and a scoped PDU encoded elsewhere, copied
// into place.
class EncodedParts final : public V3MessageParts {
 public:
  // The object holds views only, so the caller's header data and scoped PDU must outlive it; it
  // lives for one secureOutgoingMessage call.
  EncodedParts(UsmSpan headerData, UsmSpan scopedPdu)
      : headerData_(headerData), scopedPdu_(scopedPdu) {}
  uint32_t headerDataLength() const override { return lengthOf(headerData_); }
  bool writeHeaderData(uint8_t* at) const override { return copyTo(headerData_, at); }
  uint32_t scopedPduLength() const override { return lengthOf(scopedPdu_); }
  bool writeScopedPdu(uint8_t* at) const override { return copyTo(scopedPdu_, at); }

 private:
  // Longer than any message: refused by the layout.
  static uint32_t lengthOf(UsmSpan bytes) {
    return static_cast<uint32_t>(std::min<size_t>(bytes.size(), UINT32_MAX));
  }
  // The empty case skips memcpy so that an empty view's data pointer is never passed to it. The
  // copy cannot fail, since the caller checks the room before asking.
  static bool copyTo(UsmSpan bytes, uint8_t* at) {
    if (!bytes.empty()) {
      std::memcpy(at, bytes.data(), bytes.size());
    }
    return true;
  }
  UsmSpan headerData_;
  UsmSpan scopedPdu_;
};

// MessageLayout is where the parts of an outgoing message go, from their
// measured lengths: SEQUENCE { INTEGER 3, header data, OCTET STRING
// securityParameters, msgData }, msgData being the scoped PDU or an OCTET
// STRING of its ciphertext.
struct MessageLayout {
  // These are the lengths of the contents; the member functions add the BER headers around them.
  uint32_t headerDataLength = 0;
  uint32_t parametersLength = 0;
  uint32_t scopedPduLength = 0;
  bool encrypted = false;
  uint32_t ciphertextLength = 0;

  // A plain scoped PDU is already a complete element, while ciphertext needs an OCTET STRING tag
  // and length around it.
  uint64_t msgDataLength() const {
    return encrypted ? ber::elementLength(ciphertextLength) : scopedPduLength;
  }
  // The sum is taken in 64 bits, so large parts cannot wrap before totalLength checks the limit.
  uint64_t contentLength() const {
    return uint64_t{ber::int32Length(kMsgVersion3)} + headerDataLength +
           ber::elementLength(parametersLength) + msgDataLength();
  }
  // totalLength is 0 when the message cannot be represented.
  uint64_t totalLength() const {
    const uint64_t content = contentLength();
    // The limit is INT32_MAX because the writer counts the remaining room in an int32_t; the
    // result adds the outer SEQUENCE tag and length.
    return content > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
               ? 0
               : ber::elementLength(content);
  }
};

}  // namespace

// The working state of one processIncomingMessage call.
struct USM::Incoming {
  // The fields up to state are the call's inputs and references to its outputs, so each stage
  // writes straight into the caller's variables.
  int32_t msgMaxSize;
  UsmSpan securityParameters;
  uint32_t securityParametersPosition;
  int32_t securityLevel;
  UsmSpan wholeMessage;
  UsmSpan msgData;
  OctetStr& securityEngineId;
  OctetStr& securityName;
  UsmBytes& plaintext;
  UsmSpan& scopedPdu;
  int32_t& maxResponseScopedPduSize;
  UsmSecurityState& state;

  UsmSecurityParameters params;
  std::unique_ptr<UsmLocalizedUser> user;
  // authenticateIncoming sets this when the time check fails. Decryption is then skipped, but
  // finishIncoming still runs, so the caller gets names and keys for a report.
  bool outOfWindow = false;
  // Set when the engine is not yet in the time table, or the user's keys
  // for it not yet in the user table: both are stored only once the message
  // has proved authentic, so that forged datagrams leave nothing behind.
  bool newEngine = false;
  bool freshUser = false;
};

// status is both in and out. The suite sets it first; the time table's status is passed on only if
// the suite succeeded, so the first failure wins. The result of registerDefaults is ignored.
USM::USM(int32_t engineBoots, const OctetStr& localEngineId, MPv3* owner, int32_t& firstMessageId,
         int32_t& status, UsmClock clock)
    : OctetStr(localEngineId), owner_(owner) {
  suite_ = std::make_unique<AuthPrivSuite>(status);
  if (status == UsmSuccess) {
    (void)suite_->registerDefaults();
  }
  // The tables are made even when the suite failed, so that no operation of
  // a half-built USM meets a missing table; the status tells the owner.
  int32_t tableStatus = UsmSuccess;
  userNameTable_ = std::make_unique<USMUserNameTable>();
  userTable_ = std::make_unique<USMUserTable>();
  timeTable_ =
      std::make_unique<USMTimeTable>(localEngineId.octets(), engineBoots, clock, tableStatus);
  if (status == UsmSuccess) {
    status = tableStatus;
  }
  if (status == UsmSuccess) {
    // The low 15 bits of boots become bits 16-30 of the first message ID, which keeps it
    // non-negative; boots 3 and boots 0x8003 both give 0x30000.
    firstMessageId = (engineBoots & 0x7fff) << 16;
  }
}

USM::~USM() = default;

std::unique_ptr<UsmSecurityState> USM::newSecurityState() {
  return std::make_unique<UsmSecurityState>();
}

// The name serves as both the user name and the security name.
int32_t USM::addUser(const OctetStr& name, int32_t authProtocol, int32_t privProtocol,
                     const OctetStr& authPassword, const OctetStr& privPassword) {
  return addUserEntry(name.octets(), name.octets(), authProtocol, privProtocol,
                      authPassword.octets(), privPassword.octets());
}

int32_t USM::addUserEntry(UsmSpan userName, UsmSpan securityName, int32_t authProtocol,
                          int32_t privProtocol, UsmSpan authPassword, UsmSpan privPassword) {
  // No key localized from an older password may survive.
  (void)removeLocalizedUsers(userName);
  // Because removal comes before the add, even a failed add leaves no key derived from the old
  // passwords.
  const int32_t result = userNameTable_->addOrReplace(userName, securityName, authProtocol,
                                                      privProtocol, authPassword, privPassword);
  if (result != UsmSuccess) {
    return result;
  }
  // Localize for the local engine at once; the record itself is not needed.
  releaseLocalizedUser(findLocalizedUser(localEngineId(), securityName));
  return UsmSuccess;
}

int32_t USM::removeLocalizedUsers(UsmSpan userName) { return userTable_->removeUser(userName); }

// Lookup order is a cached localized copy first, then the configured entry, which is localized for
// engineId and stored. A configured name with an empty engine ID gets a keyless user. An
// unconfigured name gets a keyless user only from a localized-table row, and only for an empty
// engine ID, so discovery never derives keys.
std::unique_ptr<UsmLocalizedUser> USM::findLocalizedUser(UsmSpan engineId, UsmSpan securityName) {
  if (auto cached = userTable_->copyLocalized(engineId, securityName)) {
    return cached;
  }
  // The copy wipes its passwords when it goes out of scope.
  const std::unique_ptr<UsmUserNameEntry> entry = userNameTable_->copyBySecurityName(securityName);
  if (!entry) {
    return keylessUserFromUserTable(engineId, securityName);
  }
  if (engineId.empty()) {
    return keylessUser(entry->userName.octets(), entry->securityName.octets());
  }
  return localizeAndStore(*entry, engineId);
}

std::unique_ptr<UsmLocalizedUser> USM::keylessUserFromUserTable(UsmSpan engineId,
                                                                UsmSpan securityName) {
  // The lock is held while the row pointer is read, because the row belongs to the table.
  std::lock_guard<SnmpSynchronized> guard(*userTable_);
  const UsmLocalizedUser* row = userTable_->findBySecurityName(securityName);
  if (row == nullptr || !engineId.empty()) {
    return nullptr;
  }
  return keylessUser(usm::spanOf(row->userName), usm::spanOf(row->securityName));
}

// The stored row is copied back rather than returning the local object, so the caller sees exactly
// what the table holds; a failed store gives nullptr.
std::unique_ptr<UsmLocalizedUser> USM::localizeAndStore(const UsmUserNameEntry& entry,
                                                        UsmSpan engineId) {
  const std::unique_ptr<UsmLocalizedUser> user = localizeUser(entry, engineId);
  if (!user || storeLocalizedUser(*user) != UsmSuccess) {
    return nullptr;
  }
  return userTable_->copyLocalized(engineId, entry.securityName.octets());
}

std::unique_ptr<UsmLocalizedUser> USM::localizeUser(const UsmUserNameEntry& entry,
                                                    UsmSpan engineId) {
  auto user = std::make_unique<UsmLocalizedUser>();
  if (localizeUserKeys(engineId, entry.authProtocol, entry.privProtocol,
                       usm::spanOf(entry.authPassword), usm::spanOf(entry.privPassword),
                       user->authKey, user->privKey) != UsmSuccess) {
    return nullptr;
  }
  user->engineId = usm::bytesOf(engineId);
  user->userName = usm::bytesOf(entry.userName.octets());
  user->securityName = usm::bytesOf(entry.securityName.octets());
  user->authProtocol = entry.authProtocol;
  user->privProtocol = entry.privProtocol;
  return user;
}

int32_t USM::storeLocalizedUser(const UsmLocalizedUser& user) {
  return userTable_->addLocalized(
      usm::spanOf(user.engineId), usm::spanOf(user.userName), usm::spanOf(user.securityName),
      user.authProtocol, usm::spanOf(user.authKey), user.privProtocol, usm::spanOf(user.privKey));
}

// Unlike findLocalizedUser, this does not store a newly localized user; fresh tells the caller to
// store it once the message has proved authentic.
std::unique_ptr<UsmLocalizedUser> USM::findIncomingUser(UsmSpan engineId, UsmSpan securityName,
                                                        bool& fresh) {
  fresh = false;
  if (auto cached = userTable_->copyLocalized(engineId, securityName)) {
    return cached;
  }
  const std::unique_ptr<UsmUserNameEntry> entry = userNameTable_->copyBySecurityName(securityName);
  if (!entry) {
    return keylessUserFromUserTable(engineId, securityName);
  }
  if (engineId.empty()) {
    return keylessUser(entry->userName.octets(), entry->securityName.octets());
  }
  auto user = localizeUser(*entry, engineId);
  fresh = user != nullptr;
  return user;
}

int32_t USM::localizeUserKeys(UsmSpan engineId, int32_t authProtocol, int32_t privProtocol,
                              UsmSpan authPassword, UsmSpan privPassword, UsmBytes& authKey,
                              UsmBytes& privKey) {
  // Keys are localized only for engine IDs of at most 32 bytes.
  if (engineId.size() > maxNameLength) {
    return UsmFailure;
  }
  // Both passwords are digested with the authentication hash; doing the two
  // megabytes of hashing side by side halves a new user's first wait.
  if (authProtocol != authNone && privProtocol != privNone &&
      suite_->findAuth(authProtocol) != nullptr) {
    passwordKeys_.preparePair(*suite_, authProtocol, authPassword, privPassword);
  }
  // The auth key comes first, so its failure returns before any privacy key is derived;
  // localizeUser then discards both vectors.
  const int32_t result = localizeAuthKey(engineId, authProtocol, authPassword, authKey);
  if (result != UsmSuccess) {
    return result;
  }
  return localizePrivKey(engineId, authProtocol, privProtocol, privPassword, privKey);
}

int32_t USM::localizeAuthKey(UsmSpan engineId, int32_t authProtocol, UsmSpan password,
                             UsmBytes& key) {
  // The key is cleared first, so authNone and every failure leave an empty key; an empty password
  // is refused for any real protocol.
  key.clear();
  if (authProtocol == authNone) {
    return UsmSuccess;
  }
  if (password.empty()) {
    return UsmFailure;
  }
  if (suite_->findAuth(authProtocol) == nullptr) {
    return UsmUnsupportedAuthProtocol;
  }
  return localizeFromDigest(
      authProtocol, password, key, [&](const UsmBytes& passwordKey, uint32_t& keyLength) {
        return suite_->localizeAuthKeyFromPasswordKey(
            authProtocol, passwordKey.data(), static_cast<uint32_t>(passwordKey.size()),
            engineId.data(), static_cast<uint32_t>(engineId.size()), key.data(), keyLength);
      });
}

int32_t USM::localizePrivKey(UsmSpan engineId, int32_t authProtocol, int32_t privProtocol,
                             UsmSpan password, UsmBytes& key) {
  key.clear();
  if (privProtocol == privNone) {
    return UsmSuccess;
  }
  if (password.empty()) {
    return UsmFailure;
  }
  // The privacy protocol is checked before the hash, so an unknown privacy protocol is reported
  // even when the auth protocol is also unknown.
  if (suite_->findPriv(privProtocol) == nullptr) {
    return UsmUnsupportedPrivProtocol;
  }
  // The privacy password is digested with the authentication protocol's hash.
  if (suite_->findAuth(authProtocol) == nullptr) {
    return UsmUnsupportedAuthProtocol;
  }
  return localizeFromDigest(authProtocol, password, key,
                            [&](const UsmBytes& passwordKey, uint32_t& keyLength) {
                              return suite_->localizePrivKeyFromPasswordKey(
                                  authProtocol, privProtocol, passwordKey.data(),
                                  static_cast<uint32_t>(passwordKey.size()), engineId.data(),
                                  static_cast<uint32_t>(engineId.size()), key.data(), keyLength);
                            });
}

// passwordKeys_ supplies the password's digest under the auth hash. localize turns that digest
// into the engine-specific key inside a kKeyCapacity buffer and reports the length used. If it
// reports 20, the key is shrunk to 20 bytes; on failure it is shrunk to 0.
int32_t USM::localizeFromDigest(
    int32_t authProtocol, UsmSpan password, UsmBytes& key,
    const std::function<int32_t(const UsmBytes& passwordKey, uint32_t& keyLength)>& localize) {
  UsmBytes passwordKey;
  int32_t result = passwordKeys_.passwordKeyFor(*suite_, authProtocol, password, passwordKey);
  if (result != UsmSuccess) {
    return result;
  }
  key.assign(kKeyCapacity, 0);
  uint32_t keyLength = kKeyCapacity;
  result = localize(passwordKey, keyLength);
  usm::shrinkKey(key, result == UsmSuccess ? keyLength : 0);
  return result;
}

// The level comes only from the configured protocols; a security name that is not configured
// counts as noAuthNoPriv.
int32_t USM::configuredLevel(UsmSpan securityName) {
  const std::unique_ptr<UsmUserNameEntry> entry = userNameTable_->copyBySecurityName(securityName);
  if (entry == nullptr || entry->authProtocol == authNone) {
    return noAuthNoPriv;
  }
  return entry->privProtocol == privNone ? authNoPriv : authPriv;
}

// The configured table is asked first, then the localized table, which can hold users with no
// configured entry.
int32_t USM::securityNameForUserName(UsmSpan userName, OctetStr& out) {
  if (userNameTable_->securityNameFor(userName, out) == UsmSuccess) {
    return UsmSuccess;
  }
  return userTable_->securityNameFor(userName, out);
}

int32_t USM::userNameForSecurityName(UsmSpan securityName, uint32_t capacity, OctetStr& out) {
  if (userNameTable_->userNameFor(securityName, capacity, out) == UsmSuccess) {
    return UsmSuccess;
  }
  return userTable_->userNameFor(securityName, capacity, out);
}

// ---- Outgoing messages (RFC 3414 3.1) ----

int32_t USM::secureOutgoingMessage(UsmSpan headerData, int32_t msgMaxSize, UsmSpan securityEngineId,
                                   UsmSpan securityName, int32_t securityLevel, UsmSpan scopedPdu,
                                   std::unique_ptr<UsmSecurityState> state, std::span<uint8_t> out,
                                   uint32_t& outLength) {
  const EncodedParts parts(headerData, scopedPdu);
  return secureOutgoingMessage(parts, msgMaxSize, securityEngineId, securityName, securityLevel,
                               std::move(state), out, outLength);
}

// The steps run in a fixed order: resolve the user, fill the parameters, reserve the MAC and salt
// so every length is known, check the fit, write, encrypt in place, then sign. Signing must come
// last because the MAC covers the finished message, including the salt and the ciphertext.
int32_t USM::secureOutgoingMessage(const V3MessageParts& parts, int32_t msgMaxSize,
                                   UsmSpan securityEngineId, UsmSpan securityName,
                                   int32_t securityLevel, std::unique_ptr<UsmSecurityState> state,
                                   std::span<uint8_t> out, uint32_t& outLength) {
  std::unique_ptr<UsmLocalizedUser> user;
  int32_t result = resolveOutgoingUser(securityEngineId, securityName, std::move(state), user);
  if (result != UsmSuccess) {
    return result;
  }
  UsmSecurityParameters params;
  // This fails when the engine ID or the user name is too long for the parameters.
  if (!params.setEngineId(securityEngineId) || !params.setUserName(usm::spanOf(user->userName))) {
    return UsmFailure;
  }
  if (securityLevel > noAuthNoPriv) {
    if (timeTable_->engineTimeFor(securityEngineId, params.engineBoots, params.engineTime) ==
        UsmUnknownEngineId) {
      // First contact: the engine starts at boots 0, time 0 until it tells us.
      (void)timeTable_->addEngine(securityEngineId, 0, 0);
    }
    // Only the MAC's length is reserved here; signMessage fills its bytes at the end.
    if (!params.setAuthParameterLength(suite_->macLengthOf(user->authProtocol))) {
      return UsmFailure;
    }
  }
  MessageLayout layout;
  layout.headerDataLength = parts.headerDataLength();
  layout.scopedPduLength = parts.scopedPduLength();
  layout.encrypted = securityLevel == authPriv;
  if (layout.encrypted) {
    // The salt room is reserved before the parameters are measured, so the measured length already
    // includes it.
    result = preparePrivacy(*user, layout.scopedPduLength, params, layout.ciphertextLength);
    if (result != UsmSuccess) {
      return result;
    }
  }
  layout.parametersLength = usmSecurityParametersLength(params);

  // Everything is measured: the message is written front to back once.
  const int64_t room =
      std::min<int64_t>(msgMaxSize, static_cast<int64_t>(std::min<size_t>(out.size(), INT32_MAX)));
  const uint64_t total = layout.totalLength();
  // A negative msgMaxSize makes room negative, so the message is refused.
  if (out.data() == nullptr || total == 0 || room < 0 || total > static_cast<uint64_t>(room)) {
    return UsmFailure;
  }
  // left counts the bytes still free; the BER writers lower it and return nullptr when an item
  // does not fit.
  int32_t left = static_cast<int32_t>(total);
  uint8_t* p = ber::putSequenceHeader(out.data(), left, kBerSequence,
                                      static_cast<uint32_t>(layout.contentLength()));
  p = p == nullptr ? nullptr : ber::putInt32(p, left, kBerInteger, kMsgVersion3, kIntWidth);
  if (p == nullptr || !parts.writeHeaderData(p)) {
    return UsmFailure;
  }
  p += layout.headerDataLength;
  // writeHeaderData reports no length, so the pointer and left are moved by hand.
  left -= static_cast<int32_t>(layout.headerDataLength);
  p = ber::putHeader(p, left, kBerOctetString, layout.parametersLength);
  uint32_t parametersLength = 0;
  // The encoded parameters must be exactly as long as measured, or the outer lengths already
  // written would be wrong.
  if (p == nullptr ||
      encodeUsmSecurityParameters(params, p, left, parametersLength) != UsmSuccess ||
      parametersLength != layout.parametersLength) {
    return UsmFailure;
  }
  // The pointer is kept to find the salt and the MAC inside the parameters later.
  uint8_t* const parameters = p;
  p += parametersLength;
  left -= static_cast<int32_t>(parametersLength);
  if (layout.encrypted) {
    p = ber::putHeader(p, left, kBerOctetString, layout.ciphertextLength);
  }
  // What is left is exactly the room of the scoped PDU or its ciphertext.
  const uint32_t scopedRoom = layout.encrypted ? layout.ciphertextLength : layout.scopedPduLength;
  // total was sized exactly, so this check catches any mismatch between measuring and writing
  // before the scoped PDU is copied.
  if (p == nullptr || left < 0 || static_cast<uint32_t>(left) != scopedRoom) {
    return UsmFailure;
  }
  if (!parts.writeScopedPdu(p)) {
    // Part of a plaintext meant to be encrypted may be there.
    secureWipe(p, scopedRoom);
    return UsmFailure;
  }
  if (layout.encrypted) {
    result = encryptInPlace(*user, p, layout.scopedPduLength, layout.ciphertextLength,
                            parameters + params.privParametersOffset, params);
    if (result != UsmSuccess) {
      return result;
    }
  }
  if (securityLevel > noAuthNoPriv) {
    // signMessage takes the MAC's offset counted from the start of the message.
    const uint32_t macPosition =
        static_cast<uint32_t>(parameters - out.data()) + params.authParametersOffset;
    result = suite_->signMessage(user->authProtocol, user->authKey.data(),
                                 static_cast<uint32_t>(user->authKey.size()), out.data(),
                                 static_cast<uint32_t>(total), macPosition);
    if (result != UsmSuccess) {
      return result;
    }
  }
  // outLength is set only on success.
  outLength = static_cast<uint32_t>(total);
  return UsmSuccess;
}

// There are three cases. A state from a request gives its user and keys; an empty engine ID gives
// a blank user for discovery; otherwise the localized user is looked up, and a missing one gives
// UsmUnknownUserName.
int32_t USM::resolveOutgoingUser(UsmSpan securityEngineId, UsmSpan securityName,
                                 std::unique_ptr<UsmSecurityState> state,
                                 std::unique_ptr<UsmLocalizedUser>& user) {
  if (state) {
    // An answer uses exactly the user and keys of the request it answers.
    user = userFromState(*state, securityName);
    return UsmSuccess;
  }
  if (securityEngineId.empty()) {
    // Discovery: no user, no keys.
    user = std::make_unique<UsmLocalizedUser>();
    return UsmSuccess;
  }
  user = findLocalizedUser(securityEngineId, securityName);
  return user ? UsmSuccess : UsmUnknownUserName;
}

std::unique_ptr<UsmLocalizedUser> USM::userFromState(UsmSecurityState& state,
                                                     UsmSpan securityName) {
  auto user = std::make_unique<UsmLocalizedUser>();
  // The name in the state is cut to its recorded length and to the array size.
  const UsmSpan stateUserName(state.userName.data(),
                              std::min<size_t>(state.userNameLength, state.userName.size()));
  user->userName = usm::bytesOf(stateUserName);
  if (!state.securityName.empty()) {
    user->securityName = state.securityName;
  } else {
    user->securityName = usm::bytesOf(securityName);
    // Without a recorded security name, the user name is looked up from the given security name.
    // If none is found, the security name itself is used when it fits maxNameLength; otherwise the
    // state's name stays.
    OctetStr userName;
    if (userNameForSecurityName(securityName, maxNameLength, userName) == UsmSuccess) {
      user->userName = bytesOf(userName);
    } else if (securityName.size() <= maxNameLength) {
      user->userName = usm::bytesOf(securityName);
    }
  }
  user->authProtocol = state.authProtocol;
  // The keys are moved out, so the state is spent after one use.
  user->authKey = std::move(state.authKey);
  user->privProtocol = state.privProtocol;
  user->privKey = std::move(state.privKey);
  return user;
}

// preparePrivacy checks that the user can encrypt a scoped PDU of
// scopedPduLength bytes, gives its ciphertext length and reserves the salt
// in params (zeros until encryptInPlace writes it).
int32_t USM::preparePrivacy(const UsmLocalizedUser& user, uint32_t scopedPduLength,
                            UsmSecurityParameters& params, uint32_t& ciphertextLength) {
  // A user with no privacy protocol cannot meet the level; any other failure counts as an
  // encryption error.
  const int32_t failure =
      user.privProtocol == privNone ? UsmUnsupportedSecurityLevel : UsmEncryptionError;
  const std::array<uint8_t, UsmSecurityParameters::maxParameterLength> noSalt{};
  // The salt room is the protocol's salt length, capped at the largest parameter size; zeros hold
  // its place until encryptInPlace writes the real salt.
  const uint32_t saltLength =
      std::min<uint32_t>(suite_->saltLengthOf(user.privProtocol), noSalt.size());
  ciphertextLength = suite_->ciphertextLengthOf(user.privProtocol, scopedPduLength);
  // The call is refused when the scoped PDU exceeds the work buffer, when the protocol would
  // shrink it, or when the protocol reports 0 for a non-empty PDU.
  if (scopedPduLength > workBufferSize || ciphertextLength < scopedPduLength ||
      (ciphertextLength == 0 && scopedPduLength != 0) ||
      !params.setPrivParameters(UsmSpan(noSalt.data(), saltLength))) {
    return failure;
  }
  return UsmSuccess;
}

// encryptInPlace encrypts the scoped PDU where it lies in the message (the
// plaintext is overwritten) and writes the salt into the parameters' value
// at salt.
int32_t USM::encryptInPlace(const UsmLocalizedUser& user, uint8_t* scopedPdu,
                            uint32_t scopedPduLength, uint32_t ciphertextLength, uint8_t* salt,
                            const UsmSecurityParameters& params) {
  const int32_t failure =
      user.privProtocol == privNone ? UsmUnsupportedSecurityLevel : UsmEncryptionError;
  // The protocol must write exactly the measured ciphertext length and salt length, or the encoded
  // lengths would be wrong.
  uint32_t written = ciphertextLength;
  uint32_t saltLength = params.privParametersLength;
  if (suite_->encryptPdu(user.privProtocol, user.privKey.data(),
                         static_cast<uint32_t>(user.privKey.size()), scopedPdu, scopedPduLength,
                         scopedPdu, written, salt, saltLength, params.engineBoots,
                         params.engineTime) != UsmSuccess ||
      written != ciphertextLength || saltLength != params.privParametersLength) {
    // Nothing of the plaintext may go out.
    secureWipe(scopedPdu, ciphertextLength);
    return failure;
  }
  return UsmSuccess;
}

// ---- Incoming messages (RFC 3414 3.2) ----

int32_t USM::processIncomingMessage(int32_t msgMaxSize, UsmSpan securityParameters,
                                    uint32_t securityParametersPosition, int32_t securityLevel,
                                    UsmSpan wholeMessage, UsmSpan msgData,
                                    OctetStr& securityEngineId, OctetStr& securityName,
                                    UsmBytes& plaintext, UsmSpan& scopedPdu,
                                    int32_t& maxResponseScopedPduSize, UsmSecurityState& state) {
  // The last three values listed are params, user and outOfWindow; newEngine and freshUser keep
  // their defaults.
  Incoming in{msgMaxSize,
              securityParameters,
              securityParametersPosition,
              securityLevel,
              wholeMessage,
              msgData,
              securityEngineId,
              securityName,
              plaintext,
              scopedPdu,
              maxResponseScopedPduSize,
              state,
              {},
              nullptr,
              false};
  // Each stage runs only after the one before it succeeded, and the first failure is returned
  // unchanged.
  int32_t result = parseIncoming(in);
  if (result == UsmSuccess) {
    result = resolveIncomingEngine(in);
  }
  if (result == UsmSuccess) {
    result = resolveIncomingUser(in);
  }
  if (result == UsmSuccess) {
    result = authenticateIncoming(in);
  }
  if (result == UsmSuccess) {
    result = decryptIncoming(in);
  }
  if (result != UsmSuccess) {
    return result;
  }
  finishIncoming(in);
  // An out-of-window message still goes through finishIncoming, so the caller has its state for a
  // report while seeing UsmNotInTimeWindow.
  return in.outOfWindow ? UsmNotInTimeWindow : UsmSuccess;
}

int32_t USM::parseIncoming(Incoming& in) {
  // The parameters must lie inside the message (the MAC position is counted
  // from them) and the provisional scoped PDU must fit its buffer.
  const uint64_t parametersEnd =
      uint64_t{in.securityParametersPosition} + in.securityParameters.size();
  // For example, parameters at position 40 with 60 bytes end at 100, which a 90-byte message
  // refuses. The size limit keeps the later uint32_t casts of the message length exact.
  if (parametersEnd > in.wholeMessage.size() || in.msgData.size() > in.wholeMessage.size() ||
      in.wholeMessage.size() > std::numeric_limits<uint32_t>::max()) {
    return UsmFailure;
  }
  if (parseUsmSecurityParameters(in.securityParameters, in.params) != UsmSuccess) {
    return UsmParseError;
  }
  UsmSecurityState& state = in.state;
  // The state is reset from the parsed parameters, with no protocols or keys, so a failure in a
  // later stage leaves no keys from an earlier message behind.
  state.userName = in.params.userName;
  state.userNameLength = in.params.userNameLength;
  state.engineId = usm::bytesOf(in.params.engineIdSpan());
  state.securityLevel = in.securityLevel;
  state.authProtocol = authNone;
  state.privProtocol = privNone;
  state.securityName.clear();
  state.authKey.clear();
  state.privKey.clear();
  // Until a plaintext is obtained the scoped PDU is msgData as received.
  in.scopedPdu = in.msgData;
  in.securityEngineId.assignBytes(in.params.engineId.data(), in.params.engineIdLength);
  return UsmSuccess;
}

int32_t USM::resolveIncomingEngine(Incoming& in) {
  const UsmSpan engineId = in.params.engineIdSpan();
  // A known engine passes; an empty engine ID is always treated as unknown.
  if (!engineId.empty() && timeTable_->checkEngineId(engineId, false) == UsmSuccess) {
    return UsmSuccess;
  }
  // Accepting an unknown engine is provisional: authenticateIncoming adds it only after the
  // message proves authentic.
  if (!engineId.empty() && acceptUnknownEngines_) {
    in.newEngine = true;  // added once the message is authentic
    return UsmSuccess;
  }
  return unknownEngine(in);
}

int32_t USM::unknownEngine(Incoming& in) {
  incUnknownEngineIds();
  // The unknown-engine report goes out without security, and the security name is set to the
  // received user name.
  in.state.securityLevel = noAuthNoPriv;
  in.securityName.assignBytes(in.params.userName.data(), in.params.userNameLength);
  return UsmUnknownEngineId;
}

int32_t USM::resolveIncomingUser(Incoming& in) {
  const UsmSpan userName = in.params.userNameSpan();
  OctetStr securityName;
  // The lookup is skipped only for an empty user name at noAuthNoPriv; such a message gets a blank
  // user and an empty security name.
  if (!userName.empty() || in.securityLevel != noAuthNoPriv) {
    if (securityNameForUserName(userName, securityName) != UsmSuccess) {
      incUnknownUserNames();
      in.securityName.assignBytes(userName.data(), static_cast<uint32_t>(userName.size()));
      return UsmUnknownUserName;
    }
  }
  in.state.securityName = bytesOf(securityName);
  if (userName.empty()) {
    in.user = std::make_unique<UsmLocalizedUser>();
  } else {
    // freshUser records that the keys were just localized, so they are stored only after
    // authentication.
    in.user = findIncomingUser(in.params.engineIdSpan(), securityName.octets(), in.freshUser);
    if (!in.user) {
      incUnknownUserNames();
      in.securityName = securityName;
      return UsmUnknownUserName;
    }
  }
  // The requested level must be backed by the user's protocols; asking for auth without an auth
  // protocol, or for privacy without a privacy protocol, is refused.
  const bool noAuth = in.securityLevel > noAuthNoPriv && in.user->authProtocol == authNone;
  const bool noPriv = in.securityLevel == authPriv && in.user->privProtocol == privNone;
  if (noAuth || noPriv) {
    incUnsupportedSecLevels();
    return UsmUnsupportedSecurityLevel;
  }
  return UsmSuccess;
}

int32_t USM::authenticateIncoming(Incoming& in) {
  // Unauthenticated messages skip the MAC check, the deferred additions and the time check.
  if (in.securityLevel <= noAuthNoPriv) {
    return UsmSuccess;
  }
  const uint32_t macPosition = in.securityParametersPosition + in.params.authParametersOffset;
  const int32_t verified = suite_->verifyMessage(
      in.user->authProtocol, in.user->authKey.data(),
      static_cast<uint32_t>(in.user->authKey.size()), in.wholeMessage.data(),
      static_cast<uint32_t>(in.wholeMessage.size()), macPosition, in.params.authParametersLength);
  if (verified != UsmSuccess) {
    // A wrong MAC counts as a wrong digest, and any other verification failure as an unsupported
    // level. The level is lowered so the report goes out unauthenticated.
    if (verified == UsmAuthenticationFailure) {
      incWrongDigests();
    } else {
      incUnsupportedSecLevels();
    }
    in.state.securityLevel = noAuthNoPriv;
    return verified;
  }
  // Only an authentic message may add an engine or a user's keys for it,
  // or move the engine's clock.
  if (in.newEngine && timeTable_->checkEngineId(in.params.engineIdSpan(), true) != UsmSuccess) {
    return unknownEngine(in);
  }
  // The store result is ignored; the message goes on with the localized keys either way.
  if (in.freshUser) {
    (void)storeLocalizedUser(*in.user);
  }
  const int32_t timely =
      timeTable_->checkTime(in.params.engineIdSpan(), in.params.engineBoots, in.params.engineTime);
  // Being out of window is not returned at once: the flag lets the pipeline finish, and the caller
  // gets UsmNotInTimeWindow at the end.
  if (timely == UsmNotInTimeWindow) {
    incNotInTimeWindows();
    in.outOfWindow = true;
    return UsmSuccess;
  }
  return timely;
}

int32_t USM::decryptIncoming(Incoming& in) {
  // Out-of-window messages are not decrypted, so their scoped PDU stays the received msgData.
  if (in.securityLevel != authPriv || in.outOfWindow) {
    return UsmSuccess;
  }
  // The ciphertext is read where it lies; a received message may be longer
  // than any this system sends.
  uint32_t available = static_cast<uint32_t>(in.msgData.size());
  const uint8_t* ciphertext = nullptr;
  uint32_t ciphertextLength = 0;
  uint8_t tag = 0;
  // getOctetsView reads the OCTET STRING header and points ciphertext into msgData, so the
  // ciphertext is not copied.
  if (in.msgData.empty() || ber::getOctetsView(in.msgData.data(), available, tag, ciphertext,
                                               ciphertextLength, available) == nullptr) {
    return UsmParseError;
  }
  // The one copy of the scoped PDU: the plaintext. A failure leaves the
  // scoped PDU viewing the received bytes.
  in.plaintext.resize(std::max<uint32_t>(ciphertextLength, 1));
  uint32_t plaintextLength = static_cast<uint32_t>(in.plaintext.size());
  const UsmSpan salt = in.params.privParametersSpan();
  const int32_t result = suite_->decryptPdu(
      in.user->privProtocol, in.user->privKey.data(),
      static_cast<uint32_t>(in.user->privKey.size()), ciphertext, ciphertextLength,
      in.plaintext.data(), plaintextLength, salt.data(), static_cast<uint32_t>(salt.size()),
      in.params.engineBoots, in.params.engineTime);
  if (result == UsmUnsupportedPrivProtocol) {
    incUnsupportedSecLevels();
    return UsmUnsupportedPrivProtocol;
  }
  // A wrong key or salt gives wrong bytes, usually caught because the first byte is not the
  // SEQUENCE tag; a zero or oversized length is refused as well.
  if (result != UsmSuccess || plaintextLength == 0 || plaintextLength > in.plaintext.size() ||
      in.plaintext[0] != kBerSequence) {
    incDecryptionErrors();
    return UsmDecryptionError;
  }
  in.scopedPdu = UsmSpan(in.plaintext.data(), plaintextLength);
  return UsmSuccess;
}

void USM::finishIncoming(Incoming& in) {
  // The overhead is everything in the message around the scoped PDU, and a response may use
  // msgMaxSize minus that. For example, msgMaxSize 1500 with a 300-byte message and a 200-byte
  // scoped PDU gives 1400. The clamp keeps the result in int32_t range.
  const int64_t overhead =
      static_cast<int64_t>(in.wholeMessage.size()) - static_cast<int64_t>(in.scopedPdu.size());
  in.maxResponseScopedPduSize = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{in.msgMaxSize} - overhead, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()));
  UsmLocalizedUser& user = *in.user;
  in.securityName.assignBytes(user.securityName.data(),
                              static_cast<uint32_t>(user.securityName.size()));
  in.state.authProtocol = user.authProtocol;
  in.state.privProtocol = user.privProtocol;
  // The keys move into the state, so a response built from it through resolveOutgoingUser uses the
  // very keys that verified this request; the user record is then dropped.
  in.state.authKey = std::move(user.authKey);
  in.state.privKey = std::move(user.privKey);
  in.user.reset();
}

}  // namespace tovarin
