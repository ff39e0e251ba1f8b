// The record edit pages of users, customers, test configurations and user groups: the page of one
// record on one of its tabs, the continue commands that every button of such a page posts, and the
// add commands that add a record in one exchange.
//
// A page is one Load exchange; the reply is read field by field while the template is filled, in
// the order the fields travel, and a field that does not come makes error page 9, never a page: a
// page whose later fields were left empty would look whole, and posting it back would blank them.
//
// A posted page first sends its fields to the session's open record (UpdateRecord), so that moving
// between tabs, saving or adding members keeps what was typed on the tab on show; the gateway
// itself keeps nothing between requests, and the page's hidden variables carry the record, tab and
// mode from one request to the next. A cancelled edit drops what it has and a view has nothing to
// keep: neither sends fields, so a view (which another user's lock may make of an edit) never
// changes the record.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/LineEnds.h"
#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageSupport.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/RecordPageMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

const std::array<const char*, 38> UserTagTable{{
    "FNAM", "LNAM", "UNAM", "PWRD", "UGRP", "PTP1", "PNM1", "PTP2", "PNM2", "ETYP",
    "EADR", "MLAS", "MLED", "MLND", "MLME", "FILT", "NOTE", "MODL", "BRND", "OSTP",
    "OSVR", "CPUT", "CPUS", "RAMS", "ROMS", "VIDC", "HDTP", "HDSZ", "DISP", "CDCK",
    "CDMD", "MDCK", "MDMD", "PRCK", "PRMD", "SCCK", "SCMD", "HWSW",
}};

const std::array<const char*, 36> CustomerTagTable{{
    "FNAM", "LNAM", "UNAM", "PWRD", "UGRP", "COMP", "BETA", "PTP1", "PNM1", "PTP2",
    "PNM2", "ETYP", "EADR", "ADDR", "NOTE", "MODL", "BRND", "OSTP", "OSVR", "CPUT",
    "CPUS", "RAMS", "ROMS", "VIDC", "HDTP", "HDSZ", "DISP", "CDCK", "CDMD", "MDCK",
    "MDMD", "PRCK", "PRMD", "SCCK", "SCMD", "HWSW",
}};

const std::array<const char*, 22> TestConfigTagTable{{
    "NAME", "MODL", "BRND", "OSTP", "OSVR", "CPUT", "CPUS", "RAMS", "ROMS", "VIDC", "HDTP",
    "HDSZ", "DISP", "CDCK", "CDMD", "MDCK", "MDMD", "PRCK", "PRMD", "SCCK", "SCMD", "HWSW",
}};

const std::array<const char*, 6> UserGroupTagTable{{"NAME", "DESC", "INCL", "SCMD", "FILT", "DAUS"}};

namespace {

// The tabs that users, customers and test configurations show alike.
constexpr EditPageTab kCpuTab{"contedit_cpu",     "tab_cpunot.gif", "tab_cpusel.gif",
                              "usercpuview.snip", "%CPVW%",         "%CPBG%"};
constexpr EditPageTab kPeripheralsTab{"contedit_periph",     "tab_periphnot.gif", "tab_periphsel.gif",
                                      "userperiphview.snip", "%PHVW%",            "%PHBG%"};
constexpr EditPageTab kPersonNotesTab{"contedit_notes",     "tab_notesnot.gif", "tab_notessel.gif",
                                      "usernotesview.snip", "%NTVW%",           "%NTBG%"};

}  // namespace

const std::array<EditPageTab, 6> UserPageTabs{{
    {"contedit_info", "tab_infonot.gif", "tab_infosel.gif", "userinfoview.snip", "%INVW%", "%INBG%"},
    {"contedit_mail", "tab_mailnot.gif", "tab_mailsel.gif", "usermailview.snip", "%MLVW%", "%MLBG%"},
    kCpuTab,
    kPeripheralsTab,
    kPersonNotesTab,
    {"contedit_stats", "tab_statsnot.gif", "tab_statssel.gif", "userstatsview.snip", "%STVW%", "%STBG%"},
}};

