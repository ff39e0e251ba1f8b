/*
 * Holds a counted, terminated text whose characters lie in a heap block, in a shared block or, for
 * an empty text, in the object itself. The setters go through Replace and the appending methods
 * through Join; both complete the new characters before FreeText lets the old ones go, so a failed
 * allocation changes nothing and the source may be the string's own text. FreeText leaves text_
 * stale, so its callers must set text_ next. The stream readers share ReadCharacters, which, like
 * LoadFile, fills a heap block directly.
 */
#include "core/containers/CountedString.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "core/containers/SharedBlock.h"
#include "core/containers/ValueStream.h"

namespace {

constexpr size_t kMaxLength = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// A new block of length + 1 bytes; lengths the 32-bit length cannot hold are a memory failure.
std::unique_ptr<char[]> NewBlock(size_t length) {
    // The limit also keeps length + 1 from wrapping.
    if (length > kMaxLength) throw std::bad_alloc();
    return std::unique_ptr<char[]>(new char[length + 1]);
}

}  // namespace

// The empty terminator lives in the padding after the length.
static_assert(sizeof(CCountedString) <= 2 * sizeof(void*));

CCountedString::CCountedString(const char* text) {
    if (text && *text) Replace(text, std::strlen(text));
}

CCountedString::CCountedString(const CCountedString& other) { Assign(&other); }

CCountedString::CCountedString(CCountedString&& other) noexcept {
    TakeFrom(other);
}

CCountedString::~CCountedString() { FreeText(); }

void CCountedString::FreeText() noexcept {
    if (text_ != &empty_ && !borrowed_) delete[] text_;
    borrowed_ = false;
}

void CCountedString::TakeFrom(CCountedString& other) noexcept {
    if (other.borrowed_) {
        // The characters belong to other's block, which may go before this string does. A copy
        // that finds no memory ends the program, as any allocation inside noexcept does.
        Replace(other.text_, static_cast<size_t>(other.length_));
        other.Clear();
        return;
    }
    length_ = std::exchange(other.length_, 0);
    text_ = std::exchange(other.text_, nullptr);
    // A moved empty text would otherwise point into other, so it is turned to this object's own
    // terminator.
    if (text_ == &other.empty_) text_ = &empty_;
}

CCountedString& CCountedString::operator=(const CCountedString& other) {
    Assign(&other);
    return *this;
}

CCountedString& CCountedString::operator=(CCountedString&& other) noexcept {
    if (this != &other) {
        // TakeFrom overwrites text_ without freeing it, and its copying branch runs FreeText
        // again, so the old text is freed and the pointer cleared first.
        FreeText();
        text_ = nullptr;
        length_ = 0;
        TakeFrom(other);
    }
    return *this;
}

void CCountedString::Clear() {
    FreeText();
    text_ = nullptr;
    length_ = 0;
}

void CCountedString::Replace(const char* data, size_t length) {
    if (length == 0) {
        FreeText();
        text_ = &empty_;
        length_ = 0;
        return;
    }
    if (length <= kMaxLength) {
        // The request includes the terminator; a null answer falls through to the heap. borrowed_
        // is set only after FreeText, which resets it.
        if (char* shared = CSharedBlock::TakeText(this, length + 1)) {
            std::memcpy(shared, data, length);
            shared[length] = '\0';
            FreeText();
            text_ = shared;
            borrowed_ = true;
            length_ = static_cast<int32_t>(length);
            return;
        }
    }
    std::unique_ptr<char[]> block = NewBlock(length);
    if (length > 0) std::memcpy(block.get(), data, length);
    block[length] = '\0';
    FreeText();
    text_ = block.release();
    length_ = static_cast<int32_t>(length);
}

void CCountedString::Join(const char* front, size_t frontLength, const char* back,
                          size_t backLength) {
    // A backLength above kMaxLength wraps this difference, and NewBlock then rejects the sum.
    if (frontLength > kMaxLength - backLength) throw std::bad_alloc();
    size_t length = frontLength + backLength;
    std::unique_ptr<char[]> block = NewBlock(length);
    // Both parts are copied while the old text still exists: appending "ab" to itself gives
    // "abab", length 4. A null text has length 0 and is skipped.
    if (frontLength > 0) std::memmove(block.get(), front, frontLength);
    if (backLength > 0) std::memmove(block.get() + frontLength, back, backLength);
    block[length] = '\0';
    FreeText();
    text_ = block.release();
    length_ = static_cast<int32_t>(length);
}

void CCountedString::SetText(const char* text) {
    if (!text) text = "";
    Replace(text, std::strlen(text));
}

void CCountedString::SetFromCString(const std::string& text) { Replace(text.data(), text.size()); }

void CCountedString::SetBytes(std::string_view bytes) { Replace(bytes.data(), bytes.size()); }

