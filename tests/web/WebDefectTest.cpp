// The defect page on the whole web road: lighttpd and kncgi in front of korrinweb on the web test
// project, driven by curl-like requests that post the page's own form back as a browser would.
// A defect is added, listed, found, edited and saved; a busy project file, a closed defect and a
// defect another user holds refuse the save; stored markup comes back as text; crafted forms and
// a raw wire request that asks for too much are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/HoldLockProcess.h"
#include "support/HostileDefectProject.h"
#include "support/RoadPageTest.h"
#include "support/WebClient.h"
#include "support/WebForm.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using namespace webroad;
using namespace webtest;

// ---- The error pages ---------------------------------------------------------------------------

constexpr const char* kSecurityError = "Security Error";
constexpr const char* kRecordMissing = "The specified record does not exist in the database.";
constexpr const char* kDatabaseError = "An error occured while accessing the database.";
constexpr const char* kRefused = "Unknown error 255 occured.";

// ---- A road of its own per test ----------------------------------------------------------------

class DefectRoadTest : public RoadPageTest {
protected:
    using RoadPageTest::RoadPageTest;

    // A form ContEditDefect takes, made by hand as an attacker would.
    static std::string CraftedSave(const std::string& cookie, uint32_t id, int viewmode,
                                   const std::string& summary) {
        return "command=ContEditDefect&cookie=" + cookie + "&record=" + std::to_string(id) +
               "&history=0&subview=1&viewmode=" + std::to_string(viewmode) +
               "&reportedby=1&NextCommand=Defects&SUMM=" + UrlEncode(summary) + "&OKBtn=Save";
    }
};

// A defect page: the form that posts to ContEditDefect, with its state variables.
void ExpectDefectPage(const std::string& page, const std::string& record) {
    const Form form(page);
    EXPECT_EQ(form.Value("command"), "ContEditDefect") << page;
    EXPECT_EQ(form.Value("record"), record) << page;
    EXPECT_NE(form.Find("SUMM"), nullptr) << page;
}

// ---- The road ----------------------------------------------------------------------------------

class WebRoadDefect : public DefectRoadTest {};

TEST_F(WebRoadDefect, ADefectAddedOnThePageIsListedNumberedAndFoundByItsNumber) {
    const std::string add = LogIn("alice", "alicepw", "LoadAddDefect");
    ExpectDefectPage(add, "0");
    EXPECT_TRUE(Contains(add, "Add ")) << add;
    const std::string cookie = CookieOf(add);
    ASSERT_EQ(cookie.size(), 8u) << add;

    Form form(add);
    form.Set("SUMM", "Printing stops at page 3 on the road").Set("DESC", "Print ten pages.\r\nIt stops.");
    const std::string next = Post(form.Submit("OKBtn"));
    // The next defect can be entered at once.
    ExpectDefectPage(next, "0");
    EXPECT_EQ(Form(next).Value("SUMM"), "") << next;

    const std::string list = ShowRowsPerPage(cookie, 100);
    EXPECT_TRUE(Contains(list, "46 Records, Showing 1 to 46")) << list;
    const std::optional<Row> row = RowHolding(list, "Printing stops at page 3 on the road");
    ASSERT_TRUE(row.has_value()) << list;
    EXPECT_TRUE(Contains(row->text, ">47<")) << row->text;

    const std::string found =
        Get("command=GotoDefect&cookie=" + cookie + "&defectnumber=47&action=LoadEditDefect");
    ExpectDefectPage(found, "47");
    EXPECT_TRUE(Contains(found, "#47")) << found;
    const Form shown(found);
    EXPECT_EQ(shown.Value("SUMM"), "Printing stops at page 3 on the road");
    EXPECT_EQ(shown.Textarea("DESC"), "Print ten pages.\nIt stops.");
}

TEST_F(WebRoadDefect, ASavedSummaryIsStoredWithOneChangeMessage) {
    const std::string cookie = CookieFor("alice");
    const std::string before = StoredDefect(1);
    const long messages = MessagesPosted();

    Form form(OpenDefect(cookie, 1));
    form.Set("SUMM", "Login page misspelled twice");
    const std::string list = Post(form.Submit("OKBtn"));
    EXPECT_TRUE(Contains(list, " Records, Showing ")) << list;

    EXPECT_TRUE(StoredDefect(1) != before) << "defect 1 was not written";
    EXPECT_EQ(MessagesPosted(), messages + 1);
    EXPECT_EQ(Form(OpenDefect(cookie, 1)).Value("SUMM"), "Login page misspelled twice");
}

