#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {

namespace {

constexpr char kActivate[] = "activate\n";
constexpr char kOk[] = "ok\n";
constexpr size_t kActivateLength = sizeof kActivate - 1;
constexpr size_t kOkLength = sizeof kOk - 1;

// Later starts that may talk to the holder at once. Only this user's processes can reach the
// socket, yet one that connects and says nothing must not keep the door shut: a new connection
// beyond the limit pushes the oldest out.
constexpr size_t kMaxConnections = 4;

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Whether the peer of a connected local socket runs as this user.
bool PeerIsThisUser(int fd) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == geteuid();
}

bool SocketAddressOf(const std::string& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

struct SingleInstance::Connection {
    int fd = -1;
    std::unique_ptr<FdWatcher> watcher;
    std::string received;

    ~Connection() {
        watcher.reset();  // before the descriptor it watches goes
        CloseFd(fd);
    }
};

SingleInstance::SingleInstance(std::function<void()> onActivate, std::string directory,
                               int answerWaitMs)
    : onActivate_(std::move(onActivate)),
      directory_(directory.empty() ? DefaultDirectory() : std::move(directory)),
      answerWaitMs_(answerWaitMs) {}

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::DefaultDirectory(const std::string& tempRoot) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    return tempRoot + "/korrinweb-" + std::to_string(geteuid());
}

InstanceStart SingleInstance::Start(bool multipleInstances) {
    if (started_) return outcome_;
    started_ = true;
    outcome_ = InstanceStart::Alone;
    if (!OpenDirectory()) return outcome_;

    bool heldByOther = false;
    if (TakeLock(&heldByOther)) {
        OpenDoor();
        outcome_ = InstanceStart::Holder;
    } else if (heldByOther && !multipleInstances && AskHolder()) {
        outcome_ = InstanceStart::OtherActivated;
    }
    if (outcome_ != InstanceStart::Holder) CloseFd(directoryFd_);
    return outcome_;
}

bool SingleInstance::OpenDirectory() {
    // Only the last step of the path is made: a missing parent is no place of ours to create.
    if (mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // O_NOFOLLOW: a symbolic link planted in the folder's place fails here with ELOOP.
    directoryFd_ = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directoryFd_ < 0) return false;
    struct stat status {};
    if (fstat(directoryFd_, &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid()) {
        CloseFd(directoryFd_);
        return false;
    }
    if ((status.st_mode & 077) != 0 && fchmod(directoryFd_, 0700) != 0) {
        CloseFd(directoryFd_);
        return false;
    }
    return true;
}

bool SingleInstance::TakeLock(bool* heldByOther) {
    int fd = openat(directoryFd_, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        CloseFd(fd);
        return false;
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        *heldByOther = errno == EWOULDBLOCK;
        CloseFd(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

// The holder's socket. Whatever lies under its name is a dead holder's leftover: the lock says
// nobody else holds it. A holder without a socket still holds the lock; later starts then find
// no one to ask and run alone.
void SingleInstance::OpenDoor() {
    unlinkat(directoryFd_, kSocketName, 0);
    sockaddr_un address;
    if (!SocketAddressOf(directory_ + "/" + kSocketName, &address)) return;
    doorFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (doorFd_ < 0) return;
    if (bind(doorFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(doorFd_, static_cast<int>(kMaxConnections)) != 0) {
        CloseFd(doorFd_);
        return;
    }
    doorWatcher_ = CreateFdWatcher(doorFd_, [this] { OnDoorReadable(); });
}

bool SingleInstance::AskHolder() {
    struct stat status {};
    if (fstatat(directoryFd_, kSocketName, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(status.st_mode) || status.st_uid != geteuid()) {
        return false;
    }
    sockaddr_un address;
    if (!SocketAddressOf(directory_ + "/" + kSocketName, &address)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Non-blocking: a holder whose backlog is full answers EAGAIN at once instead of a wait.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !PeerIsThisUser(fd) || send(fd, kActivate, kActivateLength, MSG_NOSIGNAL) !=
                                   static_cast<ssize_t>(kActivateLength)) {
        CloseFd(fd);
        return false;
    }

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(answerWaitMs_);
    std::string answer;
    while (answer.size() < kOkLength && answer.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()) + 1);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        char bytes[kOkLength];
        const ssize_t got = recv(fd, bytes, kOkLength - answer.size(), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;  // hung up without a word
        answer.append(bytes, static_cast<size_t>(got));
    }
    CloseFd(fd);
    return answer == kOk;
}

void SingleInstance::OnDoorReadable() {
    // One connection per call: the watcher calls again while more wait.
    const int fd = accept4(doorFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) return;
        // Out of descriptors or worse: the pending start would make the loop call again and
        // again. The door stays shut; later starts run alone after their wait.
        doorWatcher_->Disarm();
        return;
    }
    if (!PeerIsThisUser(fd)) {
        close(fd);
        return;
    }
    if (connections_.size() >= kMaxConnections) DropConnection(connections_.begin()->first);
    const int id = nextConnectionId_++;
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->watcher = CreateFdWatcher(fd, [this, id] { OnConnectionReadable(id); });
    connections_[id] = std::move(connection);
}

void SingleInstance::OnConnectionReadable(int id) {
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& connection = *found->second;
    char bytes[kActivateLength];
    const ssize_t got =
        recv(connection.fd, bytes, kActivateLength - connection.received.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) {
        DropConnection(id);
        return;
    }
    connection.received.append(bytes, static_cast<size_t>(got));
    if (connection.received.size() < kActivateLength &&
        connection.received.find('\n') == std::string::npos) {
        return;  // more to come
    }
    if (connection.received != kActivate) {
        DropConnection(id);
        return;
    }
    // The connection's watcher stays quiet while the call-back runs: a nested loop inside it must
    // not read this connection again.
    connection.watcher->Disarm();
    if (onActivate_) onActivate_();
    found = connections_.find(id);  // the call-back's loop may have pushed it out
    if (found == connections_.end()) return;
    send(found->second->fd, kOk, kOkLength, MSG_NOSIGNAL | MSG_DONTWAIT);
    DropConnection(id);
}

void SingleInstance::DropConnection(int id) { connections_.erase(id); }

void SingleInstance::Release() {
    connections_.clear();
    doorWatcher_.reset();
    if (doorFd_ >= 0) {
        CloseFd(doorFd_);
        // While the lock is still held the name is ours: a new holder binds only after locking.
        if (directoryFd_ >= 0) unlinkat(directoryFd_, kSocketName, 0);
    }
    CloseFd(lockFd_);
    CloseFd(directoryFd_);
}

}  // namespace platform
