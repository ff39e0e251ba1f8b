// The Detail page of the defect window: the form's working list of "found by" reports, the one
// shown, the report choice with its captions and the up-down control.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "core/containers/Compare.h"
#include "core/containers/Dates.h"
#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "document/DBDoc.h"
#include "platform/qt/QtText.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/framework/DateEdit.h"
#include "ui/framework/FolderTabCtrl.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/DefectForm.h"

namespace {

// Moves "found by" reports between the form's working entries and the one set of controls that
// shows them. LoadEntry fills the controls from an entry and StoreEntry writes them back if
// IsEntryModified finds a difference, so every switch runs in the order store, change current_,
// load. The report choice, the count and the up-down control all follow current_, which counts
// from 1 and is 0 when no report is left. loadingEntry_ marks the time the controls are being
// filled, when storing would write half-loaded values. Folder pages not yet made are skipped both
// ways, leaving their part of the entry untouched.
constexpr int kVersionLimit = 32;
// Configuration kinds count from 1 and the choice's rows from 0: rows 0, 1 and 2 stand for kinds
// 1, 2 and 3.
constexpr int kConfigOwn = 3;
constexpr int kConfigStandard = 2;
constexpr const char* kOwnConfigText = "Report's Own Config";
// A date found typed that reads as no date: stored, it would be no date at all.
constexpr const char* kDateFoundNotADate =
    "The date found is not a date. Enter a date, or leave the field empty.";

// Gives the edit's text in stored form. Qt separates lines with a line feed and the entries keep a
// carriage return, so "a\nb" comes back as "a\rb".
std::string EditText(const QPlainTextEdit* edit) {
    std::string text;
    for (char c : platform::FromQString(edit->toPlainText())) text += c == '\n' ? '\r' : c;
    ConvertCRLFToCR(text);
    return text;
}

void ShowText(QPlainTextEdit* edit, const CCountedString& text) {
    std::string shown = text.GetText() != nullptr ? text.GetText() : "";
    ConvertCRToCRLF(shown);
    edit->setPlainText(platform::ToQString(shown));
}

// Treats a null text as empty, so a field that had no text and was left empty does not count as
// changed.
std::string StoredOf(const CCountedString& text) {
    return text.GetText() != nullptr ? text.GetText() : "";
}

// A text compared as it would be stored: what the edit shows with CR line ends.
bool SameText(const QPlainTextEdit* edit, const CCountedString& text) {
    return EditText(edit) == StoredOf(text);
}

}  // namespace

// Any index outside 1 to EntryCount() gives null, including the 0 that current_ holds when there
// are no reports; callers test for null instead of checking the range.
CReportedByEntry* CDefectForm::Entry(int index) const {
    return index >= 1 && index <= EntryCount() ? entries_[index - 1].entry.get() : nullptr;
}

const CDefectForm::WorkingEntry* CDefectForm::WorkingOf(const CReportedByEntry* entry) const {
    for (const WorkingEntry& working : entries_) {
        if (entry != nullptr && working.entry.get() == entry) return &working;
    }
    return nullptr;
}

CReportedByEntry* CDefectForm::GetCurrentEntry() const { return Entry(current_); }

std::string CDefectForm::EntryCaption(const CReportedByEntry& entry) const {
    std::string text;
    CRecord* reporter = entry.GetReporterRecord();
    if (reporter != nullptr) {
        static_cast<CUserRecord*>(reporter)->GetFirstLastName(text);
    } else {
        text = "Unknown";
    }
    text += " - ";
    if (entry.GetDateFound() == kDateNotSet) {
        std::string unknown;
        if (!LoadIndexedString(unknown, 1004, 1)) unknown = "\?\?/\?\?/\?\?";
        text += unknown;
    } else {
        std::string date;
        FormatDate(entry.GetDateFound(), false, date);
        text += date;
    }
    return text;
}

// The control runs against the index: with 3 reports, report 1 stands at position 3 and report 3
// at position 1. With no reports both range and value are held at 1.
void CDefectForm::SetSpin(int count, int index) {
    const bool wasLoading = loadingEntry_;
    loadingEntry_ = true;
    spin_->setRange(1, std::max(count, 1));
    spin_->setValue(std::max(count - index + 1, 1));
    loadingEntry_ = wasLoading;
}

void CDefectForm::ListCaptions() {
    QComboBox* choice = ReportChoice();
    choice->clear();
    for (const WorkingEntry& working : entries_)
        choice->addItem(platform::ToQString(EntryCaption(*working.entry)));
}

