// CShortText: a text of at most 255 bytes (a short string's, such as a reporter's contact or a
// version) in 16 bytes instead of a std::string's 32: a project holds several per defect, most
// of them a dozen characters or fewer.
//
//   CShortText contact("ann@example.com");
//   contact.size();                      // 15
//   std::string_view view = contact;     // or contact.c_str(), terminated
//   if (contact == "ann@example.com") ...
//
// A text of up to kInlineLength bytes lies in the object itself; a longer one lies apart, from
// the shared block that holds the object while a record is read (core/containers/SharedBlock.h),
// else from the heap. A copy, or a move out of a text in a block, always takes the heap, so no
// text outlives its block. Assigning a longer text keeps its first kMaxLength bytes (callers cut
// at a character boundary first). NUL bytes are kept as any other; c_str() then ends early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class CShortText {
public:
    static constexpr size_t kMaxLength = 255;
    static constexpr size_t kInlineLength = 14;

    CShortText() noexcept { bytes_[0] = '\0'; }
    explicit CShortText(std::string_view text);
    CShortText(const CShortText& other);
    CShortText(CShortText&& other) noexcept;
    ~CShortText() { FreeApart(); }

    CShortText& operator=(const CShortText& other);
    CShortText& operator=(CShortText&& other) noexcept;
    CShortText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }

    // Replaces the text by a copy of the first kMaxLength bytes of text. Throws std::bad_alloc
    // leaving the text as it was.
    void assign(std::string_view text);
    void clear() noexcept;

    size_t size() const noexcept { return size_; }
    size_t length() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // The characters, terminated.
    const char* c_str() const noexcept { return IsApart() ? Apart() : bytes_; }
    const char* data() const noexcept { return c_str(); }
    std::string_view view() const noexcept { return {c_str(), size_}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    operator std::string() const { return str(); }

    friend bool operator==(const CShortText& a, const CShortText& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const CShortText& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const CShortText& a, const char* b) noexcept {
        return a.view() == std::string_view(b);
    }
    friend bool operator==(const CShortText& a, const std::string& b) noexcept {
        return a.view() == std::string_view(b);
    }

private:
    // Bytes 0..7 of bytes_ hold the address of a text that lies apart; byte kBorrowedByte says
    // whether it lies in a shared block (not freed here).
    static constexpr size_t kBorrowedByte = 14;

    bool IsApart() const noexcept { return size_ > kInlineLength; }
    char* Apart() const noexcept;
    void SetApart(char* text, bool borrowed) noexcept;
    // Frees a text that lies apart on the heap; the object's state is then undefined until set.
    void FreeApart() noexcept;

    alignas(8) char bytes_[15];
    uint8_t size_ = 0;
};

static_assert(sizeof(CShortText) == 16);

std::ostream& operator<<(std::ostream& out, const CShortText& text);
