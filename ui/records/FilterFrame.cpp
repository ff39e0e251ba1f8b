/*
 * Opens the filter window in a fixed order: build the frame, put it in the main window's MDI area
 * if there is one, size it around its form, hand the form the request, then show it. A failure on
 * the way makes the opener return false, and nothing is shown.
 */
#include "ui/records/FilterFrame.h"

#include <QLineEdit>
#include <QMdiArea>

#include "platform/qt/DialogTemplate.h"
#include "platform/qt/MainClient.h"
#include "ui/records/FilterForm.h"

CFilterFrame::CFilterFrame() : form_(new CFilterForm) {
    SetForm(form_, platform::FindDialogTemplate(CFilterForm::kTemplateId));
}

CFilterFrame::~CFilterFrame() {
    // An unregistered frame leaves the stored placement as it was.
    if (IsRegistered()) SavePlacement(kPlacementName);
}

bool CFilterFrame::CreateFrame() {
    if (!CRecordFrame::CreateFrame(true)) return false;
    // With a frame of 400x300 and a contents area of 392x292 the border is 8x8, so a 500x350 form
    // gives a 508x358 frame.
    const QSize border = size() - contentsRect().size();
    const QSize whole = form_->PaneSize() + border;
    setMinimumSize(whole);
    resize(whole);
    form_->move(0, 0);
    setWindowTitle(QStringLiteral("Filter - "));
    return true;
}

void CFilterFrame::ShowFrame() {
    RestorePlacement(kPlacementName, false);
    CRecordFrame::ShowFrame();
    form_->NameEdit()->setFocus();
}

bool OpenFilterWindow(const RecordWindowRequest& request) {
    if (request.document == nullptr) return false;
    auto* frame = new CFilterFrame;
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
    if (!frame->CreateFrame()) {
        frame->Destroy();
        return false;
    }
    frame->FilterForm().SetMode(request.document, static_cast<int16_t>(request.mode),
                                request.records, request.position, request.value);
    // Opening may have found the filter deleted meanwhile: the frame is gone then.
    if (frame->IsDestroyed()) return false;
    frame->ShowFrame();
    return true;
}
