/*
 * Runs dialogs built from templates: opening builds the controls once, wires each button to
 * Command and loads the fields, and ending goes through done, which keeps the first result and
 * ignores later ones. Button clicks, accept and reject meet in Command, which picks the handler to
 * run. Fields travel through a DataExchange made for one pass in one direction; the first refusal
 * is remembered and turns the remaining fields into no-ops. The methods a script uses first check
 * that a user could do the same.
 */
#include "platform/qt/Dialog.h"

#include <limits>
#include <stdexcept>

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/PromptService.h"
#include "platform/Utf8.h"
#include "platform/qt/MainClient.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TextLimit.h"

namespace platform {

namespace {

const DialogTemplate& TemplateOf(int id) {
    const DialogTemplate* found = FindDialogTemplate(id);
    if (found == nullptr) {
        throw std::invalid_argument("no dialog template " + std::to_string(id));
    }
    return *found;
}

// The title of the boxes the dialogs put up themselves: the program's name.
std::string BoxTitle() { return FromQString(QGuiApplication::applicationDisplayName()); }

// The value of digits when they are decimal digits only, one at least, and at most limit.
std::optional<uint64_t> ParseDigits(QStringView digits, uint64_t limit) {
    // Without this test an empty field, or a sign with nothing after it, would be read as 0.
    if (digits.isEmpty()) return std::nullopt;
    uint64_t value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c.unicode() - u'0');
        // Testing after each digit keeps value from overflowing: the callers' limits fit 32 bits,
        // so the next step stays far inside 64. With limit 4294967295, "4294967296" is refused at
        // its last digit.
        if (value > limit) return std::nullopt;
    }
    return value;
}

// The number in text when it is decimal digits only, blanks around them aside, and fits 32 bits.
std::optional<uint32_t> ParseUnsigned(const QString& text) {
    const std::optional<uint64_t> value =
        ParseDigits(text.trimmed(), std::numeric_limits<uint32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

// The same with an optional sign before the digits, fitting 32 bits with it.
std::optional<int32_t> ParseSigned(const QString& text) {
    // The trimmed string needs a name of its own because digits is only a view into it.
    const QString trimmed = text.trimmed();
    QStringView digits(trimmed);
    const bool negative = digits.startsWith(u'-');
    // Just one sign is taken off, so "+-5" leaves "-5", which ParseDigits refuses.
    if (negative || digits.startsWith(u'+')) digits = digits.mid(1);
    // The negative range reaches one further: "-2147483648" passes while "2147483648" is refused.
    // The sign is applied below in 64 bits, since 2147483648 itself does not fit an int32_t.
    const uint64_t limit = uint64_t{std::numeric_limits<int32_t>::max()} + (negative ? 1 : 0);
    const std::optional<uint64_t> value = ParseDigits(digits, limit);
    if (!value) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(*value)
                                         : static_cast<int64_t>(*value));
}

}  // namespace

std::string DlgItemText(const QWidget* control) {
    return control != nullptr ? FromQString(ControlText(*control)) : std::string();
}

void SetDlgItemText(QWidget* control, std::string_view text) {
    if (control == nullptr) return;
    QString value = ToQString(text);
    if (const auto* edit = qobject_cast<QLineEdit*>(control); edit != nullptr) {
        if (const size_t limit = TextLimit(*edit); limit > 0) value = CutToTextLimit(value, limit);
    }
    SetControlText(*control, value);
}

bool IsPressable(const QWidget& control, const QWidget& window) {
    // isVisibleTo asks whether control would show if window did, so a window that is not on screen
    // yet does not rule its controls out.
    return control.isEnabled() && control.isVisibleTo(&window);
}

bool IsTypeable(const QWidget& control, const QWidget& window) {
    if (!IsPressable(control, window)) return false;
    const auto* edit = qobject_cast<const QLineEdit*>(&control);
    const auto* plain = qobject_cast<const QPlainTextEdit*>(&control);
    const auto* combo = qobject_cast<const QComboBox*>(&control);
    return (edit != nullptr && !edit->isReadOnly()) || (plain != nullptr && !plain->isReadOnly()) ||
           (combo != nullptr && combo->isEditable());
}

// Holds a reference to the dialog's control map, not a copy, so the exchange must not outlive the
// dialog.
DataExchange::DataExchange(CDialog& dialog, bool save)
    : controls_(dialog.Controls()), save_(save) {}

DataExchange::DataExchange(const ControlMap& controls, bool save)
    : controls_(controls), save_(save) {}

void DataExchange::Fail(int id, const std::string& message) {
    // This mark is what Failed() reports, and each field method tests it first, so one pass puts
    // up one warning at most.
    failedId_ = id;
    Alert(message, BoxTitle(), PromptIcon::Warning);
}

