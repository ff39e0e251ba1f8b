// CDialog: the base of the program's dialogs. Each is a QDialog built from its dialog template
// (DialogTemplate.h) and addressed by the system's control ids, and each is a
// platform::ModalDialog, so that it is run through the prompt service: shown where there is a
// user, cancelled unshown in a headless run, filled in by a test's script.
//
//   class CPortNumberDialog : public platform::CDialog {
//   public:
//       explicit CPortNumberDialog(QWidget* parent) : CDialog(281, parent) {}
//       uint32_t port = 0;
//   protected:
//       void DoDataExchange(platform::DataExchange& dx) override {
//           dx.Unsigned(1405, port, 80, 2048);
//       }
//   };
//
//   CPortNumberDialog dialog(nullptr);
//   dialog.port = 99;
//   if (dialog.DoModal() == platform::kIdOk) use(dialog.port);
//
// A run. DoModal hands the dialog to the prompt service (platform::RunModal). When it is run, Open
// builds the controls from the template (with the factories set on Builder() beforehand), wires
// the buttons and calls OnInitDialog, which by default loads the fields (UpdateData(false)).
// Pressing a button runs its handler: OK (id 1) OnOK, Cancel (id 2) OnCancel, any other
// OnCommand(id); Escape and the window's close button are Cancel too, and Enter presses the
// default button. OnOK by default saves the fields (UpdateData(true)) and, when every field
// passed, ends the dialog with kIdOk; OnCancel ends it with kIdCancel. EndDialog ends it with
// any result, which DoModal then answers. An object runs once: the controls are not rebuilt.
// A window that shows while work goes on (modeless) is opened with Open() and then shown; it
// stays until its owner destroys it.
//
// Fields. DoDataExchange names each field with its member, in both directions (DataExchange):
// loading puts the members into the controls, saving checks each control's entry and takes it
// into the member. A bad entry stops the save at that field: its message is shown (through the
// prompt service, as a warning), the field gets the focus with its text selected, and the dialog
// stays open.
//
// Texts pass ToQString and FromQString on their way in and out of the controls, and a text
// field's limit counts UTF-8 bytes (TextLimit.h).
//
// Help. F1 pressed in the dialog calls OnHelpRequest with the control that has the focus; the
// base does nothing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <QDialog>

#include "platform/ModalDialog.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/TemplateBuilder.h"

namespace platform {

class CDialog;

// What a dialog and a property sheet share about one of their controls, for their own code and
// for a test's script.
// The control's text (ControlText in UTF-8); empty for none.
std::string DlgItemText(const QWidget* control);
// Sets the control's text; a limited text field gets what fits its limit. Nothing for none.
void SetDlgItemText(QWidget* control, std::string_view text);
// Whether the user could type into control as window stands: enabled, shown within window (its
// parents too), and a text field or an editable combo box that is not read-only.
bool IsTypeable(const QWidget& control, const QWidget& window);
// Whether the user could press control as window stands: enabled and shown within window.
bool IsPressable(const QWidget& control, const QWidget& window);

// The exchange between a dialog's controls and its members, one direction per run.
class DataExchange {
public:
    DataExchange(CDialog& dialog, bool save);
    // Over any set of built controls (a pane's).
    DataExchange(const ControlMap& controls, bool save);

    // True when the controls' entries go into the members; false when the members fill the
    // controls.
    bool IsSaving() const { return save_; }

    // True once a field has refused its entry; the fields after it are left alone.
    bool Failed() const { return failedId_.has_value(); }
    int FailedControl() const { return failedId_.value_or(kIdStatic); }

    // A text field of at most limitBytes bytes of UTF-8 (0: no limit). Loading sets the field's
    // limit as well as its text, cut to the limit at a character boundary; saving takes the text
    // (which the limit has kept within it).
    void Text(int id, std::string& value, size_t limitBytes = 0);

    // An unsigned number from minimum to maximum. Saving refuses an entry that is not a number of
    // decimal digits (blanks around it aside) or does not fit 32 bits with "Please enter a
    // positive integer.", and one outside the range with "Please enter an integer between
    // <minimum> and <maximum>.".
    void Unsigned(int id, uint32_t& value, uint32_t minimum, uint32_t maximum);
    // A signed number from minimum to maximum. Saving refuses an entry that is not a whole number
    // (an optional sign, then decimal digits; blanks around it aside) or does not fit 32 bits with
    // "Please enter an integer.", and one outside the range with the range message above.
    void Signed(int id, int32_t& value, int32_t minimum, int32_t maximum);

