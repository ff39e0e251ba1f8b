// The workbook's to-do pages: the page of one task, the continue command its buttons post, and the
// add command that adds a task in one exchange.
//
// A task's page is one LoadEditToDo exchange whose reply is read field by field while the template
// is filled; a field that does not come makes error page 9, never a page, since posting back a
// page whose later fields were left empty would blank them. A workbook item that mirrors a defect
// answers with that defect's page data instead, and opens as the defect page, which returns to the
// workbook.
//
// As on the record pages, a posted page first hands its fields to the session's open task
// (UpdateRecord) and then carries out its button; a cancelled edit and a view send nothing, so a
// task seen as a view (also one another user holds) is never changed from its page.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageSupport.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/ToDoMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

const std::array<const char*, 7> ToDoTagTable{
    {"TODO", "PRIO", "DATE", "DONE", "BYDT", "BYVR", "DESC"}};

namespace {

using wire::WireStatus;
using Code = wire::WireCommandCode;

constexpr const char* kToDoTemplate = "knweb_edittodo.htm";


// A mirrored defect's page opens on its first entry and goes back to the workbook.
constexpr int kNextCommandWorkbook = static_cast<int>(Code::Workbook);

constexpr ModeTitles kToDoTitles{"Add To Do", "View To Do", "Edit To Do"};

// The task's fields of the reply after its kind, into the template.
class ToDoPageFiller : private ReplyPageFiller {
public:
    ToDoPageFiller(CTcpSocket& socket, CPageTemplate& page) : ReplyPageFiller(socket, page) {}

    // False when a field of the reply did not come.
    bool Fill() {
        // The description comes whole, however long: a page that cut it would cut the stored
        // text when saved.
        return PutText("%TODO%") && PutOptions("%PRIO%") && PutText("%DATE%") && PutDone() &&
               PutText("%BYDT%") && PutText("%BYVR%") && PutWholeText("%DESC%");
    }

private:
    bool PutDone() {
        uint16_t done = 0;
        if (!ReceiveU16(socket_, done)) return false;
        page_.ReplaceText("%DONE%", Checked(done != 0));
        return true;
    }
};

}  // namespace

int CGatewayApp::BuildToDoPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                               int subView, uint8_t mode) {
    // LoadEditToDo serves new tasks too: the record id tells them apart.
    CTcpSocket socket;
    const std::optional<RecordPageHeader> header = LoadRecordPageHeader(
        *this, request, socket, RecordRequest(Code::LoadEditToDo, cookie, recordId, mode));
    if (!header) return 0;

    const auto brokenReply = [&] {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return 0;
    };
    uint16_t kind = 0;
    if (!ReceiveU16(socket, kind)) return brokenReply();

    if (kind == wire::kToDoMirrorKind) {
        uint32_t defectId = 0;
        if (!ReceiveU32(socket, defectId)) return brokenReply();
        return BuildDefectPageFromReply(request, socket, *header, cookie, defectId, subView,
                                        kFirstReportedBy, kNoHistory, kNextCommandWorkbook, mode);
    }

    // A task someone else holds can only be looked at.
    const uint8_t shownMode = header->inUse ? kViewMode : mode;

    return FillReplyPage(*this, request, kToDoTemplate, [&](CPageTemplate& page) {
        page.ReplaceAll("%TITL%", kToDoTitles.For(shownMode));
        PutRecordPagePlace(page, recordId, shownMode, subView);
        if (!ToDoPageFiller(socket, page).Fill()) return false;
        FinishRecordPage(request, page, *header, shownMode == kViewMode, kSaveButton, cookie);
        return true;
    });
}

void CGatewayApp::HandleContEditToDo(GatewayRequest& request) {
    enum class Action { None, Save, Cancel };
    // A browser may post the Save button pressed by Enter beside the Cancel clicked: Cancel wins,
    // as it changes nothing.
    Action action = Action::None;
    if (HasVariable(request, "OKBtn")) action = Action::Save;
    if (HasVariable(request, "CancelBtn")) action = Action::Cancel;

    const std::optional<PostedRecordPage> posted = ReadPostedRecordPage(*this, request);
    if (!posted) return;

    if (action != Action::Cancel && posted->mode != kViewMode &&
        ShowFailure(*this, request,
                    SendRecordUpdate(request, posted->cookie, ToDoTagTable, wire::kTaskTableCode,
                                     posted->recordId, posted->mode, false))) {
        return;
    }

    switch (action) {
        case Action::Save:
            EndRecordEdit(*this, request, Code::SaveEditToDo, *posted, wire::kTaskTableCode,
                          [&] { BuildToDoPage(request, posted->cookie, 0, kFirstSubView, kAddMode); });
            return;
        case Action::Cancel:
            EndRecordEdit(*this, request, Code::CancelEditToDo, *posted, wire::kTaskTableCode);
            return;
        case Action::None: return;
    }
}

void CGatewayApp::HandleAddToDo(GatewayRequest& request) {
    const std::optional<uint32_t> cookie = FormCookie(*this, request);
    if (!cookie) return;

    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(Code::AddToDo));
    wire::AddRecordRequest{*cookie, *FormTaggedRecord(request, ToDoTagTable, OverlongValue::Cut)}.Encode(sink);
    CTcpSocket socket;
    if (ShowFailure(*this, request, Exchange(request, socket, sink))) return;
    ShowAddedPage(*this, request, kToDoTemplate, kToDoTitles.add, *cookie);
}