// The third row exists exactly while ownConfigShown_ is set; the early return keeps it from being
// added twice.
void CDefectForm::ShowOwnConfigChoice(bool shown) {
    auto* choice = qobject_cast<QComboBox*>(DetailItem(kIdConfigChoice));
    if (shown == ownConfigShown_) return;
    if (shown) {
        choice->addItem(QString::fromUtf8(kOwnConfigText));
    } else if (choice->count() > 2) {
        choice->removeItem(2);
    }
    ownConfigShown_ = shown;
}

// Callers set current_ to the same index first. Index 0, left after the last report is removed,
// shows "0 of 0" and clears the fields.
void CDefectForm::LoadEntry(int index) {
    loadingEntry_ = true;
    SetSpin(EntryCount(), index);
    ReportChoice()->setCurrentIndex(index - 1);
    qobject_cast<QLabel*>(DetailItem(kIdReportCount))
        ->setText(QStringLiteral("%1 of %2").arg(index).arg(EntryCount()));
    CReportedByEntry* entry = Entry(index);
    if (index != 0 && entry != nullptr) {
        // A reporter chosen since loading that is gone from the list gives way to the stored one.
        ReporterPopup()->Reselect(entry->GetReporter(), entries_[index - 1].storedReporter);
        if (entry->GetReporter() == 0) ReporterPopup()->setCurrentIndex(-1);
        dynamic_cast<CDateEdit*>(DetailItem(kIdDateFound))->SetDate(entry->GetDateFound());
        qobject_cast<QLineEdit*>(DetailItem(kIdVersion))
            ->setText(platform::ToQString(entry->VersionFound()));
        ShowText(qobject_cast<QPlainTextEdit*>(DetailItem(kIdDescription)), entry->GetDescription());
        // Pages not yet made return at once.
        for (int n = kFolderReproduced; n < kFolderPages; ++n) LoadFolderPage(n, entry);
    } else {
        ClearEntryFields();
    }
    loadingEntry_ = false;
}

// One of the report's folder pages, when it is made, as entry has it; without an entry the
// page is left as ClearEntryFields leaves it.
void CDefectForm::LoadFolderPage(int n, CReportedByEntry* entry) {
    if (!IsFolderPageBuilt(n)) return;
    if (n == kFolderAttachments) {
        attachments_->ShowEntry();
        return;
    }
    if (n == kFolderConfiguration && entry == nullptr) {
        qobject_cast<QPlainTextEdit*>(DetailItem(kIdOtherHardware))->clear();
        return;
    }
    if (entry == nullptr) return;
    if (n == kFolderReproduced) {
        dynamic_cast<CRecordPopup*>(DetailItem(kIdReproduced))
            ->SelectKeeping(entry->GetReproduced());
        ShowText(qobject_cast<QPlainTextEdit*>(DetailItem(kIdSteps)), entry->GetStepsToReproduce());
    } else if (n == kFolderConfiguration) {
        const int16_t kind = entry->GetConfigurationKind();
        // The third row must be there before the index is set below, since kind 3 selects row 2.
        ShowOwnConfigChoice(kind == kConfigOwn);
        CRecordPopup* configs = TestConfigPopup();
        configs->setVisible(kind == kConfigStandard);
        // A kind outside 1 to 3 shows no choice, which StoreEntry later takes as leaving the kind
        // alone.
        ConfigChoice()->setCurrentIndex(kind >= 1 && kind <= 3 ? kind - 1 : -1);
        const WorkingEntry* working = WorkingOf(entry);
        if (kind == kConfigStandard) {
            configs->Reselect(entry->GetStandardConfiguration(),
                              working != nullptr ? working->storedConfig : 0);
        }
        ShowText(qobject_cast<QPlainTextEdit*>(DetailItem(kIdOtherHardware)),
                 entry->GetOtherHardware());
    }
}

void CDefectForm::ClearEntryFields() {
    for (int id : {kIdDescription, kIdOtherHardware}) {
        // The other hardware edit belongs to a folder page that may not be made yet, hence the
        // test.
        if (auto* edit = qobject_cast<QPlainTextEdit*>(DetailItem(id))) edit->clear();
    }
    qobject_cast<QLineEdit*>(DetailItem(kIdVersion))->clear();
    ReporterPopup()->setCurrentIndex(ReporterPopup()->count() > 0 ? 0 : -1);
    dynamic_cast<CDateEdit*>(DetailItem(kIdDateFound))->SetDate(kDateNotSet);
    if (attachments_ != nullptr) attachments_->ShowEntry();
}

