/*
 * Shows, edits and checks a single defect event in a dialog, with one dialog class per event type
 * over a shared base. CreateEventDialog picks the class; SetEvent must then hand over the
 * document, the mode and the event before the dialog is initialised, because OnInitDialog fills
 * the controls from them. OK and the save-and-assign button both end in Confirm, which runs
 * Validate, then Save, then closes with the button's id as result. Derived classes call the base
 * step first and then handle their own fields. Mode 2 is view-only: controls are disabled and
 * nothing is written back. The event is edited in place, and its real type must match the dialog,
 * since the derived classes cast it without a check.
 */
#include "ui/records/EventDialogs.h"

#include <charconv>
#include <cmath>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/containers/Dates.h"
#include "core/containers/EventMessages.h"
#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "document/DBDoc.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TextLimit.h"
#include "records/defects/DefectEvent.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/framework/DateEdit.h"
#include "ui/records/UserPopup.h"

namespace {

constexpr char kHoursNotValid[] = "The number of hours you entered is not valid.";
constexpr char kEstimateMissing[] =
    "Please estimate the number of hours to resolve the problem or enter a target date or version.";
constexpr char kNoResolution[] = "Please select the defect's resolution.";
constexpr uint32_t kResolutionTable = FourCharCode("reso");
// Tied to the event's own version length, so the edits' limit follows if that length changes.
constexpr size_t kVersionBytes = kEventVersionLength;
constexpr size_t kHoursBytes = 32;

// The user list of an event dialog: what CUserPopup lists, and the logged-in user besides.
class CEventUserPopup : public CUserPopup {
public:
    using CUserPopup::CUserPopup;
    // Keeps only the pointer, and AcceptRecord compares by identity, so the record must outlive
    // its use in the list. Set it before the list is filled; null adds nobody.
    void AlsoAccept(const CRecord* record) { also_ = record; }
    bool AcceptRecord(CRecord* record) override {
        // The popup's own rule decides first; the extra record can only widen the list. The null
        // test matters because also_ may be null too, and two nulls would otherwise count as a
        // match. A deleted user is not let in by this second test.
        if (CUserPopup::AcceptRecord(record)) return true;
        return record != nullptr && record == also_ && !record->IsDeleted();
    }

private:
    const CRecord* also_ = nullptr;
};

// The stored notes (CR line ends) as the edit shows them, and back.
QString NotesToEdit(const CCountedString* notes) {
    // Missing notes show as empty text. The line ends go from CR through CRLF to the LF the edit
    // works with: "a\rb" becomes "a\r\nb", then "a\nb".
    std::string text = notes != nullptr ? std::string(notes->View()) : std::string();
    ConvertCRToCRLF(text);
    return platform::ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string NotesFromEdit(const QString& shown) {
    QString text = shown;
    // CRLF pairs must be folded before single CRs. The other way round, "a\r\nb" would turn into
    // two line ends and gain an empty line on saving. Once all are LF, the loop below turns them
    // into the stored CR.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));
    std::string notes = platform::FromQString(text);
    for (char& c : notes) {
        if (c == '\n') c = '\r';
    }
    return notes;
}

}  // namespace

// ---- Hours ---------------------------------------------------------------------------------------

std::string FormatEventHours(double hours) {
    // Written as a negated comparison so that NaN fails it as well as negative values; infinity is
    // caught by the second test. All of these show as an empty field, which the dialogs read back
    // as no hours given.
    if (!(hours >= 0.0) || !std::isfinite(hours)) return {};
    char buffer[64];
    // to_chars ignores the locale, so the decimal separator is a point, as ReadEventHours expects.
    // A value too long for the buffer, such as 1e70, reports an error and also shows as empty.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, hours, std::chars_format::fixed, 2);
    if (error != std::errc()) return {};
    std::string text(buffer, end);
    // Pads on the left to five characters: 7.5 gives "7.50" and then " 7.50", while 12.25 is
    // already five long and stays. ReadEventHours skips the leading blank again.
    if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
    return text;
}

std::optional<double> ReadEventHours(const std::string& text) {
    // Gives the number at the start of the text, or nothing when there is none; blank text counts
    // as none. Callers judge the range themselves, since negative values are returned as they are.
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return std::nullopt;
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no leading plus. A second sign, as
    // in "+-5", then fails the digit test below. The index may now be at the end of the text,
    // hence the size checks that follow.
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    // A number begins with a digit, or a point and a digit; "inf" and "nan" are none.
    const bool digit = at < text.size() && text[at] >= '0' && text[at] <= '9';
    // Lets ".5" through but not a lone "." or "-.".
    const bool point = at + 1 < text.size() && text[at] == '.' && text[at + 1] >= '0' &&
                       text[at + 1] <= '9';
    if (!digit && !point) return std::nullopt;
    double value = 0.0;
    // Conversion stops at the first character that cannot belong to the number, so "8 h" reads as
    // 8. An exponent is understood, and a value out of range for a double, such as "1e999", comes
    // back as an error and gives nothing.
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value,
                                              std::chars_format::general);
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

// ---- The base ------------------------------------------------------------------------------------

CEventDialog::CEventDialog(int templateId, const char* dateMessage, const char* userMessage)
    : CDialog(templateId), dateMessage_(dateMessage), userMessage_(userMessage) {
    // The factories are registered in the constructor so that they are in place when the
    // template's controls are built. They put the special widgets where the template has plain
    // controls and keep typed pointers to them. The parent widget owns them; the pointers here are
    // only for access, and the other methods check them for null.
    Builder().SetFactory(kIdUser, [this](const platform::DialogControl&, QWidget* parent) {
        users_ = new CEventUserPopup(parent);
        return users_;
    });
    Builder().SetFactory(kIdDate, [this](const platform::DialogControl&, QWidget* parent) {
        date_ = new CDateEdit(parent);
        return date_;
    });
}

CEventDialog::~CEventDialog() = default;

// Call before the dialog is initialised. The pointers are stored as given, and Save later writes
// into this same event.
void CEventDialog::SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) {
    document_ = document;
    mode_ = mode;
    event_ = event;
}

