// The small pieces that the gateway's page builders and command handlers share: the numbers a
// page opens with, reading the form's variables and id lists, the tagged record of a form,
// filling a record page's tabs and reply fields, and the steps of an exchange with the request
// server. Internal to the gateway; the handlers themselves are declared in GatewayApp.h.
//
// An exchange is one connection. Every exchange starts by emptying the request's message, so
// that a failure shows its code's own text and never one left over from an earlier step:
//
//   CTcpSocket socket;
//   if (WireStatus status = RequestExchange(request, socket, wire::LoadRenumberDefectsRequest{cookie});
//       status != WireStatus::NoError)
//       return status;                        // 8, 9 or the server's own status
//   ReceiveU32(socket, nextNumber);           // the reply's fields follow on the same socket
//
// StatusExchange is the whole of an exchange whose reply is the status alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/GatewayApp.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

// A status as the code of its error page.
constexpr int StatusCode(wire::WireStatus status) { return static_cast<int>(status); }

// The row a list page asks for to show the row the server remembers for the table.
inline constexpr int32_t kRememberedRow = -1;

// How the defect page opens on a defect: its first tab and reported-by entry, no event shown,
// and the defect list after it.
inline constexpr int kFirstSubView = 1;
inline constexpr int kFirstReportedBy = 1;
inline constexpr int kNoHistory = 0;
inline constexpr int kNextCommandDefects = static_cast<int>(wire::WireCommandCode::Defects);
// The modes of the defect page and the record pages.
inline constexpr uint8_t kAddMode = wire::kDefectModeAdd;
inline constexpr uint8_t kEditMode = wire::kDefectModeEdit;
inline constexpr uint8_t kViewMode = wire::kDefectModeView;

// A page's titles by its mode: add, view, and any other mode an edit.
struct ModeTitles {
    const char* add;
    const char* view;
    const char* edit;

    const char* For(uint8_t mode) const {
        return mode == kAddMode ? add : mode == kViewMode ? view : edit;
    }
};

// The defect page's four tabs; a tab's number is its 1-based place.
inline constexpr std::array<EditPageTab, 4> kDefectPageTabs{{
    {"contedit_detail", "tab_detailnot.gif", "tab_detailsel.gif", "detailview.snip", "%DTVW%", "%DTBG%"},
    {"contedit_history", "tab_historynot.gif", "tab_historysel.gif", "historyview.snip", "%HSVW%", "%HSBG%"},
    {"contedit_workaround", "tab_wrkrndnot.gif", "tab_wrkrndsel.gif", "workaroundview.snip", "%WAVW%", "%WABG%"},
    {"contedit_notify", "tab_notifynot.gif", "tab_notifysel.gif", "notifyview.snip", "%NTVW%", "%NTBG%"},
}};

// The shade of tab by its distance from the tab shown; farther tabs take the last shade.
const char* TabShade(int tab, int shown);

// The tabs of a page with tab shown on show: that tab as a plain image, every other as an image
// input that posts "<buttonName>.x", and each tab's cell in its shade. A shown that is no tab
// leaves every tab a button.
void PutTabs(CPageTemplate& page, std::span<const EditPageTab> tabs, int shown,
             const std::string& htmlDirectory);

// The buttons at the foot of a record page and the defect page.
inline constexpr const char* kCloseButton = "<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Close>";
inline constexpr const char* kCancelButton = "<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Cancel>";
inline constexpr const char* kSaveButton = "<INPUT TYPE=SUBMIT NAME=OKBtn VALUE=Save>";

// The room of the holder's name in the record page header, its terminator counted.
inline constexpr size_t kHolderNameSize = 128;

// A record page's Load exchange up to the end of its reply's RecordPageHeader (GatewayApp.h);
// the page's fields follow on socket. Nothing, with the error page shown, when the exchange fails
// or the header breaks off (NetworkError).
std::optional<RecordPageHeader> LoadRecordPageHeader(CGatewayApp& app, GatewayRequest& request,
                                                     CTcpSocket& socket, const wire::ByteSink& load);

