/*
 * Turns a template into text by copying it character by character into a heap block and putting
 * values in place of the names between percent signs. ExpandTemplate drives a small state machine
 * over NextSourceChar and passes each closed name to ResolvePlaceholder, which asks the date codes
 * first and the record second. What is appended goes through AppendBytes, which has Reserve make
 * room before it writes. Appending and replacing need the buffer that ExpandTemplate creates, and
 * DetachBuffer takes it away until the next expansion.
 */
#include "records/defects/TemplateExpander.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "core/Record.h"
#include "core/containers/CountedString.h"

namespace {

// English on purpose: the date codes read the same whatever the user's locale.
constexpr const char* kMonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Capitals of the letters a-z only: other bytes, those of UTF-8 sequences among them, stay.
std::string ToUpperAscii(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Whether p points into the block of size bytes at block.
bool PointsInto(const char* p, const char* block, size_t size) {
    if (block == nullptr) return false;
    // std::less orders pointers into unrelated blocks too, where a plain < gives no dependable
    // answer.
    const std::less<const char*> before;
    return !before(p, block) && before(p, block + size);
}

}  // namespace

CTemplateExpander::CTemplateExpander(const platform::Clock& clock) : clock_(clock) {}

CTemplateExpander::~CTemplateExpander() {
    std::free(buffer_);
}

int16_t CTemplateExpander::ExpandTemplate(CRecord* record, const char* text, uint32_t length) {
    // The old block goes before the template is read, so text must not point into it.
    std::free(buffer_);
    // Both counts are cleared before the allocation: if that fails, they agree with the null
    // buffer and later appends answer kNoBuffer.
    length_ = 0;
    capacity_ = 0;
    buffer_ = static_cast<char*>(std::malloc(kBlockSize));
    if (buffer_ == nullptr) return kOutOfMemory;
    capacity_ = kBlockSize;

    source_ = text;
    sourceRemaining_ = text != nullptr ? length : 0;
    // The template belongs to the caller: forget it whichever way the expansion ends.
    struct ForgetSource {
        CTemplateExpander& expander;
        ~ForgetSource() {
            expander.source_ = nullptr;
            expander.sourceRemaining_ = 0;
        }
    } forgetSource{*this};

    // kText copies and kName collects what follows a percent sign. kTooLong copies the rest of an
    // overlong name up to its closing percent sign, which would otherwise open a placeholder of
    // its own.
    enum class State { kText, kName, kTooLong };
    State state = State::kText;
    std::string name;
    try {
        char c;
        while (NextSourceChar(c)) {
            // Skipped in every state, so a NUL inside a name does not break it.
            if (c == '\0') continue;
            int16_t result = kDone;
            switch (state) {
                case State::kText:
                    if (c == '%') {
                        state = State::kName;
                        name.clear();
                    } else {
                        result = AppendChar(c);
                    }
                    break;
                case State::kName:
                    if (c == '%') {
                        // In "100%%" the second sign finds an empty name, and the result is
                        // "100%".
                        result = name.empty() ? AppendChar('%') : ResolvePlaceholder(record, name);
                        state = State::kText;
                    } else if (name.size() == kMaxNameLength) {
                        // Too long for a name: this is text that happens to hold a percent sign.
                        result = AppendAsWritten(name, false);
                        // The name holds 63 characters when the 64th arrives. The sign and those
                        // 63 have just been copied, so this one must follow before the state
                        // changes.
                        if (result == kDone) result = AppendChar(c);
                        state = State::kTooLong;
                    } else {
                        name += c;
                    }
                    break;
                case State::kTooLong:
                    result = AppendChar(c);
                    if (c == '%') state = State::kText;
                    break;
            }
            if (result != kDone) return result;
        }
        // Only an open name is still owed to the text here; kTooLong has copied its characters as
        // they came.
        if (state == State::kName) return AppendAsWritten(name, false);
    } catch (const std::bad_alloc&) {
        // This is for the strings that hold names and values. The buffer reports its own failures
        // through Reserve.
        return kOutOfMemory;
    }
    return kDone;
}

int16_t CTemplateExpander::ResolvePlaceholder(CRecord* record, const std::string& name) {
    const std::string upper = ToUpperAscii(name);
    CCountedString value;
    int16_t answered = ResolveDateCode(upper, value);
    if (answered == 0 && record != nullptr) {
        answered = record->GetPlaceholderValue(*this, upper, value);
    }
    // The answer decides, not the value: a placeholder that resolves to an empty text disappears
    // instead of staying as written.
    if (answered != 0) return AppendText(value.GetText());
    return AppendAsWritten(name, true);
}

int16_t CTemplateExpander::AppendAsWritten(const std::string& name, bool closed) {
    int16_t result = AppendChar('%');
    if (result == kDone) result = AppendBytes(name.data(), name.size());
    if (result == kDone && closed) result = AppendChar('%');
    return result;
}

int16_t CTemplateExpander::ResolveDateCode(const std::string& name, CCountedString& out) {
    // The view below takes four characters, so a shorter name must be turned away first.
    if (name.size() < 4) return 0;
    const std::string_view code(name.data(), 4);
    const bool longForm = code == "DATL";
    if (!longForm && code != "DATS") return 0;

    platform::LocalTimeFields now;
    // The month minus 1 indexes the twelve names. A clock that gives no usable date answers 0, and
    // the name goes on to the record.
    if (!platform::LocalTimeOf(clock_.UnixNow(), now) || now.month < 1 || now.month > 12) {
        return 0;
    }
    char text[48];
    if (longForm) {
        std::snprintf(text, sizeof text, "%s %02d, %d", kMonthAbbreviations[now.month - 1],
                      now.day, now.year);
    } else {
        // The remainder of a negative year is negative, so 100 is added and the remainder taken
        // again: 2001 gives 1, printed "01", and -1 gives 99.
        std::snprintf(text, sizeof text, "%02d/%02d/%02d", now.month, now.day,
                      (now.year % 100 + 100) % 100);
    }
    out.SetText(text);
    return 1;
}

int16_t CTemplateExpander::AppendChar(char character) {
    return AppendBytes(&character, 1);
}

int16_t CTemplateExpander::AppendText(const char* text) {
    // Tested before text, so that a call without a buffer answers kNoBuffer even for a null text.
    if (buffer_ == nullptr) return kNoBuffer;
    if (text == nullptr) return kDone;
    return AppendBytes(text, std::strlen(text));
}

int16_t CTemplateExpander::AppendBytes(const char* data, size_t count) {
    if (buffer_ == nullptr) return kNoBuffer;
    if (count == 0) return kDone;
    // The block may move as it grows; text taken from the buffer itself must follow it.
    const bool fromBuffer = PointsInto(data, buffer_, capacity_);
    // The distance is taken while the old block still exists; after a move the old pointer means
    // nothing.
    const size_t offset = fromBuffer ? size_t(data - buffer_) : 0;
    const int16_t result = Reserve(size_t(length_) + count);
    if (result != kDone) return result;
    if (fromBuffer) data = buffer_ + offset;
    std::memmove(buffer_ + length_, data, count);
    length_ += uint32_t(count);
    return kDone;
}

int16_t CTemplateExpander::Reserve(size_t needed) {
    // Strictly less, which keeps the spare byte: 511 bytes fit into 512, while 512 bytes give (512
    // / 512 + 1) * 512 = 1024.
    if (needed < capacity_) return kDone;
    const uint64_t grown = (uint64_t(needed) / kBlockSize + 1) * kBlockSize;
    // Capacity and length are kept in 32 bits, so a larger block is refused before the casts could
    // cut its size.
    if (grown > UINT32_MAX) return kOutOfMemory;
    char* block = static_cast<char*>(std::realloc(buffer_, size_t(grown)));
    // A failed realloc leaves the old block alive. buffer_ is replaced only after this test and so
    // still owns it, text included.
    if (block == nullptr) return kOutOfMemory;
    buffer_ = block;
    capacity_ = uint32_t(grown);
    return kDone;
}

bool CTemplateExpander::NextSourceChar(char& character) {
    // Outside an expansion source_ is null and the answer is false. A resolver that calls this
    // during one takes characters which the expansion loop then does not see.
    if (source_ == nullptr || sourceRemaining_ == 0) return false;
    character = *source_++;
    --sourceRemaining_;
    return true;
}

int16_t CTemplateExpander::ReplaceText(const char* find, const char* replacement) {
    if (buffer_ == nullptr) return kNoBuffer;
    if (find == nullptr || *find == '\0') return kDone;

    // A closing NUL is left out of the search and counted again at the end.
    const bool terminated = length_ > 0 && buffer_[length_ - 1] == '\0';
    const size_t textLength = terminated ? length_ - 1 : length_;
    const size_t at = std::string_view(buffer_, textLength).find(find);
    if (at == std::string_view::npos) return kDone;

    const size_t findLength = std::strlen(find);
    try {
        // A copy, since the replacement may be a part of the buffer that is about to move.
        const std::string with = replacement != nullptr ? replacement : "";
        // With "one two" and its terminator, length_ is 8 and textLength 7. Replacing "two" by
        // "three" gives 7 - 3 + 5 = 9, room is made for 10, and length_ becomes 10.
        const size_t newTextLength = textLength - findLength + with.size();
        // Room for the new text and its terminator, whether the caller has appended it yet or not.
        const int16_t result = Reserve(newTextLength + 1);
        if (result != kDone) return result;
        // The tail moves before the replacement is written, which could otherwise overwrite it. It
        // includes the terminator, and the two ranges may overlap, hence memmove.
        std::memmove(buffer_ + at + with.size(), buffer_ + at + findLength,
                     length_ - at - findLength);
        std::memcpy(buffer_ + at, with.data(), with.size());
        length_ = uint32_t(newTextLength + (terminated ? 1 : 0));
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kDone;
}

CTemplateExpander::Buffer CTemplateExpander::DetachBuffer() {
    // The block has its new owner before the members are cleared, and the destructor then frees
    // only a null pointer.
    Buffer handedOut(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
    length_ = 0;
    return handedOut;
}
