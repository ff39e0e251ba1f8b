// kntool run as the program it is: the binary built beside the tests, with its own registry file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/TempDir.h"

namespace {

std::string Quote(const std::string& word) {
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

// Runs a shell command line; answers its exit status, standard output and standard error.
RunResult Shell(const std::string& command, const std::string& errPath) {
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

class KntoolTest : public testing::Test {
protected:
    RunResult Kntool(const std::vector<std::string>& args) {
        std::string command = "KORRIN_REGISTRY=" + Quote(registry_) + " " + Quote(KORRIN_KNTOOL);
        for (const std::string& arg : args) command += " " + Quote(arg);
        return Shell(command, dir_.File("stderr"));
    }

    TempDir dir_;
    std::string registry_ = dir_.File("registry");
};

TEST_F(KntoolTest, PrefsPrintsEveryPreferenceAndStoresTheDefaults) {
    const RunResult run = Kntool({"prefs"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "OpenLastFile = 1\n"
              "StrikeClosedDefects = 1\n"
              "DBCheckTime = 2\n"
              "LastOpenFile = \n"
              "AutoLogin = 0\n"
              "LastUserName = \n"
              "LastPassword = \n"
              "FullPathInTitleBar = 0\n"
              "FennickCheckTime = 9\n"
              "FennickAfterImport = 1\n"
              "FennickSrcPath = \n"
              "FennickDstPath = \n"
              "AckFennickSubmitter = 0\n"
              "AssignFennickImportSeqNum = 1\n"
              "SMTPHost = \n"
              "EMailReturnAddress = \n"
              "MAPIPassword = \n"
              "MAPIProfile = \n"
              "EnableMAPI = 0\n"
              "EnableSMTP = 0\n"
              "BackgroundMail = 1\n"
              "PromptToBackupQueues = 1\n"
              "Port = 99\n"
              "UserTimeout = 10\n"
              "MultipleInstances = 0\n"
              "WindowPos = none\n"
              "AddUnknownListItems = 1\n");
    EXPECT_NE(ReadWholeFile(registry_).find("\"Port\"=hex:63,00\n"), std::string::npos);
}

TEST_F(KntoolTest, PrefsSetChangesOneAndSaves) {
    struct Case {
        std::vector<std::string> args;
        std::string printed;
        std::string stored;
    };
    const Case cases[] = {
        {{"prefs", "set", "Port", "8080"}, "Port = 8080\n", "\"Port\"=hex:90,1f\n"},
        {{"prefs", "set", "port", "65535"}, "Port = 65535\n", "\"Port\"=hex:ff,ff\n"},
        {{"prefs", "set", "DBCheckTime", "9"}, "DBCheckTime = 9\n", "\"DBCheckTime\"=hex:09,00\n"},
        {{"prefs", "set", "SMTPHost", "mail.example.org"}, "SMTPHost = mail.example.org\n",
         "\"SMTPHost\"=sz:\"mail.example.org\"\n"},
        {{"prefs", "set", "MultipleInstances", "1"}, "MultipleInstances = 1\n",
         "\"MultipleInstances\"=sz:\"1\"\n"},
        {{"prefs", "set", "LastOpenFile", ""}, "LastOpenFile = \n", "\"LastOpenFile\"=sz:\"\"\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = Kntool(c.args);
        EXPECT_EQ(run.status, 0) << c.args[2] << ": " << run.err;
        EXPECT_EQ(run.out, c.printed);
        EXPECT_NE(ReadWholeFile(registry_).find(c.stored), std::string::npos) << c.stored;
    }
    const RunResult shown = Kntool({"prefs"});
    EXPECT_NE(shown.out.find("\nPort = 65535\n"), std::string::npos);
    EXPECT_NE(shown.out.find("\nSMTPHost = mail.example.org\n"), std::string::npos);
}

TEST_F(KntoolTest, PrefsSetRefusesWhatItCannotStore) {
    ASSERT_EQ(Kntool({"prefs"}).status, 0);
    const std::string before = ReadWholeFile(registry_);
    const std::vector<std::string> refused[] = {
        {"NoSuchPreference", "1"},
        {"DBCheckTime", "10"},
        {"FennickAfterImport", "0"},
        {"Port", "65536"},
        {"Port", "-1"},
        {"Port", "80x"},
        {"Port", ""},
        {"OpenLastFile", "2"},
        {"LastUserName", std::string(64, 'n')},
        {"LastOpenFile", std::string(256, 'p')},
        {"WindowPos", "00"},
        {"AddUnknownListItems", "0"},
    };
    for (const std::vector<std::string>& args : refused) {
        const RunResult run = Kntool({"prefs", "set", args[0], args[1]});
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(args[0] == "NoSuchPreference" ? "no preference" : args[0]),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(ReadWholeFile(registry_), before);
    EXPECT_EQ(Kntool({"prefs", "set", "Port"}).status, 2);  // usage
}

TEST_F(KntoolTest, PrefsReportsAnUnusableRegistry) {
    const std::string garbage = "not a registry\n";
    std::ofstream(registry_, std::ios::binary) << garbage;
    const RunResult shown = Kntool({"prefs"});
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shown.out.find("Port = 99\n"), std::string::npos);  // the defaults
    EXPECT_NE(shown.err.find(registry_), std::string::npos);
    EXPECT_EQ(Kntool({"prefs", "set", "Port", "8080"}).status, 1);
    EXPECT_EQ(ReadWholeFile(registry_), garbage);
}

TEST_F(KntoolTest, LoadsNoQtLibrary) {
    const RunResult run = Shell("ldd " + Quote(KORRIN_KNTOOL), dir_.File("stderr"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("libc.so"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("libQt"), std::string::npos) << run.out;
}

}  // namespace
