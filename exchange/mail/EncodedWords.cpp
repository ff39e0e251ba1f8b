/*
 * Decodes the encoded words and extended parameter values of mail headers into UTF-8, and writes
 * UTF-8 as Base64 words. Decoding has two stages: WordAt checks the shape of a word and undoes its
 * B or Q encoding into raw bytes, then ToUtf8 turns bytes into text by charset. DecodeEncodedWords
 * holds the raw bytes back between the stages until a run of words ends. DecodeExtendedValue takes
 * the same second stage after undoing percent signs. No state outlives a call; the only shared
 * data is the constant Base64 tables.
 */
#include "exchange/mail/EncodedWords.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/Utf8.h"

namespace {

// ASCII and ISO-8859-1 have no value of their own, since CharsetNamed maps both to kWindows1252.
enum class Charset { kUtf8, kWindows1252, kLatin9 };

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// No value for an unknown name; WordAt then marks its word unreadable and CharsetToUtf8 returns
// false.
std::optional<Charset> CharsetNamed(std::string_view name) {
    // An RFC 2231 language after the charset ("UTF-8*de") says nothing about the bytes.
    name = name.substr(0, name.find('*'));
    std::string lower;
    for (char c : name) lower += Lower(c);
    for (const char* utf8 : {"utf-8", "utf8"}) {
        if (lower == utf8) return Charset::kUtf8;
    }
    for (const char* western : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1", "us-ascii",
                                "ascii", "windows-1252", "cp1252", "x-cp1252"}) {
        if (lower == western) return Charset::kWindows1252;
    }
    for (const char* latin9 : {"iso-8859-15", "iso8859-15", "iso_8859-15", "latin9", "latin-9", "l9"}) {
        if (lower == latin9) return Charset::kLatin9;
    }
    return std::nullopt;
}


// The eight places where ISO-8859-15 differs from ISO-8859-1.
unsigned Latin9ToUnicode(uint8_t byte) {
    switch (byte) {
        case 0xA4: return 0x20AC;
        case 0xA6: return 0x0160;
        case 0xA8: return 0x0161;
        case 0xB4: return 0x017D;
        case 0xB8: return 0x017E;
        case 0xBC: return 0x0152;
        case 0xBD: return 0x0153;
        case 0xBE: return 0x0178;
        // Elsewhere ISO-8859-15 equals ISO-8859-1, whose byte values are the Unicode code points
        // themselves.
        default: return byte;
    }
}

std::string ToUtf8(std::string_view bytes, Charset charset) {
    switch (charset) {
        case Charset::kUtf8:
            // A word that says UTF-8 and is not is read as an older program's text.
            return platform::TextAsUtf8(bytes);
        case Charset::kWindows1252: {
            std::string out;
            // char may be signed, so without the cast a byte such as 0xE9 would arrive as a
            // negative number.
            for (char c : bytes) platform::AppendUtf8(out, platform::Windows1252ToUnicode(uint8_t(c)));
            return out;
        }
        case Charset::kLatin9: {
            std::string out;
            for (char c : bytes) platform::AppendUtf8(out, Latin9ToUnicode(uint8_t(c)));
            return out;
        }
    }
    // Every enumerator returns above; this only gives the function a result for a value outside
    // the enum.
    return std::string(bytes);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeBase64Values() {
    std::array<int8_t, 256> values{};
    // Zero is the value of 'A', so bytes outside the alphabet need -1 to be told apart from it.
    for (auto& value : values) value = -1;
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Digits[i])] = int8_t(i);
    return values;
}
constexpr std::array<int8_t, 256> kBase64Values = MakeBase64Values();

