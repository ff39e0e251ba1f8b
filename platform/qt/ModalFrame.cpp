/*
 * Runs a window modally in a nested event loop: loop_ points at RunModal's local loop while it
 * runs, and EndModal stores the code and quits it.
 */
#include "platform/qt/ModalFrame.h"

#include <QCloseEvent>
#include <QEventLoop>

namespace platform {

CModalFrame::CModalFrame(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowModality(Qt::ApplicationModal);
}

CModalFrame::~CModalFrame() = default;

int CModalFrame::RunModal() {
    if (loop_ != nullptr) return kCancel;  // already running: one run at a time
    if (!ended_) {
        result_ = kCancel;
        QEventLoop loop;
        loop_ = &loop;
        show();
        loop.exec(QEventLoop::DialogExec);
        loop_ = nullptr;
        hide();
    }
    // Makes an end count once: after EndModal(5), RunModal returns 5 unshown, and the next call
    // shows the window.
    ended_ = false;
    return result_;
}

void CModalFrame::EndModal(int code) {
    result_ = code;
    ended_ = true;
    hide();
    if (loop_ != nullptr) loop_->exit(code);
}

void CModalFrame::closeEvent(QCloseEvent* event) {
    if (loop_ != nullptr) EndModal(kCancel);
    QWidget::closeEvent(event);
}

}  // namespace platform
