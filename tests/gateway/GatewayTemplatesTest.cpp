// The page buffer, the template files and the entity conversion of the gateway.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/PageTemplate.h"
#include "tests/support/TempDir.h"

namespace {

// Loads the text into a fresh page, runs one ReplaceAll over it and hands back the detached
// buffer. The return code goes out through `result` when the caller passes a pointer. A failed
// load is recorded but does not stop the helper.
std::string Filled(const std::string& text, const std::string& search, const std::string& replacement,
                   int* result = nullptr) {
    CPageTemplate page;
    EXPECT_EQ(page.LoadText(text), CPageTemplate::kDone);
    const int code = page.ReplaceAll(search, replacement);
    if (result != nullptr) *result = code;
    return page.DetachBuffer();
}

// ReplaceText fills one occurrence per call. The first call uses up the single placeholder, so the
// same search then reports kNotFound and leaves the text alone.
TEST(GatewayTemplatesTest, PlaceholdersMatchWithoutCase) {
    CPageTemplate page;
    page.LoadText(std::string_view("<a href=\"x?cookie=%COOK%\">"));
    EXPECT_EQ(page.ReplaceText("%cook%", "0030ed76"), CPageTemplate::kDone);
    EXPECT_STREQ(page.GetText(), "<a href=\"x?cookie=0030ed76\">");
    EXPECT_EQ(page.ReplaceText("%cook%", "x"), CPageTemplate::kNotFound);
}

// Loading turns "%25" into "%", so "/%25CGIB%25?x" is held as "/%CGIB%?x" before the search runs.
// The slash in front of the placeholder stays, which is why the expected link starts with two
// slashes.
TEST(GatewayTemplatesTest, EscapedPercentSignsBecomePlaceholdersOnLoad) {
    EXPECT_EQ(Filled("<a href=\"/%25CGIB%25?x\">", "%CGIB%", "/cgi-bin/kncgi"),
              "<a href=\"//cgi-bin/kncgi?x\">");
    // Only one level: "%2525" is a literal "%25" after loading.
    EXPECT_EQ(Filled("a%2525b", "%X%", "y"), "a%25b");
    // The constructor that takes text converts in the same way as LoadText.
    CPageTemplate fromText("100%25");
    EXPECT_STREQ(fromText.GetText(), "100%");
}

TEST(GatewayTemplatesTest, ReplaceAllMovesTheRestOfTheText) {
    struct Case {
        const char* text;
        const char* replacement;
        const char* expected;
    };
    // The replacements are longer than the four-character placeholder, shorter, and empty, so the
    // tail has to move both ways. The later rows put the placeholder at the very end or make it
    // the whole text, where no tail is left to move.
    const std::vector<Case> cases = {
        {"a%XX%b%XX%c", "longer text", "alonger textblonger textc"},
        {"a%XX%b%XX%c", "s", "asbsc"},
        {"a%XX%b%XX%c", "", "abc"},
        {"head %XX%", "tail", "head tail"},
        {"head %xx%", "", "head "},
        {"%XX%", "only", "only"},
    };
    for (const Case& c : cases) {
        int result = -1;
        EXPECT_EQ(Filled(c.text, "%XX%", c.replacement, &result), c.expected) << c.text;
        EXPECT_EQ(result, CPageTemplate::kDone) << c.text;
    }
}

TEST(GatewayTemplatesTest, InsertedTextIsNeverReplacedAgain) {
    int result = -1;
    // A value holding its own placeholder ends, and stays as it was inserted.
    EXPECT_EQ(Filled("[%NAME%][%name%]", "%NAME%", "<%name%>", &result), "[<%name%>][<%name%>]");
    // The code is kDone although the result still contains text that matches the search: the scan
    // goes on behind each inserted value.
    EXPECT_EQ(result, CPageTemplate::kDone);
    // A value holding another placeholder keeps it too, when that one is filled later.
    CPageTemplate page;
    // The order of the calls matters here: %EMSG% is filled first, so the one brought in by the
    // second call stays visible.
    page.LoadText(std::string_view("%EMSG%|%BUTN%"));
    page.ReplaceAll("%EMSG%", "x");
    page.ReplaceAll("%BUTN%", "%EMSG%");
    EXPECT_STREQ(page.GetText(), "x|%EMSG%");
}

// An empty search matches nothing and counts as not found, with the text unchanged. A page that
// was never loaded answers kNoBuffer instead, so callers can tell the two apart.
TEST(GatewayTemplatesTest, EmptySearchAndMissingBufferAreReported) {
    int result = -1;
    EXPECT_EQ(Filled("text", "", "x", &result), "text");
    EXPECT_EQ(result, CPageTemplate::kNotFound);
    Filled("text", "%NONE%", "x", &result);
    EXPECT_EQ(result, CPageTemplate::kNotFound);

    CPageTemplate empty;
    EXPECT_EQ(empty.ReplaceText("%A%", "b"), CPageTemplate::kNoBuffer);
    EXPECT_EQ(empty.ReplaceAll("%A%", "b"), CPageTemplate::kNoBuffer);
    EXPECT_EQ(empty.AppendChar('x'), CPageTemplate::kNoBuffer);
    CPageTemplate null(nullptr);
    EXPECT_FALSE(null.HasBuffer());
}

TEST(GatewayTemplatesTest, BufferGrowsInSteps) {
    CPageTemplate page;
    page.LoadText(std::string(512, 'a'));
    EXPECT_EQ(page.Capacity(), 512u);  // an exact multiple stays
    EXPECT_EQ(page.AppendChar('b'), CPageTemplate::kDone);
    EXPECT_EQ(page.Capacity(), 1024u);
    // Loading again sizes the buffer for the new text: 13 characters need one step, so the
    // capacity drops from 1024 to 512.
    page.LoadText(std::string(10, 'a') + "%X%");
    EXPECT_EQ(page.Capacity(), 512u);
    // 13 characters less the 3 of the placeholder plus 600 make 610. The capacity must be a
    // multiple of 512 above that, so at least 1024.
    page.ReplaceAll("%X%", std::string(600, 'c'));
    EXPECT_EQ(page.Length(), 610u);
    EXPECT_EQ(page.Capacity() % 512, 0u);
    EXPECT_GT(page.Capacity(), 610u);
    const std::string text = page.DetachBuffer();
    EXPECT_EQ(text.size(), 610u);
    EXPECT_FALSE(page.HasBuffer());
    EXPECT_EQ(page.Length(), 0u);
}

// CR and CR LF both become one "&#10;", while a lone LF stays. Single high bytes become numeric
// entities, with \x80 giving 8364, but well-formed UTF-8 sequences pass through untouched.
TEST(GatewayTemplatesTest, EncodeTable) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"<>\"'&%", "&lt;&gt;&quot;&#39;&amp;&#37;"},
        {"a\rb", "a&#10;b"},
        {"a\r\nb", "a&#10;b"},
        {"a\nb", "a\nb"},
        {"&lt;", "&amp;lt;"},
        {"%COOK%", "&#37;COOK&#37;"},
        {"caf\xE9", "caf&#233;"},
        {"\x80\x81 x", "&#8364;&#129; x"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The conversion rewrites its argument, so it works on a copy of the constant case.
        std::string text = c.text;
        EXPECT_TRUE(EncodeEntities(text));
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

// Decoding makes one pass: "&amp;lt;" gives "&lt;" and not "<". Entities it does not handle, such
// as "&#233;", and a bare "&" stay as written.
TEST(GatewayTemplatesTest, DecodeTable) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"&lt;&gt;&quot;&#39;&amp;&#37;", "<>\"'&%"},
        {"a&#10;b", "a\rb"},
        {"&amp;lt;", "&lt;"},
        {"&amp;amp;", "&amp;"},
        {"&lt;not set&gt;", "<not set>"},
        {"&#233; & &unknown;", "&#233; & &unknown;"},
        {"tail &", "tail &"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_TRUE(DecodeEntities(text));
        EXPECT_EQ(text, c.expected) << c.text;
    }
    // Encoding and decoding give back the text (a CR LF pair comes back as the stored CR).
    std::string text = "a<b> \"c\" 'd' & 50% \r e";
    const std::string original = text;
    EncodeEntities(text);
    DecodeEntities(text);
    EXPECT_EQ(text, original);
}

