// The change notices: every add, change and delete of a record reaches the list windows, the
// to-do list, the record windows and the web sessions that show it, in that order.
//
// A notice never posts an inter-user message and calls nothing that does: the code that stored
// the change posts it once, whatever the notice reaches.
//
// A null record reaches nobody who would read it. The added and changed notices then skip the
// rows, the to-do list, the filter choice and the sessions; what needs no record (a refresh, a
// re-sort, the broadcast, whose windows take a null record) still runs. A null deletion still
// broadcasts and tells the sessions, which only drop what they hold.
#include <cstddef>
#include <vector>

#include "core/Record.h"
#include "core/services/IRecordWindows.h"
#include "core/services/Services.h"
#include "core/services/Shell.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserRecord.h"

namespace {

constexpr uint32_t kDefectCode = FourCharCode("dfct");
constexpr uint32_t kUserCode = FourCharCode("user");
constexpr uint32_t kCustomerCode = FourCharCode("cust");
constexpr uint32_t kUserGroupCode = FourCharCode("ugrp");
constexpr uint32_t kTestConfigCode = FourCharCode("scfg");
constexpr uint32_t kFilterCode = FourCharCode("dflt");
constexpr uint32_t kReportCode = FourCharCode("rprt");
constexpr uint32_t kTaskCode = FourCharCode("task");

void Broadcast(BroadcastCode code, CRecord* record) {
    if (IShell* shell = Services().shell) {
        shell->BroadcastToRecordWindows(code, record);
    }
}

bool IsCustomer(CRecord* record) {
    const auto* person = dynamic_cast<const CUserRecord*>(record);
    return person != nullptr && person->IsCustomer();
}

// Customers are told under 'cust', every other user record under 'user'.
uint32_t PersonCode(CRecord* record) {
    return IsCustomer(record) ? kCustomerCode : kUserCode;
}

}  // namespace

// ---- Sessions ------------------------------------------------------------------------------------

namespace {

// After a notice has reached every session: the sessions it left nothing to serve end as the
// idle check ends them. By index from the end, since each end takes a session out of the array.
void EndSessionsThatWantTo(CDBDoc& document) {
    for (size_t index = document.WebSessions().size(); index > 0; --index) {
        if (index > document.WebSessions().size()) continue;
        IWebSession* session = document.WebSessions()[index - 1].get();
        if (session != nullptr && session->WantsToEnd()) document.EndWebSession(session);
    }
}

}  // namespace

// By index, so that a session added while the others are told does not leave the walk on a
// stale iterator. Whatever a session does while it is told posts nothing.
void CDBDoc::TellSessionsAdded(uint32_t code, CRecord* record) {
    {
        PostingHold hold(*this);
        for (size_t i = 0; i < sessions_.size(); ++i) {
            if (sessions_[i]) sessions_[i]->OnRecordAdded(code, record);
        }
    }
    EndSessionsThatWantTo(*this);
}

void CDBDoc::TellSessionsChanged(uint32_t code, CRecord* record) {
    {
        PostingHold hold(*this);
        for (size_t i = 0; i < sessions_.size(); ++i) {
            if (sessions_[i]) sessions_[i]->OnRecordChanged(code, record);
        }
    }
    EndSessionsThatWantTo(*this);
}

void CDBDoc::TellSessionsDeleted(uint32_t code, CRecord* record) {
    {
        PostingHold hold(*this);
        for (size_t i = 0; i < sessions_.size(); ++i) {
            if (sessions_[i]) sessions_[i]->OnRecordDeleted(code, record);
        }
    }
    EndSessionsThatWantTo(*this);
}

// The defect list may be closed, so the document forgets the filter itself; when the list did
// so first, the settings no longer name the filter and nothing is stored twice.
void CDBDoc::ForgetDeletedFilter(CRecord* filter) {
    if (filter == nullptr || filter->Id() == 0) return;
    if (GetUserSettings().defectFilterId != filter->Id()) return;
    SetDefectListFilter(0);  // a store failure keeps 0 in memory; nobody is asked
}

// ---- Defects -------------------------------------------------------------------------------------

void CDBDoc::NotifyDefectAdded(CRecord* defect) {
    if (defect == nullptr) return;
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kDefects)) {
        list->AddRecord(defect);
    }
    // The open workbook keeps the mirrors itself; while it is closed the task table does.
    if (IRecordListFrame* workbook = GetListFrame(ListWindowKind::kWorkbook)) {
        workbook->AddDefectTask(defect);
    } else if (tasks_) {
        tasks_->AddDefectItem(dynamic_cast<CDefectRecord*>(defect));
    }
    TellSessionsAdded(kDefectCode, defect);
}

void CDBDoc::NotifyDefectChanged(CRecord* defect, int32_t /*flag*/) {
    if (defect == nullptr) return;
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kDefects)) {
        list->UpdateRecord(defect);
    }
    if (IRecordListFrame* workbook = GetListFrame(ListWindowKind::kWorkbook)) {
        workbook->UpdateDefectTask(defect);
    } else if (tasks_) {
        tasks_->UpdateDefectItem(dynamic_cast<CDefectRecord*>(defect));
    }
    TellSessionsChanged(kDefectCode, defect);
}

// ---- Users and customers -------------------------------------------------------------------------

void CDBDoc::NotifyUserAdded(CRecord* user) {
    if (user != nullptr) {
        const ListWindowKind kind =
            IsCustomer(user) ? ListWindowKind::kCustomers : ListWindowKind::kUsers;
        if (IRecordListFrame* list = GetListFrame(kind)) {
            list->AddRecord(user);
        }
    }
    Broadcast(BroadcastCode::kUserAdded, user);
    if (user != nullptr) TellSessionsAdded(PersonCode(user), user);
}

