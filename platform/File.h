// Files as the system expects them of its platform: positioned reads and writes, write-through,
// byte-range locks that several stations (processes, or stores inside one process) share, and
// the small set of path operations the project file code needs.
//
// Locks are open-file-description locks (F_OFD_SETLK). Unlike classic POSIX record locks they
// belong to one open of the file, not to the process: two File objects on one path conflict even
// inside one process, and closing one File never drops the locks held through another. Locks are
// advisory on Linux, so a locked byte still reads; callers that need to know test with
// IsLockedByOther.
//
// Every failure throws FileException; nothing here reports through return codes except the lock
// probes, whose "no" is an answer, not a failure, and GetFileStatus, whose callers take a file
// they cannot see for one that is not there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

enum class FileError {
    NotFound,      // the file or a folder on its path does not exist
    BadPath,       // the path is malformed (empty, a folder where a file is expected, too long)
    AccessDenied,  // permissions, a read-only file system, or a file that exists when it must not
    DiskFull,      // no space or quota left
    Other,
};

class FileException : public std::runtime_error {
public:
    FileException(FileError cause, int error, const std::string& path);

    FileError Cause() const { return cause_; }
    int Errno() const { return error_; }
    const std::string& Path() const { return path_; }

    // Maps an errno value to the cause the system's failure rules distinguish.
    static FileError CauseOf(int error);

private:
    FileError cause_;
    int error_;
    std::string path_;
};

enum class OpenMode {
    ReadOnly,         // existing file, reading only
    ReadWrite,        // existing file, reading and writing
    CreateOrReplace,  // created when absent, emptied when present
    CreateNew,        // created; fails (AccessDenied, EEXIST) when it exists
};

enum class LockKind { Shared, Exclusive };

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// One open file. Move-only; the destructor closes it (and with it, only this open's locks).
// Descriptors are opened close-on-exec so that a spawned helper never inherits a station's locks.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // writeThrough: every write is on the disk when WriteAt returns (O_DSYNC).
    static File Open(const std::string& path, OpenMode mode, bool writeThrough = false);
    // As Open, for a file only this user may read: a new file gets mode 0600, and a link at path
    // is never followed (ELOOP, AccessDenied), nor is anything but a regular file opened. For
    // files in a shared folder that another user could plant a link in.
    static File OpenPrivate(const std::string& path, OpenMode mode);

    bool IsOpen() const { return fd_ >= 0; }
    void Close();
    const std::string& Path() const { return path_; }
    int Descriptor() const { return fd_; }

    // Reads up to length bytes at offset; answers the number read, which is short only at the end
    // of the file. Interrupted and partial reads are retried.
    size_t ReadAt(uint64_t offset, void* buffer, size_t length) const;
    // Writes all length bytes at offset or throws.
    void WriteAt(uint64_t offset, const void* buffer, size_t length);
    // Puts every written byte on the disk (fdatasync).
    void Sync();
    uint64_t Size() const;
    void Truncate(uint64_t size);

    // Byte-range locks of this open of the file. TryLock never waits: false means another open
    // holds a conflicting lock. A length of 0 is not allowed (it would mean "to the end").
    bool TryLock(uint64_t offset, uint64_t length, LockKind kind);
    void Unlock(uint64_t offset, uint64_t length);
    // Whether another open holds a lock over any byte of the range that conflicts with a lock of
    // the given kind (F_OFD_GETLK). Locks held through this File never count.
    bool IsLockedByOther(uint64_t offset, uint64_t length, LockKind kind = LockKind::Exclusive) const;

    FileIdentity Identity() const;

private:
    File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void WriteOrThrow(uint64_t offset, const void* buffer, size_t length);
    void SyncOrThrow();

    int fd_ = -1;
    std::string path_;
};

