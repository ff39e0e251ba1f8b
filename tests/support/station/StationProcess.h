// StationProcess: a korrin_station (tests/support/station/main.cpp) in a process of its own,
// spoken to line by line over a socket that is its standard input and output.
//
//   StationProcess ann;
//   ASSERT_TRUE(ann.Start(KORRIN_STATION, path, "ann"));   // true once it said "ready"
//   ann.Send("increment misc 7 100");
//   std::optional<std::string> values = ann.ReadLine();    // nullopt: ended or silent too long
//
// Every read waits with poll and gives up after its time-out; the destructor kills the process
// and reaps it by its pid, so a test never hangs on a station nor leaves one behind.
#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

class StationProcess {
public:
    // How long a read waits for a line: long enough for a slow, sanitized build on a busy
    // machine; a station that says nothing for so long has hung.
    static constexpr int kDefaultTimeoutMs = 120000;

    StationProcess() = default;
    ~StationProcess() { Kill(); }

    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    // Starts program on the project as login (with password, when the user has one); true once
    // it answered "ready". Otherwise the first line it said (or nothing) is kept in Failure().
    bool Start(const std::string& program, const std::string& project, const std::string& login,
               const std::optional<std::string>& password = std::nullopt) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        std::vector<std::string> words = {program, project, login};
        if (password) words.push_back(*password);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        socket_ = ends[0];
        if (spawned != 0) {
            pid_ = -1;
            failure_ = "cannot start " + program;
            return false;
        }
        const std::optional<std::string> said = ReadLine();
        if (said == "ready") return true;
        failure_ = said.value_or("no answer");
        return false;
    }

    // Sends one line (the newline is added); false when the station is gone.
    bool Send(const std::string& line) {
        const std::string bytes = line + "\n";
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    // The next line the station says, without its newline; nullopt when it ended or said
    // nothing within timeoutMs.
    std::optional<std::string> ReadLine(int timeoutMs = kDefaultTimeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (socket_ < 0 || left.count() <= 0) return std::nullopt;
            pollfd waiting{socket_, POLLIN, 0};
            const int ready = poll(&waiting, 1, int(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = read(socket_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, size_t(n));
        }
    }

    // Sends line and reads the answer.
    std::optional<std::string> Ask(const std::string& line) {
        if (!Send(line)) return std::nullopt;
        return ReadLine();
    }

    const std::string& Failure() const { return failure_; }

    // Ends the station at once, as one that crashed, and reaps it.
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        if (socket_ >= 0) close(socket_);
        socket_ = -1;
    }

private:
    pid_t pid_ = -1;
    int socket_ = -1;
    std::string buffer_;
    std::string failure_;
};
