// The file objects that the value functions (ValueStream.h) read and write: an abstract byte
// stream with a position, a file on disk, and a block of memory.
//
// Every failure of a file object throws CFileException (platform::FileException), so that the
// swallow flag of the value functions can tell a file failure from any other: a caller that sets
// the flag means "a broken file is not my problem", never "hide every bug". Memory exhaustion
// throws std::bad_alloc.
//
// Reading is never short on purpose: Read answers fewer bytes than asked only at the end of the
// data. Reading at or past the end is not a failure; it answers 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/File.h"

// The file exception family of the system. Its cause tells "not found", "access denied", "disk
// full" and the rest apart.
using CFileException = platform::FileException;

class CFileStream {
public:
    enum SeekFrom { kBegin, kCurrent, kEnd };

    CFileStream() = default;
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;
    virtual ~CFileStream();

    // Reads up to count bytes at the position and moves the position past them. Answers the
    // number read; fewer than count only when the end of the data came first.
    virtual size_t Read(void* buffer, size_t count) = 0;

    // Writes all count bytes at the position (the data grows when the position passes its end;
    // a gap before the position reads as zeros) and moves the position past them, or throws.
    virtual void Write(const void* buffer, size_t count) = 0;

    // Moves the position; a position past the end is allowed (reads there answer 0 bytes), one
    // before the beginning throws. Answers the new position.
    virtual uint64_t Seek(int64_t offset, SeekFrom from) = 0;

    virtual uint64_t GetPosition() const = 0;
    virtual uint64_t GetLength() const = 0;

    // Cuts or extends (with zeros) the data to length. The position is not moved.
    virtual void SetLength(uint64_t length) = 0;

    // Puts what was written where it lasts (the disk for a disk file; nothing for memory).
    virtual void Flush() = 0;

    // Calls Read until count bytes came or it answers 0 (the end of the data); answers how many
    // came. For callers that must not depend on how a file object splits its reads.
    size_t ReadUpTo(void* buffer, size_t count);

    void SeekToBegin() { Seek(0, kBegin); }
    uint64_t SeekToEnd() { return Seek(0, kEnd); }
};

// A file on disk, through the platform's File.
//
// Linux never lets one open of a file deny another, so every mode is "shared with every other
// opener"; kReadShared names the mode in which whole files are loaded to say so.
class CDiskFile : public CFileStream {
public:
    enum OpenMode {
        kReadShared,  // an existing file, reading only, shared with every other opener
        kReadWrite,   // an existing file, reading and writing
        kCreate,      // created when absent, emptied when present; reading and writing
        kCreateNew,   // created; throws (access denied) when the file exists
    };

    // A closed file; every operation but Open throws until it is opened.
    CDiskFile() = default;
    // Opens path or throws CFileException.
    CDiskFile(const std::string& path, OpenMode mode, bool writeThrough = false);
    // Takes over an open platform file (a temporary file, say); the position starts at 0.
    explicit CDiskFile(platform::File file);
    ~CDiskFile() override;

    // Closes any open file first. Throws CFileException.
    void Open(const std::string& path, OpenMode mode, bool writeThrough = false);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& GetFilePath() const { return file_.Path(); }
    platform::File& GetPlatformFile() { return file_; }

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    uint64_t Seek(int64_t offset, SeekFrom from) override;
    uint64_t GetPosition() const override { return position_; }
    uint64_t GetLength() const override;
    void SetLength(uint64_t length) override;
    void Flush() override;

private:
    void CheckOpen() const;

    platform::File file_;
    uint64_t position_ = 0;
};

// A file in memory, in one of two forms:
//  - growing: owns its bytes, starts empty (or with a copy of given bytes) and grows as it is
//    written;
//  - borrowed: reads a caller's block without copying or owning it. The block must outlive the
//    file. Writing or changing the length throws CFileException (access denied).
class CMemoryFile : public CFileStream {
public:
    // Growing, empty.
    CMemoryFile() = default;
    // Growing, holding data; the position starts at 0.
    explicit CMemoryFile(std::vector<unsigned char> data);
    // Borrowed, read-only view of size bytes at data.
    CMemoryFile(const void* data, size_t size);
    ~CMemoryFile() override;

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    uint64_t Seek(int64_t offset, SeekFrom from) override;
    uint64_t GetPosition() const override { return position_; }
    uint64_t GetLength() const override;
    void SetLength(uint64_t length) override;
    void Flush() override {}

    bool IsBorrowed() const { return borrowed_ != nullptr; }
    // The bytes, GetLength() of them (of the borrowed block or the owned buffer).
    const unsigned char* GetData() const;
    // Growing form only: hands the bytes over and leaves the file empty at position 0. A
    // borrowed file answers a copy of its block.
    std::vector<unsigned char> TakeData();

private:
    void CheckWritable() const;

    std::vector<unsigned char> owned_;
    const unsigned char* borrowed_ = nullptr;
    size_t borrowedSize_ = 0;
    uint64_t position_ = 0;
};
