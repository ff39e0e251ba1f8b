// Header texts outside ASCII: RFC 2047 encoded words read in the charsets mail programs use and
// written so that a reader gets the text back; RFC 2231 extended parameter values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "exchange/mail/EncodedWords.h"

namespace {

// Feeds header texts to the decoder and encoder of encoded words and to the decoder of extended
// parameter values, and compares the results as UTF-8. The tables and calls mix well-formed input
// with damaged input: a damaged word must come through unchanged, and a damaged extended value
// must be refused without touching the output. The last test goes the other way and reads back
// what EncodeWords wrote.
TEST(EncodedWordsTest, WordsDecodeInTheirCharsetAndAdjacentOnesJoin) {
    struct Case {
        const char* what;
        std::string text;
        std::string decoded;
    };
    std::string run, runDecoded;
    for (int i = 0; i < 1000; ++i) {
        // Each round is a 22-character word followed directly by a bare "=?", so the text grows to
        // 24,000 characters without a blank. The underscore stands for a space, which gives "Café
        // =?" each time.
        run += "=?UTF-8?Q?Caf=C3=A9_?==?";
        runDecoded += "Café =?";
    }
    // Blanks between two decoded words are dropped, while those next to plain text stay; a word
    // that cannot be decoded counts as text. Adjacent words have to be joined as bytes before the
    // charset is applied: "ww==" is C3 and "qQ==" is A9, and only together do they make é.
    const Case cases[] = {
        {"Q of UTF-8 over two words", "=?UTF-8?Q?Absturz_beim_?=\t =?UTF-8?Q?=C3=96ffnen?=", "Absturz beim Öffnen"},
        {"B of ISO-8859-1", "=?ISO-8859-1?B?SvxyZ2VuIE38bGxlcg==?=", "Jürgen Müller"},
        {"ISO-8859-15 has the euro sign", "=?iso-8859-15?q?5_=A4_=BD?=", "5 € œ"},
        {"Windows-1252 and ISO-8859-1 read alike", "=?windows-1252?Q?=80=92?= =?ISO-8859-1?Q?=80?=", "€’€"},
        {"a character split over two words", "=?UTF-8?B?ww==?= =?utf-8?b?qQ==?=", "é"},
        {"padding left out, lower-case hex, a language", "=?UTF-8*de?B?w7Y?= =?UTF-8?Q?=c3=bc?=", "öü"},
        {"text around words keeps its blanks", "Re:  =?UTF-8?Q?Caf=C3=A9?=  au lait", "Re:  Café  au lait"},
        {"a word against text", "Re:=?UTF-8?Q?x?=y", "Re:xy"},
        {"bytes outside words as Windows-1252", "Caf\xE9 =?UTF-8?Q?=C3=A9?=", "Café é"},
        {"an unknown charset stays", "=?KOI8-R?B?8NLJ18XU?= =?UTF-8?Q?x?=", "=?KOI8-R?B?8NLJ18XU?= x"},
        {"a bad Q escape stays", "=?UTF-8?Q?a=G1?=", "=?UTF-8?Q?a=G1?="},
        {"a bad Base64 stays", "=?UTF-8?B?w7*6?=", "=?UTF-8?B?w7*6?="},
        {"an unknown encoding stays", "=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"a word without its end stays", "=?UTF-8?Q?abc and more", "=?UTF-8?Q?abc and more"},
        {"a blank inside stays", "=?UTF-8?Q?a b?=", "=?UTF-8?Q?a b?="},
        {"a bad word between good ones keeps the blanks", "=?UTF-8?Q?a?= =?UTF-8?Q?=ZZ?= =?UTF-8?Q?b?=",
         "a =?UTF-8?Q?=ZZ?= b"},
        {"no words", "plain = text ?= =? x", "plain = text ?= =? x"},
        {"a long run without a blank, a bare \"=?\" after each word", run, runDecoded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeEncodedWords(c.text), c.decoded);
    }
}

TEST(EncodedWordsTest, ExtendedValues) {
    std::string text = "untouched";
    EXPECT_TRUE(DecodeExtendedValue("UTF-8''%C3%9Cbersicht%20M%C3%A4rz.txt", text));
    EXPECT_EQ(text, "Übersicht März.txt");
    EXPECT_TRUE(DecodeExtendedValue("iso-8859-1'de'%E4rger.txt", text));
    EXPECT_EQ(text, "ärger.txt");
    // The charset may be left out: ASCII, and bytes outside it read as those outside encoded words.
    EXPECT_TRUE(DecodeExtendedValue("''report%20final.pdf", text));
    EXPECT_EQ(text, "report final.pdf");
    // Without a charset, C3 9C is still read as UTF-8 and gives Ü. The lone E4 further down is not
    // valid UTF-8 and falls back to Windows-1252, giving ä.
    EXPECT_TRUE(DecodeExtendedValue("'en'%C3%9Cbersicht.pdf", text));
    EXPECT_EQ(text, "Übersicht.pdf");
    EXPECT_TRUE(DecodeExtendedValue("''%E4rger.txt", text));
    EXPECT_EQ(text, "ärger.txt");
    // Reset so that the check at the end shows that none of the three refusals wrote to text: a
    // bad escape, an unknown charset and a value without quotes.
    text = "untouched";
    EXPECT_FALSE(DecodeExtendedValue("UTF-8''%ZZ.txt", text));
    EXPECT_FALSE(DecodeExtendedValue("KOI8-R''%F0", text));
    EXPECT_FALSE(DecodeExtendedValue("plain.txt", text));
    EXPECT_EQ(text, "untouched");
}

TEST(EncodedWordsTest, WrittenWordsReadBackAndKeepCharactersWhole) {
    const std::string text = "日本語のテキストと Ümläute, sehr lang, über viele Wörter hinweg";
    const std::string words = EncodeWords(text, 10);
    EXPECT_EQ(DecodeEncodedWords(words), text);
    // Each word read alone gives whole characters: together they are the text.
    std::string wordByWord;
    size_t start = 0;
    while (start < words.size()) {
        // The last word has no blank after it: find then gives npos, min turns that into the end
        // of the text, and start moves past it to end the loop.
        const size_t blank = std::min(words.find(' ', start), words.size());
        const std::string word = words.substr(start, blank - start);
        // The 12 are "=?UTF-8?B?" and "?=".
        EXPECT_LE(word.size(), 12u + 16u) << word;  // at most 10 bytes: 16 Base64 characters
        wordByWord += DecodeEncodedWords(word);
        start = blank + 1;
    }
    EXPECT_EQ(wordByWord, text);
    // Five bytes fit into one word: 43 61 66 becomes Q2Fm, and C3 A9 becomes w6k=.
    EXPECT_EQ(EncodeWords("Café", 42), "=?UTF-8?B?Q2Fmw6k=?=");
}

}  // namespace
