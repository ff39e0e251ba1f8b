// The server program korrinweb in a process of its own, for process tests and benchmarks.
//
//   std::unique_ptr<KorrinwebProcess> server = StartKorrinweb(project, "demo", "demo", port);
//   ASSERT_TRUE(server->IsReady()) << server->Failure();
//   // server->Caption() is "Korrin Web - Demo.knr at <host>:<port>"
//   server->Signal(SIGTERM);
//   std::optional<int> status = server->WaitForExit(10000);   // the waitpid status
//
// StartKorrinweb gives the child a key store of its own (KORRIN_REGISTRY, a file in a folder the
// object keeps), holding the listening Port, the project as the last open file, the log-in to
// use with AutoLogin 1 and PromptToBackupQueues 0 (no question about the mail queues holds up a
// SIGTERM's close), and runs `korrinweb --headless project`; given an X display (XDisplay.h), it
// runs `korrinweb` on that display instead, its windows shown there, opening the project as the
// last open file with the remembered log-in. The child is ready when its
// caption line names the project; a child that does not get there within 10 seconds has failed
// (Failure() says what it wrote). Everything else the child gets from this process's environment,
// XDG_RUNTIME_DIR included, so two children of one test meet at the same single-instance lock.
//
// Every wait polls with a time-out; the destructor kills the child and reaps it by its pid, so a
// test never hangs on the server nor leaves one behind. The program's path comes from the build
// (KORRIN_KORRINWEB). Needs korrin_prefs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/prefs/Preferences.h"
#include "support/TempDir.h"

extern char** environ;

class KorrinwebProcess {
public:
    // How long StartKorrinweb waits for the caption line: a bound, met in a second or two, that a
    // sanitized build on a machine busy with other tests can need several times over.
    static constexpr int kReadyTimeoutMs = 30000;

    KorrinwebProcess() = default;
    ~KorrinwebProcess() { Kill(); }
    KorrinwebProcess(const KorrinwebProcess&) = delete;
    KorrinwebProcess& operator=(const KorrinwebProcess&) = delete;

    // The child's own key store, in a folder this object keeps; empty until one is made.
    const std::string& RegistryPath() const { return registry_; }
    // A key store another child uses already (two starts of one user).
    void UseRegistry(const std::string& path) { registry_ = path; }
    // Makes the key-store path (the file itself is written by the caller) and answers it.
    const std::string& MakeRegistry() {
        if (folder_ == nullptr) folder_ = std::make_unique<TempDir>();
        registry_ = folder_->File("registry");
        return registry_;
    }

    // Sets a variable of the child's environment, replacing the one this process has; an empty
    // value takes it out. Before Spawn.
    void SetEnvironment(const std::string& name, const std::string& value) {
        environment_.emplace_back(name, value);
    }

    // Makes the child show its windows on the X display (a name such as ":99"), through Qt's X11
    // platform whatever this process runs on. Before Spawn.
    void ShowOn(const std::string& display) {
        SetEnvironment("DISPLAY", display);
        SetEnvironment("QT_QPA_PLATFORM", "xcb");
        SetEnvironment("WAYLAND_DISPLAY", "");
    }

