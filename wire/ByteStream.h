// The field codecs of the gateway protocol: a reader over the bytes of a request or reply that knows
// when a field is missing, and a writer that builds one.
//
// Every integer travels little-endian, packed without padding. A String16 is a u16 length and that
// many bytes of text, no terminator. A four-character tag travels in reading order ("DNUM" as
// 44 4E 55 4D).
//
// Reading never trusts a length or a count: each is checked against the bytes that are left before
// anything is reserved, so a hostile count costs nothing. A reader fails for good at its first
// failure, and tells the two kinds apart:
//  - missing: the bytes ran out. On a connection more may still arrive; a request read from what
//    has arrived so far can be decoded again from the start once more bytes are in.
//  - refused: a field broke its limit. More bytes change nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

// The longest text a reply's String16 carries; longer texts are cut at a character boundary, so
// the gateway's 2048-byte buffers take every one and the rest of the reply stays readable.
inline constexpr size_t kReplyTextLimit = 2047;

// The longest String16 of all.
inline constexpr size_t kString16Max = 0xFFFF;

class ByteSource {
public:
    explicit ByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    ByteSource(const uint8_t* data, size_t size) : bytes_(data, size) {}

    bool ReadU8(uint8_t& value);
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadI16(int16_t& value);
    bool ReadI32(int32_t& value);

    // Four bytes in reading order, as a four-character code (first character most significant).
    bool ReadTag(uint32_t& code);

    // Exactly n bytes into text.
    bool ReadBytes(size_t n, std::string& text);

    // A String16 that must be shorter than limit: a length of limit or more is refused, and its text
    // is not read (so a limit of 128 takes at most 127 bytes). Text is empty after any failure.
    bool ReadString16(std::string& text, size_t limit);

    // A String16 of any length, read whole; text keeps its first keep bytes at most, cut at a
    // character boundary. For replies whose reader's room is smaller than what may be sent.
    bool ReadString16Cut(std::string& text, size_t keep);

    // Whether count items of at least itemBytes bytes each can still be there. When not, the
    // reader fails as missing: the bytes that would carry them have not arrived. Callers ask before
    // reserving room for a count they read.
    bool CanHold(uint64_t count, size_t itemBytes);

    // Fails the reader as refused, for a field that broke a limit its caller checks itself (a count
    // above its most). Returns false, so a caller can end its read with it.
    bool Refuse();

    bool Failed() const { return missing_ || refused_; }
    bool Missing() const { return missing_; }
    bool Refused() const { return refused_; }

    // Bytes read so far, and bytes left.
    size_t Consumed() const { return at_; }
    size_t Remaining() const { return bytes_.size() - at_; }

private:
    // The next n bytes, or null (and missing) when fewer are left or the reader has failed.
    const uint8_t* Take(size_t n);

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool missing_ = false;
    bool refused_ = false;
};

class ByteSink {
public:
    void WriteU8(uint8_t value) { bytes_.push_back(value); }
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteI16(int16_t value) { WriteU16(static_cast<uint16_t>(value)); }
    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }

    // A four-character code as four bytes in reading order.
    void WriteTag(uint32_t code);

    void WriteBytes(std::string_view bytes);

    // text as a String16, cut to at most limit bytes (and never more than a String16 holds) at a
    // character boundary.
    void WriteString16(std::string_view text, size_t limit = kString16Max);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace wire
