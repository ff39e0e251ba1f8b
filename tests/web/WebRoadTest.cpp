// The whole web road: a browser's requests through lighttpd and kncgi to korrinweb on a real
// project and back, as pages a browser can show; and requests meant to break out of a page, to
// make a page hang or to make the gateway read or wait without end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Tcp.h"
#include "support/HoldLockProcess.h"
#include "support/RoadPageTest.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebRoad.h"

extern char** environ;

namespace {

using webroad::Contains;
using webroad::CookieOf;

// The error pages by the message each shows (the page shows no number of its own).
struct ErrorCase {
    int code;
    const char* text;
};
constexpr ErrorCase kErrorTexts[] = {
    {4, "The user name or password you entered is not valid for the specified database."},
    {7, "The specified user is already logged in on another browser or Korrin client."},
    {9, "An error occured while transferring information between the web server plug-in and "
        "Korrin Web server."},
    {10, "The web page you just accessed is passing invalid parameters to Korrin Web."},
    {11, "An error occured while accessing the database."},
    {16, "Cannot complete the request. You are not logged into the database. If you were logged "
         "in, it is possible your connection timed out."},
};

std::string ErrorText(int code) {
    for (const ErrorCase& c : kErrorTexts) {
        if (c.code == code) return c.text;
    }
    return "no text for " + std::to_string(code);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The texts of the heading row's links of a list page, in order, without the sort marks (one
// apostrophe for the first sort column, two for the second).
std::vector<std::string> HeadingsOf(const std::string& page) {
    std::vector<std::string> headings;
    static const std::regex kHeading(
        "command=SortOnColumn&column=\\d+&table=\\w+&cookie=\\w+\">([^<]*?)(?:&#39;)*</A>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), kHeading);
         it != std::sregex_iterator(); ++it) {
        headings.push_back((*it)[1].str());
    }
    return headings;
}

// The options of one select of the column page: value and text.
struct Option {
    std::string value;
    std::string text;
};
std::vector<Option> SlotOptionsOf(const std::string& page, const std::string& slot) {
    std::vector<Option> options;
    const size_t start = page.find("name=\"" + slot + "\"");
    if (start == std::string::npos) return options;
    const size_t end = page.find("</select>", start);
    const std::string select = page.substr(start, end - start);
    static const std::regex kOption("<OPTION value=(\\d+)(?: SELECTED)?>([^<]*)</OPTION>");
    for (auto it = std::sregex_iterator(select.begin(), select.end(), kOption);
         it != std::sregex_iterator(); ++it) {
        options.push_back({(*it)[1].str(), (*it)[2].str()});
    }
    return options;
}

// What kncgi run directly answered: exit status (-1 when it was ended by a signal or ran past the
// limit) and standard output.
struct CgiRun {
    int status = -1;
    std::string output;
    std::string errors;  // standard error
};

// Runs kncgi as a web server would: the CGI variables given, the sanitizers' options and
// KORRIN_REGISTRY, standard input from a file holding input; killed after timeoutMs.
CgiRun RunKncgi(const std::string& registry, const std::vector<std::string>& variables,
                const std::string& input, int timeoutMs) {
    CgiRun run;
    TempDir dir;
    const std::string inputPath = dir.File("stdin");
    WriteFileBytes(inputPath, std::vector<uint8_t>(input.begin(), input.end()));
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string errorPath = dir.File("stderr");
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> words = {KORRIN_KNCGI};
    std::vector<std::string> environment = variables;
    environment.push_back("KORRIN_REGISTRY=" + registry);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"}) {
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    std::vector<char*> argv = {words[0].data(), nullptr};
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool late = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        pollfd p = {out[0], POLLIN, 0};
        const int ready = poll(&p, 1, left > 0 ? int(left) : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            late = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.output.append(buffer, size_t(n));
    }
    close(out[0]);
    if (late) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = !late && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = ReadWholeFile(errorPath);
    return run;
}

// A road of its own per test, on the demo project unless a test names another maker.
class RoadTest : public webroad::RoadPageTest {
protected:
    explicit RoadTest(const WebProjectMaker& maker = MakeDemoWebProject) : RoadPageTest(maker) {}
};

// ---- The road --------------------------------------------------------------------------------

class WebRoadSession : public RoadTest {};

TEST_F(WebRoadSession, TheLogInPagePostsToTheGateway) {
    const HttpResponse page = HttpGet(road_.WebPort(), "/knweb/login.htm");
    ASSERT_EQ(page.status, 200) << page.failure;
    EXPECT_TRUE(Contains(page.body, "action=\"" + road_.CgiUrl() + "\"")) << page.body;
    EXPECT_FALSE(Contains(page.body, "%CGIB%"));
    pages_.push_back({"login.htm", page.body});
}

TEST_F(WebRoadSession, LogInShowsTheDefectsOrWhyNot) {
    const std::string list = LogIn("alice", "alice");
    EXPECT_TRUE(Contains(list, "6 Records, Showing 1 to 6")) << list;
    EXPECT_EQ(CookieOf(list).size(), 8u);

    // The station user holds the project on the server's own station.
    EXPECT_TRUE(Contains(LogIn("demo", "demo"), ErrorText(7)));
    EXPECT_TRUE(Contains(LogIn("bob", "wrong"), ErrorText(4)));
    EXPECT_TRUE(Contains(LogIn("nobody", "alice"), ErrorText(4)));
}

TEST_F(WebRoadSession, TheUserListShowsTheProjectsUsers) {
    const std::string cookie = CookieOf(LogIn("alice", "alice"));
    ASSERT_FALSE(cookie.empty());
    const std::string users = Get("command=RecordList&table=user&cookie=" + cookie);
    EXPECT_TRUE(Contains(users, "3 Records, Showing 1 to 3")) << users;
    EXPECT_TRUE(Contains(users, "NAME=SEL03>"));
    EXPECT_FALSE(Contains(users, "NAME=SEL04>"));
    for (const char* name : {"demo", "alice", "bob"}) {
        EXPECT_TRUE(Contains(users, "<TD VALIGN=TOP>" + std::string(name) + "</TD>")) << name;
    }
}

TEST_F(WebRoadSession, SavedColumnsHeadTheList) {
    const std::string cookie = CookieOf(LogIn("alice", "alice"));
    ASSERT_FALSE(cookie.empty());
    const std::vector<std::string> before =
        HeadingsOf(Get("command=Defects&cookie=" + cookie));
    ASSERT_FALSE(before.empty());

    const std::string columns =
        Get("command=LoadEditColHead&table=dfct&cookie=" + cookie + "&listname=Defect");
    const std::vector<Option> options = SlotOptionsOf(columns, "CNM0");
    // Two columns the list does not show yet, in slots 1 and 2, nothing after them.
    std::vector<Option> fresh;
    for (const Option& option : options) {
        if (option.value != "0" &&
            std::find(before.begin(), before.end(), option.text) == before.end()) {
            fresh.push_back(option);
        }
    }
    ASSERT_GE(fresh.size(), 2u) << columns;
    std::string body = "command=SaveColumnHeadings&table=dfct&from=1&cookie=" + cookie +
                       "&CNM0=" + fresh[0].value + "&CNM1=" + fresh[1].value;
    for (int i = 2; i < 10; ++i) body += "&CNM" + std::to_string(i) + "=0";
    body += "&FirstSort=0&SecondSort=1&OKBtn=OK";
    const std::string saved = Post(body);
    EXPECT_EQ(HeadingsOf(saved), (std::vector<std::string>{fresh[0].text, fresh[1].text})) << saved;
    // Kept by the server, not only shown once.
    EXPECT_EQ(HeadingsOf(Get("command=Defects&cookie=" + cookie)),
              (std::vector<std::string>{fresh[0].text, fresh[1].text}));
}

TEST_F(WebRoadSession, AfterLogOutTheCookieLeadsBackToTheLogInPage) {
    const std::string cookie = CookieOf(LogIn("alice", "alice"));
    ASSERT_FALSE(cookie.empty());
    const std::string goodbye = Get("command=Logout&cookie=" + cookie);
    EXPECT_FALSE(Contains(goodbye, "%CGIB%"));
    const std::string stale = Get("command=Defects&cookie=" + cookie);
    EXPECT_TRUE(Contains(stale, ErrorText(16))) << stale;
    EXPECT_TRUE(Contains(stale, "HREF=\"/knweb/login.htm\"")) << stale;
}

// ---- Attacks ---------------------------------------------------------------------------------

class WebAttackSession : public RoadTest {};

TEST_F(WebAttackSession, MarkupInTheCommandComesBackAsText) {
    const std::string page = Get("command=%3Cscript%3Ealert(1)%3C/script%3E");
    EXPECT_FALSE(Contains(page, "<script>")) << page;
    EXPECT_TRUE(Contains(page, "&lt;script&gt;alert(1)&lt;/script&gt;")) << page;
}

// A command that names the error page's own placeholders is shown, not filled in again: the page
// comes at once (the short limit) and holds the text.
TEST_F(WebAttackSession, PlaceholdersInTheCommandComeBackAsText) {
    for (const char* name : {"EMSG", "BUTN"}) {
        const std::string page = Get("command=%25" + std::string(name) + "%25", 2000);
        EXPECT_TRUE(Contains(page, "&#37;" + std::string(name) + "&#37;")) << page;
        EXPECT_EQ(Count(page, "btn_ok_e.gif"), 1u) << page;
    }
}

TEST_F(WebAttackSession, TooLongABodyIsRefusedUnread) {
    const std::string registry = road_.SiteFolder() + "/registry";
    const CgiRun run = RunKncgi(registry,
                                {"REQUEST_METHOD=POST", "CONTENT_LENGTH=4294967296",
                                 "CONTENT_TYPE=application/x-www-form-urlencoded"},
                                "command=Login&uname=a", 5000);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, ErrorText(10))) << run.output;
    EXPECT_EQ(run.errors, "");
}