void DataExchange::Text(int id, std::string& value, size_t limitBytes) {
    if (Failed()) return;
    QWidget* control = controls_.Find(id);
    if (control == nullptr) return;
    auto* edit = qobject_cast<QLineEdit*>(control);
    if (!save_) {
        if (edit != nullptr && limitBytes > 0) SetTextLimit(*edit, limitBytes);
        const QString text = ToQString(value);
        SetControlText(*control, limitBytes > 0 ? CutToTextLimit(text, limitBytes) : text);
        return;
    }
    const std::string text = FromQString(ControlText(*control));
    // Only a line edit was given the limit on loading, so for other controls this cut is what
    // holds the value to limitBytes.
    value = limitBytes > 0 ? std::string(CutAtCharBoundary(text, limitBytes)) : text;
}

void DataExchange::Check(int id, int32_t& value) {
    if (Failed()) return;
    auto* box = qobject_cast<QAbstractButton*>(controls_.Find(id));
    if (box == nullptr) return;
    if (!save_) {
        // setChecked does not emit clicked, so loading a box does not run the dialog's OnCommand.
        box->setChecked(value != 0);
        return;
    }
    value = box->isChecked() ? 1 : 0;
}

void DataExchange::Radio(std::initializer_list<int> ids, int32_t& value) {
    if (Failed()) return;
    int32_t index = 0;
    if (!save_) {
        for (int id : ids) {
            auto* radio = qobject_cast<QAbstractButton*>(controls_.Find(id));
            if (radio == nullptr) {
                // A missing button still uses up its index, so the buttons after it keep their
                // values: with the second of three absent, the third is still 2.
                ++index;
                continue;
            }
            // An exclusive button cannot be cleared by itself: none checked is a valid load.
            const bool exclusive = radio->autoExclusive();
            radio->setAutoExclusive(false);
            radio->setChecked(index == value);
            radio->setAutoExclusive(exclusive);
            ++index;
        }
        return;
    }
    // Stays -1 when no button of the group is found checked.
    value = -1;
    for (int id : ids) {
        auto* radio = qobject_cast<QAbstractButton*>(controls_.Find(id));
        if (radio != nullptr && radio->isChecked()) {
            value = index;
            return;
        }
        ++index;
    }
}

// Checks an entry in two steps, form and 32-bit width through parse, then the range. With 80 to
// 2048, "7x" gets notANumber and "70" the range message. value is written only after both steps
// pass, so a refused entry leaves the member as it was.
template <typename Number>
void DataExchange::Exchange(int id, Number& value, Number minimum, Number maximum,
                            std::optional<Number> (*parse)(const QString&),
                            const char* notANumber) {
    if (Failed()) return;
    QWidget* control = controls_.Find(id);
    if (control == nullptr) return;
    if (!save_) {
        SetControlText(*control, QString::number(value));
        return;
    }
    const std::optional<Number> entered = parse(ControlText(*control));
    if (!entered) {
        Fail(id, notANumber);
        return;
    }
    if (*entered < minimum || *entered > maximum) {
        Fail(id, "Please enter an integer between " + std::to_string(minimum) + " and " +
                     std::to_string(maximum) + ".");
        return;
    }
    value = *entered;
}

void DataExchange::Unsigned(int id, uint32_t& value, uint32_t minimum, uint32_t maximum) {
    Exchange(id, value, minimum, maximum, ParseUnsigned, "Please enter a positive integer.");
}

void DataExchange::Signed(int id, int32_t& value, int32_t minimum, int32_t maximum) {
    Exchange(id, value, minimum, maximum, ParseSigned, "Please enter an integer.");
}

int CModalWindow::DoModal() { return RunModal(*this); }

std::string CModalWindow::Title() const { return FromQString(windowTitle()); }

bool CModalWindow::HasControl(int id) const { return FindControl(id) != nullptr; }

std::string CModalWindow::GetFieldText(int id) const { return DlgItemText(FindControl(id)); }

bool CModalWindow::SetFieldText(int id, std::string_view text) {
    QWidget* control = FindControl(id);
    // The controls are still there after the window has ended, so finding one is not enough and
    // ended_ is tested too.
    if (control == nullptr || ended_ || !IsTypeable(*control, *this)) return false;
    SetDlgItemText(control, text);
    return true;
}

bool CModalWindow::PressButton(int id) {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(id));
    if (button == nullptr || ended_ || !IsPressable(*button, *this)) return false;
    // A sheet's pages load as it opens; a dialog is open already when it has the button.
    Open();
    // click runs the button's handler before it returns, so the window may have ended by then. The
    // true below says that the button was pressed, not that its handler succeeded.
    button->click();
    return true;
}

// builder_ is made from template_, so template_ must stay declared before it. An unknown id throws
// out of TemplateOf before the dialog exists.
CDialog::CDialog(int templateId, QWidget* parent)
    : CModalWindow(parent), template_(TemplateOf(templateId)), builder_(template_) {
    setWindowTitle(ToQString(template_.caption));
    if (template_.style & kDialogNoCaption) {
        // setWindowFlags replaces the whole set, so Qt::Dialog has to be named again beside the
        // frameless flag.
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    }
}