// Compares control by control with the entry and changes nothing. StoreEntry depends on it, so a
// field added to one must be added to the other or its edits are lost.
bool CDefectForm::IsEntryModified(CReportedByEntry* entry) {
    if (entry == nullptr) return false;
    // Dates are compared by day: the date box shows no time, and a report found at 14:30 would
    // otherwise count as changed as soon as it was shown.
    if (!SameText(qobject_cast<QPlainTextEdit*>(DetailItem(kIdDescription)), entry->GetDescription()) ||
        ReporterPopup()->GetSelectedRecordId() != entry->GetReporter() ||
        CompareDateTimes(dynamic_cast<CDateEdit*>(DetailItem(kIdDateFound))->GetDate(),
                         entry->GetDateFound(), false) != 0 ||
        platform::FromQString(qobject_cast<QLineEdit*>(DetailItem(kIdVersion))->text()) !=
            entry->VersionFound()) {
        return true;
    }
    // A folder page never made shows the entry as it is.
    if (IsFolderPageBuilt(kFolderReproduced) &&
        (dynamic_cast<CRecordPopup*>(DetailItem(kIdReproduced))->GetSelectedRecordId() !=
             entry->GetReproduced() ||
         !SameText(qobject_cast<QPlainTextEdit*>(DetailItem(kIdSteps)),
                   entry->GetStepsToReproduce()))) {
        return true;
    }
    if (IsFolderPageBuilt(kFolderConfiguration)) {
        // No choice has index -1 and gives kind 0; row 1 gives 2, the standard kind, the one case
        // in which the chosen configuration is compared too.
        const int kind = ConfigChoice()->currentIndex() + 1;
        if (kind != entry->GetConfigurationKind() ||
            (kind == kConfigStandard &&
             TestConfigPopup()->GetSelectedRecordId() != entry->GetStandardConfiguration()) ||
            !SameText(qobject_cast<QPlainTextEdit*>(DetailItem(kIdOtherHardware)),
                      entry->GetOtherHardware())) {
            return true;
        }
    }
    return false;
}

// Does nothing while loading, for an index without a report, or when nothing differs, so callers
// may call it freely before a switch and modified_ is set just for real edits.
void CDefectForm::StoreEntry(int index) {
    CReportedByEntry* entry = Entry(index);
    if (loadingEntry_ || entry == nullptr || !IsEntryModified(entry)) return;
    modified_ = true;
    entry->SetDescription(EditText(qobject_cast<QPlainTextEdit*>(DetailItem(kIdDescription))).c_str());
    entry->SetReporter(ReporterPopup()->GetSelectedRecordId());
    entry->SetDateFound(dynamic_cast<CDateEdit*>(DetailItem(kIdDateFound))->GetDate());
    std::string version = platform::FromQString(qobject_cast<QLineEdit*>(DetailItem(kIdVersion))->text());
    // Longer versions are cut to the limit: of 40 bytes typed, the first 32 are kept.
    if (version.size() > kVersionLimit) version.resize(kVersionLimit);
    entry->SetVersionFound(version);
    if (IsFolderPageBuilt(kFolderReproduced)) {
        entry->SetReproduced(
            dynamic_cast<CRecordPopup*>(DetailItem(kIdReproduced))->GetSelectedRecordId());
        entry->SetStepsToReproduce(
            EditText(qobject_cast<QPlainTextEdit*>(DetailItem(kIdSteps))).c_str());
    }
    // The configuration controls exist once their page is made; until then the entry keeps its
    // kind and other hardware.
    if (!IsFolderPageBuilt(kFolderConfiguration)) return;
    const int choice = ConfigChoice()->currentIndex();
    // The entry's own configuration stays while its choice is shown; no choice changes nothing.
    if (choice == 0) {
        entry->SetConfigurationKind(1);
    } else if (choice == 1) {
        entry->SetConfigurationKind(kConfigStandard);
        entry->SetStandardConfiguration(TestConfigPopup()->GetSelectedRecordId());
    } else if (choice == 2) {
        // Kind 3 refers to a record of the report's own, so one is made before the kind is set if
        // the report has none.
        if (entry->GetCustomConfiguration() == nullptr)
            entry->SetCustomConfiguration(new CSystemRecord(GetDocument()));
        entry->SetConfigurationKind(kConfigOwn);
    }
    entry->SetOtherHardware(
        EditText(qobject_cast<QPlainTextEdit*>(DetailItem(kIdOtherHardware))).c_str());
}

// Dates the report by the document's clock. Reporter and contact are filled in just when asked
// for, in a multi-user document with a user logged in.
std::unique_ptr<CReportedByEntry> CDefectForm::NewEntry(bool withLoggedInReporter) {
    CDBDoc* document = GetDocument();
    auto entry = std::make_unique<CReportedByEntry>(document);
    uint32_t now = 0;
    GetNowSeconds(&now, document->Clock());
    entry->SetDateFound(now);
    CUserRecord* user = LoggedInUser();
    if (withLoggedInReporter && document->IsMultiUser() && user != nullptr) {
        entry->SetReporter(user->Id());
        std::string contact;
        // The contact is the first of these that is not empty: the e-mail address, phone number 0,
        // phone number 1. With none of them it stays empty.
        user->GetEmailAddress(contact);
        if (contact.empty()) user->GetPhoneNumber(0, contact);
        if (contact.empty()) user->GetPhoneNumber(1, contact);
        entry->SetContact(contact);
    }
    return entry;
}