const std::array<EditPageTab, 7> CustomerPageTabs{{
    {"contedit_info", "tab_infonot.gif", "tab_infosel.gif", "custinfoview.snip", "%INVW%", "%INBG%"},
    {"contedit_addr", "tab_addrnot.gif", "tab_addrsel.gif", "custaddrview.snip", "%ADVW%", "%ADBG%"},
    kCpuTab,
    kPeripheralsTab,
    kPersonNotesTab,
    {"contedit_stats", "tab_statsnot.gif", "tab_statssel.gif", "custstatsview.snip", "%STVW%", "%STBG%"},
    {"contedit_hist", "tab_historynot.gif", "tab_historysel.gif", "custhistview.snip", "%HSVW%", "%HSBG%"},
}};

const std::array<EditPageTab, 2> TestConfigPageTabs{{kCpuTab, kPeripheralsTab}};

const std::array<EditPageTab, 4> UserGroupPageTabs{{
    {"contedit_users", "tab_usersnot.gif", "tab_userssel.gif", "groupuserview.snip", "%USVW%", "%USBG%"},
    {"contedit_security", "tab_securnot.gif", "tab_secursel.gif", "groupsctyview.snip", "%SCVW%", "%SCBG%"},
    {"contedit_defsecurity", "tab_defsecurnot.gif", "tab_defsecursel.gif", "groupdefsctyview.snip", "%DSCW%", "%DSCG%"},
    {"contedit_notes", "tab_notesnot.gif", "tab_notessel.gif", "groupnotesview.snip", "%NTVW%", "%NTBG%"},
}};

