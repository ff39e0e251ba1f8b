/*
 * Shows, checks and saves one test configuration: a name above two tabbed pages of machine
 * details. OnInitialUpdate builds the pages and the CConfigPages object that reads and writes
 * them; it has to run before SetMode, LoadFields, StoreFields or ClearFields, which use that
 * object unchecked. SetMode picks the configuration table and leaves the rest to CRecordForm.
 * Validate compares the typed name with that table, and resizeEvent stretches the Peripherals page
 * by the change since lastSize_.
 */
#include "ui/records/SystemForm.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>

#include "core/containers/Messages.h"
#include "core/containers/TextFunctions.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "platform/qt/QtText.h"
#include "records/project/SystemRecord.h"

namespace {

constexpr int kModeTitles = 23700;
constexpr int kTitleEntry = 8;  // "Test Config"
constexpr int kFormMessages = 23600;
constexpr int kNameMissing = 19;
constexpr int kNameTaken = 20;

// Cuts spaces at both ends and keeps those inside: "  a b " has first 2 and last 4, so three
// characters from index 2 give "a b". Text of spaces alone returns early, as substr would throw
// for a start of npos. Tabs are not cut.
std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

CSystemForm::CSystemForm() = default;
CSystemForm::~CSystemForm() = default;

QLineEdit* CSystemForm::NameEdit() const { return GetDlgItem<QLineEdit>(kIdName); }

// Null until OnInitialUpdate has made the pages. Any number other than kPageCpu gives the
// Peripherals page.
QWidget* CSystemForm::Page(int page) const {
    if (config_ == nullptr) return nullptr;
    return page == kPageCpu ? config_->CpuPage() : config_->PeripheralsPage();
}

void CSystemForm::OnInitialUpdate() {
    CRecordForm::OnInitialUpdate();
    QWidget* cpu = AddTabPage(CConfigPages::kCpuTemplate, "CPU");
    QWidget* peripherals = AddTabPage(CConfigPages::kPeripheralsTemplate, "Peripherals");
    config_ = std::make_unique<CConfigPages>(cpu, peripherals);
    // The button's callback goes through OnFormEvent, so a capture takes the same path whether it
    // comes from the page or from a direct call.
    config_->SetOnCapture([this] { OnFormEvent(CConfigPages::kEventCapture, 0); });
    SelectTab(kPageCpu);
    // From here on lastSize_ is valid, which is what lets resizeEvent start to pass size changes
    // on.
    lastSize_ = size();
}

void CSystemForm::SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                          int32_t position, int32_t value) {
    tableCode_ = FourCharCode("scfg");
    table_ = document != nullptr ? &document->TestConfigs() : nullptr;
    // Without a document the table is cleared and the base form is not called, so the controls
    // stay as they were.
    if (document == nullptr) return;
    if (mode == kModeView) {
        NameEdit()->setEnabled(false);
        config_->DisableConfigFields();
    } else {
        NameEdit()->setFocus();
    }
    CRecordForm::SetMode(document, mode, std::move(records), position, value);
}

// The base supplies the start of the title for the mode; the kind's name is appended to it, so the
// base call has to come first.
void CSystemForm::GetModeTitle(int16_t mode, std::string& text) {
    CRecordForm::GetModeTitle(mode, text);
    std::string name;
    LoadIndexedString(name, kModeTitles, kTitleEntry);
    text += name;
}

void CSystemForm::LoadFields(CRecord* record) {
    auto* configuration = static_cast<CSystemRecord*>(record);
    std::string name;
    configuration->GetName(name);
    NameEdit()->setText(platform::ToQString(name));
    config_->LoadConfigFields(*configuration);
    // In view mode the name field is disabled, so focus and selection are left alone.
    if (Mode() != kModeView) {
        NameEdit()->setFocus();
        NameEdit()->selectAll();
    }
}

void CSystemForm::StoreFields(CRecord* record) {
    auto* configuration = static_cast<CSystemRecord*>(record);
    // The setter keeps the name's 32 characters.
    configuration->SetName(platform::FromQString(NameEdit()->text()));
    config_->StoreConfigFields(*configuration);
}

void CSystemForm::PrepareNewRecord() { ClearFields(); }

void CSystemForm::ClearFields() {
    NameEdit()->clear();
    config_->ClearConfigFields();
    if (Mode() != kModeView) NameEdit()->setFocus();
    SelectTab(kPageCpu);
}

// Refuses a blank name or one that another live configuration has. On refusal it shows the message
// and selects the whole name, so that typing replaces it.
bool CSystemForm::Validate() {
    const std::string name = Trimmed(platform::FromQString(NameEdit()->text()));
    int refusal = 0;
    if (name.empty()) {
        refusal = kNameMissing;
    } else {
        CSystemTable& table = GetDocument()->TestConfigs();
        // The record being edited is left out of the search, otherwise saving it under its own
        // name would be refused as taken. When adding there is nothing to leave out.
        const CRecord* editing = Mode() == kModeEdit ? Record() : nullptr;
        // Record numbers run from 1 to Count() inclusive, and the first match ends the search.
        for (uint32_t n = 1; n <= table.Count() && refusal == 0; ++n) {
            CRecord* other = table.RecordAt(n);
            if (other == nullptr || other == editing || other->IsDeleted()) continue;
            std::string stored;
            other->GetName(stored);
            // Case is ignored here: "  Lab PC " is trimmed to "Lab PC" and is refused if "lab pc"
            // is stored.
            if (StringsEqual(stored.c_str(), name.c_str(), false)) refusal = kNameTaken;
        }
    }
    if (refusal == 0) return true;
    AlertIndexed(kFormMessages, refusal);
    NameEdit()->setFocus();
    NameEdit()->selectAll();
    return false;
}

bool CSystemForm::IsModified() {
    auto* configuration = static_cast<CSystemRecord*>(Record());
    if (configuration == nullptr) return false;
    std::string name;
    configuration->GetName(name);
    // Unlike Validate, this compares the name exactly as typed, so a change of case or an added
    // space counts as a change.
    return platform::FromQString(NameEdit()->text()) != name ||
           config_->DiffersFrom(*configuration);
}

void CSystemForm::OnRecordAdded(CRecord* record) { GetDocument()->NotifyTestConfigAdded(record); }

void CSystemForm::OnRecordUpdated(CRecord* record) {
    GetDocument()->NotifyTestConfigChanged(record, true);
}

void CSystemForm::OnFormEvent(int code, int) {
    if (code == CConfigPages::kEventCapture)
        config_->CaptureMachineInfo(CConfigPages::RamRounding::kRoundUp);
}

void CSystemForm::resizeEvent(QResizeEvent* event) {
    const QSize now = event->size();
    // A default QSize is invalid, so resizes that come before OnInitialUpdate has finished only
    // record the size.
    if (lastSize_.isValid() && config_ != nullptr) {
        // Going from 600 x 400 to 640 x 430 gives a growth of 40 x 30; shrinking gives negative
        // values, which make the controls smaller in the same way.
        const QSize grow(now.width() - lastSize_.width(), now.height() - lastSize_.height());
        if (QWidget* page = config_->PeripheralsPage()) page->resize(page->size() + grow);
        if (QPlainTextEdit* other = config_->OtherHardware()) other->resize(other->size() + grow);
    }
    lastSize_ = now;
    CRecordForm::resizeEvent(event);
}
