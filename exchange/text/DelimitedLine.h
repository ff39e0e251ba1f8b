// Reading delimited text: one record a line, one field a column, as spreadsheets and other
// trackers write them (RFC 4180 when quotes are handled).
//
//   CBufferedReader file(platform::File::Open(path, platform::OpenMode::ReadOnly));
//   std::string line;
//   CDelimitedLine fields;
//   fields.SetDelimiter(',');
//   int status;
//   while ((status = ReadDelimitedLine(file, '\r', line, true)) == 0 || !line.empty()) {
//       fields.Split(line.data(), line.size(), true);
//       std::string text;
//       while (fields.NextField(text)) { TrimSpaces(text); StripQuotes(text); ... }
//       if (status != 0) break;
//   }
//
// Line ends. With CR or LF as the record delimiter a line ends at CR, LF or CR LF outside quotes,
// so files of every platform read alike. Inside quotes a CR LF pair or a lone LF is stored as one
// CR, the line end this system stores; a lone CR stays. With another record delimiter, that
// character ends the line and line feeds are dropped. A vertical tab becomes a CR when asked, so
// that a spreadsheet's line break inside a cell stays inside the field.
//
// Quotes. When handled, every double quote toggles the inside-quotes state, and neither the
// record delimiter nor the field delimiter ends anything inside quotes. The quotes stay in the
// field; StripQuotes takes them off.
//
// Byte-order mark. A UTF-8 byte-order mark (EF BB BF) at the very start of the file is no part
// of its first line: every read of that line, and the index, pass over it. Anywhere else it is
// text.
//
// Long lines. A line is kept whole up to kMaxDelimitedLine bytes. A longer one is no record
// anybody meant: it is read to its end and answered with kDelimitedLineTooLong and an empty
// line, so its rest never turns into lines of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/text/BufferedFile.h"

// The status of a line read: ended at its line end, the end of the file (or a failed read), or
// too long and skipped.
inline constexpr int kDelimitedLineRead = 0;
inline constexpr int kDelimitedEndOfFile = -39;
inline constexpr int kDelimitedLineTooLong = 1;

inline constexpr size_t kMaxDelimitedLine = 1024 * 1024;
// The most fields a line splits into; the last takes the rest of the line, delimiters and all.
inline constexpr size_t kMaxDelimitedFields = 128;
// The most bytes a whole-text field keeps.
inline constexpr size_t kMaxWholeText = 32767;

// Reads the next line into line (emptied first). kDelimitedEndOfFile when the file ended before
// a line end: line then holds the last line's bytes, if any.
int ReadDelimitedLine(CBufferedReader& file, char recordDelimiter, std::string& line,
                      bool handleQuotes, bool mapVerticalTab = false);
// The same for the line that begins at offset.
int ReadDelimitedLineAt(CBufferedReader& file, uint64_t offset, char recordDelimiter,
                        std::string& line, bool handleQuotes, bool mapVerticalTab = false);

// The start offset of every line of the file that holds at least one byte, line 1 first; a line
// end that ends the file adds no line. lineCount gets their number. Reading goes on from the
// start of the file afterwards. A failed read ends the index where it failed.
std::vector<uint64_t> IndexDelimitedFile(CBufferedReader& file, char recordDelimiter,
                                         uint32_t& lineCount, bool handleQuotes);

// The fields of one line (one object, reused for every line).
class CDelimitedLine {
public:
    // Tab until set.
    void SetDelimiter(char delimiter) { delimiter_ = delimiter; }
    char Delimiter() const { return delimiter_; }

    // Splits a copy of line (clearing first) at every delimiter outside quotes, into at most
    // kMaxDelimitedFields fields. A line without delimiters is one field, an empty line one empty
    // field.
    void Split(const char* line, size_t length, bool handleQuotes);
    // Copies the next field into text and answers true; empties text and answers false when no
    // field is left.
    bool NextField(std::string& text);
    // The next NextField gives the first field again.
    void Rewind() { cursor_ = 0; }
    // Forgets the line.
    void Clear();

    size_t Count() const { return fields_.size(); }
    std::string_view Field(size_t index) const {
        return std::string_view(line_).substr(fields_[index].first, fields_[index].second);
    }

private:
    char delimiter_ = '\t';
    std::string line_;
    std::vector<std::pair<size_t, size_t>> fields_;  // start and length in line_
    size_t cursor_ = 0;
};

// Removes the spaces (character 32) at both ends.
void TrimSpaces(std::string& text);
// A text that begins with a double quote loses its enclosing quotes, and each doubled quote
// inside becomes one ("a""b" gives a"b); whatever follows the closing quote is kept. A text that
// does not begin with a double quote is left as it is.
void StripQuotes(std::string& text);
// TrimSpaces, then StripQuotes when quotes are handled: a field as the import uses it.
void CleanField(std::string& text, bool handleQuotes);
// The first kMaxWholeText bytes of text, cut at a character boundary.
std::string_view CutWholeText(std::string_view text);
