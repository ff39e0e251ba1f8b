// XvfbDisplay: an X server of the test program's own, for process tests of the desktop: korrinweb
// shows its windows there (StartKorrinweb with Name()), xdotool works them as a user would, and
// the server's screen is saved as a PNG.
//
//   XvfbDisplay* display = XvfbDisplay::Install();    // at namespace scope, once per program
//   ...
//   ASSERT_TRUE(display->IsRunning()) << display->Failure();
//   auto server = StartKorrinweb(project, "demo", "demo", port, {}, display->Name());
//   std::optional<std::string> window = display->WaitForWindow("^Korrin Web", 10000);
//   display->SendKeys(*window, {"alt+v", "c"});        // View > Test Configurations
//   display->Screenshot("screenshots/desktop-test-configs.png");
//
// The server is `Xvfb -displayfd FD -nolisten tcp` on a display number it picks free itself,
// started before the first test (a GoogleTest environment) and ended after the last. There is
// no window manager: windows are never reparented, so the program's top-level windows are the
// root window's children (child frames are no X windows of their own: a test reads the list
// windows from the key store and the project file), and a window takes the keyboard focus only
// when given it, which SendKeys does first (windowfocus --sync).
//
// Every wait is bounded: a command that has not ended by its time-out is killed and answers
// status -1; WaitForWindow lets xdotool poll for the window (search --sync) rather than sleep
// here.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

// What a command run on the display gave.
struct XCommandResult {
    int status = -1;  // the exit status; -1 when it could not start, was killed or timed out
    std::string out;
};

class XvfbDisplay : public testing::Environment {
public:
    // How long the server may take to say which display it took.
    static constexpr int kStartTimeoutMs = 10000;

    // Makes the program's display, started before its first test; the environment belongs to
    // GoogleTest. Call it at namespace scope (a static initialiser) or from main.
    static XvfbDisplay* Install() {
        auto* display = new XvfbDisplay;
        testing::AddGlobalTestEnvironment(display);
        return display;
    }

    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

    bool IsRunning() const { return pid_ > 0 && !name_.empty(); }
    // The display's name for DISPLAY, such as ":99"; empty when none runs.
    const std::string& Name() const { return name_; }
    const std::string& Failure() const { return failure_; }

