// CMainStatusBar: the status bar of the main window. Five panes, left to right:
//
//   0  the message pane: the status text and the commands' status tips (the frame's own pane,
//      CMdiFrame::MessagePane, which stretches)
//   1  "CAP", 2 "NUM", 3 "SCRL": the keyboard indicators. The desktop offers no portable way to
//      read the lock keys, so the panes keep their width and stay blank.
//   4  the mail pane, 48 pixels wide: whether mail is being sent.
//
// The mail pane is the status bar's part in IMailIndicator. The mail sender sets the state from
// its own thread, 1 when a sending pass starts and 0 when it ends. That thread never touches a
// widget: the state is an atomic value, and a set queues a repaint of the pane on the GUI thread
// and returns at once. Each paint of the pane draws icon 253 while the state is 0; while it is
// 1, the pictures 254 and 255 alternate from one paint to the next, so the pane flickers as the
// sender repaints it between messages.
//
//   CMainStatusBar* bar = new CMainStatusBar;
//   frame.InstallStatusBar(bar);           // the frame owns it
//   Services().mailIndicator = bar;        // before the mail thread starts
//   ...
//   bar->SetMailIndicator(1);              // from any thread
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <QStatusBar>

#include "core/services/IMailExchange.h"

class QLabel;

class CMainStatusBar : public QStatusBar, public IMailIndicator {
public:
    static constexpr int kMailPaneWidth = 48;

    explicit CMainStatusBar(QWidget* parent = nullptr);
    ~CMainStatusBar() override;

    // IMailIndicator; any thread.
    void SetMailIndicator(int32_t state) override;
    int32_t MailIndicatorState() const { return mailState_.load(); }

    // The icon the mail pane drew last (253 before the first paint).
    int CurrentMailIcon() const { return currentIcon_.load(); }
    // How often the mail pane has been painted.
    int MailPanePaints() const { return mailPaints_.load(); }

    // Panes 1 to 4; null for another index (pane 0 is the frame's message pane).
    QWidget* Pane(int index) const;

private:
    class MailPane;
    friend class MailPane;

    // The mail pane's paint: the pane's face, then the icon the state asks for.
    int ChooseMailIcon();

    std::array<QLabel*, 3> indicators_{};
    MailPane* mailPane_ = nullptr;
    std::atomic<int32_t> mailState_{0};
    std::atomic<int> currentIcon_;
    std::atomic<int> mailPaints_{0};
};
