/*
 * Turns a dialog template into child widgets of a host, either as the host's whole content (Build)
 * or as a hidden page placed at a point inside it (BuildInto). Both walk the controls in template
 * order and take each through the same stages: create the widget, convert its rectangle through
 * DialogUnits, settle scroll areas, then give it text, object name and styles. Mnemonic labels are
 * bound last, once the widgets after them exist. Factories set on a builder apply to Build alone,
 * while the registered window classes sit in one process-wide map that both paths read.
 */
#include "platform/qt/TemplateBuilder.h"

#include <algorithm>
#include <map>
#include <string>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>

#include "platform/qt/QtFonts.h"
#include "platform/qt/QtText.h"

namespace platform {

namespace {

// What a dialog unit is measured against, as the original desktop measured it.
constexpr char kAverageWidthSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// value * numerator / denominator, rounded half away from zero.
int MulDiv(int value, int numerator, int denominator) {
    // Widened to 64 bits so the product cannot overflow before the division. Integer division
    // truncates toward zero, so half is added to a positive product and subtracted from a negative
    // one: 6 * 7 / 4 gives (42 + 2) / 4 = 11, and -6 * 7 / 4 gives (-42 - 2) / 4 = -11.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

Qt::Alignment TextAlignment(uint32_t style) {
    // Centering wins when both style bits are set. Only the horizontal part is answered; callers
    // add the vertical one.
    if (style & kStyleCenter) return Qt::AlignHCenter;
    if (style & kStyleRight) return Qt::AlignRight;
    return Qt::AlignLeft;
}

// The label's text with its mnemonic marks taken out: "&&" is one ampersand, a lone '&' goes.
QString WithoutMnemonic(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The ++i steps over the mark, so the character after it is copied whatever it is: "R&&D"
        // gives "R&D" and "&Name" gives "Name". An ampersand at the very end has nothing after it,
        // and the break keeps the next line from reading past the text.
        if (text[i] == u'&' && ++i == text.size()) break;
        shown += text[i];
    }
    return shown;
}

// A template's label marks with '&' the letter that takes the focus to the control after it, as
// the original desktop read a static text. Qt reads the mark only on a label with a buddy and
// shows the ampersand otherwise, so each such label is given the next control that can take the
// focus; one with none after it shows its text without the mark. Only the template's own texts
// are read so: a text set later (a file or user name) keeps every ampersand it has.
void BindMnemonicLabels(const std::vector<TemplateBuilder::BuiltControl>& built) {
    for (size_t i = 0; i < built.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(built[i].widget);
        // The kind is tested as well as the class because pictures are QLabels too. A text holding
        // only "&&" also passes: it needs a buddy, or the rewrite below, to show a single
        // ampersand.
        if (label == nullptr || built[i].control->kind != ControlKind::Static ||
            !label->text().contains(u'&')) {
            continue;
        }
        QWidget* buddy = nullptr;
        for (size_t j = i + 1; j < built.size() && buddy == nullptr; ++j) {
            const ControlKind kind = built[j].control->kind;
            // The focus policy is asked of the widget itself, so a control made by a factory
            // counts only if that widget accepts the focus; a plain QWidget does not by default.
            if (kind != ControlKind::Static && kind != ControlKind::GroupBox &&
                kind != ControlKind::Picture && built[j].widget->focusPolicy() != Qt::NoFocus) {
                buddy = built[j].widget;
            }
        }
        if (buddy != nullptr) {
            label->setBuddy(buddy);
        } else {
            label->setText(WithoutMnemonic(label->text()));
        }
    }
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int sampleWidth = metrics.horizontalAdvance(QString::fromLatin1(kAverageWidthSample));
    // The sample has 52 letters, so its width over 26 is twice the average; adding 1 and halving
    // rounds that to a whole pixel. A sample 390 pixels wide gives 15, then 16 / 2 = 8 for an
    // average of 7.5. The floor of 1 keeps sizes from collapsing to zero.
    baseWidth_ = std::max(1, (sampleWidth / 26 + 1) / 2);
    baseHeight_ = std::max(1, metrics.height());
}

int DialogUnits::XToPixels(int x) const { return MulDiv(x, baseWidth_, 4); }
int DialogUnits::YToPixels(int y) const { return MulDiv(y, baseHeight_, 8); }

QRect DialogUnits::ToPixels(const DialogRect& rect) const {
    const int left = XToPixels(rect.x);
    const int top = YToPixels(rect.y);
    // Converted from the sum, not by adding a converted width to left. With a base width of 7, x 3
    // and width 3 give left 5 and right 11, so 6 pixels, though 3 units alone convert to 5. A
    // neighbour at x 6 then starts at 11, with no gap or overlap.
    const int right = XToPixels(rect.x + rect.width);
    const int bottom = YToPixels(rect.y + rect.height);
    return QRect(left, top, right - left, bottom - top);
}

QSize DialogUnits::ToPixels(int width, int height) const {
    return QSize(XToPixels(width), YToPixels(height));
}

QFont TemplateFont(const DialogTemplate& dialog) {
    QFont font(QtFaceOf(dialog.fontFace));
    // Qt requires a point size above zero, so a template that gives none falls back to 8.
    font.setPointSize(dialog.fontPoints > 0 ? dialog.fontPoints : 8);
    return font;
}

QString ControlText(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) return edit->text();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&control)) {
        return edit->toPlainText();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(&control)) return group->title();
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) return combo->currentText();
    return QString();
}

