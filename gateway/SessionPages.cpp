// The pages around a web session: logging in and the first page, logging out, the status page of
// one defect, going to a defect by its number, and the user's preferences with their saving.
//
// Each exchange is one connection: the command byte and the request's fields go out, the status
// byte and, with status 0, the reply's fields come back. A reply field that does not come ends in
// error page 9, so that no page is built from part of a reply.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageSupport.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "platform/Utf8.h"
#include "wire/ByteStream.h"
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;
using Code = wire::WireCommandCode;

// The default filter sent when the form names none.
constexpr uint32_t kNoDefaultFilter = 0xFFFFFFFF;

// The notification flags and the form variables (and placeholders) that carry them.
struct NotifyFlag {
    uint32_t bit;
    const char* variable;
    const char* placeholder;
};
constexpr NotifyFlag kNotifyFlags[] = {
    {1, "mlas", "%MLAS%"},
    {2, "mled", "%MLED%"},
    {4, "mlnd", "%MLND%"},
    {8, "mlme", "%MLME%"},
};

// An exchange whose request is the command byte and u32 fields, and whose reply is the status
// alone.
WireStatus PlainExchange(GatewayRequest& request, Code command,
                         std::initializer_list<uint32_t> fields) {
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(command));
    for (const uint32_t field : fields) sink.WriteU32(field);
    CTcpSocket socket;
    return Exchange(request, socket, sink);
}

// A records-per-page text of the preferences form: 0 to 999 in decimal digits.
bool ParseRowsPerPage(const std::string& text, uint16_t& rows) {
    if (text.empty() || text.size() > 3) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > kMaxRowsPerPage) return false;
    rows = static_cast<uint16_t>(value == 0 ? kDefaultRowsPerPage : value);
    return true;
}

// What a user types is held to what the server takes before anything is sent: a text over its
// field's limit would make the server drop the connection, and the user would read "Network
// Error" where the fault is what was typed.
//
// The longest log-in name or password a user record holds; a longer one can match nobody.
constexpr size_t kStoredLoginText = wire::kLoginNameLimit - 1;
static_assert(kStoredLoginText == wire::kLoginPasswordLimit - 1);

bool FitsALogin(std::string_view userName, std::string_view password) {
    return userName.size() <= kStoredLoginText && password.size() <= kStoredLoginText;
}

// The project named on the log-in forms: the server compares it (the status page) or not at all
// (the log-in), so a cut one can only miss, never be refused.
std::string TypedProject(std::string_view typed) {
    return std::string(platform::CutAtCharBoundary(typed, wire::kProjectNameLimit - 1));
}

constexpr const char* kPasswordTooLong = "A password holds at most 32 characters.";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Exchanges

WireStatus CGatewayApp::SendUseFilter(GatewayRequest& request, uint32_t cookie, uint32_t filterId) {
    return PlainExchange(request, Code::UseFilter, {cookie, filterId});
}

WireStatus CGatewayApp::LookupDefectRecordId(GatewayRequest& request, uint32_t cookie,
                                             uint32_t defectNumber, uint32_t& recordId) {
    recordId = 0;
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(Code::DefectIDToRecordID));
    sink.WriteU32(cookie);
    sink.WriteU32(defectNumber);
    CTcpSocket socket;
    const WireStatus status = Exchange(request, socket, sink);
    if (status != WireStatus::NoError) return status;
    if (!ReceiveU32(socket, recordId)) {
        recordId = 0;
        return WireStatus::NetworkError;
    }
    return WireStatus::NoError;
}

WireStatus CGatewayApp::Logout(GatewayRequest& request, uint32_t cookie, std::string& page) {
    page.clear();
    const WireStatus status = PlainExchange(request, Code::Logout, {cookie});
    if (status != WireStatus::NoError) return status;
    std::string text;
    CPageTemplate goodbye;
    if (!ReadWholeFile(request.formsDirectory + "knweb_goodbye.htm", text) ||
        goodbye.LoadText(text) != CPageTemplate::kDone) {
        return WireStatus::MissingWebPage;
    }
    goodbye.ReplaceAll("%CGIB%", PageText(request.gatewayUrl));
    page = goodbye.DetachBuffer();
    return WireStatus::NoError;
}

// ---------------------------------------------------------------------------------------------
// Logging in and out