    // A check box as 0 (clear) or 1 (checked); loading checks it for any value but 0.
    void Check(int id, int32_t& value);
    // A group of radio buttons, ids in their order, as the index of the one checked (-1: none).
    // Loading an index outside the group clears them all.
    void Radio(std::initializer_list<int> ids, int32_t& value);

private:
    void Fail(int id, const std::string& message);
    // A number field: loads value, or saves what parse reads from the entry when it lies from
    // minimum to maximum; an entry parse refuses is answered with notANumber.
    template <typename Number>
    void Exchange(int id, Number& value, Number minimum, Number maximum,
                  std::optional<Number> (*parse)(const QString&), const char* notANumber);

    const ControlMap& controls_;
    bool save_;
    std::optional<int> failedId_;
};

// What a dialog and a property sheet share as ModalDialogs: the run through the prompt service,
// and a script's work on the control FindControl names by id, only as the user could do it.
class CModalWindow : public QDialog, public ModalDialog {
public:
    explicit CModalWindow(QWidget* parent) : QDialog(parent) {}

    // Runs the window through the prompt service; its result (kIdOk, kIdCancel or another the
    // window ended with). kIdCancel without showing anything where no dialog may be shown.
    int DoModal();

    // platform::ModalDialog
    std::string Title() const override;
    bool IsEnded() const override { return ended_; }
    int Result() const override { return result_; }
    bool HasControl(int id) const override;
    std::string GetFieldText(int id) const override;
    bool SetFieldText(int id, std::string_view text) override;
    bool PressButton(int id) override;

protected:
    // The control of id a script works; null for an id the window lacks.
    virtual QWidget* FindControl(int id) const = 0;

    bool ended_ = false;
    int result_ = kIdCancel;
};

class CDialog : public CModalWindow {
public:
    // The dialog of template templateId. The template must exist (a missing one is a fault of the
    // program and stops it). parent may be null: the dialog then stands on its own.
    explicit CDialog(int templateId, QWidget* parent = nullptr);
    ~CDialog() override;

    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    int TemplateId() const { return template_.id; }

    // Set factories here before the dialog opens (in the deriving constructor).
    TemplateBuilder& Builder() { return builder_; }

    // The controls by id, once the dialog is open.
    const ControlMap& Controls() const { return controls_; }
    QWidget* GetDlgItem(int id) const;
    template <class Widget>
    Widget* GetDlgItem(int id) const {
        return qobject_cast<Widget*>(GetDlgItem(id));
    }

    // A control's text (ControlText in UTF-8); empty for an id the dialog lacks.
    std::string GetDlgItemText(int id) const;
    // Sets a control's text; a limited text field gets what fits its limit.
    void SetDlgItemText(int id, std::string_view text);

    // Moves the focus to the control; a text field's text is selected, ready to be typed over.
    void GotoDlgCtrl(QWidget* control);
    void GotoDlgCtrl(int id);

    // Centres the dialog over the main frame's client area (MainClient.h).
    void CenterInMainClient();

    // Ends the dialog with result; nothing when it has ended already.
    void EndDialog(int result);

    // Loads the controls from the members (save false) or saves them into the members (save
    // true); false when a field refused its entry (see the top of this file).
    bool UpdateData(bool save = true);

    // platform::ModalDialog (DoModal runs the dialog; its result is kIdOk, kIdCancel or what
    // EndDialog was given)
    void Open() override;
    int Exec() override;
    void Dismiss() override;

protected:
    // Called as the dialog opens, before it shows. The base loads the fields. True lets the first
    // control that takes the focus from the keyboard have it; false says the handler has placed
    // the focus itself (GotoDlgCtrl).
    virtual bool OnInitDialog();

    // The OK button: the base saves the fields and ends with kIdOk when they all passed.
    virtual void OnOK();
    // The Cancel button, Escape and the close button: the base ends with kIdCancel.
    virtual void OnCancel();
    // Any other button or check box, by id. The base does nothing.
    virtual void OnCommand(int id);
    // F1. control is the dialog's control that has the focus, with its id (kIdStatic for one
    // without); null when no control of the dialog has it. The base does nothing.
    virtual void OnHelpRequest(QWidget* control, int controlId);

    // The fields of the dialog; the base has none.
    virtual void DoDataExchange(DataExchange& dx);

    // QDialog
    void accept() override;
    void reject() override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

    QWidget* FindControl(int id) const override { return GetDlgItem(id); }

private:
    void Command(int id);

    const DialogTemplate& template_;
    TemplateBuilder builder_;
    ControlMap controls_;
    bool opened_ = false;
};

}  // namespace platform
