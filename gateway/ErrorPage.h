// The error page: every failure a browser request meets in the gateway ends in one page, built
// from "knweb_errormsg.htm" for a status code and, where the caller has one, a message of its
// own (CGatewayApp::BuildErrorPage, GatewayApp.h). The template's placeholders: %TITL% the code's
// title, %EMSG% the message or the code's text, %BUTN% the return button. Codes 3, 4 and 16 (the
// user must log in again) return to the log-in page, every other code to the previous page.
//
// This is the only place that turns a status code into words. Everything put into the page is
// escaped, so a message that holds HTML or placeholder text shows as that text.
#pragma once

#include <string>

// The title of a status code ("Not Logged In" for 16); "Unknown Error" for a code the table
// does not know.
std::string ErrorTitle(int code);
// The explanation of a status code; "Unknown error 255 occured." for a code the table does not
// know.
std::string ErrorText(int code);
// The return button of a code, as it goes into the page: to the log-in page ("login.asp" when
// the forms directory holds one, else "login.htm") under the web folder for codes 3, 4 and 16,
// else back in the browser's history.
std::string ErrorReturnButton(int code, const std::string& formsDirectory,
                              const std::string& htmlDirectory);
