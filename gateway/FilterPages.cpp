// The filter pages: a filter shown with one of its 41 restrictions, the continue command that every
// button of that page posts, and the add command that makes a filter in one exchange.
//
// A filter has more restrictions than one page can show, so the browser edits it one restriction
// at a time on the session's open filter: each post first applies the page's fields to the
// restriction the page showed (UpdateFilter), and switching shows the next one from what the
// server now holds. Nothing reaches the project file before Save.
//
// The page is one LoadEditFilter exchange. The reply is read field by field while the template is
// filled, in the order the fields travel, and a field that does not come makes error page 9,
// never a page: a page whose later fields were left empty would look whole, and posting it back
// would blank the restriction.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/LineEnds.h"
#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageSupport.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/FilterMessages.h"
#include "wire/RecordEditMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

const std::array<const char*, 12> FilterTagTable{{
    "NAME", "SHAR", "DESC", "RSBY", "BUTN", "FROM", "THRU", "CONT", "LIST", "WHEN", "LAST", "PERI",
}};

namespace {

using wire::WireStatus;
using Code = wire::WireCommandCode;

constexpr const char* kFilterPageTemplate = "knweb_editfilter.htm";
constexpr ModeTitles kFilterTitles{"Add Filter", "View Filter", "Edit Filter"};

constexpr int kFirstRestriction = static_cast<int>(wire::kFirstFilterRestriction);
constexpr int kLastRestriction = static_cast<int>(wire::kLastFilterRestriction);

// The sharing box by the reply's sharing state. Only the owner may change the sharing, so another
// user's filter carries the box hidden and ticked: posting the page then leaves the sharing as it
// is instead of making the filter private.
constexpr const char* kSharedBox = "<INPUT TYPE=CHECKBOX VALUE=1 NAME=shar CHECKED> Share";
constexpr const char* kPrivateBox = "<INPUT TYPE=CHECKBOX VALUE=1 NAME=shar> Share";
constexpr const char* kOtherOwnerBox = "<INPUT TYPE=HIDDEN VALUE=1 NAME=shar>";

enum class RestrictionKind { NumberRange, Text, List, Date, VersionRange, YesOrNo };

// How a kind of restriction shows: its snippet and how many choices its buttons offer.
struct RestrictionView {
    const char* snippet;
    int choices;
};

constexpr RestrictionView ViewOf(RestrictionKind kind) {
    switch (kind) {
        case RestrictionKind::NumberRange: return {"filtnumrngview.snip", 2};
        case RestrictionKind::Text: return {"filtcontainsview.snip", 2};
        case RestrictionKind::List: return {"filtlistview.snip", 2};
        case RestrictionKind::Date: return {"filtdaterngview.snip", 4};
        case RestrictionKind::VersionRange: return {"filtversrngview.snip", 2};
        case RestrictionKind::YesOrNo: return {"filttriradioview.snip", 3};
    }
    return {"", 0};
}

// The kind of every restriction, by its number less one. The people restrictions (found by,
// assigned to ...) are lists like those of the tables.
constexpr std::array<RestrictionKind, 41> kRestrictionKinds{{
    RestrictionKind::NumberRange,   // 1 defect number
    RestrictionKind::Text,          // 2 summary
    RestrictionKind::List,          // 3 product
    RestrictionKind::List,          // 4 status
    RestrictionKind::List,          // 5 type
    RestrictionKind::List,          // 6 priority
    RestrictionKind::List,          // 7 resolution
    RestrictionKind::Text,          // 8 description
    RestrictionKind::Date,          // 9 date found
    RestrictionKind::List,          // 10 found by
    RestrictionKind::VersionRange,  // 11 version found
    RestrictionKind::List,          // 12 assigned to
    RestrictionKind::Date,          // 13 date fixed
    RestrictionKind::List,          // 14 fixed by
    RestrictionKind::VersionRange,  // 15 version fixed
    RestrictionKind::YesOrNo,       // 16 affects documentation
    RestrictionKind::YesOrNo,       // 17 affects test plan
    RestrictionKind::Date,          // 18 date verified
    RestrictionKind::List,          // 19 verified by
    RestrictionKind::List,          // 20 reproducible
    RestrictionKind::YesOrNo,       // 21 duplicate
    RestrictionKind::List,          // 22 test configuration
    RestrictionKind::List,          // 23 component
    RestrictionKind::Text,          // 24 reference
    RestrictionKind::Date,          // 25 date entered
    RestrictionKind::List,          // 26 entered by
    RestrictionKind::Date,          // 27 date estimated
    RestrictionKind::List,          // 28 estimated by
    RestrictionKind::List,          // 29 severity
    RestrictionKind::Date,          // 30 date modified
    RestrictionKind::YesOrNo,       // 31 has release notes
    RestrictionKind::YesOrNo,       // 32 user or customer
    RestrictionKind::Date,          // 33 date closed
    RestrictionKind::List,          // 34 closed by
    RestrictionKind::List,          // 35 found by group
    RestrictionKind::List,          // 36 disposition
    RestrictionKind::YesOrNo,       // 37 has attachments
    RestrictionKind::NumberRange,   // 38 estimated effort
    RestrictionKind::NumberRange,   // 39 hours to fix
    RestrictionKind::Date,          // 40 estimated date
    RestrictionKind::VersionRange,  // 41 estimated version
}};

bool IsRestriction(int64_t number) { return number >= kFirstRestriction && number <= kLastRestriction; }

RestrictionKind KindOf(int restriction) {
    return kRestrictionKinds[static_cast<size_t>(restriction - kFirstRestriction)];
}

// The form's filter tags: every tag the form carries, also empty, so that a text can be emptied and
// a bound opened; all values of a name joined by "," (the chosen ids of a list).
wire::TaggedRecord FormFilterRecord(const GatewayRequest& request) {
    return *FormTaggedRecord(request, FilterTagTable, OverlongValue::Cut, true);
}

// Replaces the first "defect" of text, ASCII case ignored, with word.
void ReplaceFirstDefect(std::string& text, const std::string& word) {
    static constexpr std::string_view kDefect = "defect";
    const std::string lower = LowerCase(text);
    const size_t at = lower.find(kDefect);
    if (at != std::string::npos) text.replace(at, kDefect.size(), word);
}

// The fields of a LoadEditFilter reply after the record page header, read as the page is filled.
// Every text goes into each occurrence of its placeholder.
class FilterPageFiller : private ReplyPageFiller {
public:
    struct Settings {
        uint32_t cookie;
        uint32_t recordId;
        int restriction;  // 1 to 41
        uint8_t mode;     // the mode the page shows: a filter in use shows as a view
        RecordPageHeader header;
    };

