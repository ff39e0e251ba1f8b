// One server per desktop user: the lock, the holder's socket, a later start that asks and ends,
// the starts that run alone, and the files that belong to nobody else. Between processes the
// tests use real ones: a holder forked off, asked by the test's own start, or killed.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/FakeFdWatcher.h"
#include "platform/SingleInstance.h"
#include "support/ForkedChild.h"
#include "support/TempDir.h"

namespace {

using platform::InstanceStart;
using platform::SingleInstance;

// Used only as the owner that chown gives to files in a test that runs as the superuser, so it has
// to differ from 0.
constexpr int kAnotherUser = 54321;
// Short for a silent holder, so its test waits little; the real wait is two seconds.
constexpr int kShortWaitMs = 300;

// Uses lstat, so a symbolic link is reported as itself and not as what it points to. A failure
// marks the test as failed but does not stop it, and the caller gets a zeroed status.
struct stat StatOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Because of lstat, a link counts as existing even when its target does not.
bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// A later start's side of the conversation, by hand.
int ConnectTo(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short, so the path is always
    // terminated; a path too long for sun_path would be cut.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On a listening Unix socket the connect succeeds once it is queued, before anybody accepts.
    // That lets a test connect first and run the holder's loop afterwards in the same thread.
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// What the holder sent before it hung up ("" when it hung up without a word).
std::string ReadToEnd(int fd) {
    std::string text;
    char bytes[16];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // Each wait is limited to five seconds. The marker makes the caller's comparison fail when
        // the holder keeps the connection open, where a plain read would hang the test.
        if (poll(&ready, 1, 5000) <= 0) return text + "<no end>";
        const ssize_t got = read(fd, bytes, sizeof bytes);
        if (got <= 0) return text;
        text.append(bytes, static_cast<size_t>(got));
    }
}

// Looks without waiting. poll reports a hang-up as well as data, so true can also mean that the
// other side closed without sending anything.
bool IsReadable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 0) == 1;
}

class SingleInstanceTest : public testing::Test {
protected:
    // The fixture only names this folder. Either Start makes it, or a test makes it first with the
    // mode, owner or link it wants to try.
    std::string Folder() const { return dir_.File("run"); }
    std::string LockPath() const { return Folder() + "/korrinweb.lock"; }
    std::string SocketPath() const { return Folder() + "/korrinweb.sock"; }

    // A holder in a process of its own that answers later starts until the test lets it go, and
    // says "activated" for each start it answered.
    ForkedChild StartHolderProcess() {
        const std::string folder = Folder();
        // The folder is captured by value, so the child's code does not refer back to the fixture.
        // What the function returns becomes the child's exit status.
        return ForkedChild([folder](int report, int control) {
            // The child runs a loop of its own, declared before the instance so that it is
            // destroyed after it.
            fakes::FakeFdWatcherFactory loop;
            SingleInstance instance([report] { ForkedChild::Say(report, "activated"); }, folder);
            if (instance.Start(false) != InstanceStart::Holder) {
                ForkedChild::Say(report, "not holder");
                return 1;
            }
            bool stop = false;
            auto stopWatch = platform::CreateFdWatcher(control, [&] { stop = true; });
            // Said only once the lock is held, the socket is open and the control descriptor is
            // watched. A test that has read this line can therefore start asking or stop the child
            // at once.
            ForkedChild::Say(report, "holder");
            // The limit of 20 seconds ends the child even if the test never lets it go.
            loop.RunUntil([&] { return stop; }, 20000);
            instance.Release();
            return 0;
        });
    }

    // Counts the watches made in this process: LiveCount is those open now, CreatedCount all those
    // ever made, including closed ones.
    fakes::FakeFdWatcherFactory loop_;
    TempDir dir_;
    // Callbacks run in this process only. A holder in a child reports its own through "activated"
    // lines, so this must stay 0 when the child is the one asked.
    int activations_ = 0;
};

