// The defect page: one defect on one of its four tabs, filled from one LoadEditDefect exchange.
//
// The reply is read field by field while the template is filled, in the order the fields travel.
// A field that does not come makes error page 9 and never a page: a page whose later fields were
// left empty would look whole, and posting it back would blank the defect's workaround, entries or
// notification list.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/ActionButtons.h"
#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageSupport.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;
using Code = wire::WireCommandCode;

constexpr const char* kDefectPageTemplate = "knweb_editdefect.htm";

std::string Decimal(int64_t value) { return std::to_string(value); }

// The fields of the reply after the record page header, read as the page is filled.
class DefectPageFiller : ReplyPageFiller {
public:
    struct Settings {
        uint32_t cookie;
        uint32_t recordId;
        int subView;
        int reportedBy;
        int historyNumber;
        int nextCommand;
        uint8_t mode;  // the mode the page shows: a defect in use shows as a view
        RecordPageHeader header;
    };

    DefectPageFiller(GatewayRequest& request, CTcpSocket& socket, CPageTemplate& page,
                     const Settings& settings)
        : ReplyPageFiller(socket, page),
          request_(request),
          s_(settings),
          viewOnly_(settings.mode == wire::kDefectModeView),
          url_(PageText(request.gatewayUrl)),
          htmlDirectory_(PageText(request.htmlDirectory)),
          word_(PageText(request.defectWord)) {}

    // Fills the page; false when a field of the reply did not come.
    bool Fill();

private:
    void PutView();
    bool PutReportedBy();
    bool PutHistory();
    bool PutShownEvent();

    GatewayRequest& request_;
    const Settings& s_;
    const bool viewOnly_;
    const std::string url_;
    const std::string htmlDirectory_;
    const std::string word_;
};

bool DefectPageFiller::Fill() {
    std::string title;
    switch (s_.mode) {
        case wire::kDefectModeAdd: title = "Add " + word_; break;
        case wire::kDefectModeView: title = "View " + word_ + " #%DNUM%"; break;
        default: title = "Edit " + word_ + " #%DNUM%"; break;
    }
    page_.ReplaceAll("%TITL%", title);

    std::string number;
    if (!ReceiveString16(socket_, number, kReplyTextSize)) return false;
    page_.ReplaceAll("%DNUM%", number);

    if (!PutText("%SUMM%") || !PutText("%STAT%") || !PutOptions("%DSPO%") ||
        !PutOptions("%ENTB%") || !PutText("%ENTD%") || !PutText("%REFR%")) {
        return false;
    }
    for (const char* list : {"%TYPE%", "%PRIO%", "%PROD%", "%COMP%", "%SEVR%"}) {
        if (!PutOptions(list)) return false;
    }

    PutTabs(page_, kDefectPageTabs, s_.subView, htmlDirectory_);

    page_.ReplaceText("%RNUM%", Decimal(static_cast<int32_t>(s_.recordId)));
    page_.ReplaceText("%RIDX%", Decimal(s_.reportedBy));
    page_.ReplaceText("%HIDX%", Decimal(s_.historyNumber));
    page_.ReplaceText("%MODE%", Decimal(s_.mode));
    page_.ReplaceText("%SUBV%", Decimal(s_.subView));

    page_.ReplaceText("%PVBT%", "");
    page_.ReplaceText("%NXBT%", "");
    uint16_t eventButtons = 0;
    if (!ReceiveU16(socket_, eventButtons)) return false;
    // The first "%CLBT%" is the close event's button; the later ones are filled with the Cancel
    // button below.
    for (const ActionButton& button : kDefectEventButtons) {
        page_.ReplaceText(button.placeholder,
                          viewOnly_ ? std::string() : FormatButton(button, eventButtons, htmlDirectory_));
    }

    PutView();
    if (!PutReportedBy() || !PutHistory()) return false;
    if (!PutWholeText("%WORK%") || !PutFlaggedOptions("%AVAL%") || !PutFlaggedOptions("%NTFY%")) {
        return false;
    }

    page_.ReplaceText("%NEXT%", CommandName(s_.nextCommand));

    FinishRecordPage(request_, page_, s_.header, viewOnly_, kSaveButton, s_.cookie);
    return true;
}

