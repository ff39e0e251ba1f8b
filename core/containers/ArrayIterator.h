// CArrayIterator walks a CDynamicArray from front to back and stays right while the array
// changes under it, even when the array is destroyed:
//
//   CArrayIterator it(&array);           // before the first element
//   uint32_t value;
//   while (it.Next(&value)) {
//       if (Unwanted(value)) array.RemoveAt(1, it.Position());   // the walk goes on
//   }
//
// The iterator has a current position and the position the next Next moves to:
// - removing the current element leaves the iterator in a removed state whose next element is
//   the one that took the current one's place; a further removal of n at i moves that next
//   element down by n when i + n <= next, or to i (the end when i is past the count) when it was
//   among the removed;
// - n elements inserted at or before the current position (or, in the removed state, at or
//   before the next position) move it up by n, so no element is yielded twice and elements
//   inserted in front of the walk are not yielded;
// - an iterator at the end stays there whatever is inserted;
// - once the array is destroyed Next and Current answer false for good, and the iterator may
//   still be destroyed safely.
//
// An iterator registers itself with its array and must not outlive the thread that uses it.
#pragma once

#include <cstdint>

#include "core/containers/DynamicArray.h"

class CArrayIterator {
public:
    // Registers with array and seeks to start; start 0 makes the first Next yield element 1.
    // A null array gives an iterator that yields nothing.
    explicit CArrayIterator(const CDynamicArray* array, uint32_t start = 0);
    // Unregisters from the array unless the array is gone.
    ~CArrayIterator();

    CArrayIterator(const CArrayIterator&) = delete;
    CArrayIterator& operator=(const CArrayIterator&) = delete;

    // index 0: before the first element; 1..count: at that element; any larger index (also
    // 0xFFFFFFFF): at the end. Nothing once the array is gone.
    void Seek(uint32_t index);

    // Copies the current element into buffer; false when there is none (before the first, at
    // the end, after the current one was removed, or the array is gone).
    bool Current(void* buffer) const {
        if (position_ <= 0) return false;
        if (!direct_) return array_->GetAt(uint32_t(position_), buffer);
        if (position_ > int64_t(array_->count_)) return false;
        if (buffer != nullptr) array_->CopyOut(uint32_t(position_), buffer);
        return true;
    }

    // Moves on to the next element and copies it into buffer; false at the end.
    bool Next(void* buffer) {
        if (position_ == kArrayGone) return false;
        position_ = next_;
        ComputeNext();
        return Current(buffer);
    }

    // The index of the current element; 0 when there is none.
    uint32_t Position() const { return position_ > 0 ? uint32_t(position_) : 0; }

private:
    friend class CDynamicArray;

    static constexpr int64_t kAtEnd = -2;
    static constexpr int64_t kRemoved = -4;
    static constexpr int64_t kArrayGone = -6;

    void ComputeNext() {
        if (position_ == kAtEnd) {
            next_ = kAtEnd;
        } else {
            next_ = position_ + 1;
            if (next_ > int64_t(array_->Count())) next_ = kAtEnd;
        }
    }

    // Told by the array after n elements were inserted at index.
    void OnInsert(uint32_t n, uint32_t index);
    // Told by the array after n elements at index were removed (the count is already reduced).
    void OnRemove(uint32_t n, uint32_t index);
    void OnArrayGone();

    CArrayIterator* link_ = nullptr;  // the next iterator on the same array
    // Set when the array is of a library class whose GetAt is CDynamicArray's own: the iterator
    // then copies elements itself. An array of any other class is read through its GetAt.
    bool direct_ = false;
    const CDynamicArray* array_;
    int64_t position_ = 0;  // 0, 1..count, kAtEnd, kRemoved or kArrayGone
    int64_t next_ = 0;      // 1..count or kAtEnd (kArrayGone once the array is gone)
};