// A server that takes the connection and never answers: the gateway gives up within its limits.
TEST_F(WebAttackSession, ASilentServerEndsInANetworkError) {
    platform::TcpListener silent;
    ASSERT_EQ(silent.Create(0), 0);
    ASSERT_EQ(silent.Listen(4), 0);
    TempDir dir;
    WebSiteOptions options = road_.SiteOptions();
    options.serverPort = silent.Port();
    std::string said;
    ASSERT_TRUE(MakeWebSite(dir.File("site"), webclient::FreePort(), options, &said)) << said;
    // A cookie whose port byte is 0: the configured port.
    const CgiRun run =
        RunKncgi(dir.File("site") + "/registry",
                 {"REQUEST_METHOD=GET", "QUERY_STRING=command=Defects&cookie=002fec13"}, "", 20000);
    // Far beyond the gateway's own receive limit: only a hang, not a loaded machine, ends here.
    EXPECT_EQ(run.status, 0) << "kncgi did not end within 20 s";
    EXPECT_TRUE(Contains(run.output, ErrorText(9))) << run.output;
    EXPECT_EQ(run.errors, "");
}

TEST_F(WebAttackSession, ABusyProjectFileAnswersADatabaseError) {
    const std::string cookie = CookieOf(LogIn("alice", "alice"));
    ASSERT_FALSE(cookie.empty());
    {
        HoldLockProcess holder;
        ASSERT_TRUE(holder.Start(road_.ProjectPath()));
        const std::string saved =
            Post("command=SaveEditPrefs&cookie=" + cookie + "&pwrd=&rppg=5&OKBtn=OK", 15000);
        EXPECT_TRUE(Contains(saved, ErrorText(11))) << saved;
    }
    const std::string list = Get("command=Defects&cookie=" + cookie);
    EXPECT_TRUE(Contains(list, "6 Records, Showing 1 to")) << list;
}