void DefectPageFiller::PutView() {
    // A sub-view that is no tab has no snippet: the path names none.
    const bool isTab = s_.subView >= 1 && s_.subView <= static_cast<int>(kDefectPageTabs.size());
    const std::string path =
        request_.formsDirectory +
        (isTab ? kDefectPageTabs[static_cast<size_t>(s_.subView - 1)].snippet : "");
    page_.ReplaceText("%VIEW%",
                      isTab ? ReadSnippet(request_, path) : MissingSnippet(request_, path));
}

bool DefectPageFiller::PutReportedBy() {
    uint32_t count = 0;
    if (!ReceiveU32(socket_, count)) return false;
    page_.ReplaceText("%NUMR%", Decimal(static_cast<int32_t>(count)));
    std::string options, line;
    for (uint32_t entry = 1; entry <= count && entry != 0; ++entry) {
        if (!ReceiveString16(socket_, line, kReplyTextSize)) return false;
        options += "<option value=" + Decimal(static_cast<int32_t>(entry)) +
                   (static_cast<int64_t>(entry) == s_.reportedBy ? " selected>" : ">") + line +
                   "</option>\r";
    }
    page_.ReplaceText("%RPBL%", options);

    if (viewOnly_) {
        page_.ReplaceText("%ADDB%", "");
        page_.ReplaceText("%RMVB%", "");
    } else {
        page_.ReplaceText("%ADDB%", "<INPUT TYPE=IMAGE SRC=\"/" + htmlDirectory_ +
                                        "/images/newsmallbtn.gif\" NAME=contedit_newreport BORDER=0>");
        page_.ReplaceText("%RMVB%", "<INPUT TYPE=IMAGE SRC=\"/" + htmlDirectory_ +
                                        "/images/removesmallbtn.gif\" NAME=contedit_removereport BORDER=0>");
    }

    // The reply carries an entry's details only for an entry it lists: none for entry 0, and none
    // for a defect without entries, which a workbook item still opens on its first entry.
    if (s_.reportedBy < 1 || static_cast<uint32_t>(s_.reportedBy) > count) return true;
    return PutOptions("%FNDB%") && PutText("%FNDD%") && PutText("%FNDV%") &&
           PutWholeText("%DESC%") && PutOptions("%REPR%") && PutWholeText("%STEP%") &&
           PutOptions("%TCFG%") && PutWholeText("%HWSW%");
}

bool DefectPageFiller::PutHistory() {
    uint32_t count = 0;
    if (!ReceiveU32(socket_, count)) return false;
    page_.ReplaceText("%NUMH%", Decimal(static_cast<int32_t>(count)));
    const std::string cookie = FormatCookie(s_.cookie);
    std::string lines, line;
    for (uint32_t event = 1; event <= count && event != 0; ++event) {
        if (!ReceiveString16(socket_, line, kReplyTextSize)) return false;
        lines += "&nbsp;&nbsp;&nbsp;&nbsp;";
        if (static_cast<int64_t>(event) == s_.historyNumber) {
            lines += line + "<BR>";
            continue;
        }
        lines += "<A HREF=\"" + url_ + "?command=LoadEditDefect&record=" +
                 Decimal(static_cast<int32_t>(s_.recordId)) + "&subview=" + Decimal(s_.subView) +
                 "&reportedby=" + Decimal(s_.reportedBy) +
                 "&history=" + Decimal(static_cast<int32_t>(event)) + "&cookie=" + cookie +
                 "&viewmode=" + Decimal(s_.mode) + "\">" + line + "</A><BR>";
    }
    page_.ReplaceText("%HISL%", lines);

    if (s_.historyNumber == 0) {
        page_.ReplaceText("%HISD%", "");
        page_.ReplaceText("%HCMD%", "");
        return true;
    }
    return PutShownEvent();
}

