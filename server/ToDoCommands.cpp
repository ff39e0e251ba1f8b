#include "server/ToDoCommands.h"

#include <cstdint>
#include <memory>
#include <string>

#include "core/RecordTable.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "core/services/IDBDoc.h"
#include "core/store/DBStatus.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/project/AccessControl.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "server/CommandSupport.h"
#include "server/DefectPageData.h"
#include "server/GatewaySocket.h"
#include "server/ListEncoders.h"
#include "server/WebSession.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireCommandCode;
using wire::WireStatus;

constexpr uint32_t kTaskCode = wire::kTaskTableCode;
constexpr uint32_t kPriorityList = wire::WireFourCharCode("prio");
constexpr uint32_t kDateEnteredTag = wire::WireFourCharCode("DATE");
constexpr uint32_t kDateNeededTag = wire::WireFourCharCode("BYDT");

CTaskRecord* OpenTask(const CWebSession& session) {
    return static_cast<CTaskRecord*>(session.GetOpenRecord(kTaskCode));
}

// A date as the page shows it: the day alone, empty when not set.
std::string ShownDate(uint32_t date) {
    std::string text;
    if (date != kDateNotSet) FormatDate(date, false, text);
    return text;
}

// A task the web starts: a reminder, as the desktop's to-do window makes them.
std::unique_ptr<CTaskRecord> NewTask(CDBDoc& document) {
    auto task = std::make_unique<CTaskRecord>(&document, document.Clock());
    task->SetKind(CTaskRecord::kReminder);
    return task;
}

// Sets the posted fields on a task: line ends become CR, and a date posted as the page showed it
// keeps the stored date, whose time of day the page cannot show.
void ApplyPostedFields(CTaskRecord& task, const wire::TaggedRecord& posted) {
    for (const wire::TaggedRecord::Field& field : posted.fields) {
        std::string value = PostedValue(field);
        const uint32_t stored = field.tag == kDateEnteredTag ? task.GetDateEntered()
                                : field.tag == kDateNeededTag ? task.GetDateNeeded()
                                                              : kDateNotSet;
        if (stored != kDateNotSet && IsShownDate(value, stored)) continue;
        task.SetFieldByCode(field.tag, value);
    }
}

// The session's user owns a task that names nobody.
void TakeOwnership(CTaskRecord& task, const CWebSession& session) {
    if (task.GetUserId() == 0) task.SetUserId(session.GetUserId());
}

void SendTaskFields(CDBDoc& document, wire::ByteSink& out, CTaskRecord& task) {
    std::string text;
    task.GetToDoText(text);
    out.WriteString16(text, wire::kReplyTextLimit);
    SendPickListOptions(document, out, kPriorityList, task.GetPriority());
    out.WriteString16(ShownDate(task.GetDateEntered()), wire::kReplyTextLimit);
    // Only Done ticks the box: an On Hold task shows unticked and stays On Hold when saved.
    out.WriteU16(task.GetStatus() == CTaskRecord::kDone ? 1 : 0);
    // The needed-by box holds a date only; the version needed has a box of its own.
    out.WriteString16(ShownDate(task.GetDateNeeded()), wire::kReplyTextLimit);
    task.GetVersionNeeded(text);
    out.WriteString16(text, wire::kReplyTextLimit);
    out.WriteString16(task.GetDescription().View());
}

// The item of the session's to-do list with that record id, a mirror of a defect the user may
// still see, or throws RecordNotFound.
CTaskRecord& FindListedItem(CWebSession& session, uint32_t recordId) {
    CRecordTable* list = session.GetList(kTaskCode);
    auto* item = list != nullptr ? dynamic_cast<CTaskRecord*>(list->FindById(recordId)) : nullptr;
    if (item == nullptr || item->IsDeleted()) throw WireStatus::RecordNotFound;
    if (CDefectRecord* defect = item->GetMirroredDefect()) {
        if (!session.VisibleToUser(*defect)) throw WireStatus::RecordNotFound;
    }
    return *item;
}

}  // namespace