// Path operations.
bool FileExists(const std::string& path);               // a regular file (or anything) at path
FileIdentity IdentityOf(const std::string& path);        // throws when absent
void RemoveFile(const std::string& path);
void RenameFile(const std::string& from, const std::string& to);  // rename(2), replaces the target
// Renames from to to only while nothing is at to, in one step: false (nothing moved) when
// something is there. Other failures throw.
bool RenameFileNoReplace(const std::string& from, const std::string& to);
std::string RealPath(const std::string& path);          // absolute, links resolved; throws when absent
std::string FileTitle(const std::string& path);          // base name with its extension
std::string DirectoryName(const std::string& path);      // "." for a bare name
std::vector<std::string> Glob(const std::string& pattern);  // sorted matches; none is not a failure
// The names (no folder) of the regular files directly in folder, sorted; links, folders and
// other kinds are left out. Empty when the folder cannot be read.
std::vector<std::string> ListRegularFiles(const std::string& folder);
// Whether path names a folder (links followed).
bool IsDirectory(const std::string& path);
// Makes the folder at path (mode 0777 less the umask); its parent must exist. True when it was
// made or a folder is there already.
bool MakeDirectory(const std::string& path);

// What the file system tells of a file without opening it. Times are Unix seconds (since 1970,
// UTC). birthTime is 0 where the file system keeps no creation time.
struct FileStatus {
    uint64_t size = 0;
    int64_t modifiedTime = 0;
    int64_t birthTime = 0;
};

// Fills out from the status of the file at path (links followed). False, with out untouched,
// when the status cannot be read: no such file, no permission on a folder of the path, a
// malformed path. Never throws.
bool GetFileStatus(const std::string& path, FileStatus& out);

// The folder name under the temporary folder ($TMPDIR, else "/tmp"), made 0700 when absent, for
// files that only this user may see. Empty, with why set, when it cannot be made, or when what is
// there is a link, a non-folder, not owned by this user or open to others: such a folder was not
// made by us and is not used.
std::string PrivateTemporaryFolder(const std::string& name, std::string* why = nullptr);

// Creates a new, empty file with a unique name in folder (mode 0666 less the umask), open for
// reading and writing; its path is File::Path().
File CreateTemporaryFile(const std::string& folder, bool writeThrough = false);

// A test-only seam: when set, every WriteAt and Sync asks it first. It can let the call through,
// fail it, or write only the first partBytes bytes and then fail, so that tests can stop a write
// sequence at any step and check what the file holds. One hook per process; null removes it.
struct WriteHookCall {
    const std::string& path;
    uint64_t offset;  // 0 for a sync
    size_t length;    // 0 for a sync
    bool isSync;
};
struct WriteHookDecision {
    enum Action { Proceed, Fail, FailAfterPart } action = Proceed;
    size_t partBytes = 0;  // with FailAfterPart: how many bytes reach the file first
    int error = 5;         // errno of the failure (EIO)
};
using WriteHook = std::function<WriteHookDecision(const WriteHookCall&)>;
void SetWriteHook(WriteHook hook);

// The same for reads: when set, every ReadAt asks it once the bytes came in, with what it read
// (length is how many bytes, short only at the end of the file). Fail makes the read throw as
// the system's failure with that errno would, so tests can fail any read of an operation once
// and check that nothing takes it for an absent or damaged record. One hook per process; null
// removes it.
struct ReadHookCall {
    const std::string& path;
    uint64_t offset;
    const void* bytes;
    size_t length;
};
struct ReadHookDecision {
    enum Action { Proceed, Fail } action = Proceed;
    int error = 5;  // errno of the failure (EIO)
};
using ReadHook = std::function<ReadHookDecision(const ReadHookCall&)>;
void SetReadHook(ReadHook hook);

class WriteFailureNote;
// Notes a failed write in the notes that live on this thread (File's own writes call it).
void NoteWriteFailure(int error);

// While one lives, the first WriteAt or Sync of this thread that fails (by an error, or cut
// short) is noted, so that a caller that gets back only a status (the record store answers its
// own codes) can still tell the user why, in the system's words for the failure. Notes nest: an
// outer one notes what an inner one did.
class WriteFailureNote {
public:
    WriteFailureNote();
    ~WriteFailureNote();
    WriteFailureNote(const WriteFailureNote&) = delete;
    WriteFailureNote& operator=(const WriteFailureNote&) = delete;

    // The errno of the first failed write since the note began; 0 when none failed.
    int Errno() const { return error_; }
    // What the system calls that failure ("No space left on device"); empty when none failed.
    std::string Words() const;

private:
    friend void NoteWriteFailure(int error);
    WriteFailureNote* outer_;
    int error_ = 0;
};

}  // namespace platform