// A second station holds the file's write lock: the save answers the database error within the
// server's wait, stores nothing and keeps the defect open, so the same Save after the release
// stores it once.
TEST_F(WebRoadDefect, ABusyFileRefusesTheSaveAndTheRetryStoresOnce) {
    const std::string cookie = CookieFor("alice");
    const std::string before = StoredDefect(2);
    const long messages = MessagesPosted();
    Form form(OpenDefect(cookie, 2));
    form.Set("SUMM", "Saved once the file is free");
    {
        HoldLockProcess holder;
        ASSERT_TRUE(holder.Start(Project()));
        // 15 seconds only end a hang: the database error shows the server's own answer.
        const std::string refused = Post(form.Submit("OKBtn"), 15000);
        EXPECT_TRUE(Contains(refused, kDatabaseError)) << refused;
        EXPECT_EQ(holder.Release(), 0);
    }
    EXPECT_TRUE(StoredDefect(2) == before) << "defect 2 was written";
    EXPECT_EQ(MessagesPosted(), messages);

    const std::string list = Post(form.Submit("OKBtn"));
    EXPECT_TRUE(Contains(list, " Records, Showing ")) << list;
    EXPECT_TRUE(StoredDefect(2) != before) << "defect 2 was not written";
    EXPECT_EQ(MessagesPosted(), messages + 1);
    EXPECT_EQ(Form(OpenDefect(cookie, 2)).Value("SUMM"), "Saved once the file is free");
}

// Erin may not edit closed defects (right 39): a new summary on defect 8 (closed) is refused.
TEST_F(WebRoadDefect, ANewSummaryOfAClosedDefectIsASecurityErrorForErin) {
    const std::string cookie = CookieFor("erin");
    const std::string before = StoredDefect(8);
    const long messages = MessagesPosted();
    Form form(OpenDefect(cookie, 8));
    ASSERT_EQ(form.Value("SUMM"), "Search misses words 8");
    form.Set("SUMM", "Erin was here");
    const std::string refused = Post(form.Submit("OKBtn"));
    EXPECT_TRUE(Contains(refused, kSecurityError)) << refused;
    EXPECT_TRUE(StoredDefect(8) == before) << "defect 8 was written";
    EXPECT_EQ(MessagesPosted(), messages);
}

// ---- Attacks -----------------------------------------------------------------------------------

class WebAttackDefect : public DefectRoadTest {
protected:
    WebAttackDefect() : DefectRoadTest(MakeHostileDefectProject) {}

    // Every occurrence of the cookie stands where a template or the gateway's own fragments put
    // it: after "cookie=" in a link or as a field's value.
    static void ExpectCookieOnlyInItsPlaces(const std::string& page, const std::string& cookie) {
        for (size_t at = page.find(cookie); at != std::string::npos;
             at = page.find(cookie, at + 1)) {
            const std::string before = Lower(page.substr(at >= 7 ? at - 7 : 0, std::min<size_t>(at, 7)));
            const bool inLink = before == "cookie=";
            const bool inField = before.compare(1, 6, "value=") == 0 ||
                                 before.compare(0, 7, "value=\"") == 0;
            EXPECT_TRUE(inLink || inField)
                << "the cookie after \"" << before << "\" at " << at;
        }
    }

    static void ExpectNoMarkup(const std::string& page) {
        for (const char* markup : {"<script>alert(1)", "<img src=x onerror=alert(2)>",
                                   "<img src=x onerror=alert(3)>", "<b>t</b>"}) {
            EXPECT_FALSE(Contains(page, markup)) << markup;
        }
        // The summary's placeholder is not filled with the number.
        EXPECT_FALSE(Contains(page, "&lt;/script&gt;47")) << page;
    }
};

TEST_F(WebAttackDefect, StoredMarkupOnEveryTabIsShownAsText) {
    const std::string cookie = CookieFor("alice");
    const std::string detail = OpenDefect(cookie, kHostileDefectId, 1);
    const std::string history = OpenDefect(cookie, kHostileDefectId, 2, 1);
    const std::string workaround = OpenDefect(cookie, kHostileDefectId, 3);
    const std::string notify = OpenDefect(cookie, kHostileDefectId, 4);
    for (const std::string* page : {&detail, &history, &workaround, &notify}) {
        ExpectDefectPage(*page, std::to_string(kHostileDefectId));
        ExpectNoMarkup(*page);
        ExpectCookieOnlyInItsPlaces(*page, cookie);
        const Form form(*page);
        EXPECT_EQ(form.Value("SUMM"), kHostileDefectSummary);
        bool typeShown = false;
        for (const FormOption& option : form.Options("TYPE")) {
            if (option.text == kHostileTypeItem) typeShown = option.selected;
        }
        EXPECT_TRUE(typeShown) << "the type " << kHostileTypeItem << " is not the chosen one";
    }
    EXPECT_EQ(Form(detail).Textarea("DESC"), kHostileDescription);

    // The assign event's notes are the placeholder of the cookie, shown as written.
    EXPECT_TRUE(Contains(history, "&#37;COOK&#37;")) << history;

    std::string expected = HostileWorkaround();
    std::replace(expected.begin(), expected.end(), '\r', '\n');
    EXPECT_EQ(Form(workaround).Textarea("WORK"), expected);

    bool notified = false;
    const Form notifyForm(notify);
    for (const FormOption& option : notifyForm.Options("ntfy")) {
        notified = notified || option.text == kHostileNotifiedUser;
    }
    EXPECT_TRUE(notified) << notify;
}

