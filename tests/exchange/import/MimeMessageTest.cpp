// The MIME codec over small CR LF messages: how a message is split into parts, what each part is
// called and how its data decodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/import/MimeMessage.h"
#include "support/TempDir.h"

namespace {

// The tests open a small mail file through one CMimeMessage, parse it, walk its parts by index
// from 0 and compare name, type, encoding and decoded bytes. Fixture files go through
// ParseFixture, which copies what it learns of each part into this struct, so the checks run after
// the message is closed. The last two tests drive the object directly, because there the result
// codes and the order of calls are the subject. An input must be closed before the next one is
// opened.
struct ParsedPart {
    std::string name;
    std::string type;
    int encoding = -1;
    int extracted = -99;
    std::string data;
};

// Opens, parses and extracts every part of a fixture.
class MimeMessageTest : public testing::Test {
protected:
    // Checks use EXPECT, since gtest's ASSERT macros cannot return from a function with a result.
    // The outcome of ExtractPart is stored rather than checked, because a part that is refused is
    // a valid result for some fixtures.
    std::vector<ParsedPart> ParseFixture(const std::string& fixture, int expectedParse = 0) {
        std::vector<ParsedPart> parts;
        EXPECT_EQ(message_.OpenInput(std::string(KORRIN_IMPORT_DATA) + "/" + fixture), 0);
        EXPECT_EQ(message_.IsRecognised(), 1);
        EXPECT_EQ(message_.Parse(), expectedParse);
        // A count of -1 skips the loop, and the empty result then stops the caller at its ASSERT
        // on the size, before it indexes a part.
        const int count = message_.GetPartCount();
        for (int i = 0; i < count; ++i) {
            ParsedPart part;
            EXPECT_EQ(message_.GetPartName(i, part.name), 0);
            EXPECT_EQ(message_.GetPartContentType(i, part.type), 0);
            part.encoding = message_.GetPartEncoding(i);
            // Each part gets a file of its own, so a part that writes nothing cannot show the
            // bytes of the one before it.
            const std::string out = dir_.File("part" + std::to_string(i));
            part.extracted = message_.ExtractPart(i, out);
            part.data = ReadWholeFile(out);
            parts.push_back(part);
        }
        EXPECT_EQ(message_.CloseInput(), 0);
        return parts;
    }

    TempDir dir_;
    CMimeMessage message_;
};

TEST_F(MimeMessageTest, ALowerCaseMultipartWithAQuotedBoundaryGivesItsTwoParts) {
    auto parts = ParseFixture("mixed-lowercase.eml");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].type, "text/plain");
    EXPECT_EQ(parts[0].name, "");
    EXPECT_EQ(parts[0].data, "The program crashes.");
    EXPECT_EQ(parts[1].name, "log.txt");
    EXPECT_EQ(parts[1].encoding, kMimeBase64);
    EXPECT_EQ(parts[1].data, "log line");
}

TEST_F(MimeMessageTest, Base64GivesTheExactBytes) {
    auto parts = ParseFixture("base64.eml");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].data, "abcd");    // "=="
    EXPECT_EQ(parts[1].data, "abcde");   // "="
    // The literal is split after \xff because a hex escape would take the following A as another
    // digit. The length 6 is given because the bytes 00 FF 41 00 FF 41 hold zeros, where a plain C
    // string would end.
    EXPECT_EQ(parts[2].data, std::string("\0\xff" "A\0\xff" "A", 6));  // "!*" and blanks passed over
}

TEST_F(MimeMessageTest, QuotedPrintableJoinsSoftBreaksAndTakesEitherCase) {
    auto parts = ParseFixture("quoted-printable.eml");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].encoding, kMimeQuotedPrintable);
    EXPECT_EQ(parts[0].data, "a long line that is joined; 1+1=2 = \xC3\xA9 and =ZZ stays\r\n");
}

TEST_F(MimeMessageTest, ABinHexPartIsCountedAndNamedButNotExtracted) {
    auto parts = ParseFixture("binhex.eml");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].name, "Report.hqx");
    EXPECT_EQ(parts[1].encoding, kMimeBinHex40);
    EXPECT_EQ(parts[1].extracted, -1);
    EXPECT_EQ(parts[1].data, "");  // nothing written
}

TEST_F(MimeMessageTest, APartWithoutContentTypeIsPlainText) {
    auto parts = ParseFixture("no-content-type.eml");
    ASSERT_EQ(parts.size(), 1u);
    // The default type is compared with its capitals, while the declared types in the other tests
    // are lower case.
    EXPECT_EQ(parts[0].type, "Text/Plain");
    EXPECT_EQ(parts[0].data, "Just text.\r\n");
}

TEST_F(MimeMessageTest, AHeaderInAPartsDataChangesNothing) {
    auto parts = ParseFixture("text-holds-header.eml");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].type, "text/plain");
    EXPECT_EQ(parts[0].encoding, kMime7Bit);
    EXPECT_EQ(parts[0].name, "");
    EXPECT_EQ(parts[0].data,
              "I pasted this:\r\nContent-type: image/png; name=\"x.png\"\r\nContent-Transfer-Encoding: base64\r\n");
}

TEST_F(MimeMessageTest, ALineThatOnlyBeginsWithTheBoundaryDoesNotSplit) {
    auto parts = ParseFixture("boundary-prefix.eml");
    ASSERT_EQ(parts.size(), 2u);
    // The line --bx stays in the data along with the line breaks on both sides of it.
    EXPECT_EQ(parts[0].data, "first\r\n--bx\r\nstill first");
    EXPECT_EQ(parts[1].data, "second");
}

