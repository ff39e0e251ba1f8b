/*
 * Adds mail notices, a mail filter and nine statistics texts to the general person form. The
 * constructor's flag decides in AddKindPages whether there is a Mail page, and the clear, load,
 * store, disable and compare steps ask HasMailPage before they touch its controls. Those steps all
 * walk the kMailBoxes table, which ties a check box to a bit, so they agree on which box means
 * what.
 */
#include "ui/records/UserForm.h"

#include <array>
#include <string>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "document/DBDoc.h"
#include "platform/qt/QtText.h"
#include "records/project/FilterTable.h"
#include "records/project/UserRecord.h"
#include "ui/records/ConfigPages.h"
#include "ui/records/FilterPopup.h"

namespace {

constexpr int kHelpAdd = 182;
constexpr int kHelpEdit = 207;
constexpr int kHelpView = 206;

// The mail check boxes and the notification bits they stand for.
constexpr std::array<std::pair<int, uint32_t>, 5> kMailBoxes = {{
    {CUserForm::kIdMailAssigned, CUserRecord::kMailWhenAssigned},
    {CUserForm::kIdMailChanged, CUserRecord::kMailWhenChanged},
    {CUserForm::kIdMailAdded, CUserRecord::kMailWhenAdded},
    {CUserForm::kIdMailNotOwn, CUserRecord::kNoMailAboutOwn},
    {CUserForm::kIdMailOnlyAssigned, CUserRecord::kOnlyAssignedToMe},
}};

}  // namespace

CUserForm::CUserForm(bool multiUser) : CPersonForm(false), multiUser_(multiUser) {}
CUserForm::~CUserForm() = default;

bool CUserForm::HasMailPage() const { return Page("Mail") != nullptr; }

// Controls are found by object name, which is the id in decimal digits: 1034 is looked up as
// "1034". The result is null without a Mail page or a matching box.
QCheckBox* CUserForm::MailBox(int id) const {
    QWidget* mail = Page("Mail");
    return mail != nullptr ? mail->findChild<QCheckBox*>(QString::number(id)) : nullptr;
}

CFilterPopup* CUserForm::MailFilter() const {
    QWidget* mail = Page("Mail");
    return mail != nullptr ? mail->findChild<CFilterPopup*>(QString::number(kIdMailFilter)) : nullptr;
}

void CUserForm::AddKindPages() {
    AddPage(kInfoTemplate, "Info");
    // The Mail page belongs to a file with log-ins; the window keeps what it was made with.
    if (multiUser_) AddPage(kMailTemplate, "Mail");
    QWidget* cpu = AddPage(CConfigPages::kCpuTemplate, "CPU");
    QWidget* peripherals = AddPage(CConfigPages::kPeripheralsTemplate, "Peripherals");
    // CConfigPages works on the two pages just added, so it can't be made before them.
    config_ = std::make_unique<CConfigPages>(cpu, peripherals);
    AddPage(kNotesTemplate, "Notes");
    AddPage(kStatisticsTemplate, "Statistics");
}

void CUserForm::OnInitialUpdate() {
    CPersonForm::OnInitialUpdate();
    // The limits are set after the base call because they need the controls to be there; these
    // lookups are used unchecked.
    for (int id : {kIdFirstName, kIdLastName, kIdLogin, kIdPassword}) Edit(id)->setMaxLength(kNameLimit);
    for (int id : {kIdPhone1, kIdPhone2}) qobject_cast<QLineEdit*>(InfoItem(id))->setMaxLength(kNameLimit);
    qobject_cast<QLineEdit*>(InfoItem(kIdEmail))->setMaxLength(kEmailLimit);
    config_->SetInputLimits();
    if (QWidget* button = InfoItem(kIdNewGroup)) button->setToolTip(QStringLiteral("New User Group"));
}

// Any mode other than view and edit gets the help topic for adding.
int CUserForm::HelpContext(int16_t mode) const {
    return mode == kModeView ? kHelpView : mode == kModeEdit ? kHelpEdit : kHelpAdd;
}

// Text n goes to the label with id 1056 + n, so the ninth, n = 8, lands on 1064. The order of the
// array must therefore follow the ids.
void CUserForm::ShowStatistics(const std::array<std::string, 9>& texts) {
    for (int n = 0; n < 9; ++n) {
        if (QLabel* label = StatisticsText(kIdStatisticsFirst + n)) label->setText(platform::ToQString(texts[n]));
    }
}

void CUserForm::ClearKindFields() {
    ShowStatistics({"Never", "0 (0%)", "0 (0%)", "0 (0%)", "0 (0%)", "0 (0%)", "0 (0%)", "Never",
                    "0 hrs"});
    if (!HasMailPage()) return;
    // A new user starts with only the assignment notice ticked.
    for (const auto& [id, bit] : kMailBoxes) MailBox(id)->setChecked(id == kIdMailAssigned);
    CFilterPopup* filter = MailFilter();
    // The filter list is filled once, at the first clearing that has a document; later ones find a
    // collection and only reset the choice.
    if (filter->Collection() == nullptr && GetDocument() != nullptr) {
        filter->Fill(&GetDocument()->Filters(), true, "Not Filtered");
    }
    filter->SelectRecordId(0);
}

void CUserForm::LoadKindFields(CUserRecord& person) {
    if (HasMailPage()) {
        const uint32_t bits = person.GetNotificationBits();
        for (const auto& [id, bit] : kMailBoxes) MailBox(id)->setChecked((bits & bit) != 0);
        MailFilter()->SelectKeeping(person.GetMailFilterId());
    }
    // Outside the mail test, because statistics are shown in single-user files too.
    ShowStatistics(UserStatisticsTexts(person));
}

void CUserForm::StoreKindFields(CUserRecord& person) {
    if (!HasMailPage()) return;
    // Starts from the record's bits, so those without a check box survive. If a box stands for bit
    // 1 and the record holds 9, unticking it leaves 8.
    uint32_t bits = person.GetNotificationBits();
    for (const auto& [id, bit] : kMailBoxes) bits = MailBox(id)->isChecked() ? bits | bit : bits & ~bit;
    person.SetNotificationBits(bits);
    person.SetMailFilterId(MailFilter()->GetSelectedRecordId());
}

void CUserForm::DisableKindFields() {
    if (!HasMailPage()) return;
    for (const auto& [id, bit] : kMailBoxes) MailBox(id)->setEnabled(false);
    MailFilter()->setEnabled(false);
}

// Cheaper exits come first: no record means no change, and a difference in the shared fields
// settles it. Without a Mail page nothing else can have been edited here.
bool CUserForm::IsModified() {
    CUserRecord* person = Person();
    if (person == nullptr) return false;
    if (SharedFieldsDiffer(*person)) return true;
    if (!HasMailPage()) return false;
    const uint32_t bits = person->GetNotificationBits();
    for (const auto& [id, bit] : kMailBoxes) {
        // Compares box by box instead of the whole value, so a bit that has no box never makes the
        // form look changed.
        if (MailBox(id)->isChecked() != ((bits & bit) != 0)) return true;
    }
    return MailFilter()->GetSelectedRecordId() != person->GetMailFilterId();
}
