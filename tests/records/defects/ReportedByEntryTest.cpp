/*
 * Drives a reported-by entry through its byte stream, its setters and its lookups, and checks what
 * it holds, owns and answers. Streams come from golden files or are built field by field, go into
 * an entry through ReadStream, and are compared with what WriteStream gives back. Ids in an entry
 * are resolved through the tables the fixture registers with its document, so user 7, item 3 and
 * configuration 9 exist, while neighbours such as 8, 4 and 10 serve as the missing ones. Entries
 * made without a document show what the lookups answer when there are no tables at all.
 */
#include "records/defects/ReportedByEntry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "fakes/FakeDBDoc.h"
#include "records/defects/Attachment.h"
#include "records/defects/ListItem.h"
#include "records/project/ConfigurationOwner.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "support/ByteBuilder.h"

namespace {

// Returns the whole stream of the entry, so two entries can be compared byte by byte, including
// fields a test does not check one at a time.
std::vector<uint8_t> WriteStream(const CReportedByEntry& entry) {
    CMemoryFile file;
    entry.Write(file);
    return file.TakeData();
}

// Passes on the answer of Read: false means the bytes were refused as damaged. The entry may
// already hold something when it is called, which the tests on replaced and left-over values rely
// on.
bool ReadStream(CReportedByEntry& entry, const std::vector<uint8_t>& bytes) {
    CMemoryFile file(bytes.data(), bytes.size());
    return entry.Read(file);
}

// A user or customer as the entry sees one: a display name and an owned configuration.
// A project with user 7 "Ann Lee", 'rpro' item 3 "Always" and test configuration 9 "Lab 4".
class ReportedByEntryTest : public testing::Test {
protected:
    // The tables are registered first and filled afterwards. Each record gets its name and id
    // before it is inserted, so it enters its table complete.
    ReportedByEntryTest() {
        document.AddTable(users);
        document.AddTable(reproduced);
        document.AddTable(configurations);
        document.nameOrder = 0;  // first name first
        auto* ann = new CUserRecord(&document);
        ann->SetFirstName("Ann");
        ann->SetLastName("Lee");
        ann->GetConfiguration().SetName("Ann's desk");
        ann->SetId(7);
        users.InsertSorted(ann);
        reproduced.AddItem("Always", 1, 3);
        auto* lab = new CSystemRecord(&document);
        lab->SetName("Lab 4");
        lab->SetId(9);
        configurations.InsertSorted(lab);
    }

