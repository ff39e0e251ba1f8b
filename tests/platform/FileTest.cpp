/*
 * Exercises the file layer on real files in a temporary folder: opening and its error mapping,
 * access at offsets, injected faults, byte-range locks, renames, status and globbing. The fixture
 * makes its files through File itself, and Failure turns an expected FileException into a value
 * whose cause, errno and path can be compared. The read and write hooks belong to no single File,
 * so a test that ends early relies on TearDown to take them out. FileLockTest adds one shared file
 * that several File objects open separately, because a lock belongs to the open and not to the
 * process.
 */
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/TempDir.h"

namespace {

using platform::File;
using platform::FileError;
using platform::FileException;
using platform::LockKind;
using platform::OpenMode;

// GoogleTest builds a new fixture for each test, so each has its own folder and names such as "f"
// can be used again without clashing.
class FileTest : public testing::Test {
protected:
    // The hooks capture local variables of the test body by reference. One left installed after a
    // failed ASSERT would reach into a stack frame that is gone as soon as the next test reads or
    // writes.
    void TearDown() override {
        platform::SetWriteHook(nullptr);
        platform::SetReadHook(nullptr);
    }

    // Creates a file holding the given bytes and answers its path.
    std::string MakeFile(const std::string& name, const std::string& content = "") {
        // CreateOrReplace lets a loop ask for the same name in each round and get a file with just
        // the given bytes again.
        File file = File::Open(dir_.File(name), OpenMode::CreateOrReplace);
        if (!content.empty()) file.WriteAt(0, content.data(), content.size());
        return file.Path();
    }

    // The buffer starts at the reported size and is then cut to what ReadAt delivered, so a short
    // read shows up as a shorter string and not as trailing zeros.
    static std::string ReadAll(const File& file) {
        std::string bytes(file.Size(), '\0');
        bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
        return bytes;
    }

    // Reads through an open of its own, so the answer shows what reached the file and not what
    // another File object believes.
    static std::string ReadAll(const std::string& path) {
        return ReadAll(File::Open(path, OpenMode::ReadOnly));
    }

    // Runs f and answers the FileException it throws; fails the test when it throws none.
    template <typename F>
    static FileException Failure(F&& f) {
        // Only FileException is caught; another exception passes through and is reported by
        // GoogleTest.
        try {
            f();
        } catch (const FileException& e) {
            return e;
        }
        // The failure is recorded without leaving the test, and the caller still needs a value, so
        // it gets a neutral one with cause Other and errno 0.
        ADD_FAILURE() << "no FileException";
        return FileException(FileError::Other, 0, "");
    }

