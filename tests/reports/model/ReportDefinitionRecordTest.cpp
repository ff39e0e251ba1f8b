// The base of every report definition: its fields, stream, setters, columns, descriptions, and
// the report table's factory and order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/FileFormat.h"
#include "fakes/FakeServices.h"
#include "reports/model/ReportRecord.h"
#include "reports/model/ReportTable.h"
#include "reports/model/ReportTestSupport.h"
#include "reports/view/ReportPageView.h"
#include "support/FailingFile.h"

namespace {

using reporttest::CBareReport;
using reporttest::StreamOf;

std::string Field(CRecord& record, uint16_t column, bool* found = nullptr) {
    std::string text = "stale";
    const bool has = record.GetFieldText(column, text, nullptr);
    if (found != nullptr) *found = has;
    return text;
}

TEST(ReportDefinitionRecordTest, ANewDefinitionIsPublicWithoutOwnerAndWritesVersion258) {
    CBareReport report(nullptr);
    EXPECT_EQ(report.GetSharing(), CSharedRecord::kSharingPublic);
    EXPECT_EQ(report.GetOwnerId(), 0u);
    EXPECT_EQ(report.GetPeriodStart(), kDateNotSet);
    EXPECT_EQ(report.GetPeriodEnd(), kDateNotSet);
    EXPECT_EQ(report.BaseVersion(), 256);
    EXPECT_FALSE(report.OwnsView());
    report.SetName("N");
    report.SetTitle("T");
    const std::vector<uint8_t> expected = {0x00, 0x01, 0x01, 0x02, 0x00, 0x01, 'N',  0x01,
                                           'T',  0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(StreamOf(report), expected);
}

TEST(ReportDefinitionRecordTest, AStreamReadsBackEqualWithItsMark) {
    CBareReport report(nullptr);
    report.SetName("Weekly");
    report.SetTitle("The week's defects");
    report.SetOwnerId(7);
    report.SetSharing(CSharedRecord::kSharingShared);
    report.SetDeleted(true);
    const std::vector<uint8_t> bytes = StreamOf(report);
    CBareReport copy(bytes.data(), bytes.size(), nullptr);
    EXPECT_EQ(StreamOf(copy), bytes);
    EXPECT_TRUE(copy.IsDeleted());
    EXPECT_EQ(copy.BaseVersion(), 258);
    EXPECT_TRUE(copy.BaseReadWhole());
}

TEST(ReportDefinitionRecordTest, Version256HasNoMarkAndReadsWithTheMarkClear) {
    const std::vector<uint8_t> bytes = {0x00, 0x01, 0x01, 0x00, 0x01, 'N',  0x01, 'T',
                                        0x00, 0x00, 0x00, 0x05, 0x00, 0x03};
    CBareReport report(bytes.data(), bytes.size(), nullptr);
    EXPECT_TRUE(report.BaseReadWhole());
    EXPECT_EQ(report.BaseVersion(), 256);
    EXPECT_FALSE(report.IsDeleted());
    std::string text;
    report.GetName(text);
    EXPECT_EQ(text, "N");
    EXPECT_EQ(report.GetOwnerId(), 5u);
    EXPECT_EQ(report.GetSharing(), CSharedRecord::kSharingPrivate);
}

TEST(ReportDefinitionRecordTest, AVersionOutOfRangeAndEveryCutEndTheReadSafely) {
    CBareReport report(nullptr);
    report.SetName("Name");
    report.SetTitle("Title");
    report.SetOwnerId(9);
    const std::vector<uint8_t> whole = StreamOf(report);
    for (size_t length = 0; length < whole.size(); ++length) {
        CBareReport cut(whole.data(), length, nullptr);
        EXPECT_FALSE(cut.BaseReadWhole()) << length;
        EXPECT_EQ(cut.CreateReportView(0), nullptr);
        EXPECT_NO_THROW(StreamOf(cut));
    }
    std::vector<uint8_t> future = whole;
    future[3] = 0x2C;  // version 300
    CBareReport later(future.data(), future.size(), nullptr);
    EXPECT_FALSE(later.BaseReadWhole());
    EXPECT_EQ(later.BaseVersion(), 300);
    std::string name;
    later.GetName(name);
    EXPECT_EQ(name, "");
}

TEST(ReportDefinitionRecordTest, ANameIsReadWholeAndCutTo32Bytes) {
    const std::string forty(40, 'x');
    std::vector<uint8_t> bytes = {0x00, 0x01, 0x01, 0x02, 0x00, uint8_t(forty.size())};
    bytes.insert(bytes.end(), forty.begin(), forty.end());
    for (uint8_t b : {0x01, int('T'), 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}) bytes.push_back(b);
    CBareReport report(bytes.data(), bytes.size(), nullptr);
    std::string text;
    report.GetName(text);
    EXPECT_EQ(text, std::string(32, 'x'));
    report.GetTitle(text);
    EXPECT_EQ(text, "T");  // the title after the long name was found where it lies
    EXPECT_TRUE(report.BaseReadWhole());
}

TEST(ReportDefinitionRecordTest, AWriteIntoAFailingFileThrowsAndTheCopyIsNone) {
    CBareReport report(nullptr);
    report.SetName("N");
    for (size_t budget : {0u, 2u, 5u, 9u}) {
        FailingFile file(budget);
        EXPECT_THROW(report.Write(file), CFileException) << budget;
    }
    EXPECT_EQ(report.Clone(), nullptr);  // the base has no copy
}

struct SetterCase {
    const char* code;
    const char* text;
    int16_t result;
    const char* name;
    const char* title;
    int16_t sharing;
};

TEST(ReportDefinitionRecordTest, TheBaseKeysSetTheirFields) {
    const std::string forty(40, 'n');
    const SetterCase cases[] = {
        {"NAME", "Weekly", 0, "Weekly", "", 1},
        {"NAME", "", 3, "", "", 1},
        {"NAME", forty.c_str(), 0, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "", 1},
        {"TTLE", "The title", 0, "", "The title", 1},
        {"TTLE", "", 3, "", "", 1},
        {"SHAR", "", 3, "", "", 3},
        {"SHAR", "0", 0, "", "", 1},
        {"SHAR", "1", 0, "", "", 1},
        {"WHAT", "2", 1, "", "", 1},
    };
    for (const SetterCase& c : cases) {
        CBareReport report(nullptr);
        const uint32_t code = FourCharCode(*reinterpret_cast<const char(*)[5]>(c.code));
        EXPECT_EQ(report.SetFieldByCode(code, c.text), c.result) << c.code << " " << c.text;
        std::string text;
        report.GetName(text);
        EXPECT_EQ(text, c.name) << c.code;
        report.GetTitle(text);
        EXPECT_EQ(text, c.title) << c.code;
        EXPECT_EQ(report.GetSharing(), c.sharing) << c.code << " " << c.text;
    }
}

TEST(ReportDefinitionRecordTest, AFormMakesItPrivateAndASharedOneStaysShared) {
    CBareReport report(nullptr);
    report.SetSharing(CSharedRecord::kSharingShared);
    report.ClearFormFlags(1);
    EXPECT_EQ(report.GetSharing(), CSharedRecord::kSharingPrivate);
    EXPECT_EQ(report.SharingBeforeForm(), CSharedRecord::kSharingShared);
    EXPECT_EQ(report.SetFieldByCode(FourCharCode("SHAR"), "1"), 0);
    EXPECT_EQ(report.GetSharing(), CSharedRecord::kSharingShared);
}

TEST(ReportDefinitionRecordTest, ColumnsOneToFiveAndNoOther) {
    CBareReport report(nullptr, ReportType::kTrend);
    report.SetName("N");
    report.SetTitle("T");
    report.SetSharing(CSharedRecord::kSharingPrivate);
    report.SetOwnerId(44);  // nobody: no document
    EXPECT_EQ(Field(report, 1), "N");
    EXPECT_EQ(Field(report, 2), "T");
    EXPECT_EQ(Field(report, 3), "Trend");
    EXPECT_EQ(Field(report, 4), "");
    EXPECT_EQ(Field(report, 5), "Private");
    bool found = true;
    EXPECT_EQ(Field(report, 6, &found), "");
    EXPECT_FALSE(found);
}

TEST(ReportDefinitionRecordTest, TheDescriptionBeginsWithNameTypeAndTitle) {
    CBareReport report(nullptr, ReportType::kList);
    report.SetName("N");
    report.SetTitle("T");
    CMemoryFile file;
    report.GetPlainText(file);
    const std::vector<unsigned char> bytes = file.TakeData();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "Name: N\r\nType of Report: List\r\nTitle: T\r\n");

    fakes::FakeLayoutSink page;
    int32_t top = 100;
    report.Print(page, top);
    EXPECT_EQ(top, 100 + 2 * page.lineHeight);
    ASSERT_EQ(page.items.size(), 6u);
    const auto& typeLabel = std::get<CLayoutText>(page.items[2]);
    EXPECT_EQ(typeLabel.text, "Type of Report: ");
    EXPECT_EQ(typeLabel.x, 3960);
    EXPECT_EQ(typeLabel.font, 1);
    const auto& title = std::get<CLayoutText>(page.items[5]);
    EXPECT_EQ(title.text, "T");
    EXPECT_EQ(title.x, -1);
    EXPECT_EQ(title.font, 0);
    EXPECT_EQ(title.y, 100 + page.lineHeight);
}

TEST(ReportDefinitionRecordTest, TheFactoryMakesNothingOfAnUnknownType) {
    CReportTable table(nullptr);
    const uint8_t unknown[] = {0x00, 0x07, 0x01, 0x02, 0x00};
    EXPECT_EQ(table.CreateRecordFromBuffer(unknown, sizeof unknown), nullptr);
    EXPECT_EQ(table.CreateRecordFromBuffer(unknown, 1), nullptr);
    EXPECT_EQ(table.CreateRecordFromBuffer(nullptr, 0), nullptr);
    EXPECT_EQ(table.CreateRecord(), nullptr);
}

TEST(ReportDefinitionRecordTest, TheTableDescribesFiveColumns) {
    CReportTable table(nullptr);
    EXPECT_EQ(table.TableCode(), FourCharCode("rprt"));
    EXPECT_EQ(table.PrimarySortField(), 1);
    ASSERT_EQ(table.GetFieldCount(), 5);
    const char* names[] = {"Name", "Title", "Type", "Owner", "Access"};
    for (uint16_t n = 1; n <= 5; ++n) {
        FieldDescriptor d;
        table.GetFieldDescriptor(n, d);
        EXPECT_EQ(d.name, names[n - 1]);
        EXPECT_EQ(d.flags, 0x81);
        EXPECT_EQ(d.fieldId, n);
    }
    FieldDescriptor none;
    table.GetFieldDescriptor(6, none);
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.fieldId, 0);
}