// The page posted back as shown, across every tab, then saved: the text beginning with a line end,
// the dated entry and the entry on a configuration of its own come back as they were, so nothing
// is written and no change is told.
TEST_F(WebAttackDefect, TheHostileDefectSavedUntouchedStoresNothing) {
    const std::string cookie = CookieFor("alice");
    const std::string before = StoredDefect(kHostileDefectId);
    const long messages = MessagesPosted();
    std::string page = OpenDefect(cookie, kHostileDefectId);
    for (const char* tab : {"contedit_history", "contedit_workaround", "contedit_notify",
                            "contedit_detail"}) {
        page = Post(Form(page).Submit(tab, true));
        ExpectDefectPage(page, std::to_string(kHostileDefectId));
    }
    const std::string list = Post(Form(page).Submit("OKBtn"));
    EXPECT_TRUE(Contains(list, " Records, Showing ")) << list;
    EXPECT_TRUE(StoredDefect(kHostileDefectId) == before)
        << "the untouched defect was written";
    EXPECT_EQ(MessagesPosted(), messages);
}

// Bob may only read reports: no list or defect page of his opens, so his session's cookie comes
// from a log-in of his own.
TEST_F(WebAttackDefect, BobsCraftedSaveIsASecurityError) {
    const std::string cookie = WireCookieFor("bob");
    ASSERT_EQ(cookie.size(), 8u);
    const std::string before = StoredDefect(7);
    const std::string refused = Post(CraftedSave(cookie, 7, 1, "Bob was here"));
    EXPECT_TRUE(Contains(refused, kSecurityError)) << refused;
    EXPECT_TRUE(StoredDefect(7) == before) << "defect 7 was written";
}

// Carol sees only the defects she reported within her group's filter: 45 is hidden from her and
// 46 is deleted. Neither page nor event opens, by the gateway or by a request of her own.
TEST_F(WebAttackDefect, CarolOpensNoHiddenOrDeletedDefect) {
    const std::string cookie = CookieFor("carol");
    const uint32_t session = uint32_t(std::strtoul(cookie.c_str(), nullptr, 16));
    for (const uint32_t id : {kCarolHiddenDefect, kDeletedDefect}) {
        SCOPED_TRACE("defect " + std::to_string(id));
        EXPECT_TRUE(Contains(OpenDefect(cookie, id), kRecordMissing));
        EXPECT_TRUE(Contains(OpenDefect(cookie, id, 2, 1), kRecordMissing));
        const webclient::Reply reply =
            webclient::Send(road_.ServerPort(), wire::EditDefectActionRequest{session, id, 0, 1});
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.bytes, webclient::Bytes{uint8_t(wire::WireStatus::RecordNotFound)});
    }
    // Her own defect 5 opens.
    ExpectDefectPage(OpenDefect(cookie, 5), "5");
}

// Alice holds defect 7; erin's save of it, made by hand, is refused and changes nothing, neither
// the file nor what alice is editing.
TEST_F(WebAttackDefect, ErinsCraftedSaveOfADefectAliceHoldsIsRefused) {
    const std::string alice = CookieFor("alice");
    Form aliceForm(OpenDefect(alice, 7));
    aliceForm.Set("SUMM", "Alice's unsaved summary");
    const std::string same = Post(aliceForm.Submit("contedit_workaround", true));
    ExpectDefectPage(same, "7");
    const std::string before = StoredDefect(7);

    const std::string erin = CookieFor("erin");
    const std::string shown = OpenDefect(erin, 7);
    EXPECT_TRUE(Contains(shown, "In use by:")) << shown;
    const std::string refused = Post(CraftedSave(erin, 7, 1, "Erin was here"));
    EXPECT_TRUE(Contains(refused, kRefused)) << refused;

    EXPECT_TRUE(StoredDefect(7) == before) << "defect 7 was written";
    EXPECT_EQ(Form(OpenDefect(alice, 7)).Value("SUMM"), "Alice's unsaved summary");
}

// SaveDefectAction whose count of record ids is 0xFFFFFFFF: the connection closes with no reply,
// nothing is read for the ids, and the server serves the next request.
TEST_F(WebAttackDefect, AnEventForFourBillionDefectsClosesTheConnection) {
    const std::optional<uint32_t> cookie =
        webclient::Login(road_.ServerPort(), "alice", "alicepw");
    ASSERT_TRUE(cookie.has_value());
    wire::ByteSink request;
    request.WriteU8(uint8_t(wire::WireCommandCode::SaveDefectAction));
    request.WriteU32(*cookie);
    request.WriteU16(wire::kEventFix);
    request.WriteU32(0xFFFFFFFFu);
    const webclient::Reply reply = webclient::Exchange(road_.ServerPort(), request.Take());
    EXPECT_TRUE(reply.closed) << "error " << reply.error;
    EXPECT_TRUE(reply.bytes.empty()) << reply.bytes.size() << " bytes";

    const webclient::Reply next =
        webclient::Send(road_.ServerPort(), wire::LoadEditDefectRequest{*cookie, 1, 1, 0, 1});
    EXPECT_TRUE(next.closed);
    ASSERT_GT(next.bytes.size(), 1u);
    EXPECT_EQ(next.bytes[0], 0);
}

}  // namespace
