// CPersonForm: what the user window's form (UserForm.h) and the customer window's form
// (CustomerForm.h) share, both showing one CUserRecord: the names and the log-in above the pages,
// the Info page (group, phones, e-mail), the CPU and Peripherals pages of the person's own test
// configuration (ConfigPages.h), Notes and Statistics; the checks before a save and the group
// membership after it.
//
//   auto* frame = new CUserFrame;                      // its form is a CUserForm
//   OpenRecordFrame(frame, request);                   // SetMode runs here
//
// Log-in. In a multi-user file a person with a login name needs a group, and no two live people
// share a login name (case ignored). The login name and the password go through the record's
// setters: Validate tries them on a scratch record first, so that a text the record refuses is
// said before anything is written ("This password cannot be stored..."). Only a logged-in user
// holding right 38 sees and changes log-ins and groups; a single-user file shows no log-in.
//
// Membership. The person's group id and the group's member list are kept in step by the
// document's MovePersonToGroup after the person's own write (AfterAdd, BroadcastRecordChange),
// each group written told with a re-sort and posted once; a refused group write says so with the
// update message and reads that group again. The person's own write and its 1002 'user' come
// first, through the record form's save path.
//
// Statistics. "Last logged in:" shows the stored last log-out; the counts run over every live
// defect (UserStatisticsTexts), as the web's pages show them.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/records/RecordForm.h"

class CConfigPages;
class CRecordPopup;
class CUserRecord;
class QLineEdit;
class QComboBox;
class QLabel;
class QPlainTextEdit;

class CPersonForm : public CRecordForm {
public:
    // Above the pages.
    static constexpr int kIdFirstName = 1040;
    static constexpr int kIdLastName = 1041;
    static constexpr int kIdLogin = 1042;
    static constexpr int kIdPassword = 1043;
    static constexpr int kIdLoginLabel = 1044;
    static constexpr int kIdPasswordLabel = 1045;
    // Info page.
    static constexpr int kInfoTemplate = 149;
    static constexpr int kIdGroupLabel = 1392;
    static constexpr int kIdGroup = 1056;
    static constexpr int kIdNewGroup = 1311;
    static constexpr int kIdPhoneType1 = 1051;
    static constexpr int kIdPhone1 = 1052;
    static constexpr int kIdPhoneType2 = 1054;
    static constexpr int kIdPhone2 = 1055;
    static constexpr int kIdEmailType = 1049;
    static constexpr int kIdEmail = 1050;
    // Notes page.
    static constexpr int kNotesTemplate = 151;
    static constexpr int kIdNotes = 1055;
    // Statistics pages: the first text of both.
    static constexpr int kIdLastLogin = 1056;
    // The icon of the hidden New User Group button.
    static constexpr int kNewGroupIcon = 242;
    // What a text field keeps: the record's 32 characters; the e-mail address 63.
    static constexpr int kNameLimit = 32;
    static constexpr int kEmailLimit = 63;
    // Window broadcasts of a user group added, changed or deleted.
    static constexpr int kGroupAdded = 4004;
    static constexpr int kGroupChanged = 4005;
    static constexpr int kGroupDeleted = 4006;

    ~CPersonForm() override;

    // ---- The record form's operations ---------------------------------------------------------
    void SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records, int32_t position,
                 int32_t value) override;
    void GetModeTitle(int16_t mode, std::string& text) override;
    void LoadFields(CRecord* record) override;
    void StoreFields(CRecord* record) override;
    void PrepareNewRecord() override;
    void ClearFields() override;
    bool Validate() override;
    void OnRecordUpdated(CRecord* record) override;
    void OnRecordAdded(CRecord* record) override;
    void AfterAdd(CRecord* record) override;
    void BroadcastRecordChange(CRecord* record) override;

    // The frame's broadcasts and the CPU page's Capture Config (1): a group added, changed or
    // deleted fills the group list again keeping its choice while the list offers it, else
    // going back to the stored group; capture fills the CPU page. record is the group a
    // broadcast names.
    void OnFormEvent(int code, int data, const CRecord* record = nullptr);

    // ---- Controls ------------------------------------------------------------------------------
    QLineEdit* Edit(int id) const;  // the names and the log-in
    QWidget* InfoItem(int id) const;
    CRecordPopup* GroupPopup() const;
    QComboBox* Combo(int id) const;  // the phone and e-mail types
    QPlainTextEdit* NotesEdit() const;
    QLabel* StatisticsText(int id) const;
    CConfigPages& Config() const { return *config_; }
    // The page of a tab title ("Info", "Mail", ...); null when the window has none.
    QWidget* Page(const std::string& title) const;
    const std::vector<std::string>& PageTitles() const { return titles_; }
    uint32_t PreviousGroupId() const { return previousGroupId_; }

protected:
    explicit CPersonForm(bool customer);

    void OnInitialUpdate() override;
    void resizeEvent(QResizeEvent* event) override;
    // Adds a page and notes its title.
    QWidget* AddPage(int templateId, const std::string& title);

    // What each kind adds to the shared steps.
    virtual void AddKindPages() = 0;
    virtual void LoadKindFields(CUserRecord& person) = 0;
    virtual void StoreKindFields(CUserRecord& person) = 0;
    virtual void ClearKindFields() = 0;
    virtual void DisableKindFields() = 0;
    // The help topics of add, edit and view.
    virtual int HelpContext(int16_t mode) const = 0;
    // Entry of list 23700 that names the kind.
    virtual int TitleEntry() const = 0;
    // Whether the log-in fields show: a multi-user file and right 38.
    bool ShowsLogins() const;
    bool MayEditLogins() const;
    CUserRecord* Person() const;
    // The record's texts of the shared fields, compared with what the window shows.
    bool SharedFieldsDiffer(CUserRecord& person) const;
    // The name and phone texts as stored: the first 32 characters.
    std::string NameText(int id) const;

    std::unique_ptr<CConfigPages> config_;
    bool customer_;

private:
    // deleted: a group whose deletion is being told, left out though still in the table.
    void FillGroups(const CRecord* deleted);
    // Says that a group write of the membership move was refused (the group was read again).
    void MembershipWritten(DBStatus status);

    std::vector<std::string> titles_;
    std::vector<QWidget*> pageWidgets_;
    // The group the person is stored in (0 for a new person): where a membership move starts,
    // and the only deleted group the list keeps.
    uint32_t previousGroupId_ = 0;
    QSize lastSize_;
};
