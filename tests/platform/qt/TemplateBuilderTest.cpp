// Templates built into widgets: kinds, rectangles in pixels, the id map of each build, and the
// factories that replace a control.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <vector>

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "platform/ModalDialog.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/TemplateBuilder.h"

namespace {

using platform::ControlMap;
using platform::DialogControl;
using platform::DialogRect;
using platform::DialogTemplate;
using platform::DialogUnits;
using platform::TemplateBuilder;

// Builds dialog templates into plain host widgets and compares what comes out with the template's
// own data. Most tests use the template returned here, which is dereferenced unchecked, so number
// 132 has to exist. Expected rectangles go through DialogUnits on the template's font instead of
// being written as pixel numbers. Build hands back a ControlMap for lookup by id, while BuildInto
// fills a vector of control and widget pairs; one test runs both over the same template. The built
// widgets are children of the host, so they live no longer than it does.
const DialogTemplate& Logon() { return *platform::FindDialogTemplate(132); }

TEST(WindowLayerTemplateBuilderTest, DialogUnitsFollowTheFont) {
    const QFont font = platform::TemplateFont(Logon());
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_EQ(font.pointSize(), 8);

    // Compared with the metrics Qt reports for this same font, so the test does not depend on one
    // machine's pixel sizes.
    const DialogUnits units(font);
    const QFontMetrics metrics(font);
    EXPECT_EQ(units.BaseHeight(), metrics.height());
    EXPECT_GT(units.BaseWidth(), 0);
    // Four horizontal units are one average character, eight vertical units one line.
    EXPECT_EQ(units.XToPixels(4), units.BaseWidth());
    EXPECT_EQ(units.YToPixels(8), units.BaseHeight());
    // Neighbours in dialog units stay neighbours in pixels: no gap, no overlap from rounding.
    for (int x = 0; x < 40; ++x) {
        // x doubles as the y position, and its run from 0 to 39 brings up every remainder of a
        // division by 4 across and by 8 down, so each way of rounding is met.
        const QRect left = units.ToPixels(DialogRect{x, x, 3, 5});
        const QRect right = units.ToPixels(DialogRect{x + 3, x + 5, 7, 2});
        // QRect::right() is left + width - 1, the last pixel inside, so one more is the first
        // pixel of the neighbour. At x = 0 the shared edges are 3 units across and 5 units down.
        EXPECT_EQ(left.right() + 1, right.left()) << x;
        EXPECT_EQ(left.bottom() + 1, right.top()) << x;
    }
}

TEST(WindowLayerTemplateBuilderTest, BuildsTheControlsAtTheirRectangles) {
    QWidget host;
    const ControlMap controls = TemplateBuilder(Logon()).Build(host);
    const DialogUnits units(platform::TemplateFont(Logon()));

    // Size, title and font belong to the template as a whole and are set on the host itself.
    EXPECT_EQ(host.size(), units.ToPixels(Logon().width, Logon().height));
    EXPECT_EQ(host.windowTitle(), "Logon");
    EXPECT_EQ(host.font().family(), "DejaVu Sans");

    auto* welcome = controls.Find<QLabel>(1011);
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->text(), "Welcome to Korrin Web");
    // alignment() also carries the vertical flags, so only the one bit is tested.
    EXPECT_TRUE(welcome->alignment() & Qt::AlignHCenter);
    // geometry() is relative to the parent, here the host, so it compares directly with the
    // converted template rectangle.
    EXPECT_EQ(welcome->geometry(), units.ToPixels(platform::FindControl(Logon(), 1011)->rect));

    auto* name = controls.Find<QLineEdit>(1008);
    auto* password = controls.Find<QLineEdit>(1009);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(name->echoMode(), QLineEdit::Normal);
    // Both fields are plain QLineEdits; the echo mode alone sets the password field apart.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(name->geometry(), units.ToPixels(platform::FindControl(Logon(), 1008)->rect));

    auto* ok = controls.Find<QPushButton>(platform::kIdOk);
    auto* cancel = controls.Find<QPushButton>(platform::kIdCancel);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(cancel->isDefault());
    EXPECT_EQ(ok->text(), "OK");

