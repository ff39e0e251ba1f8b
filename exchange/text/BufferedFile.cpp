/*
 * Moves file bytes through one buffer: the reader refills it once used up, the writer empties it
 * when full, and the last bytes written need a closing Flush.
 */
#include "exchange/text/BufferedFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

CBufferedReader::CBufferedReader(platform::File file) : file_(std::move(file)), buffer_(kBufferSize) {}

bool CBufferedReader::Fill() {
    // Steps past the used-up bytes: after 65536 from offset 0, the next read starts at 65536.
    bufferOffset_ += end_;
    next_ = 0;
    end_ = file_.ReadAt(bufferOffset_, buffer_.data(), buffer_.size());
    return end_ > 0;
}

void CBufferedReader::Seek(uint64_t offset) {
    if (offset >= bufferOffset_ && offset <= bufferOffset_ + end_) {
        next_ = size_t(offset - bufferOffset_);
        return;
    }
    bufferOffset_ = offset;
    // With end_ zero, the next Fill adds nothing to the new offset.
    next_ = end_ = 0;
}

CBufferedWriter::CBufferedWriter(platform::File file) : file_(std::move(file)), buffer_(kBufferSize) {}

void CBufferedWriter::Write(std::string_view text) {
    while (!text.empty()) {
        if (used_ == buffer_.size()) Flush();
        const size_t n = std::min(text.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
}

void CBufferedWriter::Flush() {
    if (used_ == 0) return;
    file_.WriteAt(offset_, buffer_.data(), used_);
    // Reached only if WriteAt did not throw, so a failed write leaves the bytes buffered.
    offset_ += used_;
    used_ = 0;
}
