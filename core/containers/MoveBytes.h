// MoveBytes copies count bytes from source to destination. The two blocks may overlap, and
// count may be of any size: the arrays shift their whole tail in one call.
#pragma once

#include <cstddef>
#include <cstring>

inline void MoveBytes(const void* source, void* destination, size_t count) {
    // memmove must not see null pointers, even for zero bytes.
    if (count != 0) std::memmove(destination, source, count);
}
