#pragma once

// The SNMPv3 world of the fuzz targets that receive v3 messages: the
// process's message processing (MPv3, engine "fuzz-manager") and a peer USM
// (engine "fuzz-agent") that both know the same users, one per protocol
// pair. The peer secures messages the way a remote engine would, so a
// target can hand correctly authenticated and encrypted messages to the
// message processing. Both clocks stand still, which keeps every message
// inside the time window and the runs repeatable.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/MessageCodec.h"
#include "codec/V3Codec.h"
#include "codec/WirePdu.h"
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "base/StatusCode.h"
#include "smi/OctetStr.h"

using namespace tovarin;

namespace fuzz {

struct FuzzUser {
  const char* name;
  int32_t auth;
  int32_t priv;
};

// Every authentication protocol with every privacy protocol the suite has,
// plus the lower levels.
inline constexpr std::array<FuzzUser, 10> kFuzzUsers{{
    {"noauth", authNone, privNone},
    {"md5", authMD5, privNone},
    {"sha", authSHA, privNone},
    {"md5des", authMD5, privDES},
    {"sha3des", authSHA, priv3DES},
    {"shaaes", authSHA, privAES128},
    {"md5aes192", authMD5, privAES192},
    {"shaaes256", authSHA, privAES256},
    {"md5idea", authMD5, privIDEA},
    {"md5aes", authMD5, privAES128},
}};

inline const OctetStr& managerEngine() {
  static const OctetStr id("fuzz-manager");
  return id;
}
inline const OctetStr& agentEngine() {
  static const OctetStr id("fuzz-agent");
  return id;
}

inline int64_t stillClock() { return 1700000000; }

inline int32_t maxLevelOf(const FuzzUser& user) {
  if (user.auth == authNone) {
    return noAuthNoPriv;
  }
  return user.priv == privNone ? authNoPriv : authPriv;
}

inline void addFuzzUsers(USM& usm) {
  for (const FuzzUser& user : kFuzzUsers) {
    const int32_t status =
        usm.addUser(OctetStr(user.name), user.auth, user.priv, OctetStr("fuzz-auth-password"),
                    OctetStr("fuzz-priv-password"));
    if (status != UsmSuccess) {
      std::abort();
    }
  }
}

// V3World owns the two engines for the life of the process.
struct V3World {
  std::unique_ptr<MPv3> manager;
  std::unique_ptr<USM> agent;

  V3World() {
    int32_t status = 0;
    manager = std::make_unique<MPv3>(managerEngine(), 0, status, stillClock);
    if (status != MpSuccess) {
      std::abort();
    }
    addFuzzUsers(*manager->usm());
    int32_t firstMessageId = 0;
    agent = std::make_unique<USM>(0, agentEngine(), nullptr, firstMessageId, status, stillClock);
    if (status != UsmSuccess) {
      std::abort();
    }
    addFuzzUsers(*agent);
  }

  // secure has the peer build a whole message around scopedPdu: empty when
  // the peer refuses (too large, for instance).
  std::vector<uint8_t> secure(int32_t messageId, int32_t maxSize, uint8_t flags,
                              const OctetStr& securityEngineId, const FuzzUser& user, int32_t level,
                              const std::vector<uint8_t>& scopedPdu) {
    std::array<uint8_t, 64> header{};
    int32_t room = static_cast<int32_t>(header.size());
    uint8_t* headerEnd =
        encodeHeaderData(header.data(), room, messageId, maxSize, flags, securityModelUsm);
    if (headerEnd == nullptr) {
      return {};
    }
    std::vector<uint8_t> out(USM::workBufferSize);
    uint32_t length = 0;
    const OctetStr name(user.name);
    const int32_t status = agent->secureOutgoingMessage(
        UsmSpan(header.data(), static_cast<size_t>(headerEnd - header.data())), maxSize,
        securityEngineId.octets(), name.octets(), level, scopedPdu, nullptr, out, length);
    if (status != UsmSuccess) {
      return {};
    }
    out.resize(length);
    return out;
  }
};

// encodeScoped encodes record as a scoped PDU with contextEngineId and an
// empty context name: empty when it does not fit a message.
inline std::vector<uint8_t> encodeScoped(const WirePdu& record, const OctetStr& contextEngineId) {
  std::vector<uint8_t> list(kMessageCapacity);
  int32_t room = static_cast<int32_t>(list.size());
  uint8_t* listEnd = encodeBindingList(list.data(), room, record);
  if (listEnd == nullptr) {
    return {};
  }
  std::vector<uint8_t> pdu(kMessageCapacity);
  room = static_cast<int32_t>(pdu.size());
  uint8_t* pduEnd = encodePdu(pdu.data(), room, record, list.data(),
                              static_cast<uint32_t>(listEnd - list.data()));
  if (pduEnd == nullptr) {
    return {};
  }
  std::vector<uint8_t> scoped(kMessageCapacity);
  room = static_cast<int32_t>(scoped.size());
  uint8_t* end =
      encodeScopedPdu(scoped.data(), room, contextEngineId.bytes(), contextEngineId.byteCount(),
                      nullptr, 0, pdu.data(), static_cast<uint32_t>(pduEnd - pdu.data()));
  return end == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(scoped.data(), end);
}

// flagsFor is msgFlags for a security level, with the reportable flag.
inline uint8_t flagsFor(int32_t level, bool reportable) {
  uint8_t flags = reportable ? 0x04 : 0x00;
  if (level >= authNoPriv) {
    flags |= 0x01;
  }
  if (level == authPriv) {
    flags |= 0x02;
  }
  return flags;
}

}  // namespace fuzz
