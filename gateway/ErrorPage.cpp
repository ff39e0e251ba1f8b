/*
 * Turns a numeric status code into the HTML page that reports it. A fixed table gives each known
 * code its title and text, and lookups that miss fall back to wording of their own, so an unlisted
 * code still makes a complete page. BuildErrorPage loads the template, fills its placeholders from
 * the caller's message or the table, adds the return button and leaves the result in request.page.
 * When the template itself can't be used, a plain line of text goes there instead.
 */
#include "gateway/ErrorPage.h"

#include "gateway/GatewayApp.h"
#include "gateway/PageTemplate.h"

namespace {

struct ErrorEntry {
    int code;
    const char* title;
    const char* text;
};

// "occured" is spelled as the pages have always shown it.
constexpr ErrorEntry kErrors[] = {
    {-1, "Unknown Error", "An unknown error occured"},
    {0, "No Error", "No Error occured."},
    {1, "Error Opening Database",
     "Either the database is not open on the server or the database name is incorrect."},
    {2, "Parameter Error",
     "The web page you just accessed is not passing the proper parameters to Korrin Web."},
    {3, "Unknown User Name or Password",
     "The user name or password you entered is not valid for the specified database."},
    {4, "Unknown User Name or Password",
     "The user name or password you entered is not valid for the specified database."},
    {5, "Security Error", "You do not have sufficient security clearance to perform this function."},
    {6, "Database Error", "The specified record does not exist in the database."},
    {7, "Login Error",
     "The specified user is already logged in on another browser or Korrin client."},
    {8, "Server Error",
     "Cannot connect to Korrin Web server. Either the server is down or the connection "
     "parameters are not valid."},
    {9, "Network Error",
     "An error occured while transferring information between the web server plug-in and Korrin "
     "Web server."},
    {10, "Parameter Error",
     "The web page you just accessed is passing invalid parameters to Korrin Web."},
    {11, "Database Error", "An error occured while accessing the database."},
    {13, "Missing Web Page",
     "A web page is missing. Please verify your configuration has all Korrin web pages installed."},
    {14, "Unsupported Command", "A comment specified on a web page is not supported at this time."},
    {15, "Error", "An error occured."},
    {16, "Not Logged In",
     "Cannot complete the request. You are not logged into the database. If you were logged in, "
     "it is possible your connection timed out."},
};

// Scans the table by code, not by position, so entries may have gaps: 12 has none and gives
// nullptr. Callers must test for that before using the entry.
const ErrorEntry* FindError(int code) {
    for (const ErrorEntry& entry : kErrors) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

}  // namespace

std::string ErrorTitle(int code) {
    const ErrorEntry* entry = FindError(code);
    return entry != nullptr ? entry->title : "Unknown Error";
}

// The fallback carries the number, which the fallback title does not: code 12 gives "Unknown error
// 12 occured."
std::string ErrorText(int code) {
    const ErrorEntry* entry = FindError(code);
    if (entry != nullptr) return entry->text;
    return "Unknown error " + std::to_string(code) + " occured.";
}

std::string ErrorReturnButton(int code, const std::string& formsDirectory,
                              const std::string& htmlDirectory) {
    // Escaped once here because it goes into both the link and the image path of the button.
    const std::string folder = PageText(htmlDirectory);
    if (code == 3 || code == 4 || code == 16) {
        // The file name is appended directly, so formsDirectory must already end with its
        // separator. The directory is only probed on disk; the link itself is built from
        // htmlDirectory.
        const char* loginPage = FileExists(formsDirectory + "login.asp") ? "login.asp" : "login.htm";
        return "<A HREF=\"/" + folder + "/" + loginPage + "\"><IMG SRC=\"/" + folder +
               "/images/btn_ok_e.gif\" border=0 NAME=\"OK\"></A>";
    }
    return "<A HREF=\"javascript:history.back()\"><IMG SRC=\"/" + folder +
           "/images/btn_ok_e.gif\" border=0 NAME=\"OK\"></A>";
}

void CGatewayApp::BuildErrorPage(GatewayRequest& request, int code, std::string_view message) {
    const std::string path = request.formsDirectory + "knweb_errormsg.htm";
    std::string text;
    CPageTemplate page;
    if (!ReadWholeFile(path, text) || page.LoadText(text) != CPageTemplate::kDone) {
        // Without its template the page is this one sentence, with no title or button. It is set
        // directly, since building another error page would need the same template.
        request.page = PageText("Could not find page to return: " + path, kMessageLimit);
        return;
    }
    // The message goes in first; being escaped, whatever placeholder text it holds stays text.
    if (!message.empty()) page.ReplaceAll("%EMSG%", PageText(message, kMessageLimit));
    page.ReplaceAll("%BUTN%", ErrorReturnButton(code, request.formsDirectory, request.htmlDirectory));
    page.ReplaceAll("%TITL%", PageText(ErrorTitle(code)));
    // Only a call without a message still has %EMSG% to fill; otherwise the caller's words have
    // already taken the place of the table's text.
    if (message.empty()) page.ReplaceAll("%EMSG%", PageText(ErrorText(code)));
    request.page = page.DetachBuffer();
}