TEST_F(SingleInstanceTest, TheFirstStartHoldsTheLockAndOpensItsSocket) {
    SingleInstance instance([&] { ++activations_; }, Folder());
    ASSERT_EQ(instance.Start(false), InstanceStart::Holder);
    EXPECT_TRUE(instance.IsHolder());

    const struct stat folder = StatOf(Folder());
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    const struct stat lock = StatOf(LockPath());
    EXPECT_TRUE(S_ISREG(lock.st_mode));
    EXPECT_EQ(lock.st_mode & 077, 0u);
    EXPECT_TRUE(S_ISSOCK(StatOf(SocketPath()).st_mode));
    EXPECT_EQ(loop_.LiveCount(), 1u) << "the socket is watched";

    // Another open of the file, even in this process, finds it locked.
    const int other = open(LockPath().c_str(), O_RDWR | O_CLOEXEC);
    // flock locks belong to one open of the file, not to the process, which is why this second
    // descriptor conflicts. LOCK_NB turns the conflict into a failure at once instead of a wait
    // without end.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    instance.Release();
    EXPECT_FALSE(instance.IsHolder());
    EXPECT_FALSE(Exists(SocketPath()));
    EXPECT_TRUE(Exists(LockPath())) << "a locked file is never removed";
    // The descriptor opened before the release can now take the lock, which shows that the release
    // freed this very file and did not put another in its place.
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    EXPECT_EQ(loop_.LiveCount(), 0u);
}

TEST_F(SingleInstanceTest, TheHolderAnswersActivateAfterCallingBack) {
    SingleInstance instance([&] { ++activations_; }, Folder());
    ASSERT_EQ(instance.Start(false), InstanceStart::Holder);

    // Sent in two pieces, as a slow peer might.
    const int peer = ConnectTo(SocketPath());
    // Two watches are the listening socket and the accepted connection. Waiting for the second
    // makes sure that the first piece arrives on a connection already being read.
    ASSERT_TRUE(loop_.RunUntil([&] { return loop_.LiveCount() == 2; }, 5000));
    ASSERT_EQ(write(peer, "activ", 5), 5);
    // Lets the holder read "activ". Without the newline the request is not complete, so there must
    // be neither a callback nor an answer yet.
    loop_.DispatchReady(1000);
    EXPECT_EQ(activations_, 0);
    EXPECT_FALSE(IsReadable(peer));
    ASSERT_EQ(write(peer, "ate\n", 4), 4);
    ASSERT_TRUE(loop_.RunUntil([&] { return activations_ == 1; }, 5000));
    EXPECT_EQ(ReadToEnd(peer), "ok\n");
    close(peer);
    EXPECT_EQ(loop_.LiveCount(), 1u) << "the connection is closed after the answer";
}

TEST_F(SingleInstanceTest, AnythingButActivateIsHungUpOnUnanswered) {
    SingleInstance instance([&] { ++activations_; }, Folder());
    ASSERT_EQ(instance.Start(false), InstanceStart::Holder);

    // Each is a complete line, so the holder has no reason to wait for more. They show that the
    // match is exact: no other word, no trailing words, no other case, no empty line.
    for (const std::string said : {"hello\n", "activate now\n", "ACTIVATE\n", "\n"}) {
        const int peer = ConnectTo(SocketPath());
        ASSERT_EQ(write(peer, said.data(), said.size()), static_cast<ssize_t>(said.size()));
        // Here readable means the hang-up itself, since the read that follows must find no bytes.
        ASSERT_TRUE(loop_.RunUntil([&] { return IsReadable(peer); }, 5000)) << said;
        EXPECT_EQ(ReadToEnd(peer), "") << said;
        close(peer);
    }
    EXPECT_EQ(activations_, 0);
}

// Later starts that connect and say nothing cannot keep the door shut for the next one.
TEST_F(SingleInstanceTest, SilentPeersDoNotBlockTheNextStart) {
    SingleInstance instance([&] { ++activations_; }, Folder());
    ASSERT_EQ(instance.Start(false), InstanceStart::Holder);

    std::vector<int> silent;
    for (int i = 1; i <= 6; ++i) {
        silent.push_back(ConnectTo(SocketPath()));
        // One watch for the listening socket and one for each connection so far, so the third
        // round waits for 4. Waiting in every round fixes the order in which the holder accepted
        // them.
        ASSERT_TRUE(loop_.RunUntil([&] { return loop_.CreatedCount() == 1 + i; }, 5000));
    }
    // Of six silent connections four are still watched, so the first two were dropped; with the
    // listening socket that makes five.
    EXPECT_EQ(loop_.LiveCount(), 1u + 4u) << "the oldest were pushed out";
    const int asking = ConnectTo(SocketPath());
    ASSERT_EQ(write(asking, "activate\n", 9), 9);
    ASSERT_TRUE(loop_.RunUntil([&] { return activations_ == 1; }, 5000));
    EXPECT_EQ(ReadToEnd(asking), "ok\n");
    close(asking);
    // Closed only now, so that the silent peers are still connected while the last one asks.
    for (int fd : silent) close(fd);
}

