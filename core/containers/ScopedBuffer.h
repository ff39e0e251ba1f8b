// CScopedBuffer owns a heap block of a fixed size for the length of one scope and frees it when
// the scope ends, also while an exception unwinds. The arrays hold the one element they carry
// aside during a swap, a move or a sort in one.
//
//   CScopedBuffer scratch(elementSize, true);
//   memcpy(scratch.Get(), element, elementSize);
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

class CScopedBuffer {
public:
    // Allocates size bytes (a block of size 0 is still a distinct, valid block). When memory is
    // short, failHard throws std::bad_alloc; without it the buffer is simply null.
    CScopedBuffer(size_t size, bool failHard)
        : data_(std::malloc(size != 0 ? size : 1)), size_(data_ != nullptr ? size : 0) {
        if (data_ == nullptr && failHard) throw std::bad_alloc();
    }
    ~CScopedBuffer() { std::free(data_); }

    CScopedBuffer(const CScopedBuffer&) = delete;
    CScopedBuffer& operator=(const CScopedBuffer&) = delete;

    // The block, or null when a soft allocation failed.
    void* Get() const { return data_; }
    // Bytes usable at Get(); 0 when the allocation failed.
    size_t Size() const { return size_; }

private:
    void* data_;
    size_t size_;
};
