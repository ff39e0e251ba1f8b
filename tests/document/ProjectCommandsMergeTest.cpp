// Merging records of another project file: a new record is loaded and shown as added, a replaced
// one read again and posted once, a byte range stored as a new record, and the entries the merge
// refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "document/ProjectMerge.h"

namespace {

using namespace station_fixture;

constexpr uint32_t kAtch = FourCharCode("atch");

class ProjectCommandsMergeTest : public StationFixture {
protected:
    // A source file holding filters under the given ids and names.
    std::string MakeSource(const std::vector<std::pair<uint32_t, std::string>>& filters) {
        const std::string path = dir_.File("Source.knr");
        CRecordStore source(clock_);
        EXPECT_EQ(source.Create(path, 0), dbNoError);
        EXPECT_EQ(source.CreateTable(kDflt, "Filters"), dbNoError);
        for (const auto& [id, name] : filters) {
            CFilterRecord filter(document_.get());
            filter.SetName(name);
            filter.SetSharing(CFilterRecord::kSharingPublic);
            std::vector<uint8_t> body;
            EXPECT_TRUE(filter.SerializeToMemory(body));
            EXPECT_EQ(source.PutRecord(kDflt, body.data(), uint32_t(body.size()), id,
                                       CRecordStore::kPutReplace),
                      dbNoError);
        }
        source.Close();
        return path;
    }

    static std::string NameOf(CRecord* record) {
        std::string name;
        if (record != nullptr) record->GetName(name);
        return name;
    }
};

TEST_F(ProjectCommandsMergeTest, AMergedRecordIsMadeKnownAndAReplacedOnePostedOnce) {
    MakeProject(1);
    CFilterRecord* existing = AddFilter(Doc(), "Mine");
    ASSERT_NE(existing, nullptr);
    const uint32_t existingId = existing->Id();
    auto* filters = OpenFrame(ListWindowKind::kFilters);
    const std::string source =
        MakeSource({{999999, "Merged"}, {existingId, "Replaced by the merge"}});

    CProjectMerge merge(Doc());
    ASSERT_TRUE(merge.Data().SetFile(source).Ok());

    // A new id: loaded, shown in the filter list, nothing posted.
    const uint32_t nextMessage = NextMessageId();
    CMergeData::Result result = merge.AddRecord("dflt", "999999");
    ASSERT_TRUE(result.Ok()) << result.message;
    EXPECT_EQ(result.recordId, 999999u);
    CRecord* merged = Doc().Filters().FindById(999999);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(NameOf(merged), "Merged");
    EXPECT_TRUE(merged->IsNew());
    ASSERT_FALSE(filters->rows.empty());
    EXPECT_EQ(filters->rows.back(), merged);
    EXPECT_EQ(NextMessageId(), nextMessage);

    // The same id again replaces the filter: read again into the same object, posted once.
    result = merge.AddRecord("dflt", std::to_string(existingId));
    ASSERT_TRUE(result.Ok()) << result.message;
    EXPECT_EQ(Doc().Filters().FindById(existingId), existing);
    EXPECT_EQ(NameOf(existing), "Replaced by the merge");
    EXPECT_EQ(NextMessageId(), nextMessage + 1);

    // Refused: nothing loaded, nothing posted.
    EXPECT_EQ(merge.AddRecord("dflt", "1000000").message, "Record is out of range.");
    EXPECT_EQ(Doc().Filters().FindById(1000000), nullptr);
    EXPECT_EQ(NextMessageId(), nextMessage + 1);
}

TEST_F(ProjectCommandsMergeTest, AByteRangeOfATableTheDocumentDoesNotHoldWaitsForTheNextOpen) {
    MakeProject(1);
    const std::string source = MakeSource({{1, "Any"}});
    const std::vector<uint8_t> file = ReadFileBytes(source);
    ASSERT_GT(file.size(), 0x20u);
    CProjectMerge merge(Doc());
    ASSERT_TRUE(merge.Data().SetFile(source).Ok());
    const uint32_t nextMessage = NextMessageId();

    const CMergeData::Result result = merge.AddByteRange("atch", "10", "8");
    ASSERT_TRUE(result.Ok()) << result.message;
    std::vector<uint8_t> body;
    ASSERT_EQ(Doc().GetRecordStore()->ReadRecord(kAtch, result.recordId, body), dbNoError);
    EXPECT_EQ(body, std::vector<uint8_t>(file.begin() + 0x10, file.begin() + 0x18));
    EXPECT_EQ(NextMessageId(), nextMessage);
}

}  // namespace