    // Runs korrinweb with arguments and KORRIN_REGISTRY set to RegistryPath() (when made).
    bool Spawn(const std::vector<std::string>& arguments) {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        if (pipe2(err, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);

        std::vector<std::string> words = {KORRIN_KORRINWEB};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        std::vector<std::pair<std::string, std::string>> replaced = environment_;
        if (!registry_.empty()) replaced.emplace_back("KORRIN_REGISTRY", registry_);
        std::vector<std::string> variables;
        for (char** at = environ; *at != nullptr; ++at) {
            const std::string variable = *at;
            const bool overridden = std::any_of(replaced.begin(), replaced.end(), [&](const auto& r) {
                return variable.rfind(r.first + "=", 0) == 0;
            });
            if (!overridden) variables.push_back(variable);
        }
        for (const auto& [name, value] : replaced) {
            if (!value.empty()) variables.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);

        const int spawned =
            posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (spawned != 0) {
            pid_ = -1;
            failure_ = std::string("cannot start ") + KORRIN_KORRINWEB;
            return false;
        }
        pidfd_ = int(syscall(SYS_pidfd_open, pid_, 0));
        return true;
    }

    pid_t Pid() const { return pid_; }
    bool IsReady() const { return ready_; }
    const std::string& Caption() const { return caption_; }
    const std::string& Failure() const { return failure_; }
    // What the child wrote to standard error so far.
    const std::string& StandardError() const { return errText_; }

    // The child's next line of standard output without its newline; nullopt when it said none
    // within timeoutMs or ended.
    std::optional<std::string> ReadLine(int timeoutMs) {
        const auto deadline = Deadline(timeoutMs);
        for (;;) {
            const size_t newline = outText_.find('\n');
            if (newline != std::string::npos) {
                std::string line = outText_.substr(0, newline);
                outText_.erase(0, newline + 1);
                return line;
            }
            if (out_ < 0 || !Pump(deadline, false)) return std::nullopt;
        }
    }

    // Reads caption lines until one starts with prefix; true when one came within timeoutMs.
    bool WaitForCaption(const std::string& prefix, int timeoutMs) {
        const auto deadline = Deadline(timeoutMs);
        for (;;) {
            const int left = MillisecondsLeft(deadline);
            std::optional<std::string> line = ReadLine(left);
            if (!line) return false;
            if (line->rfind(prefix, 0) == 0) {
                caption_ = *line;
                return true;
            }
        }
    }

    bool Signal(int signal) { return pid_ > 0 && kill(pid_, signal) == 0; }

    // The child's wait status once it has ended within timeoutMs (it is reaped then); nullopt
    // while it still runs. What it wrote meanwhile is kept.
    std::optional<int> WaitForExit(int timeoutMs) {
        if (pid_ <= 0) return status_;
        const auto deadline = Deadline(timeoutMs);
        while (!HasEnded()) {
            if (!Pump(deadline, true)) break;
        }
        if (!HasEnded()) return std::nullopt;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        // What it wrote last.
        Pump(Deadline(0), false);
        status_ = status;
        CloseFds();
        return status_;
    }

    // Ends the child at once, as a crash would, and reaps it.
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            status_ = status;
            pid_ = -1;
        }
        CloseFds();
    }

    void SetReady(bool ready) { ready_ = ready; }
    void SetFailure(std::string failure) { failure_ = std::move(failure); }

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    static TimePoint Deadline(int timeoutMs) {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    static int MillisecondsLeft(TimePoint deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? int(left.count()) : 0;
    }

    bool HasEnded() const {
        if (pidfd_ < 0) return false;
        pollfd ended{pidfd_, POLLIN, 0};
        return poll(&ended, 1, 0) == 1;
    }

    // Waits until the deadline for output (and, with forExit, the child's end) and takes what
    // came. False when nothing came in time, or every stream is closed.
    bool Pump(TimePoint deadline, bool forExit) {
        for (;;) {
            pollfd fds[3];
            int count = 0;
            if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
            if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
            if (forExit && pidfd_ >= 0) fds[count++] = {pidfd_, POLLIN, 0};
            if (count == 0) return false;
            const int ready = poll(fds, nfds_t(count), MillisecondsLeft(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            bool any = false;
            for (int i = 0; i < count; ++i) {
                if (fds[i].revents == 0) continue;
                any = true;
                if (fds[i].fd == pidfd_) continue;
                char chunk[4096];
                const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
                if (n < 0 && errno == EINTR) continue;
                std::string& text = fds[i].fd == out_ ? outText_ : errText_;
                if (n <= 0) {
                    int& fd = fds[i].fd == out_ ? out_ : err_;
                    close(fd);
                    fd = -1;
                } else {
                    text.append(chunk, size_t(n));
                }
            }
            return any;
        }
    }

    void CloseFds() {
        for (int* fd : {&out_, &err_, &pidfd_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }

    std::unique_ptr<TempDir> folder_;
    std::string registry_;
    std::vector<std::pair<std::string, std::string>> environment_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::string errText_;
    std::string caption_;
    std::string failure_;
    bool ready_ = false;
    std::optional<int> status_;
};

// Writes the preferences a child needs into its own key store: Port, the project as the last
// open file, and the log-in for an automatic one; then edit, when given, changes what a test
// needs (the mail settings). Through CPreferences, pointed at that store for the moment of the
// write.
using PreferencesEdit = std::function<void(CPreferences&)>;

inline bool WriteKorrinwebPreferences(const std::string& registry, const std::string& project,
                                      const std::string& user, const std::string& password,
                                      uint16_t port, bool autoLogin = true,
                                      const PreferencesEdit& edit = {}) {
    const char* previous = getenv("KORRIN_REGISTRY");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("KORRIN_REGISTRY", registry.c_str(), 1);
    int written = 0;
    {
        CPreferences preferences;
        preferences.LoadPreferences();
        preferences.Port = port;
        preferences.OpenLastFile = 1;
        preferences.SetLastOpenFile(project.c_str());
        preferences.AutoLogin = autoLogin ? 1 : 0;
        preferences.SetLastLogin(user.c_str(), password.c_str());
        preferences.PromptToBackupQueues = 0;
        if (edit) edit(preferences);
        written = preferences.SavePreferences();
    }
    if (previous != nullptr) {
        setenv("KORRIN_REGISTRY", saved.c_str(), 1);
    } else {
        unsetenv("KORRIN_REGISTRY");
    }
    return written == 1;
}

// Ready once the caption names project's file within timeoutMs; the failure says why not.
inline void AwaitProjectCaption(KorrinwebProcess& server, const std::string& project,
                                int timeoutMs = KorrinwebProcess::kReadyTimeoutMs) {
    const size_t slash = project.rfind('/');
    const std::string title = slash == std::string::npos ? project : project.substr(slash + 1);
    if (server.WaitForCaption("Korrin Web - " + title + " at ", timeoutMs)) {
        server.SetReady(true);
    } else {
        server.SetFailure("no caption naming " + title + " within " + std::to_string(timeoutMs) +
                          " ms; standard error: " + server.StandardError());
    }
}

// korrinweb --headless project, logged in as user with password and listening on port, with the
// preferences edit made (when given); ready once its caption names the project's file. With a
// display (an X display name such as ":99"), korrinweb shows its windows there instead of
// running headless.
inline std::unique_ptr<KorrinwebProcess> StartKorrinweb(const std::string& project,
                                                        const std::string& user,
                                                        const std::string& password,
                                                        uint16_t port,
                                                        const PreferencesEdit& edit = {},
                                                        const std::string& display = {}) {
    auto server = std::make_unique<KorrinwebProcess>();
    const std::string& registry = server->MakeRegistry();
    if (!WriteKorrinwebPreferences(registry, project, user, password, port, true, edit)) {
        server->SetFailure("cannot write the preferences to " + registry);
        return server;
    }
    if (display.empty()) {
        if (!server->Spawn({"--headless", project})) return server;
    } else {
        server->ShowOn(display);
        // A file named on the command line asks its user to log in where there is one to ask;
        // the last open file takes the remembered log-in.
        if (!server->Spawn({})) return server;
    }
    AwaitProjectCaption(*server, project);
    return server;
}

// korrinweb on display again with the key store of an earlier run, which it keeps: it opens
// project as the last open file with the remembered log-in; ready as StartKorrinweb's.
inline std::unique_ptr<KorrinwebProcess> RestartKorrinweb(
    const std::string& registry, const std::string& project, const std::string& display,
    int timeoutMs = KorrinwebProcess::kReadyTimeoutMs) {
    auto server = std::make_unique<KorrinwebProcess>();
    server->UseRegistry(registry);
    server->ShowOn(display);
    if (server->Spawn({})) AwaitProjectCaption(*server, project, timeoutMs);
    return server;
}
