/*
 * Drives the entry form for a report definition: it moves name, title and sharing between the
 * widgets and the record, and leaves the rest to a pane chosen by report type. SetMode fixes the
 * table and the defaults for a new report, SetReportType builds the pane, and LoadFields calls it
 * before filling that pane. OnReportOK is the way out: Validate, then either a new record through
 * StoreFields and the table's AddRecord, or UpdateRecord for an edit. ownerId_ and sharing_ carry
 * the new report's defaults from SetMode to StoreFields and ClearFields.
 */
#include "ui/reports/windows/ReportForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>

#include "core/RecordNames.h"
#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/containers/TextFunctions.h"
#include "document/DBDoc.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TextLimit.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportRecord.h"
#include "reports/model/TrendReportRecord.h"
#include "ui/reports/windows/ReportFrame.h"
#include "ui/reports/windows/ReportPage.h"

namespace {

constexpr int kMessages = 23600;
constexpr int kBlankName = 8;
constexpr int kBlankTitle = 9;
constexpr int kNameTaken = 10;
// Texts 23710..23713: "Trend Report", "Distribution Report", "Detail Report", "List Report".
constexpr int kTypeTitles = 23710;

// Lengths are counted in UTF-8 bytes, not characters, so 200 two-byte letters make 400 and are
// cut. A missing field reads as empty, which Validate then refuses as blank.
std::string FieldText(const QLineEdit* edit) {
    if (edit == nullptr) return std::string();
    std::string text = edit->text().toStdString();
    if (text.size() > 255) text = platform::CutToTextLimit(edit->text(), 255).toStdString();
    return text;
}

std::string StatusText(const char* format, int status) {
    std::string text = format;
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(status));
    return text;
}

}  // namespace

CReportForm::CReportForm() = default;

CReportForm::~CReportForm() {
    // The pane is a child widget of the form: it goes first, by its owner.
    pane_.reset();
}

QLineEdit* CReportForm::NameEdit() const { return GetDlgItem<QLineEdit>(kName); }
QLineEdit* CReportForm::TitleEdit() const { return GetDlgItem<QLineEdit>(kTitle); }
QCheckBox* CReportForm::ShareBox() const { return GetDlgItem<QCheckBox>(kShare); }

void CReportForm::OnInitialUpdate() {
    CRecordForm::OnInitialUpdate();
    if (QLineEdit* name = NameEdit()) platform::SetTextLimit(*name, kNameBytes);
    // OK is this form's own: adding makes a report of the form's type, and neither path closes
    // through the placement-storing close.
    if (auto* ok = GetDlgItem<QAbstractButton>(kIdOK)) {
        // A null method drops every clicked connection from OK to this form; one left in place
        // would run beside OnReportOK on the same click.
        QObject::disconnect(ok, &QAbstractButton::clicked, this, nullptr);
        QObject::connect(ok, &QAbstractButton::clicked, this, [this] {
            CRecordFrame::CommandScope scope(Frame());
            OnReportOK();
        });
    }
}

bool CReportForm::IsMultiUser() const {
    return GetDocument() != nullptr && GetDocument()->IsMultiUser();
}

// Zero stands for nobody: no document, no access control or no current user. SetMode relies on it
// to leave such a new report without an owner.
uint32_t CReportForm::LoggedInUserId() const {
    CDBDoc* document = GetDocument();
    CAccessControl* access = document != nullptr ? document->GetAccessControl() : nullptr;
    CUserRecord* user = access != nullptr ? access->GetCurrentUser() : nullptr;
    return user != nullptr ? user->Id() : 0;
}

// ---- Modes -----------------------------------------------------------------------------------

void CReportForm::SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                          int32_t position, int32_t value) {
    tableCode_ = CReportRecord::kTableCode;
    table_ = document != nullptr ? &document->Reports() : nullptr;
    ownerId_ = 0;
    sharing_ = CSharedRecord::kSharingPublic;
    if (document == nullptr || !document->IsMultiUser()) {
        if (QCheckBox* share = ShareBox()) share->hide();
    }
    if (mode == kModeView) {
        if (QLineEdit* name = NameEdit()) name->setEnabled(false);
        if (QLineEdit* title = TitleEdit()) title->setEnabled(false);
    }
    // Owner and sharing are assigned again after this call because LoadFields writes the same two
    // members; a loaded record's values could otherwise pass for the defaults of a new report.
    CRecordForm::SetMode(document, mode, std::move(records), position, value);
    // What a new report receives.
    ownerId_ = 0;
    sharing_ = CSharedRecord::kSharingPublic;
    const uint32_t user = LoggedInUserId();
    if (IsMultiUser() && user != 0) {
        sharing_ = CSharedRecord::kSharingPrivate;
        ownerId_ = user;
    }
    if (mode == kModeAdd || mode == kModeAddSingle) {
        if (QCheckBox* share = ShareBox()) share->setChecked(sharing_ != CSharedRecord::kSharingPrivate);
    }
}

