/*
 * Holds the text of one page while placeholders are replaced in it, reads files whole through a
 * small owner of a POSIX descriptor, and converts text to and from HTML entities. A page moves in
 * one direction: ReadWholeFile fetches it, LoadText copies it in and decodes its percent signs,
 * the replace calls edit it, and DetachBuffer hands it out and leaves the object without a buffer
 * until the next LoadText. Each replace call scans the page from its start, so values inserted by
 * earlier calls are scanned too; EncodeEntities turns "%" into an entity, which keeps encoded data
 * from matching a later placeholder. The page methods report a lack of memory as a code, the free
 * functions as false.
 */
#include "gateway/PageTemplate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>

#include "platform/Utf8.h"

namespace {

constexpr size_t kStep = 512;

// Written out by hand so that the result does not depend on the locale and bytes above 127 pass
// unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// The position of the first match of search at or after from, ASCII case ignored; npos for none.
size_t FindNoCase(const std::string& text, std::string_view search, size_t from) {
    if (search.empty() || text.size() < search.size()) return std::string::npos;
    // The sum is compared, not a difference, so a from near or past the end simply ends the loop
    // without an unsigned wrap.
    for (size_t at = from; at + search.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < search.size() && LowerAscii(text[at + i]) == LowerAscii(search[i])) ++i;
        if (i == search.size()) return at;
    }
    return std::string::npos;
}

const char* EntityOf(char c) {
    for (const EntityPair& pair : EntityTable) {
        if (pair.character == c) return pair.entity;
    }
    return nullptr;
}

}  // namespace

const EntityPair EntityTable[7] = {
    {'&', "&amp;"}, {'"', "&quot;"}, {'>', "&gt;"}, {'<', "&lt;"},
    {'\'', "&#39;"}, {'%', "&#37;"}, {'\r', "&#10;"},
};

// ---------------------------------------------------------------------------------------------
// CPageTemplate

CPageTemplate::CPageTemplate(const char* text) {
    // A load that fails leaves hasBuffer_ false, so HasBuffer tells whether the construction
    // worked.
    if (text != nullptr) LoadText(std::string_view(text));
}

void CPageTemplate::GrowAbove(size_t length) {
    // The result is strictly greater than length: 511 gives 512, but 512 gives 1024.
    const size_t capacity = (length / kStep + 1) * kStep;
    // Reserving comes first because it can throw; capacity_ then still holds its old value.
    text_.reserve(capacity);
    capacity_ = capacity;
}

