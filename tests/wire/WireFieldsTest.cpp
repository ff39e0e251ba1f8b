/*
 * Checks two field types used inside larger messages: the option list, which is a count, a
 * selected id and short texts with ids, and the tagged record, which is text fields between two
 * markers. Values are encoded and compared with raw bytes, and raw bytes are decoded to see how
 * bad input fails. Missing means that the bytes ran out, Refused that a value broke a rule, and
 * the tests keep the two apart.
 */
#include "wire/WireFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

wire::OptionList RoundTrip(const wire::OptionList& list) {
    wire::ByteSink sink;
    list.Encode(sink);
    const std::vector<uint8_t> bytes = sink.Take();
    wire::ByteSource source(bytes);
    wire::OptionList back;
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which doesn't compile in a
    // function that returns a list.
    EXPECT_TRUE(back.Decode(source));
    EXPECT_EQ(source.Remaining(), 0u);
    return back;
}

TEST(WireOptionListTest, EmptyListCarriesItsSelectedId) {
    wire::OptionList list;
    list.selectedId = 42;
    wire::ByteSink sink;
    list.Encode(sink);
    // Four bytes of count and four of selected id, so an empty list still takes eight.
    EXPECT_EQ(sink.Bytes(), (std::vector<uint8_t>{0, 0, 0, 0, 42, 0, 0, 0}));
    EXPECT_EQ(RoundTrip(list), list);
}

TEST(WireOptionListTest, SelectedIdNeedNotBeAnEntry) {
    wire::OptionList list;
    list.selectedId = 77;
    list.entries = {{0, "Not Filtered"}, {5, "Open defects"}};
    wire::ByteSink sink;
    list.Encode(sink);
    // After the count 2 and the selected id 77, an entry is a four-byte id, one length byte and
    // the text without a terminator.
    const std::vector<uint8_t> expected = {2, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0, 12, 'N', 'o', 't', ' ', 'F', 'i',
                                           'l', 't', 'e', 'r', 'e', 'd', 5, 0, 0, 0, 12, 'O', 'p', 'e', 'n', ' ',
                                           'd', 'e', 'f', 'e', 'c', 't', 's'};
    EXPECT_EQ(sink.Bytes(), expected);
    EXPECT_EQ(RoundTrip(list), list);
}

TEST(WireOptionListTest, LongTextGoesCutToTheLengthByte) {
    wire::OptionList list;
    list.entries = {{1, std::string(300, 'a')}};
    EXPECT_EQ(RoundTrip(list).entries.at(0).text, std::string(255, 'a'));

    // A character across the 255th byte is left out whole.
    list.entries = {{1, std::string(254, 'a') + "\xC3\xA9" + "tail"}};
    // The two-byte character would fill bytes 255 and 256. Keeping only its first byte would leave
    // broken UTF-8, so the cut falls back to 254.
    EXPECT_EQ(RoundTrip(list).entries.at(0).text, std::string(254, 'a'));
}

TEST(WireOptionListTest, HostileCountFailsWithoutReserving) {
    const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0, 1, 'a'};
    wire::ByteSource source(bytes);
    wire::OptionList list;
    // One whole entry is there, id 1 with the text a, but the count promises over four billion.
    // The failed decode leaves no entry behind.
    EXPECT_FALSE(list.Decode(source));
    EXPECT_TRUE(source.Missing());
    EXPECT_TRUE(list.entries.empty());
}

