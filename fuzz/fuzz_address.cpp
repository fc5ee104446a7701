// The address text grammar: IpAddress, UdpAddress and GenAddress parsed from
// text, printed back and parsed again, plus the plain grammar functions
// (parseDottedIpv4, parseIpv6Literal, splitUdpText). Host names never reach
// the system resolver: the resolver hook answers them from a fixed rule.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "address/AddressParsers.h"
#include "address/GenAddress.h"
#include "address/IpAddress.h"
#include "address/UdpAddress.h"
#include "platform/Resolver.h"

using namespace tovarin;

namespace {

// fakeLookup knows every name whose first letter is a to m (as 10.1.2.3)
// and no other, so both outcomes of a lookup are reached without traffic.
bool fakeLookup(const char* name, std::string& dottedText) {
  if (name[0] >= 'a' && name[0] <= 'm') {
    dottedText = "10.1.2.3";
    return true;
  }
  return false;
}

template <typename AddressType>
void parseAndReparse(const std::string& text) {
  AddressType address(text.c_str());
  const std::string printed = address.toText();
  if (!address.isValid()) {
    return;
  }
  // The printed form of a valid address denotes the same address.
  AddressType again(printed.c_str());
  FUZZ_CHECK(again.isValid());
  FUZZ_CHECK(std::string(again.toText()) == printed);
  GenAddress generic(address);
  FUZZ_CHECK(generic.isValid());
  (void)generic.toText();
}

void grammar(const std::string& text) {
  std::array<uint8_t, 4> ipv4{};
  (void)parseDottedIpv4(text.c_str(), ipv4);
  Ipv6Literal ipv6;
  (void)parseIpv6Literal(text.c_str(), ipv6);
  UdpTextParts parts;
  if (splitUdpText(text.c_str(), parts)) {
    FUZZ_CHECK(parts.host.size() < 80);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setHostLookupHook(fakeLookup);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 512) {
    return 0;
  }
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.c_str();
  switch (data[0] % 5) {
    case 0:
      parseAndReparse<IpAddress>(text);
      break;
    case 1:
      parseAndReparse<UdpAddress>(text);
      break;
    case 2: {
      GenAddress address;
      (void)address.parseAs(text.c_str(), AddressKind::Any);
      (void)address.toText();
      (void)address.octets();
      break;
    }
    case 3: {
      UdpAddress address;
      address.setFromText(text.c_str());
      (void)address.toText();
      IpAddress ip(address);  // the IP part of a UDP address
      (void)ip.toText();
      break;
    }
    default:
      grammar(text);
      break;
  }
  return 0;
}
