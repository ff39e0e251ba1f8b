// kntool run as the program it is: the binary built beside the tests, with its own registry file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/ToolRun.h"
#include "support/TempDir.h"

namespace {

// Every test gets a new folder whose registry file does not exist yet. Runs within one test share
// that file, so a value set by one run is seen by the next.
class KntoolTest : public testing::Test {
protected:
    RunResult Kntool(const std::vector<std::string>& args) {
        // An assignment in front of the program name holds for that one command only, so kntool
        // reads the test's registry while the environment of the test process stays as it was.
        std::string command = "KORRIN_REGISTRY=" + Quote(registry_) + " " + Quote(KORRIN_KNTOOL);
        for (const std::string& arg : args) command += " " + Quote(arg);
        return Shell(command, dir_.File("stderr"));
    }

    TempDir dir_;
    // Must follow dir_, which its initialiser uses.
    std::string registry_ = dir_.File("registry");
};

TEST_F(KntoolTest, PrefsPrintsEveryPreferenceAndStoresTheDefaults) {
    const RunResult run = Kntool({"prefs"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole output is compared, so the order and spelling of the lines are fixed too: a
    // preference added, renamed or moved fails here.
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
              "SendmailPath = /usr/sbin/sendmail\n"
              "MailTimeout = 60\n"
              "WindowPos = none\n"
              "AddUnknownListItems = 1\n");
    // The first run also writes the defaults out. Port 99 is 0x63, stored as two bytes with the
    // low one first, hence 63,00.
    EXPECT_NE(ReadWholeFile(registry_).find("\"Port\"=hex:63,00\n"), std::string::npos);
}

TEST_F(KntoolTest, PrefsSetChangesOneAndSaves) {
    struct Case {
        std::vector<std::string> args;
        std::string printed;
        std::string stored;
    };
    // Numbers are stored as two bytes, low byte first: 8080 is 0x1F90 and becomes 90,1f, and
    // 65535, the largest that fits, becomes ff,ff. The name "port" is matched without regard to
    // case but printed and stored as "Port". MultipleInstances is kept as text, although its value
    // is a digit.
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
    // The cases run in order on one registry, so the second Port value replaces the first.
    for (const Case& c : cases) {
        const RunResult run = Kntool(c.args);
        EXPECT_EQ(run.status, 0) << c.args[2] << ": " << run.err;
        EXPECT_EQ(run.out, c.printed);
        EXPECT_NE(ReadWholeFile(registry_).find(c.stored), std::string::npos) << c.stored;
    }
    const RunResult shown = Kntool({"prefs"});
    // 65535 is the later of the two values set above. The leading newline ties the match to the
    // start of a line.
    EXPECT_NE(shown.out.find("\nPort = 65535\n"), std::string::npos);
    EXPECT_NE(shown.out.find("\nSMTPHost = mail.example.org\n"), std::string::npos);
}

TEST_F(KntoolTest, PrefsSetRefusesWhatItCannotStore) {
    // This run creates the registry with its defaults, so there is a file whose bytes can be
    // compared after the refusals.
    ASSERT_EQ(Kntool({"prefs"}).status, 0);
    const std::string before = ReadWholeFile(registry_);
    // Pairs of name and value. Port is tried one above 65535, negative, with a trailing letter and
    // empty; DBCheckTime is tried with 10, one more than the 9 accepted in the test above; the two
    // long strings have 64 and 256 characters.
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
        // An unknown name is answered with "no preference"; for the other pairs the message has to
        // contain the name of the preference.
        EXPECT_NE(run.err.find(args[0] == "NoSuchPreference" ? "no preference" : args[0]),
                  std::string::npos)
            << run.err;
    }
    // Compared once after all the refusals, so a single one that wrote anything shows up here.
    EXPECT_EQ(ReadWholeFile(registry_), before);
    // A missing value makes the command itself malformed, which is status 2, while a well-formed
    // command that is refused ends with 1.
    EXPECT_EQ(Kntool({"prefs", "set", "Port"}).status, 2);  // usage
}

TEST_F(KntoolTest, PrefsReportsAnUnusableRegistry) {
    const std::string garbage = "not a registry\n";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before kntool opens it.
    std::ofstream(registry_, std::ios::binary) << garbage;
    const RunResult shown = Kntool({"prefs"});
    // Printing goes on with the defaults, but the status and the message naming the file still
    // report the failure.
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shown.out.find("Port = 99\n"), std::string::npos);  // the defaults
    EXPECT_NE(shown.err.find(registry_), std::string::npos);
    EXPECT_EQ(Kntool({"prefs", "set", "Port", "8080"}).status, 1);
    // Neither run may replace a file it could not read, since that would destroy whatever the user
    // had there.
    EXPECT_EQ(ReadWholeFile(registry_), garbage);
}

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A final newline adds no empty line: for "a\nb\n" start reaches the size after "b" and the
    // loop ends with two lines. A last line without a newline is taken by the npos branch, an
    // empty line in the middle is kept, and an empty text gives an empty list.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST_F(KntoolTest, RecordsDemoThenListShowsEveryDefectAligned) {
    const std::string project = dir_.File("demo.knr");
    const RunResult made = Kntool({"records", "demo", project});
    ASSERT_EQ(made.status, 0) << made.err;

    const RunResult list = Kntool({"records", "list", project});
    ASSERT_EQ(list.status, 0) << list.err;
    const std::vector<std::string> lines = Lines(list.out);
    // One heading and three defects. The loop below indexes rows by line, so a longer list must
    // stop here.
    ASSERT_EQ(lines.size(), 4u) << list.out;
    // A heading, then one line per defect in number order: number, summary, status line,
    // assigned to, type, priority.
    struct Row {
        std::string number, summary, status, assigned, type, priority;
    };
    // Row 0 does double duty: it is the expected heading, and its texts are what the loop looks
    // for to find where each column starts.
    const Row rows[] = {
        {"No.", "Summary", "Status", "Assigned To", "Type", "Priority"},
        {"1", "Crash when saving an empty invoice", "Open, assigned to Reyes, Tom", "Reyes, Tom",
         "Crash - Data Loss", "Immediate"},
        {"2", "Log-in page forgets the port", "Fixed, not assigned", "Unknown",
         "Incorrect Functionality", "Before Beta"},
        {"3", "Report preview is blank", "Closed", "Unknown", "Cosmetic", "Future Release"},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const Row& row = rows[i];
        const std::string& line = lines[i];
        // rfind with position 0 can match only at the start, so this is a prefix test. The added
        // space keeps "1" from matching "10".
        EXPECT_EQ(line.rfind(row.number + " ", 0), 0u) << line;
        // Every column starts at the same place on every line.
        const std::pair<const std::string*, const std::string*> columns[] = {
            {&row.summary, &rows[0].summary}, {&row.status, &rows[0].status},
            {&row.assigned, &rows[0].assigned}, {&row.type, &rows[0].type},
            {&row.priority, &rows[0].priority},
        };
        for (const auto& [text, heading] : columns) {
            // The column position comes from the heading line, and the row's own text must then
            // stand at exactly that position. A wrong padding width therefore fails even when the
            // text itself is present.
            const size_t at = lines[0].find(*heading);
            ASSERT_NE(at, std::string::npos) << *heading;
            EXPECT_EQ(line.compare(at, text->size(), *text), 0) << line << " / " << *text;
        }
        // The last column must not be padded.
        EXPECT_NE(line.back(), ' ') << line;
    }
}

