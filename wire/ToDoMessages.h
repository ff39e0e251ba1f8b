// The to-do page's reply. Its requests are the record edit pages' (RecordEditMessages.h):
// RecordEditRequest for LoadAddToDo and LoadEditToDo (61, 62), SaveEditToDo and CancelEditToDo
// (64, 65); UpdateRecordRequest with the table code kTaskTableCode (38); AddRecordRequest for
// AddToDo (69).
//
//   wire::ToDoPageReply page;                      // after LoadEditToDo's status 0
//   if (!page.Decode(source)) ...                  // a reply cut short reads as missing
//   if (page.IsMirror()) ... page.defectId, page.defect.summary ...
//
// A to-do list item is an own task or the mirror of a defect assigned to the user. The page of a
// task carries the task's fields; that of a mirror (kind kToDoMirrorKind) carries the defect's
// record id and the defect page's fields after its header (LoadEditDefectReply::EncodeFields),
// with the details of the defect's first reported-by entry exactly when the defect has one, and
// never an event. Texts are read as the gateway reads them: the description whole, every other
// text cut to kReplyTextLimit.
#pragma once

#include <cstdint>
#include <string>

#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/WireFields.h"

namespace wire {

// The kind of a to-do list item that stands for a defect.
inline constexpr uint16_t kToDoMirrorKind = 1;

struct ToDoPageReply {
    // The record page header: who may open which list, and who holds the item when it is in use.
    uint16_t listPermissions = 0;
    uint8_t inUse = 0;
    std::string holder;

    uint16_t kind = 0;

    // A task.
    std::string toDo;         // TODO
    OptionList priority;      // PRIO
    std::string date;         // DATE: the day it was entered, empty when not set
    uint16_t done = 0;        // DONE: 1 only for a task that is done
    std::string neededBy;     // BYDT: empty when not set
    std::string versionNeeded;  // BYVR
    std::string description;    // DESC, whole

    // A mirror: its defect. defect's header fields stay unused; its withEntry tells whether the
    // entry's details came.
    uint32_t defectId = 0;
    LoadEditDefectReply defect;

    bool IsMirror() const { return kind == kToDoMirrorKind; }

    // A mirror writes the entry's details exactly when defect.reportedBy has lines.
    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const ToDoPageReply&, const ToDoPageReply&) = default;
};

}  // namespace wire
