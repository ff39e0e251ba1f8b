/*
 * Moves an array of record ids to and from a big-endian block inside a record's stream, and copies
 * ids between arrays of different element size. Reading empties the array, checks the block's
 * header against the bytes left in the file, turns the items to native order in a separate buffer
 * and only then hands that buffer to the base class. Writing converts a copy, so the array itself
 * stays untouched. The unsized_ flag ties the two together: it lets an empty array that never had
 * an element size be stored as size 0 and come back the same.
 */
#include "records/defects/SerializableArray.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/containers/ValueStream.h"

// Its objects may lie in a shared block, which aligns them to 8 bytes.
static_assert(alignof(CSerializableArray) <= CSharedBlock::kAlignment);

namespace {

// The size an array without one of its own keeps beneath, so that ids can still be added to it.
constexpr uint32_t kDefaultElementSize = 4;

// The block comes from calloc, so it must go back through free, not delete.
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

// Any size but 2 is read as 4 bytes, so callers must make sure that the size is 2 or 4, as
// CopyFrom does with its convert test.
uint32_t ValueOf(const void* element, uint32_t size) {
    if (size == 2) {
        uint16_t value;
        std::memcpy(&value, element, 2);
        return value;
    }
    uint32_t value;
    std::memcpy(&value, element, 4);
    return value;
}

}  // namespace

CSerializableArray::CSerializableArray(uint32_t elementSize)
    : CValueArray(elementSize != 0 ? elementSize : kDefaultElementSize, 0),
      unsized_(elementSize == 0) {
    SetSorted(false);
}

CSerializableArray::CSerializableArray(CFileStream* file)
    : CValueArray(kDefaultElementSize, 0), unsized_(true) {
    SetSorted(false);
    if (file == nullptr) return;
    try {
        // Read throws its own failures as a long. They end here so that the constructor still
        // yields a usable, empty array.
        Read(file);
    } catch (long) {
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
}

CSerializableArray::~CSerializableArray() = default;

uint32_t CSerializableArray::StreamElementSize() const {
    // Once an id has been added the working size counts: an unsized array writes 0 while empty,
    // but 4 when it holds one id.
    return unsized_ && Count() == 0 ? 0 : ElementSize();
}

void CSerializableArray::Read(CFileStream* file) {
    if (file == nullptr) throw kRecordMemoryFailure;
    // Emptied before anything is read, so a refused block leaves no old ids behind.
    AdoptBlock(ElementSize(), nullptr, 0);

    uint32_t elementSize = 0;
    uint32_t count = 0;
    ReadLong(*file, &elementSize, true);
    ReadLong(*file, &count, true);

    const uint64_t length = file->GetLength();
    const uint64_t position = file->GetPosition();
    const uint64_t bytesLeft = position < length ? length - position : 0;
    // The product needs 64 bits: size 4 with count 0x40000001 would wrap to 4 in 32 bits and pass
    // the check against bytesLeft.
    const uint64_t bytes = uint64_t(elementSize) * count;
    if (elementSize == 0) {
        if (count != 0) throw kRecordMemoryFailure;
        unsized_ = true;
        return;
    }
    if ((elementSize != 2 && elementSize != 4) || count > kMaxCount || bytes > bytesLeft) {
        throw kRecordMemoryFailure;
    }

    std::unique_ptr<unsigned char, FreeBlock> block;
    if (bytes != 0) {
        // Zeroed, so that items a swallowed file failure did not deliver read as 0.
        block.reset(static_cast<unsigned char*>(std::calloc(size_t(bytes), 1)));
        if (!block) throw kRecordMemoryFailure;
        ReadBytes(*file, block.get(), size_t(bytes), true);
        for (uint32_t i = 0; i < count; ++i) {
            unsigned char* item = block.get() + size_t(i) * elementSize;
            if (elementSize == 2) {
                uint16_t value;
                std::memcpy(&value, item, 2);
                SwapBytes16(&value);
                std::memcpy(item, &value, 2);
            } else {
                uint32_t value;
                std::memcpy(&value, item, 4);
                SwapBytes32(&value);
                std::memcpy(item, &value, 4);
            }
        }
    }
    // A block that names a size but holds no items still counts as sized, so a stored size of 2
    // with count 0 is written back as 2.
    unsized_ = false;
    // A locked array (a comparator reading into the array it compares for) takes nothing; the
    // adoption reports that and frees the block.
    AdoptBlock(elementSize, block.release(), size_t(bytes));
}

void CSerializableArray::Write(CFileStream* file) const {
    if (file == nullptr) throw kRecordMemoryFailure;
    const uint32_t elementSize = ElementSize();
    const uint32_t count = Count();
    WriteLong(*file, StreamElementSize(), false);
    WriteLong(*file, count, false);
    if (count == 0) return;

    // The items are turned big-endian in a copy, never in place.
    std::vector<unsigned char> items(size_t(count) * elementSize);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char* item = items.data() + size_t(i) * elementSize;
        const void* element = ElementPtr(i + 1);
        if (elementSize == 2) {
            uint16_t value;
            std::memcpy(&value, element, 2);
            SwapBytes16(&value);
            std::memcpy(item, &value, 2);
        } else if (elementSize == 4) {
            uint32_t value;
            std::memcpy(&value, element, 4);
            SwapBytes32(&value);
            std::memcpy(item, &value, 4);
        } else {
            std::memcpy(item, element, elementSize);
        }
    }
    WriteBytes(*file, items.data(), items.size(), false);
}

void CSerializableArray::CopyFrom(const CValueArray& other) {
    // Must come before the removal, which would otherwise empty the source as well.
    if (&other == this) return;
    RemoveAt(Count(), 1);
    const uint32_t size = ElementSize();
    const uint32_t otherSize = other.ElementSize();
    const bool convert = size != otherSize && (size == 2 || size == 4) &&
                         (otherSize == 2 || otherSize == 4);
    Reserve(other.Count());
    for (uint32_t i = 1; i <= other.Count(); ++i) {
        const void* element = other.ElementPtr(i);
        if (!convert) {
            InsertAt(1, kEndIndex, element, otherSize);
        } else if (size == 4) {
            const uint32_t value = ValueOf(element, otherSize);
            InsertAt(1, kEndIndex, &value, 4);
        } else {
            // Narrowing keeps the low 16 bits: 258 stays 258, but 65,538 becomes 2.
            const uint16_t value = uint16_t(ValueOf(element, otherSize));
            InsertAt(1, kEndIndex, &value, 2);
        }
    }
}
