// Three-way comparisons of typed values, with which the record tables order their rows by
// column. Each answers -1 when a sorts before b, 0 when they rank equal and 1 when a sorts after.
#pragma once

#include <cstdint>

// Signed 32-bit values by value.
int CompareInts(int32_t a, int32_t b);

// Doubles: 1 when a > b, -1 when a < b, else 0 (so a NaN ranks equal to everything).
int CompareDoubles(double a, double b);

// A flag byte against a flag, any non-zero byte being set: 0 when both are set or both clear,
// else 1 when a is set and -1 when it is clear.
int CompareBools(uint8_t a, uint8_t b);

// Texts without regard to ASCII letter case (A-Z rank as a-z; other bytes by their unsigned
// value). The same pointer ranks equal; a null text sorts before any other.
int CompareStringsNoCase(const char* a, const char* b);

// Decimal texts by the numbers they hold (read as ParseLong reads them). An empty (or null) text
// sorts before any non-empty one; two empty texts rank equal.
int CompareNumericStrings(const char* a, const char* b);

// Dates in seconds since 1904, unsigned. Equal dates rank equal; otherwise a date that is not
// set (0xFFFFFFFF) sorts first. With exact the seconds count; without it only the day does, so
// two times of one day rank equal.
int CompareDateTimes(uint32_t a, uint32_t b, bool exact);
