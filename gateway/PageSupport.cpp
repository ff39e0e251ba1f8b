/*
 * Reads posted form text into checked values, carries requests to the server over a socket, and
 * fills page templates from the replies. Exchange connects, sends and returns the status, after
 * which the reply's fields are read from that same socket in the order they travel. Two kinds of
 * helper work here: those that return a status leave the page to ShowFailure, while those given
 * the app build the error page themselves, so their caller has only to stop. The request is the
 * shared state: its form variables are the input, and its message is emptied by OpenExchange and
 * refilled on some failures.
 */
#include "gateway/PageSupport.h"

#include <algorithm>
#include <cstdlib>

#include "core/containers/LineEnds.h"
#include "gateway/FieldCodecs.h"
#include "platform/Utf8.h"
#include "wire/RecordEditMessages.h"
#include "wire/SessionMessages.h"

std::string CutMessage(std::string_view text) {
    return std::string(platform::CutAtCharBoundary(text, CGatewayApp::kMessageLimit));
}

// A missing variable and an empty one both give an empty string; HasVariable tells them apart.
std::string FormValue(const GatewayRequest& request, std::string_view name) {
    const std::string* value = CGatewayApp::FindFormValue(request.formVariables, name);
    return value != nullptr ? *value : std::string();
}

bool HasValue(const GatewayRequest& request, std::string_view name) {
    const std::string* value = CGatewayApp::FindFormValue(request.formVariables, name);
    return value != nullptr && !value->empty();
}

bool HasVariable(const GatewayRequest& request, std::string_view name) {
    return CGatewayApp::FindFormValue(request.formVariables, name) != nullptr;
}

bool RequireValues(CGatewayApp& app, GatewayRequest& request,
                   std::initializer_list<std::string_view> names, wire::WireStatus status) {
    // Stops at the first name that lacks a value, so a single error page is built however many are
    // missing. That page is already in place when this returns false.
    for (const std::string_view name : names) {
        if (!HasValue(request, name)) {
            app.BuildErrorPage(request, StatusCode(status));
            return false;
        }
    }
    return true;
}

bool ImageClicked(const GatewayRequest& request, std::string_view inputName) {
    // The value is not looked at, so a click at column 0 counts like any other.
    return HasVariable(request, std::string(inputName) + ".x");
}

std::optional<uint32_t> ListFormCookie(CGatewayApp& app, GatewayRequest& request,
                                       std::initializer_list<std::string_view> fields,
                                       bool cancelled) {
    // The fields are checked before cancelled is looked at, so a cancelled form that lacks one
    // gets the error page and not the list. The cookie itself is required only when the caller
    // names it in fields.
    if (!RequireValues(app, request, fields, wire::WireStatus::MissingParameters)) return std::nullopt;
    const uint32_t cookie = ParseCookieText(FormValue(request, "cookie"));
    if (cancelled) {
        app.BuildDefectListPage(request, cookie, kRememberedRow);
        return std::nullopt;
    }
    return cookie;
}

std::optional<wire::TaggedRecord> FormTaggedRecord(const GatewayRequest& request,
                                                   std::span<const char* const> tags,
                                                   OverlongValue overlong, bool joined,
                                                   std::string* refusedTag) {
    wire::TaggedRecord record;
    for (const char* tag : tags) {
        const std::string* first = CGatewayApp::FindFormValue(request.formVariables, tag);
        // An absent tag adds no field, while a tag with an empty value adds an empty one. The
        // record can therefore hold fewer fields than there are tags, down to none.
        if (first == nullptr) continue;
        std::string value;
        if (joined) {
            CGatewayApp::GetFormVariable(request.formVariables, tag, value, false);
        } else {
            value = *first;
        }
        // Must come before the length test, because the limit applies to the converted text. A
        // value three bytes over the limit with five CR LF pairs shrinks to two bytes under it and
        // is accepted.
        ConvertLineEndsToCR(value);
        // With Cut the overlong value passes on at full length; the shortening happens when the
        // record is written.
        if (overlong == OverlongValue::Refuse && value.size() > wire::kTaggedValueLimit) {
            if (refusedTag != nullptr) *refusedTag = tag;
            return std::nullopt;
        }
        record.fields.push_back({wire::WireFourCharCode(tag), std::move(value)});
    }
    return record;
}

