#include "records/project/PasswordScrambler.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The whole scrambled form, 0 bytes included.
std::string Scramble(std::string_view text) {
    const size_t n = text.size();
    std::string out;
    out.reserve(n + (n + 2) / 3);
    uint8_t filler = 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = n - 1 - k;
        const uint8_t c = uint8_t(uint8_t(text[i]) + i % 3 + 1);
        out.push_back(char(c));
        if (filler == 0) {
            filler = uint8_t(c + 3);
        } else {
            // The filler moves halfway towards the byte, both read as signed bytes; the division
            // truncates toward zero, as C++ division does.
            const int difference = int(int8_t(c)) - int(int8_t(filler));
            filler = uint8_t(int(int8_t(filler)) + difference / 2);
        }
        if (k % 3 == 0) out.push_back(char(filler));
    }
    return out;
}

}  // namespace

void ScramblePassword(const char* text, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    if (text == nullptr || text[0] == '\0') return;
    const size_t n = std::strlen(text);
    if (n + (n - 1) / 3 + 2 > size) return;
    const std::string form = Scramble(std::string_view(text, n));
    std::memcpy(buffer, form.data(), form.size());
    buffer[form.size()] = '\0';
}

void UnscramblePassword(const char* scrambled, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    if (scrambled == nullptr || scrambled[0] == '\0') return;
    const size_t n = std::strlen(scrambled);
    // Every byte but the fillers at 1, 5, 9, ... comes back, plus the terminator. (The older
    // size test, n + (2 - n) / 4, let a one-byte form write two bytes into a one-byte buffer.)
    const size_t kept = n - (n + 2) / 4;
    if (kept + 1 > size) return;
    size_t k = 0;
    for (size_t j = n; j-- > 0;) {
        if (j % 4 == 1) continue;
        buffer[k] = char(uint8_t(uint8_t(scrambled[j]) - k % 3 - 1));
        ++k;
    }
    buffer[k] = '\0';
}

bool ScrambledFormHasNul(std::string_view text) {
    return Scramble(text).find('\0') != std::string::npos;
}

bool MakeStoredPassword(std::string_view text, std::string& stored) {
    if (text.size() > kPasswordLimit) return false;
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    if (ScrambledFormHasNul(lower)) return false;
    stored = std::move(lower);
    return true;
}
