// CDefectForm: the pane of the defect window (DefectFrame.h). On top of the record form it shows
// the defect's summary, pick lists, status line and event buttons, and four pages: Detail (the
// "found by" reports, one at a time, with their attachments), History (the events), Workaround
// and Notify (who else hears of changes).
//
// The form works on copies. It keeps its own clones of the defect's reports and events, its
// notify list and the attachments taken out since the last save, and puts them into the defect
// only in StoreFields. Attachment contents are stored just before the defect's write (BeforeWrite)
// and removed contents deleted only after a successful one (AfterWrite): Cancel, a refused
// validation or a failed write leave the attachments folder and the 'atch' table as they were.
//
// Reports page: entries are 1-based; the up-down control runs against the index (position =
// count - index + 1), so its top position shows report 1. A report whose configuration is its
// own record (kind 3) gets a third configuration choice, "Report's Own Config", while shown.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QRect>
#include <QSize>

#include "ui/records/Attachments.h"
#include "ui/records/RecordForm.h"

class CAttachment;
class CDefectEvent;
class CDefectEventList;
class CDefectEventTable;
class CDefectRecord;
class CFolderTabCtrl;
class CRecordPopup;
class CReportedByEntry;
class CUserRecord;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;
class CDateEdit;

class CDefectForm : public CRecordForm, public IAttachmentHost {
public:
    static constexpr int kTemplateId = 275;
    // Form controls.
    static constexpr int kIdSummary = 1064;
    static constexpr int kIdStatus = 1063;
    static constexpr int kIdDisposition = 1029;
    static constexpr int kIdType = 1088;
    static constexpr int kIdPriority = 1026;
    static constexpr int kIdProduct = 1089;
    static constexpr int kIdComponent = 1027;
    static constexpr int kIdReference = 1090;
    static constexpr int kIdSeverity = 1028;
    static constexpr int kIdEnteredBy = 1025;
    static constexpr int kIdDateEntered = 1091;
    static constexpr int kIdDuplicate = 1092;
    // Detail page.
    static constexpr int kIdReportChoice = 1081;
    static constexpr int kIdReportCount = 1084;
    static constexpr int kIdSpin = 1310;
    static constexpr int kIdNewEntry = 1309;
    static constexpr int kIdRemoveEntry = 1311;
    static constexpr int kIdFolderTabs = 1065;
    static constexpr int kIdReporter = 1067;
    static constexpr int kIdDateFound = 1069;
    static constexpr int kIdVersion = 1070;
    static constexpr int kIdDescription = 1068;
    static constexpr int kIdReproduced = 1085;
    static constexpr int kIdSteps = 1071;
    static constexpr int kIdConfigChoice = 1072;
    static constexpr int kIdTestConfig = 1073;
    static constexpr int kIdOtherHardware = 1074;
    // History, Workaround and Notify pages.
    static constexpr int kIdHistory = 1085;
    static constexpr int kIdNotes = 1086;
    static constexpr int kIdWorkaround = 1087;
    static constexpr int kIdNotifyList = 1351;
    static constexpr int kIdNotifyAdd = 1341;
    static constexpr int kIdNotifyRemove = 1342;
    // Commands.
    static constexpr uint32_t kCmdAssign = 32805;
    static constexpr uint32_t kCmdEstimate = 32806;
    static constexpr uint32_t kCmdFix = 32807;
    static constexpr uint32_t kCmdVerify = 32808;
    static constexpr uint32_t kCmdClose = 32809;
    static constexpr uint32_t kCmdReopen = 32810;
    static constexpr uint32_t kCmdReleaseNotes = 32811;
    static constexpr uint32_t kCmdComment = 32812;
    static constexpr uint32_t kCmdNewEntry = 32813;
    static constexpr uint32_t kCmdRemoveEntry = 32814;
    static constexpr uint32_t kCmdViewItem = 32789;
    static constexpr uint32_t kCmdEditItem = 32790;
    static constexpr uint32_t kCmdDeleteItem = 32791;
    static constexpr uint32_t kCmdReply = 32946;
    // Page events (OnFormEvent).
    static constexpr int kEventSelection = 1502;
    static constexpr int kEventConfigChoice = 4206;
    static constexpr int kEventReporter = 4208;
    static constexpr int kEventReportChosen = 4209;
    // The pages in tab order.
    enum Page { kPageDetail = 0, kPageHistory = 1, kPageWorkaround = 2, kPageNotify = 3 };
    // The report's folder pages on the Detail page.
    enum FolderPage {
        kFolderFoundBy = 0,
        kFolderReproduced = 1,
        kFolderConfiguration = 2,
        kFolderAttachments = 3,
        kFolderPages = 4
    };