void CCountedString::Assign(const CCountedString* other) {
    if (other == this) return;
    // No text and an empty text stay distinct: the first clears, the second makes Replace point at
    // this object's own terminator.
    if (!other || !other->text_) {
        Clear();
        return;
    }
    Replace(other->text_, static_cast<size_t>(other->length_));
}

void CCountedString::Append(const char* text) {
    if (!text || !*text) return;
    Join(text_, static_cast<size_t>(length_), text, std::strlen(text));
}

CCountedString& CCountedString::operator+=(const char* text) {
    Append(text);
    return *this;
}

void CCountedString::AppendString(const CCountedString& other) {
    if (other.length_ <= 0 || !other.text_) return;
    Join(text_, static_cast<size_t>(length_), other.text_, static_cast<size_t>(other.length_));
}

void CCountedString::Prepend(const CCountedString& other) {
    if (other.length_ <= 0 || !other.text_) return;
    Join(other.text_, static_cast<size_t>(other.length_), text_, static_cast<size_t>(length_));
}

bool CCountedString::IsEqual(const CCountedString* other) const {
    if (!other) return false;
    if (length_ != other->length_) return false;
    // Either text may be null at length 0, so memcmp must not be reached.
    if (length_ == 0) return true;
    return std::memcmp(text_, other->text_, static_cast<size_t>(length_)) == 0;
}

void CCountedString::TrimSpaces() {
    // Leaves before any write, since an empty text may be the object's own terminator.
    if (!text_ || length_ == 0) return;
    // Bounded by the length, not by a terminator: a loaded file may hold NUL characters.
    size_t end = static_cast<size_t>(length_);
    while (end > 0 && text_[end - 1] == ' ') --end;
    size_t begin = 0;
    while (begin < end && text_[begin] == ' ') ++begin;
    // The ranges can overlap, hence memmove. For two spaces, "ab" and one space, end is 4 and
    // begin 2, so two characters move to the front and the length becomes 2. Spaces alone give
    // length 0 and keep their block.
    std::memmove(text_, text_ + begin, end - begin);
    text_[end - begin] = '\0';
    length_ = static_cast<int32_t>(end - begin);
}

void CCountedString::Write(CFileStream* file) const {
    if (!file) return;
    // Cut before the length word is written, so that the word matches the characters that follow:
    // 40,000 becomes 32,767.
    size_t length = text_ ? std::min<size_t>(static_cast<size_t>(length_), kMaxStreamLength) : 0;
    WriteShort(*file, static_cast<uint16_t>(length), false);
    if (length > 0) WriteBytes(*file, text_, length, false);
}

void CCountedString::ReadCharacters(CFileStream* file, size_t length, bool nulToSpace) {
    // From here on the text is never null, whatever fails.
    SetText("");
    if (length == 0) return;
    try {
        std::unique_ptr<char[]> block = NewBlock(length);
        // Fewer bytes than asked may arrive; NewBlock's extra byte keeps block[got] inside the
        // block even when got equals length.
        size_t got = file->ReadUpTo(block.get(), length);
        if (got == 0) return;  // the empty text stays
        if (nulToSpace) std::replace(block.get(), block.get() + got, '\0', ' ');
        block[got] = '\0';
        FreeText();
        text_ = block.release();
        length_ = static_cast<int32_t>(got);
    } catch (...) {
        // Setting an empty text allocates nothing, so it cannot fail while the first exception is
        // being handled.
        SetText("");
        throw;
    }
}

void CCountedString::Read(CFileStream* file) {
    if (!file) return;
    Clear();
    uint16_t length = 0;
    ReadShort(*file, &length, true);
    if (length > kMaxStreamLength) {
        // No writer stores such a length; it is a damaged stream, not a reason to allocate.
        SetText("");
        throw CFileException(platform::FileError::Other, EBADMSG, std::string());
    }
    ReadCharacters(file, length, true);
}

void CCountedString::Read8(CFileStream* file) {
    if (!file) return;
    Clear();
    uint8_t length = 0;
    ReadByte(*file, &length, true);
    // One byte gives at most 255, so no limit check is needed.
    ReadCharacters(file, length, false);
}

bool CCountedString::LoadFile(const std::string& path) {
    Clear();
    try {
        CDiskFile file(path, CDiskFile::kReadShared);
        uint64_t size = file.GetLength();
        if (size > kMaxLength) return false;
        std::unique_ptr<char[]> block = NewBlock(static_cast<size_t>(size));
        size_t got = file.ReadUpTo(block.get(), static_cast<size_t>(size));
        block[got] = '\0';
        // Clear left text_ null, so there is nothing to free. An empty file gets a one-byte heap
        // block instead of empty_, and FreeText deletes it like any other.
        text_ = block.release();
        length_ = static_cast<int32_t>(got);
        return true;
    } catch (const CFileException&) {
        Clear();
        return false;
    }
}
