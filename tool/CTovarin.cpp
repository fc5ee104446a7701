#include "tool/CTovarin.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "address/SnmpTarget.h"
#include "codec/Ber.h"
#include "platform/SecureWipe.h"
#include "security/MPv3.h"
#include "security/USM.h"
#include "session/Snmp.h"
#include "session/SnmpDatagram.h"
#include "base/StatusCode.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"
#include "smi/WellKnownOids.h"

namespace tovarin {

namespace {

#ifdef _WIN32
constexpr const char* kExeName = "Tovarin.exe";
#else
constexpr const char* kExeName = "tovarin";
#endif

// SnmpVersion codes.
constexpr int32_t kVersion1 = 0;
constexpr int32_t kVersion2c = 1;
constexpr int32_t kVersion3 = 3;

// Error-status texts of a response, indexed by the error-status (RFC 3416).
constexpr int32_t kLastErrorStatus = 18;
constexpr const char* kErrorStatusTexts[kLastErrorStatus + 1] = {
    "Success",
    "Response PDU Too Big (tooBig(1))",
    "Variable does not exist (noSuchName(2))",
    "Bad value (badValue(3))",
    "Read Only (readOnly(4))",
    "General Error (genErr(5))",
    "Cannot access variable (noAccess(6))",
    "Wrong Type (wrongType(7))",
    "Wrong Length (wrongLength(8))",
    "Wrong Encoding (wrongEncoding(9))",
    "Wrong Value (wrongValue(10))",
    "Creation Not Allowed (noCreation(11))",
    "Inconsistent Value (inconsistentValue(12))",
    "Resource Unavailable (resourceUnavailable(13))",
    "Commit Failed (commitFailed(14))",
    "Undo Failed (undoFailed(15))",
    "Authorization Error (authorizationError(16))",
    "Not Writable (notWritable(17))",
    "Inconsistent Name (inconsistentName(18))",
};

// Texts of the counters a v3 agent reports, by the counter's OID.
struct ReportCounter {
  const char* oid;
  const char* text;
};

constexpr ReportCounter kReportCounters[] = {
    {oids::kUsmStatsUnsupportedSecLevels, "Unsupported SecurityLevel (SNMPv3)"},
    {oids::kUsmStatsNotInTimeWindows, "Message not in TimeWindow (SNMPv3)"},
    {oids::kUsmStatsUnknownUserNames, "Unknown SecurityName (SNMPv3)"},
    {oids::kUsmStatsUnknownEngineIds, "Unknown EngineID (SNMPv3)"},
    {oids::kUsmStatsWrongDigests, "Authentication failure (SNMPv3)"},
    {oids::kUsmStatsDecryptionErrors, "Decryption error (SNMPv3)"},
    {oids::kSnmpUnknownSecurityModels, "Unsupported Security Model (SNMPv3)"},
    {oids::kSnmpInvalidMsgs, "Invalid Message (SNMPv3)"},
    {oids::kSnmpUnknownPduHandlers, "Unknown pdu handlers (SNMPv3)"},
    {oids::kSnmpUnavailableContexts, "Unavailable Context (SNMPv3)"},
    {oids::kSnmpUnknownContexts, "Unknown Context (SNMPv3)"},
};

// reportText is the text of a report counter, or the empty text for any
// other OID.
const char* reportText(const Oid& name) {
  for (const ReportCounter& counter : kReportCounters) {
    if (name == counter.oid) {
      return counter.text;
    }
  }
  return "";
}

// undecodableReason says why a datagram from the agent could not be used,
// by the session's reason code (Snmp::lastUndecodableAnswer).
std::string undecodableReason(int32_t reason) {
  switch (reason) {
    case StatusError:
      return "it is longer than 65507 octets";
    case StatusBadMessageVersion:
      return "its SNMP version is neither 1 nor 2c";
    case StatusDecodeError:
      return "it is not a well-formed SNMP message (malformed or cut short)";
    default:
      return "SNMPv3 processing refused it (code=" + std::to_string(reason) + ")";
  }
}

constexpr int32_t kNoAuthProtocol = 1;
constexpr int32_t kNoPrivProtocol = 1;

// securityLevelFor is noAuthNoPriv (1) without authentication, else
// authPriv (3) with a privacy protocol, else authNoPriv (2). Privacy
// without authentication is thus sent as noAuthNoPriv.
int32_t securityLevelFor(int32_t authProtocol, int32_t privProtocol) {
  if (authProtocol == kNoAuthProtocol) {
    return 1;
  }
  return privProtocol != kNoPrivProtocol ? 3 : 2;
}

// Option-list rows: the option as shown and its description. The
// description starts at the 21st character of the line.
struct OptionHelp {
  const char* option;
  const char* description;
};

constexpr OptionHelp kOptionList[] = {
    {"-q", "Quiet mode (suppress header; print variable value only)"},
    {"-r:host", "Name or network address (IPv4/IPv6) of remote host."},
    {"-p:port", "SNMP port number on remote host. Default: 161"},
    {"-t:timeout", "SNMP timeout in seconds (1-600). Default: 5 "},
    {"-v:version", "SNMP version. Supported version: 1, 2c or 3. Default: 1"},
    {"-c:community", "SNMP community string for SNMP v1/v2c. Default: vertil"},
    {"-ei:engine_id", "Engine ID. Format: hexadecimal string. (SNMPv3)."},
    {"-sn:sec_name", "SNMP security name for SNMPv3."},
    {"-ap:auth_proto", "Authentication protocol. Supported: MD5, SHA (SNMPv3)."},
    {"-aw:auth_passwd", "Authentication password (SNMPv3)."},
    {"-pp:priv_proto",
     "Privacy protocol. Supported: DES, IDEA, AES128, AES192,\n"
     "                    AES256, 3DES (SNMPv3)."},
    {"-pw:priv_passwd", "Privacy password (SNMPv3)."},
    {"-cn:cont_name", "Context name. (SNMPv3)"},
    {"-ce:cont_engine", "Context engine. Format: hexadecimal string. (SNMPv3)"},
    {"-o:var_oid", "Object ID (OID) of SNMP variable to GET."},
};

// A protocol word and the identifier it selects.
struct ProtocolWord {
  const char* word;
  int32_t id;
};

constexpr ProtocolWord kAuthProtocols[] = {
    {"md5", 2},    {"sha", 3},     {"sha224", 4},  {"sha256", 5},  {"sha384", 6},
    {"sha512", 7}, {"sha-224", 4}, {"sha-256", 5}, {"sha-384", 6}, {"sha-512", 7}};
// The C variants of AES-192/256 extend short keys as 3DES does.
constexpr ProtocolWord kPrivProtocols[] = {
    {"des", 2},  {"idea", 9},     {"aes128", 4},   {"aes192", 20},    {"aes256", 21},
    {"3des", 3}, {"aes192c", 22}, {"aes256c", 23}, {"aes-192-c", 22}, {"aes-256-c", 23}};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (lowerAscii(text[i]) != lowerAscii(word[i])) {
      return false;
    }
  }
  return true;
}