    CDefectForm();
    ~CDefectForm() override;

    // ---- The record form's operations -----------------------------------------------------------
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
    bool IsModified() override;
    void AfterAdd(CRecord* record) override;
    void BroadcastRecordChange(CRecord* record) override;
    void BeforeAdd(CRecord* record) override;
    void BeforeUpdate(CRecord* record) override;
    void SetReadOnly(bool readOnly) override;
    bool BeforeWrite(CRecord* record) override;
    void AfterWrite(CRecord* record, DBStatus status) override;
    bool OnCmdMsg(uint32_t id, platform::CCmdUI* update) override;

    // ---- Reports --------------------------------------------------------------------------------
    CReportedByEntry* GetCurrentEntry() const;
    int CurrentIndex() const { return current_; }
    int EntryCount() const { return static_cast<int>(entries_.size()); }
    CReportedByEntry* Entry(int index) const;
    void LoadEntry(int index);
    void StoreEntry(int index);
    void ClearEntryFields();
    virtual bool IsEntryModified(CReportedByEntry* entry);
    std::unique_ptr<CReportedByEntry> NewEntry(bool withLoggedInReporter);
    void AddEntry();
    void RemoveEntry();
    void RefreshEntryCaption();
    void DeleteAllEntries();
    void OnConfigurationChoice();
    // The up-down control moved to position.
    void OnSpin(int position);
    // "Ann Lee - 03/04/26"; "Unknown" for a missing reporter, "??/??/??" for no date.
    std::string EntryCaption(const CReportedByEntry& entry) const;

    // ---- Events, notify list, reply -------------------------------------------------------------
    // Runs the event command (32805..32812): the event's dialog, then its place in the history.
    void OnEventCommand(uint32_t command);
    bool IsEventCommandEnabled(uint32_t command) const;
    int16_t Status() const { return status_; }
    const std::vector<std::unique_ptr<CDefectEvent>>& Events() const { return events_; }
    void DeleteSelectedEvent();
    void EditSelectedEvent();
    void AddNotifyRecipients();
    void RemoveNotifyRecipients();
    const std::vector<uint32_t>& NotifyIds() const { return notifyIds_; }
    void OnReply();
    // The pages' and the frame's notices: selection changes, user and configuration broadcasts,
    // the report page's choices. record is the person or configuration a broadcast names.
    void OnFormEvent(int code, int id, const CRecord* record = nullptr);

    // ---- IAttachmentHost ------------------------------------------------------------------------
    CReportedByEntry* CurrentAttachmentEntry() override { return GetCurrentEntry(); }
    std::vector<std::unique_ptr<CAttachment>>& RemovedAttachments() override { return removed_; }
    bool IsViewOnly() const override { return Mode() == kModeView; }
    void SetModified() override { modified_ = true; }
    bool ModifiedFlag() const { return modified_; }
    const std::string& ChangeText() const { return changeText_; }