bool CEventDialog::HasRight(int16_t right) const {
    // Without a document or its access control the right counts as denied.
    if (document_ == nullptr || document_->GetAccessControl() == nullptr) return false;
    return document_->GetAccessControl()->IsAllowed(right);
}

// Derived classes call this first and pass its result on. As in MFC, false says the focus has been
// placed here, and true leaves that to the dialog.
bool CEventDialog::OnInitDialog() {
    CUserRecord* loggedIn = nullptr;
    if (document_ != nullptr && document_->GetAccessControl() != nullptr) {
        loggedIn = document_->GetAccessControl()->GetCurrentUser();
    }
    if (users_ != nullptr && document_ != nullptr) {
        // The extra user has to be known before Fill applies the filter, and the list has to be
        // filled before a user is selected in it. The cast holds because the factory in the
        // constructor creates this very type.
        static_cast<CEventUserPopup*>(users_)->AlsoAccept(loggedIn);
        users_->Fill(&document_->Users(), false, nullptr, false);
    }
    if (event_ != nullptr) {
        if (date_ != nullptr) date_->SetDate(event_->GetDate());
        if (users_ != nullptr) {
            // A user already stored in the event wins. Otherwise a multi-user document proposes
            // the logged-in user, except for an assign event, where the field names the person who
            // gets the defect rather than the one entering the event. In the remaining cases
            // nobody is preselected, and Validate asks for a choice.
            if (event_->GetUser() != 0) {
                users_->SelectRecordId(event_->GetUser());
            } else if (document_ != nullptr && document_->IsMultiUser() &&
                       event_->GetType() != kEventAssign && loggedIn != nullptr) {
                users_->SelectRecord(loggedIn);
            } else {
                users_->SelectRecord(nullptr);
            }
        }
        if (auto* notes = GetDlgItem<QPlainTextEdit>(kIdNotes)) {
            notes->setPlainText(NotesToEdit(event_->GetNotes()));
        }
    }
    // With nothing to change there is nothing to cancel, so only the closing button stays. Derived
    // dialogs disable their own controls after this call.
    if (mode_ == 2) {
        if (QWidget* cancel = GetDlgItem(platform::kIdCancel)) cancel->hide();
        Disable(kIdUser);
        Disable(kIdDate);
        Disable(kIdNotes);
        return true;
    }
    GotoDlgCtrl(kIdUser);
    return false;
}

void CEventDialog::Disable(int id) {
    // An id the template does not have is skipped, so shared code can name controls that only some
    // dialogs carry.
    if (QWidget* control = GetDlgItem(id)) control->setEnabled(false);
}

