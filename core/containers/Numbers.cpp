#include "core/containers/Numbers.h"

#include <cstdio>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void FormatInteger(int32_t value, char* buffer) {
    std::snprintf(buffer, kIntegerTextSize, "%ld", static_cast<long>(value));
}

void ParseLong(const char* text, int32_t* value) {
    if (value == nullptr) return;
    *value = 0;
    if (text == nullptr) return;
    while (IsBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Accumulated as a magnitude in 64 bits and held just past the 32-bit range once it gets
    // there, so any number of digits is read without overflow.
    constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
    int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude > kLimit) magnitude = kLimit;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX) {
        *value = INT32_MAX;
    } else {
        *value = static_cast<int32_t>(signedValue);  // -2^31 at the lowest
    }
}
