/*
 * Shows, checks and stores the fields that user and customer windows share. SetMode gives the base
 * the document, fills the group list and sets which fields are usable before it passes the records
 * on. LoadFields and StoreFields translate between a person and the controls, and Validate refuses
 * input before it is stored. The group's member lists are changed only after the person's own
 * write, starting from previousGroupId_, which LoadFields notes and a successful move brings up to
 * date. Derived forms add their own pages and fields through the Kind methods.
 */
#include "ui/records/PersonForm.h"

#include <algorithm>
#include <array>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>

#include "document/DBDoc.h"
#include "core/containers/TextFunctions.h"
#include "core/containers/Messages.h"
#include "core/store/FileFormat.h"
#include "platform/qt/IconButton.h"
#include "platform/qt/QtText.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/ConfigPages.h"
#include "ui/records/FormText.h"
#include "ui/records/RecordFrame.h"

namespace {

constexpr int kTitleLimit = 255;
constexpr int kModeTitles = 23700;
constexpr int kFormMessages = 23600;
// Entries of list 23600, which Validate shows through AlertIndexed.
constexpr int kNameMissing = 3;
constexpr int kNameTaken = 4;
constexpr int kGroupMissing = 18;
constexpr int kLoginRefused = 41;
constexpr int kLoginTaken = 42;
// "This password cannot be stored...": list 21000, entry 5.
constexpr int kPasswordMessages = 21000;
constexpr int kPasswordRefused = 5;

// Only spaces are trimmed, not tabs; a text of nothing but spaces comes back empty, which lets
// Validate treat it as missing.
std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The first limit characters of an edit's text, cut at a character boundary.
std::string Cut(const QString& text, int limit) {
    return platform::FromQString(text.left(limit));
}

void SelectAllOf(QLineEdit* edit) {
    edit->setFocus();
    edit->selectAll();
}

}  // namespace

CPersonForm::CPersonForm(bool customer) : customer_(customer) {}
// Defined here because config_ is a unique_ptr to a type the header only declares; deleting it
// needs the full type from ConfigPages.h.
CPersonForm::~CPersonForm() = default;

// ---- Controls ------------------------------------------------------------------------------------

QLineEdit* CPersonForm::Edit(int id) const { return GetDlgItem<QLineEdit>(id); }

// titles_ and pageWidgets_ run in parallel, so the index of the title is the index of the page.
// The title must match exactly.
QWidget* CPersonForm::Page(const std::string& title) const {
    for (size_t n = 0; n < titles_.size(); ++n) {
        if (titles_[n] == title) return pageWidgets_[n];
    }
    return nullptr;
}

// The search stays within the Info page because ids repeat between pages: 1055 is the second phone
// here and the notes on the Notes page, and 1056 is the group here and the last log-in under
// Statistics.
QWidget* CPersonForm::InfoItem(int id) const {
    QWidget* info = Page("Info");
    return info != nullptr ? info->findChild<QWidget*>(QString::number(id)) : nullptr;
}

CRecordPopup* CPersonForm::GroupPopup() const { return dynamic_cast<CRecordPopup*>(InfoItem(kIdGroup)); }
QComboBox* CPersonForm::Combo(int id) const { return qobject_cast<QComboBox*>(InfoItem(id)); }

QPlainTextEdit* CPersonForm::NotesEdit() const {
    QWidget* notes = Page("Notes");
    return notes != nullptr ? notes->findChild<QPlainTextEdit*>(QString::number(kIdNotes)) : nullptr;
}

QLabel* CPersonForm::StatisticsText(int id) const {
    QWidget* page = Page("Statistics");
    return page != nullptr ? page->findChild<QLabel*>(QString::number(id)) : nullptr;
}

// The cast is unchecked; it holds because SetMode makes the document's Users table the form's
// table.
CUserRecord* CPersonForm::Person() const { return static_cast<CUserRecord*>(Record()); }

std::string CPersonForm::NameText(int id) const { return Cut(Edit(id)->text(), kNameLimit); }

// ---- Set-up --------------------------------------------------------------------------------------

QWidget* CPersonForm::AddPage(int templateId, const std::string& title) {
    QWidget* page = AddTabPage(templateId, title);
    // Both lists must grow together, or Page would return the wrong widget. A page added by
    // AddTabPage alone would not be found by its title.
    titles_.push_back(title);
    pageWidgets_.push_back(page);
    return page;
}