// On failure value keeps what it held before.
bool ParseUnsigned32(std::string_view text, uint32_t& value) {
    if (text.empty()) return false;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    // Leading zeros are gone by now, so they do not count towards the ten digits of the largest
    // value, 4294967295. Ten digits reach at most 9999999999, which the 64-bit sum holds without
    // overflow, and the test after the loop then refuses 4294967296 and above.
    if (text.size() > 10) return false;
    uint64_t result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result > 0xFFFFFFFFu) return false;
    value = static_cast<uint32_t>(result);
    return true;
}

bool ParseRecordId(std::string_view text, uint32_t& id) {
    const bool negative = !text.empty() && text.front() == '-';
    // One sign at most is taken off: "--5" fails at the second "-", which is no digit, and "-"
    // alone fails as an empty number.
    if (negative) text.remove_prefix(1);
    uint32_t value = 0;
    if (!ParseUnsigned32(text, value) || value == 0) return false;
    // Only what a signed 32-bit number holds: -1 to -2^31.
    if (negative && value > 0x80000000u) return false;
    // Unsigned subtraction wraps modulo 2^32, so "-13" becomes 4294967283. The same id can also be
    // posted without a sign as "4294967283", and both spellings give one value.
    id = negative ? 0u - value : value;
    return true;
}

bool ParseIdList(std::string_view text, size_t byteLimit, std::vector<uint32_t>& ids) {
    ids.clear();
    if (text.size() >= byteLimit) return false;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        if (!piece.empty()) {
            uint32_t id = 0;
            // The count is tested only for a piece that holds an id, so commas trailing a full
            // list do no harm while one more id refuses it. "5,,9," gives 5 and 9, and repeated
            // ids are all kept.
            if (!ParseRecordId(piece, id) || ids.size() == kMaxSelectedIds) return false;
            ids.push_back(id);
        }
        // Must leave the loop before the prefix is removed: npos + 1 wraps to 0, which would
        // remove nothing and read the last piece again without end.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // Text made only of commas, or no text at all, gets here with no ids and is refused.
    return !ids.empty();
}

std::string CommandName(int index) {
    // Indexes start at 1, so 1 names the first entry and 0 names none. The test comes before the
    // cast, which would turn a negative index into a huge one.
    if (index < 1 || index > static_cast<int>(CommandTable.size())) return {};
    return CommandTable[static_cast<size_t>(index - 1)];
}

std::string JoinIds(const std::vector<uint32_t>& ids) {
    std::string text;
    for (const uint32_t id : ids) {
        if (!text.empty()) text += ',';
        // Ids are printed unsigned, so one posted as "-13" goes out as "4294967283", which
        // ParseRecordId reads back as the same id.
        text += std::to_string(id);
    }
    return text;
}

std::string NoRowsChecked(std::string_view button) {
    return "Please select one more more records by clicking the check boxes in the list before "
           "clicking the " +
           std::string(button) + " button.";
}