    TempDir dir_;
};

TEST_F(FileTest, OpenFailuresNameTheirCause) {
    const std::string existing = MakeFile("existing", "x");
    // 300 bytes is more than the 255 that Linux file systems commonly allow for one name.
    const std::string tooLong = dir_.File(std::string(300, 'n'));
    // Several errno values share a cause: a missing folder and a plain file used as a folder are
    // both NotFound. Linux lets open succeed on a directory for reading, so EISDIR in the
    // read-only row takes a check beyond the open call. The last path holds a zero byte; cut there
    // as a C string it would name the existing file, and CreateOrReplace would empty it.
    struct Case {
        std::string path;
        OpenMode mode;
        FileError cause;
        int error;
    } cases[] = {
        {dir_.File("missing"), OpenMode::ReadOnly, FileError::NotFound, ENOENT},
        {dir_.File("missing"), OpenMode::ReadWrite, FileError::NotFound, ENOENT},
        {dir_.File("nofolder/x"), OpenMode::CreateOrReplace, FileError::NotFound, ENOENT},
        {existing + "/x", OpenMode::ReadOnly, FileError::NotFound, ENOTDIR},
        {existing, OpenMode::CreateNew, FileError::AccessDenied, EEXIST},
        {dir_.Path(), OpenMode::ReadOnly, FileError::BadPath, EISDIR},
        {dir_.Path(), OpenMode::ReadWrite, FileError::BadPath, EISDIR},
        {tooLong, OpenMode::CreateNew, FileError::BadPath, ENAMETOOLONG},
        {"", OpenMode::ReadOnly, FileError::BadPath, EINVAL},
        {existing + std::string(1, '\0') + "more", OpenMode::CreateOrReplace, FileError::BadPath,
         EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FileException e = Failure([&] { File::Open(c.path, c.mode); });
        EXPECT_EQ(e.Cause(), c.cause);
        EXPECT_EQ(e.Errno(), c.error);
        EXPECT_EQ(e.Path(), c.path);
        EXPECT_NE(std::string(e.what()).find(std::strerror(c.error)), std::string::npos) << e.what();
    }
    // Control bytes of a path show escaped rather than cutting the message short.
    const FileException cut = Failure([&] { File::Open(existing + "\n\x7f", OpenMode::ReadOnly); });
    // The message is the path in quotes, a colon and the system's text for the error. The newline
    // appears as \x0A and the delete character as \x7F, with capital hex digits.
    EXPECT_EQ(std::string(cut.what()),
              "'" + existing + "\\x0A\\x7F': " + std::strerror(ENOENT));
    // A failed CreateNew must leave the existing file alone.
    EXPECT_EQ(ReadAll(existing), "x");
}

TEST_F(FileTest, OpenWithoutPermissionIsAccessDenied) {
    std::string path;
    if (geteuid() == 0) {
        // Root passes every mode check; a kernel setting file refuses even root a write open.
        path = "/proc/sys/kernel/osrelease";
        // The probe calls the system directly, so whether the test is skipped does not depend on
        // the class under test. An open that succeeds means that this file cannot show a refusal.
        const int probe = ::open(path.c_str(), O_RDWR);
        if (probe >= 0) {
            ::close(probe);
            GTEST_SKIP() << "no file here refuses root";
        }
    } else {
        path = MakeFile("readonly", "x");
        // The owner is bound by the mode bits too unless it is root, so opening for writing now
        // fails with EACCES.
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    }
    const FileException e = Failure([&] { File::Open(path, OpenMode::ReadWrite); });
    EXPECT_EQ(e.Cause(), FileError::AccessDenied);
    EXPECT_EQ(e.Errno(), EACCES);
}

TEST_F(FileTest, CauseOfMapsErrno) {
    // A name already taken counts as AccessDenied, and a file grown past its allowed size as
    // DiskFull. Errors without a category of their own, and 0, end up as Other.
    const struct {
        int error;
        FileError cause;
    } cases[] = {
        {ENOENT, FileError::NotFound},      {ENOTDIR, FileError::NotFound},
        {ENAMETOOLONG, FileError::BadPath}, {EISDIR, FileError::BadPath},
        {EINVAL, FileError::BadPath},       {ELOOP, FileError::BadPath},
        {EACCES, FileError::AccessDenied},  {EPERM, FileError::AccessDenied},
        {EROFS, FileError::AccessDenied},   {EEXIST, FileError::AccessDenied},
        {ETXTBSY, FileError::AccessDenied}, {ENOSPC, FileError::DiskFull},
        {EDQUOT, FileError::DiskFull},      {EFBIG, FileError::DiskFull},
        {EIO, FileError::Other},            {EMFILE, FileError::Other},
        {0, FileError::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileException::CauseOf(c.error), c.cause) << std::strerror(c.error);
    }
}

TEST_F(FileTest, MakeDirectoryMakesOneFolderOrFindsItThere) {
    // The File is dropped at once; only the empty file it leaves behind is wanted.
    File::Open(dir_.File("plain"), OpenMode::CreateNew);
    struct Case {
        std::string path;
        bool made;
    };
    // The rows run in order and build on each other: the second asks for the folder that the first
    // has just made and must succeed as well.
    const Case cases[] = {
        {dir_.File("new"), true},
        {dir_.File("new"), true},            // there already
        {dir_.File("plain"), false},         // a file, not a folder
        {dir_.File("none/deeper"), false},   // its parent is missing
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::MakeDirectory(c.path), c.made);
    }
    EXPECT_TRUE(platform::IsDirectory(dir_.File("new")));
    // The refused "none/deeper" must not have made its parent on the way.
    EXPECT_FALSE(platform::IsDirectory(dir_.File("none")));
}

TEST_F(FileTest, CreateOrReplaceEmptiesAnExistingFile) {
    const std::string path = MakeFile("f", "old contents");
    // The twelve old bytes must go when the file is opened, before anything is written.
    File file = File::Open(path, OpenMode::CreateOrReplace);
    EXPECT_EQ(file.Size(), 0u);
}

TEST_F(FileTest, DescriptorsAreCloseOnExecAndWriteThroughIsDsync) {
    const std::string path = MakeFile("f");
    for (bool writeThrough : {false, true}) {
        File file = File::Open(path, OpenMode::ReadWrite, writeThrough);
        // Without this flag a program started through exec would inherit the open file.
        EXPECT_TRUE(fcntl(file.Descriptor(), F_GETFD) & FD_CLOEXEC);
        // The inner comparison yields a bool, so the check works both ways: the flag must be
        // present when write-through was asked for and absent when it was not.
        EXPECT_EQ((fcntl(file.Descriptor(), F_GETFL) & O_DSYNC) == O_DSYNC, writeThrough);
    }
    File temporary = platform::CreateTemporaryFile(dir_.Path(), true);
    EXPECT_TRUE(fcntl(temporary.Descriptor(), F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(fcntl(temporary.Descriptor(), F_GETFL) & O_DSYNC, O_DSYNC);
}

TEST_F(FileTest, ReadsAndWritesAtOffsets) {
    File file = File::Open(dir_.File("f"), OpenMode::CreateNew);
    // Writing at 4 first makes the file 8 bytes long; the two bytes then written at 0 leave bytes
    // 2 and 3 untouched.
    file.WriteAt(4, "tail", 4);  // leaves a hole that reads as zeros
    file.WriteAt(0, "he", 2);
    EXPECT_EQ(file.Size(), 8u);
    // The length is given because the literal holds zero bytes; without it the string would end
    // after "he".
    EXPECT_EQ(ReadAll(file), std::string("he\0\0tail", 8));

    char buffer[8] = {};
    // Eight bytes are asked for at offset 6 of an 8-byte file, so two are left to read. Starting
    // beyond the end gives 0 and no exception.
    EXPECT_EQ(file.ReadAt(6, buffer, sizeof buffer), 2u);  // short only at the end
    EXPECT_EQ(std::string(buffer, 2), "il");
    EXPECT_EQ(file.ReadAt(100, buffer, sizeof buffer), 0u);

    // Truncate works in both directions. Cutting to 3 drops the "t" at offset 4, and growing to 5
    // must bring back a zero there, not the old letter.
    file.Truncate(3);
    EXPECT_EQ(ReadAll(file), std::string("he\0", 3));
    file.Truncate(5);
    EXPECT_EQ(ReadAll(file), std::string("he\0\0\0", 5));
}

TEST_F(FileTest, OffsetsBeyondTheFileSystemRangeFail) {
    File file = File::Open(dir_.File("f"), OpenMode::CreateNew);
    char byte = 0;
    // File offsets are signed, so UINT64_MAX would turn into -1 if it were merely converted; it
    // has to be refused.
    EXPECT_THROW(file.ReadAt(UINT64_MAX, &byte, 1), FileException);
    EXPECT_THROW(file.WriteAt(UINT64_MAX, &byte, 1), FileException);
    // Here the end of the range overflows as well: UINT64_MAX - 1 plus 4 wraps round to 2, which
    // would look like a small, valid end.
    EXPECT_THROW(file.TryLock(UINT64_MAX - 1, 4, LockKind::Exclusive), FileException);
    EXPECT_EQ(file.Size(), 0u);
}

TEST_F(FileTest, ReadOnlyFileRefusesWrites) {
    const std::string path = MakeFile("f", "abc");
    File file = File::Open(path, OpenMode::ReadOnly);
    const FileException e = Failure([&] { file.WriteAt(0, "x", 1); });
    // EBADF is what the system answers to a write on a descriptor opened only for reading.
    EXPECT_EQ(e.Errno(), EBADF);
    EXPECT_EQ(ReadAll(path), "abc");
}

TEST_F(FileTest, MovedFileKeepsItsDescriptor) {
    File first = File::Open(dir_.File("f"), OpenMode::CreateNew);
    const int fd = first.Descriptor();
    // The move hands over the descriptor itself without opening the file again; the source is left
    // closed and may still be asked whether it is open.
    File second = std::move(first);
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.Descriptor(), fd);
    second.WriteAt(0, "ok", 2);
    second.Close();
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(ReadAll(dir_.File("f")), "ok");
}

// ---- Write hook -----------------------------------------------------------------------------

TEST_F(FileTest, WriteHookDecidesEachWrite) {
    using Decision = platform::WriteHookDecision;
    // FailAfterPart writes the given number of bytes and then throws: 4 leaves "0123", 0 leaves
    // "abc". A part of 99 is more than the 10 bytes of the write, so all of them arrive and the
    // call still throws.
    const struct {
        Decision decision;
        std::string expected;  // file contents after writing "0123456789" over "abc"
        bool throws;
    } cases[] = {
        {{Decision::Proceed, 0, 0}, "0123456789", false},
        {{Decision::Fail, 0, ENOSPC}, "abc", true},
        {{Decision::FailAfterPart, 4, ENOSPC}, "0123", true},
        {{Decision::FailAfterPart, 0, EIO}, "abc", true},
        {{Decision::FailAfterPart, 99, EIO}, "0123456789", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Made before the hook is installed, so that its own write is neither recorded nor failed,
        // and made afresh in each round so that the old contents are "abc" again.
        const std::string path = MakeFile("f", "abc");
        File file = File::Open(path, OpenMode::ReadWrite);
        std::vector<std::string> calls;
        platform::SetWriteHook([&](const platform::WriteHookCall& call) {
            calls.push_back(call.path + "@" + std::to_string(call.offset) + "+" +
                            std::to_string(call.length));
            return c.decision;
        });
        if (c.throws) {
            const FileException e = Failure([&] { file.WriteAt(0, "0123456789", 10); });
            EXPECT_EQ(e.Errno(), c.decision.error);
            EXPECT_EQ(e.Cause(), FileException::CauseOf(c.decision.error));
        } else {
            file.WriteAt(0, "0123456789", 10);
        }
        // The hook has to go before the next round calls MakeFile, which writes through the same
        // layer.
        platform::SetWriteHook(nullptr);
        // One WriteAt asks the hook exactly once, with the full length of 10 even when only a part
        // is written.
        EXPECT_EQ(calls, std::vector<std::string>{path + "@0+10"});
        EXPECT_EQ(ReadAll(path), c.expected);
    }
}

TEST_F(FileTest, ReadHookSeesWhatWasReadAndCanFailTheRead) {
    const std::string path = dir_.File("read.bin");
    {
        platform::File file = platform::File::Open(path, platform::OpenMode::CreateNew);
        file.WriteAt(0, "abcdef", 6);
    }
    platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
    std::vector<std::string> seen;
    int call = 0;
    // The hook runs after the read and is given the bytes that arrived: the first request for 8
    // bytes at offset 2 of a 6-byte file shows length 4 and "cdef".
    platform::SetReadHook([&](const platform::ReadHookCall& reading) {
        seen.push_back(std::to_string(reading.offset) + ":" +
                       std::string(static_cast<const char*>(reading.bytes), reading.length));
        platform::ReadHookDecision decision;
        // The counter is compared before it goes up, so the value 1 picks the second read; the
        // first and third proceed.
        if (call++ == 1) {
            decision.action = platform::ReadHookDecision::Fail;
            decision.error = EIO;
        }
        return decision;
    });
    char buffer[8] = {};
    EXPECT_EQ(file.ReadAt(2, buffer, 8), 4u);  // short at the end of the file: length says so
    try {
        file.ReadAt(0, buffer, 3);
        ADD_FAILURE() << "the second read should fail";
    } catch (const platform::FileException& e) {
        EXPECT_EQ(e.Errno(), EIO);
        EXPECT_EQ(e.Path(), path);
    }
    // An injected failure leaves the File usable: the next read on the same object works.
    EXPECT_EQ(file.ReadAt(1, buffer, 2), 2u);  // the fault passed
    EXPECT_EQ(std::string(buffer, 2), "bc");
    platform::SetReadHook(nullptr);
    EXPECT_EQ(file.ReadAt(0, buffer, 1), 1u);
    // The failed read is listed because the hook saw its bytes before refusing it. The last read
    // came after the hook was removed and is missing here.
    EXPECT_EQ(seen, (std::vector<std::string>{"2:cdef", "0:abc", "1:bc"}));
}

TEST_F(FileTest, WriteHookSeesSyncsAndCanFailThem) {
    File file = File::Open(dir_.File("f"), OpenMode::CreateNew);
    int syncs = 0;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // Writes and syncs share one hook and are told apart by this flag. The write of "data"
        // gets the untouched decision and goes through; only the sync fails.
        if (call.isSync) {
            ++syncs;
            EXPECT_EQ(call.length, 0u);
            decision.action = platform::WriteHookDecision::Fail;
        }
        return decision;
    });
    file.WriteAt(0, "data", 4);
    const FileException e = Failure([&] { file.Sync(); });
    // The decision named no error code, so EIO is what a failure reports by default.
    EXPECT_EQ(e.Errno(), EIO);
    EXPECT_EQ(syncs, 1);
    platform::SetWriteHook(nullptr);
    file.Sync();
    EXPECT_EQ(syncs, 1);
}

// ---- Locks ----------------------------------------------------------------------------------

class FileLockTest : public FileTest {
protected:
    // The 64 bytes give the tests room to lock single bytes and short ranges inside the file.
    void SetUp() override { path_ = MakeFile("shared.knr", std::string(64, '\0')); }
    // Each call makes a separate open of the same file and therefore a separate lock owner,
    // although all of them live in one process.
    File OpenStation() { return File::Open(path_, OpenMode::ReadWrite); }