namespace {

using wire::WireStatus;
using Code = wire::WireCommandCode;

// The longest joined value a page sends, and the longest id list of the member commands; the
// server takes no more.
constexpr size_t kJoinedValueLimit = 2047;
constexpr size_t kMemberIdsLimit = 4095;
// Beside the password box of a person stored without a password.
constexpr const char* kNoWebLoginNote = "No web log-in: this user has no password";

// The longest password a record keeps.
constexpr size_t kPasswordLimit = 32;
// The rights tab of a group page.
constexpr int kRightsTab = 2;

constexpr const char* kValidatedSaveButton =
    "<INPUT TYPE=SUBMIT NAME=OKBtn VALUE=Save onClick=\"return validateForm()\">";

enum class RecordKind { User, Customer, TestConfig, UserGroup };

// What differs between the four kinds of record page.
struct RecordPageKind {
    RecordKind kind;
    const char* templateName;
    Code load;
    Code save;
    Code cancel;
    Code cont;
    Code add;
    uint32_t table;
    ModeTitles titles;
    const char* saveButton;
    std::span<const EditPageTab> tabs;
    std::span<const char* const> tags;
    bool joinedValues;
};

const std::array<RecordPageKind, 4> kRecordPageKinds{{
    {RecordKind::User, "knweb_edituser.htm", Code::LoadEditUser, Code::SaveEditUser,
     Code::CancelEditUser, Code::ContEditUser, Code::AddUser, wire::kUserTableCode, {"Add User",
     "View User", "Edit User"}, kValidatedSaveButton, UserPageTabs, UserTagTable, false},
    {RecordKind::Customer, "knweb_editcustomer.htm", Code::LoadEditCust, Code::SaveEditCust,
     Code::CancelEditCust, Code::ContEditCust, Code::AddCust, wire::kCustomerTableCode,
     {"Add Customer", "View Customer", "Edit Customer"}, kSaveButton, CustomerPageTabs,
     CustomerTagTable, false},
    {RecordKind::TestConfig, "knweb_edittestcfg.htm", Code::LoadEditConfig, Code::SaveEditConfig,
     Code::CancelEditConfig, Code::ContEditConfig, Code::AddConfig, wire::kTestConfigTableCode,
     {"Add Test Configuration", "View Test Configuration", "Edit Test Configuration"}, kSaveButton,
     TestConfigPageTabs, TestConfigTagTable, false},
    {RecordKind::UserGroup, "knweb_editgroup.htm", Code::LoadEditGroup, Code::SaveEditGroup,
     Code::CancelEditGroup, Code::ContEditGroup, Code::AddGroup, wire::kGroupTableCode,
     {"Add User Group", "View User Group", "Edit User Group"}, kSaveButton, UserGroupPageTabs,
     UserGroupTagTable, true},
}};

const RecordPageKind& KindOf(RecordKind kind) { return kRecordPageKinds[static_cast<size_t>(kind)]; }

// The kind whose continue or add command is commandIndex, or null.
const RecordPageKind* KindOfCommand(int commandIndex) {
    for (const RecordPageKind& kind : kRecordPageKinds) {
        if (static_cast<int>(kind.cont) == commandIndex || static_cast<int>(kind.add) == commandIndex) {
            return &kind;
        }
    }
    return nullptr;
}

// Users and customers carry a login; the server refuses their fields with 10 when the login name
// is taken or the password too long.
bool HasLogin(const RecordPageKind& kind) {
    return kind.kind == RecordKind::User || kind.kind == RecordKind::Customer;
}

// What the error page says when the server refuses a record's fields (10): for a user or a
// customer that is its login check; other records have no words of their own for it.
const char* RefusedMessage(const RecordPageKind& kind) {
    return HasLogin(kind) ? kLoginRefusedMessage : nullptr;
}

// The form's value of a tag: its first value, or with joined every value joined by ",". False
// when the form has no variable of that name.
bool TagValue(const GatewayRequest& request, const char* tag, bool joined, std::string& value) {
    if (CGatewayApp::FindFormValue(request.formVariables, tag) == nullptr) return false;
    CGatewayApp::GetFormVariable(request.formVariables, tag, value, !joined);
    return true;
}

// Whether a tag's PWRD value holds more than a record keeps; such a value is never sent, since
// the record would refuse it rather than cut it.
bool PasswordTooLong(const GatewayRequest& request, std::span<const char* const> tags) {
    for (const char* tag : tags) {
        if (std::string_view(tag) != "PWRD") continue;
        const std::string* value = CGatewayApp::FindFormValue(request.formVariables, tag);
        if (value != nullptr && value->size() > kPasswordLimit) return true;
    }
    return false;
}

// The fields of a Load reply after the record page header, read as the page is filled.
class RecordPageFiller : ReplyPageFiller {
public:
    struct Settings {
        uint32_t cookie;
        uint32_t recordId;
        int subView;   // a tab of the kind
        uint8_t mode;  // the mode the page shows: a record in use shows as a view
        RecordPageHeader header;
    };

    RecordPageFiller(GatewayRequest& request, CTcpSocket& socket, CPageTemplate& page,
                     const RecordPageKind& kind, const Settings& settings)
        : ReplyPageFiller(socket, page),
          request_(request),
          kind_(kind),
          s_(settings),
          htmlDirectory_(PageText(request.htmlDirectory)) {}

    // Fills the page; false when a field of the reply did not come.
    bool Fill();

private:
    // A u16 flag as a check box's state: checked when not 0.
    bool PutFlag(const char* placeholder) {
        uint16_t flag = 0;
        if (!ReceiveU16(socket_, flag)) return false;
        page_.ReplaceText(placeholder, Checked(flag != 0));
        return true;
    }

    bool PutLogin();
    bool PutContact();
    bool PutConfiguration();
    bool PutStatistics(int count);
    bool PutHistory();
    bool PutRights();
    bool FillUser();
    bool FillCustomer();
    bool FillUserGroup();

