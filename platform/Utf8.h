// UTF-8 as the system stores text: everything it writes is UTF-8, and a field cut to its byte
// limit must not end in half a character. A stored text that is not valid UTF-8 (one an older
// program wrote) is taken for Windows-1252 where it is shown; its bytes are kept as they are.
//
// Standard library only, so that the gateway and the Qt-free libraries can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The length of the valid UTF-8 sequence that starts text[at], or 0 when none starts there
// (a stray continuation byte, an overlong form, a surrogate, a value above U+10FFFF or a sequence
// cut off by the end of text).
inline size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // the range of the first continuation byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// Whether every byte of text belongs to a valid UTF-8 sequence. The empty text is valid.
inline bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// The longest beginning of text of at most limit bytes that ends on a character boundary. A text
// that is not valid UTF-8 has no characters to keep whole: it is cut at the limit itself.
inline std::string_view CutAtCharBoundary(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    if (!IsValidUtf8(text)) return text.substr(0, limit);
    size_t end = limit;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The Unicode character of a Windows-1252 byte. The five bytes the code page leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their own value, as Windows reads them.
inline unsigned Windows1252ToUnicode(uint8_t byte) {
    static constexpr uint16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

// Appends the UTF-8 form of a character of the Basic Multilingual Plane (code below 0x10000).
inline void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// text as UTF-8: valid UTF-8 as it is, anything else read as Windows-1252 (an older program's
// text) and each character written in UTF-8.
inline std::string TextAsUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) AppendUtf8(out, Windows1252ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

}  // namespace platform
