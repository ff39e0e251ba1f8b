/*
 * Fills the tab pages a customer's pane adds to the common person form, and lists the defects that
 * name the customer. AddKindPages makes the pages and has to run before loading, storing or
 * clearing, which use the page widgets without checking for null. Loading copies the record into
 * the widgets, then takes both the statistics and the History rows from a single walk of the
 * defects. A History row carries the bare defect pointer as its item data; the cells are read from
 * it when painted, and a double-click opens it.
 */
#include "ui/records/CustomerForm.h"

#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "document/DBDoc.h"
#include "platform/qt/QtText.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/records/ConfigPages.h"
#include "ui/records/FormText.h"
#include "ui/records/Placeholder.h"

namespace {

constexpr int kHelpAdd = 277;
constexpr int kHelpEdit = 276;
constexpr int kHelpView = 275;

// An entry's position in kColumns is the column number CellText is asked for, so Setup inserts
// them in array order. The field number is what CDefectRecord::GetFieldText receives.
struct Column {
    const char* heading;
    int width;
    uint16_t field;
};
// Number, date found, summary, reference, status.
constexpr Column kColumns[] = {
    {"ID", 30, 1}, {"Date", 60, 8}, {"Summary", 160, 2}, {"Reference", 68, 25}, {"Status", 200, 6},
};

}  // namespace

// ---- The History list ----------------------------------------------------------------------------

CCustomerHistoryTable::CCustomerHistoryTable(QWidget* parent) : CFittedTextTable(parent) {}

void CCustomerHistoryTable::Setup() {
    for (const Column& column : kColumns) InsertColumn(GetColumnCount(), column.heading, column.width);
}

// The item text stays empty because CellText supplies the cells. The pointer is stored as an
// integer, so the defect has to outlive its row.
int CCustomerHistoryTable::AddDefect(CDefectRecord* defect) {
    return InsertItem(GetItemCount(), "", reinterpret_cast<uintptr_t>(defect));
}

// Rows run from 0 to the count less one: with three rows, 2 answers a defect, while 3 and -1
// answer null.
CDefectRecord* CCustomerHistoryTable::GetDefect(int row) const {
    if (row < 0 || row >= GetItemCount()) return nullptr;
    return reinterpret_cast<CDefectRecord*>(GetItemData(row));
}

std::string CCustomerHistoryTable::CellText(int row, int column) const {
    CDefectRecord* defect = GetDefect(row);
    if (defect == nullptr || column < 0 || column >= static_cast<int>(std::size(kColumns))) return {};
    std::string text;
    defect->GetFieldText(kColumns[column].field, text, nullptr);
    return text;
}

// ---- The form ------------------------------------------------------------------------------------

CCustomerForm::CCustomerForm() : CPersonForm(true) {}
CCustomerForm::~CCustomerForm() = default;

// Controls carry their template id as object name, so 1053 is looked up as "1053". The answer is
// null as long as the Address page does not exist.
QWidget* CCustomerForm::AddressItem(int id) const {
    QWidget* page = Page("Address");
    return page != nullptr ? page->findChild<QWidget*>(QString::number(id)) : nullptr;
}

void CCustomerForm::AddKindPages() {
    AddPage(kInfoTemplate, "Info");
    AddPage(kAddressTemplate, "Address");
    QWidget* cpu = AddPage(CConfigPages::kCpuTemplate, "CPU");
    QWidget* peripherals = AddPage(CConfigPages::kPeripheralsTemplate, "Peripherals");
    config_ = std::make_unique<CConfigPages>(cpu, peripherals);
    // A customer's machine is not the one the window runs on.
    if (QWidget* capture = config_->CaptureButton()) capture->hide();
    AddPage(kNotesTemplate, "Notes");
    AddPage(kStatisticsTemplate, "Statistics");
    QWidget* page = AddPage(kHistoryTemplate, "History");
    history_ = ReplacePlaceholder(page, CCustomerHistoryTable::kControlId, new CCustomerHistoryTable);
    history_->Setup();
    QObject::connect(history_, &QTreeWidget::itemDoubleClicked, this, [this] { OpenHistoryDefect(); });
}

int CCustomerForm::HelpContext(int16_t mode) const {
    return mode == kModeView ? kHelpView : mode == kModeEdit ? kHelpEdit : kHelpAdd;
}

