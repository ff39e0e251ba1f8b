// CFilterForm: the pane of the filter window (FilterFrame.h). It shows one defect filter's name,
// description and sharing, the names of the restrictions in use, and one restriction at a time:
// the user picks it in the "Restrict by:" list and the criterion pane of its kind
// (FilterCriterionPanes.h) edits it below the list.
//
// The form works on a working copy of the filter's restrictions. Switching restrictions stores
// the shown pane into the copy (never in view mode) and loads the next one from it, so values
// survive moving around; the filter itself takes the copy only in StoreFields, on OK or Add.
//
// Sharing. In a multi-user file a new filter belongs to the logged-in user and starts private
// (Share unchecked). Only the owner sees the Share box, and only the box changes sharing:
// unchecked is Private, checked keeps Shared where the filter had it and is Public otherwise. An
// owner's box hidden (another user's filter) leaves sharing as stored. A single-user file hides
// the box and leaves owner and sharing alone.
//
// Names. The name is kept to the record's 32 bytes and must not be empty once trimmed, nor clash
// (trimmed, without case) with another live filter: in a multi-user file one open to the
// logged-in user (public, or the user's own), in a single-user file any.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/records/RecordForm.h"

class CFilterCriterionPane;
class CFilterRecord;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CFilterForm : public CRecordForm {
public:
    static constexpr int kTemplateId = 219;
    static constexpr int kIdShare = 1238;
    static constexpr int kIdName = 1239;
    static constexpr int kIdDescription = 1240;
    static constexpr int kIdSummary = 1241;
    static constexpr int kIdRestrictBy = 1244;
    static constexpr int kIdRestrictions = 1245;
    // The "Restrict by:" list chose another entry.
    static constexpr int kNotifyRestrictBy = 1000;
    // Field limits in characters.
    static constexpr int kNameLimit = 32;
    static constexpr int kDescriptionLimit = 254;

    // How a restriction is edited and what its pane lists or says; one row per restriction.
    enum class ListSource { kNone, kPickList, kPeople, kUsers, kTestConfigs, kGroups };
    struct RestrictionSpec {
        int paneTemplate;         // 212, 214, 215, 216, 217 or 218
        ListSource source;        // item lists only
        const char* pickList;     // the pick list's table code for kPickList
        bool notSet;              // the list starts with a not-set entry
        const char* yes;          // yes/no panes: the texts of choices 1 and 2
        const char* no;
    };
    // Row n - 1 for restriction n (1..41).
    static const RestrictionSpec& Spec(int16_t restriction);
    // The first restriction in use, in the order the window looks for one; 1 when none is.
    static int16_t FirstInUse(const CFilterRecord& filter);

    CFilterForm();
    ~CFilterForm() override;

    // ---- The record form's operations -----------------------------------------------------------
    void SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records, int32_t position,
                 int32_t value) override;
    // "Add Defect Filter", "Edit Defect Filter", "View Defect Filter".
    void GetModeTitle(int16_t mode, std::string& text) override;
    void LoadFields(CRecord* record) override;
    void StoreFields(CRecord* record) override;
    void PrepareNewRecord() override;
    void ClearFields() override;
    bool Validate() override;
    void OnRecordUpdated(CRecord* record) override;
    void OnRecordAdded(CRecord* record) override;
    // Always true: OK in edit mode always writes the filter.
    bool IsModified() override { return true; }

    // ---- Restrictions ------------------------------------------------------------------------
    // code kNotifyRestrictBy: outside view mode the shown restriction goes into the working
    // copy, then the list's choice is shown. Other codes are ignored.
    void OnPaneNotify(int code, int data);
    // The shown pane's values count: stores them, then shows the names of the restrictions in
    // use joined by " AND ", at most 254 characters (a name that does not fit is left out), or
    // "Nothing Selected" when none is.
    void UpdateRestrictionSummary();
    // Replaces the shown pane by restriction n's, loaded from the working copy.
    void SelectRestriction(int16_t n);
    void LoadCurrentPane();
    void StoreCurrentPane();

    int16_t CurrentRestriction() const { return current_; }
    CFilterCriterionPane* CurrentPane() const { return pane_; }
    int CurrentPaneTemplate() const { return paneTemplate_; }
    CFilterRecord& WorkingCopy() const { return *working_; }
    // The filter the last add stored (the table's); null before any. A modal add-single opener
    // reads it once the window has closed.
    CFilterRecord* AddedFilter() const { return added_; }
    uint32_t NewOwner() const { return newOwner_; }
    int16_t NewSharing() const { return newSharing_; }

    QLineEdit* NameEdit() const;
    QLineEdit* DescriptionEdit() const;
    QCheckBox* ShareBox() const;
    QComboBox* RestrictBy() const;
    QLabel* Summary() const;

protected:
    void OnInitialUpdate() override;

private:
    CFilterRecord* Filter() const;

    std::unique_ptr<CFilterRecord> working_;
    CFilterCriterionPane* pane_ = nullptr;
    int paneTemplate_ = 0;
    int16_t current_ = 0;
    uint32_t newOwner_ = 0;
    int16_t newSharing_ = 1;
    // Whether the Share box is offered: a multi-user file, and a new filter or the user's own.
    bool shareOffered_ = true;
    CFilterRecord* added_ = nullptr;
};
