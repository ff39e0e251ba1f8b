#include "platform/qt/AppChildFrame.h"

#include <QMdiArea>
#include <QMoveEvent>
#include <QResizeEvent>

namespace platform {

CAppChildFrame::CAppChildFrame(uint32_t kind, QWidget* parent)
    : QMdiSubWindow(parent), kind_(kind) {}

CAppChildFrame::~CAppChildFrame() = default;

void CAppChildFrame::ShowFrame() {
    show();
    if (QMdiArea* area = mdiArea()) {
        area->setActiveSubWindow(this);
    } else {
        activateWindow();
    }
}

ChildFramePlacement CAppChildFrame::Placement() const {
    ChildFramePlacement placement;
    placement.maximized = isMaximized();
    placement.minimized = isMinimized();
    placement.visible = isVisible();
    placement.normal = placement.maximized || placement.minimized ? normal_ : geometry();
    return placement;
}

void CAppChildFrame::SetPlacement(const ChildFramePlacement& placement) {
    if (placement.normal.isValid()) {
        if (isMaximized() || isMinimized()) showNormal();
        setGeometry(placement.normal);
        normal_ = placement.normal;
    }
    if (!placement.visible) {
        hide();
    } else if (placement.maximized) {
        showMaximized();
    } else if (placement.minimized) {
        showMinimized();
    } else {
        showNormal();
    }
}

void CAppChildFrame::OnBroadcast(BroadcastCode, CRecord*) {}

void CAppChildFrame::Repaint() { repaint(); }

void CAppChildFrame::Destroy() { delete this; }

void CAppChildFrame::OnTimerTick() {}

bool CAppChildFrame::OnCmdMsg(uint32_t, CCmdUI*) { return false; }

void CAppChildFrame::RememberNormal() {
    if (!isMaximized() && !isMinimized()) normal_ = geometry();
}

void CAppChildFrame::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    RememberNormal();
}

void CAppChildFrame::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    RememberNormal();
}

bool CAppChildFrame::ShowsRecord(const CRecord*) const { return false; }

}  // namespace platform
