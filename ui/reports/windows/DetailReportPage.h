// CDetailReportPage: the detail report's settings (template 209): what the report is on, the
// filter for defects or, for users, user groups, test configurations and customers, all of them
// or the ones ticked in the record list, and a page break between records.
//
// The pane keeps the kind whose records the list holds (subject + 1); choosing another kind
// fills the list again, every record unticked, so ticks made for another kind are lost. A stored
// subject outside 0..4 shows defects; stored record ids no longer in the table are passed over.
#pragma once

#include "ui/reports/windows/ReportPage.h"

class CCheckableItemList;
class CFilterPopup;

class CDetailReportPage : public CReportPage {
public:
    static constexpr int kTemplateId = 209;
    static constexpr int kHelpContext = 231;
    static constexpr int kPageBreak = 1184;
    static constexpr int kRecordList = 1185;
    static constexpr int kAllButton = 1186;
    static constexpr int kNoneButton = 1187;
    static constexpr int kAllChoice = 1188;
    static constexpr int kSelectedChoice = 1189;
    static constexpr int kKindList = 1190;
    static constexpr int kFilter = 1191;
    static constexpr int kFilterLabel = 1209;
    // Page commands.
    static constexpr int kCheckAll = 128;
    static constexpr int kUncheckAll = 129;
    static constexpr int kKindChanged = 130;
    static constexpr int kHideList = 131;
    static constexpr int kShowList = 132;

    void OnPageCommand(int code, int data) override;
    void SetDocument(CDBDoc* document, int16_t mode) override;
    void LoadFromReport(CReportRecord* report) override;
    void StoreIntoReport(CReportRecord* report) override;
    void ClearFields() override;

    CCheckableItemList* RecordList() const;
    CFilterPopup* FilterChoice() const;
    int16_t ShownKind() const { return shownKind_; }

protected:
    void OnInitialUpdate() override;

private:
    void ShowKindControls(int kind);
    void OnKindChanged();
    void FillRecords(int kind);

    int16_t shownKind_ = 1;
};
