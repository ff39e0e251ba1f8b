/*
 * Reads a stored mail message and takes its MIME parts apart, on top of a plain codec that joins a
 * list of files into one or copies its input out whole. OpenInput loads the message into data_,
 * Parse walks it recursively and records the leaf parts in parts_ as offsets into data_, and
 * ExtractPart decodes one of them into a file through OutputWriter. The order is therefore
 * OpenInput, Parse, the part getters and ExtractPart, then CloseInput, which drops text and parts
 * together. File exceptions are caught here and answered as status codes, whose meaning differs
 * from method to method.
 */
#include "exchange/import/MimeMessage.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "exchange/mail/EncodedWords.h"
#include "platform/Utf8.h"

namespace {

// Also the threshold at which OutputWriter flushes, so decoding byte by byte does not cost a file
// write for each byte.
constexpr size_t kCopyBlock = 64 * 1024;
// A header field's value is bounded: a longer one is cut (a hostile header cannot make the
// parser copy megabytes for every part).
constexpr size_t kMaxFieldLength = 4096;
// A longer boundary is cut to this length before the search, so DelimiterEnd then compares against
// the cut text.
constexpr size_t kMaxBoundaryLength = 199;
// The most numbered pieces of one parameter read (RFC 2231 continuations).
constexpr size_t kMaxParameterPieces = 100;

// Only ASCII letters change, whatever the locale; bytes of multi-byte characters pass unaltered.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into text, so it must not outlive the characters behind it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r' || text.front() == '\n')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The value of the first field called name (without its colon) at a line start of header, in any
// letter case, folded lines joined by a blank; false when there is none.
bool FindHeaderField(std::string_view header, std::string_view name, std::string& value) {
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find('\n', at);
        if (end == std::string_view::npos) end = header.size();
        std::string_view line = header.substr(at, end - at);
        // The colon has to follow the name directly, so a search for "Content-type" does not stop
        // at a field whose name merely begins that way.
        if (StartsWithNoCase(line, name) && line.size() > name.size() && line[name.size()] == ':') {
            value.clear();
            auto add = [&](std::string_view piece) {
                if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
                // The room left never goes below zero: once value holds kMaxFieldLength bytes,
                // further pieces append nothing, while the loop below still steps over their
                // lines.
                const size_t room = kMaxFieldLength - std::min(kMaxFieldLength, value.size());
                value.append(piece.substr(0, room));
            };
            add(line.substr(name.size() + 1));
            // Continuation lines begin with a blank.
            size_t next = end + 1;
            while (next < header.size() && IsBlank(header[next])) {
                size_t nextEnd = header.find('\n', next);
                if (nextEnd == std::string_view::npos) nextEnd = header.size();
                if (value.size() < kMaxFieldLength) value += ' ';
                add(Trim(header.substr(next, nextEnd - next)));
                next = nextEnd + 1;
            }
            // The value is trimmed only here, after joining, because the first line is added with
            // the blank that usually follows the colon.
            value = std::string(Trim(value));
            return true;
        }
        at = end + 1;
    }
    return false;
}

// A field value split into its first word and its parameters.
struct FieldValue {
    std::string word;
    std::vector<std::pair<std::string, std::string>> parameters;  // names in lower case

    std::string Parameter(std::string_view name) const {
        const std::string* value = Find(name);
        return value != nullptr ? *value : std::string();
    }
    // The first parameter of that name wins when a field repeats it. name must be given in lower
    // case, since the stored keys are. The pointer is valid only as long as the FieldValue is, and
    // null tells a missing parameter from an empty one, which Parameter does not.
    const std::string* Find(std::string_view name) const {
        for (const auto& [key, value] : parameters) {
            if (key == name) return &value;
        }
        return nullptr;
    }
};

