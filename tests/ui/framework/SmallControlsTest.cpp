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
