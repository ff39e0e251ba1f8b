// CTemplateExpander fills a text with placeholders, four-character codes between percent signs
// such as "%DNUM%", from a record: the notification and mail texts, imported mail, report file
// names and the request server's answers are made with it.
//
//   CTemplateExpander expander;
//   if (expander.ExpandTemplate(&defect, text, length) == CTemplateExpander::kDone &&
//       expander.AppendChar(0) == CTemplateExpander::kDone) {
//       CTemplateExpander::Buffer result = expander.DetachBuffer();  // "Defect 12 is open"
//   }
//
// Placeholders. A percent sign opens a placeholder and the next one closes it; "%%" gives one
// percent sign. The name is asked for in capitals ("%dnum%" resolves like "%DNUM%"): first of
// ResolveDateCode (today's date), then of the record's GetPlaceholderValue. A name nobody
// resolves stays in the text as it was written, letter case and all. Text never turns into a
// placeholder by accident:
//  - a name that reaches kMaxNameLength + 1 characters is no placeholder: the percent sign, the
//    name and the closing percent sign (when one comes) are copied as written and the expansion
//    goes on after them;
//  - a placeholder still open at the end of the template is copied as written ("50% done" stays
//    "50% done");
//  - inserted values are never scanned again, so a value holding "%DNUM%" appears as it is.
// NUL characters of the template are skipped.
//
// The buffer. The expanded text lives in one heap block that grows in blocks of kBlockSize bytes
// and always keeps a spare byte behind the text. The text carries no terminator: the caller
// appends one (AppendChar(0)) before it takes the buffer with DetachBuffer. A failed expansion
// leaves what was expanded so far in the buffer.
//
// Results of the operations that write: kDone, kOutOfMemory (the block could not grow; the text
// is as it was before the failing step) or kNoBuffer (no expansion was started, or the buffer
// was handed out).
//
// Not thread-safe; the record's resolver may call AppendText and the rest on the expander that
// asks it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Clock.h"

class CCountedString;
class CRecord;

class CTemplateExpander {
public:
    enum Result : int16_t {
        kDone = 0,
        kOutOfMemory = 1,
        kNoBuffer = 3,
    };

    // The buffer grows by this many bytes at a time.
    static constexpr uint32_t kBlockSize = 512;
    // The longest placeholder name.
    static constexpr size_t kMaxNameLength = 63;

    // A buffer handed out by DetachBuffer; it frees the block with std::free.
    struct FreeBuffer {
        void operator()(char* block) const { std::free(block); }
    };
    using Buffer = std::unique_ptr<char[], FreeBuffer>;

    // No buffer, capacity 0, length 0. The date codes read clock, which must outlive the
    // expander.
    explicit CTemplateExpander(const platform::Clock& clock = platform::SystemClock());
    // Frees the buffer unless it was handed out.
    virtual ~CTemplateExpander();

    CTemplateExpander(const CTemplateExpander&) = delete;
    CTemplateExpander& operator=(const CTemplateExpander&) = delete;

    // Expands the length characters at text (null reads as empty) into a fresh buffer of
    // kBlockSize bytes, replacing any buffer the expander held. record may be null: then only
    // the date codes resolve. Answers kDone, or the result of the first append that failed.
    int16_t ExpandTemplate(CRecord* record, const char* text, uint32_t length);

    // Puts the value of the placeholder name (in capitals) into out and answers non-zero, or
    // answers 0 when the name is none of the expander's own. The names are decided by their first
    // four characters, so a longer name beginning with a code resolves as the code does:
    //   DATL  today's local date, "Mar 04, 2001"
    //   DATS  today's local date, "03/04/01"
    // The date is that of the system's time zone and the month names are English, whatever the
    // user's locale.
    virtual int16_t ResolveDateCode(const std::string& name, CCountedString& out);

    // Appends one character (a NUL too). kDone, kOutOfMemory or kNoBuffer.
    int16_t AppendChar(char character);
    // Appends the characters of a terminated text; nothing for a null or empty one.
    int16_t AppendText(const char* text);
    // The next character of the template under expansion; false at its end.
    bool NextSourceChar(char& character);
    // Replaces the first occurrence of find in the expanded text by replacement (null reads as
    // empty). Nothing, and kDone, when find is null, empty or absent. A terminator the caller
    // appended stays at the end.
    int16_t ReplaceText(const char* find, const char* replacement);
    // Hands the buffer to the caller (null when there is none); the expander forgets it and
    // starts again from length 0 without a buffer.
    Buffer DetachBuffer();

    // The expanded text so far (GetLength() bytes, not terminated); null without a buffer.
    const char* GetBuffer() const { return buffer_; }
    uint32_t GetLength() const { return length_; }
    // Bytes allocated for the buffer.
    uint32_t GetCapacity() const { return capacity_; }

private:
    // Appends count bytes at data.
    int16_t AppendBytes(const char* data, size_t count);
    // Makes room for a text of needed bytes and the spare byte behind it.
    int16_t Reserve(size_t needed);
    // Appends a placeholder as it was written: "%", the name and, when closed, "%".
    int16_t AppendAsWritten(const std::string& name, bool closed);
    int16_t ResolvePlaceholder(CRecord* record, const std::string& name);

    const platform::Clock& clock_;
    char* buffer_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
    const char* source_ = nullptr;
    uint32_t sourceRemaining_ = 0;
};