// Scans left to right with one index. For example, 'text/plain; Charset="utf-8"; name=a.txt' gives
// the word "text/plain" and the parameters charset = "utf-8" and name = "a.txt". The word keeps
// its letter case, so callers that compare it must ignore case.
FieldValue SplitFieldValue(std::string_view text) {
    FieldValue result;
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    const size_t wordStart = at;
    while (at < text.size() && !IsBlank(text[at]) && text[at] != ';' && text[at] != '\r' && text[at] != '\n') ++at;
    result.word = std::string(text.substr(wordStart, at - wordStart));
    while (at < text.size()) {
        // To the next ';' that is not inside quotes.
        while (at < text.size() && text[at] != ';') ++at;
        if (at >= text.size()) break;
        ++at;
        while (at < text.size() && IsBlank(text[at])) ++at;
        const size_t nameStart = at;
        while (at < text.size() && text[at] != '=' && text[at] != ';') ++at;
        // A piece without '=' is dropped. The index then rests on its ';' or on the end, so the
        // outer loop goes on with the next parameter without skipping one.
        if (at >= text.size() || text[at] != '=') continue;
        std::string name(Trim(text.substr(nameStart, at - nameStart)));
        for (char& c : name) c = Lower(c);
        ++at;
        while (at < text.size() && IsBlank(text[at])) ++at;
        std::string value;
        if (at < text.size() && text[at] == '"') {
            ++at;
            while (at < text.size() && text[at] != '"') {
                // A backslash makes the next character literal, so \" adds a quote to the value
                // instead of ending it. Without a closing quote the value runs to the end of the
                // text.
                if (text[at] == '\\' && at + 1 < text.size()) ++at;
                value += text[at++];
            }
            if (at < text.size()) ++at;  // the closing quote
        } else {
            const size_t valueStart = at;
            while (at < text.size() && text[at] != ';') ++at;
            value = std::string(Trim(text.substr(valueStart, at - valueStart)));
        }
        result.parameters.emplace_back(std::move(name), std::move(value));
    }
    return result;
}

// The text of parameter name as its sender meant it: the RFC 2231 extended value (name*), or its
// numbered pieces (name*0*, name*1, ...), when one reads; else the plain value, whose encoded
// words are decoded (a shape many mail programs write, though RFC 2047 does not allow it there).
// Empty when the parameter is not given.
std::string ParameterText(const FieldValue& field, std::string_view name) {
    // Forms are tried from the most to the least explicit. With name*0*=utf-8''a%20 and
    // name*1=b.txt, piece 0 gives the charset "utf-8" and the bytes "a ", piece 1 adds "b.txt",
    // and the result is "a b.txt". A form that does not read falls through to the plain parameter.
    const std::string base(name);
    std::string text;
    if (const std::string* value = field.Find(base + "*"); value != nullptr && DecodeExtendedValue(*value, text)) {
        return text;
    }
    // The pieces, in order from 0: an extended one ("*" after its number) is percent-encoded, and
    // piece 0, when extended, names the charset of them all.
    std::string bytes, charset;
    bool pieces = false, extended = false;
    for (size_t index = 0; index < kMaxParameterPieces; ++index) {
        const std::string number = base + "*" + std::to_string(index);
        const std::string* plain = field.Find(number);
        const std::string* encoded = field.Find(number + "*");
        // The first missing number ends the sequence: with name*0 and name*2 given, only piece 0
        // is used.
        if (plain == nullptr && encoded == nullptr) break;
        pieces = true;
        if (encoded == nullptr) {
            bytes += *plain;
            continue;
        }
        std::string_view piece = *encoded;
        if (index == 0) {
            const size_t charsetEnd = piece.find('\'');
            const size_t languageEnd =
                charsetEnd == std::string_view::npos ? std::string_view::npos : piece.find('\'', charsetEnd + 1);
            // Piece 0 needs both apostrophes, the one after the charset and the one after the
            // language. Without them the charset is unknown, so the pieces are given up and the
            // plain value is tried.
            if (languageEnd == std::string_view::npos) {
                pieces = false;
                break;
            }
            charset = std::string(piece.substr(0, charsetEnd));
            piece.remove_prefix(languageEnd + 1);
            extended = true;
        }
        if (!PercentDecode(piece, bytes)) {
            pieces = false;
            break;
        }
    }
    // Without an extended piece 0 no charset was named, so the joined pieces are treated like a
    // plain value. They are joined first because an encoded word may be split between two pieces.
    if (pieces && !extended) return DecodeEncodedWords(bytes);
    if (pieces && CharsetToUtf8(bytes, charset, text)) return text;
    const std::string* value = field.Find(base);
    return value != nullptr ? DecodeEncodedWords(*value) : std::string();
}