TEST_F(MimeMessageTest, AlternativeInsideMixedGivesBothTextsAndTheAttachment) {
    auto parts = ParseFixture("alternative-in-mixed.eml");
    // Only the leaves count: the inner multipart adds no entry of its own, and its two texts come
    // before the attachment in one flat list.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].type, "text/plain");
    EXPECT_EQ(parts[0].data, "Plain words.");
    EXPECT_EQ(parts[1].type, "text/html");
    EXPECT_EQ(parts[2].type, "image/png");
    EXPECT_EQ(parts[2].name, ".._.._etc_shot_.png");  // a display name, never a path
    // These eight bytes hold both a CR LF and a lone LF, so any translation of line ends while
    // decoding would show here.
    EXPECT_EQ(parts[2].data, "\x89PNG\r\n\x1a\n");
}

TEST_F(MimeMessageTest, ResultCodesWithoutInputAndBeyondTheParts) {
    std::string text;
    EXPECT_EQ(message_.GetPartCount(), -1);
    EXPECT_EQ(message_.GetPartName(0, text), -1);
    EXPECT_EQ(message_.GetPartEncoding(0), -1);
    EXPECT_EQ(message_.ExtractPart(0, dir_.File("x")), -1);
    EXPECT_EQ(message_.CloseInput(), -1);
    EXPECT_EQ(message_.Compose(dir_.File("composed")), -1);
    // A failed open leaves the object closed, which is why the next open can succeed.
    EXPECT_EQ(message_.OpenInput(dir_.File("missing")), -2);
    ASSERT_EQ(message_.OpenInput(std::string(KORRIN_IMPORT_DATA) + "/binhex.eml"), 0);
    // A second open is refused, and the message already open stays usable, as the Parse below
    // shows.
    EXPECT_EQ(message_.OpenInput(std::string(KORRIN_IMPORT_DATA) + "/binhex.eml"), -1);
    ASSERT_EQ(message_.Parse(), 0);
    // Index 2 is the first one past the two parts, 0 and 1. The query and the extraction answer it
    // with different codes.
    EXPECT_EQ(message_.GetPartContentType(2, text), -2);
    EXPECT_EQ(message_.ExtractPart(2, dir_.File("x")), -10);
    EXPECT_EQ(message_.ExtractPart(0, ""), -2);  // a part's own name never becomes a path
}

// Messages made in the test: what a hostile or careless sender can send.
TEST_F(MimeMessageTest, HostileShapes) {
    // The size of data is also the expected part count, so a failed parse must leave 0 parts, not
    // the -1 of a message that is not open.
    struct Case {
        const char* what;
        std::string text;
        int parse;
        std::vector<std::string> data;
    };
    // 1200 has to stay above kMaxParts, or the limit is not reached. Parts beyond it are dropped
    // and Parse still answers 0.
    std::string many = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n";
    for (int i = 0; i < 1200; ++i) many += "--m\r\n\r\nx\r\n";
    // Seven multiparts, d0 to d6, each inside the one before, and only d6 is closed. The test
    // checks the count of 1, not that part's data.
    std::string deep = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=d0\r\n\r\n";
    for (int i = 1; i <= 6; ++i) deep += "--d" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=d" + std::to_string(i) + "\r\n\r\n";
    deep += "--d6\r\n\r\ninnermost\r\n--d6--\r\n";
    // A MIME-Version line after the blank line is body text, hence -2. One Base64 character
    // carries 6 bits, less than a byte, so Q decodes to nothing. A = at the very end of
    // quoted-printable data is kept, while = before a bare LF is a soft break.
    const std::vector<Case> cases = {
        {"not recognised", "Subject: x\r\n\r\nMIME-Version: 1.0\r\n", -2, {}},
        {"no boundary", "MIME-Version: 1.0\r\nContent-Type: multipart/mixed\r\n\r\nx", -3, {}},
        {"delimiter right after the header",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\n\r\nfirst\r\n--q--\r\n", 0, {"first"}},
        {"no closing delimiter", "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\n\r\ncut off", 0, {"cut off"}},
        {"part without a blank line", "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\nContent-Type: text/plain\r\n--q--", 0, {""}},
        {"Base64 of one character", "MIME-Version: 1.0\r\nContent-Transfer-Encoding: base64\r\n\r\nQ", 0, {""}},
        {"QP ending in =", "MIME-Version: 1.0\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nab=", 0, {"ab="}},
        {"QP with = LF", "MIME-Version: 1.0\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nab=\ncd", 0, {"abcd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.File("hostile.eml");
        WriteFileBytes(path, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        ASSERT_EQ(message_.OpenInput(path), 0);
        EXPECT_EQ(message_.Parse(), c.parse);
        ASSERT_EQ(message_.GetPartCount(), int(c.data.size()));
        for (size_t i = 0; i < c.data.size(); ++i) {
            // All cases extract to the same file, so extraction must replace old content: "cut
            // off" is followed by a case that expects an empty file.
            ASSERT_EQ(message_.ExtractPart(int(i), dir_.File("out")), 0);
            EXPECT_EQ(ReadWholeFile(dir_.File("out")), c.data[i]);
        }
        message_.CloseInput();
    }
    // The cast to int gives both pairs the same type, which the braced list needs.
    for (auto [text, count] : {std::pair{many, int(CMimeMessage::kMaxParts)}, std::pair{deep, 1}}) {
        const std::string path = dir_.File("big.eml");
        WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        ASSERT_EQ(message_.OpenInput(path), 0);
        EXPECT_EQ(message_.Parse(), 0);
        EXPECT_EQ(message_.GetPartCount(), count);
        message_.CloseInput();
    }
}

}  // namespace
