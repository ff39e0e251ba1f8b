/*
 * Checks how a text is looked up by list number and index, and how warning boxes show such a text.
 * The lookup tests compare results with known entries of the string table and cover misses, empty
 * entries and the two ways a long text is cut. The alert tests share a fixture that puts a
 * scripted prompt service in place: each first queues the answer with Expect, then raises the
 * alert, then compares the one recorded prompt.
 */
#include "core/containers/Messages.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ScriptedPromptService.h"
#include "platform/StringTable.h"

namespace {

// Test texts of resources/strings.txt: 65000 is 300 bytes long, 65002 is empty.
constexpr int kLongTextId = 65000;
constexpr int kEmptyTextId = 65002;
// Index 1 names the list number itself, so index 67 here reads string 24966.
constexpr int kRights = 24900;

TEST(LoadIndexedStringTest, FindsListPlusIndexMinusOne) {
    std::string text;
    EXPECT_TRUE(LoadIndexedString(text, kRights, 1));
    EXPECT_EQ(text, "Add Defects");
    EXPECT_TRUE(LoadIndexedString(text, kRights, 67));
    EXPECT_EQ(text, "Save Project Template");
    EXPECT_TRUE(LoadIndexedString(text, 21000, 0 + 2));
    EXPECT_EQ(text, "Single-user");
}

TEST(LoadIndexedStringTest, MissingOrEmptyGivesFalseAndEmpties) {
    struct Case {
        int list, index;
    };
    // These come to the ids 24967, 65002, -1, -5101 and -1. Only 65002 exists, and its empty text
    // counts as a miss.
    const Case cases[] = {{kRights, 68}, {kEmptyTextId, 1}, {-1, 1}, {kRights, -30000}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << " " << c.index);
        // Both targets start filled, so a failing call that left them alone would show.
        std::string text = "left over";
        EXPECT_FALSE(LoadIndexedString(text, c.list, c.index));
        EXPECT_EQ(text, "");
        char buffer[16] = "left over";
        EXPECT_FALSE(LoadIndexedString(buffer, sizeof buffer, c.list, c.index));
        EXPECT_STREQ(buffer, "");
    }
}

TEST(LoadIndexedStringTest, KeepsAtMost254Characters) {
    const std::string full(*platform::LoadString(kLongTextId));
    ASSERT_EQ(full.size(), 300u);

    std::string text;
    EXPECT_TRUE(LoadIndexedString(text, kLongTextId, 1));
    EXPECT_EQ(text, full.substr(0, 254));

    // Larger than the limit, so the limit of 254 does the cutting here and not the buffer.
    char buffer[300];
    EXPECT_TRUE(LoadIndexedString(buffer, sizeof buffer, kLongTextId, 1));
    EXPECT_EQ(std::string(buffer), full.substr(0, 254));

    // Ten bytes take 9 characters and the terminator; a cut text still counts as found.
    char small[10];
    EXPECT_TRUE(LoadIndexedString(small, sizeof small, kLongTextId, 1));
    EXPECT_EQ(std::string(small), full.substr(0, 9));
}

class AlertTest : public testing::Test {
protected:
    ScriptedPromptService prompts_;
    // Declared after prompts_ because members are destroyed in reverse order: the service must
    // outlive the object that refers to it.
    ScopedPromptService installed_{prompts_};

    void ExpectOneWarning(const std::string& text) {
        const std::vector<platform::Prompt> shown = prompts_.Shown();
        // Stops the helper here, since shown[0] must not be read from an empty vector.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, text);
        EXPECT_EQ(shown[0].title, "Korrin Web");
        EXPECT_EQ(shown[0].icon, platform::PromptIcon::Warning);
        EXPECT_EQ(shown[0].buttons, platform::PromptButtons::Ok);
    }
};

TEST_F(AlertTest, AlertBoxShowsAWarningWithOk) {
    prompts_.Expect(platform::PromptAnswer::Ok);
    AlertBox("The project file could not be opened.");
    ExpectOneWarning("The project file could not be opened.");
}

TEST_F(AlertTest, AlertIndexedShowsTheIndexedText) {
    prompts_.Expect(platform::PromptAnswer::Ok);
    AlertIndexed(kRights, 2);
    ExpectOneWarning("View Defects");
}

TEST_F(AlertTest, AlertIndexedOfAMissingTextShowsAnEmptyBox) {
    prompts_.Expect(platform::PromptAnswer::Ok);
    AlertIndexed(kRights, 68);
    ExpectOneWarning("");
}

TEST_F(AlertTest, AlertIndexedShowsTheCutText) {
    prompts_.Expect(platform::PromptAnswer::Ok);
    AlertIndexed(kLongTextId, 1);
    ExpectOneWarning(std::string(platform::LoadString(kLongTextId)->substr(0, 254)));
}

}  // namespace
