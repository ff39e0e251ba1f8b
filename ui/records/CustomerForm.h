// CCustomerForm: the pane of the customer window (CustomerFrame.h), over what every person's
// form shows (PersonForm.h): the Address page (company, beta site, address), the Statistics page
// with the defects the customer reported, and the History page listing them.
//
// History. One walk of the live defects counts the statistics and finds the defects one of whose
// reports names the customer, as the web's customer page does; of those the list keeps, in the
// table's order, only what the logged-in user's group lets the user see (DefectVisibility), so a
// double-click never opens a defect the user may not see. A double-click opens the defect for
// editing with right 3, for viewing with right 2, and not at all without either.
//
// The customer window writes its record on every OK and step (IsModified is always true).
//
// GUI thread only.
#pragma once

#include <string>

#include "ui/records/FittedTextTable.h"
#include "ui/records/PersonForm.h"

class CDBDoc;
class CDefectRecord;
class QCheckBox;

// The History page's list: one row per defect, under "ID", "Date", "Summary", "Reference" and
// "Status", each cell the defect's field text, painted by the list (FittedTextTable). The
// defects are the table's: rows hold them, never own them.
class CCustomerHistoryTable : public CFittedTextTable {
public:
    static constexpr int kControlId = 1370;

    explicit CCustomerHistoryTable(QWidget* parent = nullptr);

    // The five columns. Once.
    void Setup();
    int AddDefect(CDefectRecord* defect);
    // The defect of a row, 0-based; null outside the rows.
    CDefectRecord* GetDefect(int row) const;

    std::string CellText(int row, int column) const override;

protected:
    bool HasRowData(int row) const override { return GetDefect(row) != nullptr; }
};

class CCustomerForm : public CPersonForm {
public:
    static constexpr int kTemplateId = 262;
    // Address page.
    static constexpr int kAddressTemplate = 273;
    static constexpr int kIdCompany = 1053;
    static constexpr int kIdBetaSite = 1048;
    static constexpr int kIdAddress = 1056;
    // Statistics page.
    static constexpr int kStatisticsTemplate = 268;
    static constexpr int kIdReported = 1374;
    static constexpr int kIdLastReported = 1375;
    // History page.
    static constexpr int kHistoryTemplate = 265;
    static constexpr int kCompanyLimit = 63;
    static constexpr int kAddressLimit = 255;

    CCustomerForm();
    ~CCustomerForm() override;

    bool IsModified() override { return true; }

    // Opens the first selected row's defect as the logged-in user's rights allow.
    void OpenHistoryDefect();

    CCustomerHistoryTable* History() const { return history_; }
    QWidget* AddressItem(int id) const;

protected:
    void AddKindPages() override;
    void LoadKindFields(CUserRecord& person) override;
    void StoreKindFields(CUserRecord& person) override;
    void ClearKindFields() override;
    void DisableKindFields() override;
    int HelpContext(int16_t mode) const override;
    int TitleEntry() const override { return 18; }

private:
    CCustomerHistoryTable* history_ = nullptr;
};
