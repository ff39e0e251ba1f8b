#include "platform/File.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(INT64_MAX);

// The message shows control bytes of the path as \xHH: an embedded NUL would otherwise cut the
// text short, and a line feed would forge a line in a log.
std::string DescribeFailure(int error, const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "'";
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text + "': " + std::error_code(error, std::generic_category()).message();
}

[[noreturn]] void Throw(int error, const std::string& path) {
    throw FileException(FileException::CauseOf(error), error, path);
}

// A path the kernel would read differently from what the caller wrote: empty, or cut short by
// an embedded NUL (which would silently name another file).
bool IsMalformed(const std::string& path) {
    return path.empty() || path.find('\0') != std::string::npos;
}

void CheckPath(const std::string& path) {
    if (IsMalformed(path)) throw FileException(FileError::BadPath, EINVAL, path);
}

// The write hook. Writers copy the current hook under the mutex and call the copy outside it, so
// a hook may itself set another hook or write through a File without deadlocking.
std::mutex gHookMutex;
std::shared_ptr<const WriteHook> gHook;

std::shared_ptr<const WriteHook> CurrentHook() {
    std::lock_guard<std::mutex> lock(gHookMutex);
    return gHook;
}

WriteHookDecision AskHook(const WriteHookCall& call) {
    const std::shared_ptr<const WriteHook> hook = CurrentHook();
    if (!hook || !*hook) return {};
    return (*hook)(call);
}

// The read hook, kept as the write hook is. Reads are the store's hottest path, so a flag tells
// them without the mutex whether there is a hook to ask at all.
std::shared_ptr<const ReadHook> gReadHook;
std::atomic<bool> gReadHookSet{false};

ReadHookDecision AskReadHook(const ReadHookCall& call) {
    if (!gReadHookSet.load(std::memory_order_acquire)) return {};
    std::shared_ptr<const ReadHook> hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gReadHook;
    }
    if (!hook || !*hook) return {};
    return (*hook)(call);
}

// Writes all of length bytes at offset, retrying interrupted and partial writes.
void WriteFully(int fd, uint64_t offset, const char* data, size_t length,
                const std::string& path) {
    while (length > 0) {
        const ssize_t written = pwrite(fd, data, length, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            Throw(errno, path);
        }
        // A regular file never accepts zero bytes of a non-empty write unless it cannot grow.
        if (written == 0) Throw(ENOSPC, path);
        data += written;
        offset += static_cast<uint64_t>(written);
        length -= static_cast<size_t>(written);
    }
}

void CheckRange(uint64_t offset, uint64_t length, const std::string& path) {
    if (offset > kMaxOffset || length > kMaxOffset - offset) {
        throw FileException(FileError::Other, EOVERFLOW, path);
    }
}

struct flock MakeLock(short type, uint64_t offset, uint64_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    lock.l_pid = 0;  // required by open-file-description locks
    return lock;
}

void CheckLockRange(uint64_t offset, uint64_t length, const std::string& path) {
    // A length of 0 would lock to the end of the file and beyond, which no caller means.
    if (length == 0) throw FileException(FileError::Other, EINVAL, path);
    CheckRange(offset, length, path);
}

std::string UniqueName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Reseeded in a forked child, which would otherwise draw the same names as its parent.
    thread_local std::mt19937_64 generator;
    thread_local pid_t seededFor = 0;
    if (seededFor != getpid()) {
        seededFor = getpid();
        std::random_device device;
        generator.seed((static_cast<uint64_t>(device()) << 32) ^ device() ^
                       (static_cast<uint64_t>(seededFor) << 16));
    }
    std::string name = "korrin-";
    std::uniform_int_distribution<size_t> pick(0, sizeof(kLetters) - 2);
    for (int i = 0; i < 10; ++i) name += kLetters[pick(generator)];
    return name + ".tmp";
}

}  // namespace

// ---- FileException --------------------------------------------------------------------------

FileException::FileException(FileError cause, int error, const std::string& path)
    : std::runtime_error(DescribeFailure(error, path)), cause_(cause), error_(error), path_(path) {}