// The page of templateName filled by fill(page), which reads the rest of the reply and answers
// false when a field of it did not come: then error page 9 instead, never a page whose later
// fields were left empty. 1 when the page was made, else 0 (also for a template that cannot be
// read, error page 13).
template <typename Fill>
int FillReplyPage(CGatewayApp& app, GatewayRequest& request, std::string_view templateName,
                  Fill fill) {
    CPageTemplate page;
    if (!app.LoadPageTemplate(request, templateName, page)) return 0;
    if (!fill(page)) {
        app.BuildErrorPage(request, StatusCode(wire::WireStatus::NetworkError));
        return 0;
    }
    CGatewayApp::SetPage(request, page);
    return 1;
}

// The hidden variables that carry a record page from one request to the next: the record, the
// mode the page shows and its tab (a filter page's restriction). A record page has no previous or
// next buttons.
void PutRecordPagePlace(CPageTemplate& page, uint32_t recordId, uint8_t mode, int subView);

// The end of a page that leads on to the lists: the list buttons the permissions allow, the
// cookie and the gateway's URL.
void PutListLinks(const GatewayRequest& request, CPageTemplate& page, uint16_t listPermissions,
                  uint32_t cookie);

// The end of a record page and the defect page: the holder's note ("%LOCK%"), the foot buttons (a
// view shows Close alone, an edit Cancel and its save button), then PutListLinks.
void FinishRecordPage(const GatewayRequest& request, CPageTemplate& page,
                      const RecordPageHeader& header, bool viewOnly, const char* saveButton,
                      uint32_t cookie);

// A page filled from a reply read field by field, in the order the fields travel. Each Put reads
// one field and puts it in place of the first occurrence of its placeholder; false when the field
// did not come.
class ReplyPageFiller {
protected:
    ReplyPageFiller(CTcpSocket& socket, CPageTemplate& page) : socket_(socket), page_(page) {}

    // A text cut to the page's room for a reply text; with everywhere, into every occurrence.
    bool PutText(const char* placeholder, bool everywhere = false);
    // A text the reply carries whole, however long.
    bool PutWholeText(const char* placeholder);
    bool PutOptions(const char* placeholder);
    bool PutFlaggedOptions(const char* placeholder);

    CTcpSocket& socket_;
    CPageTemplate& page_;

private:
    // What read takes from the reply, into placeholder's first occurrence.
    template <typename Read>
    bool PutReceived(const char* placeholder, Read read);
};

// The message that stands in for a snippet that cannot be read at path; it also becomes the
// request's message.
std::string MissingSnippet(GatewayRequest& request, const std::string& path);
// The snippet at path, or MissingSnippet when it cannot be read.
std::string ReadSnippet(GatewayRequest& request, const std::string& path);

// "CHECKED" for a check box that is on.
inline const char* Checked(bool on) { return on ? "CHECKED" : ""; }

// A text as the request's message takes it: cut to CGatewayApp::kMessageLimit bytes at a
// character boundary.
std::string CutMessage(std::string_view text);

// The first value of a form variable; empty when there is none.
std::string FormValue(const GatewayRequest& request, std::string_view name);
// Whether the form carries the variable with a value that is not empty.
bool HasValue(const GatewayRequest& request, std::string_view name);
// Whether the form carries the variable at all, also with an empty value (a pressed button).
bool HasVariable(const GatewayRequest& request, std::string_view name);
// Whether the form carries every one of names with a value that is not empty; when one lacks, the
// error page of status is shown (MissingParameters for a form that left a field empty,
// InvalidParameters for one that is no page of this program).
bool RequireValues(CGatewayApp& app, GatewayRequest& request,
                   std::initializer_list<std::string_view> names, wire::WireStatus status);
// Whether the image button of that input name was clicked: it posts "<name>.x".
bool ImageClicked(const GatewayRequest& request, std::string_view inputName);

