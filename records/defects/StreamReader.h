// StreamReader: the values of a stored record's stream, each read only after checking that it is
// there. The value functions (core/containers/ValueStream.h) read missing bytes as zeros, which
// would make a damaged stream look whole, so the record readers ask for every value through one
// of these: false means the data ended first, and nothing has been read or allocated for that
// value (a reader stops there, keeping the values it had for the fields not read).
//
//   StreamReader in(file);
//   uint32_t user = 0;
//   uint16_t length = 0;
//   if (!in.Long(user) || !in.Short(length) || !in.Text(length, true, notes)) return false;
//
// A memory file (CMemoryFile itself, the form in which a table hands over a stored record) is
// read straight from its block: the reader keeps the position and puts the file there when it is
// done, or as soon as a part that reads the file by itself asks for it (File). Any other file is
// read through the value functions, and its failures are thrown (CFileException). The values are
// the same either way.
//
// Texts cost one allocation each, the counted string's own: the characters pass through a buffer
// that the thread keeps. NULs are looked for with memchr, so a text without any (all that a
// writer of ours stores) is scanned at memory speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/containers/CountedString.h"
#include "core/containers/FileStream.h"

// Turns every NUL among the length characters at text into a space.
void NulsToSpaces(char* text, size_t length);
inline void NulsToSpaces(std::string& text) { NulsToSpaces(text.data(), text.size()); }

class StreamReader {
public:
    explicit StreamReader(CFileStream& file);
    // Puts a memory file at the position reading reached (unless it was lent out by File and
    // not read from here since).
    ~StreamReader();

    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    uint64_t BytesLeft() {
        const uint64_t position = Position();
        return position < length_ ? length_ - position : 0;
    }
    bool Has(uint64_t count) { return BytesLeft() >= count; }
    // The position from the beginning of the stream.
    uint64_t Position() {
        if (!InMemory()) return file_.GetPosition();
        if (lent_) Resume();
        return position_;
    }
    // Moves to position, which reading has passed before.
    void SeekTo(uint64_t position);

    // Big-endian values.
    bool Byte(uint8_t& value);
    bool Short(uint16_t& value);
    bool Short(int16_t& value);
    bool Long(uint32_t& value);
    bool Long(int32_t& value);
    bool Date(uint32_t& value);
    // A flag byte: any value but 0 is set.
    bool Flag(bool& flag);
    bool Double(double& value);
    // count raw bytes into data.
    bool Bytes(void* data, size_t count);
    // Moves on by count bytes.
    bool Skip(uint64_t count);
    // count characters into text, as they are.
    bool Characters(size_t count, std::string& text);
    // Replaces text by count characters, every NUL among them made a space when nulsToSpaces is
    // set. A failure of the file is thrown on and leaves text as it was.
    bool Text(size_t count, bool nulsToSpaces, CCountedString& text);
    // A short string (a length byte, then the characters) of any stored length, read whole, its
    // NULs made spaces, then cut to limit bytes on a character boundary into field. field is
    // left as it was when the string is not there whole.
    bool ShortString(std::string& field, size_t limit);

    // The file at the position reading reached, for a part that reads it by itself (an event,
    // an entry, an attachment). Reading here goes on from wherever that part leaves the file.
    CFileStream& File();

private:
    bool InMemory() const { return block_ != nullptr; }
    // Takes the position (and the block and length, which a part may in principle have changed)
    // back from a memory file that was lent out.
    void Resume();
    template <typename T>
    bool ReadBigEndian(T& value);

    CFileStream& file_;
    // The memory file's bytes; null for any other file.
    const unsigned char* block_ = nullptr;
    // Reading never changes the file's length, so it is asked once (and again after a loan).
    uint64_t length_ = 0;
    // The position, while a memory file is read from here.
    uint64_t position_ = 0;
    bool lent_ = false;
};