class WebAttackSessionHostile : public RoadTest {
protected:
    WebAttackSessionHostile() : RoadTest(MakeHostileWebProject) {}

    // Every occurrence of the cookie stands where a template or the gateway's own fragments put
    // it: after "cookie=" in a link or as a field's value.
    static void ExpectCookieOnlyInItsPlaces(const std::string& page, const std::string& cookie) {
        for (size_t at = page.find(cookie); at != std::string::npos;
             at = page.find(cookie, at + 1)) {
            const std::string before = page.substr(at >= 7 ? at - 7 : 0, std::min<size_t>(at, 7));
            EXPECT_TRUE(before == "cookie=" || before == "Cookie=" || before == "value=\"")
                << "the cookie after \"" << before << "\" at " << at;
        }
    }
};

TEST_F(WebAttackSessionHostile, StoredMarkupIsShownAsText) {
    const std::string list = LogIn("alice", "alice");
    const std::string cookie = CookieOf(list);
    ASSERT_FALSE(cookie.empty()) << list;
    EXPECT_TRUE(Contains(list, "7 Records, Showing 1 to 7")) << list;
    EXPECT_TRUE(Contains(list, "&#37;COOK&#37;&lt;script&gt;")) << list;
    EXPECT_TRUE(Contains(list, "&lt;img src=x onerror=alert(1)&gt;")) << list;
    ExpectCookieOnlyInItsPlaces(list, cookie);

    const std::string users = Get("command=RecordList&table=user&cookie=" + cookie);
    EXPECT_TRUE(Contains(users, "&quot;&gt;&lt;b&gt;x")) << users;
    ExpectCookieOnlyInItsPlaces(users, cookie);

    const std::string filters = Get("command=RecordList&table=dflt&cookie=" + cookie);
    EXPECT_TRUE(Contains(filters, "&lt;img src=x onerror=alert(1)&gt;")) << filters;

    const std::string preferences = Get("command=LoadEditPrefs&cookie=" + cookie);
    EXPECT_TRUE(Contains(preferences, "&lt;img src=x onerror=alert(1)&gt;")) << preferences;
    ExpectCookieOnlyInItsPlaces(preferences, cookie);

    for (const std::string& page : {list, users, filters, preferences}) {
        EXPECT_FALSE(Contains(page, "<script>"));
        EXPECT_FALSE(Contains(page, "<img src=x"));
        EXPECT_FALSE(Contains(page, "<b>x"));
    }
}

}  // namespace
