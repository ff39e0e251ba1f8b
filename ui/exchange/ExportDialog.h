// CExportDialog (dialog 235, "Export"): the table to export, its fields ticked and ordered, the
// options, the export templates ("*.etm"), then the file and ExportRecords.
//
//   CExportDialog dialog(document, parent);
//   dialog.SetRecords(&selected, FourCharCode("user"));   // or (nullptr, 'dfct')
//   dialog.DoModal();
//
// "Export selected records only" is enabled, and checked as it becomes enabled, exactly while a
// record list was given and the table shown is the list's own, whichever way the table came to
// be shown (the combo or a loaded template); otherwise it is unchecked and disabled. So a
// template of another table never exports the list's records with that table's fields.
//
// Each opening starts from the caller's table with every field ticked, headings on, line ends
// kept and tab as delimiter; only templates keep choices. Help context 47 (no help file).
#pragma once

#include <cstdint>
#include <vector>

#include "exchange/text/ExportSettings.h"
#include "platform/qt/Dialog.h"

class CDBDoc;
class CExportTable;
class CRecord;

class CExportDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 235;
    static constexpr int kTableChoice = 1022;
    static constexpr int kFieldList = 1297;
    static constexpr int kCheckAll = 1298;
    static constexpr int kCheckNone = 1299;
    static constexpr int kSelectedOnly = 1019;
    static constexpr int kHeadings = 1021;
    static constexpr int kConvertLineEnds = 1023;
    static constexpr int kTab = 1018;
    static constexpr int kComma = 1020;
    static constexpr int kSaveTemplate = 1295;
    static constexpr int kLoadTemplate = 1296;

    CExportDialog(CDBDoc& document, QWidget* parent = nullptr);
    ~CExportDialog() override;

    // The records of a list window (null: none) and that window's table code.
    void SetRecords(const std::vector<CRecord*>* records, uint32_t tableCode);

    // The state the dialog shows (rows in list order).
    const ExportSettings& Settings() const { return settings_; }
    CExportTable* Table() const;

    // The table codes in the combo's order.
    static const std::vector<uint32_t>& TableCodes();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    // Shows code's table in the combo and the option as it follows from it.
    void ShowTable(uint32_t code);
    void FillFields(uint32_t code);
    void ShowRows();
    void TakeOptions();
    void ShowOptions();
    void SaveTemplate();
    void LoadTemplate();

    CDBDoc& document_;
    const std::vector<CRecord*>* records_ = nullptr;
    uint32_t listTableCode_;
    ExportSettings settings_;
};
