// CUserGroupForm: the pane of the user group window (UserGroupFrame.h): the group's name and
// description above four pages: Users (who belongs), Command Security (the rights, one category
// at a time), Defect Security (own defects only, a filter) and Notes. The two security pages are
// there only when the window is made in a multi-user file by a user holding right 13; without
// them a group's rights and defect security are neither shown nor changed.
//
//   auto* frame = new CUserGroupFrame(UserGroupSecurityShown(document));
//   frame->CreateFrame();
//   frame->UserGroupForm().SetMode(&document, 1, {group}, 1, 1);
//   frame->ShowFrame();
//
// Rights. The form keeps a working copy of all 67 right flags (true: allowed), loaded from the
// group's disabled list and stored back as that list; the command list shows the flags of one
// category and hands them back on every change of category and on every save. Right 37 ("Set Own
// Password") is in no category: it keeps its stored state, and a new group allows it.
//
// Membership is stored twice: in the group's member list and in every member's group id. After
// the group's own write, the document's membership move (CDBDoc::SettleMembers, shared with the
// web's save) has every listed member leave the group it named (that group written) and name this
// one, and every person who named this group and is no longer listed name none. Each record it
// writes is announced (the lists resorted) and posted to the other stations (1002) once; the
// first refused write ends the move with that record read back from the file, and the window
// shows the update failure. The group itself posts its own 1002 only when it was updated.
//
// Removing members in a multi-user file leaves them with no group, which withholds no right: when
// one of them has a login name, the save first asks (Cancel the default) and writes nothing on
// Cancel.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <QSize>

#include "ui/records/RecordForm.h"

class CCheckableItemList;
class CFilterPopup;
class CItemToTrackListbox;
class CUserGroupRecord;
class CUserRecord;
class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// Whether a group window made now for document shows the security pages: a multi-user file and
// a logged-in user holding right 13.
bool UserGroupSecurityShown(CDBDoc* document);

class CUserGroupForm : public CRecordForm {
public:
    static constexpr int kTemplateId = 155;
    static constexpr int kIdName = 1059;
    static constexpr int kIdDescription = 1058;
    // Users page.
    static constexpr int kIdAvailable = 1127;
    static constexpr int kIdMembers = 1128;
    static constexpr int kIdAdd = 1129;
    static constexpr int kIdRemove = 1130;
    static constexpr int kIdMembersLabel = 1408;
    static constexpr int kIdIncludeInPopups = 1131;
    // Command Security page.
    static constexpr int kIdCategories = 1135;
    static constexpr int kIdCommandLabel = 1409;
    static constexpr int kIdCommands = 1136;
    static constexpr int kIdEnableAll = 1133;
    static constexpr int kIdDisableAll = 1134;
    // Defect Security and Notes pages.
    static constexpr int kIdOwnDefectsOnly = 1019;
    static constexpr int kIdFilter = 1391;
    static constexpr int kIdNotes = 1132;
    // Form events.
    static constexpr int kEventSelection = 1502;
    static constexpr int kEventAdd = 550;
    static constexpr int kEventRemove = 551;
    static constexpr int kEventEnableAll = 2101;
    static constexpr int kEventDisableAll = 2102;
    static constexpr int kEventUserAdded = 4001;
    static constexpr int kEventUserDeleted = 4003;

    static constexpr int kRightCount = 67;
    static constexpr int kCategoryCount = 9;
    // The rights of category 1..9, in the command list's row order.
    static std::span<const int16_t> CategoryRights(int category);

    explicit CUserGroupForm(bool securityShown = false);
    ~CUserGroupForm() override;

    bool SecurityShown() const { return securityShown_; }

    void SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records, int32_t position,
                 int32_t value) override;
    // "Add User Group", "Edit User Group".
    void GetModeTitle(int16_t mode, std::string& text) override;
    void LoadFields(CRecord* record) override;
    void StoreFields(CRecord* record) override;
    void PrepareNewRecord() override;
    void ClearFields() override;
    bool Validate() override;
    void OnRecordUpdated(CRecord* record) override;
    void OnRecordAdded(CRecord* record) override;
    bool IsModified() override { return true; }
    void AfterAdd(CRecord* record) override;
    void BroadcastRecordChange(CRecord* record) override;
    bool BeforeWrite(CRecord* record) override;
    // The pages' notices and the frame's broadcasts (record: the person of 4001 and 4003).
    virtual void OnFormEvent(int code, int data, CRecord* record = nullptr);

    // Every live person of the project into Available Users, by name.
    void FillAvailableUsers();
    // The command list shows the current category's rights, every row ticked.
    void FillCommandList(int category);
    void StoreCategoryChecks();
    void ShowCategoryChecks();
    int CurrentCategory() const { return currentCategory_; }
    bool RightFlag(int right) const { return right >= 1 && right <= kRightCount && flags_[right]; }

    // ---- Controls ------------------------------------------------------------------------------
    enum Page { kPageUsers = 0, kPageCommands = 1, kPageDefects = 2 };
    // The Notes page is the last: index 3 with the security pages, 1 without.
    int NotesPageIndex() const { return securityShown_ ? 3 : 1; }
    QWidget* Page(int index) const;
    QLineEdit* NameEdit() const;
    QLineEdit* DescriptionEdit() const;
    CItemToTrackListbox* Available() const;
    CItemToTrackListbox* Members() const;
    QAbstractButton* AddButton() const;
    QAbstractButton* RemoveButton() const;
    QCheckBox* IncludeInPopups() const;
    QListWidget* Categories() const;
    CCheckableItemList* Commands() const;
    QCheckBox* OwnDefectsOnly() const;
    CFilterPopup* FilterPopup() const;
    QPlainTextEdit* NotesEdit() const;

protected:
    void OnInitialUpdate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* Item(int id) const;
    void ShowCategory(int category);
    void MoveSelected(CItemToTrackListbox* from, CItemToTrackListbox* to);
    // After the group's write: every member names it, every former member names none.
    void SettleMembers(CUserGroupRecord& group);
    std::vector<CUserRecord*> Listed(CItemToTrackListbox* list) const;

    bool securityShown_;
    std::vector<QWidget*> pages_;
    int currentCategory_ = 0;
    std::array<bool, kRightCount + 1> flags_{};
    QSize lastSize_;
};
