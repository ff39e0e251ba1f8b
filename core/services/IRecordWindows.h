// Record windows and dialogs as the records and the project document see them: opening the view
// and edit window of a record kind, the defect event dialogs, and the small dialogs of the
// project's commands. Also the two kinds of window that register with the application: record
// windows, which hear of changes to users, groups and test configurations, and windows that take
// the one-second tick.
//
// Everything here runs on the GUI thread. Dialogs are modal and answer only when closed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CDBDoc;
class CDefectEvent;
class CRecord;
class CRecordTable;

// The record kinds that have a view and edit window.
enum class RecordWindowKind {
    kDefect,
    kCustomer,
    kUser,
    kUserGroup,
    kTestConfig,
    kFilter,
    kTask,
    kReport,  // a report definition; the request's value is the report type for a new one
};

// How a record window opens.
enum class RecordWindowMode : int16_t {
    kAdd = 0,        // "Close" and "Add": adds and starts a new record
    kEdit = 1,       // "Cancel" and "OK"
    kView = 2,       // "OK" only, controls read-only
    kAddSingle = 3,  // "Cancel" and "Add": adds one record and closes
};

// Everything a record window is opened with.
struct RecordWindowRequest {
    RecordWindowKind kind = RecordWindowKind::kDefect;
    CDBDoc* document = nullptr;
    RecordWindowMode mode = RecordWindowMode::kView;
    // The records the window steps through with its next and previous buttons; the window keeps
    // its own copy. Empty for a new record.
    std::vector<CRecord*> records;
    // The record shown first, counted from 1 in records.
    int32_t position = 1;
    // Kept by the form; the record openers pass 1, the new-record commands 0.
    int32_t value = 0;
    // To-do windows only: the kind the window gives the tasks it saves; 0 leaves the form's own.
    int16_t taskKind = 0;
};

// Results of an event dialog.
inline constexpr int kEventDialogOk = 1;
inline constexpr int kEventDialogCancel = 2;
inline constexpr int kEventDialogSaveAndAssign = 3;
inline constexpr int kEventDialogSaveAndRelease = 1103;

// What the Find Defects dialog shows and gives back.
struct FindDefectsChoice {
    std::string text;
    int16_t whereToLook = 1;  // 1 summary, 2 description
    int16_t whatToDo = 1;     // 1 select in the defect list, 2 open to view, 3 open to edit
};

// What the Project Information dialog shows and gives back. The name and the description are
// edited (the description with CR LF line ends, as an edit control holds it); the rest are the
// texts of the project file shown beside them.
struct ProjectInfoChoice {
    std::string name;         // at most 63 characters are taken back
    std::string description;  // at most 255
    std::string location;     // full path of the project file
    std::string created;      // the file's times, "%a, %b %d, %Y, %I:%M %p" in local time
    std::string modified;
    std::string size;         // "<length / 1024>K"
    std::string efficiency;   // "<percent>% (<free> bytes unused)"
    std::string security;     // "Single-user" or "Multi-user"
};

// What the Defect Numbering dialog shows and gives back.
struct DefectNumberingChoice {
    bool submittedByUsers = false;
    bool importedFromFennick = false;
    bool importedViaMail = false;
    uint32_t nextNumber = 0;
};

// What the Set Up dialog of a pick list is opened with (ConfigureListItems).
struct ListSetupRequest {
    uint32_t listCode = 0;    // the pick list's table code
    uint16_t fieldId = 0;     // the defect field that names its items
    std::string title;        // "Defect Type"
    std::string noun;         // "defect type"
    bool mayBecomeEmpty = false;
    bool reassignOnDelete = false;
    // The Re-Assign Name dialog's two texts; empty without re-assignment.
    std::string reassignExplanation;
    std::string reassignLabel;
};

// What the attachment settings dialog shows and gives back.
struct AttachmentSettingsChoice {
    std::string folderName;   // at most 63 bytes are taken back
    bool inFolder = false;    // attachments in numbered files of the folder, not in the file
};

class IRecordWindows {
public:
    virtual ~IRecordWindows() = default;

    // Builds the window of the kind with its form, registers it with the application, opens the
    // form on the request and shows it; a defect window first moves to the top left corner of
    // the main window. False when the window could not be built: nothing is left of it.
    virtual bool OpenRecordWindow(const RecordWindowRequest& request) = 0;

