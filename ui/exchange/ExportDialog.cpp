/*
 * Collects a table, a set of ticked field rows and format options, then exports to a file the user
 * picks. settings_ is the working state shared by the methods: the field table is given a pointer
 * to settings_.rows, whereas the option controls are filled by ShowOptions and read back by
 * TakeOptions, which has to run before settings_ is saved or exported. ShowTable and FillFields go
 * together when a table is chosen; a loaded template uses ShowRows instead, to keep its own rows.
 */
#include "ui/exchange/ExportDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "core/containers/Messages.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "exchange/text/ImportSettings.h"
#include "exchange/text/TextExport.h"
#include "platform/PromptService.h"
#include "ui/exchange/FieldMapTable.h"

namespace {

constexpr char kNoFields[] = "You have not selected any fields to export.";
constexpr char kSaveFailed[] = "An error occured while saving your export template.";
constexpr char kNotATemplate[] = "The file you selected does not contain in export template.";
constexpr char kLoadFailed[] = "An error occured while loading your export template.";

platform::FileDialog TemplateFileDialog(platform::FileDialogKind kind, const char* title) {
    platform::FileDialog dialog;
    dialog.kind = kind;
    dialog.title = title;
    dialog.defaultExtension = ".etm";
    dialog.filters = {{"Export Templates (*.etm)", "*.etm"}, {"All Files (*.*)", "*.*"}};
    if (kind == platform::FileDialogKind::Save) {
        dialog.suggestedName = "Untitled";
        dialog.warnOverwrite = true;
    }
    return dialog;
}

}  // namespace

// The combo box index is the position in this vector, both when a table is chosen and when one is
// shown, so the order must match the entries of the kTableChoice control: index 1 is 'user', index
// 6 is 'task'.
const std::vector<uint32_t>& CExportDialog::TableCodes() {
    static const std::vector<uint32_t> kCodes = {
        FourCharCode("dfct"), FourCharCode("user"), FourCharCode("ugrp"), FourCharCode("scfg"),
        FourCharCode("dflt"), FourCharCode("rprt"), FourCharCode("task")};
    return kCodes;
}

CExportDialog::CExportDialog(CDBDoc& document, QWidget* parent)
    : CDialog(kTemplateId, parent), document_(document), listTableCode_(FourCharCode("dfct")) {
    Builder().SetFactory(kFieldList, [](const platform::DialogControl&, QWidget* host) {
        return new CExportTable(host);
    });
}

CExportDialog::~CExportDialog() = default;

// Call before DoModal: OnInitDialog sets the table and the check box from these values. The vector
// is not copied and must live until the dialog ends.
void CExportDialog::SetRecords(const std::vector<CRecord*>* records, uint32_t tableCode) {
    records_ = records;
    listTableCode_ = tableCode;
    settings_.tableCode = tableCode;
}

CExportTable* CExportDialog::Table() const { return dynamic_cast<CExportTable*>(GetDlgItem(kFieldList)); }

bool CExportDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* combo = GetDlgItem<QComboBox>(kTableChoice)) {
        // Qt sends activated for choices by the user and not for setCurrentIndex, so ShowTable can
        // set the combo box without FillFields replacing the rows of a loaded template.
        connect(combo, &QComboBox::activated, this, [this](int index) {
            if (index < 0 || index >= static_cast<int>(TableCodes().size())) return;
            ShowTable(TableCodes()[index]);
            FillFields(TableCodes()[index]);
        });
    }
    ShowOptions();
    ShowTable(settings_.tableCode);
    FillFields(settings_.tableCode);
    return true;
}

// Makes code the current table without touching the rows. A code that TableCodes() does not hold
// leaves the combo box as it was. For a list of 'user' records, choosing 'task' clears and
// disables the check box, and going back to 'user' ticks it again.
void CExportDialog::ShowTable(uint32_t code) {
    settings_.tableCode = code;
    const auto& codes = TableCodes();
    const auto at = std::find(codes.begin(), codes.end(), code);
    if (auto* combo = GetDlgItem<QComboBox>(kTableChoice); combo != nullptr && at != codes.end()) {
        combo->setCurrentIndex(static_cast<int>(at - codes.begin()));
    }
    // The records of a list belong to its table: exported with another table's fields they
    // would write values of fields they do not have.
    const bool listShown = records_ != nullptr && code == listTableCode_;
    if (auto* selectedOnly = GetDlgItem<QCheckBox>(kSelectedOnly)) {
        selectedOnly->setChecked(listShown);
        selectedOnly->setEnabled(listShown);
    }
}

