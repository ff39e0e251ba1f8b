/*
 * Makes list windows on request and finds the ones that are open. SetMaker fills a map from kind
 * to maker function, CreateListFrame looks the kind up there, and GetListFrames reads the windows
 * back from the main client area, since no list of them is kept here. Makers must therefore be set
 * before a window of their kind is asked for.
 */
#include "ui/lists/ListWindows.h"

#include <QMdiArea>

#include "platform/qt/MainClient.h"
#include "ui/lists/DefectListFrame.h"
#include "ui/framework/lists/RecordListFrame.h"
#include "ui/framework/lists/TableListFrame.h"
#include "ui/lists/CustomerListFrame.h"
#include "ui/lists/FilterListFrame.h"
#include "ui/lists/UserGroupListFrame.h"
#include "ui/lists/UserListFrame.h"
#include "ui/lists/TaskListFrame.h"

void CListWindows::SetMaker(ListWindowKind kind, Maker maker) {
    if (maker) {
        makers_[kind] = std::move(maker);
    } else {
        // An empty function is never stored, so CreateListFrame can call what it finds without
        // testing it.
        makers_.erase(kind);
    }
}

void CListWindows::SetProgramMakers() {
    SetMaker(ListWindowKind::kTestConfigs, [] { return new CSystemListFrame; });
    SetMaker(ListWindowKind::kCustomers, [] { return new CCustomerListFrame; });
    SetMaker(ListWindowKind::kUsers, [] { return new CUserListFrame; });
    SetMaker(ListWindowKind::kUserGroups, [] { return new CUserGroupListFrame; });
    SetMaker(ListWindowKind::kFilters, [] { return new CFilterListFrame; });
    SetMaker(ListWindowKind::kDefects, [] { return new CDefectListFrame; });
    SetMaker(ListWindowKind::kWorkbook, [] { return new CTaskListFrame; });
}

IRecordListFrame* CListWindows::CreateListFrame(ListWindowKind kind) {
    const auto maker = makers_.find(kind);
    if (maker == makers_.end()) return nullptr;
    auto* area = qobject_cast<QMdiArea*>(platform::MainClient());
    // Tested before the maker runs, so no frame is made that has nowhere to go.
    if (area == nullptr) return nullptr;
    CRecordListFrame* frame = maker->second();
    if (frame == nullptr) return nullptr;
    // The area becomes the frame's parent and with that its owner; callers get a borrowed pointer.
    area->addSubWindow(frame);
    frame->hide();
    // New list windows step away from the ones shown before them; one that finds its stored
    // place comes back there instead (RestoreWindowPlacement).
    frame->SetCascadeOnShow(true);
    return frame;
}

std::vector<IRecordListFrame*> CListWindows::GetListFrames() const {
    std::vector<IRecordListFrame*> frames;
    auto* area = qobject_cast<QMdiArea*>(platform::MainClient());
    if (area == nullptr) return frames;
    for (QMdiSubWindow* window : area->subWindowList(QMdiArea::StackingOrder)) {
        auto* frame = dynamic_cast<CRecordListFrame*>(window);
        // Other windows in the area fail the cast and are passed over.
        if (frame != nullptr && !frame->IsClosing()) frames.push_back(frame);
    }
    return frames;
}