std::string LowerCase(std::string text) {
    for (char& c : text) {
        // Only A to Z change, whatever the locale, so the bytes of multi-byte UTF-8 characters
        // pass through intact.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

wire::WireStatus OpenExchange(GatewayRequest& request, CTcpSocket& socket) {
    request.message.clear();
    const ConnectTarget target = request.ServerTarget();
    return ConnectToServer(socket, target.host, target.port);
}

void SendBytes(CTcpSocket& socket, const wire::ByteSink& sink) {
    const std::vector<uint8_t>& bytes = sink.Bytes();
    socket.Send(bytes.data(), static_cast<int>(bytes.size()));
}

wire::WireStatus Exchange(GatewayRequest& request, CTcpSocket& socket, const wire::ByteSink& sink) {
    // Without a connection nothing is sent, and the connection's own status is returned. Reply
    // fields may be read from socket only after NoError.
    if (const wire::WireStatus failed = OpenExchange(request, socket);
        failed != wire::WireStatus::NoError) {
        return failed;
    }
    SendBytes(socket, sink);
    return ReceiveStatus(socket);
}

bool ShowFailure(CGatewayApp& app, GatewayRequest& request, wire::WireStatus status,
                 const char* refusedMessage) {
    if (status == wire::WireStatus::NoError) return false;
    // Other failures, and a refusal without a refusedMessage, take the page of the status code and
    // leave the request's message alone.
    if (refusedMessage != nullptr && status == wire::WireStatus::InvalidParameters) {
        request.message = refusedMessage;
        app.BuildErrorPage(request, StatusCode(status), request.message);
    } else {
        app.BuildErrorPage(request, StatusCode(status));
    }
    return true;
}

wire::WireStatus ReceiveListPermissions(CTcpSocket& socket, uint16_t& mask) {
    mask = 0;
    uint8_t low = 0;
    uint8_t high = 0;
    if (!ReceiveU8(socket, low)) return wire::WireStatus::NetworkError;
    if (!ReceiveU8(socket, high)) {
        // Only the missing second byte shows that the first was a status: 5 and then the end is
        // status 5, while 5 followed by 2 is the mask 0x0205.
        return low != 0 ? static_cast<wire::WireStatus>(low) : wire::WireStatus::NetworkError;
    }
    // The low byte travels first, so 0x34 then 0x02 makes 0x0234.
    mask = static_cast<uint16_t>(low | (high << 8));
    return wire::WireStatus::NoError;
}

namespace {

// Indexed by distance: entry 0 is the shown tab's own shade, and each later entry is darker.
constexpr std::array<const char*, 7> kTabShadeTable{{
    "9999CC", "9090C3", "8888BB", "7F7FB2", "7777A9", "6E6EA1", "666699",
}};

}  // namespace

const char* TabShade(int tab, int shown) {
    // Wide enough that no shown number a form carries overflows the distance.
    const int64_t distance = std::llabs(int64_t{tab} - int64_t{shown});
    const auto last = static_cast<int64_t>(kTabShadeTable.size()) - 1;
    // With tab 1 shown, tab 4 is at distance 3 and gets 7F7FB2. A shown of 40 puts tab 1 at
    // distance 39, which is held to 6, the last entry.
    return kTabShadeTable[static_cast<size_t>(std::min(distance, last))];
}

void PutTabs(CPageTemplate& page, std::span<const EditPageTab> tabs, int shown,
             const std::string& htmlDirectory) {
    for (size_t i = 0; i < tabs.size(); ++i) {
        const EditPageTab& tab = tabs[i];
        const int number = static_cast<int>(i) + 1;
        std::string html;
        if (number == shown) {
            // The slashes are added here, so htmlDirectory comes without them: "web" gives
            // "/web/images/".
            html = "<IMG SRC=\"/" + htmlDirectory + "/images/" + tab.shownImage +
                   "\" width=85 height=20 BORDER=0>";
        } else {
            // NAME is written without quotes, so a buttonName must not hold spaces. ImageClicked
            // with that same name finds the click.
            html = "<INPUT TYPE=image SRC=\"/" + htmlDirectory + "/images/" + tab.otherImage +
                   "\" width=85 height=20 NAME=" + tab.buttonName + " BORDER=0>";
        }
        page.ReplaceText(tab.buttonPlaceholder, html);
        page.ReplaceText(tab.shadePlaceholder, std::string("BGCOLOR=#") + TabShade(number, shown));
    }
}

wire::WireStatus FetchListPermissions(GatewayRequest& request, uint32_t cookie, uint16_t& mask) {
    mask = 0;
    CTcpSocket socket;
    // Exchange does not fit here: it reads a status byte first, which would swallow the low byte
    // of the mask.
    if (const wire::WireStatus failed = OpenExchange(request, socket);
        failed != wire::WireStatus::NoError) {
        return failed;
    }
    wire::ByteSink sink;
    wire::WriteRequest(sink, wire::GetListPermissionsRequest{cookie});
    SendBytes(socket, sink);
    return ReceiveListPermissions(socket, mask);
}

std::optional<RecordPageHeader> LoadRecordPageHeader(CGatewayApp& app, GatewayRequest& request,
                                                     CTcpSocket& socket, const wire::ByteSink& load) {
    if (ShowFailure(app, request, Exchange(request, socket, load))) return std::nullopt;
    RecordPageHeader header;
    uint8_t inUse = 0;
    // The reads run in the order the fields travel and stop at the first that fails. The holder is
    // read even when the record is not in use, since the page's own fields come after it on the
    // socket.
    if (!ReceiveU16(socket, header.listPermissions) || !ReceiveU8(socket, inUse) ||
        !ReceiveString16(socket, header.holder, kHolderNameSize)) {
        app.BuildErrorPage(request, StatusCode(wire::WireStatus::NetworkError));
        return std::nullopt;
    }
    header.inUse = inUse != 0;
    return header;
}

wire::ByteSink RecordRequest(wire::WireCommandCode code, uint32_t cookie, uint32_t recordId,
                             uint8_t mode) {
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(code));
    wire::RecordEditRequest{cookie, recordId, mode}.Encode(sink);
    return sink;
}

wire::WireStatus RecordExchange(GatewayRequest& request, wire::WireCommandCode code,
                                uint32_t cookie, uint32_t recordId, uint8_t mode) {
    // The socket is local, so only the status can be had from this exchange; a command whose reply
    // carries fields needs Exchange with the caller's own socket.
    CTcpSocket socket;
    return Exchange(request, socket, RecordRequest(code, cookie, recordId, mode));
}

uint16_t PostedFormPage(const GatewayRequest& request) {
    const std::string* subView = CGatewayApp::FindFormValue(request.formVariables, "subview");
    // A missing "subview" gives 0 with no error page, unlike in ReadPostedRecordPage, which
    // refuses the form.
    return subView != nullptr ? static_cast<uint16_t>(ParseDecimalText(*subView)) : 0;
}

std::optional<PostedRecordPage> ReadPostedRecordPage(CGatewayApp& app, GatewayRequest& request) {
    if (!RequireValues(app, request, {"cookie", "record", "subview", "viewmode"},
                       wire::WireStatus::InvalidParameters)) {
        return std::nullopt;
    }
    // The values are known to be present, but mode and subView are not compared with the known
    // modes and tabs here.
    PostedRecordPage posted;
    posted.cookie = ParseCookieText(FormValue(request, "cookie"));
    posted.recordId = static_cast<uint32_t>(ParseDecimalText(FormValue(request, "record")));
    posted.mode = static_cast<uint8_t>(ParseDecimalText(FormValue(request, "viewmode")));
    posted.subView = ParseDecimalText(FormValue(request, "subview"));
    return posted;
}

void EndRecordEdit(CGatewayApp& app, GatewayRequest& request, wire::WireCommandCode code,
                   const PostedRecordPage& posted, uint32_t tableCode,
                   const std::function<void()>& addPage, const char* refusedMessage) {
    const wire::WireStatus status =
        RecordExchange(request, code, posted.cookie, posted.recordId, posted.mode);
    if (ShowFailure(app, request, status, refusedMessage)) return;
    // The choice looks at the mode and addPage, not at code, so a Cancel that should return to the
    // list must leave addPage out. The exchange comes first, so either page is built only after
    // the server has accepted the command.
    if (posted.mode == kAddMode && addPage) {
        addPage();
    } else {
        app.BuildRecordListPage(request, posted.cookie, tableCode, kRememberedRow);
    }
}

std::optional<uint32_t> FormCookie(CGatewayApp& app, GatewayRequest& request) {
    const std::string* cookieText = CGatewayApp::FindFormValue(request.formVariables, "cookie");
    // Only a missing variable is refused; an empty cookie goes on to ParseCookieText, whereas
    // RequireValues would turn it away.
    if (cookieText == nullptr) {
        app.BuildErrorPage(request, StatusCode(wire::WireStatus::MissingParameters));
        return std::nullopt;
    }
    return ParseCookieText(*cookieText);
}

void ShowAddedPage(CGatewayApp& app, GatewayRequest& request, std::string_view templateName,
                   std::string_view title, uint32_t cookie) {
    CPageTemplate page;
    if (!app.LoadPageTemplate(request, templateName, page)) return;
    // The title goes in as it stands, while the URL passes through PageText, so title must already
    // be fit for HTML.
    page.ReplaceAll("%TITL%", title);
    page.ReplaceAll("%COOK%", FormatCookie(cookie));
    page.ReplaceAll("%CGIB%", PageText(request.gatewayUrl));
    CGatewayApp::SetPage(request, page);
}

void PutRecordPagePlace(CPageTemplate& page, uint32_t recordId, uint8_t mode, int subView) {
    page.ReplaceText("%RNUM%", std::to_string(recordId));
    // The byte is promoted to int, so the page gets its decimal number and not a character.
    // ReadPostedRecordPage reads it back from "viewmode".
    page.ReplaceText("%MODE%", std::to_string(mode));
    page.ReplaceText("%SUBV%", std::to_string(subView));
    // Emptied so that the placeholders themselves do not show on the page.
    page.ReplaceText("%PVBT%", "");
    page.ReplaceText("%NXBT%", "");
}

void FinishRecordPage(const GatewayRequest& request, CPageTemplate& page,
                      const RecordPageHeader& header, bool viewOnly, const char* saveButton,
                      uint32_t cookie) {
    page.ReplaceAll("%LOCK%", header.inUse ? "In use by: " + header.holder : std::string());
    // Close takes the save button's place in a view, but it posts CancelBtn just as Cancel does,
    // so a handler sees either one as a cancel.
    page.ReplaceAll("%CLBT%", viewOnly ? "" : kCancelButton);
    page.ReplaceAll("%OKBT%", viewOnly ? kCloseButton : saveButton);
    PutListLinks(request, page, header.listPermissions, cookie);
}

void PutListLinks(const GatewayRequest& request, CPageTemplate& page, uint16_t listPermissions,
                  uint32_t cookie) {
    // Goes in before the two replacements below, so a cookie or URL placeholder inside the
    // buttons' markup is filled too.
    page.ReplaceText("%LSTS%", CGatewayApp::FormatListButtons(request, listPermissions));
    page.ReplaceAll("%COOK%", FormatCookie(cookie));
    page.ReplaceAll("%CGIB%", PageText(request.gatewayUrl));
}

bool ReplyPageFiller::PutText(const char* placeholder, bool everywhere) {
    std::string text;
    // The field is taken off the socket before the page is touched, so the next read starts at the
    // next field even if the template lacks this placeholder. After false the page is unchanged
    // and the caller must stop reading.
    if (!ReceiveString16(socket_, text, kReplyTextSize)) return false;
    if (everywhere) {
        page_.ReplaceAll(placeholder, text);
    } else {
        page_.ReplaceText(placeholder, text);
    }
    return true;
}

// Read is any callable that takes the socket and a string and answers whether the field came. The
// template can be defined here because it is private and its callers are all below.
template <typename Read>
bool ReplyPageFiller::PutReceived(const char* placeholder, Read read) {
    std::string text;
    if (!read(socket_, text)) return false;
    page_.ReplaceText(placeholder, text);
    return true;
}

bool ReplyPageFiller::PutWholeText(const char* placeholder) {
    return PutReceived(placeholder, ReceiveString16Alloc);
}

bool ReplyPageFiller::PutOptions(const char* placeholder) {
    return PutReceived(placeholder, [](CTcpSocket& socket, std::string& html) {
        return ReceiveOptionList(socket, html);
    });
}

bool ReplyPageFiller::PutFlaggedOptions(const char* placeholder) {
    return PutReceived(placeholder, ReceiveFlaggedOptionList);
}

std::string MissingSnippet(GatewayRequest& request, const std::string& path) {
    // Cut before PageText, so the limit counts the plain text and the page shows exactly what the
    // message holds.
    request.message = CutMessage("Could not find subform to return: " + path);
    return PageText(request.message);
}

std::string ReadSnippet(GatewayRequest& request, const std::string& path) {
    std::string snippet;
    // The caller always gets text to put in the page; a failed read shows only in that text and in
    // the request's message.
    if (!ReadWholeFile(path, snippet)) return MissingSnippet(request, path);
    return snippet;
}