TEST_F(SingleInstanceTest, ALaterStartAsksTheHolderProcessAndEnds) {
    ForkedChild holder = StartHolderProcess();
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(holder.ReadLine(5000), "holder");

    // Two rounds, because the holder must go on answering after the first start it has served.
    for (int start = 0; start < 2; ++start) {
        SingleInstance later([&] { ++activations_; }, Folder());
        EXPECT_EQ(later.Start(false), InstanceStart::OtherActivated);
        EXPECT_FALSE(later.IsHolder());
        EXPECT_EQ(holder.ReadLine(5000), "activated");
    }
    // The callback belongs to the holder's side; a start that ends must not run its own.
    EXPECT_EQ(activations_, 0);
    EXPECT_EQ(loop_.LiveCount(), 0u) << "a start that ends opens nothing to watch";

    holder.Stop();
    const int status = holder.Wait(5000);
    // The exit status means something only if the child ended by itself, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Exists(SocketPath()));
}

TEST_F(SingleInstanceTest, AKilledHoldersLockDiesWithIt) {
    ForkedChild holder = StartHolderProcess();
    ASSERT_EQ(holder.ReadLine(5000), "holder");
    // A killed process runs no Release, so its socket file stays, while the kernel drops the flock
    // with the last descriptor. The next start therefore has to go by the lock and not by the
    // socket's presence, and must clear the old name, because bind fails on a path that exists.
    holder.Kill();
    ASSERT_TRUE(Exists(SocketPath())) << "the dead holder's socket is left behind";

    SingleInstance next([&] { ++activations_; }, Folder());
    EXPECT_EQ(next.Start(false), InstanceStart::Holder);
    // The leftover socket was replaced by a live one.
    const int peer = ConnectTo(SocketPath());
    ASSERT_EQ(write(peer, "activate\n", 9), 9);
    ASSERT_TRUE(loop_.RunUntil([&] { return activations_ == 1; }, 5000));
    EXPECT_EQ(ReadToEnd(peer), "ok\n");
    close(peer);
}

TEST_F(SingleInstanceTest, WithMultipleInstancesAStartNeverEndsForTheHolder) {
    ForkedChild holder = StartHolderProcess();
    ASSERT_EQ(holder.ReadLine(5000), "holder");

    SingleInstance second([&] { ++activations_; }, Folder());
    // True allows multiple instances: with the lock held elsewhere the start goes on alone, where
    // false would have asked the holder and ended.
    EXPECT_EQ(second.Start(true), InstanceStart::Alone);
    EXPECT_FALSE(second.IsHolder());
    holder.Stop();
    // An "activated" line would have been read before the end of the child's output, so an empty
    // result proves that no request came.
    EXPECT_EQ(holder.ReadLine(5000), "") << "the holder was never asked";
    // The child must be gone before the third start, or the lock might still be held. The second
    // instance does not matter here, as it is no holder.
    holder.Wait(5000);

    // With the lock free, such a start takes it, and answers later ordinary starts.
    SingleInstance third([&] { ++activations_; }, Folder());
    EXPECT_EQ(third.Start(true), InstanceStart::Holder);
}

