/*
 * Checks the helpers that measure the main client area, fetch a typed child control by its id, and
 * move or resize a window. They are free functions working on plain Qt widgets, so no main window
 * is built.
 */
#include "ui/framework/WindowGeometry.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/qt/MainClient.h"
#include "ui/framework/DateEdit.h"

namespace {

TEST(WindowGeometryTest, TheMainClientSizeIsTheScreensUntilAMainFrameExists) {
    platform::SetMainClient(nullptr);
    EXPECT_EQ(GetMainClientSize(), QGuiApplication::primaryScreen()->size());

    QMdiArea client;
    client.resize(640, 480);
    // The client is process-wide state and this one lives on the stack, so it is unset again
    // before the test ends.
    platform::SetMainClient(&client);
    EXPECT_EQ(GetMainClientSize(), QSize(640, 480));
    platform::SetMainClient(nullptr);
}

TEST(WindowGeometryTest, AChildControlIsTakenOnlyWhenTheBuilderMadeItOfTheAskedClass) {
    QWidget pane;
    // Control ids are matched against the object name in decimal. The pane owns both children and
    // deletes them.
    auto* date = new CDateEdit(&pane);
    date->setObjectName("1163");
    auto* plain = new QLineEdit(&pane);
    plain->setObjectName("1160");

    CDateEdit* found = nullptr;
    EXPECT_TRUE(SubclassChildControl(&pane, 1163, found));
    EXPECT_EQ(found, date);
    // A marker that is compared and not dereferenced: a refused lookup must leave the caller's
    // pointer as it was.
    CDateEdit* untouched = reinterpret_cast<CDateEdit*>(&pane);
    EXPECT_FALSE(SubclassChildControl(&pane, 1160, untouched));  // a plain field
    EXPECT_FALSE(SubclassChildControl(&pane, 1999, untouched));  // no such control
    EXPECT_FALSE(SubclassChildControl<CDateEdit>(nullptr, 1163, untouched));
    EXPECT_EQ(untouched, reinterpret_cast<CDateEdit*>(&pane));
    QLineEdit* field = nullptr;
    EXPECT_TRUE(SubclassChildControl(&pane, 1163, field));  // a date field is a field
}

TEST(WindowGeometryTest, OffsetKeepsTheSizeAndResizeKeepsTheCorner) {
    QWidget parent;
    auto* child = new QWidget(&parent);
    child->setGeometry(10, 20, 100, 50);

    OffsetWindow(child, 5, -7);
    EXPECT_EQ(child->geometry(), QRect(15, 13, 100, 50));
    OffsetWindow(nullptr, 5, 5);

    EXPECT_TRUE(ResizeWindowBy(child, 20, -30));
    EXPECT_EQ(child->geometry(), QRect(15, 13, 120, 20));
    // 120 - 500 is -380, which is held at 0; the height stays 20.
    EXPECT_TRUE(ResizeWindowBy(child, -500, 0));
    EXPECT_EQ(child->size(), QSize(0, 20));
    EXPECT_FALSE(ResizeWindowBy(nullptr, 1, 1));
}

}  // namespace
