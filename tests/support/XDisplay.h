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
// here. xwd and xdotool's search walk the root's children and end with BadWindow when one of them
// is destroyed meanwhile, as a dialog or a menu is when it closes, which a busy machine makes
// likely: such a failed look says nothing about what is waited for, so every wait looks again and
// ends only on what it waits for or on its deadline.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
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

    // The program's one display, started before its first test; the environment belongs to
    // GoogleTest. Call it at namespace scope (a static initialiser) or from main, from as many
    // files as need it: each call answers the same display, since a server per file would start
    // them all before every test.
    static XvfbDisplay* Install() {
        static XvfbDisplay* const display = [] {
            auto* made = new XvfbDisplay;
            testing::AddGlobalTestEnvironment(made);
            return made;
        }();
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
        const XCommandResult found =
            Retried({"xdotool", "search", "--sync", "--onlyvisible", "--maxdepth", "1", "--name",
                     pattern},
                    Deadline(timeoutMs));
        if (found.status != 0) return std::nullopt;
        const size_t end = found.out.find('\n');
        std::string id = found.out.substr(0, end);
        if (id.empty()) return std::nullopt;
        return id;
    }

    // Whether window is on the screen (mapped and viewable): false once it is unmapped or
    // destroyed; nothing when the look failed. xwininfo asks about that window alone, so no other
    // window coming or going fails it.
    std::optional<bool> IsShown(const std::string& window, int timeoutMs = 20000) const {
        const XCommandResult info =
            Run({"/bin/sh", "-c", "xwininfo -id '" + window + "' 2>&1"}, timeoutMs);
        if (info.out.find("No such window") != std::string::npos) return false;
        if (info.status != 0 || info.out.find("Map State:") == std::string::npos) {
            return std::nullopt;
        }
        return info.out.find("Map State: IsViewable") != std::string::npos;
    }

    // Waits until window has left the screen (a dialog closed); false when it still showed, or
    // could not be told, at the deadline.
    bool WaitForWindowGone(const std::string& window, int timeoutMs) const {
        const auto deadline = Deadline(timeoutMs);
        do {
            if (IsShown(window, MillisecondsLeft(deadline)) == false) return true;
        } while (Clock::now() < deadline);
        return false;
    }

    // Gives window the keyboard focus and waits until it has it; false when it did not get it
    // within timeoutMs.
    bool Focus(const std::string& window, int timeoutMs = 10000) const {
        return Retried({"xdotool", "windowfocus", "--sync", window}, Deadline(timeoutMs)).status ==
               0;
    }

    // Gives window the keyboard focus, waiting until it has it, then types each key combination
    // (xdotool's names: "alt+v", "ctrl+a", "Return") in order. Only the focus is tried again,
    // keys that went out must not go twice; they go in one command with a last focus, which
    // fails before any key when window has left the screen meanwhile.
    bool SendKeys(const std::string& window, const std::vector<std::string>& keys,
                  int timeoutMs = 10000) const {
        const auto deadline = Deadline(timeoutMs);
        if (!Focus(window, timeoutMs)) return false;
        std::vector<std::string> arguments = {"windowfocus", "--sync", window, "key",
                                              "--clearmodifiers"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        return Xdotool(arguments, MillisecondsLeft(deadline)).status == 0;
    }

    // Moves the pointer to x, y on the screen, waiting until it is there, and presses the left
    // button count times (2: a double click). Sent once, as keys are.
    bool Click(int x, int y, int count = 1, int timeoutMs = 10000) const {
        return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
                        "--repeat", std::to_string(count), "1"},
                       timeoutMs)
                   .status == 0;
    }

    // The whole screen as the server holds it (xwd's dump); empty when it could not be read.
    std::string Capture(int timeoutMs = 20000) const {
        const XCommandResult dump = Retried({"xwd", "-root", "-silent"}, Deadline(timeoutMs));
        return dump.status == 0 ? dump.out : std::string();
    }

    // One top-level window's own picture (xwd's dump of that window); empty when it could not be
    // read. A modal dialog's window can be missing from the root's picture (the server keeps it
    // off the screen's image while it is painted), so what a dialog shows is read from it.
    std::string CaptureWindow(const std::string& window, int timeoutMs = 20000) const {
        const XCommandResult dump =
            Retried({"xwd", "-silent", "-id", window}, Deadline(timeoutMs));
        return dump.status == 0 ? dump.out : std::string();
    }

    // As WaitForScreenChange, for one window's own picture.
    std::string WaitForWindowChange(const std::string& window, const std::string& before,
                                    int timeoutMs) const {
        return WaitForChange({"xwd", "-silent", "-id", window}, before, timeoutMs);
    }

    // Waits until the screen differs from before and has settled (one picture other than before
    // seen twice), so that what a key asked for is drawn; answers that screen, or empty when it
    // did not change within timeoutMs. Each look is one capture: the wait polls the server, it
    // does not sleep; a capture that failed is no look.
    std::string WaitForScreenChange(const std::string& before, int timeoutMs) const {
        return WaitForChange({"xwd", "-root", "-silent"}, before, timeoutMs);
    }

    // How many colours window's own picture holds (xwd of that window, counted by netpbm's
    // ppmhist); 0 when it could not be read. A mapped window Qt has not painted yet is one
    // colour, the server's black.
    int WindowColours(const std::string& window, int timeoutMs = 20000) const {
        const XCommandResult counted =
            Run({"/bin/sh", "-c",
                 "xwd -silent -id '" + window + "' | xwdtopnm 2>/dev/null | ppmhist -noheader"},
                timeoutMs);
        if (counted.status != 0) return 0;
        int lines = 0;
        for (char c : counted.out) lines += c == '\n';
        return lines;
    }

    // Waits until window shows more than one colour, that is until its program painted it; false
    // when it did not within timeoutMs. Each look is one capture of the window, no sleep.
    bool WaitForPainted(const std::string& window, int timeoutMs) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (WindowColours(window, MillisecondsLeft(deadline)) > 1) return true;
        }
        return false;
    }

    // Saves the whole screen as a PNG at path (xwd, then netpbm's converters); true when a
    // non-empty picture was written. The root's picture is taken first, then every viewable
    // top-level window's own picture is laid over it from the bottom of the stack to the top, so
    // that a window the root's image leaves black (a modal dialog) shows as the user sees it.
    bool Screenshot(const std::string& path, int timeoutMs = 20000) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        char folderName[] = "/tmp/xshotXXXXXX";
        if (mkdtemp(folderName) == nullptr) return false;
        const std::string folder = folderName;
        const std::string screen = folder + "/screen.ppm";
        const std::string dump = Capture(MillisecondsLeft(deadline));
        bool written = false;
        if (!dump.empty()) {
            std::ofstream(folder + "/screen.xwd", std::ios::binary) << dump;
            written = Run({"/bin/sh", "-c",
                           "xwdtopnm '" + folder + "/screen.xwd' > '" + screen + "' 2>/dev/null"},
                          MillisecondsLeft(deadline))
                          .status == 0;
        }
        const WindowBox root = Box("-root", MillisecondsLeft(deadline));
        const XCommandResult tree = Retried({"xwininfo", "-root", "-children"}, deadline);
        std::vector<std::string> stack;  // top first, as xwininfo lists them
        size_t at = 0;
        while (written && at < tree.out.size()) {
            size_t end = tree.out.find('\n', at);
            if (end == std::string::npos) end = tree.out.size();
            const std::string line = tree.out.substr(at, end - at);
            at = end + 1;
            const size_t id = line.find_first_not_of(' ');
            if (id == std::string::npos || line.compare(id, 2, "0x") != 0) continue;
            stack.push_back(line.substr(id, line.find(' ', id) - id));
        }
        for (auto it = stack.rbegin(); written && it != stack.rend(); ++it) {
            const WindowBox box = Box("-id " + *it, MillisecondsLeft(deadline));
            if (!box.viewable || box.width <= 0 || box.height <= 0) continue;
            // The part of the window on the screen; pnmpaste takes only what fits.
            const int left = std::max(0, -box.x);
            const int top = std::max(0, -box.y);
            const int width = std::min(box.width, root.width - box.x) - left;
            const int height = std::min(box.height, root.height - box.y) - top;
            if (width <= 0 || height <= 0) continue;
            const std::string command =
                "xwd -silent -id " + *it + " | xwdtopnm 2>/dev/null | pnmcut -left " +
                std::to_string(left) + " -top " + std::to_string(top) + " -width " +
                std::to_string(width) + " -height " + std::to_string(height) + " > '" + folder +
                "/window.ppm' && pnmpaste '" + folder + "/window.ppm' " +
                std::to_string(box.x + left) + " " + std::to_string(box.y + top) + " '" + screen +
                "' > '" + folder + "/next.ppm' && mv '" + folder + "/next.ppm' '" + screen + "'";
            // A window gone meanwhile keeps the picture as it was.
            Run({"/bin/sh", "-c", command + " 2>/dev/null"}, MillisecondsLeft(deadline));
        }
        if (written) {
            written = Run({"/bin/sh", "-c",
                           "pnmtopng '" + screen + "' > '" + path + "' 2>/dev/null"},
                          MillisecondsLeft(deadline))
                          .status == 0;
        }
        Run({"rm", "-rf", folder}, 5000);
        struct stat info {};
        return written && stat(path.c_str(), &info) == 0 && info.st_size > 0;
    }