void CPersonForm::OnInitialUpdate() {
    CRecordForm::OnInitialUpdate();
    // The derived form's pages have to exist before the lines below look up controls on them or
    // use config_.
    AddKindPages();
    if (auto* button = dynamic_cast<platform::CIconButton*>(InfoItem(kIdNewGroup))) {
        button->SetIcon(kNewGroupIcon);
    }
    if (config_ != nullptr) {
        // The capture button takes the same path as the frame's broadcasts. Capturing this is
        // sound as long as config_, which the form owns, does not outlive it.
        config_->SetOnCapture([this] { OnFormEvent(CConfigPages::kEventCapture, 0); });
    }
    SelectTab(0);
    // The size with the pages laid out is the base from which resizeEvent measures growth.
    lastSize_ = size();
}

bool CPersonForm::MayEditLogins() const {
    CDBDoc* document = GetDocument();
    CAccessControl* access = document != nullptr ? document->GetAccessControl() : nullptr;
    // Without a document or access control the answer is no, so the right is never assumed.
    return access != nullptr && access->IsAllowed(kRightEditUserLogin);
}

bool CPersonForm::ShowsLogins() const {
    // SetMode, StoreFields, SharedFieldsDiffer and Validate all ask this, so log-in fields that
    // are hidden are neither checked, compared nor written.
    return GetDocument() != nullptr && GetDocument()->IsMultiUserMode() && MayEditLogins();
}

void CPersonForm::FillGroups(const CRecord* deleted) {
    CRecordPopup* groups = GroupPopup();
    // Read before Fill rebuilds the list, so that the choice can be put back afterwards.
    const uint32_t chosen = groups->GetSelectedRecordId();
    groups->Fill(&GetDocument()->UserGroups(), false);
    // Say the person is stored in group 7 and 9 has been chosen since. When 9 is deleted it is
    // dropped and the choice goes back to 7; when 7 is deleted it is not dropped, and 9 stays
    // chosen.
    if (deleted != nullptr && deleted->Id() != previousGroupId_) groups->Drop(deleted);
    // The group the person is stored in stays shown though deleted; a deleted choice made since
    // gives way to it.
    groups->Reselect(chosen, previousGroupId_);
}

void CPersonForm::SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                          int32_t position, int32_t value) {
    tableCode_ = FourCharCode("user");
    table_ = document != nullptr ? &document->Users() : nullptr;
    // Forgets the group of an earlier person, so a new person starts from no group; LoadFields
    // sets it again for a stored one.
    previousGroupId_ = 0;
    if (document == nullptr) return;
    if (CRecordFrame* frame = Frame()) frame->SetHelpContext(HelpContext(mode));
    // The document must be known before the lists are filled: the base keeps it.
    CRecordForm::SetMode(document, mode, {}, 0, value);
    // Asked only after the base has the document, since ShowsLogins reads it through GetDocument.
    const bool logins = ShowsLogins();
    for (int id : {kIdLogin, kIdPassword, kIdLoginLabel, kIdPasswordLabel}) {
        GetDlgItem(id)->setVisible(logins);
        GetDlgItem(id)->setEnabled(logins);
    }
    // The customer window takes the group away with the log-in; the user window only from a
    // user who may not change log-ins.
    GroupPopup()->setEnabled(customer_ ? logins : MayEditLogins());
    GroupPopup()->Fill(&document->UserGroups(), false);
    // Runs in every mode, so nothing from an earlier record is left in the controls.
    PrepareNewRecord();
    // Comes after the enabling above, so view mode wins even for a user who may change log-ins.
    if (mode == kModeView) {
        for (int id : {kIdFirstName, kIdLastName, kIdLogin, kIdPassword}) GetDlgItem(id)->setEnabled(false);
        for (int id : {kIdPhone1, kIdPhone2, kIdPhoneType1, kIdPhoneType2, kIdEmailType, kIdEmail,
                       kIdGroup}) {
            InfoItem(id)->setEnabled(false);
        }
        NotesEdit()->setEnabled(false);
        DisableKindFields();
        if (config_ != nullptr) config_->DisableConfigFields();
    }
    // The second call brings the real records, now that the group list is filled and the fields
    // are set up. The vector is moved from and must not be used after this.
    CRecordForm::SetMode(document, mode, std::move(records), position, value);
}

void CPersonForm::GetModeTitle(int16_t mode, std::string& text) {
    CRecordForm::GetModeTitle(mode, text);
    std::string word;
    LoadIndexedString(word, kModeTitles, TitleEntry());
    // The kind's word follows the base's text, and the whole is cut to 255 bytes: a title of 260
    // loses its last 5.
    text += word;
    if (text.size() > kTitleLimit) text.resize(kTitleLimit);
}

// ---- New, clear, load, store ---------------------------------------------------------------------

