/*
 * Oid keeps its arcs in an ArcVector, with hasArcs_ as the validity flag and text_ as a
 * dotted-text cache that toText rebuilds only while textStale_ is set. Dotted text is parsed by
 * parseDotted into a temporary vector, which assignParsed commits on success; on failure it
 * empties the Oid. Array input goes through setArcs or replaceArcs, and appending text rebuilds
 * the whole dotted text and parses it again. Every mutator sets textStale_, so the next toText
 * call reflects the change.
 */
#include "smi/Oid.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace tovarin {

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool endsArc(char c) { return c == '\0' || c == '.'; }

// Octets of a BER base-128 sub-identifier.
uint32_t base128Length(uint32_t arc) {
  // Each BER octet carries 7 bits, so the bounds are 2^7, 2^14, 2^21 and 2^28; for example, 300
  // needs 2 octets.
  if (arc < 128u) {
    return 1;
  }
  if (arc < 16384u) {
    return 2;
  }
  if (arc < 2097152u) {
    return 3;
  }
  if (arc < 268435456u) {
    return 4;
  }
  return 5;
}

}  // namespace

// A failed parse leaves the Oid empty and not valid.
Oid::Oid(const char* dotted) { assignParsed(dotted); }

Oid::Oid(const uint32_t* arcs, uint32_t count) {
  if (arcs != nullptr && count > 0) {
    replaceArcs(arcs, count);
  }
}

Oid::Oid(const Oid& other) : SnmpSyntax(other) {
  if (!other.arcs_.empty()) {
    replaceArcs(other.arcs_.data(), other.arcs_.size());
  }
}

// hasArcs_ follows the moved array, so a valid source with zero arcs gives an Oid that is not
// valid.
Oid::Oid(Oid&& other) noexcept
    : SnmpSyntax(other), arcs_(std::move(other.arcs_)), hasArcs_(!arcs_.empty()) {
  other.hasArcs_ = false;
  // Setting textStale_ makes the next toText on the source rebuild an empty text instead of
  // returning its old cache.
  other.textStale_ = true;
}

Oid& Oid::operator=(const Oid& other) { return assignOid(other); }

Oid& Oid::operator=(Oid&& other) noexcept {
  if (&other == this) {
    return *this;
  }
  arcs_ = std::move(other.arcs_);
  hasArcs_ = !arcs_.empty();
  textStale_ = true;
  other.makeEmpty();
  return *this;
}

// Arcs {1,3,6} give "1.3.6"; zero arcs give "".
const char* Oid::toText() {
  if (textStale_) {
    text_.clear();
    for (uint32_t i = 0; i < arcs_.size(); ++i) {
      if (i > 0) {
        text_.push_back('.');
      }
      text_.append(std::to_string(arcs_[i]));
    }
    textStale_ = false;
  }
  return text_.c_str();
}

std::unique_ptr<SnmpSyntax> Oid::copy() const {
  // With nothrow new, an allocation failure yields a null pointer rather than an exception.
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) Oid(*this));
}

SnmpSyntax& Oid::assignFrom(const SnmpSyntax& other) {
  if (&other == this) {
    return *this;
  }
  // Emptying first leaves this Oid invalid for a non-Oid or invalid source. A valid source with
  // zero arcs passes a null array and a count of 0 to setArcs, which also keeps this Oid invalid.
  makeEmpty();
  if (other.isValid() && other.syntaxCode() == kSyntaxOid) {
    // Only an Oid reports syntax 6, so its arcs can be read directly.
    const Oid* source = dynamic_cast<const Oid*>(&other);
    if (source != nullptr) {
      setArcs(source->arcs(), source->arcCount());
    }
  }
  return *this;
}

uint32_t Oid::encodedLength() const {
  // The first two arcs share one octet, whatever their values.
  uint32_t content = 1;
  for (uint32_t i = 2; i < arcs_.size(); ++i) {
    content += base128Length(arcs_[i]);
  }
  if (content < 128u) {
    return content + 2;
  }
  if (content < 256u) {
    return content + 3;
  }
  return content + 4;
}

void Oid::reset() { makeEmpty(); }

Oid& Oid::assignOid(const Oid& other) {
  if (&other == this) {
    return *this;
  }
  if (other.arcs_.empty()) {
    makeEmpty();
  } else {
    setArcs(other.arcs_.data(), other.arcCount());
  }
  return *this;
}

Oid& Oid::assignText(const char* dotted) {
  assignParsed(dotted);
  return *this;
}

