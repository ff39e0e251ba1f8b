/*
 * Edits an in-memory copy of the settings held in a chosen program and writes them back on OK.
 * LoadProgram finds the block and fills lists_, allowCustom_ and the text fields; ShowList then
 * puts one list at a time on screen. The names live in lists_, while shownNames_ holds just
 * pointers to the shown list's texts, which the table reorders as rows are dragged. Hence the
 * methods that add, edit, delete or replace names call TakeShownOrder before they touch lists_ and
 * ShowList afterwards to renew the pointers. CurrentSettings gathers the result for OnOK.
 */
#include "ui/exchange/CustomizeFennickDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/RecordNames.h"
#include "core/RecordTable.h"
#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/containers/TextFunctions.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "platform/PromptService.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"
#include "ui/framework/DraggableStringTable.h"
#include "ui/framework/ListItemDialog.h"

namespace {

// The position in this array is the list number: it also indexes kPickLists, lists_ and
// allowCustom_ and equals the row in the kLists control, so these must be kept in step.
constexpr const char* kListNames[kFennickListCount] = {"Type", "Severity", "Product", "Version", "Reproducible",
                                                       "Component"};
// The project's pick list behind each list; the version list has none and is emptied.
constexpr uint32_t kPickLists[kFennickListCount] = {FourCharCode("type"), FourCharCode("sevr"), FourCharCode("prod"),
                                                    0, FourCharCode("rpro"), FourCharCode("comp")};
constexpr int kAllowCustomTexts = 25000;

constexpr char kNotFennick[] = "The executable you selected is not a Fennick application.";
constexpr char kUniqueName[] = "An item with that name already exists, please enter a unique name.";
constexpr char kPrompt[] = "Enter a unique name for this item.";
constexpr char kDeleteQuestion[] =
    "Are you sure that you want to delete the selected name? There is no undo available.";
constexpr char kVirusWarning[] =
    "Korrin Web will now copy your settings to the Fennick application. If you have a virus checker "
    "installed, it might complain.";
constexpr char kDoesNotFit[] =
    "The settings do not fit into the Fennick application. Remove some names or shorten the texts.";
constexpr char kNotWritten[] = "The settings could not be written to the Fennick application.";

}  // namespace

// shownNames_ stores bare char pointers, hence the element size. The factory makes the kNames
// control a CDraggableStringTable, which the cast in NameTable() depends on.
CCustomizeFennickDialog::CCustomizeFennickDialog(QWidget* parent)
    : CDialog(kTemplateId, parent), shownNames_(sizeof(const char*)) {
    Builder().SetFactory(kNames, [](const platform::DialogControl&, QWidget* host) {
        return new CDraggableStringTable(host);
    });
}

CCustomizeFennickDialog::~CCustomizeFennickDialog() = default;

// Keeps a pointer to document, which must outlive its use here, and forgets a program found
// earlier. The starting flags are set for lists 2, 3 and 5: Product, Version and Component.
void CCustomizeFennickDialog::SetProject(CDBDoc& document) {
    document_ = &document;
    block_.reset();
    allowCustom_ = {0, 0, 1, 1, 0, 1};
}

CDraggableStringTable* CCustomizeFennickDialog::NameTable() const {
    return dynamic_cast<CDraggableStringTable*>(GetDlgItem(kNames));
}

bool CCustomizeFennickDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* lists = GetDlgItem<QListWidget>(kLists)) {
        for (const char* name : kListNames) lists->addItem(name);
        connect(lists, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row < 0 || row >= kFennickListCount || row == shown_) return;
            // The old list's order and check box must be saved while shown_ still names it;
            // ShowList overwrites shown_, the pointer array and the box.
            TakeShownOrder();
            TakeAllowCustom();
            ShowList(row);
        });
    }
    if (CDraggableStringTable* table = NameTable()) {
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        connect(table, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateRowButtons(); });
    }
    for (NameList& list : lists_) list.clear();
    ShowList(0);
    return true;
}

// Not a plain getter: a pending drag order is written into lists_ first. The index is not checked
// and must lie from 0 to kFennickListCount - 1.
std::vector<std::string> CCustomizeFennickDialog::Names(int list) {
    TakeShownOrder();
    std::vector<std::string> names;
    for (const auto& name : lists_[list]) names.push_back(*name);
    return names;
}

void CCustomizeFennickDialog::ShowList(int list) {
    shown_ = list;
    shownNames_.RemoveAt(shownNames_.Count(), 1);
    for (const auto& name : lists_[list]) {
        const char* text = name->c_str();
        shownNames_.InsertAt(1, CDynamicArray::kEndIndex, &text);
    }
    if (CDraggableStringTable* table = NameTable()) table->SetStrings(&shownNames_);
    if (auto* box = GetDlgItem<QCheckBox>(kAllowCustom)) {
        // String entries count from 1, so list 0 takes entry 1.
        box->setText(platform::ToQString(platform::LoadListString(kAllowCustomTexts, list + 1).value_or("")));
        box->setChecked(allowCustom_[list] != 0);
    }
    UpdateRowButtons();
}

