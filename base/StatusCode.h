#pragma once

#include <cstdint>

namespace tovarin {

// The outcome of every operation of the SNMP stack. Five disjoint families:
//   0                      success of the general family
//   1 ... 18               SNMP error-status of a response (RFC 3416)
//   -1 ... -23, -50, -51   the stack's own failures and callback reasons
//   1400 ... 1413          USM and protocol codes, success is UsmSuccess
//   -1400 ... -1415        v3 message processing, success is MpSuccess
// The numbers are kept because programs print and store them. Test a result
// with status::succeeded (never against another family's success value) and
// name it with status::name.
enum StatusCode : int32_t {
  StatusSuccess = 0,

  // SNMP error-status values of a response PDU.
  ErrTooBig = 1,
  ErrNoSuchName = 2,
  ErrBadValue = 3,
  ErrReadOnly = 4,
  ErrGenErr = 5,
  ErrNoAccess = 6,
  ErrWrongType = 7,
  ErrWrongLength = 8,
  ErrWrongEncoding = 9,
  ErrWrongValue = 10,
  ErrNoCreation = 11,
  ErrInconsistentValue = 12,
  ErrResourceUnavailable = 13,
  ErrCommitFailed = 14,
  ErrUndoFailed = 15,
  ErrAuthorizationError = 16,
  ErrNotWritable = 17,
  ErrInconsistentName = 18,

  // General codes of the stack.
  StatusError = -1,
  StatusNoResources = -2,
  StatusOtherFailure = -3,
  StatusUnsupportedTarget = -4,
  StatusTimeout = -5,
  StatusResponseArrived = -6,
  StatusNotificationArrived = -7,
  StatusSessionClosed = -8,
  StatusNotAvailable = -10,
  StatusInvalidPdu = -11,
  StatusInvalidTarget = -12,
  StatusInvalidOperation = -13,
  StatusRequestNotFound = -14,
  StatusInvalidTrapId = -15,
  StatusUnsupportedVersion = -16,
  StatusBadBindAddress = -18,
  StatusUnsupportedAddress = -20,
  StatusAddressInUse = -21,
  StatusTransportError = -22,
  StatusAccessDenied = -23,
  StatusBadMessageVersion = -50,
  StatusDecodeError = -51,

  // USM and protocol codes.
  UsmSuccess = 1400,
  UsmFailure = 1401,
  UsmUnsupportedSecurityLevel = 1403,
  UsmUnknownUserName = 1404,
  UsmEncryptionError = 1405,
  UsmDecryptionError = 1406,
  UsmWrongDigest = 1407,
  UsmAuthenticationFailure = 1408,
  UsmParseError = 1409,
  UsmUnknownEngineId = 1410,
  UsmNotInTimeWindow = 1411,
  UsmUnsupportedAuthProtocol = 1412,
  UsmUnsupportedPrivProtocol = 1413,

  // v3 message-processing codes.
  MpFailure = -1400,
  MpSuccess = -1401,
  MpUnsupportedSecurityModel = -1402,
  MpNotInTimeWindow = -1403,
  MpDuplicateEntry = -1404,
  MpInvalidMessage = -1405,
  MpUnknownEngineId = -1406,
  MpNoEngineTable = -1407,
  MpParseError = -1408,
  MpUnmatchedMessage = -1410,
  MpEncodeError = -1413,
  MpUnknownPduHandler = -1415,
};

namespace status {

// succeeded is true for the success value of every family: StatusSuccess,
// UsmSuccess and MpSuccess. Any other code is a failure or a callback reason.
constexpr bool succeeded(int32_t code) {
  return code == StatusSuccess || code == UsmSuccess || code == MpSuccess;
}

// name gives the enumerator's name of code ("StatusTimeout", "UsmWrongDigest"),
// or "unknown status" for a number that is none. The text is static.
const char* name(int32_t code);

}  // namespace status

}  // namespace tovarin