bool DefectPageFiller::PutShownEvent() {
    uint16_t eventType = 0;
    if (!ReceiveU16(socket_, eventType)) return false;
    // Without its kind the event's fields cannot be told apart, so the rest of the reply cannot be
    // read in step.
    const DefectEventKind* kind = FindDefectEventKind(eventType);
    if (kind == nullptr) return false;

    const std::string path = request_.formsDirectory + kind->viewSnippet;
    std::string snippet;
    const bool found = ReadWholeFile(path, snippet);
    if (!found) snippet.clear();
    // Without the snippet the event's fields are read all the same, so that the workaround and
    // the lists after them are read in step.
    CPageTemplate view;
    view.LoadText(snippet);
    if (!CGatewayApp::FillDefectEventView(socket_, view, eventType, true)) return false;
    if (!found) {
        page_.ReplaceText("%HISD%", MissingSnippet(request_, path));
        return true;
    }
    page_.ReplaceText("%HISD%", view.DetachBuffer());
    if (viewOnly_) {
        page_.ReplaceText("%HCMD%", "<BR>");
    } else {
        page_.ReplaceText("%HCMD%",
                          std::string("<INPUT TYPE=submit value=\"Edit Details\" "
                                      "NAME=\"contedit_editdefectaction\">&nbsp;&nbsp;"
                                      "<INPUT TYPE=submit value=\"") +
                              kind->deleteCaption + "\" NAME=\"contedit_deletedefectaction\">");
    }
    return true;
}

}  // namespace

void CGatewayApp::HandleLoadDefectPage(GatewayRequest& request) {
    const auto value = [&request](std::string_view name) {
        return FindFormValue(request.formVariables, name);
    };

    if (static_cast<Code>(request.commandIndex) == Code::LoadAddDefect) {
        if (!RequireValues(*this, request, {"cookie"}, WireStatus::MissingParameters)) return;
        BuildDefectPage(request, ParseCookieText(*value("cookie")), 0, kFirstSubView,
                        kFirstReportedBy, kNoHistory, kNextCommandDefects, wire::kDefectModeAdd);
        return;
    }

    if (!RequireValues(*this, request, {"cookie", "record", "history", "subview", "viewmode"},
                       WireStatus::InvalidParameters)) {
        return;
    }
    const int reportedBy =
        HasValue(request, "reportedby") ? ParseDecimalText(*value("reportedby")) : 1;
    BuildDefectPage(request, ParseCookieText(*value("cookie")),
                    static_cast<uint32_t>(ParseDecimalText(*value("record"))),
                    ParseDecimalText(*value("subview")), reportedBy,
                    ParseDecimalText(*value("history")), kNextCommandDefects,
                    static_cast<uint8_t>(ParseDecimalText(*value("viewmode"))));
}

int CGatewayApp::BuildDefectPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                 int subView, int reportedBy, int historyNumber, int nextCommand,
                                 uint8_t mode) {
    wire::ByteSink load;
    wire::WriteRequest(load, wire::LoadEditDefectRequest{cookie, recordId,
                                                         static_cast<uint32_t>(reportedBy),
                                                         static_cast<uint32_t>(historyNumber), mode});
    CTcpSocket socket;
    const std::optional<RecordPageHeader> header = LoadRecordPageHeader(*this, request, socket, load);
    if (!header) return 0;
    return BuildDefectPageFromReply(request, socket, *header, cookie, recordId, subView, reportedBy,
                                    historyNumber, nextCommand, mode);
}

int CGatewayApp::BuildDefectPageFromReply(GatewayRequest& request, CTcpSocket& socket,
                                          const RecordPageHeader& header, uint32_t cookie,
                                          uint32_t recordId, int subView, int reportedBy,
                                          int historyNumber, int nextCommand, uint8_t mode) {
    DefectPageFiller::Settings settings{cookie,      recordId, subView, reportedBy, historyNumber,
                                        nextCommand, mode,     header};
    // A defect someone else holds can only be looked at: no event, report or history command,
    // and tabs and links that keep it a view.
    if (settings.header.inUse) settings.mode = wire::kDefectModeView;

    return FillReplyPage(*this, request, kDefectPageTemplate, [&](CPageTemplate& page) {
        return DefectPageFiller(request, socket, page, settings).Fill();
    });
}