void CPersonForm::PrepareNewRecord() {
    // ClearFields does not touch the group, so a new record has its choice emptied here.
    GroupPopup()->setCurrentIndex(-1);
    ClearFields();
}

void CPersonForm::ClearFields() {
    for (int id : {kIdFirstName, kIdLastName, kIdLogin, kIdPassword}) Edit(id)->clear();
    qobject_cast<QLineEdit*>(InfoItem(kIdPhone1))->clear();
    qobject_cast<QLineEdit*>(InfoItem(kIdPhone2))->clear();
    Combo(kIdPhoneType1)->setCurrentIndex(0);
    // The second phone starts on the second type, so an untouched new person is stored with types
    // 1 and 2.
    Combo(kIdPhoneType2)->setCurrentIndex(1);
    NotesEdit()->clear();
    Combo(kIdEmailType)->setCurrentIndex(0);
    qobject_cast<QLineEdit*>(InfoItem(kIdEmail))->clear();
    if (config_ != nullptr) config_->ClearConfigFields();
    ClearKindFields();
    // In view mode the name field is disabled, so the focus is left alone.
    if (Mode() != kModeView) Edit(kIdFirstName)->setFocus();
    SelectTab(0);
}

void CPersonForm::LoadFields(CRecord* record) {
    auto* person = static_cast<CUserRecord*>(record);
    std::string text;
    person->GetFirstName(text);
    Edit(kIdFirstName)->setText(platform::ToQString(text));
    person->GetLastName(text);
    Edit(kIdLastName)->setText(platform::ToQString(text));
    person->GetLoginName(text);
    Edit(kIdLogin)->setText(platform::ToQString(text));
    person->GetPassword(text);
    Edit(kIdPassword)->setText(platform::ToQString(text));
    ShowRecordText(NotesEdit(), person->GetNotes().GetText());
    // The position in this array is the record's phone slot; StoreFields writes slots 0 and 1 from
    // the same controls.
    const std::array<std::pair<int, int>, 2> phones = {{{kIdPhone1, kIdPhoneType1}, {kIdPhone2, kIdPhoneType2}}};
    for (int i = 0; i < 2; ++i) {
        person->GetPhoneNumber(i, text);
        qobject_cast<QLineEdit*>(InfoItem(phones[i].first))->setText(platform::ToQString(text));
        // Records count types from 1 and combo boxes from 0: type 2 selects index 1. Type 0 gives
        // -1, no selection, which StoreFields turns back into 0.
        Combo(phones[i].second)->setCurrentIndex(person->GetPhoneType(i) - 1);
    }
    CUserGroupRecord* group = person->GetGroupRecord();
    GroupPopup()->SelectKeeping(group != nullptr ? group->Id() : 0);
    // Taken from the group record found, not from the stored id, so a person whose group cannot be
    // found counts as being in none.
    previousGroupId_ = group != nullptr ? group->Id() : 0;
    Combo(kIdEmailType)->setCurrentIndex(person->GetEmailType() - 1);
    person->GetEmailAddress(text);
    qobject_cast<QLineEdit*>(InfoItem(kIdEmail))->setText(platform::ToQString(text));
    if (config_ != nullptr) config_->LoadConfigFields(person->GetConfiguration());
    LoadKindFields(*person);
    if (Mode() != kModeView) SelectAllOf(Edit(kIdFirstName));
}

void CPersonForm::StoreFields(CRecord* record) {
    auto* person = static_cast<CUserRecord*>(record);
    // The flag is only ever set here; the user form leaves it as the record has it.
    if (customer_) person->SetCustomer(true);
    person->SetFirstName(NameText(kIdFirstName));
    person->SetLastName(NameText(kIdLastName));
    // Validate tried both on a scratch record: these setters take them.
    if (ShowsLogins()) {
        person->SetLoginName(NameText(kIdLogin));
        person->SetPassword(NameText(kIdPassword));
    }
    person->SetNotes(StoredText(NotesEdit()).c_str());
    person->SetPhoneNumber(0, Cut(qobject_cast<QLineEdit*>(InfoItem(kIdPhone1))->text(), kNameLimit));
    person->SetPhoneNumber(1, Cut(qobject_cast<QLineEdit*>(InfoItem(kIdPhone2))->text(), kNameLimit));
    person->SetPhoneType(0, Combo(kIdPhoneType1)->currentIndex() + 1);
    person->SetPhoneType(1, Combo(kIdPhoneType2)->currentIndex() + 1);
    person->SetEmailType(static_cast<int16_t>(Combo(kIdEmailType)->currentIndex() + 1));
    person->SetEmailAddress(Cut(qobject_cast<QLineEdit*>(InfoItem(kIdEmail))->text(), kEmailLimit));
    // Changes only the person's side. The groups' member lists follow in AfterAdd or
    // BroadcastRecordChange, once the person has been written.
    person->SetGroupId(GroupPopup()->GetSelectedRecordId());
    StoreKindFields(*person);
    if (config_ != nullptr) config_->StoreConfigFields(person->GetConfiguration());
}

