// The public bug form as web/mksite installs it and lighttpd serves it: the form reaches the
// gateway by its spelled-out URL, the start page leads to it, a report comes back as the thank-you
// page, and a crafted "ReturnPage" shows no file and sends nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "support/TempDir.h"
#include "support/WebRoad.h"

namespace {

TEST(GatewayBugReportSiteTest, TheInstalledFormPostsToTheGatewayAndAReportIsThanked) {
    TempDir dir;
    FakeKorrinServer server;
    WebSiteOptions options;
    options.kncgi = KORRIN_KNCGI;
    options.serverPort = server.Port();
    LighttpdServer web;
    ASSERT_TRUE(web.Start(dir.Path(), options)) << web.Failure();

    // Installed with the gateway's URL in place of its placeholder, and still good HTML.
    const std::string installed = dir.Path() + "/htdocs/knweb/reportbug.htm";
    const std::string form = ReadWholeFile(installed);
    EXPECT_NE(form.find("<form method=\"post\" action=\"/cgi-bin/kncgi\">"), std::string::npos);
    EXPECT_EQ(form.find("%CGIB%"), std::string::npos);
    std::string said;
    const int status = RunProgram({"tidy", "-q", "-e", installed}, &said);
    EXPECT_GE(status, 0) << said;
    EXPECT_LT(status, 2) << said;
    // The gateway finds the page the form names in its own forms folder.
    EXPECT_FALSE(ReadWholeFile(dir.Path() + "/forms/bugthanks.htm").empty());

    const HttpResponse start = HttpGet(web.Port(), "/");
    ASSERT_EQ(start.status, 200) << start.failure;
    EXPECT_NE(start.body.find("href=\"/knweb/reportbug.htm\""), std::string::npos);
    const HttpResponse served = HttpGet(web.Port(), "/knweb/reportbug.htm");
    ASSERT_EQ(served.status, 200) << served.failure;
    EXPECT_EQ(served.body, form);

    // What the form posts when only the summary, description and address are filled in.
    server.ExpectBytes(ParseHexText("70 2A 2A 2A 2A 53 55 4D 4D 01 00 73 44 45 53 43 03 00 78 0D 79 "
                                    "45 4D 41 4C 03 00 61 40 62 2A 2A 2A 2A"))
        .ReplyBytes({0});
    const HttpResponse thanks =
        HttpPost(web.Port(), "/cgi-bin/kncgi",
                 "command=ReportBug&database=&ReturnPage=bugthanks.htm&SUMM=s&DESC=x%0D%0Ay"
                 "&EMAL=a%40b&ReportBtn=Send+report");
    ASSERT_EQ(thanks.status, 200) << thanks.failure;
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(thanks.body, ReadWholeFile(dir.Path() + "/forms/bugthanks.htm"));

    // None of these makes a connection.
    ASSERT_EQ(symlink("/etc/passwd", (dir.Path() + "/forms/passwd.htm").c_str()), 0);
    for (const char* returnPage : {"..%2F..%2F..%2F..%2Fetc%2Fpasswd", "%2Fetc%2Fpasswd",
                                   "passwd.htm", ".htaccess", "a%00.htm", ""}) {
        SCOPED_TRACE(returnPage);
        const HttpResponse refused = HttpPost(
            web.Port(), "/cgi-bin/kncgi",
            std::string("command=ReportBug&database=&SUMM=s&ReturnPage=") + returnPage);
        ASSERT_EQ(refused.status, 200) << refused.failure;
        EXPECT_NE(refused.body.find("Parameter Error"), std::string::npos) << refused.body;
        EXPECT_EQ(refused.body.find("root:"), std::string::npos);
    }
    EXPECT_EQ(server.Connections(), 1u);

    web.Stop();
    EXPECT_EQ(web.BreakageLog().find("Sanitizer"), std::string::npos) << web.BreakageLog();
}

}  // namespace