// A holder that holds the lock but does not answer: hung with its socket open, answering
// something else, or gone without a socket. The later start runs alone.
TEST_F(SingleInstanceTest, ALockedHolderThatDoesNotAnswerLeavesTheStartAlone) {
    enum class Holder { Hung, WrongAnswer, NoSocket };
    for (Holder kind : {Holder::Hung, Holder::WrongAnswer, Holder::NoSocket}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::string folder = Folder();
        ForkedChild holder([folder, kind](int report, int control) {
            // Only the first round makes the folder; later rounds find it there, so the result is
            // not checked.
            mkdir(folder.c_str(), 0700);
            const int lock = open((folder + "/korrinweb.lock").c_str(), O_RDWR | O_CREAT, 0600);
            if (flock(lock, LOCK_EX | LOCK_NB) != 0) return 1;
            // The holder of the round before was killed and left its socket behind. It would make
            // bind fail, and would spoil the round that wants no socket.
            unlink((folder + "/korrinweb.sock").c_str());
            if (kind != Holder::NoSocket) {
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, (folder + "/korrinweb.sock").c_str(),
                             sizeof address.sun_path - 1);
                const int door = socket(AF_UNIX, SOCK_STREAM, 0);
                if (bind(door, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                    listen(door, 4) != 0) {
                    return 2;
                }
                // Said after listen, so that the later start can connect. A hung holder never
                // accepts: the connect succeeds from the queue, and the start then waits out its
                // 300 ms.
                ForkedChild::Say(report, "locked");
                if (kind == Holder::WrongAnswer) {
                    // Blocks until the later start connects, then takes up to the 9 bytes of
                    // "activate\n" and answers with the wrong word.
                    const int peer = accept(door, nullptr, nullptr);
                    char bytes[9];
                    if (read(peer, bytes, sizeof bytes) <= 0) return 3;
                    [[maybe_unused]] ssize_t sent = write(peer, "no\n", 3);
                }
            } else {
                ForkedChild::Say(report, "locked");
            }
            // Keeps the process alive, and with it the lock and the open sockets, while the test
            // makes its later start.
            ForkedChild::WaitForClose(control, 20000);
            return 0;
        });
        ASSERT_EQ(holder.ReadLine(5000), "locked");

        SingleInstance later([&] { ++activations_; }, Folder(), kShortWaitMs);
        EXPECT_EQ(later.Start(false), InstanceStart::Alone);
        EXPECT_FALSE(later.IsHolder());
        holder.Kill();
    }
}

TEST_F(SingleInstanceTest, TheFolderIsTheRuntimeFolderElseAPrivateOneInTmp) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, since the pointer from getenv may no longer be valid after setenv or
    // unsetenv.
    const std::string savedValue = saved != nullptr ? saved : "";
    const std::string uid = std::to_string(geteuid());
    struct Case {
        const char* runtime;  // null: unset
        std::string expected;
    };
    // Only an absolute path is taken as it is. Unset, empty and relative values all lead to the
    // private folder, which for user id 1000 would be korrinweb-1000 under the given temporary
    // folder.
    const std::vector<Case> cases = {
        {"/run/user/77", "/run/user/77"},
        {nullptr, dir_.Path() + "/korrinweb-" + uid},
        {"", dir_.Path() + "/korrinweb-" + uid},
        {"relative/run", dir_.Path() + "/korrinweb-" + uid},
    };
    for (const Case& c : cases) {
        if (c.runtime != nullptr) {
            setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        EXPECT_EQ(SingleInstance::DefaultDirectory(dir_.Path()), c.expected)
            << (c.runtime != nullptr ? c.runtime : "(unset)");
    }
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);

    // The private folder is made when missing, closed to others.
    const std::string privateFolder = dir_.Path() + "/korrinweb-" + uid;
    SingleInstance instance([&] { ++activations_; }, privateFolder);
    ASSERT_EQ(instance.Start(false), InstanceStart::Holder);
    EXPECT_EQ(StatOf(privateFolder).st_mode & 0777, 0700u);
    EXPECT_EQ(instance.Directory(), privateFolder);
}

TEST_F(SingleInstanceTest, AFolderOfOursThatOthersMayEnterIsClosedToThem) {
    ASSERT_EQ(mkdir(Folder().c_str(), 0755), 0);
    // The mode given to mkdir is reduced by the umask, so chmod is needed to open the folder to
    // everybody for certain. As the folder is our own, Start tightens it and goes on instead of
    // refusing it.
    ASSERT_EQ(chmod(Folder().c_str(), 0777), 0);
    SingleInstance instance([&] { ++activations_; }, Folder());
    ASSERT_EQ(instance.Start(false), InstanceStart::Holder);
    EXPECT_EQ(StatOf(Folder()).st_mode & 0777, 0700u);
}