void CExportDialog::FillFields(uint32_t code) {
    CRecordTable* table = document_.GetTable(code);
    if (table == nullptr) return;
    // The rows are built anew from the table, which discards the ticks made so far.
    settings_.rows = ExportRowsOfTable(*table);
    ShowRows();
}

void CExportDialog::ShowRows() {
    if (CExportTable* list = Table()) list->SetRows(&settings_.rows);
}

void CExportDialog::ShowOptions() {
    if (auto* box = GetDlgItem<QCheckBox>(kHeadings)) box->setChecked(settings_.headings);
    if (auto* box = GetDlgItem<QCheckBox>(kConvertLineEnds)) box->setChecked(settings_.convertLineEnds);
    if (auto* tab = GetDlgItem<QRadioButton>(kTab)) tab->setChecked(settings_.fieldDelimiter == '\t');
    // Any delimiter other than a tab is shown as Comma, and TakeOptions reads the Tab button alone
    // to choose between the two.
    if (auto* comma = GetDlgItem<QRadioButton>(kComma)) comma->setChecked(settings_.fieldDelimiter != '\t');
}

void CExportDialog::TakeOptions() {
    if (auto* tab = GetDlgItem<QRadioButton>(kTab)) settings_.fieldDelimiter = tab->isChecked() ? '\t' : ',';
    if (auto* box = GetDlgItem<QCheckBox>(kHeadings)) settings_.headings = box->isChecked();
    if (auto* box = GetDlgItem<QCheckBox>(kConvertLineEnds)) settings_.convertLineEnds = box->isChecked();
}

void CExportDialog::OnCommand(int id) {
    switch (id) {
    case kCheckAll:
    case kCheckNone:
        for (FieldMapEntry& row : settings_.rows) row.enabled = id == kCheckAll ? 1 : 0;
        // The rows were changed directly and not through the widget, so it has to be told to
        // repaint.
        if (CExportTable* list = Table()) list->viewport()->update();
        break;
    case kSaveTemplate:
        SaveTemplate();
        break;
    case kLoadTemplate:
        LoadTemplate();
        break;
    default:
        break;
    }
}

void CExportDialog::SaveTemplate() {
    const std::string path = platform::ChooseFile(
        TemplateFileDialog(platform::FileDialogKind::Save, "Save Export Template"));
    if (path.empty()) return;
    TakeOptions();
    if (SaveExportTemplate(settings_, path) != kTemplateOk) AlertBox(kSaveFailed);
}

void CExportDialog::LoadTemplate() {
    const std::string path = platform::ChooseFile(
        TemplateFileDialog(platform::FileDialogKind::Open, "Load Export Template"));
    if (path.empty()) return;
    switch (LoadExportTemplate(settings_, path)) {
    case kTemplateOk:
        ShowOptions();
        ShowTable(settings_.tableCode);
        ShowRows();
        break;
    case kTemplateWrongMagic:
        AlertBox(kNotATemplate);
        break;
    default:
        AlertBox(kLoadFailed);
        break;
    }
}

// Checks the ticks before asking for a file, and returns with the dialog still open if none is set
// or the file choice is cancelled.
void CExportDialog::OnOK() {
    const bool anyTicked = std::any_of(settings_.rows.begin(), settings_.rows.end(),
                                       [](const FieldMapEntry& row) { return row.enabled != 0; });
    if (!anyTicked) {
        AlertBox(kNoFields);
        return;
    }
    platform::FileDialog file;
    file.kind = platform::FileDialogKind::Save;
    file.title = "Export File";
    file.defaultExtension = ".txt";
    file.suggestedName = "Untitled";
    file.filters = {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    file.warnOverwrite = true;
    const std::string path = platform::ChooseFile(file);
    if (path.empty()) return;

    TakeOptions();
    const auto* selectedOnly = GetDlgItem<QCheckBox>(kSelectedOnly);
    const bool listOnly = records_ != nullptr && selectedOnly != nullptr && selectedOnly->isChecked();
    ExportRequest request;
    request.document = &document_;
    request.path = path;
    // ShowTable leaves the box enabled only while the list's table is current, so both codes agree
    // when listOnly is true.
    request.tableCode = listOnly ? listTableCode_ : settings_.tableCode;
    request.rows = settings_.rows;
    request.fieldDelimiter = settings_.fieldDelimiter;
    // No control edits this value; it comes from settings_ as created or as a template set it.
    request.recordDelimiter = settings_.recordDelimiter;
    request.headings = settings_.headings;
    request.convertLineEnds = settings_.convertLineEnds;
    request.records = listOnly ? records_ : nullptr;
    ExportRecords(request);
    EndDialog(platform::kIdOk);
}