// Looks the whole value up among the words, ignoring letter case.
template <size_t N>
bool findProtocol(const std::string& value, const ProtocolWord (&words)[N], int32_t& id) {
  for (const ProtocolWord& entry : words) {
    if (equalsIgnoringCase(value, entry.word)) {
      id = entry.id;
      return true;
    }
  }
  return false;
}

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atolValue reads the text as the C library's atol does: leading white
// space, an optional sign, then decimal digits up to the first other
// character. Values beyond the 32-bit range saturate instead of overflowing.
int64_t atolValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value <= INT32_MAX) {  // Stop growing once out of range.
      value = value * 10 + (text[i] - '0');
    }
  }
  return negative ? -value : value;
}

// parseNumber accepts the text only when it is a number in [low, high]
// written exactly as its decimal form: no sign, blank or leading zero.
bool parseNumber(const std::string& text, int32_t low, int32_t high, int32_t& number) {
  int64_t value = atolValue(text);
  if (value < low || value > high || std::to_string(value) != text) {
    return false;
  }
  number = static_cast<int32_t>(value);
  return true;
}

void wipeText(std::string& text) { secureWipe(text.data(), text.size()); }

}  // namespace

CTovarin::CTovarin() {
  toolName = "Tovarin";
  toolVersion = "1.01";
  exeName = kExeName;
  minArgCount = 2;
}