void CEventDialog::OfferSaveAndAssign() {
    if (QWidget* button = GetDlgItem(kIdSaveAndAssign)) {
        // Sets visibility only; whether the button is enabled is a separate state, which the
        // verify dialog controls itself.
        button->setVisible(mode_ != 2 && HasRight(kAssignRight));
    }
}

// Shows the message, then moves to the field to correct. The result is always false, so a Validate
// can refuse and return in one statement.
bool CEventDialog::Refuse(const char* text, int id) {
    AlertBox(text);
    GotoDlgCtrl(id);
    return false;
}

bool CEventDialog::Validate() {
    // The date is checked before the user, so with both missing only the date message appears.
    // Text that is present but yields no date is refused like an empty field.
    if (date_ == nullptr || date_->text().trimmed().isEmpty() || date_->GetDate() == kDateNotSet) {
        return Refuse(dateMessage_, kIdDate);
    }
    if (users_ == nullptr || users_->GetSelectedRecord() == nullptr) {
        return Refuse(userMessage_, kIdUser);
    }
    return true;
}

void CEventDialog::Save() {
    // Needs a non-null event, which Confirm ensures before calling. Derived versions call this
    // first and then cast the event to its own type for the remaining fields.
    event_->SetUser(users_ != nullptr ? users_->GetSelectedRecordId() : 0);
    event_->SetDate(date_ != nullptr ? date_->GetDate() : kDateNotSet);
    if (auto* notes = GetDlgItem<QPlainTextEdit>(kIdNotes)) {
        event_->SetNotes(NotesFromEdit(notes->toPlainText()).c_str());
    }
}

void CEventDialog::Confirm(int result) {
    // Viewing, or having no event, closes at once without checking or writing.
    if (mode_ == 2 || event_ == nullptr) {
        EndDialog(result);
        return;
    }
    // A refusal leaves the dialog open and the event untouched, because Save runs only after the
    // whole check has passed.
    if (!Validate()) return;
    Save();
    EndDialog(result);
}

void CEventDialog::OnOK() { Confirm(platform::kIdOk); }

void CEventDialog::OnCommand(int id) {
    // The button's id doubles as the dialog result, so the caller can tell this way of closing
    // from a plain OK and go on to the assignment.
    if (id == kIdSaveAndAssign) Confirm(kIdSaveAndAssign);
}

// ---- Assign, comment, release notes --------------------------------------------------------------

CAssignEventDialog::CAssignEventDialog()
    : CEventDialog(kTemplateId, EventDateMessage(kEventAssign),
                   "Please select the user to which this defect was assigned.") {}

void CAssignEventDialog::SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) {
    CEventDialog::SetEvent(document, mode, event);
    helpContext_ = 159;
}

CCommentEventDialog::CCommentEventDialog()
    : CEventDialog(kTemplateId, EventDateMessage(kEventComment),
                   "Please select the user who entered this comment.") {}

void CCommentEventDialog::SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) {
    CEventDialog::SetEvent(document, mode, event);
    helpContext_ = 189;
}

CReleaseNotesEventDialog::CReleaseNotesEventDialog()
    : CEventDialog(kTemplateId, EventDateMessage(kEventReleaseNotes),
                   "Please select the user who entered these notes.") {}

void CReleaseNotesEventDialog::SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) {
    CEventDialog::SetEvent(document, mode, event);
    helpContext_ = 185;
}

bool CReleaseNotesEventDialog::OnInitDialog() {
    const bool result = CEventDialog::OnInitDialog();
    if (auto* version = GetDlgItem<QLineEdit>(kIdVersion)) {
        // The limit is in place before the stored version is shown.
        platform::SetTextLimit(*version, kVersionBytes);
        SetDlgItemText(kIdVersion, static_cast<CReleaseNotesEvent*>(event_)->GetVersion());
        if (mode_ == 2) version->setEnabled(false);
    }
    return result;
}

void CReleaseNotesEventDialog::Save() {
    CEventDialog::Save();
    static_cast<CReleaseNotesEvent*>(event_)->SetVersion(GetDlgItemText(kIdVersion));
}

// ---- Estimate ------------------------------------------------------------------------------------

CEstimateEventDialog::CEstimateEventDialog()
    : CEventDialog(kTemplateId, EventDateMessage(kEventEstimate),
                   "Please select the user who estimated the resolution to the problem.") {
    // The completion date gets the same date widget as the base's event date, kept apart in its
    // own pointer.
    Builder().SetFactory(kIdCompletion, [this](const platform::DialogControl&, QWidget* parent) {
        completion_ = new CDateEdit(parent);
        return completion_;
    });
}

