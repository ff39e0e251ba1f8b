/*
 * Puts the configuration form in a window and opens it on request. OpenSystemWindow makes the
 * frame, adds it to the main window's QMdiArea if there is one, then runs CreateFrame, SetMode and
 * ShowFrame in that order, stopping with false if a step fails. The placement is read back in
 * ShowFrame and saved in the destructor.
 */
#include "ui/records/SystemFrame.h"

#include <QLineEdit>
#include <QMdiArea>

#include "platform/qt/DialogTemplate.h"
#include "platform/qt/MainClient.h"
#include "ui/records/SystemForm.h"

CSystemFrame::CSystemFrame() : form_(new CSystemForm) {
    SetForm(form_, platform::FindDialogTemplate(CSystemForm::kTemplateId));
}

CSystemFrame::~CSystemFrame() {
    // A frame that is not registered leaves the saved placement as it was.
    if (IsRegistered()) SavePlacement(kPlacementName);
}

bool CSystemFrame::CreateFrame() {
    if (!CRecordFrame::CreateFrame(true)) return false;
    // The difference between the frame's size and its contents is the border: 610 x 440 around 600
    // x 400 gives 10 x 40 to add to the pane's size.
    const QSize border = size() - contentsRect().size();
    setMinimumSize(form_->PaneSize() + border);
    setWindowTitle(QStringLiteral("Test Config - "));
    return true;
}

void CSystemFrame::ShowFrame() {
    RestorePlacement(kPlacementName, false);
    CRecordFrame::ShowFrame();
    form_->NameEdit()->setFocus();
}

bool OpenSystemWindow(const RecordWindowRequest& request) {
    if (request.document == nullptr) return false;
    auto* frame = new CSystemFrame;
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
    if (!frame->CreateFrame()) {
        frame->Destroy();
        return false;
    }
    frame->SystemForm().SetMode(request.document, static_cast<int16_t>(request.mode),
                                request.records, request.position, request.value);
    // Opening may have found the configuration deleted meanwhile: the frame is gone then.
    if (frame->IsDestroyed()) return false;
    frame->ShowFrame();
    return true;
}