CTovarin::~CTovarin() {
  wipeText(authPassword);
  wipeText(privPassword);
}

void CTovarin::PrintDescription() {
  if (quiet) {
    return;
  }
  std::printf(
      "  Obtains the SNMP variable value from any network device that supports SNMP.\n"
      "  SNMP is widely used for administration and monitoring purposes.\n");
}

void CTovarin::PrintUsage() {
  if (quiet) {
    return;
  }
  SetTitleColor();
  std::printf("\nUsage: \n");
  SetNormalColor();
  std::printf(
      "  %s [-q] -r:host [-p:port] [-t:timeout] [-v:version] [-c:community]\n"
      "        [-ei:engine_id] [-sn:sec_name] [-ap:auth_proto] [-aw:auth_passwd]\n"
      "        [-pp:priv_proto] [-pw:priv_passwd] [-ce:cont_engine] [-cn:cont_name]\n"
      "        -o:var_oid\n",
      exeName);
  std::printf("\n");
  for (const OptionHelp& row : kOptionList) {
    std::printf("   %-17s%s\n", row.option, row.description);
  }
  std::printf("\n");
}

void CTovarin::PrintExamples() {
  if (quiet) {
    return;
  }
  std::printf("  %s -r:10.0.0.1 -t:10 -c:\"ops_desk\" -o:.1.3.6.1.2.1.1.4.0\n", exeName);
  std::printf("  %s -r:MainRouter -q -v:2c -p:10161 -o:.1.3.6.1.2.1.1.1.0\n", exeName);
  std::printf(
      "  %s -r:\"::1\" -v:3 -sn:SomeName -ap:MD5 -aw:TjcbFsapPxfc -pp:DES\n"
      "               -pw:SryvXhdoLyjx -o:.1.3.6.1.2.1.1.8.0\n",
      exeName);
}

void CTovarin::RegisterOptions() {
  optionTable["q"] = false;
  for (const char* name :
       {"r", "p", "t", "v", "c", "sn", "ap", "aw", "pp", "pw", "ei", "ce", "cn", "o"}) {
    optionTable[name] = true;
  }
  obligatoryParams.emplace_back("r", "Name or address of remote host");
  obligatoryParams.emplace_back("o", "Object ID of SNMP variable");
}

bool CTovarin::HandleOption(const std::string& name, const std::string& value) {
  if (name == "r") {
    return HandleHost(value);
  }
  if (name == "p") {
    return HandlePort(value);
  }
  if (name == "t") {
    return HandleTimeout(value);
  }
  if (name == "v") {
    return HandleVersion(value);
  }
  if (name == "ap") {
    return HandleAuthProtocol(value);
  }
  if (name == "pp") {
    return HandlePrivProtocol(value);
  }
  if (name == "o") {
    return HandleOid(value);
  }
  if (name == "c") {
    community = value;
  } else if (name == "sn") {
    securityName = value;
  } else if (name == "aw") {
    wipeText(authPassword);
    authPassword = value;
  } else if (name == "pw") {
    wipeText(privPassword);
    privPassword = value;
  } else if (name == "cn") {
    contextName = value;
  } else if (name == "ei") {
    StoreHexText(value, engineId);
  } else if (name == "ce") {
    StoreHexText(value, contextEngineId);
  }
  // Any other registered name (q) has no value to store.
  return true;
}