    std::string path_;
};

TEST_F(FileLockTest, TwoOpensInOneProcessConflict) {
    File holder = OpenStation();
    File other = OpenStation();
    ASSERT_TRUE(holder.TryLock(10, 1, LockKind::Exclusive));

    EXPECT_FALSE(other.TryLock(10, 1, LockKind::Exclusive));
    EXPECT_FALSE(other.TryLock(10, 1, LockKind::Shared));
    EXPECT_TRUE(other.IsLockedByOther(10, 1));
    // The range covers bytes 5 to 14 and so includes the locked byte 10; a partial overlap is
    // enough for a conflict.
    EXPECT_TRUE(other.IsLockedByOther(5, 10, LockKind::Shared));  // a range over the byte
    EXPECT_FALSE(holder.IsLockedByOther(10, 1));                  // its own lock never counts
    EXPECT_FALSE(other.IsLockedByOther(11, 1));                    // the next byte is free
    EXPECT_TRUE(other.TryLock(11, 1, LockKind::Exclusive));

    // Locks are advisory: a locked byte still reads.
    char byte = 1;
    EXPECT_EQ(other.ReadAt(10, &byte, 1), 1u);

    // Unlocking frees the byte for others while the holder stays open.
    holder.Unlock(10, 1);
    EXPECT_FALSE(other.IsLockedByOther(10, 1));
    EXPECT_TRUE(other.TryLock(10, 1, LockKind::Exclusive));
}

TEST_F(FileLockTest, ClosingAnotherOpenKeepsTheLock) {
    File holder = OpenStation();
    ASSERT_TRUE(holder.TryLock(3, 1, LockKind::Exclusive));
    {
        File second = OpenStation();
        EXPECT_TRUE(second.IsLockedByOther(3, 1));
    }  // classic record locks would all be dropped here
    // Opened only after the second one has closed, so it shows that the holder's lock outlived
    // that close.
    File third = OpenStation();
    EXPECT_TRUE(third.IsLockedByOther(3, 1));
    EXPECT_FALSE(third.TryLock(3, 1, LockKind::Exclusive));

    // Closing the File that took the lock releases it without a call to Unlock.
    holder.Close();
    EXPECT_FALSE(third.IsLockedByOther(3, 1));
}

TEST_F(FileLockTest, SharedLocksCoexist) {
    File a = OpenStation();
    File b = OpenStation();
    File c = OpenStation();
    ASSERT_TRUE(a.TryLock(0, 4, LockKind::Shared));
    EXPECT_TRUE(b.TryLock(0, 4, LockKind::Shared));
    // The question depends on the kind asked about: two shared holders do not stand in the way of
    // a third, but they do rule out an exclusive lock.
    EXPECT_FALSE(c.IsLockedByOther(0, 4, LockKind::Shared));
    EXPECT_TRUE(c.IsLockedByOther(0, 4, LockKind::Exclusive));
    // Byte 2 lies within the shared range 0 to 3, so a single byte of it cannot be taken
    // exclusively either.
    EXPECT_FALSE(c.TryLock(2, 1, LockKind::Exclusive));

    a.Unlock(0, 4);
    EXPECT_FALSE(c.TryLock(2, 1, LockKind::Exclusive));  // b still shares it
    // Only when the last sharer lets go can the exclusive lock succeed.
    b.Unlock(0, 4);
    EXPECT_TRUE(c.TryLock(2, 1, LockKind::Exclusive));
}

TEST_F(FileLockTest, LockOwnerCanChangeItsKind) {
    File a = OpenStation();
    File b = OpenStation();
    ASSERT_TRUE(a.TryLock(0, 1, LockKind::Shared));
    // Locking the same range again through the same open replaces the kind of its lock and does
    // not conflict with itself. Going back to shared below lets the other open in again.
    EXPECT_TRUE(a.TryLock(0, 1, LockKind::Exclusive));
    EXPECT_FALSE(b.TryLock(0, 1, LockKind::Shared));
    EXPECT_TRUE(a.TryLock(0, 1, LockKind::Shared));
    EXPECT_TRUE(b.TryLock(0, 1, LockKind::Shared));
}

TEST_F(FileLockTest, ZeroLengthIsRefused) {
    File a = OpenStation();
    // To the system's record locks a length of 0 means everything up to the end of the file and
    // beyond, so passing it on would lock or free far more than an empty range.
    EXPECT_THROW(a.TryLock(0, 0, LockKind::Exclusive), FileException);
    EXPECT_THROW(a.Unlock(0, 0), FileException);
    EXPECT_THROW(a.IsLockedByOther(0, 0), FileException);
}

TEST_F(FileLockTest, KilledHoldersLockIsGone) {
    // Through this pipe the child reports that it holds the lock, so the parent waits for that
    // moment and needs no guessed delay.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the file itself: an inherited open would share the parent's locks.
        close(ready[0]);
        // The status stays "n" unless the lock is granted, so the parent can tell a refusal from a
        // child that died without a word.
        char status = 'n';
        try {
            File own = File::Open(path_, OpenMode::ReadWrite);
            if (own.TryLock(7, 1, LockKind::Exclusive)) status = 'y';
            if (write(ready[1], &status, 1) != 1) _exit(1);
            // Keeps the File open, and with it the lock, until the parent kills the process.
            for (;;) pause();
        } catch (...) {
        }
        (void)!write(ready[1], &status, 1);
        // Leaves at once, without the exit handlers and without returning into the test runner,
        // which the child has inherited as a copy.
        _exit(1);
    }
    // While the parent kept its own writing end open, read would never see the end of the pipe,
    // and a child that died early would leave the test hanging.
    close(ready[1]);
    char status = 0;
    ssize_t got;
    // A signal may interrupt the read before anything has arrived; that is no answer, so it is
    // tried again.
    do {
        got = read(ready[0], &status, 1);
    } while (got < 0 && errno == EINTR);
    close(ready[0]);

