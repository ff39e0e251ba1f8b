// CDynamicArray is a growable array of fixed-size elements, the container beneath every list of
// ids, records, strings and fixed records in both programs.
//
// Indexes count from 1; index 0 names no element. kEndIndex (0x7FFFFFFF) means the end: where an
// existing element is addressed (GetAt, RemoveAt, ReplaceAt, Swap, Move) it stands for the last
// one, and InsertAt appends for it or for any index beyond the count. Invalid indexes never fail
// loudly: reads answer false and writes, removals, swaps and moves do nothing.
//
// Elements are compared through a CKeyComparator. The array remembers whether its elements are
// known to be in comparator order (the sorted flag) and searches binary only while they are. A
// keep-sorted array puts every inserted element at its sorted place and ignores the caller's
// index; Swap and Move do nothing on it.
//
// Live CArrayIterator objects on the array are told of every insertion and removal and of the
// array's destruction, so a walk may change the array it walks.
//
// Comparator code must not change the array it is comparing for: while a search or a sort runs
// the array is locked, and InsertAt and RemoveAt refuse with "Can't insert into a locked Array"
// or "Can't remove from a locked Array" (through ReportLibraryError).
//
// Memory: the element block grows geometrically, removals never reallocate it, and Reserve and
// CompactData size it exactly. When the block cannot grow (memory exhausted, or more elements than
// an index can address) the operation throws the plain integer 1 and the array is unchanged.
//
// Not thread-safe: one thread uses each array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/KeyComparator.h"

class CArrayIterator;

class CDynamicArray {
public:
    // The index that stands for the end of the array.
    static constexpr uint32_t kEndIndex = 0x7FFFFFFF;
    // The most elements an array holds: every element must have an index below kEndIndex + 1.
    static constexpr uint32_t kMaxCount = 0x7FFFFFFF;

    // An empty array (which counts as sorted) of elements of elementSize bytes (at least 1).
    // A null comparator selects the shared GetIntComparator for 4-byte elements and the shared
    // GetByteComparator for any other size; a comparator given here is owned and deleted with
    // the array.
    explicit CDynamicArray(uint32_t elementSize, CKeyComparator* comparator = nullptr,
                           bool keepSorted = false);

    // Adopts block, which holds bytes bytes allocated with malloc (null when bytes is 0): the
    // count is bytes / elementSize, and the array frees the block. sorted says whether the
    // elements are already in comparator order.
    CDynamicArray(uint32_t elementSize, void* block, size_t bytes, CKeyComparator* comparator,
                  bool sorted, bool keepSorted);

    // Frees the block and an owned comparator; every live iterator turns to the array-gone state.
    virtual ~CDynamicArray();

    CDynamicArray(const CDynamicArray&) = delete;
    CDynamicArray& operator=(const CDynamicArray&) = delete;

    uint32_t Count() const { return count_; }
    uint32_t ElementSize() const { return elementSize_; }
    // Bytes allocated for the element block.
    size_t Capacity() const { return capacity_; }
    bool IsSorted() const { return sorted_; }
    bool KeepsSorted() const { return keepSorted_; }
    CKeyComparator* Comparator() const { return comparator_; }

    // Replaces kEndIndex by the count, then answers whether index lies in 1..count.
    bool IsValidIndex(uint32_t& index) const {
        if (index == kEndIndex) index = count_;
        return index != 0 && index <= count_;
    }

    // Every operation below that takes an element also takes its length in bytes; 0 means the
    // element size, and a larger length is taken as the element size.

    // Copies min(*length, element size) bytes of element index into buffer and stores the number
    // copied in *length. False (nothing copied) for an invalid index.
    virtual bool GetAtBounded(uint32_t index, void* buffer, uint32_t* length) const;
    // Copies element index into buffer; false for an invalid index.
    virtual bool GetAt(uint32_t index, void* buffer) const;

    // Index of an element equal to element, 0 when none. Binary while the sorted flag is set (any
    // one of several equal elements may be found), else the first equal one.
    virtual uint32_t Find(const void* element, uint32_t length = 0) const;
    // As Find, with the comparator's CompareToKey against a key of the comparator's own form.
    virtual uint32_t FindKey(const void* key) const;
    // Where element keeps the order: kEndIndex while the sorted flag is clear, 1 for an empty
    // sorted array; an element equal to one present goes in front of it.
    virtual uint32_t InsertionPoint(const void* element, uint32_t length = 0) const;
    // As InsertionPoint, by key.
    virtual uint32_t KeyInsertionPoint(const void* key) const;