// Stops at the first difference. Each control is converted as StoreFields would convert it, so
// types are compared counted from 1.
bool CPersonForm::SharedFieldsDiffer(CUserRecord& person) const {
    std::string text;
    person.GetFirstName(text);
    if (platform::FromQString(Edit(kIdFirstName)->text()) != text) return true;
    person.GetLastName(text);
    if (platform::FromQString(Edit(kIdLastName)->text()) != text) return true;
    const char* notes = person.GetNotes().GetText();
    // StoredText brings the notes back to CR line ends first; compared with LF, an untouched text
    // of several lines would look changed. Null notes equal an empty edit.
    if (StoredText(NotesEdit()) != (notes != nullptr ? notes : "")) return true;
    const std::array<std::pair<int, int>, 2> phones = {{{kIdPhone1, kIdPhoneType1}, {kIdPhone2, kIdPhoneType2}}};
    for (int i = 0; i < 2; ++i) {
        person.GetPhoneNumber(i, text);
        if (platform::FromQString(qobject_cast<QLineEdit*>(InfoItem(phones[i].first))->text()) != text)
            return true;
        if (Combo(phones[i].second)->currentIndex() + 1 != person.GetPhoneType(i)) return true;
    }
    if (Combo(kIdEmailType)->currentIndex() + 1 != person.GetEmailType()) return true;
    person.GetEmailAddress(text);
    if (platform::FromQString(qobject_cast<QLineEdit*>(InfoItem(kIdEmail))->text()) != text) return true;
    if (GroupPopup()->GetSelectedRecordId() != person.GetGroupId()) return true;
    if (ShowsLogins()) {
        person.GetLoginName(text);
        if (platform::FromQString(Edit(kIdLogin)->text()) != text) return true;
        person.GetPassword(text);
        if (platform::FromQString(Edit(kIdPassword)->text()) != text) return true;
    }
    // A window without configuration pages has nothing more to compare.
    return config_ != nullptr && config_->DiffersFrom(person.GetConfiguration());
}

// ---- Checks --------------------------------------------------------------------------------------

bool CPersonForm::Validate() {
    // Checks run from the names to the password, the log-in and the group, stopping at the first
    // failure with its message. Nothing is written to the edited record here, so a refusal leaves
    // it as it was.
    CDBDoc* document = GetDocument();
    const std::string first = Trimmed(NameText(kIdFirstName));
    const std::string last = Trimmed(NameText(kIdLastName));
    // One of the two names is enough; only a person with neither is refused.
    if (first.empty() && last.empty()) {
        AlertIndexed(kFormMessages, kNameMissing);
        SelectAllOf(Edit(kIdFirstName));
        return false;
    }
    CUserTable& people = document->Users();
    // The person being edited is left out below, or saving under an unchanged name would clash
    // with itself. In the other modes nobody is left out.
    const CRecord* editing = Mode() == kModeEdit ? Record() : nullptr;
    std::vector<CUserRecord*> others;
    // The table counts its records from 1. Deleted people are skipped, so their names and log-ins
    // can be used again.
    for (uint32_t n = 1; n <= people.Count(); ++n) {
        auto* other = dynamic_cast<CUserRecord*>(people.RecordAt(n));
        if (other != nullptr && other != editing && !other->IsDeleted()) others.push_back(other);
    }
    for (CUserRecord* other : others) {
        std::string otherFirst, otherLast;
        other->GetFirstName(otherFirst);
        other->GetLastName(otherLast);
        // Both parts have to match, ignoring case: "ann lee" clashes with "Ann Lee", but "Ann
        // Leeds" does not.
        if (StringsEqual(otherFirst.c_str(), first.c_str(), false) &&
            StringsEqual(otherLast.c_str(), last.c_str(), false)) {
            AlertIndexed(kFormMessages, kNameTaken);
            SelectAllOf(Edit(kIdFirstName));
            return false;
        }
    }
    if (!ShowsLogins()) return true;
    // The log-in: a text the record cannot keep is refused here, before anything is written.
    CUserRecord scratch(document);
    // Tried even when the log-in name is empty, because StoreFields writes the password in that
    // case too.
    if (!scratch.SetPassword(NameText(kIdPassword))) {
        AlertIndexed(kPasswordMessages, kPasswordRefused);
        SelectAllOf(Edit(kIdPassword));
        return false;
    }
    const std::string login = Trimmed(NameText(kIdLogin));
    // A person without a log-in name needs no group, so the checks below are passed over.
    if (login.empty()) return true;
    // Looks for a clash before trying the setter, so a log-in name already in use gets the message
    // that says so.
    for (CUserRecord* other : others) {
        std::string otherLogin;
        other->GetLoginName(otherLogin);
        if (StringsEqual(otherLogin.c_str(), login.c_str(), false)) {
            AlertIndexed(kFormMessages, kLoginTaken);
            SelectAllOf(Edit(kIdLogin));
            return false;
        }
    }
    if (!scratch.SetLoginName(NameText(kIdLogin))) {
        AlertIndexed(kFormMessages, kLoginRefused);
        SelectAllOf(Edit(kIdLogin));
        return false;
    }
    // Reached only with a log-in name that is free and accepted; an id of 0 means no group is
    // chosen.
    if (GroupPopup()->GetSelectedRecordId() == 0) {
        AlertIndexed(kFormMessages, kGroupMissing);
        return false;
    }
    return true;
}

