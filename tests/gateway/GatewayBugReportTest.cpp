// The public bug form against a scripted server: the tagged record ReportBug sends, the page the
// form names, and every refusal that must come before a byte reaches the server: a value longer
// than a tagged record holds, and a "ReturnPage" that is not a plain file of the forms folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "gateway/GatewayApp.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "tests/gateway/GatewayTestSite.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;

const std::string kSiteForms = std::string(KORRIN_SOURCE_DIR) + "/web/forms/";
constexpr const char* kMissingReturnPage =
    "Bug report added, but missing ReturnPage variable in HTML source. Contact the webmaster!";
constexpr const char* kInvalidText =
    "The web page you just accessed is passing invalid parameters to Korrin Web.";

// The site's own thank-you page in a forms folder of the test's own.
class BugSite : public GatewayTestSite {
public:
    BugSite() { WriteFile(Forms() + "bugthanks.htm", Thanks()); }

    static std::string Thanks() { return ReadWholeFile(kSiteForms + "bugthanks.htm"); }

    std::string Run(const std::string& query, uint16_t port, size_t* connections = nullptr) const {
        MemoryCgiContext context = Get(query);
        context.route = ConnectTarget{"127.0.0.1", port};
        context.Run();
        if (connections != nullptr) *connections = context.connections.size();
        return context.Page();
    }
};

std::string Invalid() { return BackErrorPage("Parameter Error", kInvalidText); }

// The request's bytes: the command byte, then the tagged record of the fields.
FakeKorrinServer::Bytes ReportBytes(const std::vector<std::pair<std::string, std::string>>& fields) {
    FakeKorrinServer::Bytes bytes = {112, '*', '*', '*', '*'};
    for (const auto& [tag, value] : fields) {
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        bytes.push_back(static_cast<uint8_t>(value.size() & 0xFF));
        bytes.push_back(static_cast<uint8_t>(value.size() >> 8));
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    bytes.insert(bytes.end(), {'*', '*', '*', '*'});
    return bytes;
}

TEST(GatewayBugReportTest, SendsTheTagsInTableOrderAndShowsTheReturnPageByteForByte) {
    BugSite site;
    ASSERT_FALSE(BugSite::Thanks().empty());
    FakeKorrinServer server;
    server.ExpectBytes(ParseHexText("70 2A 2A 2A 2A 53 55 4D 4D 01 00 73 44 45 53 43 03 00 78 0D 79 "
                                    "45 4D 41 4C 03 00 61 40 62 2A 2A 2A 2A"))
        .ReplyBytes({0});
    const std::string page = site.Run(
        "command=ReportBug&emal=a@b&DESC=x%0D%0Ay&summ=s&ReturnPage=bugthanks.htm&database=", server.Port());
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page, BugSite::Thanks());
}

