/*
 * Answers one web request for each call of Run: the response header goes out first, then the query
 * string or body is read, split into form variables, and its command passed to a member function
 * that leaves an HTML page behind. A GatewayRequest carries everything between the steps:
 * settings, variables, chosen port, message and page. The order matters, because the main settings
 * supply a default port, the form variables may replace it, and the port then selects a second
 * group of settings. Failures are mostly turned into error pages, with a bare built-in page when
 * no other page was set.
 */
#include "gateway/GatewayApp.h"

#include <cstdio>
#include <ctime>
#include <new>

#include "core/containers/Numbers.h"
#include "gateway/PageTemplate.h"
#include "platform/KeyStore.h"
#include "platform/Utf8.h"
#include "wire/WireProtocol.h"

// The order is part of the contract: LookupCommand answers a name's position plus one, and
// HandlerFor casts that number to a wire command code. "Login" at position 0 is therefore code 1
// and "Defects" at position 2 is code 3. A name inserted or moved here without the same change in
// the codes sends every later command to the wrong handler.
const std::array<const char*, kCommandCount> CommandTable = {
    "Login", "LoadAddDefect", "Defects", "LoadEditDefect", "GotoDefect", "DefectStatus",
    "UseFilter", "AddDefect", "Logout", "DefectIDToRecordID", "ContEditDefect", "SaveEditDefect",
    "CancelEditDefect", "UpdateDefect", "AddReportedBy", "RemoveReportedBy", "EditDefectAction",
    "DeleteDefectAction", "SaveDefectAction", "AddDefectAction", "LoadEditColHead",
    "SaveColumnHeadings", "DefectListAction", "LoadViewDefect", "ConfirmDeleteDefect",
    "SortOnColumn", "Customers", "Users", "RecordList", "UserListAction", "LoadAddUser",
    "LoadEditUser", "ContEditUser", "SaveEditUser", "CancelEditUser", "ConfirmDeleteUser",
    "LoadViewUser", "UpdateRecord", "AddUser", "CustomerListAction", "LoadAddCust", "LoadEditCust",
    "ContEditCust", "SaveEditCust", "CancelEditCust", "ConfirmDeleteCust", "LoadViewCust",
    "UpdateCust", "AddCust", "ConfigListAction", "LoadAddConfig", "LoadEditConfig",
    "ContEditConfig", "SaveEditConfig", "CancelEditConfig", "ConfirmDeleteConfig",
    "LoadViewConfig", "UpdateConfig", "AddConfig", "ToDoListAction", "LoadAddToDo", "LoadEditToDo",
    "ContEditToDo", "SaveEditToDo", "CancelEditToDo", "ConfirmDeleteToDo", "LoadViewToDo",
    "UpdateToDo", "AddToDo", "GroupListAction", "LoadAddGroup", "LoadEditGroup", "ContEditGroup",
    "SaveEditGroup", "CancelEditGroup", "ConfirmDeleteGroup", "LoadViewGroup", "UpdateGroup",
    "AddGroup", "FilterListAction", "LoadAddFilter", "LoadEditFilter", "ContEditFilter",
    "SaveEditFilter", "CancelEditFilter", "ConfirmDeleteFilter", "LoadViewFilter", "UpdateFilter",
    "AddFilter", "ReportListAction", "LoadAddReport", "LoadEditReport", "ContEditReport",
    "SaveEditReport", "CancelEditReport", "ConfirmDeleteReport", "LoadViewReport", "UpdateReport",
    "AddReport", "NewReportType", "Workbook", "LoginUser", "ConfirmDelete", "ConfirmMerge",
    "LoadRenumberDefects", "LoadFind", "NumberDefects", "RenumberDefects", "FindDefects",
    "MergeDefects", "RunReport", "ReportBug", "LoadEditPrefs", "SaveEditPrefs", "CancelEditPrefs",
    "RunReport2",
};