    // ---- Controls ------------------------------------------------------------------------------
    // The pages but Detail are made when first shown or asked for: these make them.
    QWidget* Page(int page);
    QWidget* DetailItem(int id) const;
    QWidget* HistoryItem(int id);
    QLineEdit* SummaryEdit() const;
    CRecordPopup* Popup(int id) const;
    CDateEdit* DateEntered() const;
    QComboBox* ReportChoice() const;
    QSpinBox* Spin() const { return spin_; }
    // The folder pages but Found By are made when first chosen or asked for: these make theirs.
    QComboBox* ConfigChoice();
    CRecordPopup* ReporterPopup() const;
    CRecordPopup* TestConfigPopup();
    CDefectEventTable* History();
    QPlainTextEdit* NotesEdit();
    QPlainTextEdit* WorkaroundEdit();
    QListWidget* NotifyList();
    CFolderTabCtrl* FolderTabs() const { return folderTabs_; }
    CAttachmentPanel* AttachmentPanel();
    bool IsFolderPageBuilt(int page) const {
        return page >= 0 && page < static_cast<int>(folderPages_.size()) &&
               folderPages_[page] != nullptr;
    }
    QWidget* EventButton(uint32_t command) const;

protected:
    void OnInitialUpdate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CDefectRecord* Defect() const;
    void BuildFolderPage(int page);
    void LoadFolderPage(int page, CReportedByEntry* entry);
    // Whether the report's folder page in front may give way to another (the folder tabs ask):
    // not while its date found holds a text that is no date, which would be stored as none.
    bool MayLeaveFolderPage();
    void FillReproduced();
    void ApplyReadOnly();
    void BuildHistoryPage(QWidget& page);
    void BuildWorkaroundPage(QWidget& page);
    void BuildNotifyPage(QWidget& page);
    void ShowEvents();
    std::string WorkaroundText();
    std::string NotifyName(uint32_t id) const;
    void FillPickLists();
    // deleted: a person or configuration whose deletion is being told, left out though still in
    // its table. A report's choice of it made since loading goes back to what the report held.
    void FillReporterLists(const CRecord* deleted = nullptr);
    void FillTestConfigs(const CRecord* deleted = nullptr);
    void ShowStatus(uint32_t assigned);
    void UpdateEventButtons();
    void RefreshStatusFromHistory();
    void WorkingHistory(CDefectEventList& list) const;
    void PlaceWorkingEvent(std::unique_ptr<CDefectEvent> event);
    void ShowEventNotes(int row);
    void SetSpin(int count, int index);
    void ListCaptions();
    void ShowOwnConfigChoice(bool shown);
    void StartWithOneEntry();
    void ClearCommonFields(bool keepChoices);
    CUserRecord* LoggedInUser() const;
    void AddNotifyName(uint32_t id);
    // A page, or a folder page of the reports, made at its template size takes what the form has
    // grown since it was made or last followed; the ones not yet made wait for their making.
    void FollowSize(int page);
    void FollowFolderSize(int folder);

    std::vector<QWidget*> pages_;
    std::vector<QWidget*> folderPages_;  // null until made
    QRect folderArea_;
    CFolderTabCtrl* folderTabs_ = nullptr;
    CAttachmentPanel* attachments_ = nullptr;
    CDefectEventTable* history_ = nullptr;  // null until the History page is made
    QSpinBox* spin_ = nullptr;
    // The form's size at its last resize, how far it stands past its template size, and how much
    // of that each page and folder page has followed.
    QSize sizeSeen_;
    QSize grown_{0, 0};
    QSize pageGrown_[kPageNotify]{{0, 0}, {0, 0}, {0, 0}};
    QSize folderGrown_[kFolderPages]{{0, 0}, {0, 0}, {0, 0}, {0, 0}};

    int16_t status_ = 1;
    bool modified_ = false;
    bool loadingEntry_ = false;
    bool ownConfigShown_ = false;
    bool readOnly_ = false;
    // The workaround as loaded or cleared, what its page shows when it is made.
    std::string workaround_;
    // A report as the form works on it, with the reporter and test configuration it was loaded
    // with (none for a report added here): the only deleted ones its lists keep.
    struct WorkingEntry {
        std::unique_ptr<CReportedByEntry> entry;
        uint32_t storedReporter = 0;
        uint32_t storedConfig = 0;
    };
    // The working report holding entry; null for none.
    const WorkingEntry* WorkingOf(const CReportedByEntry* entry) const;
    std::vector<WorkingEntry> entries_;
    int current_ = 0;
    // Who entered the defect as loaded; none for a new defect.
    uint32_t storedEnteredBy_ = 0;
    std::vector<std::unique_ptr<CAttachment>> removed_;
    std::vector<std::unique_ptr<CDefectEvent>> events_;
    std::vector<uint32_t> notifyIds_;
    std::string changeText_;
    uint32_t assignedAtLoad_ = 0;
    // Attachments this save stored before the write, to be undone when the write fails.
    std::vector<CAttachment*> storedThisSave_;
};