// Rebuilds the shown list in table order by matching addresses, not text. This works because each
// string is its own heap object: moving the unique_ptr leaves c_str() unchanged, even for short
// texts kept inside the string object. With the names A, B, C and C dragged to the top, the array
// reads C, A, B and the list becomes the same.
void CCustomizeFennickDialog::TakeShownOrder() {
    NameList& list = lists_[shown_];
    if (shownNames_.Count() != list.size()) return;
    NameList ordered;
    for (uint32_t i = 1; i <= shownNames_.Count(); ++i) {
        const char* text = nullptr;
        shownNames_.GetAt(i, &text);
        // Entries already moved into ordered are null in list, hence the null test.
        const auto at = std::find_if(list.begin(), list.end(), [&](const auto& name) { return name != nullptr && name->c_str() == text; });
        if (at == list.end()) return;  // never: the table only moves the list's own pointers
        ordered.push_back(std::move(*at));
    }
    list = std::move(ordered);
}

void CCustomizeFennickDialog::TakeAllowCustom() {
    if (auto* box = GetDlgItem<QCheckBox>(kAllowCustom)) allowCustom_[shown_] = box->isChecked() ? 1 : 0;
}

void CCustomizeFennickDialog::UpdateRowButtons() {
    // GetSelectedRow() counts from 1, unlike SelectItem(), which counts from 0, so a value above 0
    // means that a row is selected.
    const bool selected = block_.has_value() && NameTable() != nullptr && NameTable()->GetSelectedRow() > 0;
    if (QWidget* edit = GetDlgItem(kEdit)) edit->setEnabled(selected);
    if (QWidget* remove = GetDlgItem(kDelete)) remove->setEnabled(selected);
}

void CCustomizeFennickDialog::OnCommand(int id) {
    switch (id) {
    case kSetFile: {
        platform::FileDialog dialog;
        dialog.kind = platform::FileDialogKind::Open;
        dialog.title = "Open Fennick Application";
        dialog.filters = {{"Executables (*.exe)", "*.exe"}, {"All Files (*.*)", "*.*"}};
        const std::string path = platform::ChooseFile(dialog);
        if (!path.empty()) LoadProgram(path);
        break;
    }
    case kAdd:
        AddName();
        break;
    case kEdit:
        EditName();
        break;
    case kDelete:
        DeleteName();
        break;
    case kUseProjectNames:
        UseProjectNames();
        break;
    default:
        break;
    }
}

// Replaces what the dialog held with the settings of the program at path. If no block is found,
// the earlier program and its edits stay, since path_, block_ and lists_ are assigned after that
// check.
void CCustomizeFennickDialog::LoadProgram(const std::string& path) {
    const std::optional<FennickBlockLocation> found = FindSettingsBlock(path);
    if (!found) {
        AlertBox(kNotFennick);
        return;
    }
    path_ = path;
    block_ = found;
    FennickSettings settings;
    ReadSettingsBlock(path, *found, settings);
    for (int list = 0; list < kFennickListCount; ++list) {
        lists_[list].clear();
        for (const std::string& name : settings.names[list]) lists_[list].push_back(std::make_unique<std::string>(name));
    }
    allowCustom_ = settings.allowCustom;
    std::string instructions = settings.instructions;
    ConvertCRToCRLF(instructions);
    SetDlgItemText(kTitle, settings.title);
    SetDlgItemText(kPrefix, settings.prefix);
    SetDlgItemText(kInstructions, instructions);

    // Everything that edits the copy works from here on, whether or not the Type list has names:
    // a block with an empty first list must still take names and texts.
    for (const int control : {platform::kIdOk, kUseProjectNames, kAllowCustom, kAdd, kLists, kTitle, kPrefix,
                              kInstructions}) {
        if (QWidget* widget = GetDlgItem(control)) widget->setEnabled(true);
    }
    if (auto* lists = GetDlgItem<QListWidget>(kLists)) {
        // Without the blocker a jump from list 3 to row 0 would run the row-changed handler, which
        // would save the previous program's check box into the allowCustom_[3] just loaded and
        // compare pointers to strings freed above.
        const QSignalBlocker quiet(lists);
        lists->setCurrentRow(0);
    }
    ShowList(0);
    if (!lists_[0].empty() && NameTable() != nullptr) NameTable()->SelectItem(0);
    UpdateRowButtons();
}

bool CCustomizeFennickDialog::AcceptName(std::string& name, int except) {
    name = std::string(TrimBlanks(name));
    if (name.empty()) return false;
    const NameList& list = lists_[shown_];
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        // AddName passes -1, which matches no row. EditName passes its own row, so changing beta
        // to Beta is not refused as a duplicate of itself.
        if (row != except && NamesEqualNoCase(*list[row], name)) {
            AlertBox(kUniqueName);
            return false;
        }
    }
    return true;
}

