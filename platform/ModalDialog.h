// A dialog that runs modally: the user fills its fields and presses one of its buttons, and the
// dialog ends with a result. The window layer's dialogs implement it; the code that runs one does
// so through the prompt service (platform::RunModal), which decides whether it is shown at all:
// a headless run cancels it unshown, and a test's scripted service fills it in by control id.
//
//   CPortNumberDialog dialog(parent);       // a window-layer dialog, a ModalDialog
//   if (dialog.DoModal() == platform::kIdOk) port = dialog.Port();
//
//   prompts.OnModal([](platform::ModalDialog& dialog) {   // in a test
//       dialog.SetFieldText(1405, "8080");
//       dialog.PressButton(platform::kIdOk);
//   });
//
// Controls are named by the system's control ids. Fields and buttons are worked as the user would
// work them: a field's limit holds for SetFieldText as for typing, and PressButton runs the
// dialog's own handler for the button, which may check the fields, warn and stay open.
//
// Standard library only: the code that runs dialogs need not link the window system.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The ids of the standard buttons, which are also the results a dialog ends with when they end it.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class ModalDialog {
public:
    virtual ~ModalDialog() = default;

    // The caption.
    virtual std::string Title() const = 0;

    // Makes the dialog ready as it is when it appears (its controls built, its fields filled, its
    // start-up handler run) without showing it or waiting. A second call does nothing. The dialog
    // may end here already, when its start-up handler ends it.
    virtual void Open() = 0;

    // Opens the dialog if needed, shows it and waits until it ends; answers its result. A dialog
    // that has ended already answers its result at once.
    virtual int Exec() = 0;

    // Whether it has ended, and with which result (kIdCancel until it has).
    virtual bool IsEnded() const = 0;
    virtual int Result() const = 0;

    // Whether the open dialog has a control of that id.
    virtual bool HasControl(int id) const = 0;

    // The text of a field, label or button; empty for an id the dialog does not have.
    virtual std::string GetFieldText(int id) const = 0;

    // Replaces a field's text as if the user had typed it: what does not fit the field's limit is
    // left out, whole characters at a time. False, with nothing changed, for an id that is not a
    // field the user can type into (a label, a read-only or disabled field, an unknown id).
    virtual bool SetFieldText(int id, std::string_view text) = 0;

    // Presses a button as the user would: its handler runs. False, with nothing run, for an id
    // that is not an enabled button of the open dialog.
    virtual bool PressButton(int id) = 0;

    // Ends the dialog with kIdCancel without running any of its handlers: the safe answer, for a
    // program that must close its dialogs without asking (shutting down on a signal).
    virtual void Dismiss() = 0;
};

}  // namespace platform
