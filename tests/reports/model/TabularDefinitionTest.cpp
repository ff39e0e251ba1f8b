// The distribution and trend definitions: their tails (today's and the older layouts), the posted
// fields, the descriptions, and definitions from damaged records that still load and run.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/Dates.h"
#include "core/store/FileFormat.h"
#include "fakes/FakePrinting.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ReportTable.h"
#include "reports/model/ReportTestSupport.h"
#include "reports/model/TrendReportRecord.h"
#include "support/FailingFile.h"

namespace {

using reporttest::StreamOf;

// The base part as a station of base version 256 wrote it: type, version, name "N", title "T",
// owner 0, Public.
std::vector<uint8_t> OldestBase(uint8_t type) {
    // Numbers are stored high byte first: two bytes of type, two of version (0x0100 is 256), each
    // string as a length byte and its text, a four-byte owner and a two-byte sharing value. That
    // makes 14 bytes, so a tail appended to this begins at index 14.
    return {0x00, type, 0x01, 0x00, 0x01, 'N', 0x01, 'T', 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
}

void Append(std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> more) {
    bytes.insert(bytes.end(), more);
}

// An id array block of 4-byte ids.
void AppendIds(std::vector<uint8_t>& bytes, std::initializer_list<uint32_t> ids) {
    // The block opens with two four-byte numbers, the size of one id (4) and the count, and the
    // ids follow high byte first. Only the low byte of the count is filled in, so a list passed
    // here must stay below 256 ids. An empty list still gives the eight header bytes.
    Append(bytes, {0, 0, 0, 4, 0, 0, 0, static_cast<uint8_t>(ids.size())});
    for (uint32_t id : ids) {
        Append(bytes, {static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
                       static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)});
    }
}

// Rebuilds a record the way a table does, with the class picked by the type in the first two
// bytes: 2 gives a distribution, 4 a trend. The caller owns the result, which outlives the local
// table, and there is no document behind it.
std::unique_ptr<CRecord> FromStream(const std::vector<uint8_t>& bytes) {
    CReportTable table(nullptr);
    return std::unique_ptr<CRecord>(table.CreateRecordFromBuffer(bytes.data(), bytes.size()));
}

// Pins the exact bytes of a default distribution first, then checks that changed values survive a
// write and a read. The literal bytes matter because a round trip alone would still pass if writer
// and reader changed their layout together.
TEST(ReportDefinitionRecordTest, ADistributionWritesItsTailAndReadsBackEqual) {
    CDistributionReportRecord report(nullptr);
    report.SetName("N");
    report.SetTitle("T");
    // Today's base is version 0x0102 (258) and has one more byte than the oldest one, the zero
    // between the version and the name, so it takes 15 bytes here.
    std::vector<uint8_t> expected = {0x00, 0x02, 0x01, 0x02, 0x00, 0x01, 'N', 0x01, 'T',
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    // The tail opens with its own version, 0x0101 (257). Then come two unset dates of four 0xFF
    // bytes each, the totals flag as one byte, and four two-byte values for the report-on field
    // and the three choices, which all default to 1.
    Append(expected, {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,
                      0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01});
    EXPECT_EQ(StreamOf(report), expected);

    report.SetPeriodStart(1000);
    report.SetPeriodEnd(2000);
    report.SetReportOn(3);
    report.SetChoices(4, 5, 2);
    report.SetTotals(false);
    const std::vector<uint8_t> bytes = StreamOf(report);
    std::unique_ptr<CRecord> copy = FromStream(bytes);
    auto* read = dynamic_cast<CDistributionReportRecord*>(copy.get());
    ASSERT_NE(read, nullptr);
    // Comparing the whole streams also covers the fields that have no check of their own below,
    // such as the period end and the first two choices.
    EXPECT_EQ(StreamOf(*read), bytes);
    EXPECT_EQ(read->GetPeriodStart(), 1000u);
    EXPECT_EQ(read->Choice3(), 2);
    EXPECT_FALSE(read->Totals());
}

TEST(ReportDefinitionRecordTest, ATrendWritesItsTailWithItsIdsAndReadsBackEqual) {
    CTrendReportRecord report(nullptr);
    report.SetPeriod(2);
    report.SetReportOn(2);
    report.SetChoices(3, 2);
    std::vector<uint8_t> bytes = StreamOf(report);
    // Base 15 bytes (empty name and title: 13), then the tail.
    std::vector<uint8_t> tail(bytes.begin() + 13, bytes.end());
    // A trend's tail has version 0x0100 (256) and keeps its two-byte values ahead of the one-byte
    // totals flag, unlike the distribution. Choice 1 is the 3 just before that flag.
    std::vector<uint8_t> expected = {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0x00, 0x02, 0x00, 0x02, 0x00, 0x03, 0x01};
    // The id array is written even when it is empty, as a header with count 0, and one more
    // two-byte value follows it.
    AppendIds(expected, {});
    Append(expected, {0x00, 0x02});
    EXPECT_EQ(tail, expected);
    std::unique_ptr<CRecord> copy = FromStream(bytes);
    auto* read = dynamic_cast<CTrendReportRecord*>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(StreamOf(*read), bytes);
    EXPECT_EQ(read->Period(), 2);
    EXPECT_EQ(read->Choice1(), 3);
}

// Streams in old layouts are built by hand, since today's writer produces only the current one.
// Each part checks how a reader maps values whose place or meaning has changed.
TEST(ReportDefinitionRecordTest, TheOldestLayoutsReadIntoTodaysFields) {
    // Distribution of base 256: from, thru, choice 1, choice 2, totals, two dropped arrays.
    std::vector<uint8_t> distribution = OldestBase(2);
    // This layout has no tail version and no report-on value: the dates 10 and 20 follow the base
    // directly, then choice 1 as 3, choice 2 as 2 and totals off. Report on is therefore expected
    // to come out as 1.
    Append(distribution, {0, 0, 0, 10, 0, 0, 0, 20, 0x00, 0x03, 0x00, 0x02, 0x00});
    AppendIds(distribution, {7, 8});
    AppendIds(distribution, {9});
    std::unique_ptr<CRecord> record = FromStream(distribution);
    auto* d = dynamic_cast<CDistributionReportRecord*>(record.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ReportOn(), 1);
    EXPECT_EQ(d->Choice1(), 3);
    EXPECT_EQ(d->Choice2(), 2);
    EXPECT_FALSE(d->Totals());
    EXPECT_EQ(d->GetPeriodStart(), 10u);
    EXPECT_EQ(d->GetPeriodEnd(), 20u);

    // Tail version 256 of a report by field: the field is the test configuration.
    CDistributionReportRecord byField(nullptr);
    // Choice 2 is stored as 3 on purpose, so that the 6 expected below can only come from the
    // reader's conversion and not from the stream.
    byField.SetReportOn(2);
    byField.SetChoices(1, 3, 1);
    std::vector<uint8_t> bytes = StreamOf(byField);
    // With an empty name and title the base is 13 bytes, so the tail version sits at indexes 13
    // and 14, high byte first. Clearing the second turns 0x0101 into 0x0100 and leaves the
    // remaining bytes as they were.
    bytes[13 + 1] = 0x00;  // tail version 257 -> 256
    record = FromStream(bytes);
    EXPECT_EQ(dynamic_cast<CDistributionReportRecord&>(*record).Choice2(), 6);

    // Trend of base 256: choice 2 of 3 was the second breakdown.
    std::vector<uint8_t> trend = OldestBase(4);
    // After the dates come the period (3), the old choice 2 (3), choice 1 (2) and the totals flag.
    // The old choice 2 carried two meanings: 3 now reads as report on 2 with choice 2 equal to 2.
    Append(trend, {0, 0, 0, 10, 0, 0, 0, 20, 0x00, 0x03, 0x00, 0x03, 0x00, 0x02, 0x01});
    AppendIds(trend, {1});
    AppendIds(trend, {5, 6});
    record = FromStream(trend);
    auto* t = dynamic_cast<CTrendReportRecord*>(record.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ReportOn(), 2);
    EXPECT_EQ(t->Choice2(), 2);
    EXPECT_EQ(t->Choice1(), 2);
    EXPECT_EQ(t->Period(), 3);
    // Of the two arrays in the old stream, the second one, {5, 6}, is kept; the first holds a
    // single id and would give a count of 1.
    EXPECT_EQ(t->StoredIds().Count(), 2u);
    // Choice 2 of 1 was the status report.
    trend[25] = 0x01;
    // The base takes 14 bytes, the dates 8 and the period 2, so the old choice 2 lies at indexes
    // 24 and 25 and the changed byte is its low half.
    record = FromStream(trend);
    EXPECT_EQ(dynamic_cast<CTrendReportRecord&>(*record).ReportOn(), 1);
}

// A tail with an unknown version must still give a record, but none of its values may be taken
// over. Each report is first given a 3 where the default is 1, so a reader that went on into the
// tail would show up.
TEST(ReportDefinitionRecordTest, ATailVersionOutOfRangeKeepsTheDefaults) {
    for (uint8_t type : {2, 4}) {
        std::unique_ptr<CReportRecord> report;
        if (type == 2) {
            auto d = std::make_unique<CDistributionReportRecord>(nullptr);
            d->SetReportOn(3);
            report = std::move(d);
        } else {
            auto t = std::make_unique<CTrendReportRecord>(nullptr);
            t->SetPeriod(3);
            report = std::move(t);
        }
        std::vector<uint8_t> bytes = StreamOf(*report);
        // Name and title are empty, so the tail version starts at index 13; 0x012C is 300, above
        // the versions 256 and 257 used by these tails.
        bytes[13] = 0x01;
        bytes[14] = 0x2C;  // 300
        std::unique_ptr<CRecord> read = FromStream(bytes);
        ASSERT_NE(read, nullptr);
        if (type == 2) {
            EXPECT_EQ(dynamic_cast<CDistributionReportRecord&>(*read).ReportOn(), 1);
        } else {
            EXPECT_EQ(dynamic_cast<CTrendReportRecord&>(*read).Period(), 1);
        }
    }
}

// Tries every possible point of failure: with a budget of n bytes, the write has to throw for each
// n below the stream's length. A write whose error got lost would leave a truncated record that
// looks stored.
TEST(ReportDefinitionRecordTest, WritesIntoAFailingFileThrowAtEveryByte) {
    CDistributionReportRecord distribution(nullptr);
    CTrendReportRecord trend(nullptr);
    // The casts give both elements the same pointer type, which the braced list needs for its type
    // to be deduced.
    for (CReportRecord* report : {static_cast<CReportRecord*>(&distribution),
                                  static_cast<CReportRecord*>(&trend)}) {
        const size_t length = StreamOf(*report).size();
        for (size_t budget = 0; budget < length; ++budget) {
            FailingFile file(budget);
            EXPECT_THROW(report->Write(file), CFileException) << budget;
        }
        // A budget of exactly the full length must succeed, which shows that the throws above came
        // from the missing bytes and not from the file itself.
        FailingFile whole(length);
        EXPECT_NO_THROW(report->Write(whole));
        EXPECT_NE(report->Clone(), nullptr);
    }
}

// The case table holds its codes as plain pointers, which have lost the array size FourCharCode
// takes, so the cast restores it. The argument must point to four characters and a terminator,
// five readable bytes.
uint32_t Code(const char* code) {
    return FourCharCode(*reinterpret_cast<const char(*)[5]>(code));
}

// Posts one field at a time to a fresh report and checks both the returned code and the value left
// behind. Result 0 means the text was handled, even where the number was out of range, and 3 means
// it was empty.
TEST(ReportDefinitionRecordTest, PostedFieldsOfTheDistributionAndTheTrend) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        int type;  // 2 distribution, 4 trend
        const char* code;
        const char* text;
        int16_t result;
        uint16_t expected;  // the field the code sets, read back (dates: 1 set, 0 unset)
    };
    // Numbers out of range fall back to 1 instead of being refused: for the distribution, POP1
    // takes 6 but turns 7 into 1, and POP2 takes 8 but turns 9 into 1. An empty text leaves a
    // choice at its earlier 5, yet switches totals off.
    const Case cases[] = {
        {2, "RPON", "9", 0, 1},  {2, "RPON", "3", 0, 3},  {2, "POP1", "6", 0, 6},
        {2, "POP1", "7", 0, 1},  {2, "POP2", "9", 0, 1},  {2, "POP2", "8", 0, 8},
        {2, "POP2", "", 3, 5},   {2, "POP3", "0", 0, 1},  {2, "POP3", "4", 0, 4},
        {2, "TOTL", "1", 0, 1},  {2, "TOTL", "", 3, 0},   {2, "TOTL", "0", 0, 0},
        {4, "PERI", "7", 0, 1},  {4, "PERI", "3", 0, 3},  {4, "RPON", "3", 0, 1},
        {4, "RPON", "2", 0, 2},  {4, "POP1", "0", 0, 1},  {4, "POP2", "4", 0, 1},
        {4, "POP2", "3", 0, 3},  {4, "TOTL", "1", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " \"" + c.text + "\" type " + std::to_string(c.type));
        if (c.type == 2) {
            CDistributionReportRecord report(nullptr);
            // Starting from 5 and 2 instead of the default 1 separates a fallback to 1 from a
            // field that was never touched.
            report.SetChoices(5, 5, 5);
            report.SetReportOn(2);
            EXPECT_EQ(report.SetFieldByCode(Code(c.code), c.text), c.result);
            const std::string code = c.code;
            const uint16_t value = code == "RPON"   ? report.ReportOn()
                                   : code == "POP1" ? report.Choice1()
                                   : code == "POP2" ? report.Choice2()
                                   : code == "POP3" ? report.Choice3()
                                                    : uint16_t(report.Totals());
            EXPECT_EQ(value, c.expected);
        } else {
            CTrendReportRecord report(nullptr);
            EXPECT_EQ(report.SetFieldByCode(Code(c.code), c.text), c.result);
            const std::string code = c.code;
            const uint16_t value = code == "PERI"   ? report.Period()
                                   : code == "RPON" ? report.ReportOn()
                                   : code == "POP1" ? report.Choice1()
                                   : code == "POP2" ? report.Choice2()
                                                    : uint16_t(report.Totals());
            EXPECT_EQ(value, c.expected);
        }
    }