    File parent = OpenStation();
    // These answers are only stored for now. An ASSERT that left the test here would leave the
    // child paused with nobody to kill it, so the checks wait until it has been reaped.
    const bool lockedWhileAlive = parent.IsLockedByOther(7, 1);
    const bool refusedWhileAlive = !parent.TryLock(7, 1, LockKind::Shared);
    // SIGKILL cannot be caught, so no destructor runs in the child and only the kernel's own
    // cleanup can release the lock.
    kill(child, SIGKILL);
    int waitStatus = 0;
    // Once the child has been reaped its descriptors are closed, so the lock checks below do not
    // race with its end.
    ASSERT_EQ(waitpid(child, &waitStatus, 0), child);

    ASSERT_EQ(got, 1);
    ASSERT_EQ(status, 'y');
    EXPECT_TRUE(lockedWhileAlive);
    EXPECT_TRUE(refusedWhileAlive);
    EXPECT_TRUE(WIFSIGNALED(waitStatus));
    EXPECT_FALSE(parent.IsLockedByOther(7, 1));
    EXPECT_TRUE(parent.TryLock(7, 1, LockKind::Exclusive));
}

// ---- Paths ----------------------------------------------------------------------------------

TEST_F(FileTest, IdentityFollowsTheFileNotTheName) {
    const std::string a = MakeFile("a", "1");
    const std::string b = MakeFile("b", "2");
    // A hard link gives the same file a second name, so both paths must answer the same identity.
    ASSERT_EQ(link(a.c_str(), dir_.File("alias").c_str()), 0);

    const platform::FileIdentity identityA = platform::IdentityOf(a);
    EXPECT_EQ(platform::IdentityOf(dir_.File("alias")), identityA);
    EXPECT_FALSE(platform::IdentityOf(b) == identityA);
    // The identity taken from an open file must agree with the one taken from its path, or the two
    // could not be compared.
    EXPECT_EQ(File::Open(a, OpenMode::ReadOnly).Identity(), identityA);

    platform::RenameFile(a, b);  // replaces b
    EXPECT_FALSE(platform::FileExists(a));
    // After the rename the name b stands for the file that was called a, so it carries that
    // identity and the contents "1".
    EXPECT_EQ(platform::IdentityOf(b), identityA);
    EXPECT_EQ(ReadAll(b), "1");
    EXPECT_EQ(Failure([&] { platform::IdentityOf(a); }).Cause(), FileError::NotFound);
}

