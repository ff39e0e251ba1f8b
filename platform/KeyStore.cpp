/*
 * Parses a settings file into sections of typed values and answers reads from that parsed copy.
 * OpenKey goes through ReadContents, which hands out the process-wide last parse or a fresh one,
 * and QueryValue then looks only at the contents the object kept. A write travels from a Batch to
 * KeyStore::Commit, which makes the folders, takes the lock, reads again, edits a copy and passes
 * its serialized form to ReplaceFile. Parsed contents are shared through const pointers, so they
 * must not change once published. Parse must accept what Serialize writes, so the two change
 * together.
 */
#include "platform/KeyStore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <utility>

#include "platform/File.h"

namespace platform {

using namespace keystore;

// Sections and values stay in file order, so a rewrite keeps a hand-made order and puts new
// entries last. Names are unique without regard to case: Parse refuses duplicates, and Commit
// searches before it adds.
struct KeyStoreContents {
    struct Value {
        std::string name;
        ValueType type;
        // Raw bytes for all types: a Text includes its final NUL, a Dword is four bytes, lowest
        // first. Serialize relies on both.
        std::string data;
    };
    struct Section {
        std::string name;
        std::vector<Value> values;
    };
    std::vector<Section> sections;
};

namespace {

using Contents = KeyStoreContents;

constexpr char kHeader[] = "KORRIN-REGISTRY 1";

// Folds ASCII only and ignores the locale, so two processes agree on which names are equal; bytes
// from 0x80 up pass unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// Whether `name` is a key strictly below `ancestor`.
bool IsBelow(const std::string& name, const std::string& ancestor) {
    // With the ancestor "Software" (8 bytes), "Software\Korrin" has its backslash at index 8 and
    // passes, while "SoftwareX" has an X there and fails. The size test comes first so that index
    // 8 exists.
    return name.size() > ancestor.size() && name[ancestor.size()] == '\\' &&
           EqualNoCase(name.substr(0, ancestor.size()), ancestor);
}

// The parameter must be unsigned: as a signed char, a byte such as 0xC3 would be negative, fall
// below 0x20 and make non-ASCII UTF-8 letters count as control bytes.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool IsValidKeyName(const std::string& name) {
    if (name.empty()) return false;
    size_t partLength = 0;
    // Runs one step past the last byte so that the end of the name closes the last part just as a
    // backslash does. "A\B" gives two parts of length 1; "A\" arrives at the end with partLength 0
    // and is refused.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\') {
            if (partLength == 0 || partLength > kMaxKeyPartBytes) return false;
            partLength = 0;
        } else if (IsControl(static_cast<unsigned char>(name[i]))) {
            return false;
        } else {
            ++partLength;
        }
    }
    return true;
}

bool IsValidValue(const std::string& name, ValueType type, const void* data, uint32_t size) {
    if (name.size() > kMaxValueNameBytes) return false;
    if (size > kMaxValueBytes || (size > 0 && data == nullptr)) return false;
    switch (type) {
        case ValueType::Text:
            // Serialize drops the last byte of a text without looking at it, so the NUL must be
            // guaranteed here. The empty text therefore has size 1, not 0.
            return size >= 1 && static_cast<const char*>(data)[size - 1] == '\0';
        case ValueType::Dword:
            return size == 4;
        case ValueType::Binary:
            return true;
    }
    // Reached when a caller casts some other number to ValueType; Serialize has no form for such a
    // value.
    return false;
}

Contents::Section* FindSection(Contents& contents, const std::string& key) {
    for (Contents::Section& section : contents.sections) {
        if (EqualNoCase(section.name, key)) return &section;
    }
    return nullptr;
}

const Contents::Section* FindSection(const Contents& contents, const std::string& key) {
    // The cast is sound because the other overload only searches, and its result becomes const
    // again here.
    return FindSection(const_cast<Contents&>(contents), key);
}

// The spelling of key when it exists, as a section of its own or as the ancestor of one; empty
// when it does not exist.
std::string SpellingOf(const Contents& contents, const std::string& key) {
    if (const Contents::Section* section = FindSection(contents, key)) return section->name;
    for (const Contents::Section& section : contents.sections) {
        // Equal names have equal lengths, so cutting at key.size() yields the ancestor as the file
        // spells it: the key "SOFTWARE" and the section "Software\Korrin" give "Software".
        if (IsBelow(section.name, key)) return section.name.substr(0, key.size());
    }
    return {};
}