    FilterPageFiller(GatewayRequest& request, CTcpSocket& socket, CPageTemplate& page,
                     const Settings& settings)
        : ReplyPageFiller(socket, page), request_(request), s_(settings) {}

    // Fills the page; false when a field of the reply did not come.
    bool Fill();

private:
    bool PutAll(const char* placeholder) { return PutText(placeholder, true); }

    void PutView(const RestrictionView& view);
    bool PutSharing();
    bool PutRestrictionList();
    bool PutChoice(int choices);
    bool PutRestriction(RestrictionKind kind);

    GatewayRequest& request_;
    const Settings& s_;
};

bool FilterPageFiller::Fill() {
    page_.ReplaceAll("%TITL%", kFilterTitles.For(s_.mode));
    PutRecordPagePlace(page_, s_.recordId, s_.mode, s_.restriction);

    // The snippet goes in before the reply's fields, which fill its placeholders too.
    const RestrictionKind kind = KindOf(s_.restriction);
    const RestrictionView view = ViewOf(kind);
    PutView(view);

    if (!PutAll("%NAME%") || !PutSharing() || !PutAll("%DESC%") || !PutRestrictionList() ||
        !PutAll("%REST%") || !PutChoice(view.choices) || !PutRestriction(kind)) {
        return false;
    }

    FinishRecordPage(request_, page_, s_.header, s_.mode == kViewMode, kSaveButton, s_.cookie);
    return true;
}

void FilterPageFiller::PutView(const RestrictionView& view) {
    page_.ReplaceText("%VIEW%", ReadSnippet(request_, request_.formsDirectory + view.snippet));
}

bool FilterPageFiller::PutSharing() {
    uint16_t sharing = 0;
    if (!ReceiveU16(socket_, sharing)) return false;
    page_.ReplaceAll("%SHAR%", sharing == 1 ? kSharedBox : sharing == 0 ? kPrivateBox : kOtherOwnerBox);
    return true;
}

// The restrictions to choose from. The first that names the defect takes the project's own word
// for it, escaped as every text of the page is.
bool FilterPageFiller::PutRestrictionList() {
    std::string html;
    if (!ReceiveOptionList(socket_, html)) return false;
    ReplaceFirstDefect(html, PageText(request_.defectWord));
    page_.ReplaceText("%RSBY%", html);
    return true;
}

// The restriction's choice checks one of its buttons, %BUT1% to %BUTn%.
bool FilterPageFiller::PutChoice(int choices) {
    uint16_t choice = 0;
    if (!ReceiveU16(socket_, choice)) return false;
    for (int i = 1; i <= choices; ++i) {
        const std::string placeholder = "%BUT" + std::to_string(i) + "%";
        page_.ReplaceText(placeholder, i == choice ? "CHECKED" : "");
    }
    return true;
}

bool FilterPageFiller::PutRestriction(RestrictionKind kind) {
    switch (kind) {
        case RestrictionKind::NumberRange:
        case RestrictionKind::VersionRange: return PutAll("%FROM%") && PutAll("%THRU%");
        case RestrictionKind::Text: return PutAll("%CONT%");
        case RestrictionKind::List: return PutFlaggedOptions("%LIST%");
        case RestrictionKind::Date:
            return PutAll("%FROM%") && PutAll("%THRU%") && PutOptions("%WHEN%") &&
                   PutAll("%LAST%") && PutOptions("%PERI%");
        case RestrictionKind::YesOrNo: return PutAll("%RTX2%") && PutAll("%RTX3%");
    }
    return false;
}

// What a button of the filter page asks for.
enum class FilterAction { None, Save, Cancel, Change };

// The button pressed; a page may post more than one, and the later test wins.
FilterAction ChooseAction(const GatewayRequest& request) {
    FilterAction action = FilterAction::None;
    if (HasVariable(request, "OKBtn")) action = FilterAction::Save;
    if (HasVariable(request, "CancelBtn")) action = FilterAction::Cancel;
    if (HasVariable(request, "contedit_change")) action = FilterAction::Change;
    return action;
}

}  // namespace

