// The fixture of the road tests that drive the web site's pages as a browser would: a web road
// (WebRoad.h) of its own per test, on the web test project unless a test names another maker.
//
//   class WebRoadDefect : public webroad::RoadPageTest {};
//   TEST_F(WebRoadDefect, ...) {
//       const std::string cookie = CookieFor("alice");
//       webroad::Form form(OpenDefect(cookie, 1));
//       form.Set("SUMM", "New summary");
//       const std::string list = Post(form.Submit("OKBtn"));
//       ...
//   }
//
// Every page a test fetches through Get, Post or Keep must come as HTML with status 200 and is
// kept; at the test's end each must pass `tidy -q -e` (warnings allowed) and CheckPage, and
// neither kncgi nor korrinweb may have reported a sanitizer finding. The users log in with the web
// test project's passwords (login + "pw") unless a password is given. Needs korrin_webroad.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/WebForm.h"
#include "support/WebRoad.h"

namespace webroad {

class RoadPageTest : public ::testing::Test {
protected:
    // preferences, when given, edits korrinweb's preferences before it starts.
    explicit RoadPageTest(const WebProjectMaker& maker = MakeTestProject,
                          const std::function<void(CPreferences&)>& preferences = {});

    // The web test project (WebTestProject.h).
    static bool MakeTestProject(const std::string& path, std::string* error);

    void SetUp() override;
    void TearDown() override;

    struct Page {
        std::string what;
        std::string body;
    };
    // What a test adds to the checks of every kept page at its end.
    virtual void CheckPage(const Page& page) { (void)page; }

    // The body of a response that must have come as HTML with status 200, kept for the end's
    // checks under what.
    std::string Keep(const std::string& what, const HttpResponse& response);
    // A GET of the gateway with query, and a POST of the encoded body to it.
    std::string Get(const std::string& query, int timeoutMs = 10000);
    std::string Post(const std::string& body, int timeoutMs = 10000);

    // Logs in through the log-in form; the first page (startAt names it).
    std::string LogIn(const std::string& user, const std::string& password,
                      const std::string& startAt = "Defects");
    // Logs in; the session's cookie (expected to be one).
    std::string CookieFor(const std::string& user);
    std::string CookieFor(const std::string& user, const std::string& password);
    // Logs in by the wire, for users whose start page does not open (bob sees no defect).
    std::string WireCookieFor(const std::string& user);
    void LogOut(const std::string& cookie);
    // The user's lists show rows a page from now on; the list page the preferences' OK shows.
    std::string ShowRowsPerPage(const std::string& cookie, int rows);

    // A list page: "Users", "Customers" or "Defects" by their commands, another table's by
    // RecordList.
    std::string List(const std::string& cookie, const std::string& command);
    std::string RecordList(const std::string& cookie, const std::string& table);
    // The list's image button pressed on its own page, with the rows of ids checked (each expected
    // on the list, as the button).
    std::string ListAction(const std::string& list, const std::string& button,
                           const std::vector<uint32_t>& ids = {});
    // The defect page of record id.
    std::string OpenDefect(const std::string& cookie, uint32_t id, int subview = 1,
                           int history = 0, int viewmode = 1, int reportedBy = 1);

    // The project file korrinweb has open, as another station sees it: the stored body of record
    // id of a table (its four-letter code), or of a defect, read by kntool ("" when it could not be
    // read); the store's line of a table, "N records, next id M" ("" when there is no such table);
    // how many records the inter-user message table was ever given (its next id less one: messages
    // stations have read may be gone).
    const std::string& Project() const { return road_.ProjectPath(); }
    std::string StoredRecord(const std::string& table, uint32_t id);
    std::string StoredDefect(uint32_t id) { return StoredRecord("dfct", id); }
    std::string TableLine(const std::string& code);
    long MessagesPosted();

    WebRoad road_;
    std::vector<Page> pages_;
};

}  // namespace webroad