    // Declared before the tables because they take its address when constructed. Members are
    // destroyed in reverse order, so the tables also go before the document.
    fakes::FakeDBDoc document;
    CRecordTable users{FourCharCode("user"), &document};
    CListItemTable reproduced{FourCharCode("rpro"), &document};
    CSystemTable configurations{&document};
};

// The fields of a stream up to the configuration kind, as version 1 and 2 lay them out.
ByteBuilder LeadingFields(uint16_t version) {
    // Callers append the rest in stream order: the kind, the configuration id or record if the
    // kind has one, the attachment count with its attachments, and for version 2 the last text.
    // The version found always takes 33 bytes, a length byte and room for 32 characters, however
    // short the text is.
    ByteBuilder bytes;
    bytes.U16(version)
        .U32(7)                            // reporter
        .PString("ann@example.com")        // contact
        .U32(0xB7C07A80)                   // date found
        .FixedPString("4.1b2", 33)         // version found
        .String16("Crash on save")         // description
        .U32(3)                            // reproduced
        .String16("Open\rSave");           // steps
    return bytes;
}

TEST_F(ReportedByEntryTest, NewEntryHasDefaultsAndTheNextSerial) {
    CReportedByEntry first(&document);
    CReportedByEntry second(&document);
    // Only the step between two serials is checked, so the result does not depend on how many
    // entries were made earlier in the same run.
    EXPECT_EQ(second.GetSerial(), first.GetSerial() + 1);
    EXPECT_EQ(first.GetReporter(), 0u);
    EXPECT_EQ(first.GetDateFound(), CReportedByEntry::kDateNotSet);
    EXPECT_EQ(first.GetConfigurationKind(), CReportedByEntry::kReporterConfiguration);
    EXPECT_EQ(first.GetCustomConfiguration(), nullptr);
    EXPECT_EQ(first.GetAttachmentCount(), 0u);
    // Entry texts are never null.
    ASSERT_NE(first.GetDescription().GetText(), nullptr);
    ASSERT_NE(first.GetStepsToReproduce().GetText(), nullptr);
    ASSERT_NE(first.GetOtherHardware().GetText(), nullptr);
    // A null pointer is taken as an empty text: the text stays readable and its length is 0.
    first.SetDescription(nullptr);
    ASSERT_NE(first.GetDescription().GetText(), nullptr);
    EXPECT_EQ(first.GetDescription().GetLength(), 0);
}

TEST_F(ReportedByEntryTest, ReadsAndWritesTheGoldenVersion2Stream) {
    // The stream sets every field to something other than its default, with kind 3, a
    // configuration record of its own and one attachment, so a field read from the wrong place
    // shows up in the checks below.
    const std::vector<uint8_t> golden = ReadGoldenFile("reported-by-entry-2.hex");
    CReportedByEntry entry(&document);
    ASSERT_TRUE(ReadStream(entry, golden));

    EXPECT_EQ(entry.GetReporter(), 7u);
    EXPECT_EQ(entry.GetContact(), "ann@example.com");
    EXPECT_EQ(entry.GetDateFound(), 0xB7C07A80u);
    EXPECT_EQ(entry.VersionFound(), "4.1b2");
    EXPECT_STREQ(entry.GetDescription().GetText(), "Crash on save");
    EXPECT_EQ(entry.GetReproduced(), 3u);
    EXPECT_STREQ(entry.GetStepsToReproduce().GetText(), "Open\rSave");
    EXPECT_EQ(entry.GetConfigurationKind(), CReportedByEntry::kCustomConfiguration);
    ASSERT_NE(entry.GetCustomConfiguration(), nullptr);
    std::string text;
    entry.GetCustomConfiguration()->GetName(text);
    EXPECT_EQ(text, "Mac");
    bool present = false;
    entry.GetCustomConfiguration()->GetPrinter(present, text);
    EXPECT_TRUE(present);
    EXPECT_EQ(text, "LW");
    ASSERT_EQ(entry.GetAttachmentCount(), 1u);
    // Attachments are counted from 1, so the only one is at 1, not 0.
    EXPECT_EQ(entry.GetAttachment(1)->GetName(), "log.txt");
    EXPECT_EQ(entry.GetAttachment(1)->GetStorage(), 5u);
    EXPECT_STREQ(entry.GetOtherHardware().GetText(), "SCSI");

    // Writing must give the same bytes again, which also covers whatever the configuration and the
    // attachment hold beyond the values checked above.
    EXPECT_EQ(WriteStream(entry), golden);
}

TEST_F(ReportedByEntryTest, Version1HasNoLastTextAndWritesBackAsVersion2) {
    const std::vector<uint8_t> version1 =
        LeadingFields(1).U16(2).U32(9).U32(0).Take();  // kind 2, configuration 9, no attachments
    CReportedByEntry entry(&document);
    // Put there so that the read has something to clear. A version 1 stream carries no last text,
    // and without an explicit reset the old one would survive into the entry.
    entry.SetOtherHardware("left from before");
    ASSERT_TRUE(ReadStream(entry, version1));
    EXPECT_EQ(entry.GetStandardConfiguration(), 9u);
    EXPECT_EQ(entry.GetOtherHardware().GetLength(), 0);

    // Differs from the bytes read in two places: the version word is 2, and a zero length word for
    // the empty last text is added at the end.
    const std::vector<uint8_t> expected =
        LeadingFields(2).U16(2).U32(9).U32(0).U16(0).Take();
    EXPECT_EQ(WriteStream(entry), expected);
}

TEST_F(ReportedByEntryTest, EveryConfigurationKindRoundTrips) {
    // The kind decides what follows it in the stream: nothing for the reporter's configuration, an
    // id for a standard one, a whole record for a custom one. A mismatch between writer and reader
    // would shift the attachments and the last text behind it.
    for (int16_t kind : {CReportedByEntry::kReporterConfiguration,
                         CReportedByEntry::kStandardConfiguration,
                         CReportedByEntry::kCustomConfiguration}) {
        SCOPED_TRACE(kind);
        CReportedByEntry entry(&document);
        entry.SetReporter(7);
        entry.SetContact("555-0100");
        entry.SetVersionFound("2.0");
        entry.SetDescription("Hangs");
        entry.SetOtherHardware("Hub");
        // The kind is set before the configuration that belongs to it, because changing the kind
        // can drop the configuration already held.
        entry.SetConfigurationKind(kind);
        if (kind == CReportedByEntry::kStandardConfiguration) entry.SetStandardConfiguration(9);
        if (kind == CReportedByEntry::kCustomConfiguration) {
            auto* own = new CSystemRecord(&document);
            own->SetName("Portable");
            // The entry takes over the raw pointer, so the test does not delete it.
            entry.SetCustomConfiguration(own);
        }
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetName("trace.txt");
        entry.AddAttachment(std::move(attachment));

        const std::vector<uint8_t> written = WriteStream(entry);
        CReportedByEntry back(&document);
        ASSERT_TRUE(ReadStream(back, written));
        EXPECT_EQ(back.GetConfigurationKind(), kind);
        // Only the configuration that fits the kind may come back. For kind 2 the id is 9 and
        // there is no record; for kind 3 there is a record and the id is 0; the reporter's kind
        // has neither.
        EXPECT_EQ(back.GetStandardConfiguration(),
                  kind == CReportedByEntry::kStandardConfiguration ? 9u : 0u);
        EXPECT_EQ(back.GetCustomConfiguration() != nullptr,
                  kind == CReportedByEntry::kCustomConfiguration);
        EXPECT_EQ(back.GetContact(), "555-0100");
        ASSERT_EQ(back.GetAttachmentCount(), 1u);
        EXPECT_EQ(back.GetAttachment(1)->GetName(), "trace.txt");
        EXPECT_EQ(WriteStream(back), written);
    }
}

// A reader that sees kind 3 expects a configuration record next, so the writer has to put one
// there even when the entry holds none. If it left the record out, the bytes of the attachment
// count and of "after" would be read as a configuration.
TEST_F(ReportedByEntryTest, KindThreeWithoutConfigurationWritesAnEmptyOne) {
    CReportedByEntry entry(&document);
    entry.SetConfigurationKind(CReportedByEntry::kCustomConfiguration);
    entry.SetOtherHardware("after");
    CReportedByEntry back(&document);
    ASSERT_TRUE(ReadStream(back, WriteStream(entry)));
    ASSERT_NE(back.GetCustomConfiguration(), nullptr);
    EXPECT_STREQ(back.GetOtherHardware().GetText(), "after");
}

TEST_F(ReportedByEntryTest, OverlongShortTextsAreReadWholeThenCut) {
    // The contact keeps 63 characters but all 70 must be consumed; stopping at 63 would leave
    // seven 'c' bytes to be taken for the date. The version field is 33 bytes long whatever its
    // length byte says, so a length of 40 is held to 32 characters. The texts that follow prove
    // the read position stayed right after both.
    const std::string contact(70, 'c');
    std::vector<uint8_t> bytes = ByteBuilder()
                                     .U16(2)
                                     .U32(0)
                                     .PString(contact)
                                     .U32(0)
                                     // a length byte of 40 over 32 characters "v..." (33 bytes)
                                     .U8(40)
                                     .Text(std::string(32, 'v'))
                                     .String16("described")
                                     .U32(0)
                                     .String16("")
                                     .U16(1)
                                     .U32(0)
                                     .String16("other")
                                     .Take();
    CReportedByEntry entry(&document);
    ASSERT_TRUE(ReadStream(entry, bytes));
    EXPECT_EQ(entry.GetContact(), std::string(63, 'c'));
    EXPECT_EQ(entry.VersionFound(), std::string(32, 'v'));
    EXPECT_STREQ(entry.GetDescription().GetText(), "described");
    EXPECT_STREQ(entry.GetOtherHardware().GetText(), "other");
}

TEST_F(ReportedByEntryTest, SettersCutAtCharacterBoundaries) {
    CReportedByEntry entry(&document);
    // 31 ASCII bytes and a 2-byte character: 33 bytes, the character does not fit.
    entry.SetVersionFound(std::string(31, 'x') + "\xC3\xA9");
    EXPECT_EQ(entry.VersionFound(), std::string(31, 'x'));
    // 62 bytes and a 3-byte character make 65, over the limit of 63. One more byte would fit, but
    // it would be a broken character, so the whole character is dropped and 62 bytes remain.
    entry.SetContact(std::string(62, 'y') + "\xE2\x82\xAC");
    EXPECT_EQ(entry.GetContact(), std::string(62, 'y'));

    // A description longer than a stream holds is stored cut without splitting a character.
    std::string longText(CCountedString::kMaxStreamLength - 1, 'a');
    // The 2-byte character makes the text one byte longer than a stream can hold. Cutting at the
    // limit would keep half of it, so the expected length is one below the limit.
    longText += "\xC3\xA9";
    entry.SetDescription(longText.c_str());
    CReportedByEntry back(&document);
    ASSERT_TRUE(ReadStream(back, WriteStream(entry)));
    EXPECT_EQ(back.GetDescription().GetLength(), CCountedString::kMaxStreamLength - 1);
}

// One damaged stream and the label that names it in a failure message.
struct Damage {
    const char* name;
    std::vector<uint8_t> bytes;
};

TEST_F(ReportedByEntryTest, DamagedStreamsAnswerFalse) {
    const std::vector<uint8_t> attachment = ReadGoldenFile("attachment-2.hex");
    std::vector<uint8_t> attachmentVersion3 = attachment;
    // Version words are stored high byte first, so index 1 is the low byte, and setting it to 3
    // makes the version 3.
    attachmentVersion3[1] = 3;
    const std::vector<uint8_t> configuration = ReadGoldenFile("system-258.hex");
    std::vector<uint8_t> configurationVersion259 = configuration;
    // 258 is 0x0102, so changing the low byte from 2 to 3 gives 0x0103, which is 259. Everything
    // after the version word stays as it was.
    configurationVersion259[1] = 3;

    // Each case breaks one thing. Some state a length or count the bytes cannot back: a name of
    // 200 with 6 bytes left, steps of 300 holding only "abc", a count of 0xFFFFFFFF over one
    // attachment. Others carry a version the reader must refuse, since it cannot know where such a
    // record ends.
    const Damage cases[] = {
        {"attachment count 0xFFFFFFFF",
         LeadingFields(2).U16(1).U32(0xFFFFFFFF).Bytes(attachment).U16(0).Take()},
        {"attachment version 3", LeadingFields(2).U16(1).U32(1).Bytes(attachmentVersion3).U16(0).Take()},
        {"configuration version 259",
         LeadingFields(2).U16(3).Bytes(configurationVersion259).U32(0).U16(0).Take()},
        // Read from the wrong place, the bytes after the version word would pass for an
        // attachment count of 0 and an empty last text.
        {"configuration version 259, tail that would pass",
         LeadingFields(2).U16(3).U16(259).U32(0).U16(0).Take()},
        {"configuration cut short",
         LeadingFields(2).U16(3).Bytes({configuration.begin(), configuration.begin() + 20}).Take()},
        {"configuration name longer than the stream",
         LeadingFields(2).U16(3).U16(258).U8(0).U8(200).U32(0).U16(0).Take()},
        {"description of 0x8000 bytes",
         ByteBuilder().U16(2).U32(0).PString("").U32(0).FixedPString("", 33).U16(0x8000).Fill('d', 40).Take()},
        {"steps longer than the stream",
         ByteBuilder().U16(2).U32(0).PString("").U32(0).FixedPString("", 33).String16("").U32(0)
             .String16("abc", 300).U16(1).U32(0).U16(0).Take()},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.name);
        CReportedByEntry entry(&document);
        EXPECT_FALSE(ReadStream(entry, damage.bytes));
        // A failed read must leave no attachments behind, even where the stream contains one that
        // could be read by itself.
        EXPECT_EQ(entry.GetAttachmentCount(), 0u);
    }
}

