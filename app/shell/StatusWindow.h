// CStatusWindow: the small caption-less window with one centred line of text that a long
// operation shows while it runs ("Saving Defect records..."). Long operations run on the GUI
// thread, so no paint event is handled until they end: the window paints itself when it is
// shown, and again at each new text, inside the call, without running the event loop.
//
//   std::unique_ptr<CStatusWindow> status = ShowStatusWindow("Compacting...", nullptr);
//   for (...) SetStatusWindowText(status.get(), progress);   // Services.h; nothing for null
//   status.reset();                                          // takes it away
//
// A window belongs to the operation that showed it, which destroys it when done; nobody else
// holds it. It is centred over its parent, or over the main window's client area when no parent
// is given (platform::MainClient), and takes neither the focus nor the keyboard: it stays until
// it is destroyed.
//
// Placement. The window is drawn inside the window its parent (or the main window) belongs to,
// raised above everything else there. Once that window has been on the screen, what is painted in
// the call reaches the screen in the call; a new window of its own would show nothing until the
// window system's answer to showing it had been handled, which needs the event loop the operation
// is holding up. When that window is destroyed first, the status window is taken out of it,
// hidden, and stays its operation's to destroy. With no window to stand in (no parent and no main
// window) it is a window of its own, centred on the screen, which shows its text once the event
// loop runs again.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/services/Services.h"
#include "core/services/Shell.h"
#include "platform/qt/Dialog.h"

class CStatusWindow : public platform::CDialog, public IStatusWindow {
public:
    static constexpr int kTemplateId = 234;
    static constexpr int kStatusText = 1294;

    // An empty text and no window yet.
    CStatusWindow();
    ~CStatusWindow() override;

    // Makes the window (once) over parent, or over the main window's client area when parent is
    // null, shows it and paints it before returning (see the top of this file).
    void Create(QWidget* parent);

    // Replaces the text; once the window is shown, repaints it before returning.
    void SetText(std::string_view text) override;
    const std::string& GetText() const { return text_; }

protected:
    // Neither Escape nor closing the window ends it: its owner does.
    void OnCancel() override;
    // The dialog's frame, which no window manager draws around it.
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintNow();

    std::string text_;
};

// Makes a status window showing text over parent (the main window when null), painted before
// this returns; the caller destroys it.
std::unique_ptr<CStatusWindow> ShowStatusWindow(std::string_view text, QWidget* parent);

// ShowStatusWindow with the string-table text list + index - 1 (empty when there is none).
std::unique_ptr<CStatusWindow> ShowStatusWindowIndexed(int list, int index, QWidget* parent);