FileError FileException::CauseOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FileError::NotFound;
        case ENAMETOOLONG:
        case EISDIR:
        case EINVAL:
        case ELOOP:
            return FileError::BadPath;
        case EACCES:
        case EPERM:
        case EROFS:
        case EEXIST:
        case ETXTBSY:
            return FileError::AccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileError::DiskFull;
        default:
            return FileError::Other;
    }
}

// ---- File -----------------------------------------------------------------------------------

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

File File::Open(const std::string& path, OpenMode mode, bool writeThrough) {
    CheckPath(path);
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::ReadOnly: flags |= O_RDONLY; break;
        case OpenMode::ReadWrite: flags |= O_RDWR; break;
        case OpenMode::CreateOrReplace: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    if (writeThrough) flags |= O_DSYNC;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Throw(errno, path);

    File file(fd, path);
    // Reading a folder opens fine but is no file; say so now rather than at the first read.
    struct stat info {};
    if (fstat(fd, &info) != 0) Throw(errno, path);
    if (S_ISDIR(info.st_mode)) Throw(EISDIR, path);
    return file;
}

File File::OpenPrivate(const std::string& path, OpenMode mode) {
    CheckPath(path);
    int flags = O_CLOEXEC | O_NOFOLLOW;
    switch (mode) {
        case OpenMode::ReadOnly: flags |= O_RDONLY; break;
        case OpenMode::ReadWrite: flags |= O_RDWR; break;
        case OpenMode::CreateOrReplace: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Throw(errno == ELOOP ? EACCES : errno, path);
    File file(fd, path);
    struct stat info {};
    if (fstat(fd, &info) != 0) Throw(errno, path);
    if (!S_ISREG(info.st_mode)) Throw(EACCES, path);
    return file;
}

std::string PrivateTemporaryFolder(const std::string& name, std::string* why) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    if (folder.back() != '/') folder += '/';
    folder += name;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why != nullptr) *why = folder + ": " + std::strerror(errno);
        return {};
    }
    // lstat: a link there, even to a good folder of ours, is someone else's doing.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        if (why != nullptr) *why = folder + ": " + std::strerror(errno);
        return {};
    }
    if (!S_ISDIR(info.st_mode)) {
        if (why != nullptr) *why = folder + " is not a folder";
        return {};
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & 0777) != 0700) {
        if (why != nullptr) *why = folder + " is not this user's private folder";
        return {};
    }
    return folder + "/";
}

void File::Close() {
    if (fd_ < 0) return;
    const int fd = std::exchange(fd_, -1);
    // On Linux the descriptor is gone even when close fails, so it is never retried. A failure
    // here can be the first report of a lost delayed write; it must not pass unnoticed.
    if (::close(fd) != 0 && errno != EINTR) Throw(errno, path_);
}

size_t File::ReadAt(uint64_t offset, void* buffer, size_t length) const {
    CheckRange(offset, length, path_);
    char* data = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd_, data + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            Throw(errno, path_);
        }
        if (got == 0) break;  // end of file
        done += static_cast<size_t>(got);
    }
    const ReadHookDecision decision = AskReadHook(ReadHookCall{path_, offset, buffer, done});
    if (decision.action == ReadHookDecision::Fail) Throw(decision.error, path_);
    return done;
}

// The notes of failed writes of this thread, innermost first.
thread_local WriteFailureNote* tWriteFailureNote = nullptr;

void NoteWriteFailure(int error) {
    for (WriteFailureNote* note = tWriteFailureNote; note != nullptr; note = note->outer_) {
        if (note->error_ == 0) note->error_ = error != 0 ? error : EIO;
    }
}

WriteFailureNote::WriteFailureNote() : outer_(tWriteFailureNote) { tWriteFailureNote = this; }

WriteFailureNote::~WriteFailureNote() { tWriteFailureNote = outer_; }

std::string WriteFailureNote::Words() const {
    return error_ == 0 ? std::string() : std::error_code(error_, std::generic_category()).message();
}

