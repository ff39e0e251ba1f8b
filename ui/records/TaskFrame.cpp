/*
 * Puts the task form in a window and opens it on request. OpenTaskWindow creates the frame, runs
 * OpenTask, applies the requested kind and shows the window last, so the title and fields are
 * ready when it appears. It returns false without a document, if the frame can't be created, or if
 * the frame is destroyed while opening.
 */
#include "ui/records/TaskFrame.h"

#include <QLineEdit>
#include <QMdiArea>

#include "platform/qt/DialogTemplate.h"
#include "platform/qt/MainClient.h"
#include "ui/records/TaskForm.h"

CTaskFrame::CTaskFrame() : form_(new CTaskForm) {
    SetForm(form_, platform::FindDialogTemplate(CTaskForm::kTemplateId));
}

CTaskFrame::~CTaskFrame() {
    if (IsRegistered()) SavePlacement(kPlacementName);
}

bool CTaskFrame::CreateFrame() {
    if (!CRecordFrame::CreateFrame(true)) return false;
    const QSize border = size() - contentsRect().size();
    setMinimumSize(form_->PaneSize() + border);
    setWindowTitle(QStringLiteral("To Do - "));
    return true;
}

void CTaskFrame::ShowFrame() {
    // The placement is restored before the window is shown, so it does not appear in one place and
    // then move.
    RestorePlacement(kPlacementName, false);
    CRecordFrame::ShowFrame();
    form_->ToDoEdit()->setFocus();
}

bool OpenTaskWindow(const RecordWindowRequest& request) {
    if (request.document == nullptr) return false;
    auto* frame = new CTaskFrame;
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
    if (!frame->CreateFrame()) {
        frame->Destroy();
        return false;
    }
    CTaskForm& form = frame->TaskForm();
    form.OpenTask(request.document, static_cast<int16_t>(request.mode), request.records,
                  request.position, request.value);
    // Opening may have found the task deleted meanwhile: the frame is gone then.
    if (frame->IsDestroyed()) return false;
    // This must follow OpenTask, which resets the kind to 0. A request with kind 0 leaves the kind
    // that loading a stored task has set.
    if (request.taskKind != 0) form.SetTaskKind(request.taskKind);
    frame->ShowFrame();
    return true;
}
