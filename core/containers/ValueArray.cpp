/*
 * Sets up a CDynamicArray for small fixed-size values and overwrites single elements through
 * ReplaceAt.
 */
#include "core/containers/ValueArray.h"

CValueArray::CValueArray() : CDynamicArray(4) {}

CValueArray::CValueArray(uint32_t elementSize, uint32_t n) : CDynamicArray(elementSize) {
    if (n != 0) Reserve(n);
}

void CValueArray::SetAt(uint32_t index, const void* value) {
    ReplaceAt(1, index, value, 0);
}