void CEstimateEventDialog::SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) {
    CEventDialog::SetEvent(document, mode, event);
    helpContext_ = 183;
}

bool CEstimateEventDialog::OnInitDialog() {
    const bool result = CEventDialog::OnInitDialog();
    auto* estimate = static_cast<CEstimateEvent*>(event_);
    if (auto* hours = GetDlgItem<QLineEdit>(kIdHours)) platform::SetTextLimit(*hours, kHoursBytes);
    if (auto* version = GetDlgItem<QLineEdit>(kIdVersion)) {
        platform::SetTextLimit(*version, kVersionBytes);
    }
    // The base has already filled date, user and notes; only the estimate's own fields remain.
    // Hours that FormatEventHours rejects leave the field empty.
    if (estimate != nullptr) {
        SetDlgItemText(kIdHours, FormatEventHours(estimate->GetHours()));
        if (completion_ != nullptr) completion_->SetDate(estimate->GetCompletionDate());
        SetDlgItemText(kIdVersion, estimate->GetVersion());
    }
    OfferSaveAndAssign();
    if (mode_ == 2) {
        Disable(kIdHours);
        Disable(kIdCompletion);
        Disable(kIdVersion);
    }
    return result;
}

bool CEstimateEventDialog::Validate() {
    if (!CEventDialog::Validate()) return false;
    // An estimate needs at least one of hours, version or completion date. Blank hours with
    // version "2.1" pass; all three blank are refused. Hours that are given must be above zero, so
    // "0" is refused even when a version is there.
    const std::string hours = GetDlgItemText(kIdHours);
    const bool noHours = QString::fromStdString(hours).trimmed().isEmpty();
    const bool noVersion = GetDlgItemText(kIdVersion).empty();
    const bool noCompletion = completion_ == nullptr || completion_->text().trimmed().isEmpty();
    if (noHours) {
        if (noVersion && noCompletion) return Refuse(kEstimateMissing, kIdHours);
    } else {
        const std::optional<double> value = ReadEventHours(hours);
        if (!value || !(*value > 0.0)) return Refuse(kHoursNotValid, kIdHours);
    }
    // A completion date that is given must be a date.
    if (!noCompletion && completion_->GetDate() == kDateNotSet) {
        return Refuse(kEstimateMissing, kIdCompletion);
    }
    return true;
}

void CEstimateEventDialog::Save() {
    CEventDialog::Save();
    auto* estimate = static_cast<CEstimateEvent*>(event_);
    // Validate keeps no parsed value, so the text is read again. Blank hours, allowed beside a
    // version or a date, give no number and are stored as kHoursNotGiven.
    const std::optional<double> hours = ReadEventHours(GetDlgItemText(kIdHours));
    estimate->SetHours(hours.value_or(kHoursNotGiven));
    estimate->SetVersion(GetDlgItemText(kIdVersion));
    estimate->SetCompletionDate(completion_ != nullptr ? completion_->GetDate() : kDateNotSet);
}

// ---- Fix -----------------------------------------------------------------------------------------

CFixEventDialog::CFixEventDialog()
    : CEventDialog(kTemplateId, EventDateMessage(kEventFix),
                   "Please select the user who fixed this defect.") {
    // The resolution list needs no extra record, so the plain record popup serves here, unlike the
    // user list.
    Builder().SetFactory(kIdResolution, [this](const platform::DialogControl&, QWidget* parent) {
        resolution_ = new CRecordPopup(parent);
        return resolution_;
    });
}

void CFixEventDialog::SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) {
    CEventDialog::SetEvent(document, mode, event);
    helpContext_ = 174;
}

