/*
 * Keeps an iterator's current and next positions right while the array it walks grows and shrinks.
 * The constructor registers with the array, which then reports its changes through OnInsert,
 * OnRemove and OnArrayGone. The end, a removed element and a vanished array are negative markers,
 * so a test for 1 or more picks out a real position.
 */
#include "core/containers/ArrayIterator.h"

#include <typeinfo>

#include "core/containers/ObjectList.h"
#include "core/containers/ValueArray.h"

CArrayIterator::CArrayIterator(const CDynamicArray* array, uint32_t start) : array_(array) {
    if (array_ == nullptr) {
        position_ = next_ = kArrayGone;
        return;
    }
    const std::type_info& type = typeid(*array_);
    direct_ = type == typeid(CDynamicArray) || type == typeid(CValueArray) ||
              type == typeid(CObjectList);
    array_->RegisterIterator(this);
    Seek(start);
}

CArrayIterator::~CArrayIterator() {
    if (position_ != kArrayGone) array_->UnregisterIterator(this);
}

void CArrayIterator::Seek(uint32_t index) {
    if (position_ == kArrayGone) return;
    if (index > array_->Count()) {
        position_ = kAtEnd;
    } else {
        position_ = index;
    }
    ComputeNext();
}

void CArrayIterator::OnInsert(uint32_t n, uint32_t index) {
    // ComputeNext must not run in the removed state: it would work from the negative marker and
    // lose the saved next position.
    if (position_ == kRemoved) {
        if (next_ != kAtEnd && index <= next_) next_ += n;
        return;
    }
    if (position_ >= 1 && index <= position_) position_ += n;
    ComputeNext();
}

void CArrayIterator::OnRemove(uint32_t n, uint32_t index) {
    // Held in 64 bits so that index + n cannot wrap. Removing 2 elements at 2 takes position 5 to
    // 3; removing 3 at 4 covers position 5, so next becomes 4, or the end when fewer than 4
    // elements are left.
    const int64_t count = array_->Count();
    const int64_t first = index;
    const int64_t end = first + n;  // one past the last removed
    if (position_ == kRemoved) {
        if (next_ == kAtEnd || first > next_) return;
        if (end <= next_) {
            next_ -= n;
        } else {
            next_ = first > count ? kAtEnd : first;
        }
        return;
    }
    if (position_ >= 1 && first <= position_) {
        if (end > position_) {
            // The current element went: the next Next yields what took its place.
            next_ = first > count ? kAtEnd : first;
            position_ = kRemoved;
            return;
        }
        position_ -= n;
    }
    ComputeNext();
}

void CArrayIterator::OnArrayGone() {
    position_ = next_ = kArrayGone;
    link_ = nullptr;
}