void File::WriteAt(uint64_t offset, const void* buffer, size_t length) {
    try {
        WriteOrThrow(offset, buffer, length);
    } catch (const FileException& e) {
        NoteWriteFailure(e.Errno());
        throw;
    }
}

void File::WriteOrThrow(uint64_t offset, const void* buffer, size_t length) {
    CheckRange(offset, length, path_);
    const char* data = static_cast<const char*>(buffer);
    const WriteHookDecision decision = AskHook(WriteHookCall{path_, offset, length, false});
    switch (decision.action) {
        case WriteHookDecision::Proceed:
            break;
        case WriteHookDecision::Fail:
            Throw(decision.error, path_);
        case WriteHookDecision::FailAfterPart:
            WriteFully(fd_, offset, data, std::min(decision.partBytes, length), path_);
            Throw(decision.error, path_);
    }
    WriteFully(fd_, offset, data, length, path_);
}

void File::Sync() {
    try {
        SyncOrThrow();
    } catch (const FileException& e) {
        NoteWriteFailure(e.Errno());
        throw;
    }
}

void File::SyncOrThrow() {
    const WriteHookDecision decision = AskHook(WriteHookCall{path_, 0, 0, true});
    if (decision.action != WriteHookDecision::Proceed) Throw(decision.error, path_);
    int result;
    do {
        result = fdatasync(fd_);
    } while (result != 0 && errno == EINTR);
    if (result != 0) Throw(errno, path_);
}

uint64_t File::Size() const {
    struct stat info {};
    if (fstat(fd_, &info) != 0) Throw(errno, path_);
    return static_cast<uint64_t>(info.st_size);
}

void File::Truncate(uint64_t size) {
    if (size > kMaxOffset) Throw(EFBIG, path_);
    int result;
    do {
        result = ftruncate(fd_, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0) Throw(errno, path_);
}

bool File::TryLock(uint64_t offset, uint64_t length, LockKind kind) {
    CheckLockRange(offset, length, path_);
    struct flock lock =
        MakeLock(kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK, offset, length);
    for (;;) {
        if (fcntl(fd_, F_OFD_SETLK, &lock) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return false;
        Throw(errno, path_);
    }
}

void File::Unlock(uint64_t offset, uint64_t length) {
    CheckLockRange(offset, length, path_);
    struct flock lock = MakeLock(F_UNLCK, offset, length);
    for (;;) {
        if (fcntl(fd_, F_OFD_SETLK, &lock) == 0) return;
        if (errno == EINTR) continue;
        Throw(errno, path_);
    }
}

bool File::IsLockedByOther(uint64_t offset, uint64_t length, LockKind kind) const {
    CheckLockRange(offset, length, path_);
    // The probe asks whether this open could take the lock; the kernel never counts an open's
    // own locks against it, so only other opens (in this process or another) can answer yes.
    struct flock lock =
        MakeLock(kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK, offset, length);
    for (;;) {
        if (fcntl(fd_, F_OFD_GETLK, &lock) == 0) return lock.l_type != F_UNLCK;
        if (errno == EINTR) continue;
        Throw(errno, path_);
    }
}

FileIdentity File::Identity() const {
    struct stat info {};
    if (fstat(fd_, &info) != 0) Throw(errno, path_);
    return FileIdentity{info.st_dev, info.st_ino};
}

// ---- Path operations ------------------------------------------------------------------------

bool FileExists(const std::string& path) {
    if (IsMalformed(path)) return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool GetFileStatus(const std::string& path, FileStatus& out) {
    if (IsMalformed(path)) return false;
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT,
                STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) == 0) {
        // A file system may leave out any field it does not keep; only the birth time may go
        // missing without making the status useless.
        if ((info.stx_mask & (STATX_SIZE | STATX_MTIME)) != (STATX_SIZE | STATX_MTIME)) {
            return false;
        }
        out.size = info.stx_size;
        out.modifiedTime = info.stx_mtime.tv_sec;
        out.birthTime = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime.tv_sec : 0;
        return true;
    }
    if (errno != ENOSYS) return false;
    // A kernel older than statx: stat knows no birth time.
    struct stat plain {};
    if (::stat(path.c_str(), &plain) != 0) return false;
    out.size = static_cast<uint64_t>(plain.st_size);
    out.modifiedTime = plain.st_mtim.tv_sec;
    out.birthTime = 0;
    return true;
}

FileIdentity IdentityOf(const std::string& path) {
    CheckPath(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) Throw(errno, path);
    return FileIdentity{info.st_dev, info.st_ino};
}

void RemoveFile(const std::string& path) {
    CheckPath(path);
    if (::unlink(path.c_str()) != 0) Throw(errno, path);
}

void RenameFile(const std::string& from, const std::string& to) {
    CheckPath(from);
    CheckPath(to);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        // Name the side that failed when it can be told; otherwise the source.
        const std::string& culprit = (error == ENOENT && FileExists(from)) ? to : from;
        Throw(error, culprit);
    }
}