TEST_F(ReportedByEntryTest, AStreamCutAnywhereInsideTheEntryIsDamaged) {
    const std::vector<uint8_t> golden = ReadGoldenFile("reported-by-entry-2.hex");
    // Runs from the empty stream to one byte short of the whole, so every field is cut at each of
    // its bytes. The full length is left out because that stream is valid.
    for (size_t length = 0; length < golden.size(); ++length) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> cut(golden.begin(), golden.begin() + length);
        CReportedByEntry entry(&document);
        EXPECT_FALSE(ReadStream(entry, cut));
    }
}

// Two attachments before and one in the stream must give one, not three: reading replaces the list
// instead of adding to it.
TEST_F(ReportedByEntryTest, ReadingReplacesTheAttachments) {
    CReportedByEntry entry(&document);
    entry.AddAttachment(std::make_unique<CAttachment>());
    entry.AddAttachment(std::make_unique<CAttachment>());
    ASSERT_TRUE(ReadStream(entry, ReadGoldenFile("reported-by-entry-2.hex")));
    ASSERT_EQ(entry.GetAttachmentCount(), 1u);
    EXPECT_EQ(entry.GetAttachment(1)->GetName(), "log.txt");
}

TEST_F(ReportedByEntryTest, ConfigurationSettersKeepOneConfiguration) {
    CReportedByEntry entry(&document);
    auto* own = new CSystemRecord(&document);
    entry.SetConfigurationKind(CReportedByEntry::kCustomConfiguration);
    entry.SetCustomConfiguration(own);
    // Handing back the record already held changes nothing (and frees nothing).
    entry.SetCustomConfiguration(entry.GetCustomConfiguration());
    // Were the old record freed before the new pointer is stored, handing back the same one would
    // leave the entry pointing at freed memory.
    EXPECT_EQ(entry.GetCustomConfiguration(), own);
    EXPECT_EQ(entry.GetConfiguration(), own);

    // Leaving the custom kind drops the entry's own record, so the pointer in own is not used
    // after this.
    entry.SetConfigurationKind(CReportedByEntry::kReporterConfiguration);
    EXPECT_EQ(entry.GetCustomConfiguration(), nullptr);

    entry.SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
    entry.SetStandardConfiguration(9);
    // The kind is still standard here. Storing a record clears the id, and storing an id below
    // drops the record, so the setters themselves keep the two apart, whatever the kind says.
    entry.SetCustomConfiguration(new CSystemRecord(&document));
    EXPECT_EQ(entry.GetStandardConfiguration(), 0u);
    entry.SetStandardConfiguration(9);
    EXPECT_EQ(entry.GetCustomConfiguration(), nullptr);
    // Changing the kind clears a standard id just as it dropped the custom record above.
    entry.SetConfigurationKind(CReportedByEntry::kReporterConfiguration);
    EXPECT_EQ(entry.GetStandardConfiguration(), 0u);
}

