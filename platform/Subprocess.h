// A program run as a child process, without a shell: the mail submission program that stands for
// the mail library, and the helpers the tests start.
//
//   platform::Subprocess child;
//   SubprocessOptions options;
//   options.pipeInput = true;
//   if (int error = child.Start({"/usr/sbin/sendmail", "-t", "-i"}, options)) return Fail(error);
//   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
//   bool written = child.WriteInput(message, deadline);
//   child.CloseInput();
//   std::optional<int> status = child.Wait(deadline);   // nothing: still running at the deadline
//   if (!status) status = child.Terminate(std::chrono::seconds(2));
//
// The child gets the argv as it is (argv[0] is the program's path), the process's environment, and
// no descriptor of the parent's but the three standard ones: every descriptor this layer opens is
// close-on-exec. Standard input is a pipe or /dev/null, standard output a pipe or /dev/null,
// standard error the parent's.
//
// Status: the exit code, or 128 + the signal that ended the child.
//
// Writing to a child that has gone fails the write (EPIPE); it never raises SIGPIPE.
//
// One thread uses a Subprocess; Signal alone may come from another (a stop that must not wait).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SubprocessOptions {
    bool pipeInput = false;   // else /dev/null
    bool pipeOutput = false;  // else /dev/null
};

class Subprocess {
public:
    using Clock = std::chrono::steady_clock;

    Subprocess() = default;
    // A child still running is ended (Terminate with a grace of 2 s) and reaped.
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Starts argv[0] with argv. 0, or the errno value of what failed (ENOENT for a program that is
    // not there, EACCES for one that may not run); nothing is left running then.
    int Start(const std::vector<std::string>& argv, const SubprocessOptions& options);

    pid_t Pid() const { return pid_.load(); }
    bool IsStarted() const { return Pid() > 0; }

    // Writes all of bytes to the child's standard input: false when the child stopped reading,
    // the pipe is closed, or the deadline passed first.
    bool WriteInput(std::string_view bytes, Clock::time_point deadline);
    // Closes the child's standard input: it reads the end of its input.
    void CloseInput();

    // One line of the child's standard output, without its line end: nothing at the end of the
    // output or when the deadline passes first.
    std::optional<std::string> ReadLine(Clock::time_point deadline);

    // Waits until the child ends, at most until deadline: its status, or nothing while it runs.
    // Once it has ended, every call gives the same status.
    std::optional<int> Wait(Clock::time_point deadline);
    // Ends the child: SIGTERM, SIGKILL when it is still there after grace, and reaps it. Its
    // status (the status it had when it ended by itself first).
    int Terminate(std::chrono::milliseconds grace);
    // Sends signal to a child still running; from any thread.
    void Signal(int signal);

private:
    std::atomic<pid_t> pid_{-1};
    int input_ = -1;
    int output_ = -1;
    std::string outputBuffer_;
    std::optional<int> status_;
};

}  // namespace platform