    // Inserts n copies of the element at source before index (index 0 inserts at 1; beyond the
    // count, or kEndIndex, appends) and answers the index of the first copy, or 0 when nothing
    // was inserted (n is 0, or the array is locked). Bytes of an element the source does not
    // cover are zero; with a null source the new elements are all zero. A keep-sorted array
    // places the copies at their sorted place and needs a source. The source may lie inside the
    // array itself. Sets the sorted flag to the keep-sorted flag.
    virtual uint32_t InsertAt(uint32_t n, uint32_t index, const void* source,
                              uint32_t length = 0);
    // Removes n elements from index on, stopping at the last one. Nothing for an invalid index or
    // while locked. Leaves the sorted flag and the block's size as they are.
    virtual void RemoveAt(uint32_t n, uint32_t index);
    // Copies the element at source over elements index .. index + n - 1 (stopping at the last)
    // and clears the sorted flag. A keep-sorted array instead removes those elements and inserts
    // as many copies at the sorted place. Nothing for an invalid index or n = 0.
    virtual void ReplaceAt(uint32_t n, uint32_t index, const void* source, uint32_t length = 0);
    // Exchanges two elements and clears the sorted flag; nothing on a keep-sorted array or for an
    // invalid index.
    virtual void Swap(uint32_t i, uint32_t j);
    // Takes element from out and puts it back at to, the elements between closing up; clears the
    // sorted flag. Nothing on a keep-sorted array, for an invalid index or when from == to.
    virtual void Move(uint32_t from, uint32_t to);
    // Removes the element that Find answers, if any.
    virtual void FindAndRemove(const void* element, uint32_t length = 0);
    // Sizes the block for exactly the count plus n elements (which may shrink it).
    virtual void Reserve(size_t n);
    // Shell-sorts through the comparator and sets the sorted flag; nothing while it is set.
    virtual void Sort();

    // Address of element index, unchecked (valid only for 1..count until the array changes).
    void* ElementPtr(uint32_t index) const {
        return data_ + size_t(index - 1) * elementSize_;
    }

    // Raise and lower the lock count; while it is non-zero InsertAt and RemoveAt are refused.
    void Lock() { ++lockCount_; }
    void Unlock() {
        if (lockCount_ != 0) --lockCount_;
    }

    // Shrinks the block to exactly the elements held and answers it (the array keeps owning it).
    void* CompactData();

    // The searches beneath Find and FindKey, usable whatever the sorted flag says. Each answers
    // 0 when nothing matches.
    uint32_t LinearFind(const void* element, uint32_t length) const;
    uint32_t LinearFindKey(const void* key) const;
    uint32_t BinaryFind(const void* element, uint32_t length) const;
    uint32_t BinaryFindKey(const void* key) const;

protected:
    // Element copies between the block and the outside; 4-byte elements move as one word.
    void CopyOut(uint32_t index, void* buffer) const {
        const void* element = ElementPtr(index);
        if (elementSize_ == 4) {
            uint32_t word;
            std::memcpy(&word, element, 4);
            std::memcpy(buffer, &word, 4);
        } else {
            std::memmove(buffer, element, elementSize_);
        }
    }
    void CopyIn(uint32_t index, const void* source, uint32_t length);
    // Reallocates the block to bytes (never below the bytes in use); throws 1 when that fails.
    void SetCapacity(size_t bytes);
    // Changes the count by delta, growing the block geometrically when it is too small; throws 1
    // (nothing changed) when it cannot.
    void AddCount(int64_t delta);
    // Moves elements first..last by shift places.
    void ShiftBlock(uint32_t first, uint32_t last, int64_t shift);
    // Fills the n elements from index with the source (zeros where it has none).
    void FillNew(uint32_t n, uint32_t index, const void* source, uint32_t length);
    void SwapElements(uint32_t i, uint32_t j, void* scratch);
    void MoveElement(uint32_t from, uint32_t to, void* scratch);
    void CopyElement(uint32_t from, uint32_t to);
    void SetSorted(bool sorted) { sorted_ = sorted; }
    // Replaces the elements by block, which holds bytes bytes allocated with malloc (null when
    // bytes is 0), of elements of elementSize bytes (at least 1): the count is bytes /
    // elementSize, and the array frees the block. A shared comparator is chosen again for the new
    // size (an owned one stays); the sorted flag is clear. Live iterators see every old element
    // removed and the new ones inserted in front of where they stood, so a walk under way ends.
    // While the array is locked nothing changes, the block is
    // freed and the answer is false.
    bool AdoptBlock(uint32_t elementSize, void* block, size_t bytes);

    // Holds the lock count raised for one scope.
    class LockScope {
    public:
        explicit LockScope(const CDynamicArray& array) : array_(array) { ++array_.lockCount_; }
        ~LockScope() { --array_.lockCount_; }
        LockScope(const LockScope&) = delete;
        LockScope& operator=(const LockScope&) = delete;

    private:
        const CDynamicArray& array_;
    };

private:
    friend class CArrayIterator;

    // Which comparisons the array may do inline: those of the library's own comparator classes,
    // whose answers it knows. Any other comparator is called through its virtual operations.
    enum class InlineCompare : uint8_t { None, Bytes, Int, Unsigned };

    void ChooseComparator(CKeyComparator* comparator);
    void RegisterIterator(CArrayIterator* iterator) const;
    void UnregisterIterator(CArrayIterator* iterator) const;
    void NotifyInsert(uint32_t n, uint32_t index);
    void NotifyRemove(uint32_t n, uint32_t index);
    template <class Compare>
    uint32_t SearchLoop(const Compare& compare, bool forInsertion) const;
    template <class Word>
    uint32_t SearchWords(Word sought, bool forInsertion) const;
    uint32_t SearchElement(const void* element, uint32_t length, bool forInsertion) const;
    template <class Compare>
    void ShellSortElements(const Compare& compare, void* scratch);

    uint32_t elementSize_;
    uint32_t count_ = 0;
    size_t capacity_ = 0;
    unsigned char* data_ = nullptr;
    mutable uint32_t lockCount_ = 0;
    mutable CArrayIterator* iterators_ = nullptr;
    CKeyComparator* comparator_ = nullptr;
    bool ownsComparator_ = false;
    bool sorted_ = true;
    bool keepSorted_ = false;
    InlineCompare inline_ = InlineCompare::None;
};
