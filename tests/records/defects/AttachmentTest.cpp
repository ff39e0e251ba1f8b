/*
 * Checks an attachment along the whole way its data takes: from a file on disk into its fields,
 * through its stored stream, and back out as a file. The stream tests compare bytes with a golden
 * file or with streams built field by field, and use the written stream as a way to compare all
 * stored fields at once. The contents tests cover unpacking a MacBinary block, loading a file by
 * path and size, and the result codes, where 0 is success and 1 failure. The last test joins these
 * steps through a real record store, where the record's id has to be set as the storage before the
 * stream is written.
 */
#include "records/defects/Attachment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/FileStream.h"
#include "core/store/RecordStore.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "support/ByteBuilder.h"
#include "support/Environment.h"
#include "support/TempDir.h"

namespace {

// Seconds from 1 January 1904 to 1 January 1970.
constexpr int64_t kSeconds1904To1970 = 2082844800;
// 9 September 2001 01:46:40 UTC.
constexpr int64_t kUnixTime = 1000000000;

// Also serves to compare attachments: equal streams mean equal stored fields. The path and the
// temporary-source mark are not in the stream, so tests that care about them check them
// separately.
std::vector<uint8_t> WriteStream(const CAttachment& attachment) {
    CMemoryFile file;
    attachment.Write(file);
    return file.TakeData();
}

// Gives only the result of the read. Bytes left over after the attachment go unnoticed here, so a
// test that cares where reading stopped has to keep its own CMemoryFile.
bool ReadStream(CAttachment& attachment, const std::vector<uint8_t>& bytes) {
    CMemoryFile file(bytes.data(), bytes.size());
    return attachment.Read(file);
}

// The fields every version has, after the version word.
ByteBuilder CommonFields(ByteBuilder bytes) {
    // The order of the calls is the layout of the stream. Version 1 ends after the storage word; a
    // version 2 stream needs a folder file name appended by the caller, if only the zero length
    // byte of an empty one. The storage value here is the one that reads back as kStoredInFolder.
    return std::move(bytes.U16(1)                   // kind
                         .U16(0)                    // flags
                         .PString("Crash Log.txt")  // name
                         .U32(FourCharCode("TEXT"))
                         .U32(FourCharCode("ttxt"))
                         .U32(0xB7C07A80)           // created
                         .U32(0xB7C08890)           // modified
                         .U32(0x1234)               // size
                         .U32(0xFFFFFFFF));         // storage
}

// An attachment whose every stored field differs from the golden stream's.
CAttachment Distinct() {
    // Used as the state before a read that must fail: had the read changed even one field, the
    // attachment's stream would no longer match the one written from an untouched copy.
    CAttachment attachment;
    attachment.SetKind(2);
    attachment.SetFlags(7);
    attachment.SetName("before");
    attachment.SetFileType(FourCharCode("PDF "));
    attachment.SetCreator(FourCharCode("CARO"));
    attachment.SetCreatedDate(11);
    attachment.SetModifiedDate(12);
    attachment.SetSize(13);
    attachment.SetStorage(14);
    attachment.SetFolderFileName("00000001.dat");
    return attachment;
}

// A MacBinary block: the header with the two fork lengths, then the forks' bytes (each byte
// its own offset, so that a shifted write shows).
std::vector<uint8_t> MacBinaryBlock(uint32_t dataFork, uint32_t resourceFork, size_t length) {
    std::vector<uint8_t> block(length);
    // Since 7 is odd, the values do not repeat within 256 bytes, so a fork copied from the wrong
    // offset differs from the expected one.
    for (size_t i = 0; i < length; ++i) block[i] = static_cast<uint8_t>(i * 7);
    const auto put = [&](size_t at, uint32_t value) {
        // A length that does not fit is left out, which lets the tests build blocks shorter than a
        // header without writing past the end of the vector.
        if (at + 4 > length) return;
        // The lengths are stored high byte first: 10 becomes 00 00 00 0A.
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    put(CAttachment::kDataForkLengthOffset, dataFork);
    put(CAttachment::kResourceForkLengthOffset, resourceFork);
    return block;
}

// GoogleTest makes a new fixture for each test, and with it a new TempDir, so tests may use plain
// file names such as "out" without regard to one another.
class AttachmentTest : public testing::Test {
protected:
    // Returns the full path, so that a file can be made right inside a table of cases or a
    // constructor's argument.
    std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_.File(name);
        WriteFileBytes(path, bytes);
        return path;
    }

    TempDir dir_;
};

// ---- Stream ---------------------------------------------------------------------------------

TEST_F(AttachmentTest, Version2StreamReadsAndWritesBackTheSameBytes) {
    const std::vector<uint8_t> golden = ReadGoldenFile("attachment-2.hex");
    CAttachment attachment;
    attachment.SetPath("/tmp/source");
    ASSERT_TRUE(ReadStream(attachment, golden));

    EXPECT_EQ(attachment.GetKind(), CAttachment::kMacBinary);
    EXPECT_EQ(attachment.GetFlags(), 0);
    EXPECT_EQ(attachment.GetName(), "Crash Log.txt");
    EXPECT_EQ(attachment.GetFileType(), FourCharCode("TEXT"));
    EXPECT_EQ(attachment.GetCreator(), FourCharCode("ttxt"));
    // The sum is 3082844800, or 0xB7C07A80. It fits in 32 bits only when unsigned, which is why it
    // is worked out in 64 bits and then converted.
    EXPECT_EQ(attachment.GetCreatedDate(), uint32_t(kUnixTime + kSeconds1904To1970));
    EXPECT_EQ(attachment.GetModifiedDate(), uint32_t(kUnixTime + kSeconds1904To1970 + 3600));
    EXPECT_EQ(attachment.GetSize(), 0x1234u);
    EXPECT_TRUE(attachment.IsStoredInFolder());
    EXPECT_EQ(attachment.GetFolderFileName(), "00000042.dat");
    EXPECT_EQ(attachment.GetPath(), "");  // reading empties it

    // Writing back catches what the getters cannot: a field written in another order or width than
    // it is read.
    EXPECT_EQ(WriteStream(attachment), golden);
}

TEST_F(AttachmentTest, Version1HasNoFolderFileNameAndWritesBackAsVersion2) {
    const std::vector<uint8_t> version1 = CommonFields(ByteBuilder().U16(1)).Take();
    CAttachment attachment;
    // Set beforehand so that the test can tell a name cleared by the read from one that was merely
    // never touched.
    attachment.SetFolderFileName("00000007.dat");
    ASSERT_TRUE(ReadStream(attachment, version1));
    EXPECT_EQ(attachment.GetFolderFileName(), "");
    EXPECT_EQ(attachment.GetName(), "Crash Log.txt");
    EXPECT_EQ(attachment.GetStorage(), CAttachment::kStoredInFolder);

    // The same fields under version word 2, plus one zero byte for the empty folder file name: the
    // result is one byte longer than what was read.
    const std::vector<uint8_t> version2 = CommonFields(ByteBuilder().U16(2)).U8(0).Take();
    EXPECT_EQ(WriteStream(attachment), version2);
}

TEST_F(AttachmentTest, OverlongTextsAreCutAtACharacterAndTheNextAttachmentFollows) {
    // 64 bytes of "a", then a two-byte character across the 65-byte limit of the name.
    const std::string name = std::string(64, 'a') + "\xC3\xA9" + "xyz";
    const std::string folderName = std::string(60, '0') + "1234.dat";  // 68 bytes
    const std::vector<uint8_t> two = ByteBuilder()
                                         .U16(2).U16(2).U16(0)
                                         .PString(name)
                                         .U32(1).U32(2).U32(3).U32(4).U32(5).U32(6)
                                         .PString(folderName)
                                         .U16(2).U16(1).U16(3)
                                         .PString(std::string("n\0ul", 4))
                                         .U32(7).U32(8).U32(9).U32(10).U32(11).U32(12)
                                         .PString("")
                                         .Take();
    // Both attachments are read from one file on purpose. A cut text must still be consumed to its
    // full stored length, or the second attachment would start in the middle of the first one's
    // text.
    CMemoryFile file(two.data(), two.size());
    CAttachment first;
    CAttachment second;
    ASSERT_TRUE(first.Read(file));
    ASSERT_TRUE(second.Read(file));
    EXPECT_EQ(file.GetPosition(), two.size());

    // The stored name has 64 + 2 + 3 = 69 bytes. A cut at exactly 65 would keep the first half of
    // the two-byte character, so the cut moves back to 64.
    EXPECT_EQ(first.GetName(), std::string(64, 'a'));
    // The folder file name has its own limit of 63 bytes. Its characters are single bytes, so the
    // cut falls exactly there.
    EXPECT_EQ(first.GetFolderFileName(), folderName.substr(0, 63));
    EXPECT_EQ(first.GetStorage(), 6u);
    EXPECT_EQ(second.GetFlags(), 3);
    // The zero byte inside the name comes back as a space, so the text does not end early when
    // used as a C string.
    EXPECT_EQ(second.GetName(), "n ul");
    EXPECT_EQ(second.GetFileType(), 7u);
    EXPECT_EQ(second.GetStorage(), 12u);
}

TEST_F(AttachmentTest, DamagedStreamsAreReportedAndLeaveTheAttachmentAsItWas) {
    const std::vector<uint8_t> golden = ReadGoldenFile("attachment-2.hex");
    std::vector<std::vector<uint8_t>> damaged;
    // Apart from the version word these streams are complete, so only the version can be the
    // reason for refusing them.
    for (uint16_t version : {0, 3, 0xFFFF}) {
        damaged.push_back(CommonFields(ByteBuilder().U16(version)).U8(0).Take());
    }
    // Cut anywhere inside the attachment, the length byte of the folder file name included.
    for (size_t cut = 0; cut < golden.size(); ++cut) {
        // Runs from an empty stream to one that lacks just its last byte, so every field gets its
        // turn at being the one cut short.
        damaged.emplace_back(golden.begin(), golden.begin() + cut);
    }
    const std::vector<uint8_t> version1 = CommonFields(ByteBuilder().U16(1)).Take();
    // Version 1 ends with the four bytes of the storage word; here only three of them are left.
    damaged.emplace_back(version1.begin(), version1.end() - 1);
    // A name whose length byte claims more than the stream holds.
    damaged.push_back(ByteBuilder().U16(2).U16(1).U16(0).PString("short", 200).Take());

    const std::vector<uint8_t> before = WriteStream(Distinct());
    for (const std::vector<uint8_t>& bytes : damaged) {
        // A new attachment for each stream, so that a change left by one failed read cannot carry
        // over to the next.
        CAttachment attachment = Distinct();
        attachment.SetPath("/tmp/source");
        EXPECT_FALSE(ReadStream(attachment, bytes)) << bytes.size() << " bytes";
        EXPECT_EQ(WriteStream(attachment), before) << bytes.size() << " bytes";
        // The path is the exception to "as it was": a read empties it even when it fails, while
        // the stored fields keep their values.
        EXPECT_EQ(attachment.GetPath(), "");
    }
}

TEST_F(AttachmentTest, CloneCopiesEveryFieldIntoANewObject) {
    CAttachment attachment = Distinct();
    attachment.SetPath("/tmp/source");
    attachment.SetTemporarySource(true);
    const std::unique_ptr<CAttachment> copy = attachment.Clone();
    ASSERT_NE(copy.get(), &attachment);
    // The stream covers the stored fields; the path and the temporary-source mark are not part of
    // it and are compared on their own below.
    EXPECT_EQ(WriteStream(*copy), WriteStream(attachment));
    EXPECT_EQ(copy->GetPath(), "/tmp/source");
    EXPECT_TRUE(copy->IsTemporarySource());
}

// ---- Contents -------------------------------------------------------------------------------

TEST_F(AttachmentTest, MacBinaryBlockGivesItsDataForkOnlyWhenThatIsTheWholeFile) {
    // The data fork starts after the 128-byte header, so 10 bytes of data need a block of 138;
    // more is accepted as padding. A resource fork, an empty data fork, a length beyond the block
    // or another kind leaves the block whole. The 4 GB case guards the arithmetic: 128 +
    // 0xFFFFFFFF wraps to 127 in 32 bits, which would seem to fit in 200.
    const struct {
        const char* what;
        int16_t kind;
        std::vector<uint8_t> block;
        bool dataForkAlone;
    } cases[] = {
        {"data 10, resource 0", 1, MacBinaryBlock(10, 0, 138), true},
        {"padding after the fork", 1, MacBinaryBlock(10, 0, 256), true},
        {"data 10, resource 5", 1, MacBinaryBlock(10, 5, 143), false},
        {"data 0, resource 0", 1, MacBinaryBlock(0, 0, 128), false},
        {"header claims 500 of 200", 1, MacBinaryBlock(500, 0, 200), false},
        {"header claims 4 GB", 1, MacBinaryBlock(0xFFFFFFFF, 0, 200), false},
        {"shorter than a header", 1, MacBinaryBlock(0, 0, 100), false},
        {"plain file", 2, MacBinaryBlock(10, 0, 138), false},
    };
    for (const auto& c : cases) {
        const std::string path = dir_.File("out");
        // At 1000 bytes the old file is longer than any block in the table, so a missing
        // truncation would leave a tail of 0xEE.
        WriteFileBytes(path, std::vector<uint8_t>(1000, 0xEE));  // replaced, not overwritten
        CAttachment attachment;
        attachment.SetKind(c.kind);
        ASSERT_EQ(attachment.WriteContents(path, c.block.data(), c.block.size()), 0) << c.what;
        const std::vector<uint8_t> expected =
            c.dataForkAlone ? std::vector<uint8_t>(c.block.begin() + 128, c.block.begin() + 138)
                            : c.block;
        EXPECT_EQ(ReadFileBytes(path), expected) << c.what;
    }
}

TEST_F(AttachmentTest, WriteContentsThatCannotCreateTheFileGivesOne) {
    ASSERT_EQ(mkdir(dir_.File("folder").c_str(), 0700), 0);
    const uint8_t bytes[] = {1, 2, 3};
    CAttachment attachment;
    attachment.SetKind(CAttachment::kPlainFile);
    // In turn: a parent folder that does not exist, a path that is itself a folder, an empty path,
    // and a place where the system lets no file be created.
    for (const std::string& path :
         {dir_.File("none/out"), dir_.File("folder"), std::string(), std::string("/proc/out")}) {
        EXPECT_EQ(attachment.WriteContents(path, bytes, sizeof bytes), 1) << path;
    }
    // A null pointer is accepted when the length is 0, and the file is still created, with nothing
    // in it.
    EXPECT_EQ(attachment.WriteContents(dir_.File("empty"), nullptr, 0), 0);
    EXPECT_TRUE(ReadFileBytes(dir_.File("empty")).empty());
}

TEST_F(AttachmentTest, LoadFolderFileReadsTheSizeOrNothing) {
    const std::vector<uint8_t> bytes = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // The attachment's size decides how much is read. A file of 10 bytes with size 4 gives its
    // first four; with size 11 it fails rather than giving a shorter result. The folder has size
    // 0, like the empty file that succeeds, so its failure must come from its being a folder and
    // not from missing bytes.
    const struct {
        const char* what;
        std::string path;
        uint32_t size;
        int result;
        std::vector<uint8_t> contents;
    } cases[] = {
        {"whole", MakeFile("whole", bytes), 10, 0, bytes},
        {"longer file", MakeFile("longer", bytes), 4, 0, {9, 8, 7, 6}},
        {"empty", MakeFile("empty", {}), 0, 0, {}},
        {"short", MakeFile("short", bytes), 11, 1, {}},
        {"claims 4 GB", MakeFile("huge", bytes), 0xFFFFFFFF, 1, {}},
        {"missing", dir_.File("missing"), 10, 1, {}},
        {"folder", dir_.Path(), 0, 1, {}},
    };
    for (const auto& c : cases) {
        CAttachment attachment;
        attachment.SetPath(c.path);
        attachment.SetSize(c.size);
        std::vector<uint8_t> contents = {42};  // whatever was there goes
        EXPECT_EQ(attachment.LoadFolderFile(contents), c.result) << c.what;
        EXPECT_EQ(contents, c.contents) << c.what;
    }
}

// ---- Attachments of files on disk -----------------------------------------------------------

TEST_F(AttachmentTest, FileOnDiskGivesItsNameSizeAndLocalTimes) {
    const std::string path = MakeFile("report.log", std::vector<uint8_t>(300, 'x'));
    // The first entry is the access time and the second the modification time; only the second is
    // checked below.
    const struct timespec times[2] = {{kUnixTime, 0}, {kUnixTime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    platform::FileStatus status;
    ASSERT_TRUE(platform::GetFileStatus(path, status));

    // In these zone strings the sign counts hours west of UTC, the reverse of the usual notation:
    // EST5 is five hours behind, JST-9 nine hours ahead.
    const struct {
        const char* zone;
        int64_t offset;  // local time minus UTC
    } zones[] = {{"UTC", 0}, {"EST5", -5 * 3600}, {"JST-9", 9 * 3600}};
    for (const auto& z : zones) {
        // The zone has to be in force before the attachment is constructed, since the constructor
        // is what turns the file's times into local ones.
        ScopedTimeZone zone(z.zone);
        const CAttachment attachment(path);
        EXPECT_EQ(attachment.GetKind(), CAttachment::kPlainFile);
        EXPECT_EQ(attachment.GetName(), "report.log");
        EXPECT_EQ(attachment.GetSize(), 300u);
        // For EST5 this is 3082844800 - 18000 = 3082826800.
        EXPECT_EQ(attachment.GetModifiedDate(),
                  uint32_t(kUnixTime + kSeconds1904To1970 + z.offset)) << z.zone;
        // The file was made just now: its birth time, where the file system keeps one, is not
        // the modification time that was set.
        const uint32_t created =
            status.birthTime != 0 ? uint32_t(status.birthTime + kSeconds1904To1970 + z.offset)
                                  : attachment.GetModifiedDate();
        EXPECT_EQ(attachment.GetCreatedDate(), created) << z.zone;
        EXPECT_EQ(attachment.GetFileType(), CAttachment::kUnknownCode);
        EXPECT_EQ(attachment.GetCreator(), CAttachment::kUnknownCode);
        EXPECT_EQ(attachment.GetStorage(), CAttachment::kNotStored);
        EXPECT_EQ(attachment.GetPath(), path);
        EXPECT_EQ(attachment.GetFolderFileName(), "");
        EXPECT_FALSE(attachment.IsTemporarySource());
    }
}

TEST_F(AttachmentTest, LongFileNameIsCutBetweenCharacters) {
    std::string name;
    for (int i = 0; i < 40; ++i) name += "\xC3\xA4";  // 80 bytes of two-byte characters
    const CAttachment attachment(MakeFile(name, {1}));
    // The limit of 65 bytes falls inside the 33rd character, so 32 whole characters, 64 bytes,
    // remain.
    EXPECT_EQ(attachment.GetName(), name.substr(0, 64));
}

TEST_F(AttachmentTest, FileWithoutStatusOrOver32BitsGivesNothing) {
    {
        platform::File big =
            platform::File::Open(dir_.File("big"), platform::OpenMode::CreateOrReplace);
        // One byte more than a 32-bit size can hold. Converted carelessly it would become 0, the
        // very size expected below, so it is the empty name and the zero dates that show the file
        // was turned down.
        big.Truncate(uint64_t{1} << 32);  // sparse
    }
    for (const std::string& path : {dir_.File("missing"), dir_.File("big")}) {
        const CAttachment attachment(path);
        EXPECT_EQ(attachment.GetKind(), CAttachment::kPlainFile) << path;
        EXPECT_EQ(attachment.GetSize(), 0u) << path;
        EXPECT_EQ(attachment.GetCreatedDate(), 0u) << path;
        EXPECT_EQ(attachment.GetModifiedDate(), 0u) << path;
        EXPECT_EQ(attachment.GetName(), "") << path;
        // The path is kept even when the file gives nothing else.
        EXPECT_EQ(attachment.GetPath(), path);
    }
    // A folder has a status but does not open as a file: no name.
    EXPECT_EQ(CAttachment(dir_.Path()).GetName(), "");
}

// ---- Folder files ---------------------------------------------------------------------------

TEST_F(AttachmentTest, OnlyNamesTheProgramMakesAreFolderFileNames) {
    // Eight, nine and ten digits are accepted; the last name holds the largest 32-bit number.
    for (const char* name : {"00000042.dat", "123456789.dat", "4294967295.dat"}) {
        EXPECT_TRUE(IsFolderFileName(name)) << name;
    }
    // Seven and eleven digits, a path separator, another case of the extension and a trailing
    // space are all refused. "+0000042.dat" has the right length and would pass a number parser
    // that takes a sign, so each character must be a digit.
    for (const char* name : {"../00000042.dat", "42.dat", "00000042.dat/x", "", "0000042.dat",
                             "12345678901.dat", "00000042.DAT", "00000042.dat ", "0000004x.dat",
                             "/00000042.dat", "00000042", ".dat", "+0000042.dat"}) {
        EXPECT_FALSE(IsFolderFileName(name)) << name;
    }
}

TEST_F(AttachmentTest, FolderFilePathOnlyForAFolderFileName) {
    CAttachment attachment;
    std::string path = "stale";
    attachment.SetFolderFileName("00000042.dat");
    ASSERT_TRUE(attachment.GetFolderFilePath("/p/Attachments/", path));
    EXPECT_EQ(path, "/p/Attachments/00000042.dat");
    // The separator is added only when the folder lacks one, so both spellings give the same path.
    ASSERT_TRUE(attachment.GetFolderFilePath("/p/Attachments", path));
    EXPECT_EQ(path, "/p/Attachments/00000042.dat");
    // With no folder there is no path to give; joining anyway could produce a name relative to the
    // root or to the current folder.
    EXPECT_FALSE(attachment.GetFolderFilePath("", path));
    EXPECT_EQ(path, "");

    // A refused name read from a stream is kept and written back, but names no file.
    const std::vector<uint8_t> forged = CommonFields(ByteBuilder().U16(2))
                                            .PString("../../etc/passwd")
                                            .Take();
    ASSERT_TRUE(ReadStream(attachment, forged));
    EXPECT_EQ(attachment.GetFolderFileName(), "../../etc/passwd");
    // Set again because the refusal above already emptied it; otherwise the check after this call
    // would prove nothing.
    path = "stale";
    EXPECT_FALSE(attachment.GetFolderFilePath("/p/Attachments/", path));
    EXPECT_EQ(path, "");
    EXPECT_EQ(WriteStream(attachment), forged);
}

// ---- Contents kept in the project file ------------------------------------------------------

TEST_F(AttachmentTest, ContentsStoredInTheProjectFileComeOutAsTheyWent) {
    std::vector<uint8_t> bytes(5000);
    // As 13 is odd, the pattern runs through all 256 byte values, zero included, so contents
    // handled as text would come out changed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    const std::string source = MakeFile("screen shot.png", bytes);

    CRecordStore store(platform::SystemClock());
    ASSERT_EQ(store.Create(dir_.File("Project.knr"), 1), dbNoError);
    ASSERT_EQ(store.CreateTable(kAttachmentTable, "Attachments"), dbNoError);

    CAttachment attachment(source);
    std::vector<uint8_t> contents;
    // Constructing from the source file has already set the path and the size that this call
    // relies on.
    ASSERT_EQ(attachment.LoadFolderFile(contents), 0);
    uint32_t id = 0;
    ASSERT_EQ(store.AddRecord(kAttachmentTable, contents.data(),
                              static_cast<uint32_t>(contents.size()), &id),
              dbNoError);
    // The id is known only once the record is added, and the stream must carry it, so this comes
    // before WriteStream.
    attachment.SetStorage(id);

    CAttachment stored;
    // From here on only the stream and the store are used, as after reopening a project: the
    // stored attachment has no path back to the source file.
    ASSERT_TRUE(ReadStream(stored, WriteStream(attachment)));
    ASSERT_TRUE(stored.IsStoredInProjectFile());
    EXPECT_EQ(stored.GetName(), "screen shot.png");
    std::vector<uint8_t> body;
    ASSERT_EQ(store.ReadRecord(kAttachmentTable, stored.GetStorage(), body), dbNoError);
    EXPECT_EQ(body.size(), stored.GetSize());
    const std::string extracted = dir_.File("extracted.png");
    // The kind travelled through the stream as a plain file, so the body is written whole, with no
    // search for a MacBinary header.
    ASSERT_EQ(stored.WriteContents(extracted, body.data(), body.size()), 0);
    EXPECT_EQ(ReadFileBytes(extracted), bytes);
}

}  // namespace