void LoadToDoCommand(CGatewaySocket& socket) {
    wire::RecordEditRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();

    CTaskRecord* task = nullptr;
    CDefectRecord* defect = nullptr;
    if (request.recordId == 0) {
        RequireRight(session, kRightAddTasks);
        task = OpenTask(session);
        if (task == nullptr || task->Id() != 0) {
            std::unique_ptr<CTaskRecord> made = NewTask(document);
            task = made.get();
            session.SetOpenRecord(kTaskCode, made.release());
        }
    } else {
        RequireViewOrEditRight(session, kRightViewTasks, kRightEditTasks);
        task = &FindListedItem(session, request.recordId);
        defect = task->GetMirroredDefect();
        if (defect != nullptr) {
            RequireViewOrEditRight(session, kRightViewDefects, kRightEditDefects);
            OpenForEditing(session, wire::kDefectTableCode, defect);
        } else {
            OpenForEditing(session, kTaskCode, task);
        }
    }

    wire::ByteSink& out = socket.Reply();
    socket.SendStatus(WireStatus::NoError);
    SendRecordPageHeader(out, session);
    if (defect != nullptr) {
        std::string holder;
        const bool inUse = session.GetInUseBy(holder) && !session.HoldsLock();
        out.WriteU16(static_cast<uint16_t>(CTaskRecord::kDefectItem));
        out.WriteU32(defect->Id());
        const uint32_t entry = defect->GetReportedByCount() > 0 ? 1 : 0;
        SendDefectPageFields(document, out, session, *defect, entry, 0, inUse, false);
        return;
    }
    out.WriteU16(static_cast<uint16_t>(task->GetKind()));
    SendTaskFields(document, out, *task);
}

void SaveOrCancelToDoCommand(CGatewaySocket& socket) {
    const bool save = socket.Code() == uint8_t(WireCommandCode::SaveEditToDo);
    wire::RecordEditRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();

    CTaskRecord* task = OpenTask(session);
    if (task == nullptr || task->Id() != request.recordId) throw WireStatus::RecordNotFound;
    const bool isNew = task->Id() == 0;
    if (!save) {
        // A new task goes; a stored one is read again only where this session held it, so that
        // the edit of the session that holds it survives.
        CloseOpenRecord(socket, session);
        return;
    }
    RequireWritable(session, isNew, kRightAddTasks, kRightEditTasks);

    TakeOwnership(*task, session);
    if (isNew) {
        task->SetAddedTime(Now(document));
        RequireStored(document.Tasks().AddRecord(task));
        document.NotifyTaskAdded(task);
    } else {
        RequireStored(document.Tasks().UpdateRecord(task));
        document.NotifyTaskChanged(task);
        document.PostRecordChange(kRecordChangedMessage, kTaskCode, task->Id());
    }
    CloseOpenRecord(socket, session);
}

void AddToDoCommand(CGatewaySocket& socket) {
    wire::AddRecordRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    CDBDoc& document = session.Document();
    RequireRight(session, kRightAddTasks);
    if (!request.record.opened) {
        socket.SendStatus(WireStatus::NoError);
        return;
    }
    std::unique_ptr<CTaskRecord> task = NewTask(document);
    ApplyPostedFields(*task, request.record);
    TakeOwnership(*task, session);
    task->SetAddedTime(Now(document));
    RequireStored(document.Tasks().AddRecord(task.get()));
    document.NotifyTaskAdded(task.release());
    socket.SendStatus(WireStatus::NoError);
}

void ApplyToDoUpdate(CGatewaySocket& socket, CWebSession& session,
                     const wire::UpdateRecordRequest& request) {
    CTaskRecord* task = OpenTask(session);
    if (task == nullptr || task->Id() != request.recordId) throw WireStatus::OtherError;
    RequireWritable(session, task->Id() == 0, kRightAddTasks, kRightEditTasks);

    task->ClearFormFlags(static_cast<int16_t>(request.formPage));
    ApplyPostedFields(*task, request.record);
    socket.SendStatus(WireStatus::NoError);
}