    // Ids in template order; the unaddressed labels are built but not mapped.
    EXPECT_EQ(controls.Ids(), (std::vector<int>{1011, 1010, 1008, 1009, 1, 2}));
    // Two of the four labels, 1011 and 1010, are in the map, which leaves two unaddressed ones.
    // Only direct children count, so a label inside some other widget would not disturb the
    // number.
    EXPECT_EQ(host.findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size(), 4);
    EXPECT_EQ(controls.IdOf(password), 1009);
    // kIdStatic is the answer for a widget the map does not hold, and asking for that id finds
    // nothing, so it never stands for one particular label.
    EXPECT_EQ(controls.IdOf(&host), platform::kIdStatic);
    EXPECT_EQ(controls.Find(platform::kIdStatic), nullptr);

    // Tab order is template order.
    QWidget* next = name->nextInFocusChain();
    while (next != nullptr && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    // The focus chain also links widgets that Tab passes over, such as labels, hence the loop
    // above. The chain is a ring, so at worst the loop comes back round to the name field and this
    // comparison fails.
    EXPECT_EQ(next, password);
}

TEST(WindowLayerTemplateBuilderTest, LabelsShowTextNotMarkup) {
    QWidget host;
    const ControlMap controls = TemplateBuilder(Logon()).Build(host);
    auto* label = controls.Find<QLabel>(1010);
    // The text holds both things a QLabel may interpret: tags, which its automatic format would
    // render as rich text, and an ampersand, which can be read as a mnemonic mark.
    platform::SetControlText(*label, "<b>Demo & Co</b>.knr");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(platform::ControlText(*label), "<b>Demo & Co</b>.knr");
}

// The defect list's "&Filter:" label: the mark is not shown, Alt+F reaches the filter choice, and
// the text fits the label.
TEST(WindowLayerTemplateBuilderTest, TemplateLabelMarksItsMnemonic) {
    const DialogTemplate& pane = *platform::FindDialogTemplate(141);
    QWidget host;
    const ControlMap controls = TemplateBuilder(pane).Build(host);
    auto* label = controls.Find<QLabel>(1108);
    ASSERT_NE(label, nullptr);
    // QLabel reads an ampersand as a mnemonic only while it has a buddy; without one the mark
    // would be drawn as a character.
    EXPECT_EQ(label->buddy(), controls.Find(1034));

    QLabel unmarked("Filter:");
    unmarked.setFont(label->font());
    // The same words without the mark, in the same font, need the same room, so the ampersand
    // takes up no width. The font has to be copied first or the two hints could not be compared.
    EXPECT_EQ(label->sizeHint(), unmarked.sizeHint());
    EXPECT_LE(label->sizeHint().width(), label->width());
}

// Each label's buddy is the next control that takes the focus; a label with none shows its text
// without the marks. Both ways of building a template read the marks alike.
TEST(WindowLayerTemplateBuilderTest, MnemonicLabelsFindTheirBuddies) {
    using platform::ControlKind;
    // The order matters, since a buddy is looked for further down the list. From 10 the search
    // passes the label 11 and reaches the edit 12; from 13 it passes the group box 14 and reaches
    // the check box 15; after 16 nothing is left.
    const DialogControl controls[] = {
        {10, ControlKind::Static, 0, {0, 0, 40, 8}, "&Name:"},
        {11, ControlKind::Static, 0, {0, 10, 40, 8}, "(optional)"},
        {12, ControlKind::Edit, 0, {40, 0, 60, 12}, ""},
        {13, ControlKind::Static, 0, {0, 20, 40, 8}, "R&&D"},
        {14, ControlKind::GroupBox, 0, {0, 30, 100, 40}, "&Kind"},
        {15, ControlKind::CheckBox, 0, {4, 40, 60, 10}, "&Open"},
        {16, ControlKind::Static, 0, {0, 80, 90, 8}, "&&Save && &Quit&"},
    };
    const DialogTemplate dialog{900, "", 0, 120, 100, "MS Sans Serif", 8, controls};
    // The shown member is what QLabel::text() returns, not what is painted: with a buddy the marks
    // stay in the text, and QLabel itself hides them.
    struct Case {
        int label;
        int buddy;  // 0 for none
        const char* shown;
    };
    // Label 11 has no ampersand and gets no buddy although an edit follows it, while 13 gets one
    // with only a doubled ampersand. Label 16 has no buddy, so its marks are resolved in the text:
    // each doubled ampersand becomes one, and the single ones before Quit and at the end go,
    // giving "&Save & Quit".
    const Case cases[] = {
        {10, 12, "&Name:"},
        {11, 0, "(optional)"},
        {13, 15, "R&&D"},
        {16, 0, "&Save & Quit"},
    };

    QWidget built;
    const ControlMap map = TemplateBuilder(dialog).Build(built);
    QWidget into;
    std::vector<TemplateBuilder::BuiltControl> made;
    // The static way needs no builder object and reports success by its result. The vector must be
    // filled before madeWidget is called, as the lambda searches it by reference.
    ASSERT_TRUE(TemplateBuilder::BuildInto(into, dialog, QPoint(0, 0), platform::kIdStatic, made));
    // Gives null for an id that was not built, so a missing label is caught by the assert in the
    // loop.
    const auto madeWidget = [&made](int id) -> QWidget* {
        for (const auto& control : made) {
            if (control.control->id == id) return control.widget;
        }
        return nullptr;
    };
    for (const Case& c : cases) {
        auto* label = map.Find<QLabel>(c.label);
        ASSERT_NE(label, nullptr) << c.label;
        EXPECT_EQ(label->buddy(), c.buddy != 0 ? map.Find(c.buddy) : nullptr) << c.label;
        EXPECT_EQ(label->text(), c.shown) << c.label;

        // qobject_cast gives null for a null pointer as well as for a widget of another class, so
        // one assert covers both.
        auto* intoLabel = qobject_cast<QLabel*>(madeWidget(c.label));
        ASSERT_NE(intoLabel, nullptr) << c.label;
        EXPECT_EQ(intoLabel->buddy(), c.buddy != 0 ? madeWidget(c.buddy) : nullptr) << c.label;
        EXPECT_EQ(intoLabel->text(), c.shown) << c.label;
    }
}

TEST(WindowLayerTemplateBuilderTest, EachBuildHasItsOwnWidgets) {
    QWidget first;
    QWidget second;
    // One builder serves both hosts: Build keeps nothing from the first call that the second would
    // hand out again.
    const TemplateBuilder builder(Logon());
    const ControlMap a = builder.Build(first);
    ControlMap b = builder.Build(second);
    ASSERT_NE(a.Find(1008), nullptr);
    ASSERT_NE(b.Find(1008), nullptr);
    EXPECT_NE(a.Find(1008), b.Find(1008));
    EXPECT_EQ(a.Find(1008)->parentWidget(), &first);
    EXPECT_EQ(b.Find(1008)->parentWidget(), &second);

    // The map watches its widgets: one destroyed is no longer found.
    delete b.Find(1008);
    // Deleting a child also takes it off its parent's list, so the host does not delete it a
    // second time.
    EXPECT_EQ(b.Find(1008), nullptr);
    EXPECT_NE(a.Find(1008), nullptr);
}

TEST(WindowLayerTemplateBuilderTest, FactoryReplacesOneControl) {
    TemplateBuilder builder(Logon());
    std::vector<int> asked;
    // A factory is registered for one control id. It creates its widget under the parent it is
    // given, so the host owns the replacement like any other control.
    builder.SetFactory(1009, [&](const DialogControl& control, QWidget* parent) -> QWidget* {
        asked.push_back(control.id);
        return new QCheckBox(parent);
    });
    // A factory that declines leaves the control to the builder.
    builder.SetFactory(1008, [&](const DialogControl& control, QWidget*) -> QWidget* {
        asked.push_back(control.id);
        return nullptr;
    });
    QWidget host;
    const ControlMap controls = builder.Build(host);
    // The factories are asked once each, in template order, not in the order they were set.
    EXPECT_EQ(asked, (std::vector<int>{1008, 1009}));
    // Returning null is not a failure: the usual line edit is built instead.
    EXPECT_NE(controls.Find<QLineEdit>(1008), nullptr);
    auto* replaced = controls.Find<QCheckBox>(1009);
    ASSERT_NE(replaced, nullptr);
    const DialogUnits units(platform::TemplateFont(Logon()));
    // The factory set neither position nor name. The builder does both afterwards, so a
    // replacement lands on the template's rectangle and carries its id in decimal as object name.
    EXPECT_EQ(replaced->geometry(), units.ToPixels(platform::FindControl(Logon(), 1009)->rect));
    EXPECT_EQ(replaced->objectName(), "1009");
}

TEST(WindowLayerTemplateBuilderTest, ControlsBuiltIntoAShownHostShow) {
    QWidget host;
    host.show();
    const ControlMap controls = TemplateBuilder(Logon()).Build(host);
    // Qt leaves a child hidden when it is added to a parent that is already visible, so the
    // builder has to show it explicitly.
    EXPECT_TRUE(controls.Find(1008)->isVisible());
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so a counter may go before the
    // widget it watches, as the ones on the stack below do.
    explicit ShowCounter(QWidget& widget) { widget.installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        // False passes the event on, so counting does not change how the widget behaves.
        return false;
    }
};

TEST(WindowLayerTemplateBuilderTest, TextGivenBeforeTheFirstShowIsLaidOutForTheEditsWidth) {
    // A form fills its fields before its window first shows: a multi-line edit's text must be
    // laid out for the edit's own width then, or scroll bars it does not need show and go again.
    QWidget host;
    const ControlMap controls = TemplateBuilder(*platform::FindDialogTemplate(159)).Build(host);
    auto* edit = controls.Find<QPlainTextEdit>(1087);
    ASSERT_NE(edit, nullptr);
    edit->setPlainText("Ur 4208 lo Gu linafo Qubo Za vaor Arpota");
    // Qt holds back a hidden widget's resize event until its first show, and the viewport is
    // normally sized by that event. A viewport wider than half the edit shows that it has already
    // been sized.
    EXPECT_GT(edit->viewport()->width(), edit->width() / 2);
    // The counters must be in place before the host is shown, or a scroll bar that shows and goes
    // again in the first layout would be missed.
    ShowCounter horizontal(*edit->horizontalScrollBar());
    ShowCounter vertical(*edit->verticalScrollBar());

    host.show();
    // Handling one posted event can post another, so the loop gives the layout a few turns to
    // settle.
    for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    // Visibility tells only how things ended; a count of zero also rules out a bar that appeared
    // for a moment.
    EXPECT_EQ(horizontal.shows, 0);
    EXPECT_EQ(vertical.shows, 0);
    EXPECT_FALSE(edit->horizontalScrollBar()->isVisible());
    EXPECT_EQ(edit->toPlainText(), "Ur 4208 lo Gu linafo Qubo Za vaor Arpota");

    // Text that does need a scroll bar still gets one.
    QString lines;
    for (int line = 0; line < 40; ++line) lines += QString("line %1\n").arg(line);
    edit->setPlainText(lines);
    for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    EXPECT_TRUE(edit->verticalScrollBar()->isVisible());
}

TEST(WindowLayerTemplateBuilderTest, MakeWidgetFollowsKindAndStyle) {
    using namespace platform;
    QWidget host;
    DialogControl combo{5, ControlKind::ComboBox, kStyleDropDown, {0, 0, 50, 100}, ""};
    auto* editable = qobject_cast<QComboBox*>(TemplateBuilder::MakeWidget(combo, &host));
    ASSERT_NE(editable, nullptr);
    EXPECT_TRUE(editable->isEditable());
    // Only the style changes between the two calls, so the difference in the result comes from the
    // style alone.
    combo.style = 0;
    auto* list = qobject_cast<QComboBox*>(TemplateBuilder::MakeWidget(combo, &host));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isEditable());

    // Styles are bits and combine: each one must take effect on the same field.
    DialogControl edit{6, ControlKind::Edit, kStyleReadOnly | kStyleRight, {0, 0, 50, 12}, ""};
    auto* field = qobject_cast<QLineEdit*>(TemplateBuilder::MakeWidget(edit, &host));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_TRUE(field->alignment() & Qt::AlignRight);
}

}  // namespace
