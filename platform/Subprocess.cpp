/*
 * Runs one child process at a time and talks to it through optional pipes on its standard input
 * and output. Start spawns the child and keeps the parent's pipe ends non-blocking, so that
 * WriteInput and ReadLine can wait in poll and give up at a deadline. Wait reaps the child and
 * keeps its status; Terminate builds on Signal and Wait, and the destructor on Terminate. A
 * positive Pid() means a child not yet reaped, and Start, Signal and Wait all decide by it.
 */
#include "platform/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// How often Wait looks whether the child has ended.
constexpr std::chrono::milliseconds kReapStep{5};

// Time left as a poll timeout. The cast drops fractions, so 0.4 ms left gives 0, which callers
// take as expired; 90 s left gives 60000, which also keeps the value within int.
int MillisecondsUntil(Subprocess::Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Subprocess::Clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > 60000 ? 60000 : static_cast<int>(left.count());
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// Closing the pipes first lets a child that reads its input see the end of it and finish by itself
// before SIGTERM is sent. This can block while Terminate waits.
Subprocess::~Subprocess() {
    CloseInput();
    CloseFd(output_);
    if (Pid() > 0) Terminate(std::chrono::seconds(2));
}

// Returns 0 or an errno value. Standard error is not redirected, so the child shares the parent's.
int Subprocess::Start(const std::vector<std::string>& argv, const SubprocessOptions& options) {
    if (argv.empty() || Pid() > 0) return EINVAL;
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (options.pipeInput && pipe2(input, O_CLOEXEC) != 0) return errno;
    if (options.pipeOutput && pipe2(output, O_CLOEXEC) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        CloseFd(input[0]);
        CloseFd(input[1]);
        return error;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.pipeInput) {
        // The duplicate on descriptor 0 loses the close-on-exec flag, while the original pipe ends
        // vanish at exec.
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (options.pipeOutput) {
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    // The child starts with default signal dispositions and an empty mask, whatever the parent
    // blocks or ignores (a server ignores SIGPIPE; a child must not inherit that).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    // The pointers borrow from argv, which outlives the spawn; the list must end with a null.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // The program is not searched for in PATH, and the error comes back as the result, not in
    // errno.
    const int error = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must let go of the child's ends: with output[1] still open here, ReadLine would
    // never see end of file after the child exits.
    CloseFd(input[0]);
    CloseFd(output[1]);
    if (error != 0) {
        CloseFd(input[1]);
        CloseFd(output[0]);
        return error;
    }
    input_ = input[1];
    output_ = output[0];
    // Only the parent's ends change; the child still reads and writes its own in blocking mode.
    if (input_ >= 0) fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
    if (output_ >= 0) fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
    outputBuffer_.clear();
    status_.reset();
    pid_.store(pid);
    return 0;
}

// False can follow a partial write. Empty bytes succeed at once if the input is open.
bool Subprocess::WriteInput(std::string_view bytes, Clock::time_point deadline) {
    if (input_ < 0) return false;
    // A write to a pipe nobody reads raises SIGPIPE; block it on this thread for the write and
    // take a pending one away again, so that only the failed write tells of it.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool ok = true;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(input_, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            pollfd wait{input_, POLLOUT, 0};
            const int timeout = MillisecondsUntil(deadline);
            if (timeout == 0 || (::poll(&wait, 1, timeout) <= 0 && errno != EINTR)) {
                ok = false;
                break;
            }
            continue;
        }
        ok = false;
        break;
    }
    // This must come before the old mask returns, or the pending signal would be delivered then.
    // The zero timeout makes the call return at once when none is pending.
    if (!ok && errno == EPIPE) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

void Subprocess::CloseInput() { CloseFd(input_); }

// Buffered lines are served before the pipe is read, even past the deadline. An incomplete line
// stays in outputBuffer_ for the next call. With "ok\r\nne" buffered, the result is "ok" and "ne"
// remains.
std::optional<std::string> Subprocess::ReadLine(Clock::time_point deadline) {
    for (;;) {
        const size_t end = outputBuffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = outputBuffer_.substr(0, end);
            outputBuffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (output_ < 0) return std::nullopt;
        char buffer[512];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got > 0) {
            outputBuffer_.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got == 0) return std::nullopt;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return std::nullopt;
        pollfd wait{output_, POLLIN, 0};
        const int timeout = MillisecondsUntil(deadline);
        if (timeout == 0) return std::nullopt;
        ::poll(&wait, 1, timeout);
    }
}

// The child is checked before the deadline, so a deadline already past still makes one look.
// Without a child the stored status is returned, empty if there is none.
std::optional<int> Subprocess::Wait(Clock::time_point deadline) {
    for (;;) {
        const pid_t pid = Pid();
        if (pid <= 0) return status_;
        // Look first without reaping: the pid stays the child's until it is reaped, so a Signal
        // from another thread can never reach a stranger that got the number afterwards.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            pid_.store(-1);
            int raw = 0;
            while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
            // Exit code 3 gives 3; death by SIGKILL (9) gives 137, as shells report it.
            status_ = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
            return status_;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::min<Clock::duration>(kReapStep, deadline - Clock::now()));
    }
}

// Blocks for up to grace, then up to ten seconds more after SIGKILL. If even that brings no
// status, 137 is returned and the child remains unreaped.
int Subprocess::Terminate(std::chrono::milliseconds grace) {
    if (Pid() <= 0) return status_.value_or(0);
    Signal(SIGTERM);
    std::optional<int> status = Wait(Clock::now() + grace);
    if (!status) {
        Signal(SIGKILL);
        status = Wait(Clock::now() + std::chrono::seconds(10));
    }
    return status.value_or(128 + SIGKILL);
}

void Subprocess::Signal(int signal) {
    const pid_t pid = Pid();
    if (pid > 0) ::kill(pid, signal);
}

}  // namespace platform