TEST(ReportDefinitionRecordTest, SortingByTitleDescendingBreaksTiesByName) {
    CReportTable table(nullptr);
    table.SetOwnsRecords(false);
    table.SetPrimarySortField(CReportTable::kColumnTitle);
    table.SetSortDirection(CRecordTable::kSortDescending);
    std::vector<std::unique_ptr<CBareReport>> reports;
    for (auto [name, title] : {std::pair{"b", "Alpha"}, {"a", "alpha"}, {"c", "Beta"}}) {
        reports.push_back(std::make_unique<CBareReport>(nullptr));
        reports.back()->SetName(name);
        reports.back()->SetTitle(title);
    }
    std::vector<CBareReport*> order;
    for (auto& r : reports) order.push_back(r.get());
    std::sort(order.begin(), order.end(), [&](CBareReport* x, CBareReport* y) {
        return table.CompareItems(x, y) < 0;
    });
    std::vector<std::string> names;
    for (CBareReport* r : order) {
        std::string text;
        r->GetName(text);
        names.push_back(text);
    }
    // Descending turns the tie round too: "b" before "a".
    EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(table.CompareByField(CReportTable::kColumnType, reports[0].get(),
                                   reports[1].get()),
              0);
    EXPECT_EQ(table.CompareByField(CReportTable::kColumnOwner, reports[0].get(),
                                   reports[1].get()),
              0);  // no user table
    EXPECT_EQ(table.CompareByField(9, reports[0].get(), reports[2].get()), 0);
}

TEST(ReportDefinitionRecordTest, TheWindowsOpenThroughTheRecordWindows) {
    fakes::FakeServices services;
    CReportTable table(nullptr);
    CBareReport report(nullptr);
    report.OpenEditWindow();  // no owner: nobody to show it
    EXPECT_TRUE(services.recordWindows.openedWindows.empty());
}

}  // namespace
