/*
 * Supplies the orderings that arrays sort and search by: bytewise, signed 32-bit and unsigned
 * 32-bit. The base class derives both equality tests from its virtual comparisons, so a subclass
 * that overrides a comparison gets matching equality with it.
 */
#include "core/containers/KeyComparator.h"

#include <cstring>

#include "core/containers/LibraryError.h"

namespace {

int32_t LoadInt(const void* p) {
    int32_t v;
    // Copied with memcpy because an element inside a byte block need not be aligned for a direct
    // 32-bit load.
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t LoadUnsigned(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

int CompareBytes(const void* a, const void* b, uint32_t lengthA, uint32_t lengthB) {
    const uint32_t shorter = lengthA < lengthB ? lengthA : lengthB;
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    for (uint32_t i = 0; i < shorter; ++i) {
        // Widening to int before subtracting keeps the sign right: 0x80 against 0x7F gives 1, and
        // the answer stays within -255 to 255.
        if (pa[i] != pb[i]) return int(pa[i]) - int(pb[i]);
    }
    // The lengths may differ by more than an int holds; only the sign matters.
    return lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0);
}

CKeyComparator::~CKeyComparator() = default;

int CKeyComparator::Compare(const void* a, const void* b, uint32_t lengthA,
                            uint32_t lengthB) const {
    return CompareBytes(a, b, lengthA, lengthB);
}

bool CKeyComparator::IsEqual(const void* a, const void* b, uint32_t lengthA,
                             uint32_t lengthB) const {
    return Compare(a, b, lengthA, lengthB) == 0;
}

// The answer 1 is non-zero, so IsKeyEqual reports no match for a comparator without a key form.
int CKeyComparator::CompareToKey(const void*, uint32_t, const void*) const {
    ReportLibraryError("CompareToKey not implemented");
    return 1;
}

bool CKeyComparator::IsKeyEqual(const void* element, uint32_t length, const void* key) const {
    return CompareToKey(element, length, key) == 0;
}

int CIntKeyComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
    const int32_t x = LoadInt(a);
    const int32_t y = LoadInt(b);
    // Each test counts as 0 or 1, so 3 against 7 gives 0 - 1 = -1.
    return (x > y) - (x < y);
}

bool CIntKeyComparator::IsEqual(const void* a, const void* b, uint32_t, uint32_t) const {
    return LoadInt(a) == LoadInt(b);
}

// Differs from the signed order once the top bit is set: 0xFFFFFFFF sorts after 1 here, but before
// it as -1 there.
int CUnsignedKeyComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
    const uint32_t x = LoadUnsigned(a);
    const uint32_t y = LoadUnsigned(b);
    return (x > y) - (x < y);
}

CKeyComparator* GetByteComparator() {
    // Deliberately never deleted: arrays with static storage may compare during exit.
    static CKeyComparator* const shared = new CKeyComparator;
    return shared;
}

CKeyComparator* GetIntComparator() {
    static CKeyComparator* const shared = new CIntKeyComparator;
    return shared;
}
