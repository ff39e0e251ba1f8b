#include "ui/exchange/ImportDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "core/containers/Messages.h"
#include "document/DBDoc.h"
#include "records/defects/DefectTable.h"
#include "exchange/text/BufferedFile.h"
#include "exchange/text/DelimitedImport.h"
#include "exchange/text/DelimitedLine.h"
#include "exchange/text/HeadingLine.h"
#include "exchange/text/ImportSettings.h"
#include "platform/File.h"
#include "platform/PromptService.h"
#include "platform/Utf8.h"
#include "ui/exchange/FieldMapTable.h"

namespace {

constexpr char kHint[] = "Click Set File to select a file to import...";
constexpr char kCannotOpen[] = "Cannot open file ";
constexpr char kSaveFailed[] = "An error occured while saving your import template.";
constexpr char kNotATemplate[] = "The file you selected does not contain in import template.";
constexpr char kLoadFailed[] = "An error occured while loading your import template.";
// Indexing, previewing and importing all use this one delimiter, so the line starts and the line
// count of the preview hold for the import too.
constexpr char kRecordDelimiter = '\r';
// A preview value shows at most this many bytes.
constexpr size_t kPreviewLimit = 255;

// Saving and loading share the filters and the extension, so a template saved under the default
// extension is listed when one is loaded.
platform::FileDialog TemplateFileDialog(platform::FileDialogKind kind, const char* title) {
    platform::FileDialog dialog;
    dialog.kind = kind;
    dialog.title = title;
    dialog.defaultExtension = ".itm";
    dialog.filters = {{"Import Templates (*.itm)", "*.itm"}, {"All Files (*.*)", "*.*"}};
    if (kind == platform::FileDialogKind::Save) {
        dialog.suggestedName = "Untitled";
        dialog.warnOverwrite = true;
    }
    return dialog;
}

}  // namespace

CImportDialog::CImportDialog(CDBDoc& document, QWidget* parent) : CDialog(kTemplateId, parent), document_(document) {
    // Table() casts the control to CImportTable, and this factory is what makes it one; when the
    // cast gives null, the callers skip the list.
    Builder().SetFactory(kFieldList, [](const platform::DialogControl&, QWidget* host) {
        return new CImportTable(host);
    });
}

CImportDialog::~CImportDialog() = default;

CImportTable* CImportDialog::Table() const { return dynamic_cast<CImportTable*>(GetDlgItem(kFieldList)); }

bool CImportDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    FillList();
    SetDlgItemText(kFileName, kHint);
    return true;
}

// Copies the settings into the working list and the controls, the opposite way to StoreSettings.
// Unsaved changes to the list are replaced.
void CImportDialog::FillList() {
    const ImportSettings& settings = GetImportSettings();
    rows_.assign(settings.map.begin(), settings.map.end());
    if (CImportTable* list = Table()) list->SetRows(&rows_);
    if (auto* box = GetDlgItem<QCheckBox>(kIgnoreFirst)) box->setChecked(settings.ignoreFirstRecord);
    if (auto* box = GetDlgItem<QCheckBox>(kHandleQuotes)) box->setChecked(settings.handleQuotes);
    if (auto* box = GetDlgItem<QCheckBox>(kMapVerticalTab)) box->setChecked(settings.mapVerticalTab);
    if (auto* tab = GetDlgItem<QRadioButton>(kTab)) tab->setChecked(settings.fieldDelimiter == '\t');
    // The settings hold a character but the dialog offers two choices, so whatever is not a tab
    // shows as comma, and TakeReadingOptions then stores a comma.
    if (auto* comma = GetDlgItem<QRadioButton>(kComma)) comma->setChecked(settings.fieldDelimiter != '\t');
}

// Takes just the options that decide how a line is read and split. The list, the ignore-first box
// and the vertical tab box are left to StoreSettings.
void CImportDialog::TakeReadingOptions() {
    ImportSettings& settings = GetImportSettings();
    if (auto* box = GetDlgItem<QCheckBox>(kHandleQuotes)) settings.handleQuotes = box->isChecked();
    if (auto* tab = GetDlgItem<QRadioButton>(kTab)) settings.fieldDelimiter = tab->isChecked() ? '\t' : ',';
}

