// Page templates: every page the gateway writes is an HTML file from the forms directory whose
// placeholders ("%COOK%", "%CGIB%", "%DNUM%" ...: "%", four letters or digits, "%") are replaced
// with data. This header holds the text buffer in which that happens, the small file class and
// the existence test through which templates are read, and the conversion of text to and from
// HTML entities.
//
//   CPageTemplate page;
//   std::string text;
//   if (!ReadWholeFile(formsDirectory + "knweb_goodbye.htm", text)) ... error page 13 ...
//   page.LoadText(text.data(), text.size());
//   std::string url = gatewayUrl;
//   EncodeEntities(url);                    // every text that goes into a page is escaped once
//   page.ReplaceAll("%CGIB%", url);
//   std::string html = page.DetachBuffer();
//
// Placeholders are found without regard to ASCII case, so a template may write "%cook%". A literal
// percent sign stands in a template as "%25", which becomes "%" as the text is loaded: "%25COOK%25"
// in a link works like "%COOK%". An inserted text is never searched again, so data that holds a
// placeholder's spelling stays as it is, and a replacement that holds its own placeholder ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text buffer of one page. Its capacity grows in steps of 512 bytes. The operations answer
// 0 done, 1 out of memory (the text is then as it was before the call), 2 not found, 3 no buffer.
class CPageTemplate {
public:
    static constexpr int kDone = 0;
    static constexpr int kOutOfMemory = 1;
    static constexpr int kNotFound = 2;
    static constexpr int kNoBuffer = 3;

    // No buffer: every operation but LoadText answers 3.
    CPageTemplate() = default;
    // A copy of a terminated text (null gives no buffer), with "%25" turned into "%".
    explicit CPageTemplate(const char* text);
    virtual ~CPageTemplate() = default;

    CPageTemplate(const CPageTemplate&) = delete;
    CPageTemplate& operator=(const CPageTemplate&) = delete;

    // Takes a copy of length bytes (the text may hold NUL bytes), then turns every "%25" into "%".
    int LoadText(const char* text, size_t length);
    int LoadText(std::string_view text) { return LoadText(text.data(), text.size()); }

    int AppendChar(char character);

    // Replaces the first occurrence of search (ASCII case ignored on both sides). 2 when there is
    // none, also for an empty search.
    int ReplaceText(std::string_view search, std::string_view replacement);
    // Replaces every occurrence, left to right; the search resumes after each inserted text, so
    // what was inserted is never replaced again. 0 when at least one was replaced, 2 when none
    // (also for an empty search), otherwise the failing code.
    int ReplaceAll(std::string_view search, std::string_view replacement);

    // The text, terminated; still owned by the template. Empty for no buffer.
    const char* GetText() const { return text_.c_str(); }
    // Hands the text to the caller; the template forgets it (no buffer, length 0).
    std::string DetachBuffer();

    bool HasBuffer() const { return hasBuffer_; }
    size_t Length() const { return text_.size(); }
    // Always a multiple of 512 while there is a buffer; 0 without one.
    size_t Capacity() const { return capacity_; }

    // For the codes 'DATL' and 'DATS': today's local date as "Jan 05, 2026" or "01/05/26". False
    // for any other code.
    virtual bool ResolveDateCode(uint32_t code, std::string& out) const;

private:
    // Sets the capacity to the next multiple of 512 above length.
    void GrowAbove(size_t length);
    // Replaces the first occurrence at or after from; answers the code and, when replaced, the
    // position just after the inserted text.
    int ReplaceFrom(size_t from, std::string_view search, std::string_view replacement,
                    size_t& next);

    std::string text_;
    size_t capacity_ = 0;
    bool hasBuffer_ = false;
};

// A file over a low-level file handle, opened in binary mode; it never creates a file.
class CRawFile {
public:
    static constexpr unsigned kReadOnly = 2;

    // Opens path read-only when mode has the bit kReadOnly, else read-write. Throws the integer 1
    // when the file cannot be opened, and also for a directory, which holds no page.
    CRawFile(const std::string& path, unsigned mode);
    virtual ~CRawFile();

    CRawFile(const CRawFile&) = delete;
    CRawFile& operator=(const CRawFile&) = delete;

    // Bytes read (fewer at the end of the file); 0 when closed or on an error.
    int Read(void* buffer, unsigned count);
    // The file's size, the position left where it was; 0 when closed or unknown.
    unsigned GetLength();
    void Close();

private:
    int handle_ = -1;
};

// Whether path names a file that can be opened read-only (not a directory).
bool FileExists(const std::string& path);

// Reads the whole file at path into text. False, with text empty, when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

// The characters that are written as entities in a page, each with its entity, in the order of
// encoding. The ampersand comes first, so that no entity written later is encoded again. The
// carriage return becomes a line feed's entity: the stored line end is CR, and a browser's text
// area wants LF; a CR LF pair becomes that one entity too.
struct EntityPair {
    char character;
    const char* entity;
};
extern const EntityPair EntityTable[7];

// Turns every character of the EntityTable into its entity, in place. A text that is not valid
// UTF-8 is one an older program stored in Windows-1252: each of its bytes above 127 becomes its
// character's numeric entity ("caf\xE9" gives "caf&#233;"); valid UTF-8 passes unchanged. False
// when memory runs out (the text is then as it was).
bool EncodeEntities(std::string& text);

// Turns every entity of the EntityTable back into its character, in place; "&amp;" is decoded
// last, so "&amp;lt;" gives "&lt;". Other entities stay as they are. False when memory runs out.
bool DecodeEntities(std::string& text);

// Replaces every occurrence of search in text (case-sensitive, left to right, not overlapping);
// inserted text is not searched again. Nothing for an empty search. False when memory runs out
// (the text is then as it was).
bool ReplaceAllInPlace(std::string& text, std::string_view search, std::string_view replacement);
