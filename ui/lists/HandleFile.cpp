/*
 * Gives stream writers a file in memory and uses it to put selected defects on the clipboard.
 * Position, length and capacity move separately: Write and SetLength call GrowFile only when the
 * capacity is too small, Seek moves the position alone, and Detach or Close sets all three back to
 * zero. CopyDefectsToClipboard needs a writer set beforehand; it lets that writer fill a file,
 * detaches the block and passes its bytes on.
 */
#include "ui/lists/HandleFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/containers/Messages.h"
#include "platform/qt/ClipboardFormats.h"

namespace {

// A seek before the start: the framework's bad-seek failure, with no system error behind it.
[[noreturn]] void ThrowBadSeek() {
    throw CFileException(platform::FileError::Other, -1, std::string());
}

DefectClipboardWriter& ClipboardWriter() {
    static DefectClipboardWriter writer;
    return writer;
}

}  // namespace

CHandleFile::CHandleFile(uint32_t growBytes) : growBytes_(growBytes) {}

CHandleFile::~CHandleFile() {
    if (block_ != nullptr) Close();
}

void CHandleFile::GrowFile(uint64_t bytes) {
    if (capacity_ >= bytes) return;
    if (growBytes_ == 0) throw std::bad_alloc();
    if (bytes > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    uint64_t capacity = capacity_;
    while (capacity < bytes) capacity += growBytes_;
    // Rounding up can pass the limit when bytes does not: with a step of 1024, 4294966273 bytes
    // would need 4294967296, one more than 32 bits hold.
    if (capacity > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    if (block_ == nullptr) block_ = std::make_unique<Block>();
    block_->memory.resize(capacity);  // throws std::bad_alloc when memory runs out
    // Set after the resize, so a failed allocation leaves the old capacity standing.
    capacity_ = static_cast<uint32_t>(capacity);
}

void CHandleFile::SetLength(uint64_t length) {
    // Growing comes first: if it throws, position and length are unchanged.
    if (length > capacity_) GrowFile(length);
    if (position_ > length) position_ = static_cast<uint32_t>(length);
    length_ = static_cast<uint32_t>(length);
}

size_t CHandleFile::Read(void* buffer, size_t count) {
    if (count == 0 || position_ >= length_ || block_ == nullptr) return 0;
    // No wrap in the subtraction: a position at or past the length has already returned 0.
    const size_t taken = std::min<size_t>(count, length_ - position_);
    std::memcpy(buffer, block_->memory.data() + position_, taken);
    position_ += static_cast<uint32_t>(taken);
    return taken;
}

void CHandleFile::Write(const void* buffer, size_t count) {
    if (count == 0) return;
    // Added in 64 bits so that a position near the 32-bit limit cannot wrap and slip past the
    // capacity test.
    const uint64_t end = static_cast<uint64_t>(position_) + count;
    if (end > capacity_) GrowFile(end);
    std::memcpy(block_->memory.data() + position_, buffer, count);
    position_ = static_cast<uint32_t>(end);
    // Overwriting inside the file keeps its length: 5 bytes at position 10 of a 50-byte file leave
    // 50.
    length_ = std::max(length_, position_);
}

uint64_t CHandleFile::Seek(int64_t offset, SeekFrom from) {
    int64_t base = 0;
    switch (from) {
        case kBegin: base = 0; break;
        case kCurrent: base = position_; break;
        case kEnd: base = length_; break;
    }
    const int64_t target = base + offset;
    if (target < 0) ThrowBadSeek();
    if (target > std::numeric_limits<uint32_t>::max()) ThrowBadSeek();
    position_ = static_cast<uint32_t>(target);
    return position_;
}

void CHandleFile::Close() {
    position_ = 0;
    capacity_ = 0;
    length_ = 0;
    block_.reset();
}

std::unique_ptr<CHandleFile::Block> CHandleFile::Detach() {
    // The block learns its length only here; until then its own length stays 0 and Bytes() would
    // be empty.
    if (block_ != nullptr) block_->length = length_;
    std::unique_ptr<Block> block = std::move(block_);
    position_ = 0;
    capacity_ = 0;
    length_ = 0;
    return block;
}

void SetDefectClipboardWriter(DefectClipboardWriter writer) { ClipboardWriter() = std::move(writer); }

bool HasDefectClipboardWriter() { return static_cast<bool>(ClipboardWriter()); }

bool CopyDefectsToClipboard(CDBDoc& document, std::span<CRecord* const> defects) {
    const DefectClipboardWriter& writer = ClipboardWriter();
    if (!writer || defects.empty()) return false;
    std::unique_ptr<CHandleFile::Block> block;
    {
        CHandleFile file(kClipboardGrowBytes);
        writer(document, defects, file);
        block = file.Detach();
    }
    // The view points into block, which must outlive the Put call.
    const std::string_view bytes = block != nullptr ? block->Bytes() : std::string_view();
    const uint32_t format = platform::ClipboardFormats::Register(platform::kKorrinClipboardFormat);
    if (!platform::ClipboardFormats::Put(format, bytes)) {
        AlertBox("Cannot write to clipboard.");
        return false;
    }
    return true;
}
