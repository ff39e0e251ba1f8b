// FailingFile: a growing memory file whose disk fills up: writes go through until budget bytes
// are written, then every write that would pass it fails as a full disk does. A test makes a
// writer fail at a chosen place with it (FailingFile(0): the first write fails).
//
//   FailingFile file(2);          // the version word fits, the next field does not
//   EXPECT_THROW(record.Write(file), CFileException);
#pragma once

#include <cerrno>
#include <cstddef>

#include "core/containers/FileStream.h"

class FailingFile : public CMemoryFile {
public:
    explicit FailingFile(size_t budget) : budget_(budget) {}

    void Write(const void* buffer, size_t count) override {
        if (count > budget_) throw CFileException(platform::FileError::DiskFull, ENOSPC, "full");
        budget_ -= count;
        CMemoryFile::Write(buffer, count);
    }

private:
    size_t budget_;
};