void CImportDialog::OnCommand(int id) {
    switch (id) {
    case kSetFile: {
        platform::FileDialog dialog;
        dialog.kind = platform::FileDialogKind::Open;
        dialog.title = "Open";
        dialog.filters = {{"Text Files (*.txt)", "*.txt"},
                          {"CSV (Comma delimited) (*.csv)", "*.csv"},
                          {"All Files (*.*)", "*.*"}};
        const std::string path = platform::ChooseFile(dialog);
        // An empty path means no file was chosen; the current file and its preview then stay.
        if (!path.empty()) SetFile(path);
        break;
    }
    case kHandleQuotes:
        // Quotes decide where a line ends, so the file is indexed again; the field delimiter
        // only splits the line shown.
        if (fileSet_ && lineCount_ > 0) {
            TakeReadingOptions();
            IndexFile();
            if (shownLine_ > lineCount_) shownLine_ = 1;
            ArrangeByHeadingLine();
            ShowLine(shownLine_);
            UpdateStepButtons();
        }
        break;
    case kTab:
    case kComma:
    case kIgnoreFirst:
        // A new delimiter or ignore-first choice moves no line start, so the index is kept. The
        // list is arranged before the line is shown, because ShowLine reads no more values than
        // there are rows.
        if (fileSet_ && lineCount_ > 0) {
            ArrangeByHeadingLine();
            ShowLine(shownLine_);
        }
        break;
    case kPrevious:
        if (shownLine_ > 1) ShowLine(shownLine_ - 1);
        UpdateStepButtons();
        break;
    case kNext:
        if (shownLine_ < lineCount_) ShowLine(shownLine_ + 1);
        UpdateStepButtons();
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

void CImportDialog::SetFile(const std::string& path) {
    // The old reader is closed first, so after a failed open no reader is left and ShowLine finds
    // null.
    file_.reset();
    path_ = path;
    try {
        file_ = std::make_unique<CBufferedReader>(platform::File::Open(path, platform::OpenMode::ReadOnly));
    } catch (const platform::FileException&) {
        AlertBox(kCannotOpen + path);
        fileSet_ = false;
        SetDlgItemText(kFileName, kHint);
        return;
    }
    if (auto* import = GetDlgItem<QPushButton>(platform::kIdOk)) import->setEnabled(true);
    // The quotes choice has to be in the settings before IndexFile reads it from there.
    TakeReadingOptions();
    if (auto* box = GetDlgItem<QCheckBox>(kMapVerticalTab)) GetImportSettings().mapVerticalTab = box->isChecked();
    IndexFile();
    fileSet_ = true;
    ArrangeByHeadingLine();
    ShowLine(1);
    UpdateStepButtons();
    SetDlgItemText(kFileName, path);
}

// Needs an open file_, which it dereferences unchecked; callers either have just opened it or test
// fileSet_.
void CImportDialog::IndexFile() {
    lineCount_ = 0;
    lineIndex_ = IndexDelimitedFile(*file_, kRecordDelimiter, lineCount_, GetImportSettings().handleQuotes);
}

void CImportDialog::ShowLine(uint32_t line) {
    shownLine_ = line;
    std::vector<std::string> values;
    if (file_ != nullptr && line >= 1 && line <= lineIndex_.size()) {
        TakeReadingOptions();
        const ImportSettings& settings = GetImportSettings();
        std::string text;
        // The stored start lets any line be read directly, so stepping backwards costs no more
        // than stepping forwards.
        ReadDelimitedLineAt(*file_, lineIndex_[line - 1], kRecordDelimiter, text, settings.handleQuotes);
        CDelimitedLine fields;
        fields.SetDelimiter(settings.fieldDelimiter);
        fields.Split(text.data(), text.size(), settings.handleQuotes);
        std::string value;
        // Fields beyond the last row are not shown, and a line with fewer fields leaves the lower
        // rows without a value.
        while (values.size() < rows_.size() && fields.NextField(value)) {
            CleanField(value, settings.handleQuotes);
            values.emplace_back(platform::CutAtCharBoundary(value, kPreviewLimit));
        }
    }
    SetDlgItemText(kPosition, "Previewing record " + std::to_string(shownLine_) + " of " + std::to_string(lineCount_));
    if (CImportTable* list = Table()) list->SetValues(std::move(values));
}

// Ends in one of three ways: the first line names the fields and the list is arranged by it, an
// earlier arrangement is undone, or nothing changes. SetRows runs only when rows_ was replaced.
void CImportDialog::ArrangeByHeadingLine() {
    TakeReadingOptions();
    // Works on a copy, so the vertical tab box counts for this reading without being stored in the
    // settings.
    ImportSettings reading = GetImportSettings();
    if (auto* box = GetDlgItem<QCheckBox>(kMapVerticalTab)) reading.mapVerticalTab = box->isChecked();
    const auto* ignoreFirst = GetDlgItem<QCheckBox>(kIgnoreFirst);
    std::vector<std::string> headings;
    // The list as it stands, so that the Defect Number row keeps the user's tick.
    std::array<FieldMapEntry, kImportMapRows> map;
    std::copy_n(rows_.begin(), std::min(rows_.size(), map.size()), map.begin());
    // The tests run in this order so that the file is read only when an arrangement is allowed,
    // and the headings are filled before they are matched.
    const bool heading = !templateLoaded_ && ignoreFirst != nullptr && ignoreFirst->isChecked() &&
                         ReadFirstLineValues(path_, reading, headings) &&
                         ArrangeMapByHeadings(document_.Defects(), headings, map);
    if (heading) {
        // Only the first arrangement saves the user's list. If a second one follows, say after a
        // quotes change, rows_ is already arranged and saving it would lose the list to go back
        // to.
        if (!arranged_) unarranged_ = rows_;
        arranged_ = true;
        rows_.assign(map.begin(), map.end());
        arrangedRows_ = rows_;
    } else if (arranged_) {
        arranged_ = false;
        // What the user changed of the arranged list stays.
        if (rows_ != arrangedRows_) return;
        rows_ = unarranged_;
    } else {
        return;
    }
    // The table already points at rows_, but its items and its picture must follow the new
    // contents.
    if (CImportTable* list = Table()) list->SetRows(&rows_);
}

// With no lines, shownLine_ is 1 and lineCount_ 0, so both buttons are disabled; with a single
// line they are as well.
void CImportDialog::UpdateStepButtons() {
    if (auto* previous = GetDlgItem<QPushButton>(kPrevious)) previous->setEnabled(shownLine_ != 1);
    if (auto* next = GetDlgItem<QPushButton>(kNext)) next->setEnabled(shownLine_ < lineCount_);
}

// Must run before the settings are saved or imported, since edits in the list change only rows_
// until then.
void CImportDialog::StoreSettings() {
    ImportSettings& settings = GetImportSettings();
    settings.rowCount = static_cast<uint16_t>(rows_.size());
    for (size_t i = 0; i < rows_.size() && i < settings.map.size(); ++i) settings.map[i] = rows_[i];
    if (auto* box = GetDlgItem<QCheckBox>(kIgnoreFirst)) settings.ignoreFirstRecord = box->isChecked();
    if (auto* box = GetDlgItem<QCheckBox>(kMapVerticalTab)) settings.mapVerticalTab = box->isChecked();
    TakeReadingOptions();
}

void CImportDialog::SaveTemplate() {
    const std::string path = platform::ChooseFile(
        TemplateFileDialog(platform::FileDialogKind::Save, "Save Import Template"));
    if (path.empty()) return;
    // SaveImportTemplate is given only a path, so what the dialog shows has to be in the settings
    // first.
    StoreSettings();
    if (SaveImportTemplate(path) != kTemplateOk) AlertBox(kSaveFailed);
}

void CImportDialog::LoadTemplate() {
    const std::string path = platform::ChooseFile(
        TemplateFileDialog(platform::FileDialogKind::Open, "Load Import Template"));
    if (path.empty()) return;
    switch (LoadImportTemplate(path)) {
    case kTemplateOk:
        // Nothing here clears this flag again, so files chosen later in the same dialog also keep
        // the template's order.
        templateLoaded_ = true;
        // The list saved before an arrangement belongs to the order being replaced, so it must not
        // come back later.
        arranged_ = false;
        // Comes before ShowLine, which reads the boxes back into the settings: boxes still showing
        // the old options would overwrite the quotes and delimiter just loaded.
        FillList();
        if (fileSet_) {
            // The template may bring another quotes setting, and with it other line starts and
            // another count.
            IndexFile();
            if (shownLine_ > lineCount_) shownLine_ = 1;
            ShowLine(shownLine_);
            UpdateStepButtons();
        }
        break;
    case kTemplateWrongMagic:
        AlertBox(kNotATemplate);
        break;
    default:
        AlertBox(kLoadFailed);
        break;
    }
}

// Without a file this only closes the dialog and leaves the settings' list as it was.
void CImportDialog::OnOK() {
    if (fileSet_) {
        StoreSettings();
        const ImportSettings& settings = GetImportSettings();
        // The import opens the file itself; ours is only read for the preview.
        const ImportResult result =
            ImportDelimitedFile(document_, path_, settings.map.data(), settings.rowCount, settings.fieldDelimiter,
                                kRecordDelimiter, lineCount_, settings.ignoreFirstRecord, settings.handleQuotes);
        if (result.opened) {
            // An update counts as much as an addition: 0 added and 3 updated shows the information
            // icon, while 0 and 0 shows the warning.
            const bool any = result.added + result.updated != 0;
            std::string said = ImportSummaryText(result);
            // A user who imports an export back without reading its numbers learns why every
            // line was added.
            if (result.numbersNotRead != 0) {
                said += "\n" + NumbersNotReadText(result, "tick Defect Number to read it");
            }
            platform::Alert(said, std::string(kApplicationTitle),
                            any ? platform::PromptIcon::Information : platform::PromptIcon::Warning);
        }
    }
    EndDialog(platform::kIdOk);
}