TEST(GatewayTemplatesTest, ReplaceAllInPlaceIsCaseSensitiveAndDoesNotRescan) {
    std::string text = "aXbxcX";
    // The lower-case x stays, and each inserted "XX" is skipped, since scanning it again would
    // find X without end.
    EXPECT_TRUE(ReplaceAllInPlace(text, "X", "XX"));
    EXPECT_EQ(text, "aXXbxcXX");
    EXPECT_TRUE(ReplaceAllInPlace(text, "", "y"));
    EXPECT_EQ(text, "aXXbxcXX");
}

// A folder and a missing file both count as absent for FileExists and ReadWholeFile, whereas the
// CRawFile constructor reports a missing file by throwing an int.
TEST(GatewayTemplatesTest, FilesAreOnlyPlainFiles) {
    TempDir dir;
    std::string text;
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_FALSE(ReadWholeFile(dir.Path(), text));
    EXPECT_FALSE(FileExists(dir.File("missing.htm")));
    EXPECT_FALSE(ReadWholeFile(dir.File("missing.htm"), text));
    EXPECT_THROW(CRawFile(dir.File("missing.htm"), CRawFile::kReadOnly), int);

    // The zero byte in the middle shows that the length comes from the file and not from a
    // terminator.
    WriteFileBytes(dir.File("page.htm"), {'a', 0, 'b'});
    EXPECT_TRUE(FileExists(dir.File("page.htm")));
    ASSERT_TRUE(ReadWholeFile(dir.File("page.htm"), text));
    EXPECT_EQ(text, std::string("a\0b", 3));
    CRawFile file(dir.File("page.htm"), CRawFile::kReadOnly);
    EXPECT_EQ(file.GetLength(), 3u);
    char buffer[8];
    EXPECT_EQ(file.Read(buffer, 2), 2);
    EXPECT_EQ(file.GetLength(), 3u);  // the position stays
    // Two of the three bytes are already read, so a request for eight returns the one that
    // remains. After Close, reads and the length give 0 rather than an error.
    EXPECT_EQ(file.Read(buffer, 8), 1);
    file.Close();
    EXPECT_EQ(file.Read(buffer, 8), 0);
    EXPECT_EQ(file.GetLength(), 0u);
}

}  // namespace