// Each name another user could plant a link under: the folder, the lock and the socket.
TEST_F(SingleInstanceTest, NoSymbolicLinkIsFollowed) {
    const std::string target = dir_.File("elsewhere");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);

    {   // the folder itself
        // The target is a proper folder of our own with mode 0700, so the link is the only reason
        // left for the start to run alone.
        ASSERT_EQ(symlink(target.c_str(), Folder().c_str()), 0);
        SingleInstance instance([&] { ++activations_; }, Folder());
        EXPECT_EQ(instance.Start(false), InstanceStart::Alone);
        EXPECT_FALSE(Exists(target + "/korrinweb.lock"));
        ASSERT_EQ(unlink(Folder().c_str()), 0);
    }
    {   // the lock file
        ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
        const std::string victim = target + "/victim";
        // The content would change if the lock file were opened through the link and truncated or
        // written.
        WriteFileBytes(victim, {'k', 'e', 'e', 'p'});
        ASSERT_EQ(symlink(victim.c_str(), LockPath().c_str()), 0);
        SingleInstance instance([&] { ++activations_; }, Folder());
        EXPECT_EQ(instance.Start(false), InstanceStart::Alone);
        EXPECT_EQ(ReadWholeFile(victim), "keep");
        EXPECT_FALSE(Exists(SocketPath()));
        ASSERT_EQ(unlink(LockPath().c_str()), 0);
    }
    {   // the socket: a later start that finds the lock held asks nobody through a link
        ForkedChild holder = StartHolderProcess();
        ASSERT_EQ(holder.ReadLine(5000), "holder");
        const std::string realSocket = target + "/door.sock";
        // A listening socket keeps working after its file is renamed, so the holder could still be
        // reached through the link. The start must therefore run alone because it refuses the
        // link, not because nobody listens.
        ASSERT_EQ(rename(SocketPath().c_str(), realSocket.c_str()), 0);
        ASSERT_EQ(symlink(realSocket.c_str(), SocketPath().c_str()), 0);
        SingleInstance later([&] { ++activations_; }, Folder(), kShortWaitMs);
        EXPECT_EQ(later.Start(false), InstanceStart::Alone);
        holder.Stop();
        EXPECT_EQ(holder.ReadLine(5000), "") << "the holder was never asked";
    }
}

// Only a superuser can make files that belong to someone else; elsewhere these cannot be set up.
TEST_F(SingleInstanceTest, AnotherUsersFolderOrLockIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to hand files to another user";
    {
        ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
        // Mode and type are right and only the owner is wrong. The superuser could write here
        // anyway, so nothing but a check of the owner can refuse the folder.
        ASSERT_EQ(chown(Folder().c_str(), kAnotherUser, kAnotherUser), 0);
        SingleInstance instance([&] { ++activations_; }, Folder());
        EXPECT_EQ(instance.Start(false), InstanceStart::Alone);
        EXPECT_FALSE(Exists(LockPath()));
        EXPECT_EQ(StatOf(Folder()).st_uid, static_cast<uid_t>(kAnotherUser));
        // Handed back so that in the next block the lock file is the only thing with a foreign
        // owner.
        ASSERT_EQ(chown(Folder().c_str(), 0, 0), 0);
    }
    {
        WriteFileBytes(LockPath(), {});
        ASSERT_EQ(chown(LockPath().c_str(), kAnotherUser, kAnotherUser), 0);
        SingleInstance instance([&] { ++activations_; }, Folder());
        EXPECT_EQ(instance.Start(false), InstanceStart::Alone);
        EXPECT_FALSE(Exists(SocketPath()));
        ASSERT_EQ(unlink(LockPath().c_str()), 0);
    }
}

TEST_F(SingleInstanceTest, AStartThatCannotMakeItsFolderRunsAlone) {
    // The parent "missing" does not exist. Start makes only the last folder of the path and no
    // parents, so it fails here and leaves nothing behind.
    SingleInstance instance([&] { ++activations_; }, dir_.File("missing/run"));
    EXPECT_EQ(instance.Start(false), InstanceStart::Alone);
    EXPECT_FALSE(Exists(dir_.File("missing")));
}

}  // namespace
