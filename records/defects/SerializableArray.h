// CSerializableArray is a CValueArray of 2- or 4-byte record ids that stores itself inside a
// record's stream: defects keep their notification lists in one, user groups their members,
// reports their selections.
//
// Stream block (big-endian, inside the record's stream):
//   u32  element size (2 or 4; 0 for an array that was never given one and holds nothing)
//   u32  count
//   count items of the element size, each big-endian
//
//   CSerializableArray members(4);
//   uint32_t id = 258;
//   members.InsertAt(1, CDynamicArray::kEndIndex, &id);
//   members.Write(&file);                  // 00 00 00 04  00 00 00 01  00 00 01 02
//   CSerializableArray copy(&file);        // after seeking back: {258}
//
// Failures are thrown as kRecordMemoryFailure (core/Record.h), the long 'nilP', as the record
// readers throw it: for a null file, for a block that cannot be right (another element size, or
// more items than the file still holds), and when memory runs out. Such a block is refused before
// anything is allocated for it, so a damaged count cannot make the reader ask for gigabytes.
//
// The sorted flag is clear after construction and after every Read: the ids keep the order they
// were stored in.
#pragma once

#include <cstdint>

#include "core/Record.h"
#include "core/containers/FileStream.h"
#include "core/containers/SharedBlock.h"
#include "core/containers/ValueArray.h"

class CSerializableArray : public CValueArray {
public:
    // An empty array of elementSize-byte ids (2 or 4).
    explicit CSerializableArray(uint32_t elementSize);
    // An array read from file: empty, of no element size, when file is null or its block cannot
    // be read (the failure is swallowed).
    explicit CSerializableArray(CFileStream* file);
    ~CSerializableArray() override;

    // A defect's list comes from the defect's shared block while it is read
    // (core/containers/SharedBlock.h); any other from the heap. Either is deleted as usual.
    static void* operator new(size_t size) { return CSharedBlock::NewObject(size); }
    static void operator delete(void* array) noexcept { CSharedBlock::DeleteObject(array); }

    // Replaces the elements by the block at the file's position (the element size becomes the
    // block's). Throws kRecordMemoryFailure for a null file (nothing changed), and for a
    // block that cannot be right or memory exhaustion (the array is then empty). Failures of the
    // file while reading the header or the items are swallowed: missing bytes read as zeros.
    void Read(CFileStream* file);
    // Writes the block. Throws kRecordMemoryFailure for a null file; file failures reach the
    // caller. The elements are left as they were.
    void Write(CFileStream* file) const;
    // Removes every element, then appends those of other in order, each converted to this
    // array's element size. Copying an array into itself changes nothing.
    void CopyFrom(const CValueArray& other);

private:
    // The element size the stream block names; 0 while the array has none.
    uint32_t StreamElementSize() const;

    // Set while the array was never given an element size (made from a null or unreadable file,
    // or read from a block of element size 0).
    bool unsized_ = false;
};
