// CWriteThroughFile: the project file as the record store opens it.
//
// What a store operation wrote is on the disk when the operation returns. Rather than open the
// descriptor with O_DSYNC, which would sync after every single write, the file remembers whether
// anything was written since the last sync and the store calls Flush at the points where order
// matters: once after the new bytes at the end of the file, and once at the end of the
// operation (see RecordStore.h). Reads never sync.
//
// Everything else is the platform file: positioned reads and writes that throw
// platform::FileException, open-file-description byte locks, identity and size.
#pragma once

#include <string>

#include "platform/File.h"

class CWriteThroughFile : public platform::File {
public:
    CWriteThroughFile() = default;
    explicit CWriteThroughFile(platform::File&& file) : platform::File(std::move(file)) {}
    CWriteThroughFile(CWriteThroughFile&&) noexcept = default;
    CWriteThroughFile& operator=(CWriteThroughFile&&) noexcept = default;
    ~CWriteThroughFile();

    // Opens path with the platform's mode (ReadWrite for an existing project file). Throws
    // platform::FileException with the system's error and the path.
    static CWriteThroughFile Open(const std::string& path, platform::OpenMode mode);

    // As the platform's WriteAt; marks the file as holding unsynced bytes.
    void WriteAt(uint64_t offset, const void* buffer, size_t length);
    // As the platform's ReadAt; a read that throws is counted, so that the store can tell a
    // record it could not read from one the file holds damaged (both answer 1011 where a
    // block or an index entry is concerned).
    size_t ReadAt(uint64_t offset, void* buffer, size_t length) const;
    // Reads of this file that failed so far.
    uint64_t FailedReads() const { return failedReads_; }

    // Puts every byte written since the last Flush on the disk; does nothing when none was.
    // Throws platform::FileException when the sync fails; the bytes then count as unsynced.
    void Flush();

    // Whether bytes were written since the last successful Flush.
    bool HasUnsyncedWrites() const { return dirty_; }

private:
    bool dirty_ = false;
    mutable uint64_t failedReads_ = 0;
};