    // Dates: a date sets, an empty text unsets (3), a text that is no date changes nothing (2).
    for (int type : {2, 4}) {
        std::unique_ptr<CReportRecord> report;
        if (type == 2) {
            report = std::make_unique<CDistributionReportRecord>(nullptr);
        } else {
            report = std::make_unique<CTrendReportRecord>(nullptr);
        }
        EXPECT_EQ(report->SetFieldByCode(FourCharCode("FROM"), "03/05/2001"), 0);
        EXPECT_EQ(report->GetPeriodStart(), DateToSeconds(2001, 3, 5, 0, 0, 0));
        // The stored date is checked again after the bad text, because a refused value must not
        // wipe the one set before.
        EXPECT_EQ(report->SetFieldByCode(FourCharCode("FROM"), "x"), 2);
        EXPECT_EQ(report->GetPeriodStart(), DateToSeconds(2001, 3, 5, 0, 0, 0));
        EXPECT_EQ(report->SetFieldByCode(FourCharCode("FROM"), ""), 3);
        EXPECT_EQ(report->GetPeriodStart(), kDateNotSet);
        EXPECT_EQ(report->SetFieldByCode(FourCharCode("THRU"), "03/11/2001"), 0);
        EXPECT_EQ(report->GetPeriodEnd(), DateToSeconds(2001, 3, 11, 0, 0, 0));
        // Keys of the base still reach it; a form clears the totals box.
        EXPECT_EQ(report->SetFieldByCode(FourCharCode("NAME"), "Weekly"), 0);
        EXPECT_EQ(report->SetFieldByCode(FourCharCode("WHAT"), "1"), 1);
        // A browser sends nothing for an unticked box, so the flags have to be cleared before the
        // posted fields are applied. Totals start out on and sharing starts as public, and both
        // are off after this call.
        report->ClearFormFlags(1);
        const bool totals = type == 2 ? static_cast<CDistributionReportRecord&>(*report).Totals()
                                      : static_cast<CTrendReportRecord&>(*report).Totals();
        EXPECT_FALSE(totals);
        EXPECT_EQ(report->GetSharing(), CSharedRecord::kSharingPrivate);
    }
}