    // Runs the dialog of an event of eventType (2 to 9) over event. In mode 1 a confirmed
    // dialog has written the user's entries into the event; in mode 2 the event is never
    // changed. Answers kEventDialogOk, kEventDialogCancel, kEventDialogSaveAndAssign or
    // kEventDialogSaveAndRelease; a type without a dialog answers kEventDialogCancel at once.
    virtual int RunEventDialog(CDBDoc& document, int mode, int16_t eventType,
                               CDefectEvent& event) = 0;

    // The Re-Assign Name dialog: lists the items of pickList except those of leaveOut, the first
    // selected. OK stores the chosen item's record id (0 for none) in chosenId and answers 1;
    // Cancel answers 2 and stores nothing.
    virtual int RunReassignNameDialog(CDBDoc& document, CRecordTable& pickList,
                                      std::span<CRecord* const> leaveOut, uint32_t& chosenId,
                                      std::string_view explanation, std::string_view label) = 0;
    // The Go To Defect Number dialog, showing number. True after OK, with number set to the
    // number entered; false leaves it alone.
    virtual bool RunGoToDefectDialog(int32_t& number) = 0;
    // The Find Defects dialog, showing choice. True after OK with choice set; false leaves it.
    virtual bool RunFindDefectsDialog(FindDefectsChoice& choice) = 0;
    // The Defect Numbering dialog, showing choice. True after OK with choice set; false leaves
    // it.
    virtual bool RunDefectNumberingDialog(DefectNumberingChoice& choice) = 0;
    // The Project Information dialog for document, showing choice. True after OK with the name
    // and description set; false leaves choice alone.
    virtual bool RunProjectInfoDialog(CDBDoc& document, ProjectInfoChoice& choice) = 0;
    // The Renumber Defects dialog, showing start as the first new number. True after OK with
    // start set to the number entered; false leaves it alone. Windows without the dialog answer
    // false, as a Cancel would.
    virtual bool RunRenumberDefectsDialog(uint32_t& start) {
        (void)start;
        return false;
    }
    // The Merge Data From File dialog over the document's project file; it merges what the user
    // asks for itself. Answers the dialog's result (1 OK, 2 Cancel). Windows without it answer
    // 2.
    virtual int RunMergeDataDialog(CDBDoc& document) {
        (void)document;
        return 2;
    }
    // The attachment storage dialog, showing choice. True after OK with choice set; false
    // leaves it. Windows without it answer false.
    virtual bool RunAttachmentSettingsDialog(CDBDoc& document, AttachmentSettingsChoice& choice) {
        (void)document;
        (void)choice;
        return false;
    }
    // The Set Up dialog of a pick list; each of its changes is stored as it is made. Answers 1
    // when closed with Close, 2 otherwise. Windows without it answer 2.
    virtual int RunListSetupDialog(CDBDoc& document, const ListSetupRequest& request) {
        (void)document;
        (void)request;
        return 2;
    }
};

// Changes that the application tells every open record window.
enum class BroadcastCode : int32_t {
    kUserAdded = 4001,  // a user or customer
    kUserChanged = 4002,
    kUserDeleted = 4003,
    kUserGroupAdded = 4004,
    kUserGroupChanged = 4005,
    kUserGroupDeleted = 4006,
    kTestConfigAdded = 4007,
    kTestConfigChanged = 4008,
    kTestConfigDeleted = 4009,
};

// An open record window (or report preview) as the application's registry holds it. A window
// registers itself when it is created and unregisters when it is destroyed; the registry never
// owns it.
class IRecordWindow {
public:
    virtual ~IRecordWindow() = default;

    // A user, customer, group or test configuration was added, changed or deleted; the record
    // is still alive during the call. Windows that show none of these ignore it.
    virtual void OnBroadcast(BroadcastCode code, CRecord* record) = 0;
    // Redraws the whole window at once.
    virtual void Repaint() = 0;
    // Destroys the window, which unregisters it on the way.
    virtual void Destroy() = 0;
    // Whether the window shows record, in its form or among the records it steps through. False
    // for null and for a window that shows no record (a report preview).
    virtual bool ShowsRecord(const CRecord* record) const = 0;
};

// A window that takes the application's one-second tick while a project is open (record forms
// register when first shown and unregister when destroyed).
class ITickWindow {
public:
    virtual ~ITickWindow() = default;

    // Handled before the tick goes on to the next window.
    virtual void OnTimerTick() = 0;
};
