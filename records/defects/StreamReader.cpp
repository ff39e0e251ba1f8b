/*
 * Hands out the values of a stored record one at a time, each behind a check that its bytes are
 * there. A memory file is read through block_, with position_ as the only position that moves,
 * while any other file goes through the value functions and keeps its own position. File() lends a
 * memory file out and sets lent_. The next call of Has() or Position() takes block, length and
 * position back through Resume(), so the block must not be touched before one of them has run.
 */
#include "records/defects/StreamReader.h"

#include <cstring>
#include <typeinfo>

#include "core/containers/ValueStream.h"
#include "platform/Utf8.h"

void NulsToSpaces(char* text, size_t length) {
    char* const end = text + length;
    for (char* at = text; at != end; ++at) {
        // Each round jumps to the next NUL. For "a\0b" the first search stops at index 1, the
        // second looks at the one byte left, finds nothing and ends the work.
        at = static_cast<char*>(std::memchr(at, '\0', size_t(end - at)));
        if (at == nullptr) return;
        *at = ' ';
    }
}

StreamReader::StreamReader(CFileStream& file) : file_(file), length_(file.GetLength()) {
    // Only CMemoryFile itself: a kind built on it could read differently.
    if (typeid(file) == typeid(CMemoryFile)) {
        // A non-null block_ is what InMemory() tests. Should GetData() answer null, the reader
        // works through the file like any other kind.
        block_ = static_cast<CMemoryFile&>(file).GetData();
        position_ = file.GetPosition();
    }
}

StreamReader::~StreamReader() {
    // During a loan the file's own position is the current one, and seeking to position_ would
    // undo what the borrower has read.
    if (!InMemory() || lent_) return;
    try {
        file_.Seek(static_cast<int64_t>(position_), CFileStream::kBegin);
    } catch (...) {
        // A memory file refuses only positions before its beginning, which this never holds.
    }
}

void StreamReader::Resume() {
    lent_ = false;
    block_ = static_cast<CMemoryFile&>(file_).GetData();
    length_ = file_.GetLength();
    position_ = file_.GetPosition();
}

CFileStream& StreamReader::File() {
    // A second call during the same loan does not seek again, which would set the borrower back to
    // the start of the loan.
    if (InMemory() && !lent_) {
        file_.Seek(static_cast<int64_t>(position_), CFileStream::kBegin);
        lent_ = true;
    }
    return file_;
}

void StreamReader::SeekTo(uint64_t position) {
    if (!InMemory()) {
        file_.Seek(static_cast<int64_t>(position), CFileStream::kBegin);
        return;
    }
    // Resume() has to come first: with lent_ still set, the next Position() would overwrite the
    // new position with the file's.
    if (lent_) Resume();
    // A position behind the end is accepted; BytesLeft() then answers 0 and the next value is
    // refused.
    position_ = position;
}

template <typename T>
bool StreamReader::ReadBigEndian(T& value) {
    // Besides checking the length, this ends a loan, so block_ and position_ are current below.
    if (!Has(sizeof(T))) return false;
    T read = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        // The first byte ends up highest: 0x01 0x2C gives 1, then 1 * 256 + 44 = 300.
        read = static_cast<T>((read << 8) | block_[position_ + i]);
    }
    position_ += sizeof(T);
    value = read;
    return true;
}

bool StreamReader::Byte(uint8_t& value) {
    if (InMemory()) return ReadBigEndian(value);
    return Has(1) && ReadByte(file_, &value, false);
}

bool StreamReader::Short(uint16_t& value) {
    if (InMemory()) return ReadBigEndian(value);
    return Has(2) && ReadShort(file_, &value, false);
}

bool StreamReader::Short(int16_t& value) {
    uint16_t bits = 0;
    if (InMemory()) {
        if (!ReadBigEndian(bits)) return false;
        // The same sixteen bits read as signed, so 0xFFFE becomes -2.
        value = static_cast<int16_t>(bits);
        return true;
    }
    return Has(2) && ReadShort(file_, &value, false);
}

bool StreamReader::Long(uint32_t& value) {
    if (InMemory()) return ReadBigEndian(value);
    return Has(4) && ReadLong(file_, &value, false);
}

bool StreamReader::Long(int32_t& value) {
    uint32_t bits = 0;
    if (!Long(bits)) return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool StreamReader::Flag(bool& flag) {
    uint8_t value = 0;
    if (!Byte(value)) return false;
    flag = value != 0;
    return true;
}

bool StreamReader::Date(uint32_t& value) {
    if (InMemory()) return ReadBigEndian(value);
    return Has(4) && ReadDate(file_, &value, false);
}

bool StreamReader::Double(double& value) {
    if (InMemory()) {
        uint64_t bits = 0;
        if (!ReadBigEndian(bits)) return false;
        // The bit pattern is copied, not converted: 0x3FF0000000000000 has to become 1.0 and not a
        // huge number.
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    return Has(8) && ReadDouble(file_, &value, false);
}

bool StreamReader::Bytes(void* data, size_t count) {
    if (!Has(count)) return false;
    if (count == 0) return true;
    if (!InMemory()) return ReadBytes(file_, data, count, false);
    std::memcpy(data, block_ + position_, count);
    position_ += count;
    return true;
}

bool StreamReader::Skip(uint64_t count) {
    if (!Has(count)) return false;
    if (InMemory()) {
        position_ += count;
    } else {
        file_.Seek(static_cast<int64_t>(count), CFileStream::kCurrent);
    }
    return true;
}

bool StreamReader::Characters(size_t count, std::string& text) {
    // Checked before the string grows, so a damaged count cannot ask for more memory than the
    // stream has bytes.
    if (!Has(count)) return false;
    if (InMemory()) {
        text.assign(reinterpret_cast<const char*>(block_ + position_), count);
        position_ += count;
        return true;
    }
    // On this path text is overwritten before the read can fail. Text() and ShortString()
    // therefore read into a buffer of their own and set their result last.
    text.assign(count, '\0');
    return count == 0 || ReadBytes(file_, text.data(), count, false);
}

bool StreamReader::Text(size_t count, bool nulsToSpaces, CCountedString& text) {
    if (!Has(count)) return false;
    if (InMemory()) {
        // Characters without a NUL, all that a writer of ours stores, go straight to the text.
        const char* at = reinterpret_cast<const char*>(block_ + position_);
        if (!nulsToSpaces || std::memchr(at, '\0', count) == nullptr) {
            text.SetBytes(std::string_view(at, count));
            position_ += count;
            return true;
        }
    }
    thread_local std::string characters;
    if (!Characters(count, characters)) return false;
    if (nulsToSpaces) NulsToSpaces(characters);
    text.SetFromCString(characters);
    return true;
}

bool StreamReader::ShortString(std::string& field, size_t limit) {
    thread_local std::string characters;
    uint8_t length = 0;
    // When the characters are missing, the length byte has still been consumed.
    if (!Byte(length) || !Characters(length, characters)) return false;
    NulsToSpaces(characters);
    // The cut comes after the whole string was read: with 40 characters stored and a limit of 31,
    // the position moves by 41 and the next value is found in its place.
    field.assign(platform::CutAtCharBoundary(characters, limit));
    return true;
}
