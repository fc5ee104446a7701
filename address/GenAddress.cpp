/*
 * Wraps at most one concrete address in held_ and answers queries from it. Every change of held_
 * goes through hold, which also copies the held address's validity and byte form into the
 * base-class fields. That way code reading those fields sees the same values as the held address.
 * assignFrom picks the concrete class from the source's syntax code and byte length, and parseAs
 * tries UDP text before IP text.
 */
#include "address/GenAddress.h"

#include <algorithm>
#include <new>

#include "address/IpAddress.h"
#include "address/UdpAddress.h"

namespace tovarin {

namespace {

// duplicate copies a concrete address; copy() keeps the class, so the cast
// back to Address is exact. Null when memory runs out.
std::unique_ptr<Address> duplicate(const Address& address) {
  std::unique_ptr<SnmpSyntax> copied = address.copy();
  return std::unique_ptr<Address>(static_cast<Address*>(copied.release()));
}

}  // namespace

// held_ is still null here, so the assignment only installs a copy of a valid source.
GenAddress::GenAddress(const Address& address) : Address() { *this = address; }

GenAddress::GenAddress(const GenAddress& other) : Address() {
  // Unlike operator=, this duplicates the held address even when it is invalid; if duplication
  // runs out of memory, nothing is held.
  if (other.held_ != nullptr) {
    hold(duplicate(*other.held_));
  }
}

GenAddress& GenAddress::operator=(const GenAddress& other) {
  // Forwards to the Address overload, which copies only a valid held address, so copy-assignment
  // and copy-construction differ for a held invalid address.
  if (this != &other) {
    *this = static_cast<const Address&>(other);
  }
  return *this;
}

GenAddress& GenAddress::operator=(const Address& address) {
  if (this == &address) {
    return *this;
  }
  const Address* source = &address;
  // Among the shown classes only GenAddress reports isGeneric, so the cast is exact; an empty
  // generic source gives a null source and an empty result.
  if (address.isGeneric()) {
    source = static_cast<const GenAddress&>(address).held_.get();
  }
  // Copy before dropping the held address: the source may live inside it.
  std::unique_ptr<Address> copied;
  if (source != nullptr && source->isValid()) {
    copied = duplicate(*source);
  }
  hold(std::move(copied));
  return *this;
}

uint32_t GenAddress::syntaxCode() const {
  return held_ != nullptr ? held_->syntaxCode() : static_cast<uint32_t>(kSyntaxNull);
}

std::unique_ptr<SnmpSyntax> GenAddress::copy() const {
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) GenAddress(*this));
}

SnmpSyntax& GenAddress::assignFrom(const SnmpSyntax& other) {
  if (this == &other) {
    return *this;
  }
  std::unique_ptr<Address> created;
  if (other.isValid() && other.syntaxCode() == kSyntaxOctets) {
    size_t size = other.octets().size();
    // A 6-byte octet value becomes a UdpAddress, while a 5-byte one matches neither list, so
    // created stays null and hold leaves the GenAddress empty.
    if (size == 4 || size == 16 || size == 20) {
      created.reset(new (std::nothrow) IpAddress());
    } else if (size == 6 || size == 18 || size == 22) {
      created.reset(new (std::nothrow) UdpAddress());
    }
  } else if (other.isValid() && other.syntaxCode() == kSyntaxIpAddress) {
    created.reset(new (std::nothrow) IpAddress());
  }
  if (created != nullptr) {
    created->assignFrom(other);
  }
  hold(std::move(created));
  return *this;
}

bool GenAddress::isValid() const { return held_ != nullptr && held_->isValid(); }

uint32_t GenAddress::encodedLength() const { return held_ != nullptr ? held_->encodedLength() : 2; }

void GenAddress::reset() {
  if (held_ != nullptr) {
    held_->reset();
  }
  // Passing held_ back through hold keeps the same object but recomputes the mirrored validity and
  // bytes from its reset state.
  hold(std::move(held_));
}

std::span<const uint8_t> GenAddress::octets() const {
  return held_ != nullptr ? held_->octets() : std::span<const uint8_t>();
}

const char* GenAddress::textPtr() const { return held_ != nullptr ? held_->textPtr() : ""; }

uint32_t GenAddress::byteLength() const { return held_ != nullptr ? held_->byteLength() : 0; }

AddressKind GenAddress::kind() const { return isValid() ? held_->kind() : AddressKind::Any; }

bool GenAddress::parseAddressText(const char* text) { return parseAs(text, AddressKind::Any); }

bool GenAddress::parseAs(const char* text, AddressKind kind) {
  held_.reset();
  std::unique_ptr<Address> parsed;
  if (kind == AddressKind::Any || kind == AddressKind::Udp) {
    std::unique_ptr<UdpAddress> udp(new (std::nothrow) UdpAddress());
    // A UDP result with port 0 is dropped so the text can still be tried as a plain IP address;
    // with kind Udp nothing further is tried.
    if (udp != nullptr && udp->parseAddressText(text) && udp->port() != 0) {
      parsed = std::move(udp);
    }
  }
  if (parsed == nullptr && (kind == AddressKind::Any || kind == AddressKind::Ip)) {
    std::unique_ptr<IpAddress> ip(new (std::nothrow) IpAddress());
    if (ip != nullptr && ip->parseAddressText(text)) {
      parsed = std::move(ip);
    }
  }
  hold(std::move(parsed));
  return held_ != nullptr;
}

void GenAddress::hold(std::unique_ptr<Address> address) {
  held_ = std::move(address);
  // Mirror the held address in this object's own fields.
  valid_ = isValid();
  // textPtr forwards to the held address, so this object's own cached text is never rebuilt and is
  // simply marked fresh.
  textStale_ = false;
  bytes_.fill(0);
  length_ = 0;
  // Bytes are mirrored only when they fit the 50-byte buffer; otherwise length_ stays 0 while the
  // held address keeps its own form.
  if (held_ != nullptr && held_->octets().size() <= bytes_.size()) {
    std::span<const uint8_t> bytes = held_->octets();
    length_ = static_cast<uint32_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
  }
}

}  // namespace tovarin