void SetControlText(QWidget& control, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(&control)) {
        label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
        edit->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(&control)) {
        plain->setPlainText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(&control)) {
        group->setTitle(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(&control)) {
        // An editable box takes any text. A fixed list can only select, so a text that matches no
        // item (findText answers -1) leaves the selection as it was.
        if (combo->isEditable()) {
            combo->setEditText(text);
        } else if (const int index = combo->findText(text); index >= 0) {
            combo->setCurrentIndex(index);
        }
    }
}

QWidget* ControlMap::Find(int id) const {
    if (id == kIdStatic) return nullptr;
    for (const auto& [entryId, widget] : entries_) {
        // The QPointer turns null when its widget is destroyed, so an old id answers null and not
        // a dangling pointer.
        if (entryId == id) return widget.data();
    }
    return nullptr;
}

int ControlMap::IdOf(const QWidget* widget) const {
    // Entries of destroyed widgets hold null, so without this test a null argument would match one
    // of them and answer its id.
    if (widget == nullptr) return kIdStatic;
    for (const auto& [id, entry] : entries_) {
        if (entry.data() == widget) return id;
    }
    return kIdStatic;
}

std::vector<int> ControlMap::Ids() const {
    std::vector<int> ids;
    ids.reserve(entries_.size());
    // Ids whose widgets have been destroyed since are still listed, so a caller must check what
    // Find answers for them.
    for (const auto& entry : entries_) ids.push_back(entry.first);
    return ids;
}

void ControlMap::Add(int id, QWidget* widget) {
    // When controls share an id, the first in template order keeps it while its widget lives; the
    // later ones are still built but cannot be found by id.
    if (id == kIdStatic || widget == nullptr || Find(id) != nullptr) return;
    entries_.emplace_back(id, QPointer<QWidget>(widget));
}

// Only a reference to the template is kept, so the template must outlive the builder.
TemplateBuilder::TemplateBuilder(const DialogTemplate& dialog) : dialog_(dialog) {}

void TemplateBuilder::SetFactory(int id, Factory factory) { factories_[id] = std::move(factory); }

namespace {

// The window classes the program registered, by name.
std::map<std::string, TemplateBuilder::Factory, std::less<>>& ControlClasses() {
    // Created at the first call, so registration also works during static initialization, whatever
    // the order of the source files. The transparent std::less<> lets a string_view be looked up
    // without building a string.
    static std::map<std::string, TemplateBuilder::Factory, std::less<>> classes;
    return classes;
}

// A scroll area places its viewport and scroll bars at its first resize event, which a hidden
// widget gets only as it is first shown. Text given to it before then (a record form loads its
// fields before the window shows) would be laid out for the viewport's made-up first width, and
// the scroll bars that width asks for would show for a moment, go again, and have the window
// painted twice. So the area takes its size at once.
void SettleScrollArea(QWidget& widget) {
    auto* area = qobject_cast<QAbstractScrollArea*>(&widget);
    if (area == nullptr || area->isVisible() || !area->testAttribute(Qt::WA_PendingResizeEvent)) {
        return;
    }
    QResizeEvent resize(area->size(), QSize());
    QCoreApplication::sendEvent(area, &resize);
    // Cleared so that Qt does not deliver the first resize again when the area is shown. The
    // callers run this after setGeometry, since the event must carry the final size.
    area->setAttribute(Qt::WA_PendingResizeEvent, false);
}

}  // namespace