int CGatewayApp::BuildFilterPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                 int restriction, uint8_t mode) {
    request.message.clear();
    if (!IsRestriction(restriction)) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return 0;
    }

    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(Code::LoadEditFilter));
    wire::LoadFilterRequest{cookie, recordId, mode, static_cast<uint32_t>(restriction)}.Encode(sink);
    CTcpSocket socket;
    const std::optional<RecordPageHeader> header = LoadRecordPageHeader(*this, request, socket, sink);
    if (!header) return 0;
    FilterPageFiller::Settings settings{cookie, recordId, restriction, mode, *header};
    // A filter someone else holds can only be looked at, and its later pages keep it a view.
    if (settings.header.inUse) settings.mode = kViewMode;

    return FillReplyPage(*this, request, kFilterPageTemplate, [&](CPageTemplate& page) {
        return FilterPageFiller(request, socket, page, settings).Fill();
    });
}

WireStatus CGatewayApp::SendFilterUpdate(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                         uint32_t restriction, uint8_t mode) {
    wire::UpdateFilterRequest update;
    update.cookie = cookie;
    update.recordId = recordId;
    update.restriction = restriction;
    update.mode = mode;
    update.record = FormFilterRecord(request);
    return StatusExchange(request, update);
}

void CGatewayApp::HandleContEditFilter(GatewayRequest& request) {
    const FilterAction action = ChooseAction(request);
    const std::optional<PostedRecordPage> posted = ReadPostedRecordPage(*this, request);
    if (!posted) return;
    // The page's fields belong to the restriction it showed; a page that names none the filter
    // has is no page of this program.
    if (!IsRestriction(posted->subView)) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }

    // A cancelled edit drops what it has, and a view has nothing to keep.
    if (action != FilterAction::Cancel && posted->mode != kViewMode) {
        if (ShowFailure(*this, request,
                        SendFilterUpdate(request, posted->cookie, posted->recordId,
                                         static_cast<uint32_t>(posted->subView), posted->mode))) {
            return;
        }
    }

    switch (action) {
        case FilterAction::Save:
            EndRecordEdit(
                *this, request, Code::SaveEditFilter, *posted, wire::kFilterTableCode,
                [&] { BuildFilterPage(request, posted->cookie, 0, kFirstRestriction, kAddMode); },
                kFilterNameMessage);
            return;
        case FilterAction::Cancel:
            EndRecordEdit(*this, request, Code::CancelEditFilter, *posted, wire::kFilterTableCode);
            return;
        case FilterAction::Change: {
            int next = ParseDecimalText(FormValue(request, "RSBY"));
            if (!IsRestriction(next)) next = kFirstRestriction;
            BuildFilterPage(request, posted->cookie, posted->recordId, next, posted->mode);
            return;
        }
        case FilterAction::None: return;
    }
}

void CGatewayApp::HandleAddFilter(GatewayRequest& request) {
    const std::optional<uint32_t> cookie = FormCookie(*this, request);
    if (!cookie) return;
    // The values are for the restriction the form names, the first when it names none; a form
    // naming one the filter does not have is refused before anything is sent, so that the
    // server's refusal always means the name.
    int64_t restriction = kFirstRestriction;
    if (const std::string* subView = FindFormValue(request.formVariables, "subview")) {
        restriction = ParseDecimalText(*subView);
    }
    if (!IsRestriction(restriction)) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }

    wire::AddFilterRequest add;
    add.cookie = *cookie;
    add.restriction = static_cast<uint32_t>(restriction);
    add.record = FormFilterRecord(request);
    if (ShowFailure(*this, request, StatusExchange(request, add), kFilterNameMessage)) return;
    ShowAddedPage(*this, request, kFilterPageTemplate, kFilterTitles.add, *cookie);
}
