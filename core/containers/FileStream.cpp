/*
 * Implements a byte stream with a position over two stores: a platform file and a block of memory.
 * Both keep the position themselves and work out seeks through one shared function, which throws
 * before the position changes. The disk form passes its position to each positioned read or write
 * and needs an open file for them. The memory form has two modes, told apart by whether a borrowed
 * pointer is set, and each operation that would change the data checks for that first.
 */
#include "core/containers/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

using platform::FileError;

[[noreturn]] void ThrowFileError(FileError cause, int error, const std::string& path) {
    throw CFileException(cause, error, path);
}

// The position that Seek asks for, or a throw when it lies before the beginning or cannot be
// represented.
uint64_t SeekTarget(uint64_t position, uint64_t length, int64_t offset,
                    CFileStream::SeekFrom from, const std::string& path) {
    uint64_t base = 0;
    switch (from) {
        case CFileStream::kBegin: base = 0; break;
        case CFileStream::kCurrent: base = position; break;
        case CFileStream::kEnd: base = length; break;
    }
    if (offset < 0) {
        // Negating the lowest int64_t directly would overflow, so 1 is added before the negation
        // and again after it, in unsigned arithmetic: -5 becomes 4, then 5.
        uint64_t back = static_cast<uint64_t>(-(offset + 1)) + 1;
        if (back > base) ThrowFileError(FileError::Other, EINVAL, path);
        return base - back;
    }
    uint64_t forward = static_cast<uint64_t>(offset);
    // Compares with the room left above base, since adding first could pass the limit: from base
    // 10 the largest offset accepted is the int64_t maximum less 10.
    if (forward > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - base) {
        ThrowFileError(FileError::Other, EINVAL, path);
    }
    return base + forward;
}

}  // namespace

CFileStream::~CFileStream() = default;

