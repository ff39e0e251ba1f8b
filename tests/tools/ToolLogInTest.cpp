// The command-line tools log in to a multi-user project as any station does: a user logged in at
// another station is told so, and only a wrong password is called wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DBDoc.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "tools/demo/DemoProject.h"

namespace {

constexpr const char* kElsewhere =
    "That user is already logged in somewhere, please login under a different user name.";
constexpr const char* kNotValid =
    "The user name or password you last used for this project file is not valid.";

class ToolLogInTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(MakeDemoProject(project_, &error)) << error;
    }

    RunResult Run(const std::string& program, const std::vector<std::string>& args) {
        std::string command =
            "KORRIN_REGISTRY=" + Quote(dir_.File("registry")) + " " + Quote(program);
        for (const std::string& arg : args) command += " " + Quote(arg);
        return Shell(command, dir_.File("stderr"));
    }

    TempDir dir_;
    std::string project_ = dir_.File("Demo.knr");
};

// demo works at a station of this process; kntool's export and knreport's list each try to log
// in as demo with the right password, then with a wrong one.
TEST_F(ToolLogInTest, ARightPasswordForAUserLoggedInElsewhereIsNotCalledWrong) {
    CDBDoc station;
    ASSERT_TRUE(station.OpenProject(project_, "demo", "demo"));
    struct Case {
        const char* tool;
        std::string program;
        std::vector<std::string> after;  // the arguments after project, login and password
    };
    const Case cases[] = {
        {"kntool export", KORRIN_KNTOOL, {"dfct", dir_.File("defects.txt")}},
        {"knreport", KORRIN_KNREPORT, {"--list"}},
    };
    for (const Case& c : cases) {
        for (const auto& [password, told] :
             {std::pair{"demo", kElsewhere}, std::pair{"wrong", kNotValid}}) {
            SCOPED_TRACE(std::string(c.tool) + " " + password);
            std::vector<std::string> args = {project_, "demo", password};
            args.insert(args.end(), c.after.begin(), c.after.end());
            if (c.program == KORRIN_KNTOOL) args.insert(args.begin(), "export");
            const RunResult run = Run(c.program, args);
            EXPECT_NE(run.status, 0);
            EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
            const char* other = told == kElsewhere ? kNotValid : kElsewhere;
            EXPECT_EQ(run.err.find(other), std::string::npos) << run.err;
        }
    }
    station.Close();
}

}  // namespace
