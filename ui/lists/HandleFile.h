// CHandleFile: a file whose contents live in one block of memory that can be handed over whole,
// so that what the ordinary file operations wrote reaches the clipboard without a copy.
//
//   CHandleFile file(1024);
//   writer(document, records, file);               // any CFileStream writer
//   std::unique_ptr<CHandleFile::Block> block = file.Detach();   // null when nothing was written
//   // block->Bytes() holds what was written; the file is empty again
//
// The block grows in steps of growBytes: a file of step 1024 that took 1500 bytes holds a block
// of 2048 bytes and a length of 1500. A step of 0 never grows, so the first write that needs
// room throws std::bad_alloc, as a failed allocation does. Seeking past the end is allowed and
// grows nothing; seeking before the start throws CFileException. Closing forgets the block (a
// detached block belongs to whoever took it).
//
// The defect list's copy operation is here too: the selected defects are written by the copy
// writer into a CHandleFile of step 1024 and the bytes go to the clipboard under "CF_KORRIN".
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/containers/FileStream.h"

class CDBDoc;
class CRecord;

class CHandleFile : public CFileStream {
public:
    // The memory a file hands over: capacity bytes, of which the first length were written.
    struct Block {
        std::vector<unsigned char> memory;
        uint32_t length = 0;
        std::string_view Bytes() const {
            return {reinterpret_cast<const char*>(memory.data()), length};
        }
    };

    explicit CHandleFile(uint32_t growBytes);
    ~CHandleFile() override;

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    // Answers the new position; throws CFileException for a position before the start.
    uint64_t Seek(int64_t offset, SeekFrom from) override;
    uint64_t GetPosition() const override { return position_; }
    uint64_t GetLength() const override { return length_; }
    // Grows the block when length passes its capacity; the position falls back to length when
    // it lies beyond.
    void SetLength(uint64_t length) override;
    void Flush() override {}

    // Makes the block at least bytes long, in steps of growBytes; nothing when it is already.
    // Throws std::bad_alloc with a step of 0 or when memory runs out.
    void GrowFile(uint64_t bytes);
    // Empties the file: position, capacity and length 0, the block let go.
    void Close();
    void Abort() { Close(); }
    // Hands the block over and leaves the file empty; null when the file never held one.
    std::unique_ptr<Block> Detach();

    uint32_t GetGrowBytes() const { return growBytes_; }
    uint32_t GetCapacity() const { return capacity_; }

private:
    uint32_t growBytes_;
    uint32_t position_ = 0;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
    std::unique_ptr<Block> block_;
};

// What writes the selected defects for the clipboard, in the program's own format.
using DefectClipboardWriter =
    std::function<void(CDBDoc& document, std::span<CRecord* const> defects, CFileStream& file)>;

// Sets the writer the defect list's Copy uses; an empty function takes it away. Until one is
// set, Copy is not offered.
void SetDefectClipboardWriter(DefectClipboardWriter writer);
bool HasDefectClipboardWriter();

// The step the copy's memory file grows by.
inline constexpr uint32_t kClipboardGrowBytes = 1024;

// Writes defects through the writer into a CHandleFile and puts the bytes on the clipboard under
// "CF_KORRIN". A clipboard that refuses them shows "Cannot write to clipboard.". False when
// nothing reached the clipboard (no writer, the writer failed, or the clipboard refused).
bool CopyDefectsToClipboard(CDBDoc& document, std::span<CRecord* const> defects);
