/*
 * Checks how a template text is turned into its finished form: placeholders between percent signs
 * are replaced, other text is copied into a buffer that the expander owns until it is detached. A
 * stub record supplies known values and logs each name it is asked for, so a test can see both the
 * text and the questions behind it. An expansion must come first, because appending, replacing and
 * detaching have no buffer to work on before it. Date codes are tested against a fixed clock and
 * time zone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Record.h"
#include "core/containers/CountedString.h"
#include "platform/Clock.h"
#include "records/defects/TemplateExpander.h"
#include "support/Environment.h"

namespace {

// A record that knows DNUM (12), LOOP (a value that looks like a placeholder), BIG (1000
// characters) and every name of exactly 63 characters, and remembers what it was asked.
class StubRecord : public CRecord {
public:
    StubRecord() : CRecord(nullptr) {}

    // Answers 1 when it has set out and 0 for an unknown name, which leaves the placeholder as
    // written. Names are compared exactly, so "%dnum%" is found only because the expander asks in
    // capitals.
    int16_t GetPlaceholderValue(CTemplateExpander&, const std::string& name,
                                CCountedString& out) override {
        asked.push_back(name);
        if (name == "DNUM") {
            out.SetText("12");
        } else if (name == "LOOP") {
            out.SetText("%DNUM%");
        } else if (name == "BIG") {
            out.SetText(std::string(1000, 'v').c_str());
        } else if (name.size() == CTemplateExpander::kMaxNameLength) {
            out.SetText("LONG");
        } else {
            return 0;
        }
        return 1;
    }

    std::vector<std::string> asked;
};

// The expanded text, with the terminator the callers append.
std::string Expand(CTemplateExpander& expander, CRecord* record, const std::string& text) {
    // The zero has to go in before the buffer is detached: the string below is built from a plain
    // char pointer and stops at the first zero byte.
    EXPECT_EQ(expander.ExpandTemplate(record, text.data(), uint32_t(text.size())),
              CTemplateExpander::kDone);
    EXPECT_EQ(expander.AppendChar(0), CTemplateExpander::kDone);
    CTemplateExpander::Buffer buffer = expander.DetachBuffer();
    return buffer ? std::string(buffer.get()) : std::string("<no buffer>");
}

// Takes the length from the expander, so it works on text without a terminator and shows an
// appended terminator as one more character.
std::string Text(const CTemplateExpander& expander) {
    return std::string(expander.GetBuffer(), expander.GetLength());
}

// Date texts in the C locale, in a zone ten hours ahead of UTC, at 20:00 UTC on 3 March 2001:
// already 4 March there.
class TemplateExpanderTest : public CLocaleTest {
protected:
    // In this notation the sign counts westward, so -10 is ten hours ahead of UTC. The clock's
    // time is 06:00 on the 4th here; a date formed in UTC would give the 3rd.
    ScopedTimeZone zone_{"XXX-10"};
    platform::ManualClock clock_{983649600};
};

TEST_F(TemplateExpanderTest, ExpandsPlaceholdersAndKeepsEverythingElseAsWritten) {
    const std::string name63(63, 'N');
    const std::string name64(64, 'A');
    struct Case {
        std::string text;
        std::string expected;
    };
    // "%%%DNUM%%%" is read from the left: the first pair gives one percent sign, the placeholder
    // gives 12, the last pair gives another sign. The value of LOOP is copied without being
    // expanded again. The string with embedded zeros needs its explicit length of 10 to get past
    // the first one; the zeros vanish from the text and from inside the name.
    const Case cases[] = {
        {"Defect %DNUM% is %XYZW%", "Defect 12 is %XYZW%"},
        {"100%% done", "100% done"},
        {"%dnum%", "12"},
        {"%Dnum% and %xyzw%", "12 and %xyzw%"},
        {"50% done", "50% done"},
        {"ends open %DNUM", "ends open %DNUM"},
        {"%" + name63 + "%", "LONG"},
        {"%" + name64 + "% then %DNUM%", "%" + name64 + "% then 12"},
        {"%" + name64 + "B and more, never closed", "%" + name64 + "B and more, never closed"},
        {"%LOOP%", "%DNUM%"},
        {"%DAT%", "%DAT%"},
        {"%%%DNUM%%%", "%12%"},
        {std::string("a\0b%DN\0UM%", 10), "ab12"},
        {"caf\xC3\xA9 %d\xC3\xA9num%", "caf\xC3\xA9 %d\xC3\xA9num%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StubRecord record;
        CTemplateExpander expander;
        EXPECT_EQ(Expand(expander, &record, c.text), c.expected);
    }
}

TEST_F(TemplateExpanderTest, AsksTheRecordInCapitalsAndNeverForAnOverlongName) {
    StubRecord record;
    CTemplateExpander expander;
    // The percent sign that closes the overlong name is used up with it. If it opened a new
    // placeholder, the blank before "%XyZw%" would be taken for a name and XYZW would not be asked
    // for.
    Expand(expander, &record, "%dnum% %" + std::string(64, 'x') + "% %XyZw%");
    EXPECT_EQ(record.asked, (std::vector<std::string>{"DNUM", "XYZW"}));
}

TEST_F(TemplateExpanderTest, WithoutARecordOnlyTheExpanderResolves) {
    CTemplateExpander expander;
    EXPECT_EQ(Expand(expander, nullptr, "Defect %DNUM%"), "Defect %DNUM%");
}

TEST_F(TemplateExpanderTest, ReadsOnlyTheGivenLength) {
    StubRecord record;
    CTemplateExpander expander;
    EXPECT_EQ(expander.ExpandTemplate(&record, "abc%DNUM%", 3), CTemplateExpander::kDone);
    EXPECT_EQ(Text(expander), "abc");
    // A null text counts as empty whatever length comes with it, and the "abc" of the expansion
    // before is gone.
    EXPECT_EQ(expander.ExpandTemplate(&record, nullptr, 10), CTemplateExpander::kDone);
    EXPECT_EQ(Text(expander), "");
}

// An expander's own codes come before the record's.
class OwnCodeExpander : public CTemplateExpander {
public:
    using CTemplateExpander::CTemplateExpander;
    int16_t ResolveDateCode(const std::string& name, CCountedString& out) override {
        // Other names still go to the inherited resolver. The 99 differs from the stub's 12, so
        // the text shows who answered.
        if (name != "DNUM") return CTemplateExpander::ResolveDateCode(name, out);
        out.SetText("99");
        return 1;
    }
};

TEST_F(TemplateExpanderTest, TheExpandersOwnResolverIsAskedFirst) {
    StubRecord record;
    OwnCodeExpander expander;
    EXPECT_EQ(Expand(expander, &record, "%DNUM%"), "99");
    EXPECT_TRUE(record.asked.empty());
}

TEST_F(TemplateExpanderTest, DateCodesGiveTheLocalDate) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // DATLONG is accepted like DATL, while DAT and DATE match no code; the stub doesn't know them
    // either, so they stay as written.
    const Case cases[] = {
        {"%DATS%", "03/04/01"},
        {"%dats%", "03/04/01"},
        {"%DATL%", "Mar 04, 2001"},
        {"%DATLONG%", "Mar 04, 2001"},
        {"%DAT%", "%DAT%"},
        {"%DATE%", "%DATE%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StubRecord record;
        CTemplateExpander expander(clock_);
        EXPECT_EQ(Expand(expander, &record, c.text), c.expected);
    }
}

TEST_F(TemplateExpanderTest, ResolveDateCodeAnswersOnlyForItsCodes) {
    CTemplateExpander expander(clock_);
    // The starting text shows that an answer of 0 leaves out untouched.
    CCountedString out("kept");
    EXPECT_EQ(expander.ResolveDateCode("DAT", out), 0);
    EXPECT_EQ(expander.ResolveDateCode("DNUM", out), 0);
    EXPECT_STREQ(out.GetText(), "kept");
    EXPECT_NE(expander.ResolveDateCode("DATS", out), 0);
    EXPECT_STREQ(out.GetText(), "03/04/01");
}

TEST_F(TemplateExpanderTest, GrowsInBlocksAndKeepsASpareByte) {
    struct Case {
        size_t characters;
        uint32_t capacityBefore;  // after the expansion
        uint32_t capacityAfter;   // after the terminator
    };
    // The capacity is a multiple of 512 with room for one byte beyond the text. 511 characters
    // need 512 bytes and fit one block; the terminator makes 512 characters, which need 513 and so
    // a second block. In the same way 1023 fit two blocks and their terminator asks for a third.
    const Case cases[] = {
        {0, 512, 512},
        {510, 512, 512},
        {511, 512, 1024},
        {600, 1024, 1024},
        {1023, 1024, 1536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        CTemplateExpander expander;
        const std::string text(c.characters, 'a');
        ASSERT_EQ(expander.ExpandTemplate(nullptr, text.data(), uint32_t(text.size())),
                  CTemplateExpander::kDone);
        EXPECT_EQ(expander.GetCapacity(), c.capacityBefore);
        ASSERT_EQ(expander.AppendChar(0), CTemplateExpander::kDone);
        EXPECT_EQ(expander.GetCapacity(), c.capacityAfter);
        EXPECT_EQ(expander.GetLength(), c.characters + 1);
        EXPECT_EQ(std::string(expander.GetBuffer()), text);
    }
}

TEST_F(TemplateExpanderTest, ALongValueGrowsTheBufferInOneStep) {
    StubRecord record;
    CTemplateExpander expander;
    // 1 + 1000 + 1 characters and the spare byte make 1003, which two blocks hold.
    ASSERT_EQ(expander.ExpandTemplate(&record, "x%BIG%y", 7), CTemplateExpander::kDone);
    EXPECT_EQ(expander.GetLength(), 1002u);
    EXPECT_EQ(expander.GetCapacity(), 1024u);
    EXPECT_EQ(Text(expander), "x" + std::string(1000, 'v') + "y");
}

TEST_F(TemplateExpanderTest, WithoutABufferNothingIsWritten) {
    CTemplateExpander expander;
    EXPECT_EQ(expander.AppendChar('a'), CTemplateExpander::kNoBuffer);
    EXPECT_EQ(expander.AppendText("abc"), CTemplateExpander::kNoBuffer);
    EXPECT_EQ(expander.ReplaceText("a", "b"), CTemplateExpander::kNoBuffer);
    EXPECT_EQ(expander.DetachBuffer(), nullptr);
    EXPECT_EQ(expander.GetCapacity(), 0u);
    char c;
    EXPECT_FALSE(expander.NextSourceChar(c));
}

TEST_F(TemplateExpanderTest, DetachHandsTheBufferOverAndForgetsIt) {
    CTemplateExpander expander;
    ASSERT_EQ(expander.ExpandTemplate(nullptr, "text", 4), CTemplateExpander::kDone);
    EXPECT_EQ(expander.AppendText(nullptr), CTemplateExpander::kDone);
    EXPECT_EQ(expander.AppendText(""), CTemplateExpander::kDone);
    EXPECT_EQ(expander.AppendText(" more"), CTemplateExpander::kDone);
    expander.AppendChar(0);
    CTemplateExpander::Buffer buffer = expander.DetachBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer.get(), "text more");
    EXPECT_EQ(expander.GetBuffer(), nullptr);
    EXPECT_EQ(expander.GetLength(), 0u);
    EXPECT_EQ(expander.AppendChar('a'), CTemplateExpander::kNoBuffer);

    // A new expansion starts a new buffer; the one handed out is the caller's.
    ASSERT_EQ(expander.ExpandTemplate(nullptr, "again", 5), CTemplateExpander::kDone);
    EXPECT_EQ(Text(expander), "again");
    EXPECT_STREQ(buffer.get(), "text more");
}

TEST_F(TemplateExpanderTest, AnotherExpansionReplacesTheBuffer) {
    StubRecord record;
    CTemplateExpander expander;
    ASSERT_EQ(expander.ExpandTemplate(&record, "%BIG%", 5), CTemplateExpander::kDone);
    // The longer text had needed two blocks; a capacity of 512 shows that the second expansion
    // doesn't keep them.
    ASSERT_EQ(expander.ExpandTemplate(&record, "%DNUM%", 6), CTemplateExpander::kDone);
    EXPECT_EQ(Text(expander), "12");
    EXPECT_EQ(expander.GetCapacity(), 512u);
}

TEST_F(TemplateExpanderTest, ReplaceTextReplacesTheFirstOccurrence) {
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"Dear NAME, NAME", "NAME", "Ann Smith", "Dear Ann Smith, NAME"},
        {"a long word here", "long ", "", "a word here"},
        {"abc", "abc", nullptr, ""},
        {"abc", "missing", "x", "abc"},
        {"abc", "", "x", "abc"},
        {"abc", nullptr, "x", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The terminator counts as part of the text and must move with what follows the replaced
        // part. In the first case 15 characters become 20, or 16 become 21 with the terminator.
        for (bool terminated : {false, true}) {
            SCOPED_TRACE(terminated);
            CTemplateExpander expander;
            ASSERT_EQ(expander.ExpandTemplate(nullptr, c.text, uint32_t(std::strlen(c.text))),
                      CTemplateExpander::kDone);
            if (terminated) expander.AppendChar(0);
            EXPECT_EQ(expander.ReplaceText(c.find, c.replacement), CTemplateExpander::kDone);
            std::string expected = c.expected;
            if (terminated) expected.push_back('\0');
            EXPECT_EQ(Text(expander), expected);
            EXPECT_EQ(expander.GetCapacity(), 512u);
        }
    }
}

TEST_F(TemplateExpanderTest, ReplaceTextOfAMissingTextChangesNothing) {
    CTemplateExpander expander;
    const std::string text(511, 'a');  // full: the buffer's spare byte is all that is left
    ASSERT_EQ(expander.ExpandTemplate(nullptr, text.data(), 511), CTemplateExpander::kDone);
    // Growing before the search would raise the capacity to 1024 although there is nothing to
    // replace.
    EXPECT_EQ(expander.ReplaceText("b", "c"), CTemplateExpander::kDone);
    EXPECT_EQ(expander.GetLength(), 511u);
    EXPECT_EQ(expander.GetCapacity(), 512u);
    EXPECT_EQ(Text(expander), text);
}

TEST_F(TemplateExpanderTest, ReplaceTextGrowsTheBufferWhenTheTextCrossesABlock) {
    CTemplateExpander expander;
    // 240 + 2 + 258 characters and the terminator make 501. Replacing 2 by 30 gives 529, which no
    // longer fits 512, so the text on both sides has to survive the move to a larger buffer.
    const std::string text = std::string(240, 'a') + "XY" + std::string(258, 'b');
    ASSERT_EQ(expander.ExpandTemplate(nullptr, text.data(), uint32_t(text.size())),
              CTemplateExpander::kDone);
    expander.AppendChar(0);
    const std::string replacement(30, 'r');
    EXPECT_EQ(expander.ReplaceText("XY", replacement.c_str()), CTemplateExpander::kDone);
    EXPECT_EQ(expander.GetCapacity(), 1024u);
    EXPECT_EQ(expander.GetLength(), 529u);
    EXPECT_EQ(std::string(expander.GetBuffer()),
              std::string(240, 'a') + replacement + std::string(258, 'b'));
}

}  // namespace
