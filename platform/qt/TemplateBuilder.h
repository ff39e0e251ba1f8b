// TemplateBuilder: makes the widgets of a dialog template (DialogTemplate.h) inside a host
// widget, a dialog or any panel, and maps the system's control ids to the widgets it made.
//
//   TemplateBuilder builder(*platform::FindDialogTemplate(100));
//   builder.SetFactory(1314, [](const platform::DialogControl&, QWidget* parent) {
//       return new CTextLabel(parent);       // this control is the dialog's own class
//   });
//   platform::ControlMap controls = builder.Build(*host);
//   auto* ok = controls.Find<QPushButton>(platform::kIdOk);
//
// Kinds become: Static a QLabel (plain text, never rich text: labels show file and user names),
// Edit a QLineEdit (a QPlainTextEdit when multiline), Button a QPushButton, CheckBox a
// QCheckBox, RadioButton a QRadioButton, GroupBox a QGroupBox, ComboBox a QComboBox (editable
// with "dropdown"), ListBox a QListWidget, Picture a QLabel and Custom a plain QWidget. A factory
// set for an id makes that control instead, then one registered for a custom control's window
// class (RegisterControlClass); returning null leaves it to the builder. Whoever
// made it, the builder gives the widget its rectangle, its text (SetControlText), its id as the
// object name, and the disabled and hidden styles. A template label's '&' marks its mnemonic: the
// label's buddy is the next control that takes the focus ("&&" shows one ampersand).
//
// Rectangles are converted from dialog units with the template's font (DialogUnits), so the
// host's font is set to it. Controls are made in template order, which is their tab order and
// their stacking order (a group box listed first lies behind the controls it frames).
//
// Each Build makes a new set of widgets with a map of its own, so one template can fill several
// hosts. The widgets belong to the host; the map only watches them.
#pragma once

#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "platform/qt/DialogTemplate.h"

namespace platform {

// The conversion from dialog units to pixels for one font: a horizontal unit is a quarter of the
// font's average character width (over A-Z and a-z), a vertical unit an eighth of its height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int BaseWidth() const { return baseWidth_; }
    int BaseHeight() const { return baseHeight_; }

    // Each edge is converted on its own, so rectangles that touch in dialog units touch in pixels.
    QRect ToPixels(const DialogRect& rect) const;
    QSize ToPixels(int width, int height) const;
    int XToPixels(int x) const;
    int YToPixels(int y) const;

private:
    int baseWidth_;
    int baseHeight_;
};

// The font a template asks for, its face replaced as QtFaceOf replaces it ("MS Sans Serif" is
// "DejaVu Sans"), at its point size on the screen.
QFont TemplateFont(const DialogTemplate& dialog);

// The text a control shows: a label's or button's text, a field's contents, an editable combo
// box's field or a non-editable one's current item, a group box's title. Empty for other widgets.
QString ControlText(const QWidget& control);
// Sets that text; for a non-editable combo box it selects the item with that text, if any.
void SetControlText(QWidget& control, const QString& text);

// The widgets of one built template, by control id.
class ControlMap {
public:
    // The widget of id; null for kIdStatic, an id the template lacks, or a widget destroyed since.
    QWidget* Find(int id) const;
    template <class Widget>
    Widget* Find(int id) const {
        return qobject_cast<Widget*>(Find(id));
    }

    // The id of a widget of this map; kIdStatic for any other widget.
    int IdOf(const QWidget* widget) const;

    // The ids in template order.
    std::vector<int> Ids() const;

    void Add(int id, QWidget* widget);

private:
    std::vector<std::pair<int, QPointer<QWidget>>> entries_;
};

class TemplateBuilder {
public:
    // Makes the widget of one control as a child of parent; null to leave it to the builder.
    using Factory = std::function<QWidget*(const DialogControl& control, QWidget* parent)>;

    explicit TemplateBuilder(const DialogTemplate& dialog);

    const DialogTemplate& Template() const { return dialog_; }

    // Replaces the widget the builder would make for the control of id.
    void SetFactory(int id, Factory factory);

    // Makes every control as a child of host, sets host's font to the template's, its size to the
    // template's and its window title to the caption. Controls made while host is shown are shown.
    ControlMap Build(QWidget& host) const;

    // One control that BuildInto made, in template order.
    struct BuiltControl {
        const DialogControl* control = nullptr;
        QWidget* widget = nullptr;
    };
    // Makes the controls of dialog, all but the one of skipId, inside host, which keeps its font,
    // size and title: each is placed at origin plus its offset in pixels (in the template's font)
    // from the control skipId, or from the template's corner when it has none, and made hidden.
    // Ids and texts as Build gives them. A custom control whose class is not registered cannot be
    // made: then every control made here is destroyed again, made is emptied and the answer is
    // false.
    static bool BuildInto(QWidget& host, const DialogTemplate& dialog, QPoint origin, int skipId,
                          std::vector<BuiltControl>& made);

    // The widget the builder makes for a control when no factory does.
    static QWidget* MakeWidget(const DialogControl& control, QWidget* parent);

    // Makes every custom control of window class name ("custom:<name>" in a template) with
    // factory, in every builder; a factory set for a control's id on a builder still wins. The
    // program registers its classes at start-up; a later registration of a name replaces it, and
    // an empty factory unregisters it.
    static void RegisterControlClass(std::string_view name, Factory factory);
    // Whether a factory is registered for window class name.
    static bool IsControlClassRegistered(std::string_view name);

private:
    const DialogTemplate& dialog_;
    std::map<int, Factory> factories_;
};

}  // namespace platform
