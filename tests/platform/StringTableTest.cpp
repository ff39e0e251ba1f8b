/*
 * Checks the string table built into the program, then the generator that turns a text file of ids
 * and strings into such a table. The first tests look up single ids and list entries, where a
 * missing string is an empty optional and differs from an empty text. The generator tests run the
 * real executable through the shell on input written to a temporary folder, and judge it by exit
 * status, messages and output file.
 */
#include "platform/StringTable.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace {

TEST(StringTableTest, EntriesAreSortedWithoutDuplicates) {
    const auto entries = platform::StringTableEntries();
    ASSERT_FALSE(entries.empty());
    for (size_t i = 1; i < entries.size(); ++i) {
        // Strictly less, so two equal ids fail as well as two in the wrong order.
        EXPECT_LT(entries[i - 1].id, entries[i].id) << i;
    }
}

TEST(StringTableTest, RightNamesAreList24900) {
    EXPECT_EQ(platform::LoadString(24900), "Add Defects");
    EXPECT_EQ(platform::LoadString(24912), "See Security Tab");
    EXPECT_EQ(platform::LoadString(24945), "Add/Edit Release Notes");
    EXPECT_EQ(platform::LoadString(24960), "Toggle Single/Multi-User");
    EXPECT_EQ(platform::LoadString(24966), "Save Project Template");
    // List indexes start at 1, and index 1 is the list's own id: right 1 is string 24900 and right
    // 67 is 24900 + 67 - 1 = 24966. Indexes 0 and 68 fall just outside.
    for (int right = 1; right <= 67; ++right) {
        const auto name = platform::LoadListString(24900, right);
        ASSERT_TRUE(name.has_value()) << right;
        EXPECT_FALSE(name->empty()) << right;
    }
    EXPECT_FALSE(platform::LoadListString(24900, 68).has_value());
    EXPECT_FALSE(platform::LoadListString(24900, 0).has_value());
}

TEST(StringTableTest, ModeTextsAreList21000) {
    // Modes 0 and 1 are entries 2 and 3 of the list, hence the 2 added.
    EXPECT_EQ(platform::LoadListString(21000, 0 + 2), "Single-user");
    EXPECT_EQ(platform::LoadListString(21000, 1 + 2), "Multi-user");
}

TEST(StringTableTest, ListIndexOutsideTheIdRangeIsMissing) {
    // -1 + 24902 - 1 is 24900, an id that exists, so a negative list must be refused before the
    // sum is made. The last two cases go past 32 bits and must not wrap round to a small id.
    EXPECT_FALSE(platform::LoadListString(-1, 24902).has_value());
    EXPECT_FALSE(platform::LoadListString(24900, -1).has_value());
    EXPECT_FALSE(platform::LoadListString(UINT32_MAX, 2).has_value());
    EXPECT_FALSE(platform::LoadListString(int64_t{UINT32_MAX} + 24901, 0).has_value());
}

TEST(StringTableTest, EscapesAreDecoded) {
    EXPECT_EQ(platform::LoadString(65001),
              "Tab\there\r\nquote \" backslash \\ hex A octal B end");
    const auto empty = platform::LoadString(65002);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(platform::LoadString(65000)->size(), 300u);
}

// The generator itself, run on files of its own. Its path comes from the build (KORRIN_STRGEN)
// or the environment variable of that name.
class StringGeneratorTest : public testing::Test {
protected:
    void SetUp() override {
#ifdef KORRIN_STRGEN
        generator_ = KORRIN_STRGEN;
#endif
        // The environment variable wins over the path from the build; with neither, the tests are
        // skipped.
        if (const char* path = std::getenv("KORRIN_STRGEN")) generator_ = path;
        if (generator_.empty()) GTEST_SKIP() << "KORRIN_STRGEN names no korrin_strgen";
    }

    // Runs the generator on the input; its exit status, with its messages in errors_.
    int Run(const std::string& input) {
        {
            // The inner block closes the file, so that all of the input is written before the
            // generator reads it.
            std::ofstream file(dir_.File("strings.txt"), std::ios::binary);
            file << input;
        }
        const std::string command = "'" + generator_ + "' '" + dir_.File("strings.txt") + "' '" +
                                    dir_.File("out.cpp") + "' 2>'" + dir_.File("errors") + "'";
        const int status = std::system(command.c_str());
        std::ifstream errors(dir_.File("errors"));
        std::stringstream text;
        text << errors.rdbuf();
        errors_ = text.str();
        // A generator that was killed by a signal gives -1, which is never taken for success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Output() const {
        std::ifstream file(dir_.File("out.cpp"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    bool OutputExists() const { return std::ifstream(dir_.File("out.cpp")).good(); }

    TempDir dir_;
    std::string generator_;
    std::string errors_;
};

TEST_F(StringGeneratorTest, DuplicateIdFails) {
    EXPECT_NE(Run("# texts\n7\tfirst\n\n8\tother\n7\tsecond\n"), 0);
    EXPECT_NE(errors_.find(":5:"), std::string::npos) << errors_;
    EXPECT_NE(errors_.find("duplicate string id 7"), std::string::npos) << errors_;
    EXPECT_FALSE(OutputExists());
}

TEST_F(StringGeneratorTest, MalformedLinesFail) {
    const char* inputs[] = {
        "12 no tab\n",
        "x12\ttext\n",
        "4294967296\ttoo big\n",
        "5\tbad \\q escape\n",
        "5\tlone backslash \\\n",
        "5\t\\x without digits\n",
    };
    for (const char* input : inputs) {
        EXPECT_NE(Run(input), 0) << input;
        EXPECT_NE(errors_.find(":1:"), std::string::npos) << input << errors_;
        EXPECT_FALSE(OutputExists()) << input;
    }
}

TEST_F(StringGeneratorTest, WritesTheTableSortedById) {
    // The carriage return is dropped, and \x41 and \101 both give A. The zero byte before the x
    // must come out as \000: an octal escape ends after three digits, so no character that follows
    // can be taken into it.
    ASSERT_EQ(Run("30\tthirty\r\n  # comment\n10\tten \\x41\\101\\0x\n\n20\t\n"), 0) << errors_;
    const std::string output = Output();
    const size_t ten = output.find("{10u, \"ten AA\\000x\"sv}");
    const size_t twenty = output.find("{20u, \"\"sv}");
    const size_t thirty = output.find("{30u, \"thirty\"sv}");
    ASSERT_NE(ten, std::string::npos) << output;
    ASSERT_NE(twenty, std::string::npos) << output;
    ASSERT_NE(thirty, std::string::npos) << output;
    EXPECT_LT(ten, twenty);
    EXPECT_LT(twenty, thirty);
}

}  // namespace