// Strict Base64 of an encoded word: nothing outside the alphabet, padding only at the end.
std::optional<std::string> DecodeBase64(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // A single digit left over carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        const int8_t value = kBase64Values[static_cast<unsigned char>(c)];
        if (value < 0) return std::nullopt;
        // Four digits of 6 bits make three bytes, and char() keeps the low 8 bits of each shift.
        // "Q2Fm" has the values 16, 54, 5, 38, which make 0x436166, "Caf".
        group = group << 6 | uint32_t(value);
        if (++count == 4) {
            out += char(group >> 16);
            out += char(group >> 8);
            out += char(group);
            group = 0;
            count = 0;
        }
    }
    // Two digits hold 12 bits and three hold 18; the shifts drop the 4 or 2 surplus bits, whatever
    // their value. "w6k" gives 0x30EA4: shifted by 10 it yields 0xC3, by 2 it yields 0xA9, the two
    // bytes of "é".
    if (count == 2) {
        out += char(group >> 4);
    } else if (count == 3) {
        out += char(group >> 10);
        out += char(group >> 2);
    }
    return out;
}

std::optional<std::string> DecodeQ(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=') {
            // A digit past the end counts as -1, like a wrong one, and either fails the whole
            // word. "=C3" gives 12 * 16 + 3 = 195.
            const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) return std::nullopt;
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Line ends count as blanks, so a header folded between two encoded words still joins them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Far above the 75 characters RFC 2047 allows a word, which some programs do not keep to.
constexpr size_t kMaxWordLength = 1024;

bool AllBlank(std::string_view text) {
    for (char c : text) {
        if (!IsBlank(c)) return false;
    }
    return true;
}

// charset and bytes mean something only when readable is true.
struct Word {
    size_t end = 0;  // just after its "?="
    bool readable = false;
    Charset charset = Charset::kUtf8;
    std::string bytes;
};

// The encoded word whose "=?" is at text[at], if one is written there. end is set whenever the
// shape of a word is there; readable tells whether it decoded.
std::optional<Word> WordAt(std::string_view whole, size_t at) {
    // Nothing past the longest word read is looked at, so that a header without blanks, "=?"
    // after "=?", is read in time linear in its length. A word holds no blank: each of its pieces
    // is checked for one.
    const std::string_view text = whole.substr(0, at + kMaxWordLength);
    const size_t charsetEnd = text.find('?', at + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd == at + 2) return std::nullopt;
    const std::string_view charsetName = text.substr(at + 2, charsetEnd - at - 2);
    for (char c : charsetName) {
        // Refusing "=" lets a stray "=?" directly before a real word fail here: in
        // "=?=?UTF-8?Q?a?=" the first charset would be "=", and the caller then finds the word at
        // index 2.
        if (IsBlank(c) || c == '=') return std::nullopt;
    }
    // The encoding must be exactly one character. The length test comes first, as it guards both
    // index reads.
    if (charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?' || IsBlank(text[charsetEnd + 1])) {
        return std::nullopt;
    }
    const char encoding = Lower(text[charsetEnd + 1]);
    const size_t textStart = charsetEnd + 3;
    // Starting after the "?" that ends the encoding matters for Q text beginning with an escape:
    // in "?Q?=C3" that "?=" is not the end of the word.
    const size_t close = text.find("?=", textStart);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view encoded = text.substr(textStart, close - textStart);
    for (char c : encoded) {
        if (IsBlank(c) || c == '?') return std::nullopt;
    }
    Word word;
    word.end = close + 2;
    const std::optional<Charset> charset = CharsetNamed(charsetName);
    std::optional<std::string> bytes;
    if (encoding == 'b') {
        bytes = DecodeBase64(encoded);
    } else if (encoding == 'q') {
        bytes = DecodeQ(encoded);
    }
    // An unknown charset, another encoding letter or undecodable text all leave readable false,
    // with end already set.
    if (charset && bytes) {
        word.readable = true;
        word.charset = *charset;
        word.bytes = std::move(*bytes);
    }
    return word;
}

}  // namespace