    GatewayRequest& request_;
    const RecordPageKind& kind_;
    const Settings& s_;
    const std::string htmlDirectory_;
};

bool RecordPageFiller::Fill() {
    page_.ReplaceAll("%TITL%", kind_.titles.For(s_.mode));

    // The fields that come before the sub-view must stand in the template itself: the snippet
    // goes in after them.
    if (HasLogin(kind_) && !PutLogin()) return false;
    PutTabs(page_, kind_.tabs, s_.subView, htmlDirectory_);
    if (kind_.kind == RecordKind::TestConfig && !PutText("%NAME%", true)) return false;
    PutRecordPagePlace(page_, s_.recordId, s_.mode, s_.subView);
    const std::string path =
        request_.formsDirectory + kind_.tabs[static_cast<size_t>(s_.subView - 1)].snippet;
    page_.ReplaceText("%VIEW%", ReadSnippet(request_, path));

    bool whole = false;
    switch (kind_.kind) {
        case RecordKind::User: whole = FillUser(); break;
        case RecordKind::Customer: whole = FillCustomer(); break;
        case RecordKind::TestConfig: whole = PutConfiguration(); break;
        case RecordKind::UserGroup: whole = FillUserGroup(); break;
    }
    if (!whole) return false;

    // A record in use shows with the view's mode, so the mode alone tells a view.
    FinishRecordPage(request_, page_, s_.header, s_.mode == kViewMode, kind_.saveButton, s_.cookie);
    return true;
}

bool RecordPageFiller::PutLogin() {
    if (!PutText("%FNAM%", true) || !PutText("%LNAM%") || !PutText("%UNAM%")) return false;
    // A password is never shown: its box stays empty, and an empty value keeps the password.
    // The field only says whether there is none, which shuts the person out of the web.
    std::string noPassword;
    if (!ReceiveString16(socket_, noPassword, kReplyTextSize)) return false;
    page_.ReplaceText("%PWRD%", "");
    page_.ReplaceText("%NOPW%", noPassword == wire::kNoPasswordMark ? kNoWebLoginNote : "");
    return true;
}

bool RecordPageFiller::PutContact() {
    return PutOptions("%UGRP%") && PutOptions("%PTP1%") && PutText("%PNM1%") &&
           PutOptions("%PTP2%") && PutText("%PNM2%") && PutOptions("%ETYP%") && PutText("%EADR%");
}

bool RecordPageFiller::PutConfiguration() {
    for (const char* text : {"%MODL%", "%BRND%", "%OSTP%", "%OSVR%", "%CPUT%", "%CPUS%", "%RAMS%",
                             "%ROMS%", "%VIDC%", "%HDTP%", "%HDSZ%"}) {
        if (!PutText(text)) return false;
    }
    return PutFlag("%DISP%") && PutFlag("%CDCK%") && PutText("%CDMD%") && PutFlag("%MDCK%") &&
           PutText("%MDMD%") && PutFlag("%PRCK%") && PutText("%PRMD%") && PutFlag("%SCCK%") &&
           PutText("%SCMD%") && PutText("%HWSW%");
}

bool RecordPageFiller::PutStatistics(int count) {
    for (int i = 1; i <= count; ++i) {
        char placeholder[16];
        std::snprintf(placeholder, sizeof placeholder, "%%ST%02d%%", i);
        if (!PutText(placeholder)) return false;
    }
    return true;
}

bool RecordPageFiller::FillUser() {
    if (!PutContact()) return false;
    uint32_t flags = 0;
    if (!ReceiveU32(socket_, flags)) return false;
    page_.ReplaceText("%MLAS%", Checked((flags & 0x1) != 0));
    page_.ReplaceText("%MLED%", Checked((flags & 0x2) != 0));
    page_.ReplaceText("%MLND%", Checked((flags & 0x4) != 0));
    page_.ReplaceText("%MLME%", Checked((flags & 0x8) != 0));
    // The notes travel whole, so that a long note the desktop wrote survives a save from the web.
    return PutOptions("%FILT%") && PutConfiguration() && PutWholeText("%NOTE%") && PutStatistics(9);
}

bool RecordPageFiller::FillCustomer() {
    return PutContact() && PutText("%COMP%") && PutFlag("%BETA%") && PutText("%ADDR%") &&
           PutConfiguration() && PutWholeText("%NOTE%") && PutStatistics(2) && PutHistory();
}

bool RecordPageFiller::PutHistory() {
    static constexpr size_t kShownRows = 8;
    static constexpr const char* kEmptyRow =
        "<TR><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD></TR>\r";
    static constexpr std::array<const char*, 5> kCellStarts{{
        "<TR>\r<TD width=6%>", "</TD>\r<TD width=12%>", "</TD>\r<TD width=35%>",
        "</TD>\r<TD width=15%>", "</TD>\r<TD width=32%>",
    }};
    uint32_t count = 0;
    if (!ReceiveU32(socket_, count)) return false;
    std::string table =
        "<TABLE CELLSPACING=0 CELLPADDING=1 BORDER=0 bgcolor=#ffffff width=100%>\r"
        "<TR>\r<TD width=6% bgcolor=#9c9cce>ID</TD>\r<TD width=12% bgcolor=#9c9cce>Date"
        "<TD width=35% bgcolor=#9c9cce>Summary<TD width=15% bgcolor=#9c9cce>Reference"
        "<TD width=32% bgcolor=#9c9cce>Status</TD>\r</TR>\r";
    std::string cell;
    for (uint32_t row = 0; row < count; ++row) {
        for (const char* start : kCellStarts) {
            if (!ReceiveString16(socket_, cell, kReplyTextSize)) return false;
            table += start;
            table += cell.empty() ? "&nbsp;" : cell;
        }
        table += "</TD>\r</TR>\r";
    }
    for (size_t row = count; row < kShownRows; ++row) table += kEmptyRow;
    table += "</TABLE>\r";
    page_.ReplaceText("%HISL%", table);
    return true;
}

bool RecordPageFiller::FillUserGroup() {
    if (!PutText("%NAME%", true) || !PutText("%DESC%", true) || !PutFlaggedOptions("%AVAL%") ||
        !PutFlaggedOptions("%INGP%") || !PutFlag("%INCL%") || !PutRights()) {
        return false;
    }
    uint16_t assignedOnly = 0;
    if (!ReceiveU16(socket_, assignedOnly)) return false;
    page_.ReplaceAll("%DAUS%", Checked(assignedOnly == 1));
    return PutOptions("%FILT%") && PutText("%NOTE%");
}

bool RecordPageFiller::PutRights() {
    uint32_t count = 0;
    if (!ReceiveU32(socket_, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t right = 0;
        uint16_t enabled = 0;
        if (!ReceiveU32(socket_, right) || !ReceiveU16(socket_, enabled)) return false;
        char placeholder[24];
        std::snprintf(placeholder, sizeof placeholder, "%%SC%02u%%", static_cast<unsigned>(right));
        page_.ReplaceText(placeholder, Checked(enabled != 0));
    }
    return true;
}

// The page of a record of kind: the one Load exchange, then the template filled from its reply.
int BuildRecordPage(CGatewayApp& app, GatewayRequest& request, const RecordPageKind& kind,
                    uint32_t cookie, uint32_t recordId, int subView, uint8_t mode) {
    if (subView < 1 || subView > static_cast<int>(kind.tabs.size())) subView = kFirstSubView;

    CTcpSocket socket;
    const std::optional<RecordPageHeader> header =
        LoadRecordPageHeader(app, request, socket, RecordRequest(kind.load, cookie, recordId, mode));
    if (!header) return 0;
    RecordPageFiller::Settings settings{cookie, recordId, subView, mode, *header};
    // A record someone else holds can only be looked at, and its tabs keep it a view.
    if (settings.header.inUse) settings.mode = kViewMode;

    return FillReplyPage(app, request, kind.templateName, [&](CPageTemplate& page) {
        return RecordPageFiller(request, socket, page, kind, settings).Fill();
    });
}

// What a button of a record page asks for.
enum class PageAction { None, Save, Cancel, ShowTab, AddMembers, RemoveMembers };

struct ChosenAction {
    PageAction action = PageAction::None;
    int tab = 0;
};

// The button that was pressed. A form may carry more than one (a browser posts the submit button
// pressed by Enter besides the image clicked); the checks run from the page's main buttons to its
// smaller ones, and a later match wins.
ChosenAction ChooseAction(const GatewayRequest& request, const RecordPageKind& kind) {
    ChosenAction chosen;
    if (HasVariable(request, "OKBtn")) chosen.action = PageAction::Save;
    if (HasVariable(request, "CancelBtn")) chosen.action = PageAction::Cancel;
    for (size_t i = 0; i < kind.tabs.size(); ++i) {
        if (ImageClicked(request, kind.tabs[i].buttonName)) {
            chosen = {PageAction::ShowTab, static_cast<int>(i) + 1};
            break;
        }
    }
    if (kind.kind == RecordKind::UserGroup) {
        if (HasVariable(request, "contedit_add")) {
            chosen = {PageAction::AddMembers, 0};
        } else if (HasVariable(request, "contedit_remove")) {
            chosen = {PageAction::RemoveMembers, 0};
        }
    }
    return chosen;
}

}  // namespace

int CGatewayApp::BuildUserPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                               int subView, uint8_t mode) {
    return BuildRecordPage(*this, request, KindOf(RecordKind::User), cookie, recordId, subView, mode);
}

