#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "smi/ArcVector.h"
#include "smi/SnmpSyntax.h"

namespace tovarin {

// Oid is an SNMP object identifier: a sequence of unsigned 32-bit
// sub-identifiers (arcs). It is valid exactly when it holds an arc array; the
// array may have zero arcs (the text "." parses to that). A default-built Oid,
// one whose text failed to parse and one that was reset hold no array.
//
// Dotted text: arcs in decimal separated by dots. A leading dot, a trailing
// dot and runs of dots are accepted; a decimal arc above 4294967295 makes the
// text invalid; "$xy$" stands for one arc per character holding its octet
// value. The arcs are not checked against what BER can carry
// (ber::oidEncodable, codec/Ber.h).
class Oid : public SnmpSyntax {
 public:
  Oid() = default;
  // Oid parses dotted text; a text that does not parse gives an invalid Oid.
  explicit Oid(const char* dotted);
  // Oid copies count arcs; a null array or a zero count gives an invalid Oid.
  Oid(const uint32_t* arcs, uint32_t count);
  // Oid copies the arcs of other when it has at least one, else stays empty.
  Oid(const Oid& other);
  // Oid takes over the arcs of other, which is left empty and not valid; like
  // a copy, an other without arcs gives an empty Oid.
  Oid(Oid&& other) noexcept;
  Oid& operator=(const Oid& other);
  // operator= with an rvalue takes over the arcs of other as the move
  // constructor does.
  Oid& operator=(Oid&& other) noexcept;
  ~Oid() override = default;

  const char* toText() override;
  uint32_t syntaxCode() const override { return kSyntaxOid; }
  std::unique_ptr<SnmpSyntax> copy() const override;
  // assignFrom takes over the arcs of another valid Oid; any other value
  // leaves this Oid empty and not valid.
  SnmpSyntax& assignFrom(const SnmpSyntax& other) override;
  bool isValid() const override { return hasArcs_; }
  uint32_t encodedLength() const override;
  void reset() override;

  // assignOid copies the arcs of other (an Oid without arcs empties this one).
  virtual Oid& assignOid(const Oid& other);
  // assignText replaces the arcs with those of dotted text; on a parse
  // failure the Oid is left empty and not valid.
  virtual Oid& assignText(const char* dotted);

  // setArcs copies count arcs from arcs. A null array with a non-zero count
  // empties the Oid.
  void setArcs(const uint32_t* arcs, uint32_t count);
  // appendText appends dotted text (one leading dot is skipped). If the
  // combined text does not parse, the Oid is left empty and not valid.
  Oid& appendText(const char* dotted);
  // appendArc appends one arc.
  Oid& appendArc(uint32_t arc);
  // appendOid appends all arcs of other; nothing when other has none.
  Oid& appendOid(const Oid& other);
  // trimEnd removes the last n arcs; nothing when n is 0 or above the count.
  // Removing all arcs leaves the Oid not valid.
  void trimEnd(uint32_t n);

  // compareFirst orders this Oid and other over their first n arcs and
  // returns -1, 0 or 1. When n reaches past the shorter one and the common
  // part is equal, the shorter Oid is the smaller.
  int compareFirst(uint32_t n, const Oid& other) const;
  // equals is true when both have the same arcs (two Oids without arcs are
  // equal).
  bool equals(const Oid& other) const;
  bool operator==(const Oid& other) const { return equals(other); }
  bool operator!=(const Oid& other) const { return !equals(other); }
  // operator== parses dotted text into a temporary Oid and compares with it.
  bool operator==(const char* dotted) const { return equals(Oid(dotted)); }
  bool operator!=(const char* dotted) const { return !equals(Oid(dotted)); }

  // arcCount is the number of arcs (0 when not valid).
  uint32_t arcCount() const { return arcs_.size(); }
  // arc returns the arc at index, or 0 for an index outside the Oid.
  uint32_t arc(uint32_t index) const { return index < arcs_.size() ? arcs_[index] : 0; }
  uint32_t operator[](uint32_t index) const { return arc(index); }
  // arcs gives direct read access to the arcs (null when there are none).
  const uint32_t* arcs() const { return arcs_.empty() ? nullptr : arcs_.data(); }

 private:
  // parseDotted parses dotted text into arcs; false for a missing, empty or
  // malformed text, in which case arcs is unspecified.
  static bool parseDotted(const char* dotted, ArcVector& arcs);
  void assignParsed(const char* dotted);
  void replaceArcs(const uint32_t* arcs, uint32_t count);
  void makeEmpty();

  ArcVector arcs_;
  bool hasArcs_ = false;
  std::string text_;
  bool textStale_ = true;
};

}  // namespace tovarin