// What goes between the markers, and the page that follows status 0.
TEST(GatewayBugReportTest, FormVariablesBecomeTheRecordsFields) {
    const struct {
        const char* name;
        const char* form;
        std::vector<std::pair<std::string, std::string>> fields;
    } cases[] = {
        {"a lone LF is a line end too", "desc=x%0Ay%0D%0A", {{"DESC", "x\ry\r"}}},
        {"a lone CR stays", "DESC=x%0Dy", {{"DESC", "x\ry"}}},
        {"entities go as typed", "SUMM=a%26lt%3Bb", {{"SUMM", "a&lt;b"}}},
        {"the first of two values, an empty one", "SUMM=&summ=second", {{"SUMM", ""}}},
        {"only tags go; the last tag of the table", "ReportBtn=Send&database=&x=1&adhw=z",
         {{"ADHW", "z"}}},
        {"no tag at all: an empty record", "ReportBtn=Send", {}},
        {"the submitter and the computer in table order",
         "MODL=m&PHON=p&LNAM=l&FNAM=f&TYPE=Cosmetic&DNUM=7",
         {{"DNUM", "7"}, {"TYPE", "Cosmetic"}, {"FNAM", "f"}, {"LNAM", "l"}, {"PHON", "p"},
          {"MODL", "m"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BugSite site;
        FakeKorrinServer server;
        server.ExpectBytes(ReportBytes(c.fields)).ReplyBytes({0});
        const std::string page = site.Run(
            std::string("command=ReportBug&ReturnPage=bugthanks.htm&") + c.form, server.Port());
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(page, BugSite::Thanks());
    }
}

// The page is the file as it stands: no placeholder is filled, every byte arrives.
TEST(GatewayBugReportTest, TheReturnPageIsNotATemplate) {
    BugSite site;
    const std::string text =
        std::string("<p>%CGIB% %TITL% %DNMS%\r\n") + std::string(1, '\0') + "\xC3\xA9 end";
    GatewayTestSite::WriteFile(site.Forms() + "own thanks.htm", text);
    FakeKorrinServer server;
    server.ExpectBytes(ReportBytes({{"SUMM", "s"}})).ReplyBytes({0});
    const std::string page =
        site.Run("command=ReportBug&SUMM=s&ReturnPage=own+thanks.htm", server.Port());
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page, text);
}

// What the server answers, or fails to.
TEST(GatewayBugReportTest, ServerAnswersGiveTheirPages) {
    const struct {
        const char* name;
        const char* form;
        std::function<void(FakeKorrinServer::Exchange&)> reply;
        std::string page;
    } cases[] = {
        {"no project open", "ReturnPage=bugthanks.htm",
         [](FakeKorrinServer::Exchange& e) { e.ReplyStatus(WireStatus::DatabaseNotOpen); },
         BackErrorPage("Error Opening Database",
                       "Either the database is not open on the server or the database name is "
                       "incorrect.")},
        {"the store failed", "ReturnPage=bugthanks.htm",
         [](FakeKorrinServer::Exchange& e) { e.ReplyStatus(WireStatus::DatabaseError); },
         BackErrorPage("Database Error", "An error occured while accessing the database.")},
        {"too soon after the last report", "ReturnPage=bugthanks.htm",
         [](FakeKorrinServer::Exchange& e) { e.ReplyStatus(WireStatus::OtherError); },
         BackErrorPage("Unknown Error", "Please send your report again in a moment.")},
        {"no status: the connection closes", "ReturnPage=bugthanks.htm",
         [](FakeKorrinServer::Exchange& e) { e.Close(); },
         BackErrorPage("Network Error",
                       "An error occured while transferring information between the web server "
                       "plug-in and Korrin Web server.")},
        {"stored, but the form names no page", "",
         [](FakeKorrinServer::Exchange& e) { e.ReplyBytes({0}); },
         BackErrorPage("No Error", kMissingReturnPage)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BugSite site;
        FakeKorrinServer server;
        FakeKorrinServer::Exchange exchange = server.ExpectBytes(ReportBytes({{"SUMM", "s"}}));
        c.reply(exchange);
        const std::string page =
            site.Run(std::string("command=ReportBug&SUMM=s&") + c.form, server.Port());
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(page, c.page);
    }
}

// A port bound on loopback that nobody listens on: connects to it are refused.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~RefusingPort() {
        if (fd_ >= 0) close(fd_);
    }
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

TEST(GatewayBugReportTest, AServerThatCannotBeReachedGivesPage8) {
    BugSite site;
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    EXPECT_EQ(site.Run("command=ReportBug&SUMM=s&ReturnPage=bugthanks.htm", refusing.Port()),
              BackErrorPage("Server Error",
                            "Cannot connect to Korrin Web server. Either the server is down or the "
                            "connection parameters are not valid."));
}

// A tagged record's value holds 32767 bytes: a longer one is refused whole, naming its tag, and
// nothing is sent. The length counts the bytes that would go, line ends already turned into CR.
TEST(GatewayBugReportTest, ValuesLongerThanARecordHoldsAreRefusedBeforeConnecting) {
    {
        BugSite site;
        FakeKorrinServer server;
        size_t connections = 0;
        const std::string page = site.Run("command=ReportBug&SUMM=s&ReturnPage=bugthanks.htm&DESC=" +
                                              std::string(40000, 'd'),
                                          server.Port(), &connections);
        EXPECT_EQ(page, BackErrorPage("Parameter Error", "The field DESC holds more than 32767 bytes."));
        EXPECT_EQ(connections, 0u);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(server.Connections(), 0u);
    }
    {
        // The tag as the table spells it, whatever the form's case; a late tag counts as well.
        BugSite site;
        FakeKorrinServer server;
        size_t connections = 0;
        const std::string page = site.Run("command=ReportBug&adhw=" + std::string(32768, 'h'),
                                          server.Port(), &connections);
        EXPECT_EQ(page, BackErrorPage("Parameter Error", "The field ADHW holds more than 32767 bytes."));
        EXPECT_EQ(connections, 0u);
        EXPECT_EQ(server.Finish(), "");
    }
    {
        BugSite site;
        FakeKorrinServer server;
        const std::string longest(32767, 'e');
        std::string pairs;
        for (int i = 0; i < 16384; ++i) pairs += "%0D%0A";  // 32768 bytes posted, 16384 sent
        server.ExpectBytes(ReportBytes({{"DESC", std::string(16384, '\r')}, {"EMAL", longest}}))
            .ReplyBytes({0});
        const std::string page = site.Run(
            "command=ReportBug&EMAL=" + longest + "&DESC=" + pairs + "&ReturnPage=bugthanks.htm",
            server.Port());
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(page, BugSite::Thanks());
    }
}

// The values of "ReturnPage" a stranger may post, each encoded for the query. None shows a file
// outside the forms folder, a hidden file or a linked one, and none lets the report go.
struct Attack {
    const char* name;
    std::string encoded;
};

std::vector<Attack> ReturnPageAttacks() {
    return {
        {"parent folders", "..%2F..%2F..%2Fetc%2Fpasswd"},
        {"parent folders, plain", "../../../etc/passwd"},
        {"the parent", ".."},
        {"the folder itself", "."},
        {"an absolute path", "%2Fetc%2Fpasswd"},
        {"a sub-folder's file", "sub%2Fx.htm"},
        {"a sub-folder", "sub"},
        {"a backslash path", "..%5Cx.htm"},
        {"a backslash in a name", "a%5Cx.htm"},
        {"a hidden file", ".htaccess"},
        {"a NUL before the extension", "a%00.htm"},
        {"empty", ""},
        {"256 bytes", std::string(256, 'p')},
        {"a link to the password file", "passwd.htm"},
        {"a link to a page of the folder", "thanks-link.htm"},
        {"a pipe", "pipe.htm"},
        {"a file that is not there", "nothing.htm"},
    };
}

// A forms folder holding what the attacks aim at.
void PlantTargets(const GatewayTestSite& site) {
    const std::string forms = site.Forms();
    mkdir((forms + "sub").c_str(), 0755);
    GatewayTestSite::WriteFile(forms + "sub/x.htm", "SUB PAGE");
    GatewayTestSite::WriteFile(forms + ".htaccess", "HIDDEN FILE");
    GatewayTestSite::WriteFile(forms + "a\\x.htm", "BACKSLASH FILE");
    ASSERT_EQ(symlink("/etc/passwd", (forms + "passwd.htm").c_str()), 0);
    ASSERT_EQ(symlink((forms + "bugthanks.htm").c_str(), (forms + "thanks-link.htm").c_str()), 0);
    ASSERT_EQ(mkfifo((forms + "pipe.htm").c_str(), 0644), 0);
}

void ExpectNoFileShown(const std::string& page) {
    for (const char* text : {"root:", "SUB PAGE", "HIDDEN FILE", "BACKSLASH FILE", "Thank you"}) {
        EXPECT_EQ(page.find(text), std::string::npos) << text;
    }
}

TEST(GatewayBugReportTest, ReturnPageMustBeAPlainFileOfTheFormsFolder) {
    BugSite site;
    PlantTargets(site);
    for (const Attack& attack : ReturnPageAttacks()) {
        SCOPED_TRACE(attack.name);
        FakeKorrinServer server;
        size_t connections = 0;
        const std::string page =
            site.Run("command=ReportBug&SUMM=s&ReturnPage=" + attack.encoded, server.Port(), &connections);
        EXPECT_EQ(page, Invalid());
        ExpectNoFileShown(page);
        EXPECT_EQ(connections, 0u);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(server.Connections(), 0u);
    }

    // The longest name a folder holds is a name like any other.
    const std::string longest(255, 'p');
    GatewayTestSite::WriteFile(site.Forms() + longest, "LONGEST");
    FakeKorrinServer server;
    server.ExpectBytes(ReportBytes({{"SUMM", "s"}})).ReplyBytes({0});
    EXPECT_EQ(site.Run("command=ReportBug&SUMM=s&ReturnPage=" + longest, server.Port()), "LONGEST");
    EXPECT_EQ(server.Finish(), "");
}

// A NUL that reaches the handler inside the value is refused too, however the value was decoded.
TEST(GatewayBugReportTest, ANulInsideReturnPageIsRefused) {
    BugSite site;
    GatewayTestSite::WriteFile(site.Forms() + "a", "FILE A");
    MemoryCgiContext context = site.Get("");
    RefusingPort refusing;
    context.route = ConnectTarget{"127.0.0.1", refusing.Port()};
    GatewayRequest request(context);
    request.formsDirectory = site.Forms();
    request.formVariables = {{"SUMM", "s"}, {"ReturnPage", std::string("a\0.htm", 6)}};
    CGatewayApp app;
    app.SubmitBugReport(request);
    EXPECT_EQ(request.page.value_or(""), Invalid());
    EXPECT_TRUE(context.connections.empty());
}

// A server of one connection that runs a step of the test between the request and the reply: the
// page is swapped while the report is on its way.
class SwappingServer {
public:
    explicit SwappingServer(std::function<void()> between) : between_(std::move(between)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 1) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SwappingServer() {
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    uint16_t Port() const { return port_; }

private:
    void Serve() {
        const int connection = accept(fd_, nullptr, nullptr);
        if (connection < 0) return;
        // The request ends with the record's closing marker, its second.
        std::string got;
        char buffer[256];
        while (std::count(got.begin(), got.end(), '*') < 8) {
            const ssize_t n = read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        between_();
        const char ok = 0;
        (void)!write(connection, &ok, 1);
        close(connection);
    }

    std::function<void()> between_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// The page is looked at before the report goes and read after it was stored: a file swapped in
// between for a link or a pipe is not followed. The report is stored, so no error page says it
// failed: the bare page follows.
TEST(GatewayBugReportTest, APageSwappedWhileTheReportGoesIsNotFollowed) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> swap;
    } cases[] = {
        {"a link to the password file",
         [](const std::string& path) {
             unlink(path.c_str());
             ASSERT_EQ(symlink("/etc/passwd", path.c_str()), 0);
         }},
        {"a pipe",
         [](const std::string& path) {
             unlink(path.c_str());
             ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
         }},
        {"gone", [](const std::string& path) { unlink(path.c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BugSite site;
        const std::string path = site.Forms() + "bugthanks.htm";
        SwappingServer server([&] { c.swap(path); });
        ASSERT_NE(server.Port(), 0);
        const std::string page =
            site.Run("command=ReportBug&SUMM=s&ReturnPage=bugthanks.htm", server.Port());
        EXPECT_EQ(page, CGatewayApp::BareErrorPage(""));
        ExpectNoFileShown(page);
    }
}

// The site's form posts what the command reads: every field it names is a tag of the table or one
// of the form's own variables.
TEST(GatewayBugReportTest, TheSitesFormPostsTagsAndItsReturnPage) {
    const std::string form = ReadWholeFile(kSiteForms + "reportbug.htm");
    ASSERT_FALSE(form.empty());
    for (const char* field : {"<form method=\"post\" action=\"%CGIB%\">",
                              "name=\"command\" value=\"ReportBug\"", "name=\"database\" value=\"\"",
                              "name=\"ReturnPage\" value=\"bugthanks.htm\""}) {
        EXPECT_NE(form.find(field), std::string::npos) << field;
    }
    const std::set<std::string> tags(DefectTagTable.begin(), DefectTagTable.end());
    const std::set<std::string> own = {"command", "database", "ReturnPage", "ReportBtn"};
    const std::regex name("name=\"([^\"]*)\"");
    std::set<std::string> named;
    for (auto it = std::sregex_iterator(form.begin(), form.end(), name); it != std::sregex_iterator();
         ++it) {
        const std::string field = (*it)[1];
        named.insert(field);
        EXPECT_TRUE(tags.count(field) == 1 || own.count(field) == 1) << field;
    }
    for (const char* needed : {"SUMM", "DESC", "FNAM", "LNAM", "EMAL"}) {
        EXPECT_EQ(named.count(needed), 1u) << needed;
    }
    // The page it names is there, for the site to install beside it.
    EXPECT_FALSE(ReadWholeFile(kSiteForms + "bugthanks.htm").empty());
}

// ---- The program as the web server runs it

std::string CommandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
    return output;
}

// kncgi on a query, reaching the server the key store names.
std::string RunKncgi(const GatewayTestSite& site, const std::string& query) {
    GatewayTestSite::WriteFile(site.dir.File("query"), query);
    return CommandOutput("env -i KORRIN_REGISTRY='" + site.Registry() +
                         "' REQUEST_METHOD=GET HTTP_USER_AGENT='MSIE 5' QUERY_STRING=\"$(cat '" +
                         site.dir.File("query") + "')\" " + KORRIN_KNCGI);
}

constexpr const char* kHeader = "Content-Type: text/html\r\n\r\n";

TEST(GatewayBugReportProgramTest, ReturnPageAttacksShowNoFileAndSendNothing) {
    BugSite site;
    PlantTargets(site);
    FakeKorrinServer server;
    site.SetPort(server.Port());
    for (const Attack& attack : ReturnPageAttacks()) {
        SCOPED_TRACE(attack.name);
        const std::string output =
            RunKncgi(site, "command=ReportBug&SUMM=s&database=&ReturnPage=" + attack.encoded);
        EXPECT_EQ(output, kHeader + Invalid());
        ExpectNoFileShown(output);
    }
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Connections(), 0u);
}

TEST(GatewayBugReportProgramTest, AReportGoesAndTheThanksPageComesBack) {
    BugSite site;
    FakeKorrinServer server;
    site.SetPort(server.Port());
    server.ExpectBytes(ReportBytes({{"SUMM", "s"}, {"DESC", "x\ry"}, {"EMAL", "a@b"}})).ReplyBytes({0});
    const std::string output = RunKncgi(
        site, "command=ReportBug&emal=a%40b&DESC=x%0D%0Ay&summ=s&ReturnPage=bugthanks.htm&database=");
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(output, kHeader + BugSite::Thanks());
}

}  // namespace
