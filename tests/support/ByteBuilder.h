// Builds the bytes of a stored stream by hand, value by value, in the big-endian forms of the
// record streams, so that fixtures of older versions come from the layout tables and never from
// the code under test.
//
//   std::vector<uint8_t> body = ByteBuilder()
//       .U16(256)              // version
//       .PString("Cosmetic")   // short string: one length byte
//       .U32(4)
//       .Take();
//
// Golden files: hand-written hex in tests/records/golden/, two hex digits a byte, blanks and
// line breaks anywhere between bytes, "#" to the end of the line a comment (ReadHexFile).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ByteBuilder {
public:
    ByteBuilder& U8(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    ByteBuilder& U16(uint16_t value) { return BigEndian(value, 2); }
    ByteBuilder& U32(uint32_t value) { return BigEndian(value, 4); }
    ByteBuilder& Double(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        return BigEndian(bits, 8);
    }
    // count copies of byte.
    ByteBuilder& Fill(uint8_t byte, size_t count) {
        bytes_.insert(bytes_.end(), count, byte);
        return *this;
    }
    // The characters of text, no length.
    ByteBuilder& Text(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    ByteBuilder& Bytes(const std::vector<uint8_t>& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // A short string: one length byte, then the characters. lengthByte overrides the length
    // written (a damaged or over-long field); the characters are text either way.
    ByteBuilder& PString(std::string_view text, int lengthByte = -1) {
        U8(lengthByte >= 0 ? uint8_t(lengthByte) : uint8_t(text.size()));
        return Text(text);
    }
    // A counted string with a 16-bit length (lengthWord overrides it), then the characters.
    ByteBuilder& String16(std::string_view text, int64_t lengthWord = -1) {
        U16(lengthWord >= 0 ? uint16_t(lengthWord) : uint16_t(text.size()));
        return Text(text);
    }
    // A counted string of the older form, with an 8-bit length.
    ByteBuilder& String8(std::string_view text) {
        U8(uint8_t(text.size()));
        return Text(text);
    }
    // A fixed field of width bytes: a length byte (lengthByte overrides it), the characters, then
    // filler up to the width.
    ByteBuilder& FixedPString(std::string_view text, size_t width, int lengthByte = -1,
                              uint8_t filler = 0) {
        PString(text, lengthByte);
        if (text.size() + 1 < width) Fill(filler, width - 1 - text.size());
        return *this;
    }

    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Get() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    ByteBuilder& BigEndian(uint64_t value, int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
            bytes_.push_back(uint8_t(value >> shift));
        }
        return *this;
    }

    std::vector<uint8_t> bytes_;
};

// The bytes of a hand-written hex text (see above). Throws std::runtime_error for a character
// that is neither a hex digit, a blank nor part of a comment, and for an odd digit count.
inline std::vector<uint8_t> ParseHexText(std::string_view text) {
    std::vector<uint8_t> bytes;
    int pending = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            throw std::runtime_error(std::string("not a hex digit: ") + c);
        }
        if (pending < 0) {
            pending = digit;
        } else {
            bytes.push_back(uint8_t(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0) throw std::runtime_error("odd number of hex digits");
    return bytes;
}

// ParseHexText of tests/records/golden/<name> in the source tree.
inline std::vector<uint8_t> ReadGoldenFile(const std::string& name) {
    const std::string path = std::string(KORRIN_SOURCE_DIR) + "/tests/records/golden/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return ParseHexText(text.str());
}
