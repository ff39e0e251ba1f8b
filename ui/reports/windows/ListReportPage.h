// CListReportPage: the list report's settings (template 208): what the report is on, the filter
// for defects, the fields it prints in their order and grid lines.
//
// Every field of the kind's field table (ListReportFields) is in exactly one of the two lists:
// "Available Fields" in field number order, "Fields in Report" in the order the report prints
// them. Add moves the selected available fields to the end of the report's fields, the last
// selected first; Remove puts fields back at their place by number; Up and Down move the
// selected report fields by one place. Choosing another kind offers that kind's fields and drops
// the choice made. A stored subject outside 0..4 shows defects. A report on defects may store
// the defects' long texts (200..209, which the web offers): the pane lists them among the
// report's fields by their names, where they were stored, so that an OK keeps them; it never
// offers them, and Remove drops them. Other stored numbers the kind has not are passed over.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/reports/windows/ReportPage.h"

class CFilterPopup;
class CItemToTrackListbox;

class CListReportPage : public CReportPage {
public:
    static constexpr int kTemplateId = 208;
    static constexpr int kHelpContext = 235;
    static constexpr int kAvailable = 1171;
    static constexpr int kAddButton = 1173;
    static constexpr int kRemoveButton = 1174;
    static constexpr int kChosen = 1177;
    static constexpr int kUpButton = 1178;
    static constexpr int kDownButton = 1179;
    static constexpr int kKindList = 1180;
    static constexpr int kFilter = 1181;
    static constexpr int kGridLines = 1182;
    static constexpr int kFilterLabel = 1183;
    // Page commands.
    static constexpr int kKindChanged = 130;
    static constexpr int kAdd = 550;
    static constexpr int kRemove = 551;
    static constexpr int kUp = 552;
    static constexpr int kDown = 553;
    static constexpr int kSelectionChanged = 1502;

    CListReportPage();
    ~CListReportPage() override;

    void OnPageCommand(int code, int data) override;
    void SetDocument(CDBDoc* document, int16_t mode) override;
    void LoadFromReport(CReportRecord* report) override;
    void StoreIntoReport(CReportRecord* report) override;
    void ClearFields() override;
    // Refuses an empty "Fields in Report" with message 21 of list 23600.
    bool Validate() override;

    CItemToTrackListbox* Available() const;
    CItemToTrackListbox* Chosen() const;
    CFilterPopup* FilterChoice() const;
    // The field numbers of a list, top to bottom.
    static std::vector<uint32_t> FieldNumbers(const CItemToTrackListbox* list);

protected:
    void OnInitialUpdate() override;

private:
    // Every field of kind into "Available Fields"; "Fields in Report" emptied.
    void OfferFields(int kind);
    // Moves the first available field numbered number to the end of the report's fields; false
    // when none is available.
    bool ChooseField(uint32_t number);
    // Appends a defect long text field (200..209) to the report's fields, by the defect table's
    // name for it; any other number is passed over.
    void KeepLongTextField(uint32_t number);
    void AddSelected();
    void RemoveSelected();
    void MoveSelected(int step);

    int16_t shownKind_ = 1;
};