bool CFixEventDialog::OnInitDialog() {
    const bool result = CEventDialog::OnInitDialog();
    auto* fix = static_cast<CFixEvent*>(event_);
    if (auto* hours = GetDlgItem<QLineEdit>(kIdHours)) platform::SetTextLimit(*hours, kHoursBytes);
    if (auto* version = GetDlgItem<QLineEdit>(kIdVersion)) {
        platform::SetTextLimit(*version, kVersionBytes);
    }
    if (fix != nullptr) {
        SetDlgItemText(kIdHours, FormatEventHours(fix->GetHours()));
        if (auto* box = GetDlgItem<QAbstractButton>(kIdDocumentation)) {
            box->setChecked(fix->GetAffectsDocumentation() != 0);
        }
        if (auto* box = GetDlgItem<QAbstractButton>(kIdTestPlan)) {
            box->setChecked(fix->GetAffectsTestPlan() != 0);
        }
        SetDlgItemText(kIdVersion, fix->GetVersion());
        if (resolution_ != nullptr && document_ != nullptr) {
            // The list is filled from the document's resolution table before the event's
            // resolution is selected in it.
            resolution_->Fill(document_->GetTable(kResolutionTable), false, nullptr, false);
            resolution_->SelectKeeping(fix->GetResolution());
        }
    }
    OfferSaveAndAssign();
    if (mode_ == 2) {
        for (int id : {kIdVersion, kIdDocumentation, kIdTestPlan, kIdHours, kIdResolution}) {
            Disable(id);
        }
    }
    return result;
}

bool CFixEventDialog::Validate() {
    if (!CEventDialog::Validate()) return false;
    // Unlike an estimate, a fix must name a resolution, while its hours are optional.
    if (resolution_ == nullptr || resolution_->GetSelectedRecord() == nullptr) {
        return Refuse(kNoResolution, kIdResolution);
    }
    const std::string hours = GetDlgItemText(kIdHours);
    if (!QString::fromStdString(hours).trimmed().isEmpty()) {
        const std::optional<double> value = ReadEventHours(hours);
        // Zero hours are valid for a fix, unlike in the estimate dialog: "0" passes, "-1" and
        // "abc" are refused.
        if (!value || *value < 0.0) return Refuse(kHoursNotValid, kIdHours);
    }
    return true;
}

void CFixEventDialog::Save() {
    CEventDialog::Save();
    auto* fix = static_cast<CFixEvent*>(event_);
    fix->SetHours(ReadEventHours(GetDlgItemText(kIdHours)).value_or(kHoursNotGiven));
    // A check box the template lacks counts as unchecked and stores 0.
    auto checked = [this](int id) {
        auto* box = GetDlgItem<QAbstractButton>(id);
        return static_cast<uint8_t>(box != nullptr && box->isChecked() ? 1 : 0);
    };
    fix->SetAffectsDocumentation(checked(kIdDocumentation));
    fix->SetAffectsTestPlan(checked(kIdTestPlan));
    fix->SetVersion(GetDlgItemText(kIdVersion));
    fix->SetResolution(resolution_ != nullptr ? resolution_->GetSelectedRecordId() : 0);
}

// ---- Verify --------------------------------------------------------------------------------------

CVerifyEventDialog::CVerifyEventDialog()
    : CEventDialog(kTemplateId, EventDateMessage(kEventVerify),
                   "Please select the user who verified this defect.") {}

void CVerifyEventDialog::SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) {
    CEventDialog::SetEvent(document, mode, event);
    helpContext_ = 175;
}

bool CVerifyEventDialog::OnInitDialog() {
    const bool result = CEventDialog::OnInitDialog();
    const auto* verify = static_cast<CVerifyEvent*>(event_);
    // 1 means passed and 0 failed. Any other value, such as the -1 used when there is no event,
    // leaves both buttons unchecked.
    const int verdict = verify != nullptr ? verify->GetResult() : -1;
    // Checked one by one: a radio group never clears itself when its checked button is unset.
    auto* pass = GetDlgItem<QAbstractButton>(kIdPass);
    auto* fail = GetDlgItem<QAbstractButton>(kIdFail);
    for (QAbstractButton* button : {pass, fail}) {
        if (button != nullptr) button->setAutoExclusive(false);
    }
    if (pass != nullptr) pass->setChecked(verdict == 1);
    if (fail != nullptr) fail->setChecked(verdict == 0);
    for (QAbstractButton* button : {pass, fail}) {
        // Restored once the state is set, so that choosing one button clears the other again.
        if (button != nullptr) button->setAutoExclusive(true);
    }
    // Assigning onward makes sense only for a failed verification, so the button starts enabled
    // just for verdict 0. OnCommand keeps this in step as the user changes the choice.
    if (QWidget* assign = GetDlgItem(kIdSaveAndAssign)) assign->setEnabled(verdict == 0);
    OfferSaveAndAssign();
    if (QWidget* release = GetDlgItem(kIdSaveAndRelease)) release->hide();
    if (mode_ == 2) {
        Disable(kIdPass);
        Disable(kIdFail);
    }
    return result;
}

