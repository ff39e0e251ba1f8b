// The error page: a status code's title and text, the caller's message in their place, the
// return button, and what stays text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "gateway/ErrorPage.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageTemplate.h"
#include "tests/gateway/GatewayTestSite.h"
#include "tests/gateway/MemoryCgiContext.h"
#include "tests/support/TempDir.h"

namespace {

// Codes 3, 4 and 16 get this button, which leads to the login page. The other codes get the one
// that goes back in the browser's history, which BackErrorPage expects.
constexpr const char* kLoginButton =
    "<A HREF=\"/knweb/login.htm\"><IMG SRC=\"/knweb/images/btn_ok_e.gif\" border=0 NAME=\"OK\"></A>";
constexpr const char* kNotLoggedInText =
    "Cannot complete the request. You are not logged into the database. If you were logged in, it "
    "is possible your connection timed out.";

class GatewayErrorPageTest : public ::testing::Test {
protected:
    std::string Page(int code, std::string_view message = {}) {
        // The request starts with a page already set, so a result that added to it, or left it
        // alone, would not match. Should BuildErrorPage clear the page and set none, the "(none)"
        // below shows it.
        GatewayRequest request(context_);
        request.formsDirectory = site_.Forms();
        request.page = "an earlier page";
        CGatewayApp app;
        app.BuildErrorPage(request, code, message);
        return request.page.value_or("(none)");
    }