std::vector<uint8_t> Tagged(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

const std::vector<uint8_t> kMarker = {0x2A, 0x2A, 0x2A, 0x2A};

TEST(WireTaggedRecordTest, TagTravelsInReadingOrder) {
    // The tag goes high byte first, so 0x444E554D reads DNUM in the bytes, while the length 2, 0
    // beside it goes low byte first.
    const std::vector<uint8_t> bytes =
        Tagged({kMarker, {0x44, 0x4E, 0x55, 0x4D, 2, 0, '4', '2'}, {0x53, 0x55, 0x4D, 0x4D, 0, 0}, kMarker});
    wire::ByteSource source(bytes);
    wire::TaggedRecord record;
    ASSERT_TRUE(record.Decode(source));
    EXPECT_TRUE(record.opened);
    ASSERT_EQ(record.fields.size(), 2u);
    EXPECT_EQ(record.fields[0], (wire::TaggedRecord::Field{0x444E554D, "42"}));  // 'DNUM'
    EXPECT_EQ(record.fields[1], (wire::TaggedRecord::Field{0x53554D4D, ""}));    // 'SUMM'
    EXPECT_EQ(source.Remaining(), 0u);

    wire::ByteSink sink;
    record.Encode(sink);
    EXPECT_EQ(sink.Bytes(), bytes);
}

TEST(WireTaggedRecordTest, WithoutTheMarkerTheRecordIsEmpty) {
    const std::vector<uint8_t> bytes = Tagged({{'D', 'N', 'U', 'M'}, {2, 0, '4', '2'}});
    wire::ByteSource source(bytes);
    wire::TaggedRecord record;
    ASSERT_TRUE(record.Decode(source));
    EXPECT_FALSE(record.opened);
    EXPECT_TRUE(record.fields.empty());
    EXPECT_EQ(source.Consumed(), 4u);

    wire::ByteSink sink;
    record.Encode(sink);
    // The record keeps the four bytes it found in the marker's place and writes them back, with no
    // closing marker.
    EXPECT_EQ(sink.Bytes(), (std::vector<uint8_t>{'D', 'N', 'U', 'M'}));  // what was read
}

TEST(WireTaggedRecordTest, LengthOf0x8000Fails) {
    struct Case {
        uint16_t length;
        bool passes;
    } cases[] = {{0x7FFF, true}, {0x8000, false}, {0xFFFF, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Tagged({kMarker, {'S', 'U', 'M', 'M'},
                                             {static_cast<uint8_t>(c.length), static_cast<uint8_t>(c.length >> 8)}});
        // The value is supplied in full for the failing lengths too, so they fail on the length
        // itself and not on absent bytes.
        bytes.resize(bytes.size() + c.length, 'x');
        bytes.insert(bytes.end(), kMarker.begin(), kMarker.end());
        wire::ByteSource source(bytes);
        wire::TaggedRecord record;
        EXPECT_EQ(record.Decode(source), c.passes) << c.length;
        EXPECT_EQ(source.Refused(), !c.passes) << c.length;
        if (c.passes) {
            EXPECT_EQ(record.fields.at(0).value.size(), c.length);
        }
    }
}

TEST(WireTaggedRecordTest, CutAnywhereIsMissing) {
    wire::TaggedRecord record;
    record.fields = {{0x444E554D, "42"}, {0x53554D4D, "A summary"}};
    wire::ByteSink sink;
    record.Encode(sink);
    const std::vector<uint8_t> bytes = sink.Take();
    // The record is 4 + 8 + 15 + 4 = 31 bytes, so sizes 0 to 30 are tried. At 27 both fields are
    // complete and only the closing marker is absent, which still counts as Missing.
    for (size_t size = 0; size < bytes.size(); ++size) {
        wire::ByteSource source(bytes.data(), size);
        wire::TaggedRecord back;
        EXPECT_FALSE(back.Decode(source)) << size;
        EXPECT_TRUE(source.Missing()) << size;
    }
}

TEST(WireTaggedRecordTest, LongValueGoesCut) {
    wire::TaggedRecord record;
    record.fields = {{0x53554D4D, std::string(0x9000, 'v')}};
    wire::ByteSink sink;
    record.Encode(sink);
    const std::vector<uint8_t> bytes = sink.Take();
    wire::ByteSource source(bytes);
    wire::TaggedRecord back;
    ASSERT_TRUE(back.Decode(source));
    // A length of 0x9000 would be refused on reading, so the encoder has to cut the value to keep
    // its own output readable.
    EXPECT_EQ(back.fields.at(0).value.size(), wire::kTaggedValueLimit);
}

}  // namespace
