// The settings block of the reporter's program file, without the dialog: the scan over synthetic
// program files, reading blocks of every version and damaged ones, and rewriting in place with
// every byte outside the block kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/FennickSettingsBlock.h"
#include "platform/File.h"
#include "support/TempDir.h"
#include "tools/demo/FennickFileWriter.h"

// It stands outside the unnamed namespace so that GoogleTest's lookup by argument type can find
// it. When two settings differ, the failure shows the flag and quoted names of each list, then the
// quoted texts, so an empty name stays visible as a pair of quotes.
void PrintTo(const FennickSettings& settings, std::ostream* out) {
    for (int list = 0; list < kFennickListCount; ++list) {
        *out << "[" << settings.allowCustom[list] << ":";
        for (const std::string& name : settings.names[list]) *out << " \"" << name << "\"";
        *out << "] ";
    }
    *out << "title \"" << settings.title << "\" instructions \"" << settings.instructions << "\" prefix \""
         << settings.prefix << "\"";
}

namespace {

// The string is cut to the count ReadAt answers, so a short read gives a shorter string instead of
// trailing zero bytes that could pass for content.
std::string ReadAll(const std::string& path) {
    platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
    std::string bytes(file.Size(), '\0');
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

// The file is replaced rather than patched, so a short program written after a longer one keeps no
// tail of it.
void WriteAll(const std::string& path, const std::string& bytes) {
    platform::File file = platform::File::Open(path, platform::OpenMode::CreateOrReplace);
    file.WriteAt(0, bytes.data(), bytes.size());
}

// A block's content: the start marker, the version, then the given lists (flag, names) and,
// when texts is given, the three texts.
std::string BlockContent(uint16_t version, const std::vector<std::pair<uint16_t, std::vector<std::string>>>& lists,
                         const std::vector<std::string>& texts = {}) {
    // The result holds neither padding nor end marker. FennickProgramBytes is given the block size
    // along with it and makes the full block.
    FennickFileWriter block("F*N*", version);
    for (const auto& [flag, names] : lists) {
        // The count is taken from the names themselves, so a block built here cannot claim more
        // names than it holds. The case with a wrong count has to patch those two bytes by hand.
        block.U16(flag).U16(static_cast<uint16_t>(names.size()));
        for (const std::string& name : names) block.PString(name);
    }
    // Without texts the content stops after the lists, which is the shape the version 1 and
    // version 2 cases need.
    for (const std::string& text : texts) block.PString(text);
    return block.Data();
}

// Flags alternate between 0 and 1 and the fifth list is empty, so a reader that slips by one list
// or skips an empty one gives a visibly different result. The position in this vector is the index
// into names and allowCustom.
const std::vector<std::pair<uint16_t, std::vector<std::string>>> kSixLists = {
    {0, {"Crash", "Hang"}}, {1, {"High"}}, {0, {"Cargo Desk"}}, {1, {"2.4"}}, {0, {}}, {1, {"Printing"}}};

class ReporterSettingsBlockTest : public ::testing::Test {
protected:
    // Each call in a test writes to the same path, so a case replaces the program of the case
    // before it.
    std::string Program(const std::string& bytes) {
        const std::string path = dir_.Path() + "/fennick.exe";
        WriteAll(path, bytes);
        return path;
    }

    TempDir dir_;
};

// An expected value of nullopt means that the scan must find no block.
struct FindCase {
    const char* name;
    std::string bytes;
    std::optional<FennickBlockLocation> expected;
};

TEST_F(ReporterSettingsBlockTest, FindsTheFirstBlockWithAnEndMarker) {
    const std::string empty = BlockContent(3, kSixLists, {"", "", ""});
    // The marker at 100 would need an end marker at 100 + 4092 = 4192 or 100 + 8188 = 8288. Both
    // places lie in the filler, so the scan has to reject it and carry on to the real block at
    // 20000.
    std::string loneMarker = FennickProgramFiller(20000);
    loneMarker.replace(100, 4, "F*N*");
    loneMarker += FennickProgramBytes(empty, 4096, 0, 300);
    // A start marker with "E*N*" only where an 8192-byte block would end.
    const std::string both = FennickProgramBytes(empty, 8192, 500, 10);
    // FennickProgramBytes takes the content, the block size, then the number of bytes before and
    // after the block. Offsets 8189, 8190 and 8191 split the four marker bytes 3+1, 2+2 and 1+3
    // across byte 8192, and 16381 splits them 3+1 across byte 16384. The cut-off block would end
    // at 100 + 4096 = 4196, so keeping 4195 bytes costs it just the last byte of its end marker.
    const std::vector<FindCase> cases = {
        {"4096 at offset 0", FennickProgramBytes(empty, 4096, 0, 0), FennickBlockLocation{0, 4096}},
        {"8192 starting 3 bytes before the window's end", FennickProgramBytes(empty, 8192, 8189, 7),
         FennickBlockLocation{8189, 8192}},
        {"8192 straddling the window by 2", FennickProgramBytes(empty, 8192, 8190, 7), FennickBlockLocation{8190, 8192}},
        {"8192 straddling the window by 3", FennickProgramBytes(empty, 8192, 8191, 7), FennickBlockLocation{8191, 8192}},
        {"straddling the second window", FennickProgramBytes(empty, 4096, 16381, 0), FennickBlockLocation{16381, 4096}},
        {"8192 found at its own end marker", both, FennickBlockLocation{500, 8192}},
        {"a lone start marker before a block", loneMarker, FennickBlockLocation{20000, 4096}},
        {"a block cut off by the file's end", FennickProgramBytes(empty, 4096, 100, 0).substr(0, 4195), std::nullopt},
        {"no marker at all", FennickProgramFiller(30000), std::nullopt},
        {"an empty file", "", std::nullopt},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FennickBlockLocation> found = FindSettingsBlock(Program(c.bytes));
        // Checked before the two optionals are dereferenced below. A mismatch leaves the whole
        // test, so the cases after it don't run.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->offset, c.expected->offset);
            EXPECT_EQ(found->size, c.expected->size);
        }
    }
    // A file that cannot be opened gives the same empty answer as a program without a block.
    EXPECT_FALSE(FindSettingsBlock(dir_.Path() + "/missing.exe"));
}

TEST_F(ReporterSettingsBlockTest, ReadsEachVersionAndFallsBackToTheDefaults) {
    const FennickSettings defaults = DefaultFennickSettings();
    EXPECT_EQ(defaults.names[kFennickType],
              (std::vector<std::string>{"Crash - Data Loss", "Crash - No Data Loss", "Incorrect Functionality",
                                        "Cosmetic", "Feature Request"}));
    EXPECT_EQ(defaults.names[kFennickSeverity].size(), 4u);
    EXPECT_EQ(defaults.names[kFennickReproducible].back(), "I Didn't Try");
    EXPECT_TRUE(defaults.names[kFennickVersion].empty());
    EXPECT_EQ(defaults.title, "Fennick");
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(defaults.instructions.rfind("After saving the bug report, please send it via e-mail or ftp", 0), 0u);
    EXPECT_EQ(defaults.allowCustom, (std::array<uint16_t, 6>{1, 1, 1, 1, 1, 1}));

    FennickSettings six;
    for (int i = 0; i < 6; ++i) {
        six.allowCustom[i] = kSixLists[i].first;
        six.names[i] = kSixLists[i].second;
    }
    FennickSettings sixWithTexts = six;
    sixWithTexts.title = "Cargo Reporter";
    sixWithTexts.instructions = "Line one\rLine two";
    sixWithTexts.prefix = "CD";
    // The prefix is not set here, so a block without texts must read back with an empty one.
    FennickSettings sixDefaultTexts = six;
    sixDefaultTexts.title = defaults.title;
    sixDefaultTexts.instructions = defaults.instructions;
    // Version 1 carries five lists. The sixth must come back as its default, with no names and
    // flag 1, and not as the "Printing" list of the longer versions.
    FennickSettings five = sixDefaultTexts;
    five.names[kFennickComponent].clear();
    five.allowCustom[kFennickComponent] = 1;

    const std::vector<std::pair<uint16_t, std::vector<std::string>>> fiveLists(kSixLists.begin(), kSixLists.end() - 1);
    const std::string longName(200, 'x');
    // A name is kept to 63 bytes, but the reader must still step over all 200 to find "Next". A
    // reader that moved on by only 63 would take the following 'x' bytes for a length.
    FennickSettings longRead = defaults;
    longRead.names = {};
    longRead.names[kFennickType] = {std::string(63, 'x'), "Next"};
    longRead.allowCustom = {0, 0, 0, 0, 0, 0};
    longRead.title = "T";
    longRead.instructions.clear();
    // A 2-byte character across byte 63 is dropped whole.
    const std::string accented = std::string(62, 'a') + "\xC3\xA9" + "tail";
    FennickSettings accentedRead = longRead;
    accentedRead.names[kFennickType] = {std::string(62, 'a'), "Next"};

    const std::vector<std::pair<uint16_t, std::vector<std::string>>> noLists(6, {0, {}});
    // Answers a copy of the six empty lists with only the first one filled, so noLists stays
    // unchanged for the next case.
    auto withType = [&](std::vector<std::string> names) {
        auto lists = noLists;
        lists[0].second = std::move(names);
        return lists;
    };
    // A title that runs over the last four bytes: sixteen names of 250 bytes bring its length
    // byte to offset 4046, and it claims 100 bytes where 45 are left.
    std::string crossing = BlockContent(3, withType(std::vector<std::string>(16, std::string(250, 'n'))));
    crossing += char(100);
    // The size already counts the length byte, 4047, so 45 filler bytes bring the content to 4092
    // and the end marker follows at once.
    crossing += std::string(4096 - 4 - crossing.size(), 'y');

    struct ReadCase {
        const char* name;
        std::string content;
        // The return value expected from ReadSettingsBlock. In the cases where it is false, the
        // settings must still come back as the complete defaults.
        bool listData;
        FennickSettings expected;
    };
    // For the count of 40000, the first 8 bytes are marker, version and flag. The two bytes 0x9C40
    // appended after them are 40000 with the high byte first.
    const std::vector<ReadCase> cases = {
        {"version 0", BlockContent(0, {}), false, defaults},
        {"version 1: five lists, default texts", BlockContent(1, fiveLists), true, five},
        {"version 2: six lists, default texts", BlockContent(2, kSixLists), true, sixDefaultTexts},
        {"version 3", BlockContent(3, kSixLists, {"Cargo Reporter", "Line one\rLine two", "CD"}), true, sixWithTexts},
        {"version 9 reads as 3", BlockContent(9, kSixLists, {"Cargo Reporter", "Line one\rLine two", "CD"}), true,
         sixWithTexts},
        {"a count of 40000", BlockContent(3, {{0, {"a"}}}).substr(0, 8) + std::string("\x9c\x40", 2), false, defaults},
        {"a 200-byte name", BlockContent(3, withType({longName, "Next"}), {"T", "", ""}), true, longRead},
        {"a name cut inside a character", BlockContent(3, withType({accented, "Next"}), {"T", "", ""}), true,
         accentedRead},
        {"a title across the end marker", crossing, false, defaults},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Program(FennickProgramBytes(c.content, 4096, 777, 33));
        FennickSettings read;
        // The target starts dirty, so a read that only fills in what it finds would leave this
        // title behind and fail the comparison.
        read.title = "left over from another file";
        EXPECT_EQ(ReadSettingsBlock(path, FennickBlockLocation{777, 4096}, read), c.listData);
        EXPECT_EQ(read, c.expected);
    }
}

TEST_F(ReporterSettingsBlockTest, RewritesTheBlockInPlaceAndNothingElse) {
    FennickSettings settings;
    settings.names[kFennickType] = {"Crash", "Cosmetic"};
    settings.names[kFennickVersion] = {"1.0", "2.0", "2.1"};
    settings.allowCustom = {1, 0, 1, 0, 1, 0};
    settings.title = "Cargo Reporter";
    settings.instructions = "First line\rSecond line\rThird line";
    settings.prefix = "CD";
    // Both block sizes are rewritten, because the end marker's place and the room for content
    // depend on the size.
    for (const uint32_t size : {4096u, 8192u}) {
        SCOPED_TRACE(size);
        // The old block is version 1 with a single list, so the rewrite has to change the version
        // as well as the content. The bytes on either side give the comparisons below something to
        // catch.
        const std::string before = FennickProgramBytes(BlockContent(1, {{0, {"Old"}}}), size, 1234, 999);
        const std::string path = Program(before);
        const std::optional<FennickBlockLocation> at = FindSettingsBlock(path);
        ASSERT_TRUE(at);
        ASSERT_EQ(at->size, size);
        ASSERT_EQ(WriteSettingsBlock(path, *at, settings), FennickWrite::Written);

        const std::string after = ReadAll(path);
        // Asserted first, because the substr calls below throw when the file has become shorter
        // than their start.
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.substr(0, 1234), before.substr(0, 1234));
        EXPECT_EQ(after.substr(1234 + size), before.substr(1234 + size));
        EXPECT_EQ(after.substr(1234 + size - 4, 4), "E*N*");
        // The version is stored with its high byte first, so 3 is the bytes 0 and 3. The length is
        // passed explicitly because the literal starts with a zero byte, which would otherwise end
        // the string at once.
        EXPECT_EQ(after.substr(1234 + 4, 2), std::string("\0\3", 2));
        FennickSettings back;
        EXPECT_TRUE(ReadSettingsBlock(path, *at, back));
        EXPECT_EQ(back, settings);
    }
}