void CGatewayApp::HandleLogin(GatewayRequest& request) {
    const std::string database = TypedProject(FormValue(request, "database"));
    const std::string userName = FormValue(request, "uname");
    const std::string password = FormValue(request, "pword");
    const int startAt = LookupCommand(FormValue(request, "startat"));

    // A log-in that could show no page is refused before the server is asked: logging the session
    // out again would end it for every browser that shares it.
    const auto first = static_cast<Code>(startAt);
    if (first != Code::LoadAddDefect && first != Code::Defects && first != Code::Workbook) {
        request.message = "No default action after login.";
        BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
        return;
    }
    if (!FitsALogin(userName, password)) {
        BuildErrorPage(request, StatusCode(WireStatus::UnknownUserName));
        return;
    }

    uint32_t cookie = 0;
    WireStatus status;
    {
        CTcpSocket socket;
        status = OpenExchange(request, socket);
        if (status == WireStatus::NoError) {
            const uint8_t command = static_cast<uint8_t>(Code::Login);
            socket.Send(&command, 1);
            SendString16(socket, database);
            SendString16(socket, userName);
            SendString16(socket, password);
            status = ReceiveStatus(socket);
            if (status == WireStatus::NoError && !ReceiveU32(socket, cookie)) {
                status = WireStatus::NetworkError;
            }
        }
    }
    if (status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }

    switch (first) {
        case Code::LoadAddDefect:
            BuildDefectPage(request, cookie, 0, kFirstSubView, kFirstReportedBy, kNoHistory,
                            kNextCommandDefects, kAddMode);
            break;
        case Code::Defects: BuildDefectListPage(request, cookie, 1); break;
        default: BuildRecordListPage(request, cookie, wire::kTaskTableCode, 1); break;
    }
}

void CGatewayApp::HandleLoginUser(GatewayRequest& request) {
    const std::optional<uint32_t> cookie = FormCookie(*this, request);
    if (!cookie) return;
    // The session may have ended already; the log-in page follows whatever the server says.
    std::string dropped;
    Logout(request, *cookie, dropped);

    std::string text;
    if (!ReadWholeFile(request.formsDirectory + "login.asp", text) &&
        !ReadWholeFile(request.formsDirectory + "login.htm", text)) {
        request.message =
            CutMessage("Could not find page to return: " + request.formsDirectory + "login.htm");
        BuildErrorPage(request, StatusCode(WireStatus::MissingWebPage), request.message);
        return;
    }
    CPageTemplate page;
    if (page.LoadText(text) != CPageTemplate::kDone) {
        BuildErrorPage(request, StatusCode(WireStatus::MissingWebPage));
        return;
    }
    page.ReplaceAll("%CGIB%", PageText(request.gatewayUrl));
    SetPage(request, page);
}

void CGatewayApp::HandleLogout(GatewayRequest& request) {
    if (!RequireValues(*this, request, {"cookie"}, WireStatus::MissingParameters)) return;
    std::string page;
    const WireStatus status = Logout(request, ParseCookieText(FormValue(request, "cookie")), page);
    if (status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }
    request.page = std::move(page);
}

// ---------------------------------------------------------------------------------------------
// Defects by number

void CGatewayApp::HandleGotoDefect(GatewayRequest& request) { GotoDefect(request); }

void CGatewayApp::GotoDefect(GatewayRequest& request) {
    if (!RequireValues(*this, request, {"cookie", "defectnumber"}, WireStatus::MissingParameters)) {
        return;
    }
    const uint32_t cookie = ParseCookieText(FormValue(request, "cookie"));
    const auto number = static_cast<uint32_t>(ParseDecimalText(FormValue(request, "defectnumber")));
    const std::string action = FormValue(request, "action");

    uint32_t recordId = 0;
    const WireStatus status = LookupDefectRecordId(request, cookie, number, recordId);
    if (status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }

    const int index = LookupCommand(action);
    if (static_cast<Code>(index) == Code::LoadEditDefect) {
        BuildDefectPage(request, cookie, recordId, kFirstSubView, kFirstReportedBy, kNoHistory,
                        kNextCommandDefects, kEditMode);
        return;
    }
    request.message = CutMessage(
        (index != 0 ? "Invalid command in Goto Defect: " : "Unsupported command in Goto Defect: ") +
        action);
    BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
}

void CGatewayApp::HandleDefectStatus(GatewayRequest& request) {
    // Without a defect number there is nothing to ask, so no connection is made.
    if (!RequireValues(*this, request, {"record"}, WireStatus::MissingParameters)) return;
    const std::string database = TypedProject(FormValue(request, "database"));
    const std::string userName = FormValue(request, "uname");
    const std::string password = FormValue(request, "pword");
    const auto number = static_cast<uint32_t>(ParseDecimalText(FormValue(request, "record")));
    if (!FitsALogin(userName, password)) {
        BuildErrorPage(request, StatusCode(WireStatus::UnknownUserName));
        return;
    }

    CTcpSocket socket;
    WireStatus status = OpenExchange(request, socket);
    if (status == WireStatus::NoError) {
        const uint8_t command = static_cast<uint8_t>(Code::DefectStatus);
        socket.Send(&command, 1);
        SendString16(socket, database);
        SendString16(socket, userName);
        SendString16(socket, password);
        wire::ByteSink sink;
        sink.WriteU32(number);
        SendBytes(socket, sink);
        status = ReceiveStatus(socket);
    }
    if (status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }

    CPageTemplate page;
    if (!LoadPageTemplate(request, "knweb_defectstatus.htm", page)) return;
    std::string statusText;
    std::string workaround;
    if (!ReceiveString16(socket, statusText, kReplyTextSize) ||
        !ReceiveString16(socket, workaround, kReplyTextSize)) {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return;
    }
    socket.Close();
    if (workaround.empty()) workaround = "There is no workaround defined at this time.";

    // The number as it was asked for, so that "012" shows as 12.
    page.ReplaceAll("%DNUM%", std::to_string(number));
    page.ReplaceText("%STAT%", statusText);
    page.ReplaceText("%WORK%", workaround);
    page.ReplaceAll("%CGIB%", PageText(request.gatewayUrl));
    SetPage(request, page);
}