    GatewayTestSite site_;
    MemoryCgiContext context_;
};

TEST_F(GatewayErrorPageTest, NotLoggedInLeadsToTheLoginPage) {
    EXPECT_EQ(Page(16), std::string("[Not Logged In|") + kNotLoggedInText + "|" + kLoginButton + "]");
    // The button leads to login.htm as long as the forms folder has no login.asp. Once that file
    // is there the same call links to it, so the choice is made anew for each error page.
    GatewayTestSite::WriteFile(site_.Forms() + "login.asp", "<html></html>");
    EXPECT_EQ(Page(16), std::string("[Not Logged In|") + kNotLoggedInText +
                            "|<A HREF=\"/knweb/login.asp\"><IMG SRC=\"/knweb/images/btn_ok_e.gif\" "
                            "border=0 NAME=\"OK\"></A>]");
}

TEST_F(GatewayErrorPageTest, EveryCode) {
    struct Case {
        int code;
        const char* title;
        const char* text;
        bool toLogin;
    };
    // Code -1 has a text of its own without a number, while -7, 12, 17 and 255 share the text that
    // names the code. 12 lies between known codes, so being within their range is not enough to
    // have a text.
    const std::vector<Case> cases = {
        {-1, "Unknown Error", "An unknown error occured", false},
        {0, "No Error", "No Error occured.", false},
        {1, "Error Opening Database",
         "Either the database is not open on the server or the database name is incorrect.", false},
        {2, "Parameter Error",
         "The web page you just accessed is not passing the proper parameters to Korrin Web.", false},
        {3, "Unknown User Name or Password",
         "The user name or password you entered is not valid for the specified database.", true},
        {4, "Unknown User Name or Password",
         "The user name or password you entered is not valid for the specified database.", true},
        {5, "Security Error",
         "You do not have sufficient security clearance to perform this function.", false},
        {6, "Database Error", "The specified record does not exist in the database.", false},
        {7, "Login Error",
         "The specified user is already logged in on another browser or Korrin client.", false},
        {8, "Server Error",
         "Cannot connect to Korrin Web server. Either the server is down or the connection "
         "parameters are not valid.",
         false},
        {9, "Network Error",
         "An error occured while transferring information between the web server plug-in and "
         "Korrin Web server.",
         false},
        {10, "Parameter Error",
         "The web page you just accessed is passing invalid parameters to Korrin Web.", false},
        {11, "Database Error", "An error occured while accessing the database.", false},
        {12, "Unknown Error", "Unknown error 12 occured.", false},
        {13, "Missing Web Page",
         "A web page is missing. Please verify your configuration has all Korrin web pages "
         "installed.",
         false},
        {14, "Unsupported Command", "A comment specified on a web page is not supported at this time.",
         false},
        {15, "Error", "An error occured.", false},
        {16, "Not Logged In", kNotLoggedInText, true},
        {17, "Unknown Error", "Unknown error 17 occured.", false},
        {255, "Unknown Error", "Unknown error 255 occured.", false},
        {-7, "Unknown Error", "Unknown error -7 occured.", false},
    };
    for (const Case& c : cases) {
        const std::string page = Page(c.code);
        if (c.toLogin) {
            EXPECT_EQ(page, std::string("[") + c.title + "|" + c.text + "|" + kLoginButton + "]");
        } else {
            EXPECT_EQ(page, BackErrorPage(c.title, c.text)) << c.code;
        }
        // The two functions are also checked directly, since other tests build their expected
        // pages from them.
        EXPECT_EQ(ErrorTitle(c.code), c.title);
        EXPECT_EQ(ErrorText(c.code), c.text);
    }
}

TEST_F(GatewayErrorPageTest, MessageTakesThePlaceOfTheText) {
    EXPECT_EQ(Page(15, "Command not found"), BackErrorPage("Error", "Command not found"));
    // The message replaces the text and nothing else: the title and the login button still follow
    // from code 16.
    EXPECT_EQ(Page(16, "Session over"), std::string("[Not Logged In|Session over|") + kLoginButton + "]");
    // An empty message is none.
    EXPECT_EQ(Page(15, ""), BackErrorPage("Error", "An error occured."));
}

TEST_F(GatewayErrorPageTest, MessageStaysText) {
    // Escaped before it goes in: the placeholders it names stay text and filling ends.
    EXPECT_EQ(Page(15, "<b>%EMSG%%BUTN%</b>"),
              BackErrorPage("Error", "&lt;b&gt;&#37;EMSG&#37;&#37;BUTN&#37;&lt;/b&gt;"));
    EXPECT_EQ(Page(15, "%TITL% & \"x\" 'y'"),
              BackErrorPage("Error", "&#37;TITL&#37; &amp; &quot;x&quot; &#39;y&#39;"));
    // A lone E9 byte is not valid UTF-8 and comes out as the reference to character 233, its own
    // value. Valid two-byte characters pass unchanged, as the next test shows.
    EXPECT_EQ(Page(15, "caf\xE9"), BackErrorPage("Error", "caf&#233;"));
}

TEST_F(GatewayErrorPageTest, LongMessageIsCutAtACharacterBoundary) {
    std::string message;
    for (int i = 0; i < 1000; ++i) message += "\xC3\xA9";  // 2000 bytes of two-byte characters
    GatewayTestSite::WriteFile(site_.Forms() + "knweb_errormsg.htm", "%EMSG%");
    // The template is the message alone, so the page length is the length of the cut. 1022 bytes
    // are 511 whole characters of two bytes; one byte more would split the next character and
    // leave half of it at the end.
    const std::string page = Page(15, message);
    EXPECT_EQ(page, message.substr(0, 1022));
}

TEST_F(GatewayErrorPageTest, TemplateEverywhere) {
    // Every placeholder is filled wherever and however often it stands.
    GatewayTestSite::WriteFile(site_.Forms() + "knweb_errormsg.htm",
                               "<title>%titl%</title>%TITL% %EMSG% %EMSG% %BUTN% %25TITL%25");
    EXPECT_EQ(Page(15, "m"),
              "<title>Error</title>Error m m <A HREF=\"javascript:history.back()\"><IMG "
              "SRC=\"/knweb/images/btn_ok_e.gif\" border=0 NAME=\"OK\"></A> Error");
    // Placeholders missing from the template: the page is what there is.
    GatewayTestSite::WriteFile(site_.Forms() + "knweb_errormsg.htm", "plain");
    EXPECT_EQ(Page(15, "m"), "plain");
}

TEST_F(GatewayErrorPageTest, WebFolderIsEscapedInTheButton) {
    GatewayRequest request(context_);
    request.formsDirectory = site_.Forms();
    // The folder's name goes into two attributes, the link and the image source. Its quote must be
    // escaped in both, or it would end the attribute and let the rest be read as tags. Code 4 is
    // used because its button links into this folder.
    request.htmlDirectory = "a\"><script>";
    CGatewayApp app;
    app.BuildErrorPage(request, 4);
    EXPECT_EQ(*request.page,
              "[Unknown User Name or Password|The user name or password you entered is not valid "
              "for the specified database.|<A HREF=\"/a&quot;&gt;&lt;script&gt;/login.htm\"><IMG "
              "SRC=\"/a&quot;&gt;&lt;script&gt;/images/btn_ok_e.gif\" border=0 NAME=\"OK\"></A>]");
}

TEST_F(GatewayErrorPageTest, MissingTemplateIsPlainText) {
    TempDir empty;
    GatewayRequest request(context_);
    // The folder does not exist, so there is no template to fill. The page is then a bare line
    // with the path of the missing file; neither the title of code 9 nor the message "lost"
    // appears. The path is escaped too, which the angle brackets in its name bring out.
    request.formsDirectory = empty.Path() + "/<x>/";
    CGatewayApp app;
    app.BuildErrorPage(request, 9, "lost");
    EXPECT_EQ(*request.page,
              "Could not find page to return: " + empty.Path() + "/&lt;x&gt;/knweb_errormsg.htm");

    // An empty forms folder makes the bare name, looked for in the working folder.
    char previous[4096];
    // The working folder belongs to the whole process, so it is kept here and set again at the end
    // for the tests that follow.
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(site_.dir.Path().c_str()), 0);
    request.formsDirectory.clear();
    app.BuildErrorPage(request, 15, "here");
    EXPECT_EQ(*request.page, BackErrorPage("Error", "here"));
    // The request is the same as before and only the working folder has changed, which shows that
    // the bare name is looked up there at each call.
    ASSERT_EQ(chdir(empty.Path().c_str()), 0);
    app.BuildErrorPage(request, 15, "here");
    EXPECT_EQ(*request.page, "Could not find page to return: knweb_errormsg.htm");
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(GatewayErrorPageTest, MissingPageTemplateGivesCode13) {
    GatewayRequest request(context_);
    request.formsDirectory = site_.Forms();
    CGatewayApp app;
    CPageTemplate page;
    // On failure the error page of code 13 is already in the request, so a caller has nothing more
    // to do than return.
    EXPECT_FALSE(app.LoadPageTemplate(request, "knweb_goodbye.htm", page));
    EXPECT_EQ(*request.page,
              BackErrorPage("Missing Web Page",
                            "Could not find page to return: " + site_.Forms() + "knweb_goodbye.htm"));

    GatewayTestSite::WriteFile(site_.Forms() + "knweb_goodbye.htm", "bye %25CGIB%25");
    // The page is cleared so that the last check sees what SetPage stored and not the earlier
    // error page. On success the template is in the caller's hands, who fills it first and then
    // passes it to SetPage; filling it after that call would come too late for the page checked
    // here.
    request.page.reset();
    ASSERT_TRUE(app.LoadPageTemplate(request, "knweb_goodbye.htm", page));
    // The file has the placeholder with %25 on both sides, and it is found under its plain name
    // all the same.
    page.ReplaceAll("%CGIB%", "/cgi-bin/kncgi");
    CGatewayApp::SetPage(request, page);
    EXPECT_EQ(*request.page, "bye /cgi-bin/kncgi");
}

}  // namespace