std::string PlainText(CRecord& record) {
    CMemoryFile file;
    record.GetPlainText(file);
    const std::vector<unsigned char> bytes = file.TakeData();
    return std::string(bytes.begin(), bytes.end());
}

TEST(ReportDefinitionRecordTest, DescriptionsOfTheDistributionAndTheTrend) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        uint16_t reportOn, choice1, choice2, choice3;
        const char* reportingOn;
    };
    // Report on selects which choice supplies the wording: 1 uses choice 1, 2 uses choice 2 and 3
    // uses choice 3. In {2, 1, 6, 1} the 6 therefore gives "test configuration", while the same 6
    // as choice 1 gives "re-opened".
    const Case distributions[] = {
        {1, 1, 1, 1, "Defects found by User"},
        {1, 6, 1, 1, "Defects re-opened by User"},
        {2, 1, 6, 1, "Defects reported by test configuration"},
        {2, 1, 8, 1, "Defects reported by disposition"},
        {3, 1, 1, 4, "Defect status by component"},
    };
    for (const Case& c : distributions) {
        CDistributionReportRecord report(nullptr);
        report.SetName("N");
        report.SetTitle("T");
        report.SetReportOn(c.reportOn);
        report.SetChoices(c.choice1, c.choice2, c.choice3);
        EXPECT_EQ(PlainText(report),
                  "Name: N\r\nType of Report: Distribution\r\nTitle: T\r\n"
                  "Reporting on: " + std::string(c.reportingOn) +
                      "\r\nReporting period: from first defect found to last defect found\r\n"
                      "Include totals: Yes\r\n");
    }

    CTrendReportRecord trend(nullptr);
    trend.SetName("N");
    trend.SetTitle("T");
    trend.SetReportOn(2);
    trend.SetChoices(2, 2);
    trend.SetPeriod(2);
    trend.SetTotals(false);
    // Only the start is set, so the text must mix a real date with the open-ended wording for the
    // end.
    trend.SetPeriodStart(DateToSeconds(2001, 3, 5, 0, 0, 0));
    EXPECT_EQ(PlainText(trend),
              "Name: N\r\nType of Report: Trend\r\nTitle: T\r\n"
              "Reporting on: Defects fixed by priority\r\n"
              "Reporting period: by week from 03/05/2001 to last defect found\r\n"
              "Include totals: No\r\n");
    trend.SetReportOn(1);
    EXPECT_NE(PlainText(trend).find("Reporting on: Defect status in period\r\n"),
              std::string::npos);

    // Printed: after the base's two lines, three label and value pairs a line apart.
    fakes::FakeLayoutSink page;
    int32_t top = 0;
    // Printing moves top down by the height it used: two lines for the base and three for the
    // tail, hence five line heights from 0. The base puts out items 0 to 5, so the first label of
    // the tail is item 6 and the last value item 11.
    trend.Print(page, top);
    EXPECT_EQ(top, 5 * page.lineHeight);
    ASSERT_EQ(page.items.size(), 12u);
    const auto& label = std::get<CLayoutText>(page.items[6]);
    EXPECT_EQ(label.text, "Reporting on: ");
    EXPECT_EQ(label.font, 1);
    EXPECT_EQ(label.x, 0);
    EXPECT_EQ(label.y, 2 * page.lineHeight);
    const auto& totals = std::get<CLayoutText>(page.items[11]);
    EXPECT_EQ(totals.text, "No");
    EXPECT_EQ(totals.x, -1);
    EXPECT_EQ(totals.y, 4 * page.lineHeight);
}

