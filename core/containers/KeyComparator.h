// Comparators order the elements of a CDynamicArray. An array hands its comparator two elements
// (or an element and a search key of the caller's own form) with their lengths in bytes and acts
// on the sign of the answer: negative when the first sorts before the second, 0 when they are
// equal, positive when it sorts after.
//
// Derive from CKeyComparator to order elements some other way; override CompareToKey as well to
// let the array search by key (FindKey, KeyInsertionPoint). IsEqual and IsKeyEqual are defined
// through the virtual Compare and CompareToKey, so overriding those changes equality too.
//
// Comparators hold no state the arrays rely on and may be shared by any number of arrays on one
// thread. GetByteComparator and GetIntComparator answer one shared instance each, which lives
// until the program ends; an array using one of them does not own it.
#pragma once

#include <cstdint>

// Compares the first min(lengthA, lengthB) bytes as unsigned values. At the first difference the
// answer is the byte of a minus the byte of b; when all of them match, the shorter sorts first
// (-1, 0 or 1 by the lengths), so a proper prefix comes before the longer text.
int CompareBytes(const void* a, const void* b, uint32_t lengthA, uint32_t lengthB);

// Orders elements bytewise with CompareBytes. The default for arrays whose elements are not
// 4 bytes wide.
class CKeyComparator {
public:
    CKeyComparator() = default;
    virtual ~CKeyComparator();

    CKeyComparator(const CKeyComparator&) = delete;
    CKeyComparator& operator=(const CKeyComparator&) = delete;

    virtual int Compare(const void* a, const void* b, uint32_t lengthA, uint32_t lengthB) const;
    // Compare(...) == 0.
    virtual bool IsEqual(const void* a, const void* b, uint32_t lengthA, uint32_t lengthB) const;

    // Compares an element against a search key. This base has no key form: it reports
    // "CompareToKey not implemented" through ReportLibraryError and answers 1.
    virtual int CompareToKey(const void* element, uint32_t length, const void* key) const;
    // CompareToKey(...) == 0.
    virtual bool IsKeyEqual(const void* element, uint32_t length, const void* key) const;
};

// Orders 4-byte elements as signed 32-bit values and answers exactly -1, 0 or 1 (never their
// difference, which overflows for INT_MIN against 1). The default for 4-byte arrays.
class CIntKeyComparator : public CKeyComparator {
public:
    int Compare(const void* a, const void* b, uint32_t lengthA, uint32_t lengthB) const override;
    bool IsEqual(const void* a, const void* b, uint32_t lengthA, uint32_t lengthB) const override;
};

// Orders 4-byte elements as unsigned 32-bit values: -1, 0 or 1.
class CUnsignedKeyComparator : public CKeyComparator {
public:
    int Compare(const void* a, const void* b, uint32_t lengthA, uint32_t lengthB) const override;
};

// The shared bytewise comparator and the shared signed 4-byte comparator. Made on first use and
// never destroyed, so arrays that outlive main's locals may still use them.
CKeyComparator* GetByteComparator();
CKeyComparator* GetIntComparator();