// ---- After the write -----------------------------------------------------------------------------

void CPersonForm::OnRecordAdded(CRecord* record) { GetDocument()->NotifyUserAdded(record); }

void CPersonForm::OnRecordUpdated(CRecord* record) { GetDocument()->NotifyUserChanged(record, true); }

void CPersonForm::MembershipWritten(DBStatus status) {
    if (status != dbNoError) AlertItemNotUpdated(status);
}

void CPersonForm::AfterAdd(CRecord* record) {
    auto* person = static_cast<CUserRecord*>(record);
    // A new person is in no member list yet, so the move starts from group 0.
    MembershipWritten(GetDocument()->MovePersonToGroup(*person, 0, true));
}

void CPersonForm::BroadcastRecordChange(CRecord* record) {
    // The person's 1002 'user' went out with its write: the table other stations know,
    // customers included.
    auto* person = static_cast<CUserRecord*>(record);
    // StoreFields has already put the new group on the person, so the old one is known only from
    // previousGroupId_. Going from 7 to 9, the move starts at 7.
    const DBStatus moved = GetDocument()->MovePersonToGroup(*person, previousGroupId_, true);
    MembershipWritten(moved);
    // Saving again (a step back and OK) moves from where the groups now stand.
    if (moved == dbNoError) {
        // After a move from 7 to 9 the next save starts at 9. If the move failed, 7 is kept and
        // the next save starts there again.
        CUserGroupRecord* group = person->GetGroupRecord();
        previousGroupId_ = group != nullptr ? group->Id() : 0;
    }
}

void CPersonForm::OnFormEvent(int code, int, const CRecord* record) {
    switch (code) {
        case CConfigPages::kEventCapture:
            // Events can arrive in a window without configuration pages, hence the check.
            if (config_ != nullptr) config_->CaptureMachineInfo(CConfigPages::RamRounding::kTruncate);
            break;
        case kGroupAdded:
        case kGroupChanged:
            if (GetDocument() != nullptr) FillGroups(nullptr);
            break;
        case kGroupDeleted:
            // Only a deletion passes the record on, since the deleted group may still be in the
            // table and has to be left out by hand.
            if (GetDocument() != nullptr) FillGroups(record);
            break;
        default:
            break;
    }
}

// ---- Size ----------------------------------------------------------------------------------------

void CPersonForm::resizeEvent(QResizeEvent* event) {
    const QSize now = event->size();
    // lastSize_ is invalid until a size has been noted, so a first event only records its size and
    // moves nothing.
    if (lastSize_.isValid()) {
        // Going from 600x400 to 640x390 gives 40 and -10, added to each page and inner field
        // alike, so the margins between them stay the same.
        const QSize grow(now.width() - lastSize_.width(), now.height() - lastSize_.height());
        for (const char* title : {"Peripherals", "Notes", "History"}) {
            // Not every kind of window has all these pages; a missing one is passed over.
            if (QWidget* page = Page(title)) page->resize(page->size() + grow);
        }
        if (config_ != nullptr) {
            if (QPlainTextEdit* other = config_->OtherHardware()) other->resize(other->size() + grow);
        }
        if (QPlainTextEdit* notes = NotesEdit()) notes->resize(notes->size() + grow);
        if (QWidget* history = Page("History")) {
            if (QWidget* list = history->findChild<QWidget*>(QStringLiteral("1370")))
                list->resize(list->size() + grow);
        }
    }
    // Has to be noted after each event, or the next one would add the same growth again.
    lastSize_ = now;
    CRecordForm::resizeEvent(event);
}