bool CTovarin::HandleHost(const std::string& value) {
  hostText = value;
  remote.setFromText(value.c_str());
  if (!remote.isValid()) {
    std::printf("%%Invalid parameter: name or address of remote host (-r).\n");
    return false;
  }
  return true;
}

bool CTovarin::HandlePort(const std::string& value) {
  // The accepted range ends at 65535; the message has always said 1-65536.
  if (!parseNumber(value, 1, 65535, port)) {
    std::printf("%%Invalid parameter: remote port (-p). Must be number 1-65536.\n");
    return false;
  }
  return true;
}

bool CTovarin::HandleTimeout(const std::string& value) {
  if (!parseNumber(value, 1, 600, timeoutSeconds)) {
    std::printf("%%Invalid parameter: SNMP timeout (-t). Must be number 1-600.\n");
    return false;
  }
  return true;
}

bool CTovarin::HandleVersion(const std::string& value) {
  if (value == "1") {
    versionCode = kVersion1;
  } else if (value == "2" || equalsIgnoringCase(value, "2c")) {
    versionCode = kVersion2c;
  } else if (value == "3") {
    versionCode = kVersion3;
  } else {
    std::printf("%%Invalid parameter: SNMP Version (-v). Possible: 1, 2c, or 3.\n");
    return false;
  }
  return true;
}

bool CTovarin::HandleAuthProtocol(const std::string& value) {
  if (!findProtocol(value, kAuthProtocols, authProtocol)) {
    std::printf("%%Invalid parameter: authentication protocol (-ap). Possible: MD5 or SHA.\n");
    return false;
  }
  return true;
}

bool CTovarin::HandlePrivProtocol(const std::string& value) {
  // 3DES is accepted although the message does not list it.
  if (!findProtocol(value, kPrivProtocols, privProtocol)) {
    std::printf(
        "%%Invalid parameter: privacy protocol (-pp). Possible: DES, IDEA, AES128, AES192, or "
        "AES256.\n");
    return false;
  }
  return true;
}

bool CTovarin::HandleOid(const std::string& value) {
  // A leading dot is optional: .1.3.6 and 1.3.6 name the same object.
  oidText = !value.empty() && value[0] == '.' ? value.substr(1) : value;
  oid.assignText(oidText.c_str());
  // An OID the wire cannot carry as typed would reach the agent as another.
  if (!oid.isValid() || !ber::oidEncodable(oid.arcs(), oid.arcCount())) {
    std::printf("%%Invalid parameter: object identifier (OID) (-o). Example: .1.3.6.1.2.1.1.1.0\n");
    return false;
  }
  return true;
}

// StoreHexText converts hexadecimal text (blanks skipped) into target; an
// empty value leaves target as it is.
void CTovarin::StoreHexText(const std::string& value, OctetStr& target) {
  if (value.empty()) {
    return;
  }
  target = OctetStr::fromHexText(OctetStr(value.c_str()));
}

int32_t CTovarin::Execute() {
  (void)socketsStartup();  // Its result does not matter: the frame has started it already.
  int32_t status = -1;
  std::unique_ptr<MPv3> messageProcessing;
  auto session = std::make_unique<Snmp>(status, 0, remote.ipFamily() == IpFamily::V6);
  if (status != 0) {
    PrintError("%Initialization failed", session->lastSystemError());
  } else if ((messageProcessing = StartMessageProcessing())) {
    Pdu pdu;
    pdu.addBinding(VarBind(oid));
    remote.setPort(static_cast<uint16_t>(port));
    CTarget communityTarget(remote);
    UTarget userTarget(remote);
    SnmpTarget& target = PrepareTarget(pdu, communityTarget, userTarget);
    const int32_t result = session->get(pdu, target);
    PrintResult(result, pdu, session->lastUndecodableAnswer());
  }
  socketsCleanup();
  // The session reaches the message processing, so it goes first; the
  // message processing then wipes the user's passwords and keys.
  session.reset();
  messageProcessing.reset();
  return 0;
}