void TemplateBuilder::RegisterControlClass(std::string_view name, Factory factory) {
    // Classes are looked up while controls are being built, so a registration also reaches
    // builders that already exist, but not widgets already made.
    ControlClasses()[std::string(name)] = std::move(factory);
}

bool TemplateBuilder::IsControlClassRegistered(std::string_view name) {
    const auto& classes = ControlClasses();
    return classes.find(name) != classes.end();
}

// Makes the bare widget with the settings its kind and style call for. Rectangle, text, object
// name and the disabled state are left to the caller.
QWidget* TemplateBuilder::MakeWidget(const DialogControl& control, QWidget* parent) {
    const uint32_t style = control.style;
    switch (control.kind) {
        case ControlKind::Static: {
            auto* label = new QLabel(parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(TextAlignment(style) | Qt::AlignTop);
            label->setWordWrap((style & kStyleNoWrap) == 0);
            if (style & kStyleBorder) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            return label;
        }
        case ControlKind::Edit: {
            if (style & kStyleMultiline) {
                auto* edit = new QPlainTextEdit(parent);
                edit->setReadOnly((style & kStyleReadOnly) != 0);
                // The Tab key moves on to the next control, as in a one-line field, and does not
                // type a tab character.
                edit->setTabChangesFocus(true);
                return edit;
            }
            auto* edit = new QLineEdit(parent);
            edit->setAlignment(TextAlignment(style) | Qt::AlignVCenter);
            edit->setReadOnly((style & kStyleReadOnly) != 0);
            if (style & kStylePassword) edit->setEchoMode(QLineEdit::Password);
            return edit;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(parent);
            // In a QDialog, Enter presses the auto-default button that has the focus; otherwise it
            // presses the default one.
            button->setAutoDefault(true);
            button->setDefault((style & kStyleDefault) != 0);
            return button;
        }
        case ControlKind::CheckBox:
            return new QCheckBox(parent);
        case ControlKind::RadioButton:
            return new QRadioButton(parent);
        case ControlKind::GroupBox:
            return new QGroupBox(parent);
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(parent);
            combo->setEditable((style & kStyleDropDown) != 0);
            return combo;
        }
        case ControlKind::ListBox:
            return new QListWidget(parent);
        case ControlKind::Picture: {
            auto* picture = new QLabel(parent);
            picture->setAlignment(Qt::AlignCenter);
            if (style & kStyleBorder) picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            return picture;
        }
        case ControlKind::Custom:
            // A custom control that reaches this point becomes an empty QWidget, which still holds
            // its rectangle and id.
            break;
    }
    return new QWidget(parent);
}

