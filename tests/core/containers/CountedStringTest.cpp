/*
 * Exercises CCountedString as a value and as a record in a stream. The string keeps a length
 * beside its text, so it can hold inner NUL characters, and it tells having no text (a null
 * pointer) from having an empty one. Its stream form is a two-byte length, high byte first,
 * followed by the characters; Read8 takes an older layout with a one-byte length. Memory files
 * supply and collect the bytes, WatchedFile records how much a read asks for, and TempDir holds
 * real files for loading.
 */
#include "core/containers/CountedString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/FileStream.h"
#include "core/containers/ValueStream.h"
#include "support/TempDir.h"
#include "support/WatchedFile.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Contents(const CMemoryFile& file) {
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// Builds the copy from the stored length, so inner NULs survive, and shows a null text as "<null>"
// so that it cannot pass for an empty one.
std::string Text(const CCountedString& s) {
    return s.GetText() ? std::string(s.GetText(), static_cast<size_t>(s.GetLength())) : "<null>";
}

TEST(CountedStringTest, NullAndEmptyTexts) {
    CCountedString none;
    EXPECT_EQ(none.GetText(), nullptr);
    // The constructor turns "" into no text at all, whereas SetText("") and SetFromCString below
    // keep a non-null empty text. Only Clear brings the null back.
    CCountedString fromEmpty("");
    EXPECT_EQ(fromEmpty.GetText(), nullptr);

    CCountedString s("abc");
    s.SetText("");
    ASSERT_NE(s.GetText(), nullptr);
    EXPECT_EQ(s.GetLength(), 0);
    s.SetFromCString(std::string());
    ASSERT_NE(s.GetText(), nullptr);
    s.Clear();
    EXPECT_EQ(s.GetText(), nullptr);
    EXPECT_EQ(s.GetLength(), 0);
}

TEST(CountedStringTest, EmptyStringWritesTwoZerosAndReadsBackNonNull) {
    CMemoryFile file;
    // The stream holds no sign of null against empty: both are length 0, so a null string comes
    // back as an empty one.
    CCountedString().Write(&file);
    EXPECT_EQ(Contents(file), (Bytes{0x00, 0x00}));

    file.SeekToBegin();
    CCountedString back("previous");
    back.Read(&file);
    ASSERT_NE(back.GetText(), nullptr);
    EXPECT_EQ(back.GetLength(), 0);
    EXPECT_STREQ(back.GetText(), "");
}

TEST(CountedStringTest, WritesAtMost32767Characters) {
    std::string text(40000, 'a');
    // Index 32766 is the last of the 32767 characters that fit and index 32767 the first to be
    // cut, so the marks 'L' and 'C' expose a limit that is off by one.
    text[32766] = 'L';
    text[32767] = 'C';
    CCountedString s;
    s.SetText(text.c_str());
    EXPECT_EQ(s.GetLength(), 40000);

    CMemoryFile file;
    s.Write(&file);
    Bytes bytes = Contents(file);
    ASSERT_EQ(bytes.size(), 2u + 32767u);
    // 0x7F then 0xFF is 32767 with the high byte first. Only the written form is limited; the
    // string in memory keeps its 40000 characters.
    EXPECT_EQ(bytes[0], 0x7F);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes.back(), 'L');

    file.SeekToBegin();
    CCountedString back;
    back.Read(&file);
    EXPECT_EQ(back.GetLength(), 32767);
    EXPECT_EQ(Text(back), text.substr(0, 32767));
}

TEST(CountedStringTest, ReadTurnsNulIntoSpaceAndRead8KeepsIt) {
    const unsigned char sixteen[] = {0x00, 0x03, 'a', 0, 'b'};
    CMemoryFile file(sixteen, sizeof sixteen);
    CCountedString s;
    s.Read(&file);
    EXPECT_EQ(Text(s), "a b");

    const unsigned char eight[] = {0x03, 'a', 0, 'b'};
    CMemoryFile old(eight, sizeof eight);
    s.Read8(&old);
    EXPECT_EQ(Text(s), std::string("a\0b", 3));
    // One length byte plus three characters: Read8 must consume exactly its record, or whatever
    // follows in the stream would be read from the wrong place.
    EXPECT_EQ(old.GetPosition(), 4u);
}

// The view counts by the length, not the terminator: an inner NUL is kept, and no text and an
// empty one both show empty.
TEST(CountedStringTest, ViewIsTheCountedCharacters) {
    EXPECT_EQ(CCountedString().View(), "");
    CCountedString s("abc");
    EXPECT_EQ(s.View(), "abc");
    s.Append("de");
    EXPECT_EQ(s.View(), "abcde");
    const unsigned char eight[] = {0x03, 'a', 0, 'b'};
    CMemoryFile old(eight, sizeof eight);
    s.Read8(&old);
    EXPECT_EQ(s.View(), std::string_view("a\0b", 3));
    s.SetText("");
    EXPECT_NE(s.GetText(), nullptr);
    EXPECT_EQ(s.View(), "");
}

// A length no writer stores is a damaged stream: it fails without allocating or reading by it,
// and leaves an empty string, not a null one.
TEST(CountedStringTest, LengthsFrom0x8000FailWithoutALargeRead) {
    for (unsigned char high : {0x80, 0xFF}) {
        SCOPED_TRACE(high);
        // Builds the lengths 0x8000 and 0xFFFF, the two ends of the refused range, with three
        // characters behind them that must stay unread.
        WatchedFile file(Bytes{high, static_cast<unsigned char>(high == 0x80 ? 0x00 : 0xFF), 'a', 'b', 'c'});
        CCountedString s("old");
        EXPECT_THROW(s.Read(&file), CFileException);
        ASSERT_NE(s.GetText(), nullptr);
        EXPECT_EQ(s.GetLength(), 0);
        // The only read allowed is the length itself. The position of 2 below confirms that
        // reading stopped there.
        EXPECT_LE(file.largestRead, 2u);
        EXPECT_EQ(file.GetPosition(), 2u);
    }
}