namespace {

using Code = wire::WireCommandCode;

constexpr int Index(Code code) { return static_cast<int>(code); }

// Only A to Z change, whatever the locale; bytes above 127 pass through, so UTF-8 text stays
// intact.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Text with an embedded NUL is compared in full, since the lengths are taken from the views.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// A digit's value as a form's "%XX" gives it: letters of either case count from 10, and other
// characters are taken as they come rather than refused.
int HexDigitValue(char c) {
    const auto code = static_cast<unsigned char>(c);
    // Clearing bit 0x20 folds lower case onto upper case: 'a' is 97, becomes 65, and less 55 gives
    // 10. Letters past F simply go on counting, so 'z' gives 35.
    if (code >= 'A' && code <= 127) return (code & ~0x20) - 55;
    return code - 48;
}

// For "%4a" the digits are 4 and 10, giving 74, the letter J. The mask is needed because unchecked
// characters can give a sum below 0 or above 255: "%zz" makes 16 * 35 + 35 = 595, which is kept as
// 83.
char HexPairToChar(char high, char low) {
    return static_cast<char>((16 * HexDigitValue(high) + HexDigitValue(low)) & 0xFF);
}

// "+" as a blank, then every "%" with two characters after it as one byte.
std::string DecodeToken(std::string_view token) {
    std::string out;
    out.reserve(token.size());
    for (size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        // Both characters must lie inside the token. "%41" passes with i = 0, since 2 < 3, while
        // "%4" at the end is copied as it stands.
        if (c == '%' && i + 2 < token.size()) {
            out += HexPairToChar(token[i + 1], token[i + 2]);
            i += 2;
        } else {
            out += c == '+' ? ' ' : c;
        }
    }
    return out;
}

// Without a NUL, find answers npos and substr takes the whole text. The result is a copy, so it
// may outlive the buffer the view points into.
std::string UpToNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

constexpr const char* kEmptyCommandPage =
    "<html><head><title>Welcome to Korrin</title></head>\n<body>Your command was empty<br></body>"
    "</html>\r\n";

// A CONTENT_LENGTH: an unsigned decimal number. Missing, empty or not all digits reads as 0;
// tooLarge tells a number above the limit, however many digits it has.
uint64_t ParseContentLength(const std::optional<std::string>& text, uint64_t limit, bool& tooLarge) {
    tooLarge = false;
    if (!text || text->empty()) return 0;
    uint64_t value = 0;
    for (const char c : *text) {
        // The scan goes on after the limit is passed, so a stray character anywhere still makes
        // the whole text malformed. With a limit of 100, "1234" is too large, but "123x" gives 0
        // with tooLarge cleared again.
        if (c < '0' || c > '9') {
            tooLarge = false;
            return 0;
        }
        // Adding stops at the first value above the limit, which keeps a very long row of digits
        // from wrapping round to a small, acceptable number.
        if (!tooLarge) {
            value = value * 10 + static_cast<uint64_t>(c - '0');
            if (value > limit) tooLarge = true;
        }
    }
    return tooLarge ? 0 : value;
}

// A text value of the key store, as a buffer of size bytes would take it (the value with its
// terminator must fit). Answers the store's code.
int QueryText(const platform::KeyStore& store, const platform::KeyStore::Key& key,
              const std::string& name, size_t size, std::string& out) {
    std::string buffer(size, '\0');
    // Goes in as the capacity and is then used as the length of the value. UpToNul drops the
    // stored terminator and whatever follows it. On a failure out keeps its old content, which
    // lets callers hold on to a default.
    uint32_t length = static_cast<uint32_t>(size);
    const int result = store.QueryValue(key, name, nullptr, buffer.data(), &length);
    if (result != platform::keystore::kOk) return result;
    out = UpToNul(std::string_view(buffer.data(), length));
    return result;
}

// An environment variable set to an empty text counts as not set, so the default path is used for
// both.
platform::KeyStore StoreOf(const CgiContext& context) {
    std::optional<std::string> path = context.GetEnvironment("KORRIN_REGISTRY");
    if (!path || path->empty()) return platform::KeyStore(platform::KeyStore::DefaultPath());
    return platform::KeyStore(*path);
}

// For failures that do not end the request: the text is kept on the request and processing goes
// on. A later call replaces the earlier message, so only the last one remains.
void NoteFailure(GatewayRequest& request, std::string message) {
    request.message = std::string(platform::CutAtCharBoundary(message, CGatewayApp::kMessageLimit));
    LogMessage(request.message, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Small helpers

uint32_t ParseCookieText(std::string_view text) {
    // Eight hex digits fill exactly 32 bits, so the shifts below cannot lose any. Empty, longer or
    // malformed text gives 0, which a caller cannot tell from a cookie written as "0".
    if (text.empty() || text.size() > 8) return 0;
    uint32_t value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return 0;
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return value;
}

// Padding to eight lower-case digits gives a text that ParseCookieText reads back to the same
// number: 31 becomes "0000001f" and returns as 31.
std::string FormatCookie(uint32_t cookie) {
    char text[16];
    snprintf(text, sizeof text, "%08x", cookie);
    return text;
}

int32_t ParseDecimalText(std::string_view text) {
    int32_t value = 0;
    // ParseLong takes a C string and a view need not end in a NUL, hence the copy. The value
    // starts at 0, so that is the answer if nothing is stored in it.
    const std::string copy = UpToNul(text);
    ParseLong(copy.c_str(), &value);
    return value;
}

void FormatHttpDate(int64_t time, std::string& text) {
    // The names are spelled out here because an HTTP date is in English whatever the locale. Time
    // 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t seconds = static_cast<time_t>(time);
    struct tm fields {};
    // Fails when the year does not fit the field; the caller then receives an empty text rather
    // than a partial date.
    if (gmtime_r(&seconds, &fields) == nullptr) {
        text.clear();
        return;
    }
    char buffer[128];
    snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[fields.tm_wday % 7],
             fields.tm_mday, kMonths[fields.tm_mon % 12], fields.tm_year + 1900, fields.tm_hour,
             fields.tm_min, fields.tm_sec);
    text = buffer;
}

void LogMessage(const std::string& /*text*/, int /*level*/) {}

// A limit of 0 means no limit. The cut comes before the encoding, so it cannot split an entity
// such as "&amp;"; the limit therefore counts bytes of the original text, and the result can be
// longer. If encoding fails the answer is empty, so unencoded text never reaches a page from here.
std::string PageText(std::string_view text, size_t limit) {
    std::string out(limit > 0 ? platform::CutAtCharBoundary(text, limit) : text);
    if (!EncodeEntities(out)) out.clear();
    return out;
}

// ---------------------------------------------------------------------------------------------
// Form variables and commands

int CGatewayApp::ParseFormData(std::string_view text, FormVariables& variables) {
    // Each round takes the token before the next "&" and shortens text past it, so the loop ends
    // when nothing is left. New variables are appended in the order sent, duplicates included, and
    // entries already in the list stay.
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view token = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        // Decoding comes before the cut at "=", so an encoded "=" in a name cuts it there.
        const std::string decoded = DecodeToken(token);
        const size_t equals = decoded.find('=');
        // A token without "=" ends the parsing, and the variables found before it are kept.
        // "a=1&b&c=2" yields only a.
        if (equals == std::string::npos) break;
        const std::string_view whole(decoded);
        // Only the first "=" separates, so "a%3Db=c" decodes to "a=b=c" and gives the name "a"
        // with the value "b=c".
        variables.push_back({UpToNul(whole.substr(0, equals)), UpToNul(whole.substr(equals + 1))});
    }
    return 1;
}

// Answers 1 for found and 0 for not found, but the two modes treat empty values differently. With
// firstOnly, the first match counts even if its value is empty. Otherwise all matches are joined
// with commas, "id=3&id=7" giving "3,7", and an empty result counts as not found.
int CGatewayApp::GetFormVariable(const FormVariables& variables, std::string_view name,
                                 std::string& buffer, bool firstOnly) {
    buffer.clear();
    bool found = false;
    for (const CFormVariable& variable : variables) {
        if (!EqualNoCase(variable.name, name)) continue;
        if (firstOnly) {
            buffer = variable.value;
            return 1;
        }
        // Tests found rather than the buffer, so an empty first value still gets its comma: two
        // empty values make ",", which counts as found.
        if (found) buffer += ',';
        buffer += variable.value;
        found = true;
    }
    return buffer.empty() ? 0 : 1;
}

// Null means the name is absent, as distinct from present with an empty value. The pointer leads
// into the list, so it must not be used after the list changes.
const std::string* CGatewayApp::FindFormValue(const FormVariables& variables, std::string_view name) {
    for (const CFormVariable& variable : variables) {
        if (EqualNoCase(variable.name, name)) return &variable.value;
    }
    return nullptr;
}

// Codes start at 1, which leaves 0 free to mean an unknown name.
int CGatewayApp::LookupCommand(std::string_view name) {
    for (size_t i = 0; i < CommandTable.size(); ++i) {
        if (EqualNoCase(CommandTable[i], name)) return static_cast<int>(i + 1);
    }
    return 0;
}

// Asks the same switch that Dispatch uses, so the two cannot disagree about which commands are
// allowed.
bool CGatewayApp::IsUrlCommand(int index) { return HandlerFor(index) != nullptr; }

// A command can be called from a URL only if it has a case here; a name in CommandTable is not
// enough. Index 0 and codes without a case fall to the default and give null. Several codes may
// share one handler, and Dispatch stores commandIndex before the call, so the handler can tell
// which one was asked for.
CGatewayApp::Handler CGatewayApp::HandlerFor(int index) {
    switch (static_cast<Code>(index)) {
        case Code::Login: return &CGatewayApp::HandleLogin;
        case Code::LoginUser: return &CGatewayApp::HandleLoginUser;
        case Code::GotoDefect: return &CGatewayApp::HandleGotoDefect;
        case Code::DefectStatus: return &CGatewayApp::HandleDefectStatus;
        case Code::Logout: return &CGatewayApp::HandleLogout;
        case Code::LoadEditPrefs: return &CGatewayApp::HandleLoadEditPrefs;
        case Code::SaveEditPrefs: return &CGatewayApp::HandleSaveEditPrefs;

        case Code::Defects:
        case Code::Customers:
        case Code::Users:
        case Code::RecordList:
        case Code::Workbook: return &CGatewayApp::HandleRecordList;

        case Code::LoadEditColHead: return &CGatewayApp::HandleLoadEditColHead;
        case Code::SaveColumnHeadings: return &CGatewayApp::HandleSaveColumnHeadings;
        case Code::SortOnColumn: return &CGatewayApp::HandleSortOnColumn;

        // The defect page and its continuation, defect events, bug reports, the buttons of the
        // list pages, the confirmed deletion and the defect tools.
        case Code::LoadAddDefect:
        case Code::LoadEditDefect: return &CGatewayApp::HandleLoadDefectPage;
        case Code::AddDefect: return &CGatewayApp::HandleAddDefect;
        case Code::ContEditDefect: return &CGatewayApp::HandleContEditDefect;
        case Code::SaveDefectAction: return &CGatewayApp::HandleSaveDefectAction;
        case Code::ReportBug: return &CGatewayApp::HandleReportBug;
        case Code::DefectListAction:
        case Code::UserListAction:
        case Code::CustomerListAction:
        case Code::ConfigListAction:
        case Code::ToDoListAction:
        case Code::GroupListAction:
        case Code::FilterListAction:
        case Code::ReportListAction: return &CGatewayApp::HandleListAction;
        case Code::ConfirmDelete: return &CGatewayApp::HandleConfirmDelete;
        case Code::RenumberDefects: return &CGatewayApp::HandleRenumberDefects;
        case Code::FindDefects: return &CGatewayApp::HandleFindDefects;
        case Code::MergeDefects: return &CGatewayApp::HandleMergeDefects;
        // The record edit pages of users, customers, test configurations and user groups.
        case Code::ContEditUser:
        case Code::ContEditCust:
        case Code::ContEditConfig:
        case Code::ContEditGroup: return &CGatewayApp::HandleContEditRecord;
        case Code::AddUser:
        case Code::AddCust:
        case Code::AddConfig:
        case Code::AddGroup: return &CGatewayApp::HandleAddRecord;
        // The workbook's to-do pages and the filter pages.
        case Code::ContEditToDo: return &CGatewayApp::HandleContEditToDo;
        case Code::AddToDo: return &CGatewayApp::HandleAddToDo;
        case Code::ContEditFilter: return &CGatewayApp::HandleContEditFilter;
        case Code::AddFilter: return &CGatewayApp::HandleAddFilter;
        // Reports.
        case Code::ContEditReport: return &CGatewayApp::HandleContEditReport;
        case Code::AddReport: return &CGatewayApp::HandleAddReport;
        case Code::NewReportType: return &CGatewayApp::HandleNewReportType;
        case Code::RunReport2: return &CGatewayApp::HandleRunReport2;

        default: return nullptr;
    }
}

void CGatewayApp::Dispatch(GatewayRequest& request) {
    const int index = LookupCommand(request.command);
    request.commandIndex = index;
    const Handler handler = HandlerFor(index);
    if (handler == nullptr) {
        // Wire-only names and the list actions' own codes are no URL commands.
        request.message = std::string(platform::CutAtCharBoundary(
            (index == 0 ? "Unsupported command: " : "Invalid command: ") + request.command,
            kMessageLimit));
        BuildErrorPage(request, static_cast<int>(wire::WireStatus::GatewayError), request.message);
        return;
    }
    (this->*handler)(request);
}

// ---------------------------------------------------------------------------------------------
// Settings and the port

bool CGatewayApp::ReadMainSettings(GatewayRequest& request) {
    platform::KeyStore store = StoreOf(request.context);
    platform::KeyStore::Key key;
    if (store.OpenKey(kGatewayKeyName, false, key) != platform::keystore::kOk) {
        request.message = "Error: Korrin Web ISAPI extension is not installed properly.";
        return false;
    }
    bool complete = false;
    if (QueryText(store, key, "FormsPath", 256, request.formsDirectory) != 0) {
        request.message = "Error: Korrin Web html path not found.";
    } else if (QueryText(store, key, "ServerAddress", 128, request.serverAddress) != 0) {
        request.message = "Error: Korrin Web server address not found.";
    } else {
        uint8_t bytes[2] = {0, 0};
        uint32_t size = sizeof bytes;
        // The port must be stored as exactly two bytes, low byte first: 0x90 0x1F gives 0x1F90,
        // which is 8080.
        if (store.QueryValue(key, "ServerPort", nullptr, bytes, &size) != 0 || size != 2) {
            request.message = "Error: Korrin Web server port not found.";
        } else {
            request.serverPort = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
            complete = true;
        }
    }
    // Read even when an earlier setting failed, and given a default, so gatewayUrl is filled in
    // whenever the key could be opened.
    if (QueryText(store, key, "cgi-bin", 128, request.gatewayUrl) != 0) request.gatewayUrl = "cgi-bin";
    return complete;
}

// Needs the form variables and the configured port already on the request. A cookie decides alone:
// once one is present, the database variable is not looked at.
uint16_t CGatewayApp::ChooseServerPort(const GatewayRequest& request) {
    if (const std::string* cookie = FindFormValue(request.formVariables, "cookie")) {
        // Port byte 0 is a server on a port above 255, which the configured port names.
        const uint8_t portByte = wire::SplitLoginCookie(ParseCookieText(*cookie)).portByte;
        // The value is a single byte, so a cookie can name ports 81 to 255 only; anything lower
        // means the configured port.
        return portByte > 80 ? portByte : request.serverPort;
    }
    const std::string* database = FindFormValue(request.formVariables, "database");
    if (database != nullptr && !database->empty()) {
        const int32_t port = ParseDecimalText(*database);
        // Accepts 81 to 2047, so "1500" selects port 1500, while "80" or text that reads as 0
        // falls through to the configured port.
        if (port > 80 && port < 2048) return static_cast<uint16_t>(port);
    }
    return request.serverPort;
}

// Must run after the port is chosen, because the port is part of the key name. Each setting is
// optional: a failed read is noted and the request keeps the value it had, such as the forms
// directory from the main settings.
void CGatewayApp::ReadPortSettings(GatewayRequest& request) {
    const std::string keyName = std::string(kGatewayKeyName) + "\\kncgi\\" +
                                std::to_string(request.serverPort);
    platform::KeyStore store = StoreOf(request.context);
    platform::KeyStore::Key key;
    if (const int error = store.OpenKey(keyName, false, key); error != 0) {
        NoteFailure(request, "Registry read error - " + keyName + " : " + std::to_string(error));
        return;
    }
    std::string value;
    if (const int error = QueryText(store, key, "FormsPath", 256, value); error != 0) {
        NoteFailure(request, "Registry read error - FormsPath: " + std::to_string(error));
    } else {
        request.formsDirectory = value;
    }
    if (const int error = QueryText(store, key, "Defect", 4096, value); error != 0) {
        NoteFailure(request, "Registry read error - Defect: " + std::to_string(error));
    } else {
        // "singular,plural"; runs of commas are one cut, and a missing part keeps its word.
        std::vector<std::string> parts;
        size_t at = 0;
        // For "Bug,,Bugs" the first round takes "Bug" and leaves at on the comma at 3; the second
        // skips both commas and takes "Bugs". Text after a second part is ignored, and a value of
        // commas only gives no parts.
        while (parts.size() < 2 && at < value.size()) {
            const size_t start = value.find_first_not_of(',', at);
            if (start == std::string::npos) break;
            const size_t end = value.find(',', start);
            // When no comma follows, npos is passed as the count, which takes the rest of the
            // value.
            parts.emplace_back(value.substr(start, end == std::string::npos ? end : end - start));
            at = end == std::string::npos ? value.size() : end;
        }
        constexpr size_t kWordLimit = 127;
        if (!parts.empty()) request.defectWord = platform::CutAtCharBoundary(parts[0], kWordLimit);
        if (parts.size() > 1) {
            request.defectWordPlural = platform::CutAtCharBoundary(parts[1], kWordLimit);
        }
    }
    if (const int error = QueryText(store, key, "HTMLPath", 128, value); error != 0) {
        NoteFailure(request, "Registry read error - HTMLPath: " + std::to_string(error));
    } else {
        request.htmlDirectory = value;
    }
}

// ---------------------------------------------------------------------------------------------
// Pages

bool CGatewayApp::LoadPageTemplate(GatewayRequest& request, std::string_view name,
                                   CPageTemplate& page) {
    // The two parts are joined without a separator, so one of them has to supply it.
    const std::string path = request.formsDirectory + std::string(name);
    std::string text;
    if (ReadWholeFile(path, text) && page.LoadText(text) == CPageTemplate::kDone) return true;
    // An unreadable file and a template that does not load end the same way. The error page is
    // requested here, so a caller that gets false should return without building another.
    request.message = std::string(
        platform::CutAtCharBoundary("Could not find page to return: " + path, kMessageLimit));
    BuildErrorPage(request, static_cast<int>(wire::WireStatus::MissingWebPage), request.message);
    return false;
}

// Needs no template file, so it works even when the settings or the forms directory could not be
// read. The message goes through PageText because it can contain text from the request, such as an
// unknown command name.
std::string CGatewayApp::BareErrorPage(std::string_view message) {
    return "<html><head><title>Korrin Web Error</title></head>\n<body><H2>" +
           PageText(message, kMessageLimit) + "</H2><BR>\n</body></html>";
}

void CGatewayApp::SetPage(GatewayRequest& request, CPageTemplate& page) {
    // Setting request.page is what makes Run write this page instead of the bare error page.
    request.page = page.DetachBuffer();
}

// ---------------------------------------------------------------------------------------------
// Serving one request

int CGatewayApp::Run(CgiContext& context) {
    GatewayRequest request(context);

    // The header comes first, so that every outcome follows a complete one. Internet Explorer
    // keeps no page it was told expires.
    const std::optional<std::string> agent = context.GetEnvironment("HTTP_USER_AGENT");
    if (agent && agent->find("MSIE") != std::string::npos) {
        context.WriteOutput("Content-Type: text/html\r\n\r\n");
    } else {
        std::string expires;
        // The page expires 300 seconds, or five minutes, after it is sent.
        FormatHttpDate(context.GetClock().UnixNow() + 300, expires);
        context.WriteOutput("Content-Type: text/html\r\nExpires: " + expires + "\r\n\r\n");
    }

    std::string requestText;
    bool bodyTooLarge = false;
    const std::string method = context.GetEnvironment("REQUEST_METHOD").value_or("GET");
    // A missing method counts as GET. Every other method is read from the body, its length taken
    // from CONTENT_LENGTH.
    if (EqualNoCase(method, "GET")) {
        requestText = context.GetEnvironment("QUERY_STRING").value_or("");
    } else {
        const uint64_t length =
            ParseContentLength(context.GetEnvironment("CONTENT_LENGTH"), kMaxBodyBytes, bodyTooLarge);
        // Covers a missing, malformed or zero length alike. ParseContentLength also gives 0 for a
        // length above the limit, so the flag has to be tested too.
        if (length == 0 && !bodyTooLarge) {
            context.WriteOutput(kEmptyCommandPage);
            return 1;
        }
        if (!bodyTooLarge) {
            try {
                requestText.resize(length);
            } catch (const std::bad_alloc&) {
                // The header has already been written, so the response ends here with an empty
                // body.
                return 1;
            }
            // A body that ends early is taken as far as it came.
            requestText.resize(context.ReadInput(requestText.data(), length));
        }
    }

    if (!ReadMainSettings(request)) {
        BuildErrorPage(request, static_cast<int>(wire::WireStatus::GatewayError), request.message);
    } else if (bodyTooLarge) {
        BuildErrorPage(request, static_cast<int>(wire::WireStatus::InvalidParameters));
    } else {
        ParseFormData(requestText, request.formVariables);
        // The chosen port replaces the configured one on the request, and both lines below depend
        // on it.
        request.serverPort = ChooseServerPort(request);
        context.NoteServerPort(request.serverPort);
        ReadPortSettings(request);
        // With firstOnly set, "command=" counts as found; Dispatch then looks up an empty name,
        // gets 0 and reports an unsupported command.
        if (GetFormVariable(request.formVariables, "command", request.command, true) == 0) {
            request.message = "Command not found";
            BuildErrorPage(request, static_cast<int>(wire::WireStatus::GatewayError),
                           request.message);
        } else {
            Dispatch(request);
        }
    }

    if (request.page) {
        context.WriteOutput(*request.page);
    } else {
        // Reached when no step set a page; the last message noted on the request is shown,
        // whichever step left it.
        context.WriteOutput(BareErrorPage(request.message));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Pages this program does not build yet answer error page 14 ("Unsupported Command").

void CGatewayApp::HandleUnsupportedCommand(GatewayRequest& request) {
    BuildErrorPage(request, static_cast<int>(wire::WireStatus::UnsupportedCommand));
}