bool RenameFileNoReplace(const std::string& from, const std::string& to) {
    CheckPath(from);
    CheckPath(to);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the flag: a hard link refuses an existing name just as well.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        error = errno;
    }
    if (error == EEXIST) return false;
    Throw(error, (error == ENOENT && FileExists(from)) ? to : from);
}

std::string RealPath(const std::string& path) {
    CheckPath(path);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) Throw(errno, path);
    return std::string(resolved.get());
}

std::vector<std::string> ListRegularFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, decltype(&::closedir)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return names;
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The kind as the entry itself is, a link never followed.
        struct stat status;
        if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(status.st_mode)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool IsDirectory(const std::string& path) {
    struct stat status;
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool MakeDirectory(const std::string& path) {
    if (path.empty()) return false;
    return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && IsDirectory(path));
}

std::string FileTitle(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? std::string() : std::string("/");
    const size_t slash = path.find_last_of('/', end);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end + 1 - start);
}

std::string DirectoryName(const std::string& path) {
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? std::string(".") : std::string("/");
    const size_t slash = path.find_last_of('/', end);
    if (slash == std::string::npos) return ".";
    const size_t folderEnd = path.find_last_not_of('/', slash);
    if (folderEnd == std::string::npos) return "/";
    return path.substr(0, folderEnd + 1);
}

std::vector<std::string> Glob(const std::string& pattern) {
    if (IsMalformed(pattern)) return {};
    glob_t found {};
    const int result = ::glob(pattern.c_str(), 0, nullptr, &found);
    std::vector<std::string> matches;
    if (result == 0) {
        matches.reserve(found.gl_pathc);
        for (size_t i = 0; i < found.gl_pathc; ++i) matches.emplace_back(found.gl_pathv[i]);
    }
    globfree(&found);
    if (result == GLOB_NOSPACE) throw FileException(FileError::Other, ENOMEM, pattern);
    // glob sorts by the locale's collation; callers want one order on every machine.
    std::sort(matches.begin(), matches.end());
    return matches;
}

File CreateTemporaryFile(const std::string& folder, bool writeThrough) {
    CheckPath(folder);
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    // O_EXCL makes each try atomic; a clash with another creator only costs another name.
    for (int attempt = 0;; ++attempt) {
        const std::string path = prefix + UniqueName();
        try {
            return File::Open(path, OpenMode::CreateNew, writeThrough);
        } catch (const FileException& e) {
            if (e.Errno() != EEXIST || attempt >= 100) throw;
        }
    }
}

void SetWriteHook(WriteHook hook) {
    std::shared_ptr<const WriteHook> next;
    if (hook) next = std::make_shared<const WriteHook>(std::move(hook));
    std::lock_guard<std::mutex> lock(gHookMutex);
    gHook = std::move(next);
}

void SetReadHook(ReadHook hook) {
    std::shared_ptr<const ReadHook> next;
    if (hook) next = std::make_shared<const ReadHook>(std::move(hook));
    std::lock_guard<std::mutex> lock(gHookMutex);
    gReadHookSet.store(next != nullptr, std::memory_order_release);
    gReadHook = std::move(next);
}

}  // namespace platform