// The order of the titles differs from the type numbers, hence the switch: type 1 takes index 3,
// "Detail Report", and type 4 keeps index 1, "Trend Report".
void CReportForm::GetModeTitle(int16_t mode, std::string& text) {
    CRecordForm::GetModeTitle(mode, text);
    int index = 1;
    switch (reportType_) {
        case 1: index = 3; break;
        case 2: index = 2; break;
        case 3: index = 4; break;
        default: break;
    }
    std::string type;
    LoadIndexedString(type, kTypeTitles, index);
    text += type;
    if (text.size() > 255) text.resize(255);
}

// Qt moves only the widget it is given, and the pane itself takes no focus: its controls follow
// the title one by one, in the pane's own order, and what followed the title (Share, the
// buttons) then follows them.
void CReportForm::PlacePaneInTabOrder(QWidget* title) {
    std::vector<QWidget*> controls;
    QWidget* pane = pane_.get();
    // The focus chain is a ring, so the walk ends on coming back to the pane. The controls are
    // gathered first because setTabOrder relinks that same ring.
    for (QWidget* w = pane->nextInFocusChain(); w != pane; w = w->nextInFocusChain()) {
        if (pane->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) controls.push_back(w);
    }
    QWidget* previous = title;
    for (QWidget* control : controls) {
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

// Asking for the current type changes nothing, so entries in the pane survive. Otherwise the old
// pane is destroyed before the new one is made, and its entries go with it. When no pane can be
// made, reportType_ still holds the new type and the form works on without one.
void CReportForm::SetReportType(int type) {
    if (type == reportType_) return;
    if (pane_ != nullptr) {
        pane_->hide();
        pane_->setEnabled(false);
        pane_.reset();
    }
    reportType_ = type;
    pane_ = MakeReportPage(type);
    if (pane_ != nullptr && !pane_->CreatePane(ReportPageTemplate(type), this)) pane_.reset();
    if (pane_ != nullptr) {
        pane_->SetOwnerFrame(OwnerFrame());
        pane_->InitialUpdate();
        // Under the title, after it in the tab order.
        QLineEdit* title = TitleEdit();
        // bottom() is the last pixel row inside the field, hence the 1: a title at y 40 and 20
        // high has bottom 59 and puts the pane at 68.
        const int top = title != nullptr ? title->geometry().bottom() + 1 + kPaneGap : 0;
        pane_->move(0, top);
        if (title != nullptr) PlacePaneInTabOrder(title);
        pane_->SetDocument(GetDocument(), Mode());
        pane_->show();
        pane_->setEnabled(true);
    }
    std::string caption;
    GetModeTitle(Mode(), caption);
    if (CRecordFrame* frame = Frame()) frame->setWindowTitle(platform::ToQString(caption));
}

// ---- Fields ----------------------------------------------------------------------------------

void CReportForm::LoadFields(CRecord* record) {
    auto* report = dynamic_cast<CReportRecord*>(record);
    if (report == nullptr) return;
    ownerId_ = report->GetOwnerId();
    sharing_ = report->GetSharing();
    QCheckBox* share = ShareBox();
    if (share != nullptr && IsMultiUser()) {
        CDBDoc* document = GetDocument();
        CAccessControl* access = document->GetAccessControl();
        CUserRecord* me = access != nullptr ? access->GetCurrentUser() : nullptr;
        // Ownership is tested by comparing record pointers, and with no user logged in the box is
        // hidden. StoreFields reads that state later and leaves the sharing of someone else's
        // report alone.
        share->setVisible(me != nullptr && report->GetOwner() == me);
    }
    if (share != nullptr) share->setChecked(sharing_ != CSharedRecord::kSharingPrivate);
    std::string text;
    report->GetName(text);
    if (QLineEdit* name = NameEdit()) name->setText(platform::ToQString(text));
    report->GetTitle(text);
    if (QLineEdit* title = TitleEdit()) title->setText(platform::ToQString(text));
    // The pane must match the record's type before it can be filled, so this comes ahead of
    // LoadFromReport.
    SetReportType(static_cast<int>(report->GetType()));
    if (pane_ != nullptr) pane_->LoadFromReport(report);
    if (Mode() != kModeView) {
        if (QLineEdit* name = NameEdit()) {
            name->setFocus();
            name->selectAll();
        }
    }
}

void CReportForm::StoreFields(CRecord* record) {
    auto* report = dynamic_cast<CReportRecord*>(record);
    if (report == nullptr) return;
    report->SetName(FieldText(NameEdit()));
    report->SetTitle(FieldText(TitleEdit()));
    if (pane_ != nullptr) pane_->StoreIntoReport(report);
    if (!IsMultiUser()) return;
    // Set for additions alone: in an edit ownerId_ may hold the logged-in user from SetMode, and
    // storing it would hand the report to whoever saves it.
    if (Mode() == kModeAdd || Mode() == kModeAddSingle) report->SetOwnerId(ownerId_);
    QCheckBox* share = ShareBox();
    // isHidden() is true only when the box itself is hidden, whereas isVisible() would also be
    // false while the window is not yet shown.
    if (share != nullptr && !share->isHidden()) {
        if (!share->isChecked()) {
            report->SetSharing(CSharedRecord::kSharingPrivate);
        } else if (report->GetSharing() != CSharedRecord::kSharingShared) {
            report->SetSharing(CSharedRecord::kSharingPublic);
        }
    }
}

void CReportForm::ClearFields() {
    if (QLineEdit* name = NameEdit()) name->clear();
    if (QLineEdit* title = TitleEdit()) title->clear();
    // The box goes back to the state given by sharing_, so a report added next starts from the
    // default and not from the last choice.
    if (QCheckBox* share = ShareBox()) share->setChecked(sharing_ != CSharedRecord::kSharingPrivate);
    if (pane_ != nullptr) pane_->ClearFields();
    if (QLineEdit* name = NameEdit()) name->setFocus();
}

// Checks run in order and stop at the first failure, so the form itself raises at most one alert:
// blank name, blank title, name already taken, then the pane's own check. The name and title
// fields stay as typed.
bool CReportForm::Validate() {
    const std::string name(TrimBlanks(FieldText(NameEdit())));
    if (name.empty()) {
        AlertIndexed(kMessages, kBlankName);
        return false;
    }
    if (TrimBlanks(FieldText(TitleEdit())).empty()) {
        AlertIndexed(kMessages, kBlankTitle);
        return false;
    }
    if (table_ != nullptr) {
        const bool multiUser = IsMultiUser();
        const uint32_t me = LoggedInUserId();
        for (uint32_t i = 1; i <= table_->Count(); ++i) {
            auto* other = dynamic_cast<CReportRecord*>(table_->RecordAt(i));
            // The record being edited is skipped, or saving it under its own name would be
            // refused; deleted records no longer block a name.
            if (other == nullptr || other == Record() || other->IsDeleted()) continue;
            std::string otherName;
            other->GetName(otherName);
            // " Weekly " and "weekly" count as the same name, since both sides are trimmed and
            // case is ignored.
            if (!NamesEqualNoCase(TrimBlanks(otherName), name)) continue;
            // Another user's report that is not public is not this user's to confuse.
            if (multiUser && other->GetSharing() != CSharedRecord::kSharingPublic &&
                other->GetOwnerId() != me) {
                continue;
            }
            AlertIndexed(kMessages, kNameTaken);
            return false;
        }
    }
    return pane_ == nullptr || pane_->Validate();
}

void CReportForm::OnRecordUpdated(CRecord* record) {
    if (GetDocument() != nullptr) GetDocument()->NotifyReportChanged(record, true);
}

void CReportForm::OnRecordAdded(CRecord* record) {
    if (GetDocument() != nullptr) GetDocument()->NotifyReportAdded(record);
}

bool CReportForm::IsModified() { return pane_ == nullptr || pane_->HasChanged(); }

// ---- OK --------------------------------------------------------------------------------------

std::unique_ptr<CReportRecord> CReportForm::MakeReport() const {
    CDBDoc* document = GetDocument();
    // The same numbers SetReportType takes. Any other value, including the initial 0, gives null,
    // and OnReportOK then adds nothing.
    switch (reportType_) {
        case 1: return std::make_unique<CDetailReportRecord>(document);
        case 2: return std::make_unique<CDistributionReportRecord>(document);
        case 3: return std::make_unique<CListReportRecord>(document);
        case 4: return std::make_unique<CTrendReportRecord>(document);
        default: return nullptr;
    }
}

void CReportForm::CloseWithoutPlacement() {
    CRecordFrame* frame = Frame();
    if (frame == nullptr || frame->GetModal() != 0) return;
    // Has to come before Destroy, because the frame's destructor is what saves the placement.
    if (auto* reportFrame = dynamic_cast<CReportFrame*>(frame)) reportFrame->ForgetPlacement();
    ReleaseEverything();
    frame->Destroy();
}

void CReportForm::OnReportOK() {
    const int16_t mode = Mode();
    if (mode == kModeView) {
        // OK is hidden in view mode; the close button closes, placement kept.
        OnCancel();
        return;
    }
    if (!Validate()) return;
    if (mode == kModeAdd || mode == kModeAddSingle) {
        CDBDoc* document = GetDocument();
        std::unique_ptr<CReportRecord> report = MakeReport();
        if (document == nullptr || table_ == nullptr || report == nullptr) return;
        StoreFields(report.get());
        uint32_t now = 0;
        GetNowSeconds(&now, document->Clock());
        report->SetAddedTime(now);
        report->SetCreationTimeNow(document->Clock());
        const DBStatus status = table_->AddRecord(report.get());
        if (status != dbNoError) {
            AlertBox(StatusText("Error #%d occured while adding the item to the database. The "
                                "item was not added.",
                                status));
            return;
        }
        // The table holds the report from now on; giving it up before AddRecord succeeded would
        // leak it after a refusal.
        CReportRecord* stored = report.release();
        OnRecordAdded(stored);
        ClearFields();
        if (mode == kModeAddSingle) CloseWithoutPlacement();
        return;
    }
    if (mode != kModeEdit || IsLockedOut()) return;
    // Written whether or not anything changed; a refused write keeps window, entries and lock.
    if (UpdateRecord() != dbNoError) return;
    CloseWithoutPlacement();
}