// Replaces whatever reports there were. Unlike AddEntry it does not set modified_, so a fresh form
// does not count as edited through this report alone.
void CDefectForm::StartWithOneEntry() {
    DeleteAllEntries();
    entries_.push_back({NewEntry(true)});
    current_ = 1;
    ListCaptions();
    LoadEntry(1);
}

void CDefectForm::AddEntry() {
    // Saves the shown report while current_ still names it; LoadEntry then replaces the contents
    // of the controls.
    StoreEntry(current_);
    entries_.push_back({NewEntry(false)});
    current_ = EntryCount();
    ReportChoice()->addItem(platform::ToQString(EntryCaption(*entries_.back().entry)));
    LoadEntry(current_);
    ReporterPopup()->setFocus();
    modified_ = true;
}

// The shown fields are not stored first, since their report is going away.
void CDefectForm::RemoveEntry() {
    if (current_ < 1 || current_ > EntryCount()) return;
    CReportedByEntry* entry = Entry(current_);
    // Its stored attachments leave with the next successful save, and stay on Cancel.
    for (uint32_t a = entry->GetAttachmentCount(); a >= 1; --a) {
        CAttachment* attachment = entry->GetAttachment(a);
        // An attachment without storage is not kept for the save; it stays in the entry and goes
        // with it.
        if (attachment == nullptr || attachment->GetStorage() == 0) continue;
        if (std::unique_ptr<CAttachment> taken = entry->RemoveAttachment(attachment))
            removed_.insert(removed_.begin(), std::move(taken));
    }
    entries_.erase(entries_.begin() + (current_ - 1));
    ReportChoice()->removeItem(current_ - 1);
    // The next report moves into the removed one's index. After the last of 3 is removed, current_
    // falls from 3 to 2, and after the only one to 0.
    if (current_ > EntryCount()) current_ = EntryCount();
    LoadEntry(current_);
    modified_ = true;
}

void CDefectForm::RefreshEntryCaption() {
    QComboBox* choice = ReportChoice();
    const int at = choice->currentIndex();
    CReportedByEntry* entry = Entry(at + 1);
    if (at < 0 || entry == nullptr) return;
    // The new caption pushes the old one a row down, where the next line removes it. The selection
    // moves along with the old row, so it has to be set back afterwards.
    choice->insertItem(at, platform::ToQString(EntryCaption(*entry)));
    choice->removeItem(at + 1);
    choice->setCurrentIndex(at);
}

void CDefectForm::DeleteAllEntries() { entries_.clear(); }

// Writes the kind into the entry at once instead of waiting for StoreEntry. modified_ must
// therefore be set here, as a later comparison finds the kinds already equal.
void CDefectForm::OnConfigurationChoice() {
    const int choice = ConfigChoice()->currentIndex();
    if (CReportedByEntry* entry = GetCurrentEntry()) {
        if (choice == 2 && entry->GetCustomConfiguration() == nullptr)
            entry->SetCustomConfiguration(new CSystemRecord(GetDocument()));
        // No choice leaves the kind alone; row 1 gives kind 2.
        if (choice >= 0 && choice + 1 != entry->GetConfigurationKind()) {
            entry->SetConfigurationKind(static_cast<int16_t>(choice + 1));
            modified_ = true;
        }
        // Another choice than the entry's own: it leaves once another entry is shown.
    }
    TestConfigPopup()->setVisible(choice == 1);
}

void CDefectForm::OnSpin(int position) {
    // Undoes SetSpin's reversal, using the low 16 bits of the position: with 3 reports, position 3
    // gives report 1. A position that names the report already shown is ignored.
    const int index = EntryCount() + 1 - (position & 0xFFFF);
    if (index == current_ || index < 1 || index > EntryCount()) return;
    StoreEntry(current_);
    current_ = index;
    LoadEntry(index);
}

bool CDefectForm::MayLeaveFolderPage() {
    if (folderTabs_ == nullptr || folderTabs_->GetCurrentPage() != kFolderFoundBy) return true;
    auto* date = dynamic_cast<CDateEdit*>(DetailItem(kIdDateFound));
    // An empty field is a valid way to say no date, and a read-only one cannot be corrected. What
    // remains is text the control could not read as a date.
    if (date == nullptr || date->isReadOnly() || date->text().trimmed().isEmpty() ||
        date->GetDate() != kDateNotSet) {
        return true;
    }
    AlertBox(kDateFoundNotADate);
    // Takes the user back to the refused text and selects it, ready to be typed over.
    date->setFocus();
    date->selectAll();
    return false;
}
