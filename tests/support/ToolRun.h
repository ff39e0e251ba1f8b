// Running the system's command-line tools from a test: a word quoted for the shell, and a command
// run to its end with its standard output, its standard error (through a file) and its status.
//
//   RunResult run = Shell(Quote(KORRIN_KNREPORT) + " " + Quote(project) + " ann ann --list",
//                         dir.File("stderr"));
//   EXPECT_EQ(run.status, 0) << run.err;
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "support/TempDir.h"

inline std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') quoted += "'\\''"; else quoted += c;
    }
    return quoted + "'";
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs command through the shell, its standard error into errPath; status -1 when it could not be
// started or did not exit.
inline RunResult Shell(const std::string& command, const std::string& errPath) {
    RunResult run;
    FILE* pipe = popen((command + " 2>" + Quote(errPath)).c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadWholeFile(errPath);
    return run;
}
