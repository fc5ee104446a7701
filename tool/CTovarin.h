#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "tool/CNetTool.h"

namespace tovarin {

class MPv3;
class Pdu;

// CTovarin is the SNMP GET command: it reads one variable from one remote
// device over SNMP v1, v2c or v3. It registers the command's options,
// prints its description, usage and examples, and checks and stores every
// option value before Execute runs.
class CTovarin : public CNetTool {
 public:
  CTovarin();
  ~CTovarin() override;

 protected:
  void PrintDescription() override;
  void PrintUsage() override;
  void PrintExamples() override;
  void RegisterOptions() override;
  bool BeforeDispatch() override { return true; }
  // HandleOption checks and stores one option value. Returns false after
  // printing the option's message when the value is unusable.
  bool HandleOption(const std::string& name, const std::string& value) override;
  // Execute performs the GET with the stored values. Returns 0.
  int32_t Execute() override;

  std::string hostText;
  int32_t port = 161;
  int32_t timeoutSeconds = 5;
  int32_t versionCode = 0;  // SnmpVersion: 0 v1, 1 v2c, 3 v3
  std::string community = "vertil";
  std::string securityName;
  int32_t authProtocol = 1;  // AuthProtocolId: 1 none
  std::string authPassword;
  int32_t privProtocol = 1;  // PrivProtocolId: 1 none
  OctetStr engineId;
  std::string privPassword;
  OctetStr contextEngineId;
  std::string contextName;
  std::string oidText;
  Oid oid;
  UdpAddress remote;

 private:
  bool HandleHost(const std::string& value);
  bool HandlePort(const std::string& value);
  bool HandleTimeout(const std::string& value);
  bool HandleVersion(const std::string& value);
  bool HandleAuthProtocol(const std::string& value);
  bool HandlePrivProtocol(const std::string& value);
  bool HandleOid(const std::string& value);
  static void StoreHexText(const std::string& value, OctetStr& target);
  // StartMessageProcessing creates the process's v3 message processing and,
  // for -v:3, registers the user. Null (after the failure line) when the
  // message processing could not be created.
  std::unique_ptr<MPv3> StartMessageProcessing();
  // PrepareTarget sets up the target for the chosen version (and, for v3,
  // the PDU's security fields) and returns the one to use.
  SnmpTarget& PrepareTarget(Pdu& pdu, CTarget& communityTarget, UTarget& userTarget);
  // PrintResult prints the answer, or the reason why there is none; after a
  // timeout also why datagrams that did come from the agent were unusable
  // (undecodable: Snmp::lastUndecodableAnswer, 0 for none).
  void PrintResult(int32_t result, const Pdu& answer, int32_t undecodable);
};

}  // namespace tovarin