TEST_F(FileTest, RemoveAndRenameReportMissingFiles) {
    const std::string path = MakeFile("f");
    EXPECT_TRUE(platform::FileExists(path));
    platform::RemoveFile(path);
    EXPECT_FALSE(platform::FileExists(path));

    const FileException removed = Failure([&] { platform::RemoveFile(path); });
    EXPECT_EQ(removed.Cause(), FileError::NotFound);
    EXPECT_EQ(removed.Path(), path);
    const FileException renamed = Failure([&] { platform::RenameFile(path, dir_.File("g")); });
    EXPECT_EQ(renamed.Cause(), FileError::NotFound);
    EXPECT_EQ(renamed.Path(), path);
    const std::string present = MakeFile("h");
    // The system reports ENOENT for a missing source and for a missing target folder alike. The
    // exception must name the path at fault, here the target, since the source exists.
    const FileException target =
        Failure([&] { platform::RenameFile(present, dir_.File("nofolder/h")); });
    EXPECT_EQ(target.Cause(), FileError::NotFound);
    EXPECT_EQ(target.Path(), dir_.File("nofolder/h"));
    EXPECT_TRUE(platform::FileExists(present));

    EXPECT_FALSE(platform::FileExists(""));
    // Cut at the zero byte, this path would name the file just made; taken whole, it names none.
    EXPECT_FALSE(platform::FileExists(present + std::string(1, '\0')));
}