TEST_F(ReporterSettingsBlockTest, RefusesABlockThatDoesNotFitAndWritesNothing) {
    // Header 6, six list heads 24, three text lengths 3, end marker 4: 37 bytes, then 64 per
    // 63-byte name; 63 names and a 27-byte title fill 4096 exactly.
    FennickSettings full;
    // 63 names of 64 bytes take 4032, and with the fixed 37 that is 4069. The 27 bytes of title
    // then reach 4096.
    full.names[kFennickProduct].assign(63, std::string(63, 'p'));
    full.title = std::string(27, 't');
    FennickSettings overByOne = full;
    // One more byte makes 4097, the smallest overflow there is.
    overByOne.title += 't';
    FennickSettings longText;
    // The block has ample room, 37 + 256 = 293 bytes, but a text's length is a single byte and
    // cannot express 256.
    longText.instructions = std::string(256, 'i');

    const std::string before = FennickProgramBytes(BlockContent(3, {}), 4096, 64, 64);
    const std::string path = Program(before);
    const FennickBlockLocation at{64, 4096};
    EXPECT_EQ(WriteSettingsBlock(path, at, overByOne), FennickWrite::DoesNotFit);
    EXPECT_EQ(WriteSettingsBlock(path, at, longText), FennickWrite::DoesNotFit);
    // Compared after both refusals, so the size has to be settled before the first byte is
    // written.
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(WriteSettingsBlock(path, at, full), FennickWrite::Written);
    FennickSettings back;
    EXPECT_TRUE(ReadSettingsBlock(path, at, back));
    // Names of 63 bytes are also the longest the reader keeps, so they must return uncut.
    EXPECT_EQ(back, full);
}

