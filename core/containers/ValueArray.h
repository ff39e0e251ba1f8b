// CValueArray is a CDynamicArray of small values: 4-byte record ids and numbers by default, or
// 2-byte ids. It compares with the shared comparator of its element size (signed 32-bit values
// for 4 bytes, bytes otherwise) and never keeps itself sorted.
#pragma once

#include <cstdint>

#include "core/containers/DynamicArray.h"

class CValueArray : public CDynamicArray {
public:
    // An empty array of 4-byte values.
    CValueArray();
    // An empty array of values of elementSize bytes (2 or 4) with room for n of them already
    // allocated. Throws 1 when that room cannot be had.
    CValueArray(uint32_t elementSize, uint32_t n);

    // Overwrites element index with the value at value: ReplaceAt(1, index, value).
    virtual void SetAt(uint32_t index, const void* value);
};