// A record may have changed kind (a user made a customer or back), so both lists redraw.
void CDBDoc::NotifyUserChanged(CRecord* user, bool resort) {
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kUsers)) {
        list->Refresh(resort);
    }
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kCustomers)) {
        list->Refresh(resort);
    }
    Broadcast(BroadcastCode::kUserChanged, user);
    if (user != nullptr) TellSessionsChanged(PersonCode(user), user);
}

// ---- User groups and test configurations -------------------------------------------------------

void CDBDoc::NotifyUserGroupAdded(CRecord* group) {
    if (group != nullptr) {
        if (IRecordListFrame* list = GetListFrame(ListWindowKind::kUserGroups)) {
            list->AddRecord(group);
        }
    }
    Broadcast(BroadcastCode::kUserGroupAdded, group);
    if (group != nullptr) TellSessionsAdded(kUserGroupCode, group);
}

void CDBDoc::NotifyUserGroupChanged(CRecord* group, bool resort) {
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kUserGroups)) {
        list->Refresh(resort);
    }
    Broadcast(BroadcastCode::kUserGroupChanged, group);
    if (group != nullptr) TellSessionsChanged(kUserGroupCode, group);
}

void CDBDoc::NotifyTestConfigAdded(CRecord* config) {
    if (config != nullptr) {
        if (IRecordListFrame* list = GetListFrame(ListWindowKind::kTestConfigs)) {
            list->AddRecord(config);
        }
    }
    Broadcast(BroadcastCode::kTestConfigAdded, config);
    if (config != nullptr) TellSessionsAdded(kTestConfigCode, config);
}

void CDBDoc::NotifyTestConfigChanged(CRecord* config, bool resort) {
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kTestConfigs)) {
        list->Refresh(resort);
    }
    Broadcast(BroadcastCode::kTestConfigChanged, config);
    if (config != nullptr) TellSessionsChanged(kTestConfigCode, config);
}

// ---- Filters and reports -------------------------------------------------------------------------

void CDBDoc::NotifyFilterAdded(CRecord* filter) {
    if (filter == nullptr) return;
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kFilters)) {
        list->AddRecord(filter);
    }
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kDefects)) {
        list->OnFilterAdded(filter);
    }
    TellSessionsAdded(kFilterCode, filter);
}

// A filter deleted in the filter list arrives here carrying the deleted mark.
void CDBDoc::NotifyFilterChanged(CRecord* filter, bool resort) {
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kFilters)) {
        list->Refresh(resort);
    }
    if (filter == nullptr) return;
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kDefects)) {
        if (filter->IsDeleted()) {
            list->OnFilterRemoved(filter);
        } else {
            list->OnFilterChanged(filter);
        }
    }
    if (filter->IsDeleted()) ForgetDeletedFilter(filter);
    TellSessionsChanged(kFilterCode, filter);
}

void CDBDoc::NotifyReportAdded(CRecord* report) {
    if (report == nullptr) return;
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kReports)) {
        list->AddRecord(report);
    }
    TellSessionsAdded(kReportCode, report);
}

void CDBDoc::NotifyReportChanged(CRecord* report, bool resort) {
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kReports)) {
        list->Refresh(resort);
    }
    if (report != nullptr) TellSessionsChanged(kReportCode, report);
}

// ---- To-do tasks ---------------------------------------------------------------------------------

void CDBDoc::NotifyTaskAdded(CRecord* task) {
    if (task == nullptr) return;
    if (IRecordListFrame* workbook = GetListFrame(ListWindowKind::kWorkbook)) {
        workbook->AddRecord(task);
    }
    TellSessionsAdded(kTaskCode, task);
}

void CDBDoc::NotifyTaskChanged(CRecord* task) {
    if (IRecordListFrame* workbook = GetListFrame(ListWindowKind::kWorkbook)) {
        workbook->ResortList();
    }
    if (task != nullptr) TellSessionsChanged(kTaskCode, task);
}

// ---- Deletions -----------------------------------------------------------------------------------

void CDBDoc::NotifyRecordDeleted(uint32_t code, CRecord* record) {
    if (record != nullptr) {
        // Each window leaves the record's child list while it is told, so the walk runs over a
        // copy; a window that left meanwhile for another reason may be gone and is skipped.
        CObjectList& children = record->GetChildList();
        std::vector<IRecordListFrame*> frames;
        frames.reserve(children.Count());
        for (uint32_t i = 1; i <= children.Count(); ++i) {
            frames.push_back(static_cast<IRecordListFrame*>(children.GetValueAt(i)));
        }
        for (IRecordListFrame* frame : frames) {
            if (frame != nullptr && record->GetChildList().IndexOf(frame) != 0) {
                frame->OnRecordDeleted(record);
            }
        }
        if (code == kFilterCode) ForgetDeletedFilter(record);
    }

    switch (code) {
        case kUserCode:
        case kCustomerCode:
            Broadcast(BroadcastCode::kUserDeleted, record);
            break;
        case kUserGroupCode:
            Broadcast(BroadcastCode::kUserGroupDeleted, record);
            break;
        case kTestConfigCode:
            Broadcast(BroadcastCode::kTestConfigDeleted, record);
            break;
        default:
            break;
    }
    TellSessionsDeleted(code, record);
    // A record window showing it closes without saving, whichever station deleted it.
    if (record != nullptr) {
        if (IShell* shell = Services().shell) shell->CloseRecordWindowsShowing(record);
    }
}