// With a count of 0, hasArcs_ is left alone, so a valid Oid stays valid with no arcs and an
// invalid one stays invalid.
void Oid::setArcs(const uint32_t* arcs, uint32_t count) {
  if (arcs == nullptr && count > 0) {
    makeEmpty();
    return;
  }
  if (count > 0) {
    // The source may be this Oid's own array; ArcVector::assign allows that.
    replaceArcs(arcs, count);
    return;
  }
  // Zero arcs keep the current array (or its absence).
  arcs_.clear();
  textStale_ = true;
}

Oid& Oid::appendText(const char* dotted) {
  if (dotted == nullptr) {
    return *this;
  }
  if (*dotted == '.') {
    ++dotted;
  }
  std::string combined = toText();
  if (!combined.empty()) {
    combined.push_back('.');
  }
  combined.append(dotted);
  assignParsed(combined.c_str());
  return *this;
}

Oid& Oid::appendArc(uint32_t arc) { return appendOid(Oid(&arc, 1)); }

Oid& Oid::appendOid(const Oid& other) {
  if (other.arcs_.empty()) {
    return *this;
  }
  // replaceArcs sets hasArcs_, so appending to an invalid Oid makes it valid and leaves it holding
  // only other's arcs.
  ArcVector joined = arcs_;
  for (uint32_t arc : other.arcs_) {
    joined.pushBack(arc);
  }
  replaceArcs(joined.data(), joined.size());
  return *this;
}

void Oid::trimEnd(uint32_t n) {
  if (n == 0 || n > arcs_.size()) {
    return;
  }
  arcs_.shrinkTo(arcs_.size() - n);
  // Removing every arc (n equal to the count) turns validity off.
  if (arcs_.empty()) {
    hasArcs_ = false;
  }
  textStale_ = true;
}

int Oid::compareFirst(uint32_t n, const Oid& other) const {
  const uint32_t ownCount = arcCount();
  const uint32_t otherCount = other.arcCount();
  n = std::min(n, std::max(ownCount, otherCount));
  if (n == 0) {
    return 0;
  }
  bool shortened = false;
  if (n > ownCount) {
    n = ownCount;
    shortened = true;
  }
  if (n > otherCount) {
    n = otherCount;
    shortened = true;
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (arcs_[i] != other.arcs_[i]) {
      return arcs_[i] < other.arcs_[i] ? -1 : 1;
    }
  }
  if (shortened && ownCount != otherCount) {
    return ownCount < otherCount ? -1 : 1;
  }
  return 0;
}

bool Oid::equals(const Oid& other) const {
  // Two Oids without arcs reach compareFirst with n=0 and compare equal.
  return arcCount() == other.arcCount() && compareFirst(other.arcCount(), other) == 0;
}

bool Oid::parseDotted(const char* dotted, ArcVector& arcs) {
  if (dotted == nullptr || *dotted == '\0') {
    return false;
  }
  // Clearing happens after the null and empty checks, so a rejected null or "" leaves the caller's
  // vector untouched.
  arcs.clear();
  const char* p = dotted;
  while (*p != '\0') {
    // One dot per pass, so runs of dots act as one separator.
    if (*p == '.') {
      ++p;
    }
    if (isDecimalDigit(*p)) {
      uint32_t value = 0;
      while (isDecimalDigit(*p)) {
        const uint32_t digit = static_cast<uint32_t>(*p - '0');
        // An arc above 2^32 - 1 would otherwise wrap into another arc.
        if (value > (UINT32_MAX - digit) / 10u) {
          return false;
        }
        value = value * 10u + digit;
        ++p;
      }
      arcs.pushBack(value);
      // Trailing characters such as "1.3a" reject the whole text.
      if (!endsArc(*p)) {
        return false;
      }
    } else if (!endsArc(*p)) {
      if (*p != '$') {
        return false;
      }
      ++p;
      // Every character up to the closing "$" is one arc.
      while (*p != '$') {
        if (*p == '\0') {
          return false;
        }
        // The uint8_t cast keeps characters above 127 in the range 128 to 255 rather than as
        // sign-extended values.
        arcs.pushBack(static_cast<uint8_t>(*p));
        ++p;
      }
      ++p;
      if (!endsArc(*p)) {
        return false;
      }
    }
  }
  return true;
}

void Oid::assignParsed(const char* dotted) {
  ArcVector parsed;
  // Parsing into a separate vector keeps the current arcs intact until the text is known to be
  // good.
  if (parseDotted(dotted, parsed)) {
    arcs_ = std::move(parsed);
    hasArcs_ = true;
    textStale_ = true;
  } else {
    makeEmpty();
  }
}

void Oid::replaceArcs(const uint32_t* arcs, uint32_t count) {
  arcs_.assign(arcs, count);
  hasArcs_ = true;
  textStale_ = true;
}

void Oid::makeEmpty() {
  arcs_.release();
  hasArcs_ = false;
  textStale_ = true;
}

}  // namespace tovarin
