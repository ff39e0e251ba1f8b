/*
 * Cuts a file's bytes into lines and a line into fields. ScanLine does the byte work for both
 * reading and indexing, so an indexed offset and a later read agree on where a line begins as long
 * as both get the same record delimiter and quote handling. A line then goes to CDelimitedLine,
 * which keeps its own copy and hands out the fields through a cursor. Fields still carry their
 * outer spaces and quotes until CleanField takes them off. The file's position is shared state: a
 * scan starts where the last one stopped.
 */
#include "exchange/text/DelimitedLine.h"

#include <algorithm>
#include <string_view>

#include "platform/Utf8.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads one line's bytes from the file: each stored byte goes to store (when not null), the
// count of stored bytes to stored. Answers kDelimitedLineRead at a line end, kDelimitedEndOfFile
// at the end of the file. A read failure counts as the end of the file.
int ScanLine(CBufferedReader& file, char recordDelimiter, bool handleQuotes, bool mapVerticalTab,
             std::string* store, size_t& stored) {
    const bool anyLineEnd = recordDelimiter == '\r' || recordDelimiter == '\n';
    const uint8_t delimiter = static_cast<uint8_t>(recordDelimiter);
    // Every byte but these few is stored as it stands, so they are looked for a run at a time.
    const auto plain = [&](uint8_t c) {
        // Tested first because the delimiter may be a byte above the double quote, such as ';',
        // which the next test would let through as plain.
        if (c == delimiter) return false;
        // The other special bytes, 10, 11, 13 and 34, all lie at or below 34, so this one
        // comparison settles letters, digits and UTF-8 bytes.
        if (c > '"') return true;
        return c != '\r' && c != '\n' && !(c == '"' && handleQuotes) &&
               !(c == 11 && mapVerticalTab);
    };
    bool quoted = false;
    stored = 0;
    // Spreadsheets save "CSV UTF-8" with a byte-order mark before the first line: it marks the
    // file, not the line. Anywhere else those bytes are text.
    if (file.Tell() == 0) {
        try {
            if (file.Buffered().substr(0, kByteOrderMark.size()) == kByteOrderMark) {
                file.Skip(kByteOrderMark.size());
            }
        } catch (const platform::FileException&) {
            return kDelimitedEndOfFile;
        }
    }
    auto keepRun = [&](const char* bytes, size_t count) {
        if (store != nullptr && stored < kMaxDelimitedLine) {
            store->append(bytes, std::min(count, kMaxDelimitedLine - stored));
        }
        // Counts on past the limit, which is how the caller learns that a line was too long: at
        // 1048570 stored bytes a run of 10 appends 6, and the count becomes 1048580.
        stored += count;
    };
    auto keep = [&](char c) { keepRun(&c, 1); };
    try {
        for (;;) {
            const std::string_view ahead = file.Buffered();
            if (ahead.empty()) return kDelimitedEndOfFile;
            size_t run = 0;
            while (run < ahead.size() && plain(static_cast<uint8_t>(ahead[run]))) ++run;
            keepRun(ahead.data(), run);
            file.Skip(run);
            // The run used up the buffered bytes without meeting a special one, so more are
            // fetched; otherwise Get takes the byte that stopped the run.
            if (run == ahead.size()) continue;
            const int c = file.Get();
            // The quote itself is still stored further down. A doubled quote toggles twice and so
            // leaves the state as it was.
            if (c == '"' && handleQuotes) quoted = !quoted;
            if (anyLineEnd && (c == '\r' || c == '\n')) {
                // A CR LF pair is one line end, inside quotes or out.
                if (c == '\r' && file.Peek() == '\n') file.Get();
                if (!quoted) return kDelimitedLineRead;
                keep('\r');
                continue;
            }
            if (c == delimiter && !quoted) return kDelimitedLineRead;
            // Reached only when the record delimiter is neither CR nor LF: with ';' the bytes a ;
            // b LF c give the lines a and bc.
            if (c == '\n') continue;
            if (c == 11 && mapVerticalTab) {
                keep('\r');
                continue;
            }
            keep(static_cast<char>(c));
        }
    } catch (const platform::FileException&) {
        return kDelimitedEndOfFile;
    }
}

}  // namespace