std::string DecodeEncodedWords(std::string_view text) {
    std::string out;
    // The decoded words not yet written: adjacent words of one charset are read together.
    std::optional<Charset> pendingCharset;
    std::string pending;
    // Must run before any other text is written, or the held words would come out after text that
    // follows them.
    auto flush = [&] {
        if (pendingCharset) out += ToUtf8(pending, *pendingCharset);
        pendingCharset.reset();
        pending.clear();
    };
    // at is the first character not yet written, search the place to look for the next "=?". They
    // part when a "=?" proves to be no word: search moves on by one, and the skipped text goes out
    // later as part of a gap.
    size_t at = 0;
    size_t search = 0;
    while (at < text.size()) {
        const size_t start = text.find("=?", search);
        if (start == std::string_view::npos) break;
        const std::optional<Word> word = WordAt(text, start);
        if (!word) {
            search = start + 1;
            continue;
        }
        const std::string_view gap = text.substr(at, start - at);
        // The gap and the word go out together as written. The flush also clears pendingCharset,
        // so blanks after this word are kept too.
        if (!word->readable) {
            flush();
            out += platform::TextAsUtf8(text.substr(at, word->end - at));
        } else {
            // Blanks are dropped only between two readable words; an empty gap counts as blank. A
            // change of charset ends the run but still drops them. With one charset, a word ending
            // in 0xC3 and the next starting with 0x96 join into "Ö".
            if (!(pendingCharset && AllBlank(gap))) {
                flush();
                out += platform::TextAsUtf8(gap);
            } else if (*pendingCharset != word->charset) {
                flush();
            }
            pendingCharset = word->charset;
            pending += word->bytes;
        }
        at = search = word->end;
    }
    flush();
    out += platform::TextAsUtf8(text.substr(std::min(at, text.size())));
    return out;
}

bool CharsetToUtf8(std::string_view bytes, std::string_view charset, std::string& text) {
    // RFC 2231 lets a value leave its charset out: it is ASCII then, and a byte outside ASCII is
    // read as one outside an encoded word is.
    if (charset.empty()) {
        text = platform::TextAsUtf8(bytes);
        return true;
    }
    const std::optional<Charset> known = CharsetNamed(charset);
    if (!known) return false;
    text = ToUtf8(bytes, *known);
    return true;
}

bool PercentDecode(std::string_view text, std::string& bytes) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        // Bytes decoded before the bad "%" stay appended.
        if (high < 0 || low < 0) return false;
        bytes += char(high * 16 + low);
        i += 2;
    }
    return true;
}

bool DecodeExtendedValue(std::string_view value, std::string& text) {
    const size_t charsetEnd = value.find('\'');
    if (charsetEnd == std::string_view::npos) return false;
    const size_t languageEnd = value.find('\'', charsetEnd + 1);
    if (languageEnd == std::string_view::npos) return false;
    std::string bytes;
    // Quotes after the second belong to the value. The local bytes keep a failed decoding away
    // from text, and the language is skipped unread.
    return PercentDecode(value.substr(languageEnd + 1), bytes) &&
           CharsetToUtf8(bytes, value.substr(0, charsetEnd), text);
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 because size() - 2 would wrap around for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v =
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += kBase64Digits[v >> 18];
        out += kBase64Digits[v >> 12 & 63];
        out += kBase64Digits[v >> 6 & 63];
        out += kBase64Digits[v & 63];
    }
    if (i < bytes.size()) {
        // One byte left gives two digits and "==", two give three digits and "=".
        const bool two = i + 1 < bytes.size();
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | (two ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
        out += kBase64Digits[v >> 18];
        out += kBase64Digits[v >> 12 & 63];
        out += two ? kBase64Digits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string EncodeWords(std::string_view utf8, size_t bytesPerWord) {
    if (bytesPerWord == 0) bytesPerWord = 1;
    std::string out;
    size_t at = 0;
    while (at < utf8.size()) {
        std::string_view piece = platform::CutAtCharBoundary(utf8.substr(at), bytesPerWord);
        // An empty piece would leave at unchanged and the loop would never end.
        if (piece.empty()) piece = utf8.substr(at, 1);
        if (!out.empty()) out += ' ';
        // The frame adds 12 characters: 42 bytes become 56 digits, a word of 68, within the 75 of
        // RFC 2047.
        out += "=?UTF-8?B?" + Base64Encode(piece) + "?=";
        at += piece.size();
    }
    return out;
}
