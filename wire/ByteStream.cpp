/*
 * Reads and writes the protocol's integers, tags and texts byte by byte, so the result does not
 * depend on the machine's byte order. Reads go through Take, which moves the position only when
 * all the bytes asked for are there. Once a source has failed, later reads fail too, so callers
 * can chain them and look at the outcome at the end.
 */
#include "wire/ByteStream.h"

#include "platform/Utf8.h"

#include <algorithm>

namespace wire {

const uint8_t* ByteSource::Take(size_t n) {
    if (Failed()) return nullptr;
    if (Remaining() < n) {
        missing_ = true;
        return nullptr;
    }
    const uint8_t* at = bytes_.data() + at_;
    at_ += n;
    return at;
}

bool ByteSource::ReadU8(uint8_t& value) {
    const uint8_t* p = Take(1);
    if (!p) return false;
    value = p[0];
    return true;
}

bool ByteSource::ReadU16(uint16_t& value) {
    const uint8_t* p = Take(2);
    if (!p) return false;
    // Bytes 34 12 give 0x1234.
    value = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return true;
}

bool ByteSource::ReadU32(uint32_t& value) {
    const uint8_t* p = Take(4);
    if (!p) return false;
    value = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    return true;
}

bool ByteSource::ReadI16(int16_t& value) {
    uint16_t raw;
    if (!ReadU16(raw)) return false;
    value = static_cast<int16_t>(raw);
    return true;
}

bool ByteSource::ReadI32(int32_t& value) {
    uint32_t raw;
    if (!ReadU32(raw)) return false;
    value = static_cast<int32_t>(raw);
    return true;
}

bool ByteSource::ReadTag(uint32_t& code) {
    const uint8_t* p = Take(4);
    if (!p) return false;
    // The first byte goes highest, the reverse of ReadU32, so tags need their own reader.
    code = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
    return true;
}

bool ByteSource::ReadBytes(size_t n, std::string& text) {
    const uint8_t* p = Take(n);
    if (!p) return false;
    text.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

bool ByteSource::ReadString16(std::string& text, size_t limit) {
    text.clear();
    uint16_t length;
    if (!ReadU16(length)) return false;
    // The two length bytes are already consumed here, but the text is not.
    if (length >= limit) {
        refused_ = true;
        return false;
    }
    // The comma expression empties text and yields false when the bytes run out.
    return ReadBytes(length, text) || (text.clear(), false);
}

bool ByteSource::ReadString16Cut(std::string& text, size_t keep) {
    text.clear();
    uint16_t length;
    if (!ReadU16(length)) return false;
    // Takes the whole text even when less is kept, so the next field starts in the right place.
    const uint8_t* p = Take(length);
    if (!p) return false;
    const std::string_view whole(reinterpret_cast<const char*>(p), length);
    text.assign(platform::CutAtCharBoundary(whole, keep));
    return true;
}

bool ByteSource::Refuse() {
    // An earlier failure keeps its kind: missing does not turn into refused.
    if (!Failed()) refused_ = true;
    return false;
}

bool ByteSource::CanHold(uint64_t count, size_t itemBytes) {
    if (Failed()) return false;
    // Dividing avoids the overflow that count times itemBytes could reach. With 9 bytes left and
    // 4-byte items, 2 fit and 3 do not.
    if (itemBytes == 0 || count <= Remaining() / itemBytes) return true;
    missing_ = true;
    return false;
}

void ByteSink::WriteU16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

void ByteSink::WriteU32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(value >> shift));
}

void ByteSink::WriteTag(uint32_t code) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(code >> shift));
}

void ByteSink::WriteBytes(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ByteSink::WriteString16(std::string_view text, size_t limit) {
    // The cut comes before the length is written, so the length matches the bytes sent and fits 16
    // bits.
    const std::string_view sent = platform::CutAtCharBoundary(text, std::min(limit, kString16Max));
    WriteU16(static_cast<uint16_t>(sent.size()));
    WriteBytes(sent);
}

}  // namespace wire
