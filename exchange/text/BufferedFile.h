// CBufferedReader and CBufferedWriter: byte-at-a-time reading and writing of a text file through
// a 64 KB buffer, for the delimited import and export, which look at every byte.
//
//   CBufferedReader in(platform::File::Open(path, platform::OpenMode::ReadOnly));
//   for (int c = in.Get(); c >= 0; c = in.Get()) ...
//
//   CBufferedWriter out(platform::CreateTemporaryFile(folder));
//   out.Write("a,b\r\n");
//   out.Flush();
//
// File failures are thrown as the platform's FileException, as every file operation does.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/File.h"

class CBufferedReader {
public:
    explicit CBufferedReader(platform::File file);

    // The next byte (0..255), or -1 at the end of the file.
    int Get() {
        if (next_ == end_ && !Fill()) return -1;
        return static_cast<uint8_t>(buffer_[next_++]);
    }
    // The next byte without taking it; -1 at the end of the file.
    int Peek() {
        if (next_ == end_ && !Fill()) return -1;
        return static_cast<uint8_t>(buffer_[next_]);
    }
    // The bytes read ahead from the one Get gives next on, read from the file when none are
    // left; empty at the end of the file. Skip takes bytes of them: a scan that looks for a
    // few byte values goes over a run at a time rather than a call per byte.
    std::string_view Buffered() {
        if (next_ == end_ && !Fill()) return {};
        return {buffer_.data() + next_, end_ - next_};
    }
    void Skip(size_t count) { next_ += count; }
    // The offset of the byte Get gives next.
    uint64_t Tell() const { return bufferOffset_ + next_; }
    // Reading goes on at offset from the start of the file.
    void Seek(uint64_t offset);

    platform::File& File() { return file_; }

private:
    bool Fill();

    platform::File file_;
    std::vector<char> buffer_;
    uint64_t bufferOffset_ = 0;  // the file offset of buffer_[0]
    size_t next_ = 0;
    size_t end_ = 0;
};

class CBufferedWriter {
public:
    explicit CBufferedWriter(platform::File file);

    void Put(char c) {
        if (used_ == buffer_.size()) Flush();
        buffer_[used_++] = c;
    }
    void Write(std::string_view text);
    // Writes what is buffered to the file.
    void Flush();
    // The bytes written so far, buffered ones included.
    uint64_t Size() const { return offset_ + used_; }

    platform::File& File() { return file_; }

private:
    platform::File file_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    uint64_t offset_ = 0;  // where the buffer goes in the file
};