CDialog::~CDialog() = default;

QWidget* CDialog::GetDlgItem(int id) const { return controls_.Find(id); }

std::string CDialog::GetDlgItemText(int id) const { return DlgItemText(GetDlgItem(id)); }

void CDialog::SetDlgItemText(int id, std::string_view text) {
    // The namespace is spelled out because the member of the same name hides the free function
    // here.
    platform::SetDlgItemText(GetDlgItem(id), text);
}

void CDialog::GotoDlgCtrl(QWidget* control) {
    if (control == nullptr) return;
    control->setFocus(Qt::TabFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // A field that already has the focus gets no focus event from setFocus, so the selection
        // is made explicitly.
        edit->selectAll();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->selectAll();
    }
}

void CDialog::GotoDlgCtrl(int id) { GotoDlgCtrl(GetDlgItem(id)); }

void CDialog::CenterInMainClient() { platform::CenterInMainClient(*this); }

void CDialog::EndDialog(int result) {
    if (ended_) return;
    done(result);
}

bool CDialog::UpdateData(bool save) {
    DataExchange dx(*this, save);
    // Fields are stored one by one as DoDataExchange names them. When a save is refused, the
    // members named before the refused field already hold their new values and the later ones keep
    // their old.
    DoDataExchange(dx);
    if (!dx.Failed()) return true;
    GotoDlgCtrl(dx.FailedControl());
    return false;
}

void CDialog::Open() {
    if (opened_) return;
    // Set before OnInitDialog runs, so a nested Open returns at once and Command already lets
    // button presses through.
    opened_ = true;
    controls_ = builder_.Build(*this);
    // Must follow Build, because it pins whatever size the dialog has at that moment.
    setFixedSize(size());
    for (const int id : controls_.Ids()) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
            // Check boxes and radio buttons are QAbstractButtons as well, so their clicks also
            // arrive in Command. The id is captured by value because the loop variable is gone
            // when the click comes.
            connect(button, &QAbstractButton::clicked, this, [this, id] { Command(id); });
        }
    }
    // OnInitDialog may end the dialog itself, and then no focus is placed.
    if (!OnInitDialog() || ended_) return;
    // The first control the keyboard can reach, in tab order.
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
            widget->isVisibleTo(this)) {
            GotoDlgCtrl(widget);
            break;
        }
    }
}

int CDialog::Exec() {
    // A dialog that has ended answers its stored result again without opening or showing.
    if (ended_) return result_;
    Open();
    // If opening already ended the dialog, the loop must not start: EndDialog does nothing once
    // ended_ is set, so it could not stop that loop.
    if (!ended_) QDialog::exec();
    // The loop also returns when the dialog is merely hidden; that ends it as Cancel.
    if (!ended_) {
        ended_ = true;
        result_ = kIdCancel;
    }
    return result_;
}

void CDialog::Dismiss() { EndDialog(kIdCancel); }

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnOK() {
    // A refused field leaves the dialog open for correction.
    if (UpdateData(true)) EndDialog(kIdOk);
}

void CDialog::OnCancel() { EndDialog(kIdCancel); }

void CDialog::OnCommand(int id) {}

void CDialog::OnHelpRequest(QWidget* control, int controlId) {}

void CDialog::DoDataExchange(DataExchange& dx) {}

// Goes through Command rather than straight to done, so that a deriving OnOK can keep the dialog
// open; reject does the same for OnCancel.
void CDialog::accept() { Command(kIdOk); }

void CDialog::reject() { Command(kIdCancel); }

void CDialog::done(int result) {
    if (ended_) return;
    // Set before QDialog::done, whose signals may run code that calls EndDialog again; that call
    // then finds the dialog ended and the first result stands.
    ended_ = true;
    result_ = result;
    QDialog::done(result);
}

void CDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        // The control is the dialog's own child that holds the focus, also when the focus is
        // inside it (a combo box's field).
        QWidget* control = focusWidget();
        // Climbs to the direct child of the dialog, or to null when nothing in it has the focus.
        while (control != nullptr && control->parentWidget() != this) {
            control = control->parentWidget();
        }
        OnHelpRequest(control, control != nullptr ? controls_.IdOf(control) : kIdStatic);
        event->accept();
        return;
    }
    // QDialog turns Escape into reject and Enter into a click on the default button, so both still
    // reach Command.
    QDialog::keyPressEvent(event);
}

void CDialog::Command(int id) {
    // Without the ended_ test, a second OK after the end would save the fields once more.
    if (!opened_ || ended_) return;
    switch (id) {
        case kIdOk: OnOK(); break;
        case kIdCancel: OnCancel(); break;
        default: OnCommand(id); break;
    }
}

}  // namespace platform