// The cookie of a form posted from a page that returns to the defect list, when the form carries
// every one of fields with a value and was not cancelled. A form that lacks one gets the error
// page; a cancelled one, the defect list again; both return nothing.
std::optional<uint32_t> ListFormCookie(CGatewayApp& app, GatewayRequest& request,
                                       std::initializer_list<std::string_view> fields,
                                       bool cancelled);

// What a form's tagged record does with a value longer than a field holds
// (wire::kTaggedValueLimit bytes).
enum class OverlongValue {
    Cut,     // the record's writer cuts it at a character boundary, so its length matches its bytes
    Refuse,  // no record is made: a form that cannot be sent whole sends nothing
};

// The form's values of tags as a tagged record, in the order of tags: each tag the form has, also
// with an empty value; its first value, or with joined every value joined by ",". Values go as
// the project stores texts (CR LF and a lone LF become CR) and as typed, entities included.
// Nothing when overlong is Refuse and a value is too long; refusedTag, when given, then names it.
std::optional<wire::TaggedRecord> FormTaggedRecord(const GatewayRequest& request,
                                                   std::span<const char* const> tags,
                                                   OverlongValue overlong, bool joined = false,
                                                   std::string* refusedTag = nullptr);

// The most rows a list page shows, and so the largest records-per-page a user may ask for (0
// stands for kDefaultRowsPerPage); a reply's rows beyond them are read and dropped.
inline constexpr int32_t kMaxRowsPerPage = 999;
// The most ids one selection holds: a list page's rows at most.
inline constexpr size_t kMaxSelectedIds = kMaxRowsPerPage;

// A number of 32 bits in decimal: digits only, leading zeros allowed (a list page's check box and
// the server both read "007" as 7).
bool ParseUnsigned32(std::string_view text, uint32_t& value);
// A record id in decimal: ParseUnsigned32, and never 0, which names no record. A "-" before the
// digits reads the id as the list pages write ids above 2^31 (a workbook's mirror items):
// as 32-bit signed numbers, so "-13" is 2^32 - 13.
bool ParseRecordId(std::string_view text, uint32_t& id);

// The byteLimit of a list that is sent as ids, not as its text.
inline constexpr size_t kNoByteLimit = static_cast<size_t>(-1);
// An id list as a form carries it: record ids (ParseRecordId) between commas, empty pieces passed
// over, at least one and at most kMaxSelectedIds, the whole text shorter than byteLimit bytes.
// False for anything else, with ids then of no meaning.
bool ParseIdList(std::string_view text, size_t byteLimit, std::vector<uint32_t>& ids);

// The name of the command of that index (CommandTable) as a page names the next command it
// posts; empty for an index that names none.
std::string CommandName(int index);

// Record ids as a form or a page carries them: decimal, between commas ("5,9,12").
std::string JoinIds(const std::vector<uint32_t>& ids);

// The message of a list button pressed with no row checked; button as in "the delete button".
std::string NoRowsChecked(std::string_view button);

// ASCII letters made lower case; the defect word as messages use it inside a sentence.
std::string LowerCase(std::string text);

// The first step of an exchange: the message emptied, the connection made. NoError, or
// ServerUnreachable.
wire::WireStatus OpenExchange(GatewayRequest& request, CTcpSocket& socket);

// Sends what was written. The result is not looked at: a broken connection shows at the next
// receive, as a reply that does not come.
void SendBytes(CTcpSocket& socket, const wire::ByteSink& sink);

// One exchange up to its status: opens the connection (OpenExchange), sends the request's bytes
// and answers the status byte, NetworkError when it does not come. The socket stays open for
// the reply's fields.
wire::WireStatus Exchange(GatewayRequest& request, CTcpSocket& socket, const wire::ByteSink& sink);

