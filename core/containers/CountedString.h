// CCountedString: a heap text with its length, for the notes and descriptions of records and for
// whole files read into memory.
//
// The text is a NUL-terminated copy of the characters, or null: the default constructor, Clear
// and construction from an empty text leave no text at all, while SetText(""), SetFromCString
// and Read always leave one (possibly empty); an empty text is a terminator inside the object,
// which costs no allocation and is never written through. A string that lies inside a record's
// shared block while the record is loaded takes its characters from that block
// (core/containers/SharedBlock.h); moving such a text out copies it, so no text outlives its block.
// The length counts bytes and may reach
// 2^31 - 1 in memory; an append that would pass that throws std::bad_alloc and changes nothing.
//
// Stream form: the length as a big-endian 16-bit word, then the characters without a terminator.
// A stream holds at most 32,767 characters, so Write stores a longer text cut to its first 32,767.
// An older form has an 8-bit length (Read8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/FileStream.h"

class CCountedString {
public:
    // The most characters a stream form holds.
    static constexpr int32_t kMaxStreamLength = 0x7FFF;

    CCountedString() = default;
    // A copy of text; an empty or null text gives no text.
    explicit CCountedString(const char* text);
    CCountedString(const CCountedString& other);
    CCountedString(CCountedString&& other) noexcept;
    ~CCountedString();

    // As Assign.
    CCountedString& operator=(const CCountedString& other);
    CCountedString& operator=(CCountedString&& other) noexcept;

    // The characters, terminated; null when there is no text.
    const char* GetText() const { return text_; }
    int32_t GetLength() const { return length_; }
    // The characters without the terminator; empty when there is no text.
    std::string_view View() const {
        if (text_ == nullptr || length_ <= 0) return {};
        return {text_, static_cast<size_t>(length_)};
    }

    // Frees the text: length 0, no text.
    void Clear();

    // Replaces the text by a copy of text. An empty (or null) text leaves an empty text, not none.
    void SetText(const char* text);
    // Replaces the text by a copy of every byte of text; always leaves a text, possibly empty.
    void SetFromCString(const std::string& text);
    void SetBytes(std::string_view bytes);

    // Clears, then copies the other's length and text; only clears when other is null or has no
    // text. Assigning a string to itself changes nothing.
    void Assign(const CCountedString* other);

    // Appends the characters of text; nothing for an empty or null text.
    void Append(const char* text);
    CCountedString& operator+=(const char* text);
    // Appends the other's characters; nothing when its length is 0. other may be *this.
    void AppendString(const CCountedString& other);
    // Puts the other's characters in front; nothing when its length is 0. other may be *this.
    void Prepend(const CCountedString& other);

    // False for null; true when the lengths are equal and the characters match byte for byte
    // (two empty strings are equal, text or no text).
    bool IsEqual(const CCountedString* other) const;

    // Removes leading and trailing spaces (character 32) and shortens the length to match.
    // Nothing when there is no text or it is empty.
    void TrimSpaces();

    // Nothing for a null file. Writes the length (at most 32,767) and that many characters. A
    // file or memory failure reaches the caller.
    void Write(CFileStream* file) const;

    // Nothing for a null file. Clears, reads the 16-bit length (a failure there is swallowed and
    // reads as 0), then the characters, turning every NUL among them into a space. Characters
    // missing at the end of the data shorten the string to what was there. A stored length of
    // 0x8000 or more cannot have been written by Write: it throws CFileException like a failed
    // read of the characters, without allocating. Afterwards the text is never null: after a
    // failure the string is empty.
    void Read(CFileStream* file);
    // As Read with a one-byte length, and NUL characters are kept.
    void Read8(CFileStream* file);

    // Clears, then reads the whole file at path (opened for reading, shared with every other
    // opener) as the text. Answers false, the string cleared, when the file cannot be opened or
    // read, or is too long for the 32-bit length; memory failures are thrown.
    bool LoadFile(const std::string& path);

private:
    // Makes the text a copy of length bytes at data, terminated (data may be null when length is
    // 0). Throws std::bad_alloc leaving the string as it was.
    void Replace(const char* data, size_t length);
    // Joins front and back into a new block and makes it the text.
    void Join(const char* front, size_t frontLength, const char* back, size_t backLength);
    void ReadCharacters(CFileStream* file, size_t length, bool nulToSpace);
    // Frees the text's block; the object's own empty terminator and a shared block's text are
    // not freed.
    void FreeText() noexcept;
    // Takes other's text into this string, which holds none; other is left without a text.
    void TakeFrom(CCountedString& other) noexcept;

    int32_t length_ = 0;
    // The terminator an empty text points at: its own, in the object's padding, so that an empty
    // text costs no allocation and two strings never share a text.
    char empty_ = '\0';
    // The text lies in the shared block that holds this string: it is not freed here.
    bool borrowed_ = false;
    char* text_ = nullptr;
};