int CGatewayApp::BuildCustomerPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                   int subView, uint8_t mode) {
    return BuildRecordPage(*this, request, KindOf(RecordKind::Customer), cookie, recordId, subView,
                           mode);
}

int CGatewayApp::BuildTestConfigPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                     int subView, uint8_t mode) {
    return BuildRecordPage(*this, request, KindOf(RecordKind::TestConfig), cookie, recordId,
                           subView, mode);
}

int CGatewayApp::BuildUserGroupPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                    int subView, uint8_t mode) {
    return BuildRecordPage(*this, request, KindOf(RecordKind::UserGroup), cookie, recordId,
                           subView, mode);
}

WireStatus CGatewayApp::SendRecordUpdate(GatewayRequest& request, uint32_t cookie,
                                         std::span<const char* const> tagTable, uint32_t tableCode,
                                         uint32_t recordId, uint8_t mode, bool joinedValues) {
    request.message.clear();
    if (PasswordTooLong(request, tagTable)) return WireStatus::InvalidParameters;
    if (joinedValues) {
        std::string value;
        for (const char* tag : tagTable) {
            if (TagValue(request, tag, true, value) && value.size() > kJoinedValueLimit) {
                return WireStatus::InvalidParameters;
            }
        }
    }
    wire::UpdateRecordRequest update;
    update.cookie = cookie;
    update.recordId = recordId;
    update.mode = mode;
    update.table = tableCode;
    update.formPage = PostedFormPage(request);
    update.record = *FormTaggedRecord(request, tagTable, OverlongValue::Cut, joinedValues);
    return StatusExchange(request, update);
}