// ---------------------------------------------------------------------------------------------
// Preferences

void CGatewayApp::HandleLoadEditPrefs(GatewayRequest& request) {
    // Without a cookie no page is made: the bare error page follows.
    if (!HasValue(request, "cookie")) return;
    BuildPreferencesPage(request, ParseCookieText(FormValue(request, "cookie")));
}

void CGatewayApp::BuildPreferencesPage(GatewayRequest& request, uint32_t cookie) {
    CPageTemplate page;
    if (!LoadPageTemplate(request, "knweb_preferences.htm", page)) return;

    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(Code::LoadEditPrefs));
    sink.WriteU32(cookie);
    CTcpSocket socket;
    if (const WireStatus status = Exchange(request, socket, sink); status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }

    uint16_t listPermissions = 0;
    std::string password;
    uint16_t rowsPerPage = 0;
    uint32_t notifyFlags = 0;
    std::string filters;
    if (!ReceiveU16(socket, listPermissions) ||
        !ReceiveString16(socket, password, kReplyTextSize) || !ReceiveU16(socket, rowsPerPage) ||
        !ReceiveU32(socket, notifyFlags) || !ReceiveOptionList(socket, filters)) {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return;
    }
    socket.Close();

    std::string buttons;
    FormatListButtons(request, listPermissions, buttons);
    page.ReplaceText("%LSTS%", buttons);
    // The password is never written into a page: the field stays empty, and saving an empty one
    // keeps the stored password.
    page.ReplaceText("%PWRD%", "");
    page.ReplaceText("%RPPG%", std::to_string(rowsPerPage));
    for (const NotifyFlag& flag : kNotifyFlags) {
        page.ReplaceText(flag.placeholder, (notifyFlags & flag.bit) != 0 ? "CHECKED" : "");
    }
    page.ReplaceText("%FILT%", filters);
    page.ReplaceAll("%COOK%", FormatCookie(cookie));
    page.ReplaceAll("%CGIB%", PageText(request.gatewayUrl));
    SetPage(request, page);
}

void CGatewayApp::HandleSaveEditPrefs(GatewayRequest& request) {
    // Left by its cancel button: nothing is saved.
    const auto opened = ListFormCookie(*this, request, {"cookie"}, !HasVariable(request, "OKBtn"));
    if (!opened) return;
    const uint32_t cookie = *opened;

    // Records per page: an empty or absent field keeps the stored value; anything but 0 to 999 is
    // refused before the server is asked.
    uint16_t rowsPerPage = wire::kKeepRowsPerPage;
    if (const std::string* rows = FindFormValue(request.formVariables, "rppg");
        rows != nullptr && !rows->empty() && !ParseRowsPerPage(*rows, rowsPerPage)) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    uint32_t notifyFlags = 0;
    for (const NotifyFlag& flag : kNotifyFlags) {
        if (FindFormValue(request.formVariables, flag.variable) != nullptr) notifyFlags |= flag.bit;
    }
    // A new password longer than a user record keeps is refused, not cut: the user would not
    // know the password the record kept.
    const std::string newPassword = FormValue(request, "pwrd");
    if (newPassword.size() > kStoredLoginText) {
        request.message = kPasswordTooLong;
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters), request.message);
        return;
    }
    const std::string* filter = FindFormValue(request.formVariables, "filt");
    const uint32_t defaultFilter =
        filter == nullptr ? kNoDefaultFilter : static_cast<uint32_t>(ParseDecimalText(*filter));

    CTcpSocket socket;
    WireStatus status = OpenExchange(request, socket);
    if (status == WireStatus::NoError) {
        wire::ByteSink head;
        head.WriteU8(static_cast<uint8_t>(Code::SaveEditPrefs));
        head.WriteU32(cookie);
        SendBytes(socket, head);
        // An empty password keeps the stored one.
        SendString16(socket, newPassword);
        wire::ByteSink tail;
        tail.WriteU16(rowsPerPage);
        tail.WriteU32(notifyFlags);
        tail.WriteU32(defaultFilter);
        SendBytes(socket, tail);
        status = ReceiveStatus(socket);
    }
    socket.Close();
    if (status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }
    BuildDefectListPage(request, cookie, kRememberedRow);
}