// An exchange of a request's fields (wire::WriteRequest) up to its status, as Exchange.
template <typename Request>
wire::WireStatus RequestExchange(GatewayRequest& request, CTcpSocket& socket,
                                 const Request& fields) {
    wire::ByteSink sink;
    wire::WriteRequest(sink, fields);
    return Exchange(request, socket, sink);
}

// Whether an exchange failed; a failure shows the error page of its status. With refusedMessage,
// a refusal of the sent fields (InvalidParameters) shows that message instead of the code's text
// and leaves it as the request's message.
bool ShowFailure(CGatewayApp& app, GatewayRequest& request, wire::WireStatus status,
                 const char* refusedMessage = nullptr);

// An exchange as RequestExchange whose refusal, or a server out of reach, is shown on the error
// page; true when the reply's fields follow on socket.
template <typename Request>
bool PageExchange(CGatewayApp& app, GatewayRequest& request, CTcpSocket& socket,
                  const Request& fields) {
    return !ShowFailure(app, request, RequestExchange(request, socket, fields));
}

// The opening of a request on one record: the code, the cookie, the record id and the mode. The
// Load, Save and Cancel commands of the record pages, to-do tasks and filters are this alone.
wire::ByteSink RecordRequest(wire::WireCommandCode code, uint32_t cookie, uint32_t recordId,
                             uint8_t mode);

// An exchange of a RecordRequest answered by the status alone.
wire::WireStatus RecordExchange(GatewayRequest& request, wire::WireCommandCode code,
                                uint32_t cookie, uint32_t recordId, uint8_t mode);

// The fields every posted record page carries (the record pages, to-do tasks and filters).
struct PostedRecordPage {
    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint8_t mode = 0;
    int subView = 0;
};

// The form page an update names: the posted "subview" in decimal, 0 when the form has none.
uint16_t PostedFormPage(const GatewayRequest& request);

// The posted page's fields; nothing, with the error page shown, when one of them is missing or
// empty: such a form is no page of this program (InvalidParameters).
std::optional<PostedRecordPage> ReadPostedRecordPage(CGatewayApp& app, GatewayRequest& request);

// The end of a posted record page's Save or Cancel: the exchange of code, then the table's list
// page; after a page in add mode, addPage instead when one is given (a Save of a new record shows
// a fresh page, so that the next record can be entered at once). A failure shows its error page
// (ShowFailure, with refusedMessage).
void EndRecordEdit(CGatewayApp& app, GatewayRequest& request, wire::WireCommandCode code,
                   const PostedRecordPage& posted, uint32_t tableCode,
                   const std::function<void()>& addPage = {}, const char* refusedMessage = nullptr);

// The session cookie of a form that names its session ("cookie", also empty). Without one there
// is nothing to ask the server: nothing, with the error page shown (MissingParameters).
std::optional<uint32_t> FormCookie(CGatewayApp& app, GatewayRequest& request);

// The page after an add, whose reply carries nothing more: the add template with only its title,
// the request's cookie and the links filled.
void ShowAddedPage(CGatewayApp& app, GatewayRequest& request, std::string_view templateName,
                   std::string_view title, uint32_t cookie);

// An exchange whose reply is the status alone.
template <typename Request>
wire::WireStatus StatusExchange(GatewayRequest& request, const Request& fields) {
    CTcpSocket socket;
    return RequestExchange(request, socket, fields);
}

// The reply of GetListPermissions, which is the mask alone without a status byte in front: two
// bytes are the mask. A server that refuses the request sends its status byte alone, so one
// byte and then the end is that status; nothing at all, or a lone 0, is a reply that did not
// come (NetworkError). The mask is 0 unless the answer is NoError.
wire::WireStatus ReceiveListPermissions(CTcpSocket& socket, uint16_t& mask);

// The session's ListPermissionMask, asked for on its own connection (OpenExchange, then
// GetListPermissions and ReceiveListPermissions).
wire::WireStatus FetchListPermissions(GatewayRequest& request, uint32_t cookie, uint16_t& mask);
