#include "core/store/WriteThroughFile.h"

CWriteThroughFile::~CWriteThroughFile() = default;

CWriteThroughFile CWriteThroughFile::Open(const std::string& path, platform::OpenMode mode) {
    return CWriteThroughFile(platform::File::Open(path, mode, false));
}

void CWriteThroughFile::WriteAt(uint64_t offset, const void* buffer, size_t length) {
    // Marked before the write: a write that fails half way may still have left bytes behind.
    dirty_ = true;
    platform::File::WriteAt(offset, buffer, length);
}

size_t CWriteThroughFile::ReadAt(uint64_t offset, void* buffer, size_t length) const {
    try {
        return platform::File::ReadAt(offset, buffer, length);
    } catch (...) {
        ++failedReads_;
        throw;
    }
}

void CWriteThroughFile::Flush() {
    if (!dirty_) return;
    Sync();
    dirty_ = false;
}
