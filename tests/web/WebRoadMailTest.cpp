// Mail along the whole road: the browser's pages through lighttpd and kncgi to korrinweb, whose
// notices and acknowledgements reach a real SMTP server (scripts/smtp-sink).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "document/prefs/Preferences.h"
#include "support/RoadPageTest.h"
#include "support/SmtpSink.h"

namespace {

using namespace std::chrono_literals;
using webroad::Contains;
using webroad::Form;

// The demo project's korrinweb, mailing by SMTP to this process's sink and thanking a reporter.
class WebRoadMail : public webroad::RoadPageTest {
protected:
    WebRoadMail() : RoadPageTest(MakeDemoWebProject, SendToSink()) {}

    static std::function<void(CPreferences&)> SendToSink() {
        const std::string host = SharedSmtpSink().Host();
        return [host](CPreferences& preferences) {
            MailSettings settings = preferences.GetMailSettings();
            settings.EnableSMTP = 1;
            settings.SMTPHost = host;
            settings.EMailReturnAddress = "tracker@demo.example";
            preferences.SetMailSettings(settings);
            preferences.AckFennickSubmitter = 1;
        };
    }

    void SetUp() override {
        ASSERT_TRUE(SharedSmtpSink().IsRunning()) << SharedSmtpSink().Why();
        RoadPageTest::SetUp();
    }
};

TEST_F(WebRoadMail, AnAssignmentAndABugReportAreMailed) {
    SmtpSink& sink = SharedSmtpSink();
    const std::string cookie = CookieFor("alice", "alice");
    const std::string list = List(cookie, "Defects");
    Form assign(ListAction(list, "listaction_assign", {2}));
    std::string bob;
    for (const webroad::FormOption& option : assign.Options("ENAM")) {
        if (option.text == "bob") bob = option.value;
    }
    ASSERT_FALSE(bob.empty());
    assign.Set("ENAM", bob);
    Post(assign.Submit("OKBtn"));

    ASSERT_TRUE(sink.WaitForMessages(1, 5s)) << road_.ServerStandardError();
    EXPECT_EQ(sink.Envelopes()[0],
              R"({"from": "alice@demo.example", "recipients": ["bob@demo.example"], "file": "1.eml"})");
    const std::string notice = sink.MessageText(1);
    EXPECT_TRUE(Contains(notice, "\r\nSubject: Defect 2 has been assigned to you\r\n")) << notice;
    const size_t body = notice.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_TRUE(Contains(notice.substr(body), "\r\n\r\nSummary: Search finds nothing when the text ends with a blank\r\n"))
        << notice;

    // The public bug form with an address, from a stranger who gives alice's log-in (her first
    // name) for a name: the reporter is thanked at the address given, the report quoted, and
    // filed under a customer of that name; alice's record is left as it was.
    uint32_t alice = 0;
    std::string aliceBefore;
    for (uint32_t id = 1; id <= 4 && alice == 0; ++id) {
        aliceBefore = StoredRecord("user", id);
        if (Contains(aliceBefore, "alice@demo.example")) alice = id;
    }
    ASSERT_NE(alice, 0u);
    const std::string people = TableLine("user");
    Post("command=ReportBug&database=&ReturnPage=bugthanks.htm&SUMM=Crash+on+start&DESC=It+stops.%0D%0AAlways."
        "&FNAM=alice&EMAL=ann%40reporter.example&ReportBtn=Send+report");
    ASSERT_TRUE(sink.WaitForMessages(2, 5s)) << road_.ServerStandardError();
    EXPECT_TRUE(Contains(sink.Envelopes()[1], R"("recipients": ["ann@reporter.example"])")) << sink.Envelopes()[1];
    EXPECT_NE(TableLine("user"), people) << "a customer was made";
    EXPECT_EQ(StoredRecord("user", alice), aliceBefore);
    const std::string thanks = sink.MessageText(2);
    EXPECT_TRUE(Contains(thanks, "\r\nSubject: Re: Crash on start\r\n")) << thanks;
    EXPECT_TRUE(Contains(thanks, "Reference No. ")) << thanks;
    EXPECT_TRUE(Contains(thanks, "\r\n>It stops.\r\n>Always.\r\n")) << thanks;
}

}  // namespace