void CGatewayApp::HandleContEditRecord(GatewayRequest& request) {
    const RecordPageKind* kind = KindOfCommand(request.commandIndex);
    if (kind == nullptr) {
        HandleUnsupportedCommand(request);
        return;
    }
    const ChosenAction chosen = ChooseAction(request, *kind);
    const std::optional<PostedRecordPage> posted = ReadPostedRecordPage(*this, request);
    if (!posted) return;
    const uint32_t cookie = posted->cookie;
    const uint32_t recordId = posted->recordId;
    const uint8_t mode = posted->mode;
    const int subView = posted->subView;

    const auto failed = [&](WireStatus status) {
        return ShowFailure(*this, request, status, RefusedMessage(*kind));
    };
    const auto showPage = [&](uint32_t id, int tab, uint8_t pageMode) {
        BuildRecordPage(*this, request, *kind, cookie, id, tab, pageMode);
    };

    // The member ids are checked before anything is sent, so that a refused list changes nothing.
    std::string memberIds;
    const bool moveMembers =
        chosen.action == PageAction::AddMembers || chosen.action == PageAction::RemoveMembers;
    if (moveMembers) {
        GetFormVariable(request.formVariables,
                        chosen.action == PageAction::AddMembers ? "aval" : "ingp", memberIds, false);
        if (memberIds.size() > kMemberIdsLimit) {
            BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
            return;
        }
    }

    if (chosen.action != PageAction::Cancel && mode != kViewMode) {
        // A check box posts nothing when unchecked: on the rights tab no SCMD at all means every
        // right was unchecked, and the group must hear so.
        if (kind->kind == RecordKind::UserGroup && subView == kRightsTab &&
            !HasVariable(request, "SCMD")) {
            request.formVariables.push_back({"SCMD", ""});
        }
        if (failed(SendRecordUpdate(request, cookie, kind->tags, kind->table, recordId, mode,
                                    kind->joinedValues))) {
            return;
        }
    }

    switch (chosen.action) {
        case PageAction::Save:
            EndRecordEdit(*this, request, kind->save, *posted, kind->table,
                          [&] { showPage(0, kFirstSubView, kAddMode); }, RefusedMessage(*kind));
            return;
        case PageAction::Cancel:
            EndRecordEdit(*this, request, kind->cancel, *posted, kind->table, {},
                          RefusedMessage(*kind));
            return;
        case PageAction::ShowTab:
            showPage(recordId, chosen.tab, mode);
            return;
        case PageAction::AddMembers:
        case PageAction::RemoveMembers: {
            // Nothing chosen in the list: nothing to do, and no page.
            if (memberIds.empty()) return;
            ConvertLineEndsToCR(memberIds);
            wire::ByteSink sink;
            sink.WriteU8(static_cast<uint8_t>(chosen.action == PageAction::AddMembers
                                                  ? Code::AddGroupMembers
                                                  : Code::RemoveGroupMembers));
            sink.WriteU32(cookie);
            sink.WriteString16(memberIds, kSentString16Limit);
            CTcpSocket socket;
            if (failed(Exchange(request, socket, sink))) return;
            showPage(recordId, subView, mode);
            return;
        }
        case PageAction::None: return;
    }
}

void CGatewayApp::HandleAddRecord(GatewayRequest& request) {
    const RecordPageKind* kind = KindOfCommand(request.commandIndex);
    if (kind == nullptr) {
        HandleUnsupportedCommand(request);
        return;
    }
    const std::optional<uint32_t> addCookie = FormCookie(*this, request);
    if (!addCookie) return;
    const uint32_t cookie = *addCookie;
    // Only users and customers have a password.
    if (PasswordTooLong(request, kind->tags)) {
        ShowFailure(*this, request, WireStatus::InvalidParameters, RefusedMessage(*kind));
        return;
    }

    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(kind->add));
    wire::AddRecordRequest{cookie, *FormTaggedRecord(request, kind->tags, OverlongValue::Cut,
                                                     kind->joinedValues)}
        .Encode(sink);
    CTcpSocket socket;
    const WireStatus status = Exchange(request, socket, sink);
    if (status == WireStatus::ServerUnreachable || status == WireStatus::InvalidParameters) {
        ShowFailure(*this, request, status, RefusedMessage(*kind));
        return;
    }
    if (status != WireStatus::NoError) {
        // Every other refusal is a parameter error too, without the login's words.
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }

    ShowAddedPage(*this, request, kind->templateName, kind->titles.add, cookie);
}
