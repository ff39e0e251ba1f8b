/*
 * Pins down how a password is scrambled into stored text and turned back. Two helpers wrap the
 * buffer calls: one returns the form as bytes up to its first 0, the other the recovered text.
 * Fixed samples check the exact bytes, random texts check the round trip, and tight buffers check
 * the size limits. A form may hold a 0 byte of its own, which cuts it short as text, so the round
 * trip is expected just where ScrambledFormHasNul reports none.
 */
#include "records/project/PasswordScrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

std::vector<uint8_t> Scrambled(const std::string& text, size_t size = 100) {
    // The fill holds no 0 byte, so an empty result shows that the call wrote a terminator itself.
    std::vector<char> buffer(size, 'X');
    ScramblePassword(text.c_str(), buffer.data(), buffer.size());
    return Bytes(buffer.data());
}

std::string Unscrambled(const char* scrambled, size_t size) {
    std::vector<char> buffer(size, 'X');
    UnscramblePassword(scrambled, buffer.data(), buffer.size());
    return buffer.data();
}

TEST(PasswordScramblerTest, StoredFormsAreExact) {
    struct Case {
        const char* text;
        std::vector<uint8_t> form;  // as stored: up to its first 0 byte
        bool hasNul;
    } cases[] = {
        {"abc", {0x66, 0x69, 0x64, 0x62}, false},
        // The filler averages signed bytes: C3 and B6 are negative; averaging unsigned would
        // make the sixth byte AC.
        {"Passw\xC3\xB6rd", {0x67, 0x6A, 0x74, 0xB7, 0xC6, 0xED, 0x79, 0x74, 0x76, 0x64, 0x63, 0x51},
         false},
        {")~.&", {0x27, 0x2A, 0x31, 0x80, 0x2A}, true},  // the last filler comes out 0
        {"\xFF", {}, true},                              // 00 03: the form is empty as text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scrambled(c.text), c.form) << c.text;
        EXPECT_EQ(ScrambledFormHasNul(c.text), c.hasNul) << c.text;
    }
    EXPECT_EQ(Unscrambled("\x66\x69\x64\x62", 33), "abc");
    EXPECT_EQ(Unscrambled("\x67\x6A\x74\xB7\xC6\xED\x79\x74\x76\x64\x63\x51", 33), "Passw\xC3\xB6rd");
}

TEST(PasswordScramblerTest, PrintableTextsComeBackUnlessTheFormHoldsANul) {
    // A fixed seed repeats the same texts on each run, so a failure can be met again.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    int cutShort = 0;
    for (size_t length = 1; length <= 32; ++length) {
        for (int round = 0; round < 200; ++round) {
            std::string text;
            for (size_t i = 0; i < length; ++i) text.push_back(char(printable(random)));
            std::vector<char> form(44);
            ScramblePassword(text.c_str(), form.data(), form.size());
            // The form is read as text here, so a 0 byte inside it ends the input early.
            const std::string back = Unscrambled(form.data(), 33);
            if (ScrambledFormHasNul(text)) {
                ++cutShort;
                EXPECT_NE(back, text) << "a form cut at its 0 byte cannot come back whole";
            } else {
                EXPECT_EQ(back, text);
            }
        }
    }
    EXPECT_GT(cutShort, 0) << "the sample should meet forms that hold a 0 byte";
}

TEST(PasswordScramblerTest, BuffersTooSmallLeaveTheResultEmpty) {
    const std::string text32(32, 'k');
    // The form carries one filler for each started group of three characters: 32 characters bring
    // 11 fillers, 32 + 11 = 43 bytes, and the terminator makes 44.
    EXPECT_EQ(Scrambled(text32, 44).size(), 43u);
    EXPECT_TRUE(Scrambled(text32, 43).empty());

    std::vector<char> form(44);
    ScramblePassword(text32.c_str(), form.data(), form.size());
    ASSERT_EQ(std::strlen(form.data()), 43u);
    EXPECT_EQ(Unscrambled(form.data(), 33), text32);
    // A text without room for its terminator is given up whole, not shortened to 31 characters.
    EXPECT_EQ(Unscrambled(form.data(), 32), "");

    EXPECT_TRUE(Scrambled("").empty());
    EXPECT_EQ(Unscrambled("", 33), "");
    ScramblePassword("abc", nullptr, 10);  // nothing to write to: nothing happens
    char untouched = 'X';
    ScramblePassword("abc", &untouched, 0);
    UnscramblePassword("abc", &untouched, 0);
    EXPECT_EQ(untouched, 'X');
}

// A one-byte form unscrambles to one byte plus its terminator: a one-byte buffer must stay
// empty, with nothing written past it.
TEST(PasswordScramblerTest, AOneByteFormNeverWritesPastAOneByteBuffer) {
    // The bytes behind the first stand guard: 'Y' must survive a call that is told of one byte.
    char buffer[3] = {'X', 'Y', 'Z'};
    UnscramblePassword("b", buffer, 1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'Y');
    UnscramblePassword("b", buffer, 2);
    EXPECT_STREQ(buffer, "a");
}

}  // namespace