TEST_F(ReportedByEntryTest, GetConfigurationFollowsTheKind) {
    CReportedByEntry entry(&document);
    entry.SetReporter(7);
    auto* person = static_cast<CUserRecord*>(users.FindById(7));
    // Compares addresses: the entry answers with the configuration inside the user record, not
    // with a copy of it.
    EXPECT_EQ(entry.GetConfiguration(), &person->GetConfiguration());
    entry.SetReporter(8);
    EXPECT_EQ(entry.GetConfiguration(), nullptr);

    entry.SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
    entry.SetStandardConfiguration(9);
    EXPECT_EQ(entry.GetConfiguration(), configurations.FindById(9));
    // The id is kept although no record has it; only the lookup comes back null.
    entry.SetStandardConfiguration(10);
    EXPECT_EQ(entry.GetConfiguration(), nullptr);

    // A kind outside the three known ones is stored, and it selects no configuration.
    entry.SetConfigurationKind(4);
    EXPECT_EQ(entry.GetConfiguration(), nullptr);

    // With no document there is no table to search, so even id 9 finds nothing.
    CReportedByEntry detached(nullptr);
    detached.SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
    detached.SetStandardConfiguration(9);
    EXPECT_EQ(detached.GetConfiguration(), nullptr);
}

TEST_F(ReportedByEntryTest, NamesOfReporterAndReproducedItem) {
    CReportedByEntry entry(&document);
    // Starts with a leftover value, so the empty answer for the missing user 8 shows that the text
    // is overwritten, not left alone.
    std::string text = "stale";
    entry.SetReporter(7);
    entry.GetReporterName(text);
    EXPECT_EQ(text, "Ann Lee");
    entry.SetReporter(8);
    entry.GetReporterName(text);
    EXPECT_EQ(text, "");

    entry.SetReproduced(3);
    entry.GetReproducedName(text);
    EXPECT_EQ(text, "Always");
    entry.SetReproduced(4);
    entry.GetReproducedName(text);
    EXPECT_EQ(text, "<not set>");

    // A missing item reads "<not set>" only when there is a document to look in; without one the
    // name is empty.
    CReportedByEntry detached(nullptr);
    detached.SetReproduced(3);
    detached.GetReproducedName(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(detached.GetReporterRecord(), nullptr);
}

TEST_F(ReportedByEntryTest, ACloneSharesTheSerialAndOwnsItsCopies) {
    CReportedByEntry entry(&document);
    ASSERT_TRUE(ReadStream(entry, ReadGoldenFile("reported-by-entry-2.hex")));
    // Two clones are made so they can also be compared with each other: attachments and custom
    // configurations must be separate objects in all three entries, while the serial stays the
    // same.
    const std::unique_ptr<CReportedByEntry> first = entry.Clone();
    const std::unique_ptr<CReportedByEntry> second = entry.Clone();

    EXPECT_EQ(first->GetSerial(), entry.GetSerial());
    EXPECT_EQ(second->GetSerial(), entry.GetSerial());
    EXPECT_EQ(first->Document(), entry.Document());
    EXPECT_NE(first->GetAttachment(1), entry.GetAttachment(1));
    EXPECT_NE(first->GetAttachment(1), second->GetAttachment(1));
    ASSERT_NE(first->GetCustomConfiguration(), nullptr);
    EXPECT_NE(first->GetCustomConfiguration(), entry.GetCustomConfiguration());
    EXPECT_NE(first->GetCustomConfiguration(), second->GetCustomConfiguration());
    EXPECT_EQ(WriteStream(*first), WriteStream(entry));
}

TEST_F(ReportedByEntryTest, AttachmentsAreOwnedInOrder) {
    CReportedByEntry entry(&document);
    auto one = std::make_unique<CAttachment>();
    one->SetName("one");
    auto two = std::make_unique<CAttachment>();
    two->SetName("two");
    // Kept before the move because RemoveAttachment finds an attachment by its address.
    CAttachment* first = one.get();
    entry.AddAttachment(std::move(one));
    entry.AddAttachment(std::move(two));
    EXPECT_EQ(entry.GetAttachment(0), nullptr);
    EXPECT_EQ(entry.GetAttachment(3), nullptr);
    EXPECT_EQ(entry.GetAttachment(2)->GetName(), "two");

    // Ownership returns to the caller, and the later attachment moves up from 2 to 1. Since
    // removed keeps the object alive, the second removal below asks with a valid address that is
    // merely no longer in the list, and gets null.
    std::unique_ptr<CAttachment> removed = entry.RemoveAttachment(first);
    EXPECT_EQ(removed.get(), first);
    ASSERT_EQ(entry.GetAttachmentCount(), 1u);
    EXPECT_EQ(entry.GetAttachment(1)->GetName(), "two");
    EXPECT_EQ(entry.RemoveAttachment(first), nullptr);
}

}  // namespace
