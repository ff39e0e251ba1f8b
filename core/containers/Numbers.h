// Integers to and from decimal text, as the record fields and forms carry them.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes FormatInteger may write, the terminator included ("-2147483648").
constexpr size_t kIntegerTextSize = 12;

// Writes the signed decimal text of value, terminated, into buffer (kIntegerTextSize bytes).
void FormatInteger(int32_t value, char* buffer);

// Reads a 32-bit integer from text: leading blanks (space, tab, line breaks, vertical tab, form
// feed), an optional sign, then decimal digits; whatever follows is ignored. A value beyond the
// 32-bit range is clamped to INT32_MIN or INT32_MAX. *value is set to 0 first and stays 0 for a
// null or empty text or one with no digits where the number should start. Nothing is done when
// value is null.
void ParseLong(const char* text, int32_t* value);