// Only the first word counts and its case does not matter, so "base64 (note)" gives kMimeBase64.
// An unknown word answers kMime7Bit, which ExtractPart copies out undecoded.
int EncodingOf(std::string_view value) {
    size_t end = 0;
    while (end < value.size() && !IsBlank(value[end]) && value[end] != '/' && value[end] != '\r' &&
           value[end] != '\n' && value[end] != ';') {
        ++end;
    }
    std::string word(value.substr(0, end));
    for (char& c : word) c = Upper(c);
    if (word == "8BIT") return kMime8Bit;
    if (word == "BINARY") return kMimeBinary;
    if (word == "BASE64") return kMimeBase64;
    if (word == "QUOTED-PRINTABLE") return kMimeQuotedPrintable;
    if (word == "BINHEX40") return kMimeBinHex40;
    if (word == "MULTIPART") return kMimeMultipart;
    return kMime7Bit;
}

// A name that came with the mail, fit to show: no '/', no control bytes, at most the limit.
std::string DisplayName(std::string_view name, size_t limit) {
    // Cutting comes first, on a character boundary; the replacement below swaps one byte for one
    // byte, so the limit still holds afterwards.
    std::string result(platform::CutAtCharBoundary(name, limit));
    for (char& c : result) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there,
        // compare below 0x20, and every non-ASCII character would turn into underscores.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F) c = '_';
    }
    return result;
}

// Where the delimiter line of boundary that begins at line (just after a CR LF) ends: just after
// its CR LF, or the data's end; closing tells a closing delimiter. npos when the line is none.
size_t DelimiterEnd(std::string_view data, size_t line, std::string_view boundary, bool& closing) {
    // This check makes the accesses below valid: for the boundary "abc" at least 5 bytes must be
    // left, two hyphens and the three letters.
    if (data.size() - line < 2 + boundary.size()) return std::string_view::npos;
    if (data[line] != '-' || data[line + 1] != '-') return std::string_view::npos;
    if (!StartsWithNoCase(data.substr(line + 2), boundary)) return std::string_view::npos;
    size_t at = line + 2 + boundary.size();
    // The position is at most data.size() here, which substr accepts; at the very end it gives an
    // empty view and the delimiter counts as not closing.
    closing = data.substr(at, 2) == "--";
    if (closing) at += 2;
    while (at < data.size() && IsBlank(data[at])) ++at;
    if (at == data.size()) return at;
    // Only blanks may stand between the boundary and the line end. With the boundary "abc" the
    // line "--abcd" is refused at the 'd', so an inner boundary that merely extends the outer one
    // does not end an outer part.
    if (data.substr(at, 2) == "\r\n") return at + 2;
    return std::string_view::npos;
}

// Collects decoded bytes and writes them to the file in large blocks, from offset 0 on. There is
// no flush on destruction: the owner must call Flush before closing the file or the last bytes are
// lost. The file is held by reference and must outlive the writer. Write failures come out of Put
// as well as Flush.
class OutputWriter {
public:
    explicit OutputWriter(platform::File& file) : file_(file) { buffer_.reserve(kCopyBlock); }
    void Put(char c) {
        buffer_.push_back(c);
        if (buffer_.size() >= kCopyBlock) Flush();
    }
    void Put(std::string_view bytes) {
        // Buffered bytes go out before a large piece is written directly, otherwise the pieces
        // would reach the file in the wrong order. The large piece then bypasses the buffer and is
        // not copied.
        if (buffer_.size() + bytes.size() >= kCopyBlock) Flush();
        if (bytes.size() >= kCopyBlock) {
            file_.WriteAt(offset_, bytes.data(), bytes.size());
            offset_ += bytes.size();
        } else {
            buffer_.append(bytes);
        }
    }
    void Flush() {
        if (buffer_.empty()) return;
        file_.WriteAt(offset_, buffer_.data(), buffer_.size());
        offset_ += buffer_.size();
        buffer_.clear();
    }

private:
    platform::File& file_;
    std::string buffer_;
    uint64_t offset_ = 0;
};