void CCustomizeFennickDialog::AddName() {
    TakeShownOrder();
    CListItemDialog dialog(this);
    dialog.title = std::string("Add ") + kListNames[shown_];
    dialog.prompt = kPrompt;
    if (dialog.DoModal() != platform::kIdOk) return;
    std::string name = dialog.name;
    if (!AcceptName(name, -1)) return;
    lists_[shown_].push_back(std::make_unique<std::string>(name));
    ShowList(shown_);
}

void CCustomizeFennickDialog::EditName() {
    // The selected row is counted in the dragged order, so lists_ has to take that order before
    // row can index it. Otherwise, after C is dragged above A and B, editing the top row would
    // change A.
    TakeShownOrder();
    const int row = NameTable() != nullptr ? NameTable()->GetSelectedRow() - 1 : -1;
    if (row < 0 || row >= static_cast<int>(lists_[shown_].size())) return;
    CListItemDialog dialog(this);
    dialog.title = std::string("Edit ") + kListNames[shown_];
    dialog.prompt = kPrompt;
    dialog.name = *lists_[shown_][row];
    if (dialog.DoModal() != platform::kIdOk) return;
    std::string name = dialog.name;
    if (!AcceptName(name, row)) return;
    *lists_[shown_][row] = name;
    // The assignment may have moved the text to a new buffer, so the pointers are rebuilt.
    // NameTable() is not null below, because row would have been -1 without it.
    ShowList(shown_);
    NameTable()->SelectItem(row);
}

void CCustomizeFennickDialog::DeleteName() {
    TakeShownOrder();
    const int row = NameTable() != nullptr ? NameTable()->GetSelectedRow() - 1 : -1;
    if (row < 0 || row >= static_cast<int>(lists_[shown_].size())) return;
    if (platform::Ask(kDeleteQuestion, std::string(kApplicationTitle), platform::PromptIcon::Question,
                      platform::PromptButtons::OkCancel, platform::PromptAnswer::Ok) !=
        platform::PromptAnswer::Ok) {
        return;
    }
    // Frees the string that shownNames_ still points to, so ShowList has to follow at once.
    lists_[shown_].erase(lists_[shown_].begin() + row);
    ShowList(shown_);
}

// Replaces the names of every list, not just the shown one; a list without a pick list or table
// ends up empty. A null record still adds an entry, with an empty name, so a filled list has as
// many names as its table has records.
void CCustomizeFennickDialog::UseProjectNames() {
    TakeShownOrder();
    for (int list = 0; list < kFennickListCount; ++list) {
        lists_[list].clear();
        CRecordTable* table = kPickLists[list] != 0 && document_ != nullptr ? document_->GetTable(kPickLists[list]) : nullptr;
        if (table == nullptr) continue;
        for (uint32_t i = 1; i <= table->Count(); ++i) {
            std::string name;
            if (CRecord* record = table->RecordAt(i)) record->GetName(name);
            lists_[list].push_back(std::make_unique<std::string>(name));
        }
    }
    ShowList(shown_);
}

// Takes the pending drag order and check box first, so a call also updates lists_ and
// allowCustom_. The three texts are read straight from the controls, as no member holds them.
FennickSettings CCustomizeFennickDialog::CurrentSettings() {
    TakeShownOrder();
    TakeAllowCustom();
    FennickSettings settings;
    for (int list = 0; list < kFennickListCount; ++list) {
        for (const auto& name : lists_[list]) settings.names[list].push_back(*name);
    }
    settings.allowCustom = allowCustom_;
    const auto stored = [this](int id) {
        std::string text = GetDlgItemText(id);
        // The edit hands back LF line ends; the block keeps CR.
        std::replace(text.begin(), text.end(), '\n', '\r');
        ConvertCRLFToCR(text);
        return text;
    };
    settings.title = stored(kTitle);
    settings.instructions = stored(kInstructions);
    settings.prefix = stored(kPrefix);
    return settings;
}

// Does nothing until a program is loaded. Settings that do not fit keep the dialog open so that
// names can be cut; a failed write is reported and the dialog then closes.
void CCustomizeFennickDialog::OnOK() {
    if (!block_) return;
    const FennickSettings settings = CurrentSettings();
    std::string block;
    // A trial run to test the size before the user is asked; the built block is not used further,
    // as WriteSettingsBlock is given the settings themselves.
    if (!BuildSettingsBlock(settings, block_->size, block)) {
        AlertBox(kDoesNotFit);
        return;
    }
    if (platform::Ask(kVirusWarning, std::string(kApplicationTitle), platform::PromptIcon::Question,
                      platform::PromptButtons::OkCancel, platform::PromptAnswer::Ok) ==
        platform::PromptAnswer::Ok) {
        const FennickWrite written = WriteSettingsBlock(path_, *block_, settings);
        if (written == FennickWrite::DoesNotFit) {
            AlertBox(kDoesNotFit);
            return;
        } else if (written == FennickWrite::Failed) {
            AlertBox(kNotWritten);
        }
    }
    EndDialog(platform::kIdOk);
}
