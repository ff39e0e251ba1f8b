// WatchedFile: a growing memory file that remembers the largest single read it was asked for, so
// a test can show that a length read from a damaged stream never sized a read (or a buffer).
//
//   WatchedFile file({0xFF, 0xFF, 'a'});
//   ... read a string whose stored length is 65535 ...
//   EXPECT_LE(file.largestRead, 64u);
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/containers/FileStream.h"

class WatchedFile : public CMemoryFile {
public:
    explicit WatchedFile(std::vector<unsigned char> data) : CMemoryFile(std::move(data)) {}

    size_t Read(void* buffer, size_t count) override {
        largestRead = std::max(largestRead, count);
        return CMemoryFile::Read(buffer, count);
    }

    size_t largestRead = 0;
};