int ReadDelimitedLine(CBufferedReader& file, char recordDelimiter, std::string& line,
                      bool handleQuotes, bool mapVerticalTab) {
    line.clear();
    size_t stored = 0;
    const int status = ScanLine(file, recordDelimiter, handleQuotes, mapVerticalTab, &line, stored);
    // Tested before the status is passed on, so an overlong last line is answered as too long, and
    // the end of the file only by the next call.
    if (stored > kMaxDelimitedLine) {
        line.clear();
        line.shrink_to_fit();
        return kDelimitedLineTooLong;
    }
    return status;
}

int ReadDelimitedLineAt(CBufferedReader& file, uint64_t offset, char recordDelimiter,
                        std::string& line, bool handleQuotes, bool mapVerticalTab) {
    file.Seek(offset);
    return ReadDelimitedLine(file, recordDelimiter, line, handleQuotes, mapVerticalTab);
}

std::vector<uint64_t> IndexDelimitedFile(CBufferedReader& file, char recordDelimiter,
                                         uint32_t& lineCount, bool handleQuotes) {
    std::vector<uint64_t> offsets;
    file.Seek(0);
    for (;;) {
        // Taken before ScanLine passes a byte-order mark, so the first line is recorded at 0,
        // where a later read passes the mark again.
        const uint64_t start = file.Tell();
        size_t stored = 0;
        const int status = ScanLine(file, recordDelimiter, handleQuotes, false, nullptr, stored);
        // Comes before the status test so that a last line without a line end is indexed too. The
        // bytes a LF LF b give the offsets 0 and 3.
        if (stored > 0) offsets.push_back(start);
        if (status != kDelimitedLineRead) break;
    }
    file.Seek(0);
    lineCount = static_cast<uint32_t>(offsets.size());
    return offsets;
}

// The text passed in must not be this object's own, because Clear empties that before the copy is
// made. With a comma as delimiter, "a,b" gives the pairs (0, 1) and (2, 1).
void CDelimitedLine::Split(const char* line, size_t length, bool handleQuotes) {
    Clear();
    line_.assign(line, length);
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < line_.size(); ++i) {
        const char c = line_[i];
        if (c == '"' && handleQuotes) quoted = !quoted;
        // Cutting stops at 127 fields, which leaves the 128th to take the rest.
        if (c == delimiter_ && !quoted && fields_.size() + 1 < kMaxDelimitedFields) {
            fields_.emplace_back(start, i - start);
            start = i + 1;
        }
    }
    fields_.emplace_back(start, line_.size() - start);
}

bool CDelimitedLine::NextField(std::string& text) {
    if (cursor_ >= fields_.size()) {
        text.clear();
        return false;
    }
    text.assign(Field(cursor_++));
    return true;
}

void CDelimitedLine::Clear() {
    line_.clear();
    fields_.clear();
    cursor_ = 0;
}

void TrimSpaces(std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

void StripQuotes(std::string& text) {
    if (text.empty() || text[0] != '"') return;
    std::string out;
    out.reserve(text.size());
    size_t i = 1;
    for (; i < text.size(); ++i) {
        if (text[i] != '"') {
            out.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            out.push_back('"');
            ++i;
        } else {
            ++i;  // the closing quote
            break;
        }
    }
    // Without a closing quote i equals the size here, and appending from there adds nothing. For
    // "a"bc it stands on the b, and the result is abc.
    out.append(text, i < text.size() ? i : text.size(), std::string::npos);
    text = std::move(out);
}

void CleanField(std::string& text, bool handleQuotes) {
    // Spaces go first because StripQuotes looks for its opening quote at the first byte only.
    // Spaces inside the quotes survive.
    TrimSpaces(text);
    if (handleQuotes) StripQuotes(text);
}

std::string_view CutWholeText(std::string_view text) {
    return platform::CutAtCharBoundary(text, kMaxWholeText);
}
