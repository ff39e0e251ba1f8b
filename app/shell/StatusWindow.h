// CStatusWindow: the small caption-less window with one centred line of text that a long
// operation shows while it runs ("Saving Defect records..."). Long operations run on the GUI
// thread, so no paint event is handled until they end: the window is painted when it is shown,
// and again at each new text, inside the call.
//
//   std::unique_ptr<CStatusWindow> status = ShowStatusWindow("Compacting...", nullptr);
//   for (...) SetStatusWindowText(status.get(), progress);   // Services.h; nothing for null
//   status.reset();                                          // closes it
//
// A window belongs to the operation that showed it, which destroys it when done; nobody else
// holds it. It stands over its parent (the main window when none is given), centred over it, and
// takes neither the focus nor the keyboard: it stays until it is destroyed. It is a window of its
// own rather than a child of its parent, so that destroying the parent first never destroys it
// behind its owner's back.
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

    // Makes the window (once), centres it over parent, or over the main window's client area when
    // parent is null (platform::MainClient; the screen without one), shows it without activating
    // it and paints it before returning.
    void Create(QWidget* parent);

    // Replaces the text; once the window is shown, repaints it before returning.
    void SetText(std::string_view text) override;
    const std::string& GetText() const { return text_; }

protected:
    // Neither Escape nor closing the window ends it: its owner does.
    void OnCancel() override;

private:
    void PaintNow();

    std::string text_;
};

// Makes a status window showing text over parent (the main window when null), painted before
// this returns; the caller destroys it.
std::unique_ptr<CStatusWindow> ShowStatusWindow(std::string_view text, QWidget* parent);

// ShowStatusWindow with the string-table text list + index - 1 (empty when there is none).
std::unique_ptr<CStatusWindow> ShowStatusWindowIndexed(int list, int index, QWidget* parent);