    // Runs xdotool with arguments on the display; killed when it has not ended in timeoutMs.
    XCommandResult Xdotool(const std::vector<std::string>& arguments, int timeoutMs) const {
        std::vector<std::string> words = {"xdotool"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return Run(words, timeoutMs);
    }

    // The id of the first top-level window whose title matches pattern (a regular expression, as
    // xdotool's search takes it), once there is one; nothing when none came within timeoutMs.
    std::optional<std::string> WaitForWindow(const std::string& pattern, int timeoutMs) const {
        const XCommandResult found = Xdotool(
            {"search", "--sync", "--onlyvisible", "--maxdepth", "1", "--name", pattern}, timeoutMs);
        if (found.status != 0) return std::nullopt;
        const size_t end = found.out.find('\n');
        std::string id = found.out.substr(0, end);
        if (id.empty()) return std::nullopt;
        return id;
    }

    // Gives window the keyboard focus, waiting until it has it, then types each key combination
    // (xdotool's names: "alt+v", "ctrl+a", "Return") in order.
    bool SendKeys(const std::string& window, const std::vector<std::string>& keys,
                  int timeoutMs = 10000) const {
        std::vector<std::string> arguments = {"windowfocus", "--sync", window, "key",
                                              "--clearmodifiers"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        return Xdotool(arguments, timeoutMs).status == 0;
    }

    // The whole screen as the server holds it (xwd's dump); empty when it could not be read.
    std::string Capture(int timeoutMs = 20000) const {
        const XCommandResult dump = Run({"xwd", "-root", "-silent"}, timeoutMs);
        return dump.status == 0 ? dump.out : std::string();
    }

    // Waits until the screen differs from before and has settled (two captures in a row alike),
    // so that what a key asked for is drawn; answers that screen, or empty when it did not change
    // within timeoutMs. Each look is one capture: the wait polls the server, it does not sleep.
    std::string WaitForScreenChange(const std::string& before, int timeoutMs) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string last;
        while (Clock::now() < deadline) {
            std::string now = Capture(MillisecondsLeft(deadline));
            if (now.empty()) return {};
            if (now != before && now == last) return now;
            last = std::move(now);
        }
        return {};
    }

    // Saves the whole screen as a PNG at path (xwd, then netpbm's converters); true when a
    // non-empty picture was written.
    bool Screenshot(const std::string& path, int timeoutMs = 20000) const {
        const std::string command = "xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '" +
                                    path + "' 2>/dev/null";
        if (Run({"/bin/sh", "-c", command}, timeoutMs).status != 0) return false;
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && info.st_size > 0;
    }

private:
    using Clock = std::chrono::steady_clock;

    static int MillisecondsLeft(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 ? int(left.count()) : 0;
    }

    // The environment with DISPLAY naming this server.
    std::vector<std::string> Environment() const {
        std::vector<std::string> variables;
        for (char** at = environ; *at != nullptr; ++at) {
            if (std::strncmp(*at, "DISPLAY=", 8) != 0) variables.emplace_back(*at);
        }
        variables.push_back("DISPLAY=" + name_);
        return variables;
    }

    static pid_t Spawn(std::vector<std::string> words, std::vector<std::string> variables,
                       posix_spawn_file_actions_t* actions) {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
        return pid;
    }

    // Runs words with DISPLAY set, its output collected, until it ends or timeoutMs passed.
    XCommandResult Run(const std::vector<std::string>& words, int timeoutMs) const {
        XCommandResult result;
        if (!IsRunning()) return result;
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return result;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const pid_t pid = Spawn(words, Environment(), &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (pid <= 0) {
            close(out[0]);
            return result;
        }
        const int ended = int(syscall(SYS_pidfd_open, pid, 0));
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        int reading = out[0];
        bool finished = false;
        while (!finished) {
            pollfd fds[2] = {{ended, POLLIN, 0}, {reading, POLLIN, 0}};
            const int ready = poll(fds, reading >= 0 ? 2 : 1, MillisecondsLeft(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;  // out of time
            if (reading >= 0 && fds[1].revents != 0) {
                char chunk[4096];
                const ssize_t n = read(reading, chunk, sizeof chunk);
                if (n > 0) {
                    result.out.append(chunk, size_t(n));
                } else if (n == 0 || errno != EINTR) {
                    close(reading);
                    reading = -1;
                }
            }
            // Done once it has ended and its output is read to the end.
            finished = fds[0].revents != 0 && reading < 0;
            if (fds[0].revents != 0 && reading >= 0) {
                pollfd rest{reading, POLLIN, 0};
                if (poll(&rest, 1, 0) == 0) finished = true;
            }
        }
        int status = 0;
        if (!finished) kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (reading >= 0) close(reading);
        if (ended >= 0) close(ended);
        if (finished && WIFEXITED(status)) result.status = WEXITSTATUS(status);
        return result;
    }

    void Start() {
        int number[2];
        if (pipe2(number, O_CLOEXEC) != 0) {
            failure_ = "cannot make a pipe for Xvfb";
            return;
        }
        // The writing end goes to the server as descriptor 3, where it writes its display number.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, number[1], 3);
        std::vector<std::string> variables;
        for (char** at = environ; *at != nullptr; ++at) variables.emplace_back(*at);
        pid_ = Spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                      "1280x1024x24"},
                     variables, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(number[1]);
        if (pid_ <= 0) {
            close(number[0]);
            pid_ = -1;
            failure_ = "cannot start Xvfb (scripts/deps installs it)";
            return;
        }
        std::string said;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
        while (said.find('\n') == std::string::npos) {
            pollfd fd{number[0], POLLIN, 0};
            const int ready = poll(&fd, 1, MillisecondsLeft(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char chunk[64];
            const ssize_t n = read(number[0], chunk, sizeof chunk);
            if (n <= 0) break;
            said.append(chunk, size_t(n));
        }
        close(number[0]);
        const size_t end = said.find('\n');
        if (end == std::string::npos || end == 0) {
            failure_ = "Xvfb named no display within " + std::to_string(kStartTimeoutMs) + " ms";
            Stop();
            return;
        }
        name_ = ":" + said.substr(0, end);
    }

    void Stop() {
        if (pid_ > 0) {
            // Asked to end, and killed when it has not within five seconds.
            const int ended = int(syscall(SYS_pidfd_open, pid_, 0));
            kill(pid_, SIGTERM);
            pollfd fd{ended, POLLIN, 0};
            if (ended < 0 || poll(&fd, 1, 5000) <= 0) kill(pid_, SIGKILL);
            if (ended >= 0) close(ended);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
        name_.clear();
    }

    pid_t pid_ = -1;
    std::string name_;
    std::string failure_;
};