TEST_F(KntoolTest, RecordsShowPrintsTheDefectsPlainText) {
    const std::string project = dir_.File("demo.knr");
    ASSERT_EQ(Kntool({"records", "demo", project}).status, 0);

    const RunResult shown = Kntool({"records", "show", project, "1"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.rfind("Defect No: 1\nEntered by: Lee, Ann ", 0), 0u) << shown.out;
    EXPECT_EQ(shown.out.find('\r'), std::string::npos);
    // A fragment that begins with a newline must open a line and one that ends with a newline must
    // close it; a trailing space leaves room for more text on the same line.
    for (const char* expected : {
             "\nProduct: Invoicer ", "Component: Editor\n", "\nType: Crash - Data Loss\n",
             "\nStatus: Open, assigned to Reyes, Tom ", "\nPriority: Immediate ",
             "Severity: Causes Crash\n", "\nSummary: Crash when saving an empty invoice\n",
             "\n--- Reported By ---\nFound by: Costa, Maria ",
             "\nSteps to Reproduce: 1. Create a new invoice.\n2. Save it without adding a line.\n",
             "\nFound by: Lee, Ann ", "\nStandard Test Configuration: Build box\n",
             "\n--- History ---\nAssigned to: Reyes, Tom\n",
             "\nComments: Please look at this before the release.\n"}) {
        EXPECT_NE(shown.out.find(expected), std::string::npos) << expected << "\n" << shown.out;
    }

    // The fixed and the closed defect show their resolutions and history.
    const RunResult fixed = Kntool({"records", "show", project, "2"});
    ASSERT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_NE(fixed.out.find("\nStatus: Fixed, not assigned "), std::string::npos) << fixed.out;
    EXPECT_NE(fixed.out.find("Resolution: Code Change\n"), std::string::npos) << fixed.out;
    const RunResult closed = Kntool({"records", "show", project, "3"});
    ASSERT_EQ(closed.status, 0) << closed.err;
    EXPECT_NE(closed.out.find("Resolution: Not a Bug\n"), std::string::npos) << closed.out;

    // The demo holds defects 1 to 3, so 4 is a valid number without a record: status 1, nothing
    // printed, and the number named in the message. "x" is no number at all and counts as a usage
    // error.
    const RunResult missing = Kntool({"records", "show", project, "4"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("#4"), std::string::npos) << missing.err;
    EXPECT_EQ(Kntool({"records", "show", project, "x"}).status, 2);  // usage
}

TEST_F(KntoolTest, RecordsDemoRefusesAnExistingFile) {
    const std::string project = dir_.File("demo.knr");
    ASSERT_EQ(Kntool({"records", "demo", project}).status, 0);
    // The bytes are kept so that the refusal is shown to leave the first project as it was, not
    // merely to report an error.
    const std::string before = ReadWholeFile(project);
    const RunResult again = Kntool({"records", "demo", project});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
    EXPECT_EQ(ReadWholeFile(project), before);

    const std::string other = dir_.File("other.knr");
    // An existing file is refused whatever it holds, so this one is not a project. The temporary
    // stream closes it before the next run.
    std::ofstream(other, std::ios::binary) << "not a project";
    EXPECT_EQ(Kntool({"records", "demo", other}).status, 1);
    EXPECT_EQ(ReadWholeFile(other), "not a project");
    EXPECT_EQ(Kntool({"records", "list", other}).status, 1);
}

TEST_F(KntoolTest, LoadsNoQtLibrary) {
    // ldd lists the shared libraries the program needs, including those needed only through
    // another library.
    const RunResult run = Shell("ldd " + Quote(KORRIN_KNTOOL), dir_.File("stderr"));
    ASSERT_EQ(run.status, 0) << run.err;
    // Finding libc shows that ldd really listed something; without it, the missing libQt in the
    // next check would prove nothing.
    EXPECT_NE(run.out.find("libc.so"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("libQt"), std::string::npos) << run.out;
}

}  // namespace
