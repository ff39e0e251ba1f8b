// The line reader, the field splitter and the line index of delimited text files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextFiles.h"

namespace {

using Lines = std::vector<std::string>;

// Writes small texts to temporary files and compares what the reader, the splitter and the index
// make of them. The reader's lines are the splitter's input: quotes are still in them, and a line
// end inside quotes has already become one CR. The splitter then takes the quotes off. The index
// works on the file itself, so its offsets count bytes that the read lines no longer hold, such as
// a byte-order mark or the LF of a quoted CR LF.
TEST(DelimitedReadTest, LinesAndFieldsOfSmallFiles) {
    struct Case {
        const char* what;
        std::string file;
        bool mapVerticalTab;
        Lines lines;
    };
    // Outside quotes CR, LF and CR LF each end a line, and a last line needs no end. A mapped VT
    // turns into a CR within its line and does not split it.
    const std::vector<Case> cases = {
        {"a quoted delimiter stays in its field", "a,\"b,c\",d\r\n", false, {"a,\"b,c\",d"}},
        {"a quoted CR LF is stored as one CR", "a,\"x\r\ny\"\r\nz\r\n", false, {"a,\"x\ry\"", "z"}},
        {"a quoted lone LF is one CR too", "\"x\ny\"\n", false, {"\"x\ry\""}},
        {"LF-only file", "one\ntwo\nthree\n", false, {"one", "two", "three"}},
        {"CR-only file", "one\rtwo\rthree\r", false, {"one", "two", "three"}},
        {"CR LF file", "one\r\ntwo\r\nthree\r\n", false, {"one", "two", "three"}},
        {"a last line without line end", "one\r\ntwo", false, {"one", "two"}},
        {"an empty line stays a line", "one\r\n\r\ntwo\r\n", false, {"one", "", "two"}},
        {"VT mapped to CR", "a\vb\r\n", true, {"a\rb"}},
        {"VT kept", "a\vb\r\n", false, {"a\vb"}},
        {"a byte-order mark before the first line is no part of it, and text elsewhere",
         "\xEF\xBB\xBFone,x\r\n\xEF\xBB\xBFtwo\r\n",
         false,
         {"one,x", "\xEF\xBB\xBFtwo"}},
        {"a byte-order mark alone is no line", "\xEF\xBB\xBF", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        EXPECT_EQ(ReadAllLines(WriteTextFile(dir, "in.txt", c.file), true, c.mapVerticalTab), c.lines);
    }
}

TEST(DelimitedReadTest, TheThreeLineEndsGiveTheSameFields) {
    TempDir dir;
    // The quote opened at the end of the first piece closes in the second, so the line end joining
    // them belongs to a field. Three pieces therefore make two records, of four and three fields.
    const std::string body[] = {"1,\"Crash, hard\",\"line one", "line two\",x", "2,Hang,y"};
    std::vector<std::vector<std::vector<std::string>>> seen;
    for (const char* end : {"\r", "\n", "\r\n"}) {
        const std::string text = body[0] + end + body[1] + end + body[2] + end;
        std::vector<std::vector<std::string>> fields;
        for (const std::string& line : ReadAllLines(WriteTextFile(dir, "f.csv", text))) {
            fields.push_back(FieldsOf(line, ','));
        }
        seen.push_back(fields);
    }
    const std::vector<std::vector<std::string>> expected = {
        {"1", "Crash, hard", "line one\rline two", "x"}, {"2", "Hang", "y"}};
    EXPECT_EQ(seen[0], expected);
    EXPECT_EQ(seen[1], expected);
    EXPECT_EQ(seen[2], expected);
}

TEST(DelimitedReadTest, SplittingAndQuotes) {
    // 200 tab-separated values give 128 fields, the last holding the other 73 with their tabs.
    std::string line;
    for (int i = 0; i < 200; ++i) line += (i ? "\t" : "") + std::to_string(i);
    const std::vector<std::string> fields = FieldsOf(line, '\t');
    // Fatal on a wrong count, because the lines below index fields 126 and 127.
    ASSERT_EQ(fields.size(), 128u);
    EXPECT_EQ(fields[126], "126");
    std::string rest;
    for (int i = 127; i < 200; ++i) rest += (i > 127 ? "\t" : "") + std::to_string(i);
    EXPECT_EQ(fields[127], rest);

    struct Case {
        const char* field;
        bool quotes;
        const char* taken;
    };
    // Quotes count only where they open the field, blanks before them aside: a""b stays as it is,
    // while "a""b" loses its outer pair and one of the doubled quotes. Blanks outside the quotes
    // are dropped, and a quote left open runs to the end of the line. With quotes off the text is
    // taken unchanged.
    const Case cases[] = {
        {"\"a\"\"b\"", true, "a\"b"},
        {"a\"\"b", true, "a\"\"b"},
        {"  \"padded\"  ", true, "padded"},
        {"\"a\"\"b\"", false, "\"a\"\"b\""},
        {"\"open", true, "open"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(FieldsOf(c.field, ',', c.quotes), std::vector<std::string>{c.taken});
    }
    CDelimitedLine split;
    split.Split("", 0, true);
    EXPECT_EQ(split.Count(), 1u);
    // Filled beforehand, so the empty result shows that NextField wrote the field and did not just
    // return true.
    std::string text = "x";
    EXPECT_TRUE(split.NextField(text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(split.NextField(text));
    // Goes back to the first field of the same split; no second Split is needed.
    split.Rewind();
    EXPECT_TRUE(split.NextField(text));
    split.Clear();
    EXPECT_EQ(split.Count(), 0u);
}

TEST(DelimitedReadTest, LongLines) {
    TempDir dir;
    // 40,000 bytes are one line, read whole; the whole-text field keeps 32,767 bytes, cut before
    // a character rather than inside it.
    std::string longField(32766, 'a');
    longField += "\xC3\xA9";  // é across bytes 32,767 and 32,768
    // Adds 7,232 bytes to the 32,768 so far, for a line of exactly 40,000.
    longField += std::string(40000 - longField.size(), 'b');
    const std::string big(2 * 1024 * 1024, 'z');
    const Lines lines = ReadAllLines(WriteTextFile(dir, "long.txt", longField + "\r\nnext\r\n" + big + "\r\nafter\r\n"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 40000u);
    EXPECT_EQ(CutWholeText(lines[0]).size(), 32766u);
    EXPECT_EQ(lines[1], "next");
    EXPECT_EQ(lines[2], "<too long>");  // the 2 MiB line goes whole, its rest no line of its own
    EXPECT_EQ(lines[3], "after");
}

TEST(DelimitedReadTest, IndexOffsets) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string file;
        std::vector<uint64_t> offsets;
    };
    // Offsets are file bytes. In the first case a CR LF takes 3 bytes, and the quoted line with
    // both its CR LF pairs takes 8, so d starts at 11. The index leaves out empty lines, which the
    // reader returns, so its count can be lower than the number of lines read.
    const std::vector<Case> cases = {
        {"CR LF with a quoted CR LF", "a\r\n\"b\r\nc\"\r\nd\r\n", {0, 3, 11}},
        {"empty lines are not indexed", "a\r\n\r\n\r\nb", {0, 7}},
        {"LF only", "a\nbb\nc\n", {0, 2, 5}},
        {"empty file", "", {}},
        {"a byte-order mark alone before a line end is no line", "\xEF\xBB\xBF\r\na\r\n", {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBufferedReader file = OpenText(WriteTextFile(dir, "i.txt", c.file));
        // Starts at a wrong value, so that the empty file proves the count is set to 0 and not
        // left alone.
        uint32_t count = 99;
        EXPECT_EQ(IndexDelimitedFile(file, '\r', count, true), c.offsets);
        EXPECT_EQ(count, c.offsets.size());
        std::string line;
        if (!c.offsets.empty()) {
            // The preview reads a line at its offset; reading goes on from the start afterwards.
            ReadDelimitedLineAt(file, c.offsets.back(), '\r', line, true);
            EXPECT_FALSE(line.empty());
        }
    }
}

// The reader looks at the file a buffer (64 KiB) at a time: a line end, a CR LF pair or a quoted
// CR LF split by the buffer's edge reads as it does anywhere else.
TEST(DelimitedReadTest, LinesAcrossTheReadBuffersEdge) {
    constexpr size_t kBuffer = 64 * 1024;
    TempDir dir;
    // The first line's length moves the rest of the text over the edge. At kBuffer - 5 the edge
    // falls between the quoted CR and LF, at kBuffer - 1 between the CR and LF that end the first
    // line, and at kBuffer that CR is the first byte of the second buffer.
    for (size_t before = kBuffer - 9; before <= kBuffer + 1; ++before) {
        SCOPED_TRACE(before);
        const std::string first(before, 'p');
        const std::string text = first + "\r\n\"q\r\nr\",s\r\nt";
        const std::string path = WriteTextFile(dir, "edge.txt", text);
        EXPECT_EQ(ReadAllLines(path), (Lines{first, "\"q\rr\",s", "t"}));
        CBufferedReader file = OpenText(path);
        uint32_t count = 0;
        // The first CR LF adds 2 bytes to before; the second line is 10 bytes in the file, its
        // quoted CR LF counted as two although the line read above holds one CR.
        EXPECT_EQ(IndexDelimitedFile(file, '\r', count, true),
                  (std::vector<uint64_t>{0, before + 2, before + 12}));
    }
}

}  // namespace