TEST(CountedStringTest, CharactersMissingAtTheEndShortenTheString) {
    const unsigned char data[] = {0x00, 0x10, 'x', 'y'};
    CMemoryFile file(data, sizeof data);
    CCountedString s;
    // The length announces 16 characters and two are there. Unlike a length out of range this does
    // not throw; the string takes what came and its length is set to match.
    s.Read(&file);
    EXPECT_EQ(Text(s), "xy");
    EXPECT_EQ(s.GetLength(), 2);
}

TEST(CountedStringTest, NullFileDoesNothing) {
    CCountedString s("keep");
    s.Read(nullptr);
    s.Read8(nullptr);
    s.Write(nullptr);
    EXPECT_EQ(Text(s), "keep");
}

TEST(CountedStringTest, WriteFailureReachesTheCaller) {
    const unsigned char block[8] = {};
    // A memory file laid over a const block cannot be written, which makes Write fail without
    // needing a real disk error.
    CMemoryFile readOnly(block, sizeof block);
    EXPECT_THROW(CCountedString("abc").Write(&readOnly), CFileException);
}

TEST(CountedStringTest, AppendAndPrepend) {
    CCountedString s;
    s += "abc";
    s.Append("");
    s.Append(nullptr);
    EXPECT_EQ(Text(s), "abc");
    s.AppendString(CCountedString("de"));
    s.AppendString(CCountedString());
    EXPECT_EQ(Text(s), "abcde");
    s.Prepend(CCountedString(">"));
    EXPECT_EQ(Text(s), ">abcde");
    // Source and target are the same object, so the text must not be lost or overwritten while the
    // string grows. The length goes from 6 to 12, and Prepend below doubles it to 24.
    s.AppendString(s);
    EXPECT_EQ(Text(s), ">abcde>abcde");
    s.Prepend(s);
    EXPECT_EQ(s.GetLength(), 24);

    CCountedString appendedToNone;
    appendedToNone.AppendString(CCountedString("x"));
    EXPECT_EQ(Text(appendedToNone), "x");
}

TEST(CountedStringTest, AssignAndCompare) {
    CCountedString a("text");
    CCountedString b;
    b.Assign(&a);
    EXPECT_TRUE(b.IsEqual(&a));
    // Assigning a string to itself must keep the text: clearing the target first would also clear
    // the source.
    b.Assign(&b);
    EXPECT_EQ(Text(b), "text");
    b.Assign(nullptr);
    EXPECT_EQ(b.GetText(), nullptr);

    CCountedString c;
    c = a;
    EXPECT_EQ(Text(c), "text");
    CCountedString d(a);
    EXPECT_EQ(Text(d), "text");

    CCountedString emptyText;
    emptyText.SetText("");
    CCountedString noText;
    // Equality looks at the characters, so an empty text equals a missing one. A null argument, by
    // contrast, equals nothing here, and letter case counts.
    EXPECT_TRUE(emptyText.IsEqual(&noText));
    EXPECT_FALSE(a.IsEqual(nullptr));
    EXPECT_FALSE(a.IsEqual(&noText));
    CCountedString other("texT");
    EXPECT_FALSE(a.IsEqual(&other));
}

TEST(CountedStringTest, TrimSpaces) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {{"   ", ""}, {"  x ", "x"}, {"a b", "a b"}, {" lead", "lead"}};
    for (const Case& c : cases) {
        CCountedString s;
        s.SetText(c.text);
        // Only the ends are trimmed and inner spaces stay. A string of nothing but spaces becomes
        // empty, not null, while one without text stays null.
        s.TrimSpaces();
        EXPECT_EQ(Text(s), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(s.GetLength(), static_cast<int32_t>(std::strlen(c.expected)));
    }
    CCountedString none;
    none.TrimSpaces();
    EXPECT_EQ(none.GetText(), nullptr);
}

TEST(CountedStringTest, LoadFileReadsAnyFileWhole) {
    TempDir dir;
    std::string path = dir.File("big.txt");
    // The size is beyond what a 16-bit length can hold, so LoadFile cannot be bound by the limit
    // of the stream form. The NUL at index 1 would cut a load that stopped at a terminator.
    std::string content(70000, 'q');
    content[1] = '\0';
    content.back() = 'E';
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before LoadFile opens it.
    std::ofstream(path, std::ios::binary) << content;

    CCountedString s;
    EXPECT_TRUE(s.LoadFile(path));
    EXPECT_EQ(s.GetLength(), 70000);
    EXPECT_EQ(Text(s), content);
    EXPECT_EQ(s.GetText()[70000], '\0');
}

TEST(CountedStringTest, LoadFileOfAMissingFileAnswersFalse) {
    TempDir dir;
    CCountedString s("old");
    EXPECT_FALSE(s.LoadFile(dir.File("absent.txt")));
    // A failed load drops the previous text instead of leaving "old" in place, so callers must
    // rely on the returned value and not on the contents.
    EXPECT_EQ(s.GetText(), nullptr);
    EXPECT_FALSE(s.LoadFile(dir.Path()));  // a folder cannot be read as a file
}

}  // namespace
