/*
 * Turns a status code into the spelling of its enumerator by scanning a constant table of code and
 * name pairs. The lookup keeps no state and needs no setup.
 */
#include "base/StatusCode.h"

namespace tovarin::status {

namespace {

// CodeName pairs one code with a string literal, so the pointer that name returns stays valid for
// the whole program.
struct CodeName {
  int32_t code;
  const char* name;
};

// The scan stops at the first matching row, so row order does not affect the result. A new
// enumerator needs its own row here, or name reports it as unknown status.
constexpr CodeName kNames[] = {
    {StatusSuccess, "StatusSuccess"},
    {ErrTooBig, "ErrTooBig"},
    {ErrNoSuchName, "ErrNoSuchName"},
    {ErrBadValue, "ErrBadValue"},
    {ErrReadOnly, "ErrReadOnly"},
    {ErrGenErr, "ErrGenErr"},
    {ErrNoAccess, "ErrNoAccess"},
    {ErrWrongType, "ErrWrongType"},
    {ErrWrongLength, "ErrWrongLength"},
    {ErrWrongEncoding, "ErrWrongEncoding"},
    {ErrWrongValue, "ErrWrongValue"},
    {ErrNoCreation, "ErrNoCreation"},
    {ErrInconsistentValue, "ErrInconsistentValue"},
    {ErrResourceUnavailable, "ErrResourceUnavailable"},
    {ErrCommitFailed, "ErrCommitFailed"},
    {ErrUndoFailed, "ErrUndoFailed"},
    {ErrAuthorizationError, "ErrAuthorizationError"},
    {ErrNotWritable, "ErrNotWritable"},
    {ErrInconsistentName, "ErrInconsistentName"},
    {StatusError, "StatusError"},
    {StatusNoResources, "StatusNoResources"},
    {StatusOtherFailure, "StatusOtherFailure"},
    {StatusUnsupportedTarget, "StatusUnsupportedTarget"},
    {StatusTimeout, "StatusTimeout"},
    {StatusResponseArrived, "StatusResponseArrived"},
    {StatusNotificationArrived, "StatusNotificationArrived"},
    {StatusSessionClosed, "StatusSessionClosed"},
    {StatusNotAvailable, "StatusNotAvailable"},
    {StatusInvalidPdu, "StatusInvalidPdu"},
    {StatusInvalidTarget, "StatusInvalidTarget"},
    {StatusInvalidOperation, "StatusInvalidOperation"},
    {StatusRequestNotFound, "StatusRequestNotFound"},
    {StatusInvalidTrapId, "StatusInvalidTrapId"},
    {StatusUnsupportedVersion, "StatusUnsupportedVersion"},
    {StatusBadBindAddress, "StatusBadBindAddress"},
    {StatusUnsupportedAddress, "StatusUnsupportedAddress"},
    {StatusAddressInUse, "StatusAddressInUse"},
    {StatusTransportError, "StatusTransportError"},
    {StatusAccessDenied, "StatusAccessDenied"},
    {StatusBadMessageVersion, "StatusBadMessageVersion"},
    {StatusDecodeError, "StatusDecodeError"},
    {UsmSuccess, "UsmSuccess"},
    {UsmFailure, "UsmFailure"},
    {UsmUnsupportedSecurityLevel, "UsmUnsupportedSecurityLevel"},
    {UsmUnknownUserName, "UsmUnknownUserName"},
    {UsmEncryptionError, "UsmEncryptionError"},
    {UsmDecryptionError, "UsmDecryptionError"},
    {UsmWrongDigest, "UsmWrongDigest"},
    {UsmAuthenticationFailure, "UsmAuthenticationFailure"},
    {UsmParseError, "UsmParseError"},
    {UsmUnknownEngineId, "UsmUnknownEngineId"},
    {UsmNotInTimeWindow, "UsmNotInTimeWindow"},
    {UsmUnsupportedAuthProtocol, "UsmUnsupportedAuthProtocol"},
    {UsmUnsupportedPrivProtocol, "UsmUnsupportedPrivProtocol"},
    {MpFailure, "MpFailure"},
    {MpSuccess, "MpSuccess"},
    {MpUnsupportedSecurityModel, "MpUnsupportedSecurityModel"},
    {MpNotInTimeWindow, "MpNotInTimeWindow"},
    {MpDuplicateEntry, "MpDuplicateEntry"},
    {MpInvalidMessage, "MpInvalidMessage"},
    {MpUnknownEngineId, "MpUnknownEngineId"},
    {MpNoEngineTable, "MpNoEngineTable"},
    {MpParseError, "MpParseError"},
    {MpUnmatchedMessage, "MpUnmatchedMessage"},
    {MpEncodeError, "MpEncodeError"},
    {MpUnknownPduHandler, "MpUnknownPduHandler"},
};

}  // namespace

// name compares one row at a time. For example, name(-5) returns "StatusTimeout" at the 24th row,
// while -9, which no enumerator carries, runs through every row and falls back.
const char* name(int32_t code) {
  for (const CodeName& entry : kNames) {
    if (entry.code == code) {
      return entry.name;
    }
  }
  // The fallback is also a literal, so callers can print any result without checking for null.
  return "unknown status";
}

}  // namespace tovarin::status
