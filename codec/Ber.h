#pragma once

#include <cstddef>
#include <cstdint>

namespace tovarin {
namespace ber {

// Basic Encoding Rules (ITU-T X.690) for the single elements SNMP carries:
// tag octet, definite length, content. The functions work on caller-owned
// buffers and keep no state.
//
// Writers take the output position and a signed "room" count (octets still
// free). They check the room before writing each part, decrease the count by
// exactly what they wrote and return the position just past it. On failure
// they return null; the buffer and the count may then hold a partial element
// and the caller abandons both.
//
// Readers take the input position and an unsigned "available" count (octets
// from the position to the end of the region being read). They return the
// position just past what they read, or null on failure. Value readers
// decrease the count by the whole element; getHeader replaces it with the
// element's content length. A failed read leaves the counts, the tag and the
// scalar outputs untouched (an arc or octet array may hold partial content).
//
// Integer functions take the width in bytes of the caller's variable, which
// must be 4 (8 for the 64-bit pair); a 64-bit value travels as two 32-bit
// words, high word first.

// putLength writes a definite length in its shortest form (1 to 5 octets).
// Fails when the room is smaller than the field.
[[nodiscard]] uint8_t* putLength(uint8_t* out, int32_t& room, uint32_t length);

// putHeader writes the tag octet and the length. Needs at least 1 octet of
// room; when only the length does not fit, the room stays decreased by 1.
[[nodiscard]] uint8_t* putHeader(uint8_t* out, int32_t& room, uint8_t tag, uint32_t length);

// putSequenceHeader writes the tag octet and the length like putHeader,
// but needs at least 2 octets of room and leaves the room unchanged when the
// length does not fit.
[[nodiscard]] uint8_t* putSequenceHeader(uint8_t* out, int32_t& room, uint8_t tag, uint32_t length);

// putInt32 writes value as minimal two's complement content (1 to 4 octets).
[[nodiscard]] uint8_t* putInt32(uint8_t* out, int32_t& room, uint8_t tag, int32_t value,
                                size_t width);

// putUInt32 writes value unsigned, with a leading 00 octet when the top bit
// of its most significant octet is set (1 to 5 octets).
[[nodiscard]] uint8_t* putUInt32(uint8_t* out, int32_t& room, uint8_t tag, uint32_t value,
                                 size_t width);

// putUInt64 writes high:low unsigned (Counter64), 1 to 9 octets.
[[nodiscard]] uint8_t* putUInt64(uint8_t* out, int32_t& room, uint8_t tag, uint32_t high,
                                 uint32_t low, size_t width);

// putOctets writes count bytes as they are behind the header.
[[nodiscard]] uint8_t* putOctets(uint8_t* out, int32_t& room, uint8_t tag, const uint8_t* bytes,
                                 uint32_t count);

// oidEncodable tells whether arcCount arcs can go on the wire as they are:
// at least two arcs, a first arc of 0, 1 or 2, and a second arc of at most 39
// under a first arc of 0 or 1 (X.690 8.19.4). Any other identifier would be
// read back as a different one.
[[nodiscard]] bool oidEncodable(const uint32_t* arcs, uint32_t arcCount);

// putOid writes an object identifier from arcCount arcs. The first two arcs
// share one sub-identifier (first * 40 + second). Fails for arcs that are not
// oidEncodable, and when the content exceeds kOidWorkArea octets.
[[nodiscard]] uint8_t* putOid(uint8_t* out, int32_t& room, uint8_t tag, const uint32_t* arcs,
                              uint32_t arcCount);

// putNull writes the tag and an empty content (NULL and the exception
// markers).
[[nodiscard]] uint8_t* putNull(uint8_t* out, int32_t& room, uint8_t tag);

// Lengths of whole elements (tag, length field and content) exactly as the
// writers above write them, for callers that write a container's header
// before its content. Each is 0 when the writer would fail.

// elementLength is the length of an element with contentLength octets.
[[nodiscard]] uint64_t elementLength(uint64_t contentLength);
// int32Length is the length putInt32 writes for value.
[[nodiscard]] uint32_t int32Length(int32_t value);
// uInt32Length is the length putUInt32 writes for value.
[[nodiscard]] uint32_t uInt32Length(uint32_t value);
// uInt64Length is the length putUInt64 writes for high:low.
[[nodiscard]] uint32_t uInt64Length(uint32_t high, uint32_t low);
// oidLength is the length putOid writes for the arcs.
[[nodiscard]] uint32_t oidLength(const uint32_t* arcs, uint32_t arcCount);

// getLength reads a definite length field into length and decreases the
// available count by the field's octets. Fails on the indefinite form (80),
// on more than 4 length octets, on a value above 0x80000000 and on a field
// that runs past the available octets.
[[nodiscard]] const uint8_t* getLength(const uint8_t* in, uint32_t& available, uint32_t& length);

// getHeader reads a tag and a length and returns the first content octet;
// the available count becomes the content length. Any single-octet tag is
// accepted (the caller checks it); the high-tag-number form is rejected, and
// so is content that runs past the available octets.
[[nodiscard]] const uint8_t* getHeader(const uint8_t* in, uint32_t& available, uint8_t& tag);

// getInt32 reads a signed integer of at most 4 content octets. Accepts the
// tags INTEGER, Counter32 and TimeTicks.
[[nodiscard]] const uint8_t* getInt32(const uint8_t* in, uint32_t& available, uint8_t& tag,
                                      int32_t& value, size_t width);

// getUInt32 reads an unsigned integer of at most 4 octets plus a leading
// 00. Accepts INTEGER, Counter32, Gauge32, TimeTicks and UInteger32.
[[nodiscard]] const uint8_t* getUInt32(const uint8_t* in, uint32_t& available, uint8_t& tag,
                                       uint32_t& value, size_t width);

// getUInt64 reads a 64-bit integer of at most 8 octets plus a leading 00
// into high and low. Accepts INTEGER and Counter64.
[[nodiscard]] const uint8_t* getUInt64(const uint8_t* in, uint32_t& available, uint8_t& tag,
                                       uint32_t& high, uint32_t& low, size_t width);

// getOctets copies the content into buffer. capacity is the buffer's size
// on entry and the number of octets stored on success; longer content fails.
// Accepts OCTET STRING (also constructed, copied unparsed), IpAddress, Opaque
// and NsapAddress.
[[nodiscard]] const uint8_t* getOctets(const uint8_t* in, uint32_t& available, uint8_t& tag,
                                       uint8_t* buffer, uint32_t& capacity);

// getOctetsView is getOctets without the copy: content points at the
// element's content inside the input and length is its length. Same tags;
// fails when the content is longer than capacity.
[[nodiscard]] const uint8_t* getOctetsView(const uint8_t* in, uint32_t& available, uint8_t& tag,
                                           const uint8_t*& content, uint32_t& length,
                                           uint32_t capacity);

// getOid reads an object identifier into arcs. capacity is the number of
// arcs the array holds on entry and the number stored on success; the first
// sub-identifier yields two arcs, empty content the single arc 0. Fails when
// the arcs do not fit the capacity or the last sub-identifier is cut short.
// A sub-identifier longer than 32 bits keeps its low 32 bits.
[[nodiscard]] const uint8_t* getOid(const uint8_t* in, uint32_t& available, uint8_t& tag,
                                    uint32_t* arcs, uint32_t& capacity);

// Most content octets putOid writes: 128 arcs of up to 5 octets.
inline constexpr uint32_t kOidWorkArea = 644;

}  // namespace ber
}  // namespace tovarin
