// CModalFrame: a frame window that runs modally: the rest of the program takes no input until it
// ends, and RunModal answers the code EndModal gave. Used by the windows that are frames rather
// than dialogs but must be finished before the program goes on.
//
//   CPreviewFrame frame;              // a CModalFrame
//   int result = frame.RunModal();    // returns once something calls frame.EndModal(code)
//
// Closing the window ends it with kCancel. An EndModal before RunModal makes RunModal answer at
// once, without showing the window. The frame must not be destroyed while it runs: end it first.
// GUI thread only.
#pragma once

#include <QWidget>

class QEventLoop;

namespace platform {

class CModalFrame : public QWidget {
public:
    static constexpr int kCancel = 2;

    explicit CModalFrame(QWidget* parent = nullptr);
    ~CModalFrame() override;

    // Shows the frame application-modal and waits for EndModal; answers its code.
    int RunModal();
    // Ends the modal run with code (the frame hides).
    void EndModal(int code);
    bool IsRunning() const { return loop_ != nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QEventLoop* loop_ = nullptr;
    bool ended_ = false;
    int result_ = kCancel;
};

}  // namespace platform
