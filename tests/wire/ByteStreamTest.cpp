/*
 * Pins the rules of the byte writer and reader beneath the wire messages. A ByteSink appends
 * values, and a ByteSource reads them back in the same order. A failed read is either Missing,
 * when the bytes run out, or Refused, when the value itself breaks a limit, and callers rely on
 * the difference to know whether more bytes could help.
 */
#include "wire/ByteStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// Writes prefix and text separately, so the input does not depend on WriteString16 and its
// cutting. The length must fit 16 bits: 65536 would give a prefix of 0.
std::vector<uint8_t> String16Bytes(size_t length, char fill = 'x') {
    wire::ByteSink sink;
    sink.WriteU16(static_cast<uint16_t>(length));
    sink.WriteBytes(std::string(length, fill));
    return sink.Take();
}

TEST(WireByteStreamTest, IntegersAreLittleEndianAndTagsInReadingOrder) {
    wire::ByteSink sink;
    sink.WriteU8(0x01);
    sink.WriteU16(0x0302);
    sink.WriteU32(0x07060504);
    sink.WriteI16(-1);
    // Unlike the integers, a tag goes out high byte first: 44 4E 55 4D.
    sink.WriteTag(0x444E554D);  // "DNUM"
    const std::vector<uint8_t> expected =
        Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFF, 0xFF, 0x44, 0x4E, 0x55, 0x4D});
    ASSERT_EQ(sink.Bytes(), expected);

    wire::ByteSource source(expected);
    uint8_t u8;
    uint16_t u16;
    uint32_t u32, tag;
    int16_t i16;
    // && runs the reads left to right, in the order written, and the assert stops the test before
    // an unset variable is compared.
    ASSERT_TRUE(source.ReadU8(u8) && source.ReadU16(u16) && source.ReadU32(u32) && source.ReadI16(i16) &&
                source.ReadTag(tag));
    EXPECT_EQ(u8, 0x01);
    EXPECT_EQ(u16, 0x0302);
    EXPECT_EQ(u32, 0x07060504u);
    EXPECT_EQ(i16, -1);
    EXPECT_EQ(tag, 0x444E554Du);
    EXPECT_EQ(source.Remaining(), 0u);
    EXPECT_FALSE(source.Failed());
}

TEST(WireByteStreamTest, String16MustBeShorterThanItsLimit) {
    struct Case {
        size_t length;
        bool passes;
    } cases[] = {{0, true}, {127, true}, {128, false}, {0xFFFF, false}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = String16Bytes(c.length);
        wire::ByteSource source(bytes);
        // Starts non-empty to show that a refused read clears the old text.
        std::string text = "old";
        EXPECT_EQ(source.ReadString16(text, 128), c.passes) << c.length;
        EXPECT_EQ(text.size(), c.passes ? c.length : 0) << c.length;
        // A refused text is not a missing one: more bytes would not help.
        EXPECT_EQ(source.Refused(), !c.passes) << c.length;
        EXPECT_FALSE(source.Missing()) << c.length;
    }
}

TEST(WireByteStreamTest, CutString16IsReadWholeAndKeptToACharacterBoundary) {
    // "é" is two bytes; the fourth and fifth bytes hold one, so a cut at 4 keeps three.
    wire::ByteSink sink;
    // The prefix counts bytes, not characters: three letters, two for "é" and one for "z".
    sink.WriteU16(6);
    sink.WriteBytes("abc\xC3\xA9z");
    sink.WriteU8(0x5A);
    const std::vector<uint8_t> bytes = sink.Take();

    wire::ByteSource source(bytes);
    std::string text;
    ASSERT_TRUE(source.ReadString16Cut(text, 4));
    EXPECT_EQ(text, "abc");
    uint8_t after;
    // Had the reader skipped only the three bytes it kept, this would read 0xC3.
    ASSERT_TRUE(source.ReadU8(after));  // the rest stays in step
    EXPECT_EQ(after, 0x5A);
}

TEST(WireByteStreamTest, WrittenString16IsCutAtACharacterBoundary) {
    // The text is 2049 bytes. Cutting at 2047 would leave a lone 0xE2, so the writer steps back to
    // 2046, and the prefix must say so too.
    std::string text(2046, 'a');
    text += "\xE2\x82\xAC";  // "€" across the limit of 2047
    wire::ByteSink sink;
    sink.WriteString16(text, wire::kReplyTextLimit);
    ASSERT_EQ(sink.Bytes().size(), 2u + 2046);
    EXPECT_EQ(sink.Bytes()[0] | (sink.Bytes()[1] << 8), 2046);

    wire::ByteSink whole;
    // With no limit given, the 16-bit prefix sets it. Merely narrowing the length would announce
    // 70000 - 65536 = 4464 bytes.
    whole.WriteString16(std::string(70000, 'b'));
    EXPECT_EQ(whole.Bytes().size(), 2u + 0xFFFF);
}

TEST(WireByteStreamTest, MissingBytesFailForGood) {
    const std::vector<uint8_t> bytes = Bytes({0x01, 0x02, 0x03});
    wire::ByteSource source(bytes);
    uint32_t u32;
    EXPECT_FALSE(source.ReadU32(u32));
    EXPECT_TRUE(source.Missing());
    EXPECT_FALSE(source.Refused());
    uint8_t u8;
    EXPECT_FALSE(source.ReadU8(u8));  // the byte is there, but the reader has failed
    // The failed ReadU32 took none of the three bytes.
    EXPECT_EQ(source.Consumed(), 0u);
}

TEST(WireByteStreamTest, String16WhoseTextIsCutShortIsMissing) {
    std::vector<uint8_t> bytes = String16Bytes(10);
    // Keeps the prefix and four of the ten letters; those four must not reach the caller as a
    // partial text.
    bytes.resize(6);
    wire::ByteSource source(bytes);
    std::string text;
    EXPECT_FALSE(source.ReadString16(text, 128));
    EXPECT_TRUE(source.Missing());
    EXPECT_TRUE(text.empty());
}

TEST(WireByteStreamTest, CountsAreCheckedAgainstTheBytesLeft) {
    const std::vector<uint8_t> bytes(10, 0);
    wire::ByteSource fits(bytes);
    // Five items of two bytes fill the ten exactly, which still fits.
    EXPECT_TRUE(fits.CanHold(5, 2));
    EXPECT_FALSE(fits.Failed());

    wire::ByteSource hostile(bytes);
    // A failed check also fails the source, as a short read does.
    EXPECT_FALSE(hostile.CanHold(0xFFFFFFFFu, 5));
    EXPECT_TRUE(hostile.Missing());
}

}  // namespace
