#include "core/containers/LineEnds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    std::string in;
    std::string out;
};

TEST(ConvertCRToCRLFTest, Table) {
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\rb", "a\r\nb"},
        {"a\r", "a\r\n"},
        {"\r\r", "\r\n\r\n"},
        {"a\r\nb", "a\r\nb"},  // already a pair
        {"a\nb", "a\nb"},      // a lone LF stays
        {"a\r\r\nb\r", "a\r\n\r\nb\r\n"},
        {std::string("x\r\0y", 4), std::string("x\r\n\0y", 5)},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        ConvertCRToCRLF(text);
        EXPECT_EQ(text, c.out) << testing::PrintToString(c.in);
    }
}

TEST(ConvertCRLFToCRTest, Table) {
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\r\nb", "a\rb"},
        {"a\rb", "a\rb"},  // a lone CR keeps the character after it
        {"a\nb", "a\nb"},
        {"\r\r\n", "\r\r"},
        {"\r\n\r\n", "\r\r"},
        {"a\r\n\nb", "a\r\nb"},
        {"end\r", "end\r"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        ConvertCRLFToCR(text);
        EXPECT_EQ(text, c.out) << testing::PrintToString(c.in);

        std::vector<char> buffer(c.in.begin(), c.in.end());
        buffer.push_back('\0');
        ConvertCRLFToCR(buffer.data());
        EXPECT_EQ(std::string(buffer.data()), c.out) << testing::PrintToString(c.in);
    }
    ConvertCRLFToCR(static_cast<char*>(nullptr));
}

TEST(ConvertLineEndsToCRTest, Table) {
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\r\nb", "a\rb"},
        {"a\nb", "a\rb"},  // a lone LF is a line end too
        {"a\rb", "a\rb"},
        {"\n", "\r"},
        {"\r\n\r\n", "\r\r"},
        {"\n\r", "\r\r"},      // LF then CR: two line ends
        {"a\r\n\nb", "a\r\rb"},  // a pair, then a lone LF
        {"a\r\r\nb", "a\r\rb"},  // a lone CR, then a pair
        {"end\r\n", "end\r"},
        {std::string("x\0\ny", 4), std::string("x\0\ry", 4)},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        ConvertLineEndsToCR(text);
        EXPECT_EQ(text, c.out) << testing::PrintToString(c.in);
    }
}

// A stored text (single CRs) survives the trip to an edit control and back.
TEST(ConvertCRLFToCRTest, UndoesConvertCRToCRLF) {
    const std::string stored = "line one\rline two\r\rlast";
    std::string text = stored;
    ConvertCRToCRLF(text);
    EXPECT_EQ(text, "line one\r\nline two\r\n\r\nlast");
    ConvertCRLFToCR(text);
    EXPECT_EQ(text, stored);
}

}  // namespace