void CVerifyEventDialog::OnCommand(int id) {
    // Choosing a verdict only updates the assign button; nothing is stored until Save. Other ids
    // go to the base, which handles save-and-assign.
    if (id == kIdPass || id == kIdFail) {
        if (QWidget* assign = GetDlgItem(kIdSaveAndAssign)) assign->setEnabled(id == kIdFail);
        return;
    }
    CEventDialog::OnCommand(id);
}

void CVerifyEventDialog::Save() {
    CEventDialog::Save();
    auto* verify = static_cast<CVerifyEvent*>(event_);
    auto* pass = GetDlgItem<QAbstractButton>(kIdPass);
    auto* fail = GetDlgItem<QAbstractButton>(kIdFail);
    // Neither chosen (a result set elsewhere): the event keeps its own.
    if (pass != nullptr && pass->isChecked()) {
        verify->SetResult(1);
    } else if (fail != nullptr && fail->isChecked()) {
        verify->SetResult(0);
    }
}

// ---- Close and re-open ---------------------------------------------------------------------------

CCloseEventDialog::CCloseEventDialog()
    : CEventDialog(kTemplateId, EventDateMessage(kEventClose),
                   "Please select the user who closed this defect.") {
    Builder().SetFactory(kIdResolution, [this](const platform::DialogControl&, QWidget* parent) {
        resolution_ = new CRecordPopup(parent);
        return resolution_;
    });
}

void CCloseEventDialog::SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) {
    CEventDialog::SetEvent(document, mode, event);
    helpContext_ = 177;
}

bool CCloseEventDialog::OnInitDialog() {
    const bool result = CEventDialog::OnInitDialog();
    const auto* close = static_cast<CCloseEvent*>(event_);
    // All three are needed: the widget to fill, the document for its table and the event for the
    // current choice.
    if (resolution_ != nullptr && document_ != nullptr && close != nullptr) {
        resolution_->Fill(document_->GetTable(kResolutionTable), false, nullptr, false);
        resolution_->SelectKeeping(close->GetResolution());
    }
    if (mode_ == 2) Disable(kIdResolution);
    return result;
}

bool CCloseEventDialog::Validate() {
    if (!CEventDialog::Validate()) return false;
    // Closing requires a resolution, by the same rule and with the same message as a fix.
    if (resolution_ == nullptr || resolution_->GetSelectedRecord() == nullptr) {
        return Refuse(kNoResolution, kIdResolution);
    }
    return true;
}

void CCloseEventDialog::Save() {
    CEventDialog::Save();
    static_cast<CCloseEvent*>(event_)->SetResolution(
        resolution_ != nullptr ? resolution_->GetSelectedRecordId() : 0);
}

CReopenEventDialog::CReopenEventDialog()
    : CEventDialog(kTemplateId, EventDateMessage(kEventReopen),
                   "Please select the user who re-opened this defect.") {}

void CReopenEventDialog::SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) {
    CEventDialog::SetEvent(document, mode, event);
    helpContext_ = 176;
}

bool CReopenEventDialog::OnInitDialog() {
    const bool result = CEventDialog::OnInitDialog();
    // Re-opening has no fields beyond the base's, so the assign button is all that is added, and
    // the base Validate and Save do the rest.
    OfferSaveAndAssign();
    return result;
}

// ---- By type -------------------------------------------------------------------------------------

std::unique_ptr<CEventDialog> CreateEventDialog(int16_t eventType) {
    // The type passed in must be that of the event later given to SetEvent, because the dialog
    // casts the event accordingly. An unknown type gives null, which the caller has to check.
    switch (eventType) {
        case kEventAssign: return std::make_unique<CAssignEventDialog>();
        case kEventFix: return std::make_unique<CFixEventDialog>();
        case kEventVerify: return std::make_unique<CVerifyEventDialog>();
        case kEventClose: return std::make_unique<CCloseEventDialog>();
        case kEventReopen: return std::make_unique<CReopenEventDialog>();
        case kEventEstimate: return std::make_unique<CEstimateEventDialog>();
        case kEventComment: return std::make_unique<CCommentEventDialog>();
        case kEventReleaseNotes: return std::make_unique<CReleaseNotesEventDialog>();
        default: return nullptr;
    }
}