TEST_F(ReporterSettingsBlockTest, AFileChangedSinceTheScanOrAFailedWriteIsReported) {
    FennickSettings settings;
    settings.title = "New";
    const std::string before = FennickProgramBytes(BlockContent(3, {}), 4096, 300, 300);
    const std::string path = Program(before);
    const std::optional<FennickBlockLocation> at = FindSettingsBlock(path);
    ASSERT_TRUE(at);

    struct Change {
        const char* name;
        size_t offset;
        const char* bytes;
    };
    // The end marker of a 4096-byte block at 300 starts at 300 + 4092 = 4392. Each replacement is
    // four bytes for four, so the file keeps its length and only the marker check can notice the
    // change.
    for (const Change& change : {Change{"end marker", 300 + 4092, "XXXX"}, Change{"start marker", 300, "f*n*"}}) {
        SCOPED_TRACE(change.name);
        // Every round starts from the intact program, so exactly one marker is damaged at a time.
        std::string changed = before;
        changed.replace(change.offset, 4, change.bytes);
        WriteAll(path, changed);
        EXPECT_EQ(WriteSettingsBlock(path, *at, settings), FennickWrite::Failed);
        // A refused write must leave the changed file as it was found, since the location no
        // longer points at a block.
        EXPECT_EQ(ReadAll(path), changed);
    }

    WriteAll(path, before);
    // Only the sync is made to fail and other calls keep the default decision. A write that cannot
    // be flushed must therefore be reported even when its bytes were accepted.
    platform::SetWriteHook([](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (call.isSync) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    EXPECT_EQ(WriteSettingsBlock(path, *at, settings), FennickWrite::Failed);
    // The hook is removed before the last check, which must fail because the file is missing and
    // not because of the hook. Left in place, it could also reach later tests.
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(WriteSettingsBlock(dir_.Path() + "/gone.exe", *at, settings), FennickWrite::Failed);
}

TEST_F(ReporterSettingsBlockTest, TheSampleProgramHoldsAnEmptyVersion3Block) {
    const std::string path = dir_.Path() + "/sample.exe";
    ASSERT_TRUE(WriteFennickProgramSample(path));
    const std::optional<FennickBlockLocation> at = FindSettingsBlock(path);
    ASSERT_TRUE(at);
    EXPECT_GT(at->offset, 0u);
    FennickSettings read;
    EXPECT_TRUE(ReadSettingsBlock(path, *at, read));
    // Compared with default-constructed settings, not with DefaultFennickSettings: the sample's
    // lists and texts are empty, and the reader must not put the defaults in their place.
    EXPECT_EQ(read, FennickSettings{});
}

}  // namespace
