/*
 * Holds a text either in the object's own bytes or apart, with size_ alone telling which: up to 14
 * bytes inline, 15 to 255 behind an address kept in those same bytes. New content comes in through
 * assign or by the move assignment taking over the bytes. Both call FreeApart before they change
 * size_, because FreeApart reads size_ to know whether there is anything to free.
 */
#include "core/containers/ShortText.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "core/containers/SharedBlock.h"

CShortText::CShortText(std::string_view text) : CShortText() { assign(text); }

CShortText::CShortText(const CShortText& other) : CShortText() { assign(other.view()); }

CShortText::CShortText(CShortText&& other) noexcept : CShortText() {
    *this = std::move(other);
}

CShortText& CShortText::operator=(const CShortText& other) {
    if (this != &other) assign(other.view());
    return *this;
}

CShortText& CShortText::operator=(CShortText&& other) noexcept {
    if (this == &other) return *this;
    if (other.IsApart() && other.bytes_[kBorrowedByte] != 0) {
        // The characters belong to other's block, which may go before this text does. A copy
        // that finds no memory ends the program, as any allocation inside noexcept does.
        assign(other.view());
        other.clear();
        return *this;
    }
    // Copying the raw bytes carries an inline text and a heap address alike. other must then
    // become empty, or both destructors would delete the same characters.
    FreeApart();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    size_ = other.size_;
    other.bytes_[0] = '\0';
    other.size_ = 0;
    return *this;
}

char* CShortText::Apart() const noexcept {
    char* text;
    std::memcpy(&text, bytes_, sizeof text);
    return text;
}

// The flag shares byte 14 with the terminator of a 14-byte inline text, so it has a meaning only
// while IsApart() holds.
void CShortText::SetApart(char* text, bool borrowed) noexcept {
    std::memcpy(bytes_, &text, sizeof text);
    bytes_[kBorrowedByte] = borrowed ? 1 : 0;
}

void CShortText::FreeApart() noexcept {
    if (IsApart() && bytes_[kBorrowedByte] == 0) delete[] Apart();
}

void CShortText::clear() noexcept {
    FreeApart();
    bytes_[0] = '\0';
    size_ = 0;
}

void CShortText::assign(std::string_view text) {
    const size_t length = std::min(text.size(), kMaxLength);
    if (length <= kInlineLength) {
        // text may lie in this object's own characters: move them, then let go of the rest.
        char copy[kInlineLength + 1];
        std::memcpy(copy, text.data(), length);
        FreeApart();
        std::memcpy(bytes_, copy, length);
        bytes_[length] = '\0';
        size_ = static_cast<uint8_t>(length);
        return;
    }
    bool borrowed = true;
    char* apart = CSharedBlock::TakeText(this, length + 1);
    if (apart == nullptr) {
        apart = new char[length + 1];
        borrowed = false;
    }
    std::memcpy(apart, text.data(), length);
    apart[length] = '\0';
    // The old text goes only now: text may point into it, and a throwing new must leave it in
    // place.
    FreeApart();
    SetApart(apart, borrowed);
    size_ = static_cast<uint8_t>(length);
}

std::ostream& operator<<(std::ostream& out, const CShortText& text) {
    return out << text.view();
}
