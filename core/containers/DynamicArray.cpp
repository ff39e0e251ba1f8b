/*
 * Keeps fixed-size elements as raw bytes in one heap block, addressed by indexes that start at 1,
 * with 0 as the answer for "not found". Insertions and removals resize through AddCount, shift the
 * tail with ShiftBlock and then tell the registered iterators. The sorted_ flag steers the
 * searches: Find and FindKey take the binary search when it is set and the linear one otherwise,
 * so code that may disturb the order has to clear it. ChooseComparator picks an inline comparison
 * where the comparator's exact class allows one, and searches and Sort branch on that choice. With
 * keepSorted_ set, InsertAt chooses the position itself, and Swap and Move do nothing.
 */
#include "core/containers/DynamicArray.h"

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "core/containers/ArrayIterator.h"
#include "core/containers/LibraryError.h"
#include "core/containers/MoveBytes.h"
#include "core/containers/ScopedBuffer.h"

namespace {

// Inline forms of the library's comparators. Each gives the same answers as the class it stands
// for, so an array compares the same way whichever path it takes.
struct IntOrder {
    // The two comparisons give -1, 0 or 1 without the overflow a subtraction could have, as with
    // 2147483647 against -1. memcpy reads the words at any alignment.
    int operator()(const void* a, const void* b) const {
        int32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return (x > y) - (x < y);
    }
};

// The same bits can order differently here: 0xFFFFFFFF comes after 1, while IntOrder reads it as
// -1 and puts it first.
struct UnsignedOrder {
    int operator()(const void* a, const void* b) const {
        uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return (x > y) - (x < y);
    }
};

struct ByteOrder {
    uint32_t lengthA;
    uint32_t lengthB;
    int operator()(const void* a, const void* b) const {
        return CompareBytes(a, b, lengthA, lengthB);
    }
};

struct ComparatorOrder {
    const CKeyComparator* comparator;
    uint32_t lengthA;
    uint32_t lengthB;
    int operator()(const void* a, const void* b) const {
        return comparator->Compare(a, b, lengthA, lengthB);
    }
};

// Compares an element against a fixed search target (an element or a key).
template <class Order>
struct AgainstElement {
    // The array's element is the left operand, so lengthA must be the element size and lengthB the
    // target's length. A positive answer means the element stands after the target, which sends
    // SearchLoop to the lower half.
    Order order;
    const void* sought;
    int operator()(const void* element) const { return order(element, sought); }
};

// CompareToKey has to follow the same sign rule as AgainstElement: positive when the element
// stands after the key.
struct AgainstKey {
    const CKeyComparator* comparator;
    uint32_t length;
    const void* key;
    int operator()(const void* element) const {
        return comparator->CompareToKey(element, length, key);
    }
};

template <class Word>
Word LoadWord(const void* p) {
    Word value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Comparing the offset with the size avoids computing an end address that could wrap. For a block
// at 1000 of 40 bytes, 1039 is inside and 1040 is not. Only the address p itself is tested, not
// the bytes after it.
bool PointsInto(const void* p, const void* block, size_t bytes) {
    const auto address = reinterpret_cast<uintptr_t>(p);
    const auto start = reinterpret_cast<uintptr_t>(block);
    return block != nullptr && address >= start && address - start < bytes;
}

}  // namespace

// A size of 0 becomes 1, since later code divides by elementSize_. A comparator passed in belongs
// to the array from here on and is deleted with it; null selects a shared default.
CDynamicArray::CDynamicArray(uint32_t elementSize, CKeyComparator* comparator, bool keepSorted)
    : elementSize_(elementSize != 0 ? elementSize : 1), keepSorted_(keepSorted) {
    ChooseComparator(comparator);
}

// Takes over the block, which must come from malloc or its kin because it is later passed to
// realloc and free. Bytes that do not fill a whole element stay as spare capacity: 10 bytes of
// 4-byte elements make 2 elements. The sorted argument is taken on trust, and a wrong true would
// mislead the binary searches.
CDynamicArray::CDynamicArray(uint32_t elementSize, void* block, size_t bytes,
                             CKeyComparator* comparator, bool sorted, bool keepSorted)
    : elementSize_(elementSize != 0 ? elementSize : 1), sorted_(sorted), keepSorted_(keepSorted) {
    ChooseComparator(comparator);
    data_ = static_cast<unsigned char*>(block);
    capacity_ = block != nullptr ? bytes : 0;
    const size_t count = capacity_ / elementSize_;
    count_ = count > kMaxCount ? kMaxCount : uint32_t(count);
}

CDynamicArray::~CDynamicArray() {
    for (CArrayIterator* it = iterators_; it != nullptr;) {
        // The next link is read before the call, so the walk does not depend on what OnArrayGone
        // does to the iterator.
        CArrayIterator* following = it->link_;
        it->OnArrayGone();
        it = following;
    }
    iterators_ = nullptr;
    if (ownsComparator_) delete comparator_;
    std::free(data_);
}

// The block is consumed on either outcome: a locked array frees it and answers false. Iterators
// see the change as a removal of the old elements followed by an insertion of the new ones.
bool CDynamicArray::AdoptBlock(uint32_t elementSize, void* block, size_t bytes) {
    if (lockCount_ != 0) {
        ReportLibraryError("Can't remove from a locked Array");
        std::free(block);
        return false;
    }
    if (count_ != 0) NotifyRemove(count_, 1);
    std::free(data_);
    elementSize_ = elementSize != 0 ? elementSize : 1;
    // An owned comparator is kept and passed back in. A shared default is chosen afresh, because
    // the element size that decided it may have changed.
    ChooseComparator(ownsComparator_ ? comparator_ : nullptr);
    data_ = static_cast<unsigned char*>(block);
    capacity_ = block != nullptr ? bytes : 0;
    const size_t count = capacity_ / elementSize_;
    count_ = count > kMaxCount ? kMaxCount : uint32_t(count);
    // Nothing is known about the order of the new bytes. With keepSorted_ set, the next insertion
    // sorts them first.
    sorted_ = false;
    if (count_ != 0) NotifyInsert(count_, 1);
    return true;
}

// Leaves any previous comparator alone without deleting it, which lets AdoptBlock pass the owned
// one in again. elementSize_ must already be set, as it decides both the default and the inline
// form.
void CDynamicArray::ChooseComparator(CKeyComparator* comparator) {
    if (comparator == nullptr) {
        comparator_ = elementSize_ == 4 ? GetIntComparator() : GetByteComparator();
        ownsComparator_ = false;
    } else {
        comparator_ = comparator;
        ownsComparator_ = true;
    }
    // Only the exact library classes are inlined: a derived class may answer differently.
    const std::type_info& type = typeid(*comparator_);
    // The word forms also require 4-byte elements because they read exactly 4 bytes; at any other
    // size the integer comparators are called through the object.
    if (type == typeid(CKeyComparator)) {
        inline_ = InlineCompare::Bytes;
    } else if (type == typeid(CIntKeyComparator) && elementSize_ == 4) {
        inline_ = InlineCompare::Int;
    } else if (type == typeid(CUnsignedKeyComparator) && elementSize_ == 4) {
        inline_ = InlineCompare::Unsigned;
    } else {
        inline_ = InlineCompare::None;
    }
}

// ---- Element access

void CDynamicArray::CopyIn(uint32_t index, const void* source, uint32_t length) {
    // Writes only length bytes, so a shorter source leaves the rest of the element as it was,
    // whereas FillNew clears it. MoveBytes takes the source first, the reverse of memcpy.
    void* element = ElementPtr(index);
    if (length == 4 && elementSize_ == 4) {
        uint32_t word;
        std::memcpy(&word, source, 4);
        std::memcpy(element, &word, 4);
    } else {
        MoveBytes(source, element, length);
    }
}

void CDynamicArray::CopyElement(uint32_t from, uint32_t to) {
    CopyIn(to, ElementPtr(from), elementSize_);
}

// length works both ways: it brings the room in the buffer and returns the bytes that apply. For
// 8-byte elements, 20 comes back as 8 and 5 stays 5. A null buffer asks for the size alone.
bool CDynamicArray::GetAtBounded(uint32_t index, void* buffer, uint32_t* length) const {
    if (!IsValidIndex(index)) return false;
    uint32_t wanted = length != nullptr ? *length : elementSize_;
    if (wanted > elementSize_) wanted = elementSize_;
    if (buffer != nullptr) MoveBytes(ElementPtr(index), buffer, wanted);
    if (length != nullptr) *length = wanted;
    return true;
}

bool CDynamicArray::GetAt(uint32_t index, void* buffer) const {
    if (!IsValidIndex(index)) return false;
    if (buffer != nullptr) CopyOut(index, buffer);
    return true;
}

// ---- Memory

void CDynamicArray::SetCapacity(size_t bytes) {
    // A request below what the elements occupy is raised to that amount, so no call can cut off
    // live elements.
    const size_t inUse = size_t(count_) * elementSize_;
    if (bytes < inUse) bytes = inUse;
    if (bytes == capacity_) return;
    // Zero is handled apart because what realloc does with a size of 0 varies between C libraries.
    if (bytes == 0) {
        std::free(data_);
        data_ = nullptr;
        capacity_ = 0;
        return;
    }
    void* block = std::realloc(data_, bytes);
    if (block == nullptr) throw 1;  // realloc left the old block in place
    data_ = static_cast<unsigned char*>(block);
    capacity_ = bytes;
}

// Changes the count and, if needed, the room; it neither moves nor clears elements. count_ is
// stored last, so a throw leaves the array as it was. A negative delta keeps the block at its
// size, ready for reuse.
void CDynamicArray::AddCount(int64_t delta) {
    const int64_t count = int64_t(count_) + delta;
    if (count < 0 || count > int64_t(kMaxCount)) throw 1;
    // At most 2^31 elements of under 2^32 bytes: the product fits in 64 bits.
    const size_t needed = size_t(count) * elementSize_;
    if (needed > capacity_) {
        // Doubling keeps appends amortised constant; should the larger block be refused, the
        // exact size may still be had.
        size_t roomy = capacity_ * 2;
        // Small arrays start with room for 4 elements. With 4-byte elements the first append asks
        // for 16 bytes and the fifth for 32, while adding 100 elements to an empty array takes
        // exactly 400.
        if (roomy < size_t(4) * elementSize_) roomy = size_t(4) * elementSize_;
        if (roomy > needed) {
            try {
                SetCapacity(roomy);
            } catch (int) {
                SetCapacity(needed);
            }
        } else {
            SetCapacity(needed);
        }
    }
    count_ = uint32_t(count);
}

// n counts elements beyond the present ones. The capacity is set to exactly that total, so it can
// also shrink: 10 elements with room for 16 and a Reserve(2) end up with room for 12.
void CDynamicArray::Reserve(size_t n) {
    if (n > size_t(kMaxCount) - count_) throw 1;
    SetCapacity((size_t(count_) + n) * elementSize_);
}

// The pointer is null for an empty array and holds only until the block is next resized or
// replaced.
void* CDynamicArray::CompactData() {
    SetCapacity(size_t(count_) * elementSize_);
    return data_;
}

void CDynamicArray::ShiftBlock(uint32_t first, uint32_t last, int64_t shift) {
    // first and last are both included, and the caller must already have made room at the target.
    // Shifting 3..5 by 2 lands on 5..7; the ranges may overlap, so this needs a move rather than a
    // plain copy.
    if (last < first) return;
    MoveBytes(ElementPtr(first), ElementPtr(uint32_t(int64_t(first) + shift)),
              size_t(last - first + 1) * elementSize_);
}

// Writes n copies of one source and clears the tail of each element when length is short; a null
// source gives zeroed elements. It uses memcpy, so the source must lie outside the slots being
// filled, which InsertAt ensures.
void CDynamicArray::FillNew(uint32_t n, uint32_t index, const void* source, uint32_t length) {
    if (source == nullptr) {
        std::memset(ElementPtr(index), 0, size_t(n) * elementSize_);
        return;
    }
    if (elementSize_ == 4 && length == 4) {
        uint32_t word;
        std::memcpy(&word, source, 4);
        auto* element = static_cast<unsigned char*>(ElementPtr(index));
        for (uint32_t i = 0; i < n; ++i, element += 4) std::memcpy(element, &word, 4);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        auto* element = static_cast<unsigned char*>(ElementPtr(index + i));
        std::memcpy(element, source, length);
        if (length < elementSize_) std::memset(element + length, 0, elementSize_ - length);
    }
}

// ---- Changes

uint32_t CDynamicArray::InsertAt(uint32_t n, uint32_t index, const void* source, uint32_t length) {
    if (n < 1) return 0;
    if (lockCount_ != 0) {
        ReportLibraryError("Can't insert into a locked Array");
        return 0;
    }
    if (length == 0 || length > elementSize_) length = elementSize_;
    if (PointsInto(source, data_, capacity_)) {
        // Growing may move the block: a source inside it is carried aside first.
        CScopedBuffer copy(length, true);
        std::memcpy(copy.Get(), source, length);
        // The copy lies outside the block, so the second call goes past this branch. Naming the
        // class runs this same function even where a derived class overrides it.
        return CDynamicArray::InsertAt(n, index, copy.Get(), length);
    }
    if (keepSorted_) {
        // Without a source there is nothing to compare, so no ordered position can be found.
        if (source == nullptr) return 0;
        // An adopted block that is not yet in order is put in order before the binary search.
        if (!sorted_) {
            CDynamicArray::Sort();
            // Sort returns early for 0 or 1 elements without setting the flag. Left false,
            // InsertionPoint would answer kEndIndex instead of comparing with the single element.
            sorted_ = true;
        }
        index = InsertionPoint(source, length);
    }
    // Positions outside the array are brought to its ends: with 5 elements, 9 becomes 6 and 0
    // becomes 1.
    if (index > count_) index = count_ + 1;
    if (index == 0) index = 1;

    const uint32_t oldCount = count_;
    // Room comes first: a throw here happens before any element has moved, and the shift below
    // needs the larger block.
    AddCount(n);
    if (index <= oldCount) ShiftBlock(index, oldCount, n);
    // An insertion at a position the caller chose may break the order, so only a self-sorting
    // array keeps the flag.
    sorted_ = keepSorted_;
    FillNew(n, index, source, length);
    NotifyInsert(n, index);
    return index;
}

void CDynamicArray::RemoveAt(uint32_t n, uint32_t index) {
    if (n < 1) return;
    if (lockCount_ != 0) {
        ReportLibraryError("Can't remove from a locked Array");
        return;
    }
    if (!IsValidIndex(index)) return;
    // The sum is taken in 64 bits so that a huge n cannot wrap. With 10 elements, removing 5 from
    // index 8 is cut to 3.
    if (uint64_t(index) + n > uint64_t(count_) + 1) n = count_ - index + 1;
    // Closes the gap by moving the tail down. Removing 2 of 10 at index 3 moves 5..10 to 3..8;
    // when the removal reaches the end there is no tail to move. Order survives, so sorted_ stays
    // as it is.
    if (uint64_t(index) + n <= count_) ShiftBlock(index + n, count_, -int64_t(n));
    AddCount(-int64_t(n));
    NotifyRemove(n, index);
}

void CDynamicArray::ReplaceAt(uint32_t n, uint32_t index, const void* source, uint32_t length) {
    if (n == 0 || !IsValidIndex(index) || source == nullptr) return;
    if (length == 0 || length > elementSize_) length = elementSize_;
    const uint32_t last = uint64_t(index) + n - 1 > count_ ? count_ : index + n - 1;
    if (keepSorted_) {
        if (PointsInto(source, data_, capacity_)) {
            // The removal below shifts what the source points at.
            CScopedBuffer copy(length, true);
            std::memcpy(copy.Get(), source, length);
            CDynamicArray::ReplaceAt(n, index, copy.Get(), length);
            return;
        }
        // The clipped count is used for both steps, so the array keeps its length even when n ran
        // past the end. InsertAt ignores the index here and places the new elements by value;
        // iterators are told of a removal and an insertion.
        const uint32_t replaced = last - index + 1;
        RemoveAt(replaced, index);
        InsertAt(replaced, index, source, length);
        return;
    }
    for (uint32_t i = index; i <= last; ++i) CopyIn(i, source, length);
    // The new values may not fit between their neighbours, so later lookups must go back to the
    // linear search.
    sorted_ = false;
}

void CDynamicArray::SwapElements(uint32_t i, uint32_t j, void* scratch) {
    CopyOut(i, scratch);
    CopyElement(j, i);
    CopyIn(j, scratch, elementSize_);
}

// Moving 2 to 5 shifts 3..5 down one place, and moving 5 to 2 shifts 2..4 up one. The moved
// element waits in scratch, which must hold elementSize_ bytes, because the shift overwrites its
// slot.
void CDynamicArray::MoveElement(uint32_t from, uint32_t to, void* scratch) {
    CopyOut(from, scratch);
    if (to > from) {
        ShiftBlock(from + 1, to, -1);
    } else {
        ShiftBlock(to, from - 1, 1);
    }
    CopyIn(to, scratch, elementSize_);
}

void CDynamicArray::Swap(uint32_t i, uint32_t j) {
    if (keepSorted_ || !IsValidIndex(i) || !IsValidIndex(j)) return;
    CScopedBuffer scratch(elementSize_, true);
    SwapElements(i, j, scratch.Get());
    sorted_ = false;
}

void CDynamicArray::Move(uint32_t from, uint32_t to) {
    // A move onto itself leaves before sorted_ is cleared, so it costs the array nothing.
    if (keepSorted_ || !IsValidIndex(from) || !IsValidIndex(to) || from == to) return;
    CScopedBuffer scratch(elementSize_, true);
    MoveElement(from, to, scratch.Get());
    sorted_ = false;
}

// Removes one match at most; further equal elements stay.
void CDynamicArray::FindAndRemove(const void* element, uint32_t length) {
    if (const uint32_t index = Find(element, length)) RemoveAt(1, index);
}

// ---- Searches

// The binary search of the ordered searches. compare(element) answers how element stands against
// the target. For a lookup the answer is the index of an equal element or 0; for an insertion
// point it is where the target keeps the order, in front of an equal element.
template <class Compare>
uint32_t CDynamicArray::SearchLoop(const Compare& compare, bool forInsertion) const {
    // Signed 64-bit bounds let high drop to 0 and keep low + high from overflowing.
    int64_t low = 1;
    int64_t high = count_;
    int64_t mid = 1;
    int r = 0;
    while (high >= low) {
        mid = (low + high) / 2;
        r = compare(ElementPtr(uint32_t(mid)));
        if (r == 0) break;
        if (r > 0) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    // The last probe lies next to the gap. In 10, 20, 30 a search for 25 ends at index 3 with 30
    // greater, giving 3; a search for 35 ends there with 30 smaller, giving 4.
    if (forInsertion) return uint32_t(r < 0 ? mid + 1 : mid);
    // r is still 0 when the array is empty and nothing was compared, hence the test of count_.
    return r == 0 && count_ != 0 ? uint32_t(mid) : 0;
}

// SearchLoop for 4-byte elements ordered as Word (int32_t or uint32_t): the same probes and the
// same answers, written so that the compiler can pick the next half without a branch.
template <class Word>
uint32_t CDynamicArray::SearchWords(Word sought, bool forInsertion) const {
    const unsigned char* words = data_;
    int64_t low = 1;
    int64_t high = count_;
    int64_t mid = 1;
    bool less = false;
    while (high >= low) {
        mid = (low + high) >> 1;
        Word value;
        std::memcpy(&value, words + (mid - 1) * 4, 4);
        if (value == sought) return uint32_t(mid);
        // A random probe goes either way; masks instead of branches avoid a mispredicted
        // branch at every step.
        less = value < sought;
        // The mask is all ones when the value is less and 0 otherwise, so just one bound changes.
        // With low 1, high 3 and mid 2, less adds 2 to low, making it 3, and leaves high;
        // otherwise high drops to 1.
        const int64_t lessMask = -int64_t(less);
        low += (mid + 1 - low) & lessMask;
        high += (mid - 1 - high) & ~lessMask;
    }
    if (!forInsertion) return 0;
    return uint32_t(less ? mid + 1 : mid);
}

// The binary search for an element, through the inline form of the comparator when there is one.
uint32_t CDynamicArray::SearchElement(const void* element, uint32_t length,
                                      bool forInsertion) const {
    if (length == 0 || length > elementSize_) length = elementSize_;
    LockScope lock(*this);
    switch (inline_) {
        case InlineCompare::Int:
            // The word forms read 4 bytes whatever length says, so the caller's element must have
            // that many.
            return SearchWords(LoadWord<int32_t>(element), forInsertion);
        case InlineCompare::Unsigned:
            return SearchWords(LoadWord<uint32_t>(element), forInsertion);
        case InlineCompare::Bytes:
            return SearchLoop(AgainstElement<ByteOrder>{{elementSize_, length}, element},
                              forInsertion);
        case InlineCompare::None:
            break;
    }
    return SearchLoop(
        AgainstElement<ComparatorOrder>{{comparator_, elementSize_, length}, element},
        forInsertion);
}

// Does not look at sorted_ itself; on an array out of order it may miss an element that is there.
// Find makes that check.
uint32_t CDynamicArray::BinaryFind(const void* element, uint32_t length) const {
    if (count_ == 0) return 0;
    return SearchElement(element, length, false);
}

uint32_t CDynamicArray::BinaryFindKey(const void* key) const {
    if (count_ == 0) return 0;
    LockScope lock(*this);
    return SearchLoop(AgainstKey{comparator_, elementSize_, key}, false);
}

uint32_t CDynamicArray::LinearFind(const void* element, uint32_t length) const {
    if (length == 0 || length > elementSize_) length = elementSize_;
    LockScope lock(*this);
    // Signed and unsigned words are equal exactly when their bits are, so one loop serves both.
    if (inline_ == InlineCompare::Int || inline_ == InlineCompare::Unsigned) {
        uint32_t sought;
        std::memcpy(&sought, element, 4);
        for (uint32_t i = 1; i <= count_; ++i) {
            uint32_t value;
            std::memcpy(&value, ElementPtr(i), 4);
            if (value == sought) return i;
        }
        return 0;
    }
    if (inline_ == InlineCompare::Bytes) {
        for (uint32_t i = 1; i <= count_; ++i) {
            // The target stands on the left here, the opposite of the binary search, so the
            // lengths change places as well.
            if (CompareBytes(element, ElementPtr(i), length, elementSize_) == 0) return i;
        }
        return 0;
    }
    for (uint32_t i = 1; i <= count_; ++i) {
        if (comparator_->IsEqual(element, ElementPtr(i), length, elementSize_)) return i;
    }
    return 0;
}

uint32_t CDynamicArray::LinearFindKey(const void* key) const {
    LockScope lock(*this);
    for (uint32_t i = 1; i <= count_; ++i) {
        if (comparator_->IsKeyEqual(ElementPtr(i), elementSize_, key)) return i;
    }
    return 0;
}

// With duplicates the two paths can answer differently: for 4, 4, 4 the binary search gives index
// 2 and the linear one gives 1.
uint32_t CDynamicArray::Find(const void* element, uint32_t length) const {
    if (count_ == 0) return 0;
    return sorted_ ? BinaryFind(element, length) : LinearFind(element, length);
}

uint32_t CDynamicArray::FindKey(const void* key) const {
    if (count_ == 0) return 0;
    return sorted_ ? BinaryFindKey(key) : LinearFindKey(key);
}

uint32_t CDynamicArray::InsertionPoint(const void* element, uint32_t length) const {
    if (!sorted_) return kEndIndex;
    if (count_ == 0) return 1;
    return SearchElement(element, length, true);
}

uint32_t CDynamicArray::KeyInsertionPoint(const void* key) const {
    if (!sorted_) return kEndIndex;
    if (count_ == 0) return 1;
    LockScope lock(*this);
    return SearchLoop(AgainstKey{comparator_, elementSize_, key}, true);
}

// ---- Sort

// Shell sort with the gaps 1, 4, 13, 40, ... (each 3h + 1), the largest below a ninth of the
// count; compare(a, b) orders two elements.
template <class Compare>
void CDynamicArray::ShellSortElements(const Compare& compare, void* scratch) {
    // For 100 elements count_ / 9 is 11, so h climbs 1, 4, 13. Integer division then walks it back
    // through 4 and 1, and to 0, which ends the outer loop.
    uint32_t h = 1;
    while (h < count_ / 9) h = 3 * h + 1;
    for (; h >= 1; h /= 3) {
        for (uint32_t i = h + 1; i <= count_; ++i) {
            CopyOut(i, scratch);
            int64_t j = int64_t(i) - h;
            // The strict test stops at an equal element, and the signed j can fall below 1 to end
            // the shift at the front.
            while (j >= 1 && compare(scratch, ElementPtr(uint32_t(j))) < 0) {
                CopyElement(uint32_t(j), uint32_t(j + h));
                j -= h;
            }
            CopyIn(uint32_t(j + h), scratch, elementSize_);
        }
    }
}

void CDynamicArray::Sort() {
    // An array already marked sorted is not examined again, so a flag wrongly left set would make
    // this a no-op.
    if (sorted_ || count_ <= 1) return;
    CScopedBuffer scratch(elementSize_, true);
    {
        LockScope lock(*this);
        switch (inline_) {
            case InlineCompare::Int:
                ShellSortElements(IntOrder{}, scratch.Get());
                break;
            case InlineCompare::Unsigned:
                ShellSortElements(UnsignedOrder{}, scratch.Get());
                break;
            case InlineCompare::Bytes:
                ShellSortElements(ByteOrder{elementSize_, elementSize_}, scratch.Get());
                break;
            case InlineCompare::None:
                ShellSortElements(ComparatorOrder{comparator_, elementSize_, elementSize_},
                                  scratch.Get());
                break;
        }
    }
    // Set only after the whole sort has finished, so an exception from a comparator leaves the
    // array marked unsorted. Iterators are not told about the new order.
    sorted_ = true;
}

// ---- Iterators

void CDynamicArray::RegisterIterator(CArrayIterator* iterator) const {
    // The list runs through the iterators' own link_ fields, so an iterator can be in one array's
    // list at a time.
    iterator->link_ = iterators_;
    iterators_ = iterator;
}

void CDynamicArray::UnregisterIterator(CArrayIterator* iterator) const {
    // Walking by the address of each link lets the first entry be unhooked like the others; an
    // iterator that is not in the list changes nothing.
    for (CArrayIterator** link = &iterators_; *link != nullptr; link = &(*link)->link_) {
        if (*link == iterator) {
            *link = iterator->link_;
            iterator->link_ = nullptr;
            return;
        }
    }
}

void CDynamicArray::NotifyInsert(uint32_t n, uint32_t index) {
    // link_ is read after the call, so OnInsert must not unregister its iterator: that clears
    // link_ and would end the walk early. NotifyRemove has the same rule for OnRemove.
    for (CArrayIterator* it = iterators_; it != nullptr; it = it->link_) it->OnInsert(n, index);
}

void CDynamicArray::NotifyRemove(uint32_t n, uint32_t index) {
    for (CArrayIterator* it = iterators_; it != nullptr; it = it->link_) it->OnRemove(n, index);
}
