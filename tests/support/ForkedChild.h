// ForkedChild: a test's code run in a process of its own, for behaviour that lies between two
// processes (a lock another process holds, a signal sent from outside). The child runs body and
// ends with its result through _exit, so nothing of the test program's own shutdown runs twice.
// It reports lines on a pipe the parent reads with a time-out, and the parent's end of a second
// pipe tells it to stop: the child sees end of file there when the parent closes it or dies.
//
//   ForkedChild child([](int report, int control) {
//       ... take the lock ...
//       ForkedChild::Say(report, "holding");
//       ForkedChild::WaitForClose(control, 10000);
//       return 0;
//   });
//   ASSERT_EQ(child.ReadLine(5000), "holding");
//   child.Kill();                        // or child.Stop() and child.Wait(5000)
//
// Kill tests: a station in a child of its own, stopped just before its k-th write to a file and
// killed there, as a crash at that write would end it. The child's body takes no pipes and
// keeps what it inherited (a pipe of the test's own, say); it opens its own store, since an
// inherited descriptor would share the parent's locks.
//
//   ForkedChild child([&] {
//       CRecordStore store;
//       if (store.Open(path) != dbNoError) return 2;
//       ForkedChild::StopBeforeWrite(k);
//       return store.AddRecord(...) == dbNoError ? 0 : 6;
//   });
//   int code = -1;
//   if (!child.KillWhenStopped(code)) ... the body ended before write k, with code
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

class ForkedChild {
public:
    // body(reportFd, controlFd) runs in the child; its result is the child's exit status.
    explicit ForkedChild(const std::function<int(int, int)>& body) {
        int report[2], control[2];
        if (pipe2(report, O_CLOEXEC) != 0) return;
        if (pipe2(control, O_CLOEXEC) != 0) {
            close(report[0]);
            close(report[1]);
            return;
        }
        std::fflush(nullptr);  // nothing buffered is written twice
        pid_ = fork();
        if (pid_ == 0) {
            // The child keeps its two pipe ends and nothing else of the parent's: a lock or a
            // pipe end it inherited would outlive the parent's own release of it.
            const int reportCopy = fcntl(report[1], F_DUPFD, 10);
            const int controlCopy = fcntl(control[0], F_DUPFD, 10);
            if (reportCopy < 0 || controlCopy < 0 || dup2(reportCopy, 3) < 0 ||
                dup2(controlCopy, 4) < 0) {
                _exit(125);
            }
            close_range(5, ~0U, 0);
            _exit(body(3, 4));
        }
        close(report[1]);
        close(control[0]);
        report_ = report[0];
        control_ = control[1];
        if (pid_ < 0) Stop();
    }

    // body() runs in the child, which keeps every descriptor it inherited; its result is the
    // child's exit status (98 when it throws).
    explicit ForkedChild(const std::function<int()>& body) {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) return;
        std::fflush(nullptr);  // nothing buffered is written twice
        pid_ = fork();
        if (pid_ == 0) {
            int code = 98;
            try {
                code = body();
            } catch (...) {
            }
            _exit(code);
        }
        close(report[1]);
        report_ = report[0];
    }

    ~ForkedChild() {
        Kill();
        if (report_ >= 0) close(report_);
    }

    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // The child's next line without its "\n"; "" when none came within timeoutMs or it ended.
    std::string ReadLine(int timeoutMs) {
        std::string line;
        const auto deadline = Deadline(timeoutMs);
        while (report_ >= 0) {
            pollfd ready{report_, POLLIN, 0};
            if (poll(&ready, 1, MillisecondsLeft(deadline)) <= 0) return "";
            char c;
            if (read(report_, &c, 1) != 1) return "";
            if (c == '\n') return line;
            line += c;
        }
        return "";
    }

    // Closes the control pipe: the child is told to stop.
    void Stop() {
        if (control_ >= 0) close(control_);
        control_ = -1;
    }

    // The child's wait status once it has ended within timeoutMs; -1 when it has not (it is then
    // killed) or was never started.
    int Wait(int timeoutMs) {
        if (pid_ <= 0) return -1;
        const auto deadline = Deadline(timeoutMs);
        int status = 0;
        // No wait with a time-out exists for a child; its end shows as end of file on the report
        // pipe, whose writing end only the child holds.
        char c;
        while (report_ >= 0) {
            pollfd ready{report_, POLLIN, 0};
            if (poll(&ready, 1, MillisecondsLeft(deadline)) <= 0) {
                Kill();
                return -1;
            }
            if (read(report_, &c, 1) <= 0) break;
        }
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    // Ends the child at once, as a crash would, and reaps it.
    // The signal goes first: a child told to stop by the closed control pipe could otherwise
    // still clean up after itself before the signal lands, which no crash does.
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        Stop();
    }

    // Waits for the child to stop (SIGSTOP, see StopBeforeWrite) or end. Stopped: it is killed
    // and reaped, true. Ended: false, with code its exit status (-1 when a signal ended it).
    bool KillWhenStopped(int& code) {
        code = -1;
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
        if (WIFSTOPPED(status)) {
            Kill();
            return true;
        }
        if (WIFEXITED(status)) code = WEXITSTATUS(status);
        pid_ = -1;
        return false;
    }

    // The child was reaped by the test's own waitpid (one that waits for any child): nothing is
    // left to kill.
    void Reaped() {
        pid_ = -1;
        Stop();
    }

    // ---- For the child's body -------------------------------------------------------------------

    // Stops this process (SIGSTOP) just before its stopAt-th write through the platform's files,
    // counting from now; syncs are not counted. Replaces any write hook.
    static void StopBeforeWrite(int stopAt);

    static void Say(int reportFd, const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t written = write(reportFd, text.data(), text.size());
    }

    // Waits until the parent closes its end of the control pipe, or timeoutMs pass.
    static void WaitForClose(int controlFd, int timeoutMs) {
        pollfd ready{controlFd, POLLIN, 0};
        poll(&ready, 1, timeoutMs);
    }

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    static TimePoint Deadline(int timeoutMs) {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    static int MillisecondsLeft(TimePoint deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

    pid_t pid_ = -1;
    int report_ = -1;
    int control_ = -1;
};
