// HoldLockProcess: a second station in a process of its own. It runs `kntool store hold-lock PATH
// [--batch CODE]`, which opens the file with its own store and holds the write lock (or, with
// --batch, an access slot of that table) until its standard input closes.
//
//   HoldLockProcess holder;
//   ASSERT_TRUE(holder.Start(path));   // answers once the tool holds the lock
//   ... the code under test finds the file busy ...
//   holder.Kill();                     // the lock goes with the process
#pragma once

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class HoldLockProcess {
public:
    HoldLockProcess() = default;
    ~HoldLockProcess() { Kill(); }

    HoldLockProcess(const HoldLockProcess&) = delete;
    HoldLockProcess& operator=(const HoldLockProcess&) = delete;

    // Starts the tool; true once it has said "held", false when it could not start or ended
    // without holding.
    bool Start(const std::string& path, const std::string& batchCode = "") {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0) return false;
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]);
            close(input[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        std::vector<std::string> words = {KORRIN_KNTOOL, "store", "hold-lock", path};
        if (!batchCode.empty()) words.insert(words.end(), {"--batch", batchCode});
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&pid_, KORRIN_KNTOOL, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        stdin_ = input[1];
        if (spawned != 0) {
            pid_ = -1;
            close(output[0]);
            return false;
        }
        std::string said;
        char c;
        while (said.find('\n') == std::string::npos && read(output[0], &c, 1) == 1) said += c;
        close(output[0]);
        return said == "held\n";
    }

    // Closes the tool's standard input: it lets go and ends. Answers its wait status.
    int Release() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
        return Reap();
    }

    // Ends the tool at once, as a station that crashed.
    void Kill() {
        if (pid_ > 0) kill(pid_, SIGKILL);
        Release();
    }

private:
    int Reap() {
        int status = -1;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
};
