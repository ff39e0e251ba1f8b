/*
 * Exercises three small Qt controls by themselves, with no project or store behind them: a date
 * field, a list of tickable items and an icon button. Each test builds its control on the stack
 * and drives it through its setters or simulated clicks. It then reads the state back, so a setter
 * and its getter are checked as a pair. The clicks and the caption check depend on real geometry,
 * so those controls are sized and shown first.
 */
#include "ui/framework/DateEdit.h"

#include <gtest/gtest.h>

#include "core/containers/Dates.h"

namespace {

TEST(SmallControlsTest, ADateEditShowsAndReadsDatesAndAnswersNotSetForEmptyOrBadText) {
    CDateEdit edit;
    const uint32_t leapDay = ParseDateText("02/29/2000");
    ASSERT_NE(leapDay, kDateNotSet);

    edit.SetDate(leapDay);
    EXPECT_FALSE(edit.text().isEmpty());
    EXPECT_EQ(edit.GetDate(), leapDay);

    edit.SetDate(kDateNotSet);
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_EQ(edit.GetDate(), kDateNotSet);

    edit.setText("31/31/99");
    EXPECT_EQ(edit.GetDate(), kDateNotSet);
}

}  // namespace

#include <QTest>

#include "ui/framework/CheckableItemList.h"

namespace {

TEST(SmallControlsTest, ACheckableListAnswersItsItemsByOneBasedIndexAndEmptyForAMissingOne) {
    CCheckableItemList list;
    list.AddItem("Linux", false, 12);
    std::string text = "stale";
    EXPECT_TRUE(list.GetItemText(1, text));
    EXPECT_EQ(text, "Linux");
    // Indices start at 1, so 0, 2 and -1 each miss in a list of one item. The text is reset to
    // "stale" every time to prove that a miss empties the output.
    for (int missing : {0, 2, -1}) {
        text = "stale";
        EXPECT_FALSE(list.GetItemText(missing, text));
        EXPECT_EQ(text, "");
        EXPECT_FALSE(list.IsChecked(missing));
    }
}

TEST(SmallControlsTest, CheckRecordsThenCheckedValuesIsTheIntersectionInListOrder) {
    CCheckableItemList list;
    const uint32_t values[] = {0, 12, 40, 7, 99};
    for (uint32_t value : values) list.AddItem(std::to_string(value), true, value);

    std::vector<uint32_t> got;
    // 3 matches no item and is ignored. The answer follows the list (12, 7, 99) and not the
    // argument's order, and 0 and 40 lose the tick they were added with.
    list.CheckRecords({99, 3, 12, 7});
    list.GetCheckedValues(got);
    EXPECT_EQ(got, (std::vector<uint32_t>{12, 7, 99}));
    list.GetUncheckedValues(got);
    EXPECT_EQ(got, (std::vector<uint32_t>{0, 40}));

    list.CheckAllExcept({40});
    list.GetUncheckedValues(got);
    EXPECT_EQ(got, std::vector<uint32_t>{40});
    list.UncheckAll();
    list.GetCheckedValues(got);
    EXPECT_TRUE(got.empty());
}

TEST(SmallControlsTest, AClickTogglesTheTickWithoutSelecting) {
    CCheckableItemList list;
    list.resize(200, 120);
    list.AddItem("first", false, 1);
    list.AddItem("second", false, 2);
    list.show();
    // Qt rows count from 0, so item(1) is the item that IsChecked knows as 2.
    const QPoint second = list.visualItemRect(list.item(1)).center();

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
    EXPECT_TRUE(list.IsChecked(2));
    EXPECT_FALSE(list.IsChecked(1));
    EXPECT_TRUE(list.selectedItems().isEmpty());

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
    EXPECT_FALSE(list.IsChecked(2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(100, 110));  // below the items
    EXPECT_FALSE(list.IsChecked(1));
    EXPECT_FALSE(list.IsChecked(2));
}

}  // namespace

#include "platform/qt/IconButton.h"

namespace {

TEST(SmallControlsTest, AnIconButtonShowsItsCaptionWhereItFitsAndRefusesAnIdThatIsNoIcon) {
    platform::CIconButton button;
    button.setText("Save As...");
    button.show();
    button.resize(200, 24);
    // 200 + 0x10000 is 65736, whose low 16 bits are 200 again.
    EXPECT_TRUE(button.SetIcon(200 + 0x10000));  // only the low 16 bits count
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_TRUE(button.ShowsCaption());
    EXPECT_EQ(button.toolTip(), "Save As...");

    button.resize(24, 24);  // no room beside the icon: the face shows the icon alone
    EXPECT_FALSE(button.ShowsCaption());

    // A refused id also takes away the icon set earlier.
    EXPECT_FALSE(button.SetIcon(9999));
    EXPECT_TRUE(button.icon().isNull());
}

}  // namespace