void CCustomerForm::ClearKindFields() {
    qobject_cast<QLineEdit*>(AddressItem(kIdCompany))->clear();
    qobject_cast<QPlainTextEdit*>(AddressItem(kIdAddress))->clear();
    qobject_cast<QCheckBox*>(AddressItem(kIdBetaSite))->setChecked(false);
    StatisticsText(kIdLastLogin)->setText(QStringLiteral("Never"));
    StatisticsText(kIdReported)->setText(QStringLiteral("0 (0%)"));
    StatisticsText(kIdLastReported)->setText(QStringLiteral("Never"));
    // Takes out the rows only; the defects stay with the table that owns them.
    history_->DeleteAllItems();
}

void CCustomerForm::LoadKindFields(CUserRecord& person) {
    qobject_cast<QCheckBox*>(AddressItem(kIdBetaSite))->setChecked(person.IsBetaSite());
    std::string text;
    person.GetCompany(text);
    qobject_cast<QLineEdit*>(AddressItem(kIdCompany))->setText(platform::ToQString(text));
    person.GetAddress(text);
    ShowRecordText(qobject_cast<QPlainTextEdit*>(AddressItem(kIdAddress)), text.c_str());

    // One walk: the counts over every live defect, the history of those naming the customer.
    CDBDoc* document = GetDocument();
    const uint32_t id = person.Id();
    UserStatisticsTally tally(id, person.GetLastLogout(), UserStatisticsTally::Counts::kReportsOnly);
    std::vector<CDefectRecord*> named;
    document->Defects().VisitLive(id, [&](CDefectRecord& defect, bool namesCustomer) {
        tally.Add(defect);
        if (namesCustomer) named.push_back(&defect);
    });
    const uint32_t viewer = document->GetCurrentUserId();
    // The viewer is the logged-in user, not the customer on show. With nobody logged in, or a
    // record that is no CUserRecord, DefectVisibility is given null.
    auto* user = viewer != 0 ? dynamic_cast<CUserRecord*>(document->Users().FindById(viewer)) : nullptr;
    // Filtering comes after the tally, so the statistics also count defects the viewer may not
    // see, while the list leaves them out.
    DefectVisibility(user, document->Clock()).KeepVisible(named);
    const auto texts = UserStatisticsTexts(tally.Result());
    StatisticsText(kIdLastLogin)->setText(platform::ToQString(texts[UserStatisticsText::kLastLogout]));
    StatisticsText(kIdReported)->setText(platform::ToQString(texts[UserStatisticsText::kReported]));
    StatisticsText(kIdLastReported)->setText(platform::ToQString(texts[UserStatisticsText::kLastReported]));
    history_->DeleteAllItems();
    for (CDefectRecord* defect : named) history_->AddDefect(defect);
}

void CCustomerForm::StoreKindFields(CUserRecord& person) {
    person.SetBetaSite(qobject_cast<QCheckBox*>(AddressItem(kIdBetaSite))->isChecked());
    // The cut counts QString's 16-bit units before the conversion: a company of 70 units is stored
    // as its first 63.
    person.SetCompany(
        platform::FromQString(qobject_cast<QLineEdit*>(AddressItem(kIdCompany))->text().left(kCompanyLimit)));
    std::string address = StoredText(qobject_cast<QPlainTextEdit*>(AddressItem(kIdAddress)));
    person.SetAddress(address);
}

void CCustomerForm::DisableKindFields() {
    for (int id : {kIdCompany, kIdAddress, kIdBetaSite}) AddressItem(id)->setEnabled(false);
}

// The selection is 1-based with 0 for none, so a selection of 3 means row 2. The edit right is
// asked first: a user holding both rights gets the edit window.
void CCustomerForm::OpenHistoryDefect() {
    const int row = history_->GetFirstSelected();
    if (row == 0 || GetDocument() == nullptr) return;
    CDefectRecord* defect = history_->GetDefect(row - 1);
    CAccessControl* access = GetDocument()->GetAccessControl();
    if (defect == nullptr || access == nullptr) return;
    if (access->IsAllowed(kRightEditDefects)) {
        defect->OpenEditWindow();
    } else if (access->IsAllowed(kRightViewDefects)) {
        defect->OpenViewWindow();
    }
}
