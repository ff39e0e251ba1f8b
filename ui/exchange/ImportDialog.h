// CImportDialog (dialog 232, "Import"): a delimited text file, how it is read, a preview of its
// lines one at a time against the defect fields each column fills, the import templates
// ("*.itm"), and Import, which runs ImportDelimitedFile and closes.
//
//   CImportDialog dialog(document, parent);
//   dialog.DoModal();
//
// The dialog works on a copy of the program run's ImportSettings (GetImportSettings) and writes
// it back before a template is saved and before the import runs, so the next opening in the run
// shows the order and options left by this one. The reading options (quotes, delimiter) are
// taken into the settings as soon as they change, since the preview is read with them. A
// template load goes straight into the settings and, when it succeeded, refills the list.
//
// A first line that names a field in each of its columns (as the export writes its headings)
// arranges the list by those names while "Ignore first record" is ticked (HeadingLine.h): the
// user sees each column beside the field it fills and may still change it before Import. The
// arrangement follows the delimiter and the quotes; when the line stops being a heading line
// (another delimiter, the box unticked) the list the user had before comes back, unless the user
// changed the arranged one. After a template was loaded the template's order stands. The
// Defect Number row keeps the tick it had: reading the numbers updates the defects that have
// them, and only the user chooses that, by ticking the row where the arranged list shows it.
//
// Once the import ended the user reads what it did, as kntool prints it, and why lines made no
// defect (ImportSummaryText): "4 lines read, 1 ignored: 2 defects added, 0 updated, 0 people
// added." and "1 line made no defect: 1 longer than 1 MiB."
//
// The chosen file stays open while the dialog lives. Help context 39 (no help file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exchange/text/FieldMapEntry.h"
#include "platform/qt/Dialog.h"

class CBufferedReader;
class CDBDoc;
class CImportTable;

class CImportDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 232;
    static constexpr int kFileName = 1287;
    static constexpr int kSetFile = 1286;
    static constexpr int kTab = 1330;
    static constexpr int kComma = 1331;
    static constexpr int kIgnoreFirst = 1019;
    static constexpr int kHandleQuotes = 1021;
    static constexpr int kMapVerticalTab = 1022;
    static constexpr int kPosition = 1288;
    static constexpr int kPrevious = 1289;
    static constexpr int kNext = 1290;
    static constexpr int kFieldList = 1293;
    static constexpr int kSaveTemplate = 1291;
    static constexpr int kLoadTemplate = 1292;

    CImportDialog(CDBDoc& document, QWidget* parent = nullptr);
    ~CImportDialog() override;

    CImportTable* Table() const;
    // The working rows in list order.
    const std::vector<FieldMapEntry>& Rows() const { return rows_; }
    uint32_t LineCount() const { return lineCount_; }
    uint32_t ShownLine() const { return shownLine_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    void FillList();
    void SetFile(const std::string& path);
    void TakeReadingOptions();
    void IndexFile();
    void ShowLine(uint32_t line);
    void UpdateStepButtons();
    // Arranges the list by the file's first line when it is a heading line, or undoes an
    // arrangement the line no longer gives.
    void ArrangeByHeadingLine();
    void StoreSettings();
    void SaveTemplate();
    void LoadTemplate();

    CDBDoc& document_;
    std::vector<FieldMapEntry> rows_;
    std::string path_;
    std::unique_ptr<CBufferedReader> file_;
    bool fileSet_ = false;
    std::vector<uint64_t> lineIndex_;
    uint32_t lineCount_ = 0;
    uint32_t shownLine_ = 1;
    bool templateLoaded_ = false;
    // The list before the heading line arranged it, and as it arranged it.
    bool arranged_ = false;
    std::vector<FieldMapEntry> unarranged_;
    std::vector<FieldMapEntry> arrangedRows_;
};
