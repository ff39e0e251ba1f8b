/*
 * Edits one defect filter through a table of 41 restrictions, where a row says which kind of pane
 * edits the restriction and what choices it offers. SetMode makes a fresh working copy, LoadFields
 * fills it from the record, and StoreFields writes it back to the record at the end. In between,
 * SelectRestriction swaps the single visible pane and loads it from the copy, while
 * StoreCurrentPane carries the pane's values back. The pane pointer, its template id and the
 * restriction number must stay in step, because loading and storing cast the pane by that id.
 */
#include "ui/records/FilterForm.h"

#include <array>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "core/containers/Messages.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"
#include "records/defects/ListItem.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/records/FilterCriterionPanes.h"
#include "ui/records/RecordFrame.h"

namespace {

constexpr int kHelpAdd = 191;
constexpr int kHelpView = 219;
constexpr int kHelpEdit = 220;
constexpr int kListModeTitles = 23700;
constexpr int kFilterWordIndex = 9;  // "Defect Filter"
constexpr int kListMessages = 23600;
constexpr int kTitleLimit = 255;

using Source = CFilterForm::ListSource;
// Short names for the pane template ids. They fill the first column of the table below and are
// also case labels in the switches, so they must stay distinct compile-time constants.
constexpr int kNumber = CNumberRangePane::kTemplateId;
constexpr int kText = CTextContainsPane::kTemplateId;
constexpr int kList = CItemListPane::kTemplateId;
constexpr int kRange = CTextRangePane::kTemplateId;
constexpr int kYesNo = CYesNoPane::kTemplateId;
constexpr int kDate = CDateRestrictionPane::kTemplateId;

// Restriction n is row n - 1.
constexpr std::array<CFilterForm::RestrictionSpec, 41> kRestrictions = {{
    {kNumber, Source::kNone, nullptr, false, nullptr, nullptr},            // 1 defect number
    {kText, Source::kNone, nullptr, false, nullptr, nullptr},              // 2 summary
    {kList, Source::kPickList, "prod", true, nullptr, nullptr},            // 3 product
    {kList, Source::kPickList, "stat", false, nullptr, nullptr},           // 4 status
    {kList, Source::kPickList, "type", true, nullptr, nullptr},            // 5 type
    {kList, Source::kPickList, "prio", true, nullptr, nullptr},            // 6 priority
    {kList, Source::kPickList, "reso", true, nullptr, nullptr},            // 7 resolution
    {kText, Source::kNone, nullptr, false, nullptr, nullptr},              // 8 description
    {kDate, Source::kNone, nullptr, false, nullptr, nullptr},              // 9 date found
    {kList, Source::kPeople, nullptr, true, nullptr, nullptr},             // 10 found by
    {kRange, Source::kNone, nullptr, false, nullptr, nullptr},             // 11 version found
    {kList, Source::kUsers, nullptr, true, nullptr, nullptr},              // 12 assigned to
    {kDate, Source::kNone, nullptr, false, nullptr, nullptr},              // 13 date fixed
    {kList, Source::kUsers, nullptr, true, nullptr, nullptr},              // 14 fixed by
    {kRange, Source::kNone, nullptr, false, nullptr, nullptr},             // 15 version fixed
    {kYesNo, Source::kNone, nullptr, false, "Fix affects documentation",
     "Fix does not affect documentation"},                                 // 16
    {kYesNo, Source::kNone, nullptr, false, "Fix affects test plan",
     "Fix does not affect test plan"},                                     // 17
    {kDate, Source::kNone, nullptr, false, nullptr, nullptr},              // 18 date verified
    {kList, Source::kUsers, nullptr, true, nullptr, nullptr},              // 19 verified by
    {kList, Source::kPickList, "rpro", true, nullptr, nullptr},            // 20 reproducible
    {kYesNo, Source::kNone, nullptr, false, "Duplicate", "Not Duplicate"},  // 21 duplicate
    {kList, Source::kTestConfigs, nullptr, true, nullptr, nullptr},        // 22 test config
    {kList, Source::kPickList, "comp", true, nullptr, nullptr},            // 23 component
    {kText, Source::kNone, nullptr, false, nullptr, nullptr},              // 24 reference
    {kDate, Source::kNone, nullptr, false, nullptr, nullptr},              // 25 date entered
    {kList, Source::kUsers, nullptr, true, nullptr, nullptr},              // 26 entered by
    {kDate, Source::kNone, nullptr, false, nullptr, nullptr},              // 27 date estimated
    {kList, Source::kUsers, nullptr, true, nullptr, nullptr},              // 28 estimated by
    {kList, Source::kPickList, "sevr", true, nullptr, nullptr},            // 29 severity
    {kDate, Source::kNone, nullptr, false, nullptr, nullptr},              // 30 date modified
    {kYesNo, Source::kNone, nullptr, false, "Has release notes",
     "Does not have release notes"},                                       // 31
    {kYesNo, Source::kNone, nullptr, false, "Found By User", "Found By Customer"},  // 32
    {kDate, Source::kNone, nullptr, false, nullptr, nullptr},              // 33 date closed
    {kList, Source::kUsers, nullptr, true, nullptr, nullptr},              // 34 closed by
    {kList, Source::kGroups, nullptr, true, nullptr, nullptr},             // 35 found-by group
    {kList, Source::kPickList, "usta", true, nullptr, nullptr},            // 36 disposition
    {kYesNo, Source::kNone, nullptr, false, "Defect has attachments",
     "Defect does not have attachments"},                                  // 37
    {kNumber, Source::kNone, nullptr, false, nullptr, nullptr},            // 38 estimated effort
    {kNumber, Source::kNone, nullptr, false, nullptr, nullptr},            // 39 hours to fix
    {kDate, Source::kNone, nullptr, false, nullptr, nullptr},              // 40 estimated date
    {kRange, Source::kNone, nullptr, false, nullptr, nullptr},             // 41 estimated version
}};

// Severity is looked at before Resolution, and Has Release Notes before Test Plan Affected.
constexpr int16_t kFirstInUseOrder[] = {1,  2,  3,  4,  5,  6,  29, 7,  8,  9,  10, 11, 12, 13,
                                        14, 15, 16, 31, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                        27, 28, 30, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41};

// The summary names the restrictions in this order, each by its text in list 24300; Date
// Modified comes before Severity here, unlike the record's own summary.
struct SummaryName {
    int16_t restriction;
    // Index of the name within string list kListSummary, not a restriction number: restriction 3
    // uses text 22.
    int16_t text;
};
// Holds each restriction from 1 to 41 once. A restriction dropped from here would still filter and
// still open in its pane, but the summary would no longer name it.
constexpr SummaryName kSummaryOrder[] = {
    {1, 3},   {2, 4},   {3, 22},  {4, 21},  {7, 5},   {5, 6},   {6, 7},   {8, 8},   {9, 9},
    {10, 10}, {12, 11}, {13, 12}, {14, 13}, {16, 14}, {17, 15}, {18, 16}, {19, 17}, {20, 18},
    {21, 19}, {22, 20}, {11, 23}, {15, 24}, {23, 25}, {24, 26}, {25, 27}, {26, 28}, {27, 29},
    {28, 30}, {30, 32}, {29, 31}, {31, 33}, {32, 34}, {33, 35}, {34, 36}, {35, 37}, {36, 38},
    {37, 39}, {38, 40}, {39, 41}, {40, 42}, {41, 43},
};
constexpr int kListSummary = 24300;
// Entries 1 and 2 of the list are the separator and the text for an empty summary, which is why
// the restriction names above start at 3.
constexpr int kSeparatorIndex = 1;
constexpr int kNothingIndex = 2;
// Compared with std::string sizes, so it counts bytes rather than characters.
constexpr size_t kSummaryLimit = 254;

// Packs four characters into one number, first character highest: "prod" becomes 0x70726F64. The
// text must hold at least four characters. Going through uint8_t keeps a character above 0x7F from
// sign-extending over the other bytes.
uint32_t Code(const char* text) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// The name as the record keeps it: its first 32 bytes, never cut inside a character.
std::string StoredName(std::string name) {
    if (name.size() <= CSharedRecord::kNameLimit) return name;
    // name[keep] is the first byte that would be dropped. While it is a UTF-8 continuation byte
    // the cut lies inside a character, so the cut moves back. With a limit of 32, 31 ASCII letters
    // and a two-byte character make 33 bytes; byte 32 is a continuation, so keep drops to 31 and
    // the whole character goes.
    size_t keep = CSharedRecord::kNameLimit;
    while (keep > 0 && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
    return name;
}

// Strips spaces only; tabs and other white space stay. For " ab " first is 1 and the last
// non-space is 2, so 2 - 1 + 1 = 2 characters are taken. Empty or all-space text gives an empty
// string.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

const CFilterForm::RestrictionSpec& CFilterForm::Spec(int16_t restriction) {
    // A number outside 1 to 41 falls back to row 1, so the returned reference is valid for
    // whatever is passed in.
    const int16_t n = restriction >= 1 && restriction <= 41 ? restriction : 1;
    return kRestrictions[n - 1];
}

int16_t CFilterForm::FirstInUse(const CFilterRecord& filter) {
    // A mode of 0 means the restriction is not in use. The order decides ties: with 7 and 29 both
    // in use the answer is 29, and with 17 and 31 it is 31.
    for (int16_t n : kFirstInUseOrder) {
        if (filter.GetMode(n) != 0) return n;
    }
    return 1;
}

// Defined here rather than in the header because working_ is a unique_ptr to a type the header
// only forward-declares; creating and destroying it needs the full CFilterRecord.
CFilterForm::CFilterForm() = default;

CFilterForm::~CFilterForm() {
    // The form owns the shown pane through a plain pointer. It goes first, while the form and its
    // working copy still exist, since members are destroyed only after this body.
    delete pane_;
    pane_ = nullptr;
}

// The cast is unchecked, so the form must only ever be given filter records. A null record stays
// null.
CFilterRecord* CFilterForm::Filter() const { return static_cast<CFilterRecord*>(Record()); }

// These accessors look the control up by id on each call. Most callers use the result without a
// null check, so the dialog template must contain all of these ids.
QLineEdit* CFilterForm::NameEdit() const { return GetDlgItem<QLineEdit>(kIdName); }
QLineEdit* CFilterForm::DescriptionEdit() const { return GetDlgItem<QLineEdit>(kIdDescription); }
QCheckBox* CFilterForm::ShareBox() const { return GetDlgItem<QCheckBox>(kIdShare); }
QComboBox* CFilterForm::RestrictBy() const { return GetDlgItem<QComboBox>(kIdRestrictBy); }
QLabel* CFilterForm::Summary() const { return GetDlgItem<QLabel>(kIdSummary); }

void CFilterForm::OnInitialUpdate() {
    CRecordForm::OnInitialUpdate();
    // QLineEdit counts UTF-16 units while the record's name limit is in bytes, so 32 accented
    // letters pass here and are still too long for the record. Validate therefore checks the
    // shortened name.
    NameEdit()->setMaxLength(kNameLimit);
    DescriptionEdit()->setMaxLength(kDescriptionLimit);
    Summary()->setWordWrap(true);
    for (int id : {kIdSummary, kIdRestrictions}) {
        if (QWidget* control = GetDlgItem(id)) control->setToolTip(QStringLiteral("List of Filtered Fields"));
    }
    // The activated signal comes only from a choice by the user. Code that calls setCurrentIndex
    // gets no OnPaneNotify and has to call SelectRestriction itself.
    QObject::connect(RestrictBy(), &QComboBox::activated, this,
                     [this] { OnPaneNotify(kNotifyRestrictBy, 0); });
}

// ---- Modes ---------------------------------------------------------------------------------------

void CFilterForm::SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                          int32_t position, int32_t value) {
    tableCode_ = FourCharCode("dflt");
    table_ = document != nullptr ? &document->Filters() : nullptr;
    // With no document the table pointer is cleared and nothing else happens: the base form is not
    // given the new mode, and any earlier working copy is kept.
    if (document == nullptr) return;
    if (CRecordFrame* frame = Frame()) {
        frame->SetHelpContext(mode == kModeAdd || mode == kModeAddSingle ? kHelpAdd
                              : mode == kModeView                        ? kHelpView
                                                                         : kHelpEdit);
    }
    // The document and the mode must be known before the first pane is made.
    CRecordForm::SetMode(document, mode, {}, 0, value);
    // Defaults for a single-user file or for nobody logged in: public and without an owner. A
    // logged-in user in a multi-user file replaces both just below.
    newSharing_ = CSharedRecord::kSharingPublic;
    newOwner_ = 0;
    // Must come before ClearFields and the final SetMode call, because ClearFields and LoadFields
    // return at once while there is no working copy.
    working_ = std::make_unique<CFilterRecord>(document);
    const uint32_t user = document->GetCurrentUserId();
    if (document->IsMultiUser() && user != 0) {
        newSharing_ = CSharedRecord::kSharingPrivate;
        newOwner_ = user;
    }
    // The starting value, suited to a new filter. LoadFields narrows it to filters owned by the
    // current user.
    shareOffered_ = document->IsMultiUser();
    ClearFields();
    UpdateRestrictionSummary();
    ShareBox()->setVisible(shareOffered_);
    const bool view = mode == kModeView;
    NameEdit()->setEnabled(!view);
    DescriptionEdit()->setEnabled(!view);
    if (!view) NameEdit()->setFocus();
    // The second call hands over the real records, position included. The first one passed an
    // empty list because the working copy and the first pane were not ready to take a record's
    // values.
    CRecordForm::SetMode(document, mode, std::move(records), position, value);
}

void CFilterForm::GetModeTitle(int16_t mode, std::string& text) {
    CRecordForm::GetModeTitle(mode, text);
    std::string word;
    LoadIndexedString(word, kListModeTitles, kFilterWordIndex);
    text += word;
    // The limit applies to the whole title, the base form's part and the appended word together.
    if (text.size() > kTitleLimit) text.resize(kTitleLimit);
}

// ---- Clear, load, store --------------------------------------------------------------------------

void CFilterForm::PrepareNewRecord() { ClearFields(); }

void CFilterForm::ClearFields() {
    if (working_ == nullptr) return;
    // newSharing_ holds the default from SetMode until a record is loaded, and that record's
    // sharing afterwards.
    ShareBox()->setChecked(newSharing_ != CSharedRecord::kSharingPrivate);
    NameEdit()->clear();
    DescriptionEdit()->clear();
    // The order matters from here on. The copy is emptied first, then SelectRestriction drops the
    // old pane unsaved and loads a new one from the empty copy. Updating the summary before that
    // swap would store the old pane's values back into the cleared copy.
    working_->Clear();
    if (Mode() != kModeView) NameEdit()->setFocus();
    SelectRestriction(1);
    RestrictBy()->setCurrentIndex(0);
    UpdateRestrictionSummary();
}

void CFilterForm::LoadFields(CRecord* record) {
    auto* filter = static_cast<CFilterRecord*>(record);
    CDBDoc* document = GetDocument();
    if (filter == nullptr || document == nullptr || working_ == nullptr) return;
    newOwner_ = filter->GetOwnerId();
    newSharing_ = filter->GetSharing();
    // Only the restrictions go through the working copy; name, description and sharing are read
    // from the filter straight into the controls.
    working_->CopyRestrictions(*filter);
    const int16_t first = FirstInUse(*working_);
    // List entries must be in restriction order, because the index is the number less one:
    // restriction 29 is entry 28. The pane is switched by the next call, not by this one.
    RestrictBy()->setCurrentIndex(first - 1);
    SelectRestriction(first);
    if (document->IsMultiUser()) {
        const uint32_t user = document->GetCurrentUserId();
        // The test for user 0 keeps a filter whose owner is 0 from counting as the user's own when
        // nobody is logged in.
        shareOffered_ = user != 0 && filter->GetOwnerId() == user;
        ShareBox()->setVisible(shareOffered_);
    }
    ShareBox()->setChecked(filter->GetSharing() != CSharedRecord::kSharingPrivate);
    std::string text;
    filter->GetName(text);
    NameEdit()->setText(platform::ToQString(text));
    filter->GetDescription(text);
    DescriptionEdit()->setText(platform::ToQString(text));
    if (Mode() != kModeView) {
        NameEdit()->setFocus();
        NameEdit()->selectAll();
    }
    // Has to follow SelectRestriction, since it stores the shown pane into the copy; with the
    // previous record's pane still up, that record's values would overwrite what was just loaded.
    UpdateRestrictionSummary();
}

void CFilterForm::StoreFields(CRecord* record) {
    auto* filter = static_cast<CFilterRecord*>(record);
    CDBDoc* document = GetDocument();
    if (filter == nullptr || document == nullptr || working_ == nullptr) return;
    filter->SetName(platform::FromQString(NameEdit()->text()));
    filter->SetDescription(platform::FromQString(DescriptionEdit()->text()));
    if (document->IsMultiUser()) {
        // The owner is set only when adding. Editing leaves it alone, so a filter does not change
        // hands because someone else saved it.
        if (Mode() == kModeAdd || Mode() == kModeAddSingle) filter->SetOwnerId(newOwner_);
        // Only the owner's box changes sharing; a hidden box leaves it as stored.
        if (shareOffered_) {
            int16_t sharing = CSharedRecord::kSharingPrivate;
            if (ShareBox()->isChecked()) {
                sharing = filter->GetSharing() == CSharedRecord::kSharingShared
                              ? CSharedRecord::kSharingShared
                              : CSharedRecord::kSharingPublic;
            }
            filter->SetSharing(sharing);
        }
    }
    // The visible pane may hold edits the copy has not seen yet. It is stored first, otherwise the
    // restriction on screen would be saved with its earlier values.
    StoreCurrentPane();
    filter->CopyRestrictions(*working_);
}

bool CFilterForm::Validate() {
    CDBDoc* document = GetDocument();
    if (document == nullptr) return false;
    // Tests the name as cut to the record's length, so two long names that differ only after the
    // cut are compared in the form they would be stored in.
    const std::string name = StoredName(platform::FromQString(NameEdit()->text()));
    if (Trimmed(name).empty()) {
        AlertIndexed(kListMessages, 1);
        return false;
    }
    // When editing, the filter's own id is passed so that keeping its name is not taken for a
    // clash with itself. The other modes pass 0.
    const uint32_t except = Mode() == kModeEdit && Filter() != nullptr ? Filter()->Id() : 0;
    CFilterTable& filters = document->Filters();
    const CFilterRecord* clash =
        document->IsMultiUser()
            ? filters.FindNameClash(name, except, document->GetCurrentUserId())
            : filters.FindNameClash(name, except);
    if (clash != nullptr) {
        AlertIndexed(kListMessages, 2);
        return false;
    }
    return true;
}

void CFilterForm::OnRecordUpdated(CRecord* record) {
    if (CDBDoc* document = GetDocument()) document->NotifyFilterChanged(record, true);
}

void CFilterForm::OnRecordAdded(CRecord* record) {
    // Only a borrowed pointer, which the form does not delete. It is set before the document is
    // notified, so AddedFilter already returns the new record during the notification.
    added_ = static_cast<CFilterRecord*>(record);
    if (CDBDoc* document = GetDocument()) document->NotifyFilterAdded(record);
}

// ---- Restrictions --------------------------------------------------------------------------------

void CFilterForm::OnPaneNotify(int code, int) {
    if (code != kNotifyRestrictBy) return;
    if (Mode() != kModeView) StoreCurrentPane();
    const int index = RestrictBy()->currentIndex();
    // currentIndex is -1 when nothing is selected; that is treated as entry 0 and shows
    // restriction 1.
    SelectRestriction(static_cast<int16_t>((index < 0 ? 0 : index) + 1));
}

// Discards the old pane without storing it, so a caller that wants its values kept must call
// StoreCurrentPane first, as OnPaneNotify does. A number out of range or a missing document leaves
// the old pane in place.
void CFilterForm::SelectRestriction(int16_t n) {
    CDBDoc* document = GetDocument();
    if (n < 1 || n > 41 || document == nullptr) return;
    if (pane_ != nullptr) {
        delete pane_;
        pane_ = nullptr;
        paneTemplate_ = 0;
        current_ = -1;
    }
    const RestrictionSpec& spec = Spec(n);
    CFilterCriterionPane* pane = nullptr;
    switch (spec.paneTemplate) {
        case kNumber: pane = new CNumberRangePane(this); break;
        case kText: pane = new CTextContainsPane(this); break;
        case kList: pane = new CItemListPane(this); break;
        case kRange: pane = new CTextRangePane(this); break;
        case kYesNo: pane = new CYesNoPane(this); break;
        default: pane = new CDateRestrictionPane(this); break;
    }
    // On failure the form is left without a pane. With pane_ null, LoadCurrentPane and
    // StoreCurrentPane do nothing until a later selection succeeds.
    if (!pane->CreateById(spec.paneTemplate, nullptr)) {
        delete pane;
        return;
    }
    pane->InitialUpdate();
    // Below the list, inside the group; next after the list for Tab.
    const QWidget* group = GetDlgItem(kIdRestrictions);
    const QWidget* list = RestrictBy();
    // QRect::bottom is the last row inside the list, so the + 1 steps below it and the 5 is the
    // gap. A list at y 20 with height 24 has bottom 43, which puts the pane at 49. The coordinates
    // match only if group, list and pane have the same parent.
    pane->move(group->geometry().left() + 5, list->geometry().bottom() + 1 + 5);
    QWidget::setTabOrder(RestrictBy(), pane);
    pane->raise();
    // These three fields change together and before LoadCurrentPane, which uses the template to
    // choose the cast and the number to find the restriction.
    current_ = n;
    pane_ = pane;
    paneTemplate_ = spec.paneTemplate;

    const int16_t mode = Mode();
    switch (spec.paneTemplate) {
        case kNumber:
            static_cast<CNumberRangePane*>(pane)->Init(document, mode, this);
            break;
        case kText:
            static_cast<CTextContainsPane*>(pane)->Init(document, mode, this);
            break;
        case kRange:
            static_cast<CTextRangePane*>(pane)->Init(document, mode, this);
            break;
        case kDate:
            static_cast<CDateRestrictionPane*>(pane)->Init(document, mode, this);
            break;
        case kYesNo:
            static_cast<CYesNoPane*>(pane)->Init(document, mode, this, "Don't care", spec.yes,
                                                 spec.no);
            break;
        case kList: {
            const bool multiUser = document->IsMultiUser();
            // Stays null for a row without a list source. Pick lists and the shared tables belong
            // to the document, so owns remains false for them.
            CRecordTable* collection = nullptr;
            bool owns = false;
            bool currentUser = false;
            const char* notSetText = "<not set>";
            switch (spec.source) {
                case ListSource::kPickList:
                    collection = document->GetPickList(Code(spec.pickList));
                    break;
                case ListSource::kPeople:
                    collection = &document->Users();
                    notSetText = "Unknown";
                    currentUser = multiUser;
                    break;
                case ListSource::kUsers: {
                    // The users who can do the work: no customers, nobody deleted.
                    std::unique_ptr<CRecordTable> users = document->Users().Clone();
                    // Walks the 1-based positions from the end, so a removal shifts only records
                    // already checked. The unsigned counter stops at 0 instead of wrapping, and an
                    // empty table skips the loop. Working on a clone keeps the document's user
                    // table whole.
                    for (uint32_t at = users->Count(); at >= 1; --at) {
                        auto* user = static_cast<CUserRecord*>(users->RecordAt(at));
                        if (user == nullptr || user->IsDeleted() || user->IsCustomer())
                            users->RemoveAt(1, at);
                    }
                    // The clone belongs to no table of the document, so it is released from the
                    // unique_ptr and owns tells the pane to take it over.
                    collection = users.release();
                    owns = true;
                    notSetText = "Unknown";
                    currentUser = multiUser;
                    break;
                }
                case ListSource::kTestConfigs: collection = &document->TestConfigs(); break;
                case ListSource::kGroups: collection = &document->UserGroups(); break;
                case ListSource::kNone: break;
            }
            static_cast<CItemListPane*>(pane)->Init(document, mode, this, collection, spec.notSet,
                                                    notSetText, currentUser, "Current User", owns);
            break;
        }
        default: break;
    }
    // Runs after Init has set the pane up and before show, so the pane appears with its values
    // already in place.
    LoadCurrentPane();
    pane->show();
    pane->setEnabled(true);
}

// Picks the cast by paneTemplate_, which SelectRestriction set along with the pane. If the copy
// has no restriction of that kind under this number the getter returns null, and the pane keeps
// the state Init gave it.
void CFilterForm::LoadCurrentPane() {
    if (pane_ == nullptr || working_ == nullptr) return;
    CFilterRecord& copy = *working_;
    const int16_t n = current_;
    switch (paneTemplate_) {
        case kNumber:
            if (const RangeRestriction* r = copy.GetRange(n))
                static_cast<CNumberRangePane*>(pane_)->Load(r->mode, r->from, r->thru);
            break;
        case kText:
            if (const TextRestriction* r = copy.GetText(n))
                static_cast<CTextContainsPane*>(pane_)->Load(r->mode, r->text);
            break;
        case kList:
            if (const ListRestriction* r = copy.GetList(n))
                static_cast<CItemListPane*>(pane_)->Load(r->mode, *r->items);
            break;
        case kRange:
            if (const VersionRestriction* r = copy.GetVersion(n))
                static_cast<CTextRangePane*>(pane_)->Load(r->mode, r->from, r->thru);
            break;
        case kYesNo:
            if (const FlagRestriction* r = copy.GetFlag(n))
                static_cast<CYesNoPane*>(pane_)->Load(r->mode);
            break;
        case kDate:
            if (const DateRestriction* r = copy.GetDate(n))
                static_cast<CDateRestrictionPane*>(pane_)->Load(r->mode, r->from, r->thru, r->when,
                                                                r->lastCount, r->periodUnit);
            break;
        default: break;
    }
}

// The mirror of LoadCurrentPane: the pane writes straight into the working copy's fields, and the
// filter record is not touched. The mode is not checked here, so leaving values alone in view mode
// is up to the caller. A new pane kind needs a case in both methods.
void CFilterForm::StoreCurrentPane() {
    if (pane_ == nullptr || working_ == nullptr) return;
    CFilterRecord& copy = *working_;
    const int16_t n = current_;
    switch (paneTemplate_) {
        case kNumber:
            if (RangeRestriction* r = copy.GetRange(n))
                static_cast<CNumberRangePane*>(pane_)->Store(r->mode, r->from, r->thru);
            break;
        case kText:
            if (TextRestriction* r = copy.GetText(n))
                static_cast<CTextContainsPane*>(pane_)->Store(r->mode, r->text);
            break;
        case kList:
            if (ListRestriction* r = copy.GetList(n))
                static_cast<CItemListPane*>(pane_)->Store(r->mode, *r->items);
            break;
        case kRange:
            if (VersionRestriction* r = copy.GetVersion(n))
                static_cast<CTextRangePane*>(pane_)->Store(r->mode, r->from, r->thru);
            break;
        case kYesNo:
            if (FlagRestriction* r = copy.GetFlag(n)) static_cast<CYesNoPane*>(pane_)->Store(r->mode);
            break;
        case kDate:
            if (DateRestriction* r = copy.GetDate(n))
                static_cast<CDateRestrictionPane*>(pane_)->Store(r->mode, r->from, r->thru, r->when,
                                                                 r->lastCount, r->periodUnit);
            break;
        default: break;
    }
}

void CFilterForm::UpdateRestrictionSummary() {
    if (working_ == nullptr) return;
    // The shown pane's state counts, not only what the copy held when it was made.
    StoreCurrentPane();
    std::string separator;
    LoadIndexedString(separator, kListSummary, kSeparatorIndex);
    std::string text;
    std::string name;
    for (const SummaryName& piece : kSummaryOrder) {
        // Mode 0 marks a restriction as unused, the same test FirstInUse makes.
        if (working_->GetMode(piece.restriction) == 0) continue;
        if (!LoadIndexedString(name, kListSummary, piece.text)) continue;
        // The separator is counted with the name. At 240 bytes, a 5-byte separator and a 10-byte
        // name would make 255 and are skipped, while a later 9-byte name makes exactly 254 and is
        // added.
        const std::string added = text.empty() ? name : separator + name;
        // A name that does not fit is left out; a shorter one after it may still fit.
        if (text.size() + added.size() > kSummaryLimit) continue;
        text += added;
    }
    // Reached with empty text when nothing is in use, and also when none of the names could be
    // loaded or fitted.
    if (text.empty()) LoadIndexedString(text, kListSummary, kNothingIndex);
    Summary()->setText(platform::ToQString(text));
}
