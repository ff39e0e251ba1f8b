/*
 * Ranks pairs of values as -1, 0 or 1, settling null, empty and unset ones before contents are
 * compared.
 */
#include "core/containers/Compare.h"

#include "core/containers/Dates.h"
#include "core/containers/Numbers.h"

namespace {

constexpr uint32_t kSecondsPerDay = 86400;

template <class T>
int Order(T a, T b) {
    // Subtracting two truth values gives -1, 0 or 1, where a - b could overflow.
    return (a > b) - (a < b);
}

unsigned char FoldCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

int CompareInts(int32_t a, int32_t b) {
    return Order(a, b);
}

int CompareDoubles(double a, double b) {
    if (a > b) return 1;
    if (a < b) return -1;
    return 0;
}

int CompareBools(uint8_t a, uint8_t b) {
    const bool setA = a != 0;
    const bool setB = b != 0;
    if (setA == setB) return 0;
    return setA ? 1 : -1;
}

int CompareStringsNoCase(const char* a, const char* b) {
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        const unsigned char ca = FoldCase(*pa);
        const unsigned char cb = FoldCase(*pb);
        // The terminator takes part as 0, so a text sorts before a longer one that begins with it:
        // "ab" against "abc" compares 0 with 'c' and gives -1.
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

int CompareNumericStrings(const char* a, const char* b) {
    const bool emptyA = a == nullptr || *a == '\0';
    const bool emptyB = b == nullptr || *b == '\0';
    // An empty a against "5" becomes Order(false, true), which is -1.
    if (emptyA || emptyB) return Order(!emptyA, !emptyB);
    int32_t x = 0;
    int32_t y = 0;
    ParseLong(a, &x);
    ParseLong(b, &y);
    return Order(x, y);
}

int CompareDateTimes(uint32_t a, uint32_t b, bool exact) {
    if (a == b) return 0;
    // Tested before the numeric order, in which 0xFFFFFFFF would come last.
    if (a == kDateNotSet) return -1;
    if (b == kDateNotSet) return 1;
    if (exact) return Order(a, b);
    // Division leaves whole days: 86399 falls in day 0 and 86400 in day 1, so they differ though
    // one second apart.
    return Order(a / kSecondsPerDay, b / kSecondsPerDay);
}
