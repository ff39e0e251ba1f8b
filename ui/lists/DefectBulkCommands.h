// The defect list's commands that change many defects at once: duplicate, delete, the history
// events (assign, estimate, fix, verify, close, re-open, release notes, comment), numbering,
// renumbering, merging, and the reply to the people who reported them.
//
//   CDefectBulkCommands commands(list);          // list: the defect list window
//   if (DefectCommandEnabled(document, 32805, selection)) commands.RunEventCommand(kEventAssign);
//
// Each takes the list's selection in list order, drops the defects another station holds
// ("... because they are in use by another user.") and those in the wrong state, and works on
// the rest. What reaches the file first:
//   - a change is written (SaveListedRecord) and only then told: the document's change notice
//     (rows, the to-do list, web sessions), the mail, the inter-user message 1002. A write that
//     fails reloads the defect from the file (an event just added goes with it) and tells nothing;
//     "Error #%d occured while updating the item in the database. The item was not updated."
//     shows once when the run ends;
//   - a deletion is stored as the deletion mark first; only then is it told, posted (1003) and
//     the defect's to-do mirror removed;
//   - a copy is added to the table and then told as added; a number that cannot be taken ends
//     the run with "Cannot complete command. Database error %d".
// Mail is queued through Services().mail and delivered once when a command ends.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/store/DBStatus.h"

class CDBDoc;
class CDefectRecord;

// The defect list as its commands see it.
class IDefectCommandList {
public:
    virtual ~IDefectCommandList() = default;
    virtual CDBDoc& Document() = 0;
    // The selected defects, in list order.
    virtual std::vector<CDefectRecord*> GetSelectedDefects() const = 0;
    // Every listed defect, in list order.
    virtual std::vector<CDefectRecord*> GetListedDefects() const = 0;
    // Selects exactly these rows (without scrolling); the first gets the focus.
    virtual void SelectDefects(std::span<CDefectRecord* const> defects) = 0;
    // Re-sorts when asked and redraws, keeping the selection and the scroll position.
    virtual void Refill(bool resort) = 0;
};

// Command ids of the defect list.
namespace defect_command {
constexpr uint32_t kDuplicate = 32787;
constexpr uint32_t kMerge = 32788;
constexpr uint32_t kView = 32789;
constexpr uint32_t kEdit = 32790;
constexpr uint32_t kDelete = 32791;
constexpr uint32_t kAssign = 32805;
constexpr uint32_t kEstimate = 32806;
constexpr uint32_t kFix = 32807;
constexpr uint32_t kVerify = 32808;
constexpr uint32_t kClose = 32809;
constexpr uint32_t kReopen = 32810;
constexpr uint32_t kReleaseNotes = 32811;
constexpr uint32_t kComment = 32812;
constexpr uint32_t kNewReportedBy = 32813;
constexpr uint32_t kDeleteReportedBy = 32814;
constexpr uint32_t kReply = 32946;
constexpr uint32_t kNumber = 32957;
constexpr uint32_t kRenumber = 32958;
constexpr uint32_t kCopy = 57634;
constexpr uint32_t kPaste = 57637;
}  // namespace defect_command

// Whether the logged-in user holds the right (always without an access control).
bool DefectListAllows(CDBDoc& document, int right);

// Whether a command of the defect list is offered for this selection: its right, at least one
// selected defect, and the states its rule asks for. 32813, 32814 and Paste never are; Copy once
// a clipboard writer is set. False for an id that is not a defect list command.
bool DefectCommandEnabled(CDBDoc& document, uint32_t command,
                          std::span<CDefectRecord* const> selection);

// The event type a command adds (kEventAssign for 32805 ...); 0 for another id.
int16_t EventTypeOfCommand(uint32_t command);

// Takes out of selection every defect another live session holds locked, last to first. The
// number taken out.
size_t DropLockedRecords(CDBDoc& document, std::vector<CDefectRecord*>& selection);
// Takes out every defect that is closed (states 4 and 5), or every one that is not.
size_t DropClosedDefects(std::vector<CDefectRecord*>& selection);
size_t DropUnclosedDefects(std::vector<CDefectRecord*>& selection);

// Stamps the defect's change time, writes it back through the document's defect table and, once
// stored, posts 1002 in a multi-user project. The store's status; on failure the defect in memory
// is read back from the file.
DBStatus SaveListedRecord(CDBDoc& document, CDefectRecord& defect);

// The project's rule for a defect an event left unassigned and open: keep its last assignee,
// give it to the user who entered it, or to the rule's user; stored with SaveListedRecord and
// told with its assignment mail. dbNoError when the rule does nothing; else the save's status.
DBStatus AutoAssignAfterEvent(CDBDoc& document, CDefectRecord& defect);

// "The following fields changed:\r\rDefect assignment:  [old] to [new]" with the display names,
// "not assigned" for nobody.
std::string AssignmentChangeText(CDBDoc& document, uint32_t before, uint32_t after);

// The listed defects whose rows are not selected, in list order.
std::vector<CDefectRecord*> GetUnselectedRecords(const IDefectCommandList& list);

// Opens the defects in the defect window for editing, the first shown first; nothing for none.
void OpenForEdit(CDBDoc& document, std::vector<CDefectRecord*> defects);

class CDefectBulkCommands {
public:
    explicit CDefectBulkCommands(IDefectCommandList& list) : list_(list) {}

    void DuplicateItems();
    void DeleteItems();
    // The event command of type (kEventAssign ... kEventReleaseNotes).
    void RunEventCommand(int16_t type);
    void AssignDefectNumbers();
    void RenumberDefects();
    void MergeDefects();
    void ReplyToSubmitters();

private:
    CDBDoc& Document() { return list_.Document(); }

    IDefectCommandList& list_;
};