int CPageTemplate::LoadText(const char* text, size_t length) {
    try {
        // All work is done on a copy, so the page already held survives if memory runs out before
        // the move.
        std::string copy(text == nullptr ? "" : text, text == nullptr ? 0 : length);
        if (!ReplaceAllInPlace(copy, "%25", "%")) return kOutOfMemory;
        // Rounds up from the length before "%25" was decoded: 512 stays 512 and 513 becomes 1024.
        // Zero would stay zero, so the next line raises it to one full step.
        size_t capacity = (length + kStep - 1) / kStep * kStep;
        if (capacity == 0) capacity = kStep;
        copy.reserve(capacity);
        text_ = std::move(copy);
        capacity_ = capacity;
        hasBuffer_ = true;
        return kDone;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

int CPageTemplate::AppendChar(char character) {
    if (!hasBuffer_) return kNoBuffer;
    try {
        // Grows while one place is still free: with capacity 512, the step to 1024 comes when the
        // text already has 511 characters.
        if (capacity_ <= text_.size() + 1) GrowAbove(text_.size() + 1);
        text_.push_back(character);
        return kDone;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

int CPageTemplate::ReplaceFrom(size_t from, std::string_view search, std::string_view replacement,
                               size_t& next) {
    if (!hasBuffer_) return kNoBuffer;
    // An empty search finds nothing here, so ReplaceAll cannot loop forever on it.
    const size_t at = FindNoCase(text_, search, from);
    if (at == std::string::npos) return kNotFound;
    try {
        const size_t newLength = text_.size() - search.size() + replacement.size();
        // Growing before the edit means that a failed allocation leaves this occurrence untouched.
        if (newLength >= capacity_) GrowAbove(newLength);
        text_.replace(at, search.size(), replacement);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // In "[%COOK%]" the match is at 1; with "ab" inserted, next is 3, the closing bracket.
    next = at + replacement.size();
    return kDone;
}

int CPageTemplate::ReplaceText(std::string_view search, std::string_view replacement) {
    size_t next = 0;
    return ReplaceFrom(0, search, replacement, next);
}

int CPageTemplate::ReplaceAll(std::string_view search, std::string_view replacement) {
    size_t from = 0;
    bool replaced = false;
    for (;;) {
        size_t next = 0;
        const int result = ReplaceFrom(from, search, replacement, next);
        // Running out of matches is the normal end of the loop, so it counts as success once
        // something was replaced.
        if (result == kNotFound) return replaced ? kDone : kNotFound;
        if (result != kDone) return result;
        replaced = true;
        from = next;
    }
}

std::string CPageTemplate::DetachBuffer() {
    std::string text = std::move(text_);
    // A moved-from string has an unspecified value, so it is emptied explicitly to keep Length and
    // GetText consistent with having no buffer.
    text_.clear();
    text_.shrink_to_fit();
    capacity_ = 0;
    hasBuffer_ = false;
    return text;
}

bool CPageTemplate::ResolveDateCode(uint32_t code, std::string& out) const {
    // The code is built with its first letter in the highest byte, independent of the machine's
    // byte order.
    constexpr uint32_t kLongDate = ('D' << 24) | ('A' << 16) | ('T' << 8) | 'L';
    constexpr uint32_t kShortDate = ('D' << 24) | ('A' << 16) | ('T' << 8) | 'S';
    const char* format = nullptr;
    if (code == kLongDate) format = "%b %d, %Y";
    if (code == kShortDate) format = "%m/%d/%y";
    if (format == nullptr) return false;
    const time_t now = time(nullptr);
    struct tm fields {};
    // The reentrant form fills a local structure instead of one shared between threads.
    if (localtime_r(&now, &fields) == nullptr) return false;
    char buffer[64];
    const size_t length = strftime(buffer, sizeof buffer, format, &fields);
    out.assign(buffer, length);
    return true;
}

// ---------------------------------------------------------------------------------------------
// CRawFile

CRawFile::CRawFile(const std::string& path, unsigned mode) {
    const int flags = ((mode & kReadOnly) != 0 ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    int handle;
    do {
        handle = ::open(path.c_str(), flags);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) throw 1;
    struct stat status {};
    // Opening a directory read-only succeeds on POSIX, so it has to be rejected here. The
    // descriptor is closed by hand because the destructor does not run when a constructor throws.
    if (fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(handle);
        throw 1;
    }
    handle_ = handle;
}

CRawFile::~CRawFile() { Close(); }

int CRawFile::Read(void* buffer, unsigned count) {
    if (handle_ < 0) return 0;
    size_t total = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (total < count) {
        const ssize_t n = ::read(handle_, bytes + total, count - total);
        // A signal that interrupts the call before any data arrives is not an error; the same read
        // is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return static_cast<int>(total);
}

unsigned CRawFile::GetLength() {
    if (handle_ < 0) return 0;
    const off_t here = lseek(handle_, 0, SEEK_CUR);
    if (here < 0) return 0;
    const off_t end = lseek(handle_, 0, SEEK_END);
    lseek(handle_, here, SEEK_SET);
    if (end < 0 || end > static_cast<off_t>(UINT32_MAX)) return 0;
    return static_cast<unsigned>(end);
}

void CRawFile::Close() {
    // The handle is set to -1 after closing, so a second call, or the destructor after an explicit
    // Close, does nothing and cannot close a descriptor number that has since been reused.
    if (handle_ < 0) return;
    ::close(handle_);
    handle_ = -1;
}

bool FileExists(const std::string& path) {
    try {
        CRawFile file(path, CRawFile::kReadOnly);
        return true;
    } catch (int) {
        return false;
    }
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    try {
        CRawFile file(path, CRawFile::kReadOnly);
        const unsigned length = file.GetLength();
        // The length is only a starting size. For a source that cannot seek, such as a pipe, it is
        // 0 and the loop below collects the content.
        text.resize(length);
        const int n = file.Read(text.data(), length);
        text.resize(static_cast<size_t>(n));
        // A file that grew since its length was taken is read to its end as well.
        char more[4096];
        for (int m; (m = file.Read(more, sizeof more)) > 0;) text.append(more, static_cast<size_t>(m));
        return true;
    } catch (int) {
        return false;
    } catch (const std::bad_alloc&) {
        text.clear();
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Entities

bool EncodeEntities(std::string& text) {
    // Decided once for the whole text: a single invalid sequence makes every byte above 127 count
    // as Windows-1252.
    const bool utf8 = platform::IsValidUtf8(text);
    try {
        std::string out;
        out.reserve(text.size() + text.size() / 4);
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const auto byte = static_cast<uint8_t>(c);
            // Skips the LF while c still holds the CR, so the pair yields one entity. A lone LF is
            // not in the table and is copied as it is.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF: one line end
            if (const char* entity = EntityOf(c)) {
                out += entity;
            } else if (byte > 127 && !utf8) {
                out += "&#" + std::to_string(platform::Windows1252ToUnicode(byte)) + ";";
            } else {
                out += c;
            }
        }
        text = std::move(out);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DecodeEntities(std::string& text) {
    try {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            bool decoded = false;
            if (text[i] == '&') {
                for (const EntityPair& pair : EntityTable) {
                    const std::string_view entity(pair.entity);
                    if (text.compare(i, entity.size(), entity) == 0) {
                        out += pair.character;
                        i += entity.size();
                        decoded = true;
                        break;
                    }
                }
            }
            // An ampersand that starts no known entity is copied alone, and the scan goes on with
            // the character after it.
            if (!decoded) out += text[i++];
        }
        // Decoded characters go to out and are not scanned again, so an ampersand just decoded
        // cannot join the text behind it to form another entity.
        text = std::move(out);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReplaceAllInPlace(std::string& text, std::string_view search, std::string_view replacement) {
    if (search.empty()) return true;
    try {
        std::string out;
        size_t from = 0;
        // The search runs over the unchanged source, so "%2525" with "%25" replaced by "%" gives
        // "%25", not "%".
        for (size_t at; (at = text.find(search, from)) != std::string::npos; from = at + search.size()) {
            out.append(text, from, at - from);
            out.append(replacement);
        }
        // Each match moves from forward by at least one, so zero means there was none and the text
        // can stay untouched.
        if (from == 0) return true;
        out.append(text, from, std::string::npos);
        text = std::move(out);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