ControlMap TemplateBuilder::Build(QWidget& host) const {
    const QFont font = TemplateFont(dialog_);
    // Set before any child is made: children inherit the font, and the combo box size hint below
    // is measured with it.
    host.setFont(font);
    const DialogUnits units(font);
    host.resize(units.ToPixels(dialog_.width, dialog_.height));
    host.setWindowTitle(ToQString(dialog_.caption));

    ControlMap map;
    std::vector<BuiltControl> built;
    built.reserve(dialog_.controls.size());
    for (const DialogControl& control : dialog_.controls) {
        QWidget* widget = nullptr;
        // Makers are tried in order: the factory for the id, the one for the window class, then
        // MakeWidget. A null answer passes the control on to the next.
        if (const auto factory = factories_.find(control.id); factory != factories_.end()) {
            widget = factory->second(control, &host);
            // A factory may ignore the parent it is handed. Reparenting hides a widget and moves
            // it to the host's corner, so it has to come before the geometry and visibility steps.
            if (widget != nullptr && widget->parentWidget() != &host) widget->setParent(&host);
        }
        if (widget == nullptr && !control.className.empty()) {
            const auto& classes = ControlClasses();
            if (const auto found = classes.find(control.className);
                found != classes.end() && found->second) {
                widget = found->second(control, &host);
                if (widget != nullptr && widget->parentWidget() != &host) widget->setParent(&host);
            }
        }
        if (widget == nullptr) widget = MakeWidget(control, &host);

        QRect rect = units.ToPixels(control.rect);
        // A combo box's rectangle reaches down over its dropped list; the closed box keeps its
        // own height.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // A rectangle 98 pixels high with a size hint of 24 becomes 24; one already lower than
            // the hint keeps its height.
            rect.setHeight(std::min(rect.height(), combo->sizeHint().height()));
        }
        widget->setGeometry(rect);
        SettleScrollArea(*widget);
        // The box's first entries go in before its text, which may select one of them.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (std::string_view item : control.items) combo->addItem(ToQString(item));
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            for (std::string_view item : control.items) list->addItem(ToQString(item));
        }
        if (control.style & kStyleAcceptFiles) widget->setAcceptDrops(true);
        // An empty template text is skipped, so a text that a factory gave its widget stays.
        if (!control.text.empty()) SetControlText(*widget, ToQString(control.text));
        if (control.id != kIdStatic) widget->setObjectName(QString::number(control.id));
        if (control.style & kStyleDisabled) widget->setEnabled(false);
        if (control.style & kStyleHidden) {
            // An explicit hide outlasts a later show of the host, which would otherwise bring up
            // this child too.
            widget->setVisible(false);
        } else if (host.isVisible()) {
            // Qt does not show a child added to a parent that is already visible. While the host
            // is still hidden, the child simply appears along with it.
            widget->show();
        }
        map.Add(control.id, widget);
        built.push_back({&control, widget});
    }
    // Runs after the loop because a label's buddy comes later in the template.
    BindMnemonicLabels(built);
    return map;
}

bool TemplateBuilder::BuildInto(QWidget& host, const DialogTemplate& dialog, QPoint origin,
                                int skipId, std::vector<BuiltControl>& made) {
    made.clear();
    const DialogUnits units(TemplateFont(dialog));
    QPoint anchor(0, 0);
    if (const DialogControl* marker = FindControl(dialog, skipId)) {
        // The marker's corner is subtracted from every position and origin added. With the marker
        // at (20, 30) and origin (100, 50), a control at (25, 42) lands at (105, 62).
        anchor = units.ToPixels(marker->rect).topLeft();
    }
    const auto& classes = ControlClasses();
    for (const DialogControl& control : dialog.controls) {
        if (control.id == skipId && skipId != kIdStatic) continue;
        QWidget* widget = nullptr;
        // A named window class must yield a widget here, or the whole page is given up; a custom
        // control without a class name still gets a plain QWidget.
        if (control.kind == ControlKind::Custom && !control.className.empty()) {
            const auto found = classes.find(control.className);
            if (found != classes.end() && found->second) widget = found->second(control, &host);
            if (widget == nullptr) {
                // As a window of a class nobody registered: the page cannot stand half-made.
                for (const BuiltControl& done : made) delete done.widget;
                made.clear();
                return false;
            }
            if (widget->parentWidget() != &host) widget->setParent(&host);
        } else {
            widget = MakeWidget(control, &host);
        }
        // Hidden explicitly, so the page stays out of sight even when the host is shown; the
        // caller shows the widgets through made.
        widget->setVisible(false);
        QRect rect = units.ToPixels(control.rect);
        rect.translate(origin - anchor);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            rect.setHeight(std::min(rect.height(), combo->sizeHint().height()));
        }
        widget->setGeometry(rect);
        SettleScrollArea(*widget);
        if (!control.text.empty()) SetControlText(*widget, ToQString(control.text));
        if (control.id != kIdStatic) widget->setObjectName(QString::number(control.id));
        if (control.style & kStyleDisabled) widget->setEnabled(false);
        // The entry points into dialog.controls, so the template must stay in place as long as the
        // caller uses made.
        made.push_back({&control, widget});
    }
    BindMnemonicLabels(made);
    return true;
}

}  // namespace platform