private:
    using Clock = std::chrono::steady_clock;

    // Where a window stands (xwininfo's absolute corner and size) and whether it is viewable.
    struct WindowBox {
        int x = 0, y = 0, width = 0, height = 0;
        bool viewable = false;
    };
    WindowBox Box(const std::string& which, int timeoutMs) const {
        WindowBox box;
        const XCommandResult info =
            Run({"/bin/sh", "-c", "xwininfo " + which + " 2>/dev/null"}, timeoutMs);
        if (info.status != 0) return box;
        auto number = [&](const char* label) {
            const size_t found = info.out.find(label);
            return found == std::string::npos
                       ? 0
                       : std::atoi(info.out.c_str() + found + std::strlen(label));
        };
        box.x = number("Absolute upper-left X:");
        box.y = number("Absolute upper-left Y:");
        box.width = number("Width:");
        box.height = number("Height:");
        box.viewable = info.out.find("Map State: IsViewable") != std::string::npos;
        return box;
    }

    static Clock::time_point Deadline(int timeoutMs) {
        return Clock::now() + std::chrono::milliseconds(timeoutMs);
    }

    // Runs words until it ends with status 0 or the deadline passes; that run's result, else the
    // last failed one. For a look that a window coming or going can fail.
    XCommandResult Retried(const std::vector<std::string>& words,
                           Clock::time_point deadline) const {
        XCommandResult result;
        do {
            result = Run(words, MillisecondsLeft(deadline));
        } while (result.status != 0 && IsRunning() && Clock::now() < deadline);
        return result;
    }

    // Waits until the picture dump (xwd's words) answers differs from before and has settled: a
    // picture other than before seen a second time, not necessarily in a row, since a blinking
    // text cursor alternates two pictures and a look on a busy machine can take as long as a
    // blink. That picture, or empty when none came within timeoutMs.
    std::string WaitForChange(const std::vector<std::string>& dump, const std::string& before,
                              int timeoutMs) const {
        const auto deadline = Deadline(timeoutMs);
        std::vector<size_t> seen;  // the pictures other than before, by their hash
        while (Clock::now() < deadline) {
            XCommandResult now = Run(dump, MillisecondsLeft(deadline));
            if (now.status != 0 || now.out == before) continue;
            const size_t picture = std::hash<std::string>{}(now.out);
            if (std::find(seen.begin(), seen.end(), picture) != seen.end()) return now.out;
            seen.push_back(picture);
        }
        return {};
    }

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