constexpr std::array<int8_t, 256> MakeBase64Table() {
    std::array<int8_t, 256> table{};
    // Marks bytes outside the alphabet. Zero could not serve for this, as it is the value of 'A'.
    for (auto& value : table) value = -1;
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = int8_t(i);
    return table;
}
constexpr std::array<int8_t, 256> kBase64Table = MakeBase64Table();

// Gathers four characters of 6 bits each into 24 bits and puts out three bytes. Decoding ends at
// the first '=', and a last group of two or three characters still gives its one or two whole
// bytes.
void DecodeBase64(std::string_view data, OutputWriter& out) {
    uint32_t group = 0;
    int count = 0;
    for (char c : data) {
        if (c == '=') break;
        const int8_t value = kBase64Table[static_cast<unsigned char>(c)];
        // Line ends inside the data are skipped this way, as is any other byte outside the
        // alphabet, so they do not shift the grouping.
        if (value < 0) continue;
        group = (group << 6) | uint32_t(value);
        if (++count == 4) {
            out.Put(char(group >> 16));
            out.Put(char(group >> 8));
            out.Put(char(group));
            group = 0;
            count = 0;
        }
    }
    // Two characters hold 12 bits, of which the lowest 4 are filler; three hold 18, of which the
    // lowest 2 are. "TWE=" gives 19, 22 and 4, so group is 79236: shifted by 10 it is 77, 'M', and
    // shifted by 2 its low byte is 97, 'a'. A single leftover character holds less than a byte and
    // is dropped.
    if (count == 2) {
        out.Put(char(group >> 4));
    } else if (count == 3) {
        out.Put(char(group >> 10));
        out.Put(char(group >> 2));
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Copies the runs between '=' signs unchanged and handles each '=' by what follows it: a soft line
// break disappears, two hex digits become a byte, and anything else leaves the '=' as text.
void DecodeQuotedPrintable(std::string_view data, OutputWriter& out) {
    size_t at = 0;
    while (at < data.size()) {
        const size_t equals = data.find('=', at);
        if (equals == std::string_view::npos) {
            out.Put(data.substr(at));
            return;
        }
        out.Put(data.substr(at, equals - at));
        at = equals;
        if (at + 1 >= data.size()) {
            out.Put('=');
            return;
        }
        const char next = data[at + 1];
        // A '=' at the end of a line joins it to the next one. Blanks are accepted after it
        // because mail relays may add them to line ends.
        if (next == ' ' || next == '\t' || next == '\r' || next == '\n') {
            const size_t lineEnd = data.find('\n', at + 1);
            at = lineEnd == std::string_view::npos ? data.size() : lineEnd + 1;
            continue;
        }
        const int high = HexValue(next);
        // A missing second digit counts as invalid, so data ending in "=4" keeps those two
        // characters. "=3D" gives 3 * 16 + 13 = 61, the '=' itself.
        const int low = at + 2 < data.size() ? HexValue(data[at + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out.Put(char(high * 16 + low));
            at += 3;
        } else {
            out.Put('=');
            // Only the '=' is passed over; the characters after it are scanned again, as one of
            // them may start a valid escape.
            ++at;
        }
    }
}

}  // namespace

// ---- CFileListCodec ---------------------------------------------------------------------------------

CFileListCodec::~CFileListCodec() = default;

void CFileListCodec::ClearFiles() { files_.clear(); }

// The file is opened only to learn whether it can be read, and just its name is kept. It is opened
// again in Compose, so it must still be there then.
int CFileListCodec::AddFile(const std::string& name) {
    try {
        platform::File::Open(name, platform::OpenMode::ReadOnly);
    } catch (const platform::FileException&) {
        return -1;
    }
    files_.push_back(name);
    return 0;
}

// Header lines have no place in a plain list of files: the line is ignored and success answered.
int CFileListCodec::AddHeaderLine(std::string_view) { return 0; }

int CFileListCodec::Compose(const std::string& outputName) {
    // Checked before the output is opened, so an empty list does not replace an existing file.
    if (files_.empty()) return -1;
    try {
        output_ = platform::File::Open(outputName, platform::OpenMode::CreateOrReplace);
    } catch (const platform::FileException&) {
        return -2;
    }
    outputSize_ = 0;
    int result = 0;
    for (const std::string& file : files_) {
        // A file that fails does not stop the others, but the result stays -3, and the output must
        // then be taken as incomplete.
        if (AppendFile(file) != 0) result = -3;
    }
    try {
        // Closed explicitly so that a failure showing up only at the close changes the result.
        output_.Close();
    } catch (const platform::FileException&) {
        result = -3;
    }
    output_ = platform::File();
    return result;
}

int CFileListCodec::GetHeaderLineCount() { return 0; }

int CFileListCodec::GetHeaderLine(int, std::string& line) {
    line.clear();
    return 0;
}

// The whole input is the only part, so the index is ignored.
int CFileListCodec::ExtractPart(int, const std::string& fileName) {
    if (fileName.empty()) return -1;
    return ExtractInput(fileName);
}

int CFileListCodec::GetPartCount() { return 1; }

int CFileListCodec::IsRecognised() { return 1; }

int CFileListCodec::OpenInput(const std::string& name) {
    // An input that is already open is kept and the call refused; CloseInput has to come first.
    if (input_.IsOpen()) return -1;
    try {
        input_ = platform::File::Open(name, platform::OpenMode::ReadWrite);
    } catch (const platform::FileException&) {
        return -2;
    }
    return 0;
}

int CFileListCodec::CloseInput() {
    if (!input_.IsOpen()) return -1;
    input_ = platform::File();
    return 0;
}

int CFileListCodec::Parse() { return 0; }

// Appends at outputSize_, which Compose resets and which grows only after a successful write. The
// positive codes tell the steps apart: 1 no output, 2 source not opened, 3 reading or writing
// failed. Compose turns them all into -3.
int CFileListCodec::AppendFile(const std::string& path) {
    if (!output_.IsOpen()) return 1;
    platform::File in;
    try {
        in = platform::File::Open(path, platform::OpenMode::ReadOnly);
    } catch (const platform::FileException&) {
        return 2;
    }
    std::vector<char> block(kCopyBlock);
    try {
        for (uint64_t offset = 0;;) {
            const size_t got = in.ReadAt(offset, block.data(), block.size());
            if (got == 0) break;
            output_.WriteAt(outputSize_, block.data(), got);
            outputSize_ += got;
            offset += got;
        }
    } catch (const platform::FileException&) {
        return 3;
    }
    return 0;
}

// Copies block by block, so the memory needed does not depend on the input's size. When it fails
// with -2, a partly written output is not deleted here.
int CFileListCodec::ExtractInput(const std::string& name) {
    if (!input_.IsOpen()) return -1;
    try {
        platform::File out = platform::File::Open(name, platform::OpenMode::CreateOrReplace);
        std::vector<char> block(kCopyBlock);
        for (uint64_t offset = 0;;) {
            const size_t got = input_.ReadAt(offset, block.data(), block.size());
            if (got == 0) break;
            out.WriteAt(offset, block.data(), got);
            offset += got;
        }
        out.Close();
    } catch (const platform::FileException&) {
        return -2;
    }
    return 0;
}

// ---- CMimeMessage -----------------------------------------------------------------------------------

CMimeMessage::~CMimeMessage() = default;

// Composing is not offered for messages; the call is refused before any file is touched.
int CMimeMessage::Compose(const std::string&) { return -1; }

int CMimeMessage::OpenInput(const std::string& name) {
    // When this fails, data_ and parts_ are left alone, so a refused second open does not disturb
    // the message already loaded.
    const int status = CFileListCodec::OpenInput(name);
    if (status != 0) return status;
    try {
        const uint64_t size = input_.Size();
        // Tested before the resize, so an oversized file costs no memory. The exceptions thrown in
        // this block do not leave the method: the handler below closes the input and answers -2.
        if (size > kMaxInputSize) throw platform::FileException(platform::FileError::Other, 27, name);
        data_.resize(size_t(size));
        if (input_.ReadAt(0, data_.data(), data_.size()) != data_.size()) {
            throw platform::FileException(platform::FileError::Other, 5, name);
        }
    } catch (const platform::FileException&) {
        CFileListCodec::CloseInput();
        data_ = std::string();
        return -2;
    }
    parsed_ = false;
    parts_.clear();
    return 0;
}

int CMimeMessage::CloseInput() {
    const int status = CFileListCodec::CloseInput();
    // Assigning a new string, unlike clear(), normally gives the message's memory back. The parts
    // are cleared with it because their offsets mean nothing without this text.
    data_ = std::string();
    parts_.clear();
    parsed_ = false;
    return status;
}

// Needs CR LF line ends: text with bare LF has no header end here and is not recognised. Only the
// header block is searched, so a MIME-Version line quoted in the body does not count.
bool CMimeMessage::IsMimeText(std::string_view text) {
    const size_t headerEnd = text.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos) return false;
    std::string version;
    if (!FindHeaderField(text.substr(0, headerEnd + 2), "MIME-Version", version)) return false;
    // A prefix test, so that a comment after the version, as in "1.0 (note)", is accepted.
    return version.rfind("1.0", 0) == 0;
}

int CMimeMessage::IsRecognised() {
    if (!input_.IsOpen()) return 0;
    return IsMimeText(data_) ? 1 : 0;
}

// Can be repeated, since it starts from an empty list. On failure the list is emptied again, so
// the getters do not show half a message. Only the outermost entity is parsed as required, hence
// -3 can come only from a multipart message that names no boundary.
int CMimeMessage::Parse() {
    if (!input_.IsOpen()) return -1;
    if (IsRecognised() == 0) return -2;
    parts_.clear();
    const int status = ParseEntity(0, data_.size(), 0, true);
    parsed_ = status == 0;
    if (!parsed_) parts_.clear();
    return status;
}

// Handles the entity at offset in data_. A multipart one is split at its delimiters and each piece
// parsed by a recursive call, so parts_ lists the leaves in message order and the container itself
// is not listed. Any other entity becomes one part. Once kMaxParts parts are held, further
// entities are ignored and 0 is still answered.
int CMimeMessage::ParseEntity(size_t offset, size_t length, int depth, bool required) {
    if (parts_.size() >= kMaxParts) return 0;
    const std::string_view entity = std::string_view(data_).substr(offset, length);

    // The entity's own header runs to its first empty line; one that starts with CR LF has none.
    std::string_view header;
    size_t dataStart = 0;
    if (entity.substr(0, 2) == "\r\n") {
        dataStart = 2;
    } else {
        const size_t end = entity.find("\r\n\r\n");
        if (end == std::string_view::npos) {
            header = entity;
            dataStart = entity.size();
        } else {
            // The first two of the four bytes found end the last header line and stay with the
            // header; the other two are the empty line, which belongs to neither side.
            header = entity.substr(0, end + 2);
            dataStart = end + 4;
        }
    }

    Part part;
    std::string field;
    FieldValue type;
    if (FindHeaderField(header, "Content-type", field)) {
        type = SplitFieldValue(field);
        part.contentType = type.word;
        part.charset = type.Parameter("charset");
        part.macType = type.Parameter("type");
    } else {
        // An entity without a Content-type is plain ASCII text by the MIME standard.
        part.contentType = "Text/Plain";
        part.charset = "US-ASCII";
    }
    // The name a mail program gives a file is its Content-Disposition's; Content-Type's is older.
    std::string name;
    if (FindHeaderField(header, "Content-disposition", field)) name = ParameterText(SplitFieldValue(field), "filename");
    if (name.empty()) name = ParameterText(type, "name");
    part.name = DisplayName(name, kMaxNameLength);
    if (FindHeaderField(header, "Content-transfer-encoding", field)) part.encoding = EncodingOf(field);
    part.dataOffset = offset + dataStart;
    part.dataLength = length - dataStart;

    if (StartsWithNoCase(part.contentType, "multipart/")) {
        std::string boundary = type.Parameter("boundary");
        if (boundary.size() > kMaxBoundaryLength) boundary.resize(kMaxBoundaryLength);
        while (!boundary.empty() && (IsBlank(boundary.back()) || boundary.back() == '"')) boundary.pop_back();
        if (boundary.empty() && required) return -3;
        // At the depth limit a multipart entity is not opened but kept as one part, which bounds
        // the recursion a deeply nested message can cause.
        if (!boundary.empty() && depth < kMaxDepth) {
            // Delimiters begin a line: the search starts at the CR LF that ends the header, so that
            // the first one may directly follow it.
            const std::string_view scope = std::string_view(data_).substr(0, offset + length);
            size_t search = offset + dataStart - (dataStart >= 2 ? 2 : 0);
            // Stays npos until the first delimiter is met, so the text before it, often a note for
            // old mail programs, does not become a part.
            size_t partStart = std::string_view::npos;
            bool found = false;
            while (parts_.size() < kMaxParts) {
                const size_t crlf = scope.find("\r\n--", search);
                size_t line;
                if (crlf == std::string_view::npos) {
                    break;
                }
                line = crlf + 2;
                bool closing = false;
                const size_t end = DelimiterEnd(scope, line, boundary, closing);
                if (end == std::string_view::npos) {
                    // The line only looked like a delimiter, such as a signature's "-- " or
                    // another entity's boundary, and remains content of the current part.
                    search = crlf + 2;
                    continue;
                }
                found = true;
                if (partStart != std::string_view::npos) {
                    const int status = ParseEntity(partStart, crlf - partStart, depth + 1, false);
                    if (status != 0) return status;
                }
                if (closing) {
                    // Keeps the text after the closing delimiter from being taken for an
                    // unfinished last part below.
                    partStart = std::string_view::npos;
                    break;
                }
                partStart = end;
                search = end >= 2 ? end - 2 : end;
            }
            // A last part that the message ends inside is kept whole rather than lost.
            if (partStart != std::string_view::npos && partStart < offset + length && parts_.size() < kMaxParts) {
                const int status = ParseEntity(partStart, offset + length - partStart, depth + 1, false);
                if (status != 0) return status;
            }
            if (found) return 0;
            // No delimiter at all: the entity stays one part, so that nothing of it is lost.
        }
    }
    parts_.push_back(std::move(part));
    return 0;
}

// The common check of the part getters: a null result comes with status -1 when no input is open,
// or -2 when the index is out of range, as every index is before Parse. The pointer is valid until
// the parts are cleared.
const CMimeMessage::Part* CMimeMessage::PartAt(int index, int& status) const {
    if (!input_.IsOpen()) {
        status = -1;
        return nullptr;
    }
    if (index < 0 || size_t(index) >= parts_.size()) {
        status = -2;
        return nullptr;
    }
    status = 0;
    return &parts_[size_t(index)];
}

int CMimeMessage::GetPartCount() {
    if (!input_.IsOpen()) return -1;
    return int(parts_.size());
}

// On failure name keeps its old content, so the status has to be looked at first.
int CMimeMessage::GetPartName(int index, std::string& name) {
    int status = 0;
    const Part* part = PartAt(index, status);
    if (part != nullptr) name = part->name;
    return status;
}

int CMimeMessage::GetPartContentType(int index, std::string& type) {
    int status = 0;
    const Part* part = PartAt(index, status);
    if (part != nullptr) type = part->contentType;
    return status;
}

int CMimeMessage::GetPartEncoding(int index) {
    int status = 0;
    const Part* part = PartAt(index, status);
    // The encoding and the negative status share one return value.
    return part != nullptr ? part->encoding : status;
}

int CMimeMessage::ExtractPart(int index, const std::string& fileName) {
    int status = 0;
    const Part* part = PartAt(index, status);
    // An index out of range becomes -10 because -2 here means an empty file name or a failed file
    // operation. A caller can thus find the last part by counting up to -10.
    if (part == nullptr) return status == -2 ? -10 : -1;
    if (part->encoding == kMimeBinHex40) return -1;
    if (fileName.empty()) return -2;
    const std::string_view data = std::string_view(data_).substr(part->dataOffset, part->dataLength);
    try {
        platform::File file = platform::File::Open(fileName, platform::OpenMode::CreateOrReplace);
        OutputWriter out(file);
        switch (part->encoding) {
            case kMimeBase64: DecodeBase64(data, out); break;
            case kMimeQuotedPrintable: DecodeQuotedPrintable(data, out); break;
            // Encodings without a decoder are copied byte for byte.
            default: out.Put(data); break;
        }
        // Both steps belong inside the try: the buffer's last bytes are written only now, and a
        // failure here must be answered as -2, not taken for a complete part.
        out.Flush();
        file.Close();
    } catch (const platform::FileException&) {
        return -2;
    }
    return 0;
}