std::unique_ptr<MPv3> CTovarin::StartMessageProcessing() {
  int32_t status = -1;
  auto messageProcessing = std::make_unique<MPv3>(OctetStr("Tovarin"), 0, status);
  if (versionCode == kVersion3 && messageProcessing->usm() != nullptr) {
    // A user that cannot be registered shows up as the failure code of the
    // request.
    (void)messageProcessing->usm()->addUser(OctetStr(securityName.c_str()), authProtocol,
                                            privProtocol, OctetStr(authPassword.c_str()),
                                            OctetStr(privPassword.c_str()));
  }
  if (status != MpSuccess) {
    PrintError("%Protocol initialization failed", 0);
    return nullptr;  // the failed instance was never registered: it goes
  }
  // The codec and the session reach the working instance through
  // MPv3::instance while it lives.
  return messageProcessing;
}

SnmpTarget& CTovarin::PrepareTarget(Pdu& pdu, CTarget& communityTarget, UTarget& userTarget) {
  // No retransmission: each wait lasts the whole -t value.
  const int32_t timeout = timeoutSeconds * 100;
  if (versionCode != kVersion3) {
    communityTarget.setVersion(static_cast<SnmpVersion>(versionCode));
    communityTarget.setRetries(0);
    communityTarget.setTimeout(timeout);
    communityTarget.setReadCommunity(community.c_str());
    return communityTarget;
  }
  userTarget.setVersion(version3);
  userTarget.setRetries(0);
  userTarget.setTimeout(timeout);
  userTarget.setSecurityModel(securityModelUsm);
  userTarget.setSecurityName(securityName.c_str());
  if (engineId.isValid()) {
    userTarget.setEngineId(engineId);
  }
  pdu.setSecurityLevel(securityLevelFor(authProtocol, privProtocol));
  (void)pdu.setContextName(contextName.c_str());
  if (contextEngineId.isValid()) {
    (void)pdu.setContextEngineId(contextEngineId);
  }
  return userTarget;
}

void CTovarin::PrintResult(int32_t result, const Pdu& answer, int32_t undecodable) {
  if (result == StatusTimeout) {
    std::printf("%%Failed to get value of SNMP variable. Timeout.\n");
    if (undecodable != 0) {
      std::printf("%%An answer arrived from the agent but could not be used: %s.\n",
                  undecodableReason(undecodable).c_str());
    }
    return;
  }
  // The encoder reports a request too large for one message with the value
  // of tooBig; only an answer (a Response or Report) carries the agent's.
  const bool answered = answer.pduType() == kResponsePdu || answer.pduType() == kReportPdu;
  if (result == ErrTooBig && !answered) {
    std::printf(
        "%%Failed to get value of SNMP variable. The request could not be encoded (too large "
        "for one message); nothing was sent.\n");
    return;
  }
  if (result >= 1 && result <= kLastErrorStatus) {
    std::printf("%%Failed to get value of SNMP variable. %s\n", kErrorStatusTexts[result]);
    return;
  }
  if (result != StatusSuccess) {
    std::printf("%%Failed to get value of SNMP variable, code=%d\n", result);
    return;
  }
  // An answer without bindings leaves the requested OID without value.
  VarBind binding(oid);
  (void)answer.getBinding(binding, 0);
  const bool report = answer.pduType() == kReportPdu;
  if (report) {
    const char* text = binding.isValid() ? reportText(binding.getName()) : "";
    if (*text == '\0') {
      std::printf("%%Received a report pdu from remote host\n");
    } else {
      std::printf("%%Received a report pdu from remote host: %s\n", text);
    }
  }
  if (!binding.isValid()) {
    return;
  }
  if (quiet && !report) {
    std::printf("%s\n", binding.valueText());
    return;
  }
  Oid name(binding.getName());
  std::printf("OID=.%s\nType=%s\nValue=%s\n", name.toText(), syntaxTypeName(binding.valueSyntax()),
              binding.valueText());
}

}  // namespace tovarin