// ---- text form --------------------------------------------------------------------------------

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void AppendHexByte(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // High half first: 0x5C gives 5, then c.
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

void AppendQuoted(std::string& out, const char* data, size_t size) {
    out += '"';
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        // Escaping the quote lets the parser end a text at the first bare quote, and escaping
        // control bytes keeps a newline from splitting the line. A quote becomes \x22, a tab \x09.
        if (c == '\\' || c == '"' || IsControl(c)) {
            out += "\\x";
            AppendHexByte(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

std::string Serialize(const Contents& contents) {
    std::string out = kHeader;
    out += '\n';
    for (const Contents::Section& section : contents.sections) {
        out += '[';
        out += section.name;
        out += "]\n";
        for (const Contents::Value& value : section.values) {
            AppendQuoted(out, value.name.data(), value.name.size());
            out += '=';
            switch (value.type) {
                case ValueType::Text:
                    out += "sz:";
                    // The terminator is implied by the type; the size counts it.
                    AppendQuoted(out, value.data.data(), value.data.size() - 1);
                    break;
                case ValueType::Dword: {
                    out += "dword:";
                    // Stored lowest byte first but written highest first, so the bytes 01 00 00 00
                    // read as 00000001. ParseValueLine undoes this.
                    for (int i = 3; i >= 0; --i) {
                        AppendHexByte(out, static_cast<unsigned char>(value.data[i]));
                    }
                    break;
                }
                case ValueType::Binary:
                    out += "hex:";
                    for (size_t i = 0; i < value.data.size(); ++i) {
                        if (i > 0) out += ',';
                        AppendHexByte(out, static_cast<unsigned char>(value.data[i]));
                    }
                    break;
            }
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

// A cursor over one line of the file.
class LineParser {
public:
    // Keeps a reference, so the line must outlive the parser.
    explicit LineParser(const std::string& line) : line_(line) {}

    // Called before each token, which lets a hand edit put blanks around '=', ':' and ','. Blanks
    // inside quotes are kept, because Quoted reads those bytes itself.
    void SkipBlanks() {
        while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ == line_.size();
    }
    bool Take(char c) {
        SkipBlanks();
        if (pos_ < line_.size() && line_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // A quoted text with \xHH escapes, bounded by limit bytes.
    bool Quoted(std::string& out, size_t limit) {
        if (!Take('"')) return false;
        out.clear();
        while (pos_ < line_.size()) {
            const unsigned char c = static_cast<unsigned char>(line_[pos_++]);
            if (c == '"') return true;
            if (IsControl(c)) return false;
            if (c == '\\') {
                // pos_ is already past the backslash, so an 'x' and two digits must follow. For
                // \x5c the result is 5 * 16 + 12 = 92, the backslash itself.
                if (pos_ + 3 > line_.size() || LowerAscii(line_[pos_]) != 'x') return false;
                const int high = HexDigit(line_[pos_ + 1]);
                const int low = HexDigit(line_[pos_ + 2]);
                if (high < 0 || low < 0) return false;
                out += static_cast<char>(high * 16 + low);
                pos_ += 3;
            } else {
                out += static_cast<char>(c);
            }
            // Tested after each byte, so out never holds more than limit + 1 bytes, however long
            // the line is.
            if (out.size() > limit) return false;
        }
        return false;  // no closing quote
    }
    // A word of letters, up to the next ':'.
    std::string Word() {
        SkipBlanks();
        std::string word;
        while (pos_ < line_.size() && line_[pos_] != ':' && line_[pos_] != ' ' &&
               line_[pos_] != '\t') {
            // Lower-cased so that a hand-written DWORD: matches the type names ParseValueLine
            // compares with.
            word += LowerAscii(line_[pos_++]);
        }
        return word;
    }
    // One or two hex digits; -1 when there are none.
    int HexNumber(int most, uint32_t& out) {
        SkipBlanks();
        int digits = 0;
        out = 0;
        // Stops after `most` digits and leaves the rest in the line. Callers pass at most 8, so
        // the number fits 32 bits; a ninth digit stays behind and fails the check that follows.
        while (digits < most && pos_ < line_.size() && HexDigit(line_[pos_]) >= 0) {
            out = out * 16 + static_cast<uint32_t>(HexDigit(line_[pos_++]));
            ++digits;
        }
        return digits;
    }

private:
    const std::string& line_;
    size_t pos_ = 0;
};

// Reads one name=type:data line. "Port"=hex:63,00 gives the name Port, the type Binary and the
// bytes 0x63 and 0x00. On false the value may be half filled, and Parse drops it.
bool ParseValueLine(const std::string& line, Contents::Value& value) {
    LineParser parser(line);
    if (!parser.Quoted(value.name, kMaxValueNameBytes)) return false;
    if (!parser.Take('=')) return false;
    const std::string type = parser.Word();
    if (!parser.Take(':')) return false;
    if (type == "sz") {
        value.type = ValueType::Text;
        // One byte less than the limit, because the NUL added next counts towards the size.
        if (!parser.Quoted(value.data, kMaxValueBytes - 1)) return false;
        value.data += '\0';
    } else if (type == "dword") {
        value.type = ValueType::Dword;
        uint32_t number = 0;
        if (parser.HexNumber(8, number) == 0) return false;
        value.data.assign(4, '\0');
        // Shifts give the lowest byte first whatever the machine's byte order: 00000102 becomes 02
        // 01 00 00.
        for (int i = 0; i < 4; ++i) value.data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    } else if (type == "hex") {
        value.type = ValueType::Binary;
        value.data.clear();
        // Nothing after "hex:" is a valid empty value. Otherwise each comma must be followed by a
        // digit, so a trailing comma fails.
        if (!parser.AtEnd()) {
            do {
                uint32_t byte = 0;
                if (parser.HexNumber(2, byte) == 0) return false;
                if (value.data.size() >= kMaxValueBytes) return false;
                value.data += static_cast<char>(byte);
            } while (parser.Take(','));
        }
    } else {
        return false;
    }
    // Anything left over makes the line invalid, including a comment placed after the value.
    return parser.AtEnd();
}

bool IsBlankOrComment(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos || line[first] == ';' || line[first] == '#';
}

bool Parse(const std::string& text, Contents& out) {
    out.sections.clear();
    if (text.empty()) return true;  // a file made empty by hand holds no keys, and no harm
    size_t start = 0;
    bool first = true;
    Contents::Section* section = nullptr;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Steps over the newline. A last line without one puts start past the end of the text,
        // which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        if (first) {
            first = false;
            const size_t last = line.find_last_not_of(" \t");
            // The header must be the very first line, ahead of any comment. Trailing blanks are
            // dropped before the comparison, leading ones are not.
            if (last == std::string::npos || line.substr(0, last + 1) != kHeader) return false;
            continue;
        }
        if (IsBlankOrComment(line)) continue;
        const size_t open = line.find_first_not_of(" \t");
        if (line[open] == '[') {
            const size_t close = line.find_last_not_of(" \t");
            // For "[Ab]" open is 0 and close is 3, so the name takes 3 - 0 - 1 = 2 bytes. A lone
            // "[" has close equal to open and is refused.
            if (close <= open || line[close] != ']') return false;
            const std::string name = line.substr(open + 1, close - open - 1);
            // A second section of the same name would be hidden, since FindSection stops at the
            // first, so the whole file is refused instead.
            if (!IsValidKeyName(name) || FindSection(out, name) != nullptr) return false;
            out.sections.push_back({name, {}});
            // push_back may move the sections, so the pointer is taken anew after each one.
            section = &out.sections.back();
            continue;
        }
        // A value before the first section belongs to no key.
        if (section == nullptr) return false;
        Contents::Value value;
        if (!ParseValueLine(line, value)) return false;
        for (const Contents::Value& other : section->values) {
            if (EqualNoCase(other.name, value.name)) return false;
        }
        section->values.push_back(std::move(value));
    }
    return true;
}

// ---- the file ---------------------------------------------------------------------------------

int ReadResultOf(const FileException& e) {
    // ReadContents handles NotFound before calling this. The other failures must stay errors:
    // taken for an empty store, an unreadable file would be overwritten by the next Commit.
    switch (e.Cause()) {
        case FileError::AccessDenied: return kAccessDenied;
        default: return kInvalidData;
    }
}

int WriteResultOf(const FileException& e) {
    switch (e.Cause()) {
        case FileError::NotFound: return kNotFound;
        case FileError::AccessDenied: return kAccessDenied;
        case FileError::DiskFull: return kDiskFull;
        default: return kWriteFault;
    }
}

int WriteResultOfErrno(int error) {
    // Goes through FileException so that plain system calls and the File functions share one
    // mapping to result numbers.
    return WriteResultOf(FileException(FileException::CauseOf(error), error, std::string()));
}

// What tells one version of the file from another. Writers replace the file by a rename, so a
// version written here or by another process has an inode of its own; an edit in place by hand
// changes the size, or the times from the file system's next clock tick on (a few ms).
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit FileVersion(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim),
          changed(info.st_ctim) {}
    bool operator==(const FileVersion& other) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return device == other.device && inode == other.inode && size == other.size &&
               same(modified, other.modified) && same(changed, other.changed);
    }
};

// The contents last parsed, with the file's version they came from: every window reads its
// placement as it opens, and a look at the file's version costs a tenth of reading and parsing
// it again.
struct ParsedFile {
    // Guards the fields below and is held only to compare or swap them, not while a file is read.
    // Two threads may therefore parse the same file at once; the last to finish stays cached.
    std::mutex mutex;
    std::string path;
    std::optional<FileVersion> version;
    std::shared_ptr<const Contents> contents;
};

// Never destroyed: a window's placement may still be read by a destructor run at exit.
ParsedFile& LastParsed() {
    static ParsedFile* parsed = new ParsedFile;
    return *parsed;
}

// Reads and parses the whole file. A missing file is an empty store.
int ReadContents(const std::string& path, std::shared_ptr<const Contents>& out) {
    ParsedFile& last = LastParsed();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        const std::lock_guard<std::mutex> guard(last.mutex);
        // The path is compared too, because there is a single slot: stores on different files push
        // each other's entry out.
        if (last.version && last.path == path && *last.version == FileVersion(info)) {
            out = last.contents;
            return kOk;
        }
    }
    auto contents = std::make_shared<Contents>();
    std::optional<FileVersion> version;
    try {
        File file = File::Open(path, OpenMode::ReadOnly);
        // The version of the file opened, which a replacement since the look above may differ from.
        if (::fstat(file.Descriptor(), &info) == 0) version.emplace(info);
        const uint64_t size = file.Size();
        // Checked before the buffer is allocated, so an oversized file costs no memory.
        if (size > kMaxFileBytes) return kInvalidData;
        std::string text(static_cast<size_t>(size), '\0');
        text.resize(file.ReadAt(0, text.data(), text.size()));
        if (!Parse(text, *contents)) return kInvalidData;
        // Read short (the file changed while it was read): not kept.
        if (version && static_cast<uint64_t>(version->size) != text.size()) version.reset();
    } catch (const FileException& e) {
        // A missing file falls through with empty contents and no version, so the caller gets an
        // empty store and the cache keeps its earlier entry.
        if (e.Cause() != FileError::NotFound) return ReadResultOf(e);
    }
    if (version) {
        const std::lock_guard<std::mutex> guard(last.mutex);
        last.path = path;
        last.version = version;
        last.contents = contents;
    }
    out = std::move(contents);
    return kOk;
}

// Creates the folders of path that are missing, each readable by its owner only.
int MakeFolders(const std::string& folder) {
    struct stat info {};
    // stat follows links, so a link to a folder is accepted; anything else under that name is a
    // write fault.
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? kOk : kWriteFault;
    if (errno != ENOENT) return WriteResultOfErrno(errno);
    const std::string parent = DirectoryName(folder);
    // Ends the recursion at a path that is its own parent, which would otherwise recurse for ever.
    if (parent != folder) {
        const int result = MakeFolders(parent);
        if (result != kOk) return result;
    }
    // EEXIST means another process made the folder after the stat above, which is just as good.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return WriteResultOfErrno(errno);
    return kOk;
}

// The writers' lock: an exclusive flock on "<file>.lock", held while it lives.
class WriterLock {
public:
    explicit WriterLock(const std::string& path) {
        do {
            // The lock has a file of its own because each write gives the store a new inode, and a
            // lock on the old one would not stop a writer that opens the new. Each WriterLock
            // opens the file itself, so threads of one process exclude each other as well.
            fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            result_ = WriteResultOfErrno(errno);
            return;
        }
        int status;
        do {
            // Waits until the other writers are done; a signal that interrupts the wait only
            // starts it again.
            status = flock(fd_, LOCK_EX);
        } while (status != 0 && errno == EINTR);
        if (status != 0) result_ = WriteResultOfErrno(errno);
    }
    ~WriterLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // The constructor reports a failure only here, so a caller must check this before it writes.
    int Result() const { return result_; }

private:
    int fd_ = -1;
    int result_ = kOk;
};

// Replaces the file at path by text: a temporary file beside it, synced, renamed over it, and the
// folder synced so that the rename itself lasts.
int ReplaceFile(const std::string& path, const std::string& text) {
    const std::string folder = DirectoryName(path);
    std::string temporaryPath;
    try {
        // Made in the same folder because a rename cannot cross file systems.
        File temporary = CreateTemporaryFile(folder);
        temporaryPath = temporary.Path();
        // Sets the exact mode whatever the umask, and before any content is written.
        if (fchmod(temporary.Descriptor(), 0600) != 0) {
            throw FileException(FileException::CauseOf(errno), errno, temporaryPath);
        }
        temporary.WriteAt(0, text.data(), text.size());
        // Must come before the rename: otherwise a crash could leave the real name pointing at
        // data that never reached the disk.
        temporary.Sync();
        temporary.Close();
        RenameFile(temporaryPath, path);
    } catch (const FileException& e) {
        // Still empty when creating the file failed, and then there is nothing to remove.
        if (!temporaryPath.empty()) {
            try {
                RemoveFile(temporaryPath);
            } catch (const FileException&) {
                // Nothing more can be done; a stray temporary file harms no reader.
            }
        }
        return WriteResultOf(e);
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures from here on are not reported: the new file is already in place, and an error would
    // tell the caller that the old one still stands.
    if (folderFd >= 0) {
        fsync(folderFd);
        ::close(folderFd);
    }
    return kOk;
}

std::string HomeFolder() {
    // An empty HOME counts as unset. The user database then answers, and the current folder is the
    // last resort.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return ".";
}

}  // namespace

// ---- KeyStore ---------------------------------------------------------------------------------

KeyStore KeyStore::ForProcess() {
    if (const char* named = std::getenv("KORRIN_REGISTRY"); named != nullptr && *named != '\0') {
        return KeyStore(named);
    }
    return KeyStore(DefaultPath());
}

std::string KeyStore::DefaultPath() {
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;  // the XDG rules ignore a relative value
    } else {
        config = HomeFolder() + "/.config";
    }
    return config + "/korrin/registry";
}

KeyStore::KeyStore(std::string path) : path_(std::move(path)) {}
KeyStore::~KeyStore() = default;
KeyStore::KeyStore(KeyStore&&) noexcept = default;
KeyStore& KeyStore::operator=(KeyStore&&) noexcept = default;

int KeyStore::OpenKey(const std::string& name, bool create, Key& out) {
    // Cleared first, so a failed call leaves a key that reports itself closed even if it was open
    // before.
    out.name_.clear();
    if (!IsValidKeyName(name)) return kInvalidParameter;
    std::shared_ptr<const Contents> contents;
    const int result = ReadContents(path_, contents);
    if (result != kOk) return result;
    // Happens even when the key turns out to be missing, so keys opened earlier also read from
    // this newer version.
    contents_ = std::move(contents);

    std::string spelling = SpellingOf(*contents_, name);
    if (spelling.empty()) {
        if (!create) return kNotFound;
        const int written = Commit({}, {name});
        if (written != kOk) return written;
        // Looked up again rather than taken from name: another writer may have created the key in
        // the meantime with different case, and the file's spelling wins.
        spelling = SpellingOf(*contents_, name);
    }
    out.name_ = std::move(spelling);
    return kOk;
}

int KeyStore::QueryValue(const Key& key, const std::string& name, ValueType* type, void* data,
                         uint32_t* size) const {
    // A buffer without a size is refused, since its length would be unknown. With both null the
    // call only tests that the value exists and gives its type.
    if (!key.IsOpen() || contents_ == nullptr || (data != nullptr && size == nullptr)) {
        return kInvalidParameter;
    }
    const Contents::Section* section = FindSection(*contents_, key.name_);
    // A key that exists only as the ancestor of others has no section, and so no values.
    if (section == nullptr) return kNotFound;
    for (const Contents::Value& value : section->values) {
        if (!EqualNoCase(value.name, name)) continue;
        if (type != nullptr) *type = value.type;
        const uint32_t needed = static_cast<uint32_t>(value.data.size());
        if (data != nullptr) {
            if (*size < needed) {
                *size = needed;
                return kMoreData;
            }
            std::memcpy(data, value.data.data(), needed);
        }
        if (size != nullptr) *size = needed;
        return kOk;
    }
    return kNotFound;
}

int KeyStore::SetValue(const Key& key, const std::string& name, ValueType type, const void* data,
                       uint32_t size) {
    Batch batch = NewBatch();
    batch.SetValue(key, name, type, data, size);
    return batch.Commit();
}

void KeyStore::Batch::SetValue(const Key& key, const std::string& name, ValueType type,
                               const void* data, uint32_t size) {
    if (!key.IsOpen() || !IsValidValue(name, type, data, size)) {
        // Stays set for the life of the batch, so valid writes recorded before or after cannot
        // reach the file without the bad one.
        error_ = kInvalidParameter;
        return;
    }
    std::string bytes;
    if (size > 0) bytes.assign(static_cast<const char*>(data), size);
    // Key name and bytes are copied, so the caller may reuse its buffer before Commit.
    writes_.push_back({key.name_, name, type, std::move(bytes)});
}

int KeyStore::Batch::Commit() {
    if (error_ != kOk) return error_;
    if (writes_.empty()) return kOk;
    // The recorded writes are kept, so another Commit applies them again.
    return store_->Commit(writes_, {});
}

int KeyStore::Commit(const std::vector<Batch::Write>& writes,
                     const std::vector<std::string>& newKeys) {
    // Comes before the lock, because the lock file lives in the same folder.
    int result = MakeFolders(DirectoryName(path_));
    if (result != kOk) return result;
    WriterLock lock(path_);
    if (lock.Result() != kOk) return lock.Result();

    // Under the lock, start again from what the file holds now: another writer may have changed
    // it since this object last read it.
    std::shared_ptr<const Contents> current;
    result = ReadContents(path_, current);
    if (result != kOk) return result;
    // A full copy, because current may be the cached parse that other objects and threads are
    // reading.
    auto next = std::make_shared<Contents>(*current);

    // A commit that changes nothing writes nothing: a window closed where it was opened stores
    // its unchanged placement, and the file's replacement costs two syncs.
    bool changed = false;
    for (const std::string& key : newKeys) {
        // Asked again under the lock, as another writer may have added the key since OpenKey
        // looked. A key that already exists through one below it gets no section.
        if (SpellingOf(*next, key).empty()) {
            next->sections.push_back({key, {}});
            changed = true;
        }
    }
    for (const Batch::Write& write : writes) {
        // Searched afresh for each write, since a section added for an earlier one may have moved
        // the others.
        Contents::Section* section = FindSection(*next, write.key);
        if (section == nullptr) {
            // No need to set changed here: the new section is empty, so the write below always
            // adds its value.
            next->sections.push_back({write.key, {}});
            section = &next->sections.back();
        }
        Contents::Value* target = nullptr;
        for (Contents::Value& value : section->values) {
            // Sees values added earlier in this loop too, so when a batch names a value twice the
            // last write wins.
            if (EqualNoCase(value.name, write.name)) target = &value;
        }
        if (target == nullptr) {
            section->values.push_back({write.name, write.type, write.data});
            changed = true;
        } else if (target->type != write.type || target->data != write.data) {
            // The name is left alone, so the value keeps the spelling it was first stored with.
            target->type = write.type;
            target->data = write.data;
            changed = true;
        }
    }
    if (!changed) {
        // Nothing was written, but the object still moves on to the version just read.
        contents_ = std::move(current);
        return kOk;
    }

    result = ReplaceFile(path_, Serialize(*next));
    if (result != kOk) return result;
    // Only after the file is replaced, so a failed write leaves the object reading its former
    // contents. The shared cache is not touched; the next read finds a new file version and parses
    // it.
    contents_ = std::move(next);
    return kOk;
}

}  // namespace platform