TEST_F(FileTest, RenameWithoutReplaceMovesOnlyOntoNothing) {
    const std::string built = MakeFile("built", "new");
    const std::string taken = MakeFile("taken", "old");
    // A taken target is an expected outcome, so it is answered with false and no exception, and
    // both files keep their contents.
    EXPECT_FALSE(platform::RenameFileNoReplace(built, taken));
    EXPECT_EQ(ReadWholeFile(taken), "old");
    EXPECT_EQ(ReadWholeFile(built), "new");

    const std::string free = dir_.File("free");
    EXPECT_TRUE(platform::RenameFileNoReplace(built, free));
    EXPECT_EQ(ReadWholeFile(free), "new");
    EXPECT_FALSE(platform::FileExists(built));

    // The source was moved away above, and its absence throws even though the target is taken as
    // well; false is kept for a taken target.
    const FileException missing = Failure([&] { platform::RenameFileNoReplace(built, taken); });
    EXPECT_EQ(missing.Cause(), FileError::NotFound);
}

TEST_F(FileTest, RealPathResolvesLinksAndDots) {
    const std::string target = MakeFile("target");
    ASSERT_EQ(mkdir(dir_.File("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), dir_.File("sub/link").c_str()), 0);
    // The temporary folder may itself be reached through a link, so the expected path is built on
    // its resolved form.
    const std::string real = platform::RealPath(dir_.Path());
    EXPECT_EQ(platform::RealPath(dir_.File("sub/../sub/link")), real + "/target");
    EXPECT_EQ(Failure([&] { platform::RealPath(dir_.File("none")); }).Cause(),
              FileError::NotFound);
}

TEST_F(FileTest, TitleAndDirectoryOfPaths) {
    // A trailing slash does not count, so "/home/ann/" has the title "ann", and a doubled slash
    // acts as one. A bare name lies in ".", and the root is both its own title and its own
    // directory.
    const struct {
        const char* path;
        const char* title;
        const char* directory;
    } cases[] = {
        {"/home/ann/bugs.knr", "bugs.knr", "/home/ann"},
        {"bugs.knr", "bugs.knr", "."},
        {"data/bugs.tar.gz", "bugs.tar.gz", "data"},
        {"/bugs.knr", "bugs.knr", "/"},
        {"/home/ann/", "ann", "/home"},
        {"a//b", "b", "a"},
        {"./b", "b", "."},
        {"/", "/", "/"},
        {"", "", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FileTitle(c.path), c.title) << c.path;
        EXPECT_EQ(platform::DirectoryName(c.path), c.directory) << c.path;
    }
}

TEST_F(FileTest, StatusGivesSizeAndTimesWithoutOpening) {
    // The two clock readings enclose the creation of the file, which gives the bounds for the
    // birth time below.
    const time_t before = time(nullptr);
    const std::string path = MakeFile("status", "hello");
    const time_t after = time(nullptr);
    // A fixed time far from the present cannot be confused with the time of creation.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    platform::FileStatus status;
    ASSERT_TRUE(platform::GetFileStatus(path, status));
    EXPECT_EQ(status.size, 5u);
    EXPECT_EQ(status.modifiedTime, 1000000000);
    // Where the file system keeps a birth time it is the creation, which setting the
    // modification time leaves alone. File system clocks may lag the system's by a tick.
    if (status.birthTime != 0) {
        EXPECT_GE(status.birthTime, before - 1);
        EXPECT_LE(status.birthTime, after);
    }

    // The status is that of the file the link leads to: 5 is the length of "hello", while the link
    // itself would report the length of its target path.
    ASSERT_EQ(symlink(path.c_str(), dir_.File("link").c_str()), 0);
    platform::FileStatus linked;
    ASSERT_TRUE(platform::GetFileStatus(dir_.File("link"), linked));
    EXPECT_EQ(linked.size, 5u);
    EXPECT_EQ(linked.modifiedTime, 1000000000);
}

TEST_F(FileTest, StatusSizeHasSixtyFourBits) {
    File file = File::Open(dir_.File("sparse"), OpenMode::CreateOrReplace);
    // This is 5368709123 bytes. Kept in 32 bits it would shrink to 1073741827, so the comparison
    // fails if any step narrows the size.
    const uint64_t size = (uint64_t{5} << 30) + 3;
    file.Truncate(size);  // sparse: no blocks are written
    platform::FileStatus status;
    ASSERT_TRUE(platform::GetFileStatus(file.Path(), status));
    EXPECT_EQ(status.size, size);
}

TEST_F(FileTest, StatusOfWhatCannotBeReadIsRefused) {
    platform::FileStatus status;
    // A marker value, to show that a refused call leaves the caller's structure as it was.
    status.size = 7;
    // The last path would name an existing file if it were cut at its zero byte, so it must be
    // refused as a whole.
    for (const std::string& path : {dir_.File("none"), dir_.File("none/x"), std::string(),
                                    MakeFile("f") + std::string(1, '\0') + "x"}) {
        EXPECT_FALSE(platform::GetFileStatus(path, status)) << path;
    }
    EXPECT_EQ(status.size, 7u);  // untouched
}

TEST_F(FileTest, GlobIsSortedAndEmptyWhenNothingMatches) {
    // The names are made out of order, so a sorted answer cannot come from the order of creation.
    // The order is by byte value: the capital C comes before the small letters, and "a.knr" before
    // "aa.knr" because the dot is lower than a letter.
    for (const char* name : {"b.knr", "a.knr", "C.knr", "c.txt", "aa.knr"}) MakeFile(name);
    EXPECT_EQ(platform::Glob(dir_.File("*.knr")),
              (std::vector<std::string>{dir_.File("C.knr"), dir_.File("a.knr"),
                                        dir_.File("aa.knr"), dir_.File("b.knr")}));
    EXPECT_EQ(platform::Glob(dir_.File("?.txt")), std::vector<std::string>{dir_.File("c.txt")});
    EXPECT_TRUE(platform::Glob(dir_.File("*.none")).empty());
    // A folder that does not exist counts as no match and not as an error.
    EXPECT_TRUE(platform::Glob(dir_.File("nofolder/*")).empty());
}

TEST_F(FileTest, TemporaryFilesAreNewUniqueAndFollowTheUmask) {
    // The expected mode is 0666 without the masked bits: 022 gives 0644, 077 gives 0600 and 0
    // gives 0666. A file made by mkstemp alone would have 0600 in each round.
    for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        const mode_t previous = umask(mask);
        File a = platform::CreateTemporaryFile(dir_.Path());
        File b = platform::CreateTemporaryFile(dir_.Path() + "/");
        // The mask belongs to the whole process, so it is put back before the first check that
        // could leave the test.
        umask(previous);

        EXPECT_NE(a.Path(), b.Path());
        EXPECT_EQ(platform::DirectoryName(a.Path()), dir_.Path());
        // This folder was passed with a trailing slash, which must not change where the file
        // lands.
        EXPECT_EQ(platform::DirectoryName(b.Path()), dir_.Path());
        EXPECT_EQ(a.Size(), 0u);
        struct stat info {};
        ASSERT_EQ(stat(a.Path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
        a.WriteAt(0, "x", 1);
        EXPECT_EQ(ReadAll(a), "x");
    }
    EXPECT_EQ(Failure([&] { platform::CreateTemporaryFile(dir_.File("nofolder")); }).Cause(),
              FileError::NotFound);
}

}  // namespace