// Every cut of a valid stream, and a base version out of range, load and run without a fault.
class TabularDamageTest : public reporttest::ReportFixtureTest {};

// Uses a real document, because the damaged definitions are not just loaded but also run against
// the fixture's defects. Each one must load, run, render and be written again without throwing,
// whatever part of it is missing.
TEST_F(TabularDamageTest, ReportDefinitionRecordEveryCutLoadsAndRunsSafely) {
    Open();
    CDistributionReportRecord distribution(document_.get());
    distribution.SetReportOn(2);
    CTrendReportRecord trend(document_.get());
    trend.SetReportOn(2);
    CReportTable table(document_.get());
    for (CReportRecord* report : {static_cast<CReportRecord*>(&distribution),
                                  static_cast<CReportRecord*>(&trend)}) {
        report->SetName("N");
        std::vector<uint8_t> bytes = StreamOf(*report);
        // Cuts start at 2 bytes, the size of the type, without which no class could be chosen.
        for (size_t length = 2; length <= bytes.size(); ++length) {
            std::unique_ptr<CRecord> read(table.CreateRecordFromBuffer(bytes.data(), length));
            ASSERT_NE(read, nullptr) << length;
            auto& cut = static_cast<CReportRecord&>(*read);
            std::unique_ptr<CReportPageView> view;
            EXPECT_NO_THROW(view = cut.CreateReportView(ids_.bob)) << length;
            // The name "N" and an empty title make the base 14 bytes long. A shorter cut has an
            // incomplete base and must give no view; from 14 on only the tail is damaged, and a
            // view may come back.
            if (length < 14) {
                EXPECT_EQ(view, nullptr) << length;
            }
            if (view != nullptr) {
                CMemoryFile html;
                EXPECT_NO_THROW(view->WriteHtml(html));
            }
            EXPECT_NO_THROW(StreamOf(cut));
        }
        // The version is damaged only after the loop, since all the cuts share this buffer. Here
        // the stream is complete, so the missing view is due to the base version alone.
        bytes[2] = 0x01;
        bytes[3] = 0x2C;  // base version 300
        std::unique_ptr<CRecord> read(table.CreateRecordFromBuffer(bytes.data(), bytes.size()));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(static_cast<CReportRecord&>(*read).CreateReportView(0), nullptr);
    }
}

}  // namespace