size_t CFileStream::ReadUpTo(void* buffer, size_t count) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    // A short read doesn't end the loop; only 0 does. If Read answers 3 and then 2 for a count of
    // 5, the second call writes at bytes + 3.
    while (done < count) {
        const size_t got = Read(bytes + done, count - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

// ---- CDiskFile ----

CDiskFile::CDiskFile(const std::string& path, OpenMode mode, bool writeThrough) {
    Open(path, mode, writeThrough);
}

CDiskFile::CDiskFile(platform::File file) : file_(std::move(file)) {}

CDiskFile::~CDiskFile() = default;

void CDiskFile::Open(const std::string& path, OpenMode mode, bool writeThrough) {
    // Closing first means that when the open below throws, this object is left closed at position
    // 0 instead of still holding the former file.
    Close();
    platform::OpenMode platformMode = platform::OpenMode::ReadOnly;
    switch (mode) {
        case kReadShared: platformMode = platform::OpenMode::ReadOnly; break;
        case kReadWrite: platformMode = platform::OpenMode::ReadWrite; break;
        case kCreate: platformMode = platform::OpenMode::CreateOrReplace; break;
        case kCreateNew: platformMode = platform::OpenMode::CreateNew; break;
    }
    file_ = platform::File::Open(path, platformMode, writeThrough);
    position_ = 0;
}

void CDiskFile::Close() {
    file_.Close();
    position_ = 0;
}

void CDiskFile::CheckOpen() const {
    if (!file_.IsOpen()) ThrowFileError(FileError::Other, EBADF, file_.Path());
}

size_t CDiskFile::Read(void* buffer, size_t count) {
    CheckOpen();
    if (count == 0) return 0;
    size_t got = file_.ReadAt(position_, buffer, count);
    // Advances by what was read, not by what was asked, and only after ReadAt has returned, so a
    // throw leaves the position where it was.
    position_ += got;
    return got;
}

void CDiskFile::Write(const void* buffer, size_t count) {
    CheckOpen();
    if (count == 0) return;
    file_.WriteAt(position_, buffer, count);
    position_ += count;
}

uint64_t CDiskFile::Seek(int64_t offset, SeekFrom from) {
    CheckOpen();
    // The size is asked for only when seeking from the end; the other origins never use the
    // length, so 0 will do.
    uint64_t length = from == kEnd ? file_.Size() : 0;
    position_ = SeekTarget(position_, length, offset, from, file_.Path());
    return position_;
}

uint64_t CDiskFile::GetLength() const {
    CheckOpen();
    return file_.Size();
}

void CDiskFile::SetLength(uint64_t length) {
    CheckOpen();
    file_.Truncate(length);
}

void CDiskFile::Flush() {
    CheckOpen();
    file_.Sync();
}

// ---- CMemoryFile ----

CMemoryFile::CMemoryFile(std::vector<unsigned char> data) : owned_(std::move(data)) {}

// With null data the size given is ignored and the length is 0, so reads end at once and never
// touch the pointer.
CMemoryFile::CMemoryFile(const void* data, size_t size)
    : borrowed_(static_cast<const unsigned char*>(data)), borrowedSize_(data ? size : 0) {
    // A null block still counts as borrowed: it must refuse writes like any other borrowed one.
    if (!borrowed_) borrowed_ = reinterpret_cast<const unsigned char*>("");
}

CMemoryFile::~CMemoryFile() = default;

const unsigned char* CMemoryFile::GetData() const {
    return borrowed_ ? borrowed_ : owned_.data();
}

uint64_t CMemoryFile::GetLength() const {
    return borrowed_ ? borrowedSize_ : owned_.size();
}

void CMemoryFile::CheckWritable() const {
    if (borrowed_) ThrowFileError(FileError::AccessDenied, EACCES, std::string());
}

size_t CMemoryFile::Read(void* buffer, size_t count) {
    uint64_t length = GetLength();
    // The position may lie past the end after a seek or a cut, and this test keeps the subtraction
    // below from wrapping. With 10 bytes, position 8 and count 5, 2 bytes are copied.
    if (position_ >= length || count == 0) return 0;
    size_t got = static_cast<size_t>(std::min<uint64_t>(count, length - position_));
    std::memcpy(buffer, GetData() + position_, got);
    position_ += got;
    return got;
}

void CMemoryFile::Write(const void* buffer, size_t count) {
    CheckWritable();
    if (count == 0) return;
    // The first test keeps the subtraction in the second from wrapping; together they ensure that
    // position plus count fits in size_t below.
    if (position_ > owned_.max_size() || count > owned_.max_size() - position_) {
        throw std::bad_alloc();
    }
    size_t end = static_cast<size_t>(position_) + count;
    if (end > owned_.size()) {
        // Grow geometrically so that a stream of small writes stays linear.
        if (end > owned_.capacity()) {
            // Takes the larger of the need and twice the capacity, and at least 64 bytes: capacity
            // 64 becomes 128 for an end of 65, but 500 for an end of 500.
            size_t wanted = std::max(end, owned_.capacity() < owned_.max_size() / 2
                                              ? owned_.capacity() * 2
                                              : owned_.max_size());
            owned_.reserve(std::max<size_t>(wanted, 64));
        }
        // resize fills with zeros, which is what makes a gap read as zeros: 3 bytes held, position
        // 5 and count 2 give 7 bytes, with bytes 3 and 4 zero.
        owned_.resize(end);
    }
    std::memcpy(owned_.data() + position_, buffer, count);
    position_ = end;
}

uint64_t CMemoryFile::Seek(int64_t offset, SeekFrom from) {
    position_ = SeekTarget(position_, GetLength(), offset, from, std::string());
    return position_;
}

void CMemoryFile::SetLength(uint64_t length) {
    CheckWritable();
    if (length > owned_.max_size()) throw std::bad_alloc();
    // The position stays put even when the cut leaves it past the end; Read then answers 0, and a
    // Write fills the gap with zeros.
    owned_.resize(static_cast<size_t>(length));
}

std::vector<unsigned char> CMemoryFile::TakeData() {
    if (borrowed_) return std::vector<unsigned char>(borrowed_, borrowed_ + borrowedSize_);
    std::vector<unsigned char> data = std::move(owned_);
    // A moved-from vector is valid but its contents are unspecified, so it is cleared to make the
    // file surely empty and ready to be written again.
    owned_.clear();
    position_ = 0;
    return data;
}
