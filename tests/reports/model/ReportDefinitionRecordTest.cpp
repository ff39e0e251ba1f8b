// The base of every report definition: its fields, stream, setters, columns, descriptions, and
// the report table's factory and order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/FileFormat.h"
#include "fakes/FakeServices.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportRecord.h"
#include "reports/model/ReportTable.h"
#include "reports/model/ReportTestSupport.h"
#include "reports/view/ReportPageView.h"
#include "support/FailingFile.h"

namespace {

using reporttest::CBareReport;
using reporttest::StreamOf;

// The text starts as "stale" so that an accessor which leaves its output untouched shows up. A
// column without a value must write an empty string as well as return false.
std::string Field(CRecord& record, uint16_t column, bool* found = nullptr) {
    std::string text = "stale";
    const bool has = record.GetFieldText(column, text, nullptr);
    if (found != nullptr) *found = has;
    return text;
}

// Pins the defaults and the exact bytes together, so that a change to either the constructor or
// the writer fails here.
TEST(ReportDefinitionRecordTest, ANewDefinitionIsPublicWithoutOwnerAndWritesVersion258) {
    CBareReport report(nullptr);
    EXPECT_EQ(report.GetSharing(), CSharedRecord::kSharingPublic);
    EXPECT_EQ(report.GetOwnerId(), 0u);
    EXPECT_EQ(report.GetPeriodStart(), kDateNotSet);
    EXPECT_EQ(report.GetPeriodEnd(), kDateNotSet);
    // A definition that was not read from a stream reports base version 256, although the stream
    // it writes carries 258. The member tells which version was read, not which one will be
    // written.
    EXPECT_EQ(report.BaseVersion(), 256);
    EXPECT_FALSE(report.OwnsView());
    report.SetName("N");
    report.SetTitle("T");
    // Big-endian layout: type 1 in two bytes, version 0x0102 (258) in two, the deleted mark in
    // one, name and title each behind a length byte, the owner in four bytes and the sharing in
    // two. That makes 2 + 2 + 1 + 2 + 2 + 4 + 2 = 15 bytes.
    const std::vector<uint8_t> expected = {0x00, 0x01, 0x01, 0x02, 0x00, 0x01, 'N',  0x01,
                                           'T',  0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(StreamOf(report), expected);
}

// Each field gets a value that differs from its default, so a field the reader skipped would
// change the second stream. Comparing whole streams also covers the order in which the fields are
// read.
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
    // After a read the version is the one in the stream, 258, where a new definition has 256.
    EXPECT_EQ(copy.BaseVersion(), 258);
    EXPECT_TRUE(copy.BaseReadWhole());
}

// Without the mark byte the name's length lies at offset 4 instead of 5, and the base takes 14
// bytes instead of 15. A reader that expected the mark here would take the length 1 for a set mark
// and shift all that follows.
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
    // The last two bytes hold 3, the stored value of private sharing.
    EXPECT_EQ(report.GetSharing(), CSharedRecord::kSharingPrivate);
}

// Covers the two ways a base read can end early: the bytes run out, or the version is one the
// reader does not know.
TEST(ReportDefinitionRecordTest, AVersionOutOfRangeAndEveryCutEndTheReadSafely) {
    CBareReport report(nullptr);
    report.SetName("Name");
    report.SetTitle("Title");
    report.SetOwnerId(9);
    const std::vector<uint8_t> whole = StreamOf(report);
    // The stream is 22 bytes long (5 of header, 5 of name, 6 of title, 4 of owner, 2 of sharing).
    // The lengths 0 to 21 are its proper prefixes, so each field is cut at its start and, where it
    // has more than one byte, inside.
    for (size_t length = 0; length < whole.size(); ++length) {
        CBareReport cut(whole.data(), length, nullptr);
        EXPECT_FALSE(cut.BaseReadWhole()) << length;
        EXPECT_EQ(cut.CreateReportView(0), nullptr);
        // A definition that was read in part must still be fit to write, because its fields keep
        // usable values wherever the read stopped.
        EXPECT_NO_THROW(StreamOf(cut));
    }
    std::vector<uint8_t> future = whole;
    // Only the low byte of the version changes: 0x01 0x2C is 256 + 44 = 300.
    future[3] = 0x2C;  // version 300
    CBareReport later(future.data(), future.size(), nullptr);
    EXPECT_FALSE(later.BaseReadWhole());
    EXPECT_EQ(later.BaseVersion(), 300);
    std::string name;
    later.GetName(name);
    // The version number is kept, but nothing after it is taken over, so the name stays empty
    // although its bytes are there.
    EXPECT_EQ(name, "");
}

// The limit of 32 applies to what is kept and not to what is consumed. The reader has to step over
// all 40 bytes, or the title and the fields behind it would be read from the middle of the name.
TEST(ReportDefinitionRecordTest, ANameIsReadWholeAndCutTo32Bytes) {
    const std::string forty(40, 'x');
    std::vector<uint8_t> bytes = {0x00, 0x01, 0x01, 0x02, 0x00, uint8_t(forty.size())};
    bytes.insert(bytes.end(), forty.begin(), forty.end());
    // The cast gives the braced list a single element type. With a plain 'T' it would mix int and
    // char, and the loop could not deduce its type.
    for (uint8_t b : {0x01, int('T'), 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}) bytes.push_back(b);
    CBareReport report(bytes.data(), bytes.size(), nullptr);
    std::string text;
    report.GetName(text);
    EXPECT_EQ(text, std::string(32, 'x'));
    report.GetTitle(text);
    EXPECT_EQ(text, "T");  // the title after the long name was found where it lies
    EXPECT_TRUE(report.BaseReadWhole());
}

// A write that runs out of room has to surface as an exception and not as a short stream that
// looks complete.
TEST(ReportDefinitionRecordTest, AWriteIntoAFailingFileThrowsAndTheCopyIsNone) {
    CBareReport report(nullptr);
    report.SetName("N");
    // With a one-letter name and an empty title the stream has 14 bytes, so each budget lies below
    // its size. The four points are the very start, after the type, before the name, and inside
    // the owner id.
    for (size_t budget : {0u, 2u, 5u, 9u}) {
        FailingFile file(budget);
        EXPECT_THROW(report.Write(file), CFileException) << budget;
    }
    EXPECT_EQ(report.Clone(), nullptr);  // the base has no copy
}

// One call of SetFieldByCode on a new definition and the state expected after it. The name, title
// and sharing are compared in each case, so a key that touches a field of another key is noticed
// too.
struct SetterCase {
    const char* code;
    const char* text;
    int16_t result;
    const char* name;
    const char* title;
    int16_t sharing;
};

TEST(ReportDefinitionRecordTest, TheBaseKeysSetTheirFields) {
    // This string has to outlive the table below, which keeps only the pointer from c_str().
    const std::string forty(40, 'n');
    // The results seen here are 0 for a key that was taken, 1 for a key the base does not know and
    // 3 for empty text. A result of 3 does not mean that nothing changed: an empty SHAR still
    // turns the sharing from 1 (public) to 3 (private). A name of 40 characters is accepted with 0
    // and cut to 32.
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
        // FourCharCode is given an array of five characters, so the pointer is cast back to one.
        // Each code in the table must therefore have exactly four characters and its terminator.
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

// A form sends nothing for a box that is not ticked, so the flags are cleared first and set again
// by the keys that arrive. The sharing from before the clearing is remembered, as a tick alone
// cannot tell public from shared.
TEST(ReportDefinitionRecordTest, AFormMakesItPrivateAndASharedOneStaysShared) {
    CBareReport report(nullptr);
    report.SetSharing(CSharedRecord::kSharingShared);
    report.ClearFormFlags(1);
    EXPECT_EQ(report.GetSharing(), CSharedRecord::kSharingPrivate);
    EXPECT_EQ(report.SharingBeforeForm(), CSharedRecord::kSharingShared);
    // On a new definition "1" gives public. Here the remembered value is shared, so the same text
    // brings back shared.
    EXPECT_EQ(report.SetFieldByCode(FourCharCode("SHAR"), "1"), 0);
    EXPECT_EQ(report.GetSharing(), CSharedRecord::kSharingShared);
}

// Column 4 needs a document to turn the owner id into a name. This report has none, so the id 44
// gives an empty text.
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
    // Set to true beforehand, so that the false below must come from the call.
    bool found = true;
    EXPECT_EQ(Field(report, 6, &found), "");
    EXPECT_FALSE(found);
}

// The same opening is checked in both outputs: as plain text with one CRLF line for each field,
// and as items laid out on a page.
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
    // Three fields take two lines: the name and the type share the first, the title has the
    // second. The print moves top past what it has used, so the caller can go on from there.
    EXPECT_EQ(top, 100 + 2 * page.lineHeight);
    // Each field gives a label and a value, so three fields make six items. Index 2 is the label
    // of the type and index 5 the text of the title.
    ASSERT_EQ(page.items.size(), 6u);
    // std::get throws if the item at this index is of another kind, which fails the test as well.
    const auto& typeLabel = std::get<CLayoutText>(page.items[2]);
    EXPECT_EQ(typeLabel.text, "Type of Report: ");
    EXPECT_EQ(typeLabel.x, 3960);
    EXPECT_EQ(typeLabel.font, 1);
    const auto& title = std::get<CLayoutText>(page.items[5]);
    EXPECT_EQ(title.text, "T");
    EXPECT_EQ(title.x, -1);
    EXPECT_EQ(title.font, 0);
    // The title lies one line below the starting position, while top already points past it.
    EXPECT_EQ(title.y, 100 + page.lineHeight);
}

// The type is in the first two bytes of the stream. Type 7 has no class, a single byte or an empty
// buffer cannot name a type, and a record asked for without a buffer has no type to go by. All
// four end in null, which callers must expect.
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
    // Columns count from 1 while the array counts from 0, hence n - 1. The numbers must agree with
    // those GetFieldText takes, where 3 is the type and 4 the owner.
    for (uint16_t n = 1; n <= 5; ++n) {
        FieldDescriptor d;
        table.GetFieldDescriptor(n, d);
        EXPECT_EQ(d.name, names[n - 1]);
        EXPECT_EQ(d.flags, 0x81);
        EXPECT_EQ(d.fieldId, n);
    }
    // A column past the end leaves a fresh descriptor with an empty name and id 0, and does not
    // fail.
    FieldDescriptor none;
    table.GetFieldDescriptor(6, none);
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.fieldId, 0);
}

// "Alpha" and "alpha" compare as equal, so case does not count and the name has to decide between
// them. Ascending order would be a, b, c; descending gives c (Beta), then b and a.
TEST(ReportDefinitionRecordTest, SortingByTitleDescendingBreaksTiesByName) {
    CReportTable table(nullptr);
    // The reports belong to the vector of unique_ptr below, so the table must not take them for
    // its own.
    table.SetOwnsRecords(false);
    table.SetPrimarySortField(CReportTable::kColumnTitle);
    table.SetSortDirection(CRecordTable::kSortDescending);
    std::vector<std::unique_ptr<CBareReport>> reports;
    // Only the first element names its type. The others are plain braces that are converted to the
    // pair deduced from it.
    for (auto [name, title] : {std::pair{"b", "Alpha"}, {"a", "alpha"}, {"c", "Beta"}}) {
        reports.push_back(std::make_unique<CBareReport>(nullptr));
        reports.back()->SetName(name);
        reports.back()->SetTitle(title);
    }
    // The sort works on a second vector of pointers. The reports keep their places, so the
    // comparisons further down can rely on index 0 being "b", 1 being "a" and 2 being "c".
    std::vector<CBareReport*> order;
    for (auto& r : reports) order.push_back(r.get());
    // std::sort needs a strict order: equal items must give false both ways, which comparing with
    // < 0 ensures and <= 0 would break.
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
    // Column 9 does not exist. An unknown column makes any two records equal here, even these two
    // with different names and titles.
    EXPECT_EQ(table.CompareByField(9, reports[0].get(), reports[2].get()), 0);
}

// Looks at the case in which no window may open. The request has to end without an entry in the
// fake's list and without touching the null document.
TEST(ReportDefinitionRecordTest, TheWindowsOpenThroughTheRecordWindows) {
    fakes::FakeServices services;
    CReportTable table(nullptr);
    CBareReport report(nullptr);
    report.OpenEditWindow();  // no owner: nobody to show it
    EXPECT_TRUE(services.recordWindows.openedWindows.empty());
}

}  // namespace

// ---- The detail and list types --------------------------------------------------------------

namespace {

using reporttest::ReportFixtureTest;

// The text must have exactly four characters, because the cast treats it as an array of five
// including the terminator.
uint32_t Code(const char* text) {
    return FourCharCode(*reinterpret_cast<const char(*)[5]>(text));
}

// Checks the defaults, the bytes and the way back, then the copy of a definition that holds items.
TEST(ReportDefinitionRecordTest, ANewDetailWritesItsTailAndReadsBackEqual) {
    CDetailReportRecord report(nullptr);
    report.SetName("N");
    report.SetTitle("T");
    EXPECT_EQ(report.GetSubject(), 0);
    EXPECT_TRUE(report.GetPageBreak());
    EXPECT_TRUE(report.GetAllItems());
    EXPECT_EQ(report.GetFilterId(), 0u);
    // The first 15 bytes are the base as it is written for a bare report. The nine after them are
    // the detail's own tail, and with subject 0 and no items there is no item list in it.
    const std::vector<uint8_t> expected = {0x00, 0x01, 0x01, 0x02, 0x00, 0x01, 0x4E, 0x01,
                                           0x54, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01,
                                           0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> bytes = StreamOf(report);
    EXPECT_EQ(bytes, expected);
    CDetailReportRecord copy(bytes.data(), bytes.size(), nullptr);
    EXPECT_EQ(StreamOf(copy), expected);

    // The copy is made from values that differ from the defaults, so a member left out of Clone
    // would show in the comparison of the streams.
    report.SetSubject(2);
    report.SetItems({7, 9});
    report.SetAllItems(false);
    std::unique_ptr<CSharedRecord> clone = report.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(StreamOf(*clone), StreamOf(report));
    // The cast to a reference throws if the copy is not a detail report, so the type of the clone
    // is tested along with its items.
    EXPECT_EQ(dynamic_cast<CDetailReportRecord&>(*clone).GetItems(), (std::vector<uint32_t>{7, 9}));
}

// In this older layout the tail follows 14 base bytes and has no flag for all items. The flag must
// come out off, although a new definition starts with it on, or the stored item 7 would be passed
// over.
TEST(ReportDefinitionRecordTest, ADetailOfBase256ReadsItsItemsWithAllItemsOff) {
    const std::vector<uint8_t> bytes = {0x00, 0x01, 0x01, 0x00, 0x01, 'N',  0x01, 'T',
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  // base 256
                                        0x01, 0x00, 0x02,                    // break, groups
                                        0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01,
                                        0x00, 0x00, 0x00, 0x07};
    CDetailReportRecord report(bytes.data(), bytes.size(), nullptr);
    EXPECT_EQ(report.GetSubject(), 2);
    EXPECT_EQ(report.GetItems(), (std::vector<uint32_t>{7}));
    EXPECT_FALSE(report.GetAllItems());

    // A count far beyond the bytes left is refused before anything is allocated for it.
    std::vector<uint8_t> huge = bytes;
    // Offset 21 is the top byte of the item count, which goes from 1 to 0x10000001, or 268,435,457
    // items, with four bytes left. The subject was read before the list and keeps its 2.
    huge[21] = 0x10;
    CDetailReportRecord refused(huge.data(), huge.size(), nullptr);
    EXPECT_TRUE(refused.GetItems().empty());
    EXPECT_EQ(refused.GetSubject(), 2);
}

// Covers three readings of one tail: as written, without its version word behind an old base, and
// with a version the list does not accept.
TEST(ReportDefinitionRecordTest, AListWritesItsTailAndReadsTheOldLayout) {
    CListReportRecord report(nullptr);
    report.SetName("N");
    report.SetTitle("T");
    report.SetSubject(4);
    report.SetFilterId(3);
    report.SetGridLines(true);
    report.SetFields({1, 9});
    const std::vector<uint8_t> bytes = StreamOf(report);
    // The base takes 15 bytes with a one-letter name and title. Behind it come the list version (2
    // bytes), subject (2), filter (4), grid lines (1), a word of 4, the count 2 and the two
    // fields.
    const std::vector<uint8_t> tail(bytes.begin() + 15, bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x01,
                                          0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02,
                                          0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09}));
    CListReportRecord copy(bytes.data(), bytes.size(), nullptr);
    EXPECT_EQ(StreamOf(copy), bytes);

    // Base 256: no mark, and the tail has no version word.
    std::vector<uint8_t> old = {0x00, 0x03, 0x01, 0x00, 0x01, 'N', 0x01, 'T',
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    // Skipping two bytes drops the version word, so the old tail starts with the subject.
    old.insert(old.end(), tail.begin() + 2, tail.end());
    CListReportRecord older(old.data(), old.size(), nullptr);
    EXPECT_EQ(older.GetSubject(), 4);
    EXPECT_EQ(older.GetFields(), (std::vector<uint32_t>{1, 9}));
    EXPECT_TRUE(older.GetGridLines());

    std::vector<uint8_t> wrong = bytes;
    wrong[16] = 0x01;  // list version 257
    CListReportRecord refused(wrong.data(), wrong.size(), nullptr);
    // An unknown list version leaves the whole tail at its defaults. The subject is 0 and not the
    // stored 4.
    EXPECT_TRUE(refused.GetFields().empty());
    EXPECT_EQ(refused.GetSubject(), 0);
}

// Both classes share the base layout, so the factory has to choose by the type word at the start
// of the stream.
TEST(ReportDefinitionRecordTest, TheFactoryMakesEachTypesObject) {
    CReportTable table(nullptr);
    CDetailReportRecord detail(nullptr);
    CListReportRecord list(nullptr);
    // The list type is written out because the two addresses have different pointer types, from
    // which no common one is deduced.
    for (CReportRecord* report : std::initializer_list<CReportRecord*>{&detail, &list}) {
        const std::vector<uint8_t> bytes = StreamOf(*report);
        std::unique_ptr<CRecord> made(table.CreateRecordFromBuffer(bytes.data(), bytes.size()));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(dynamic_cast<CReportRecord&>(*made).GetType(), report->GetType());
        // Equal bytes show that the tail was read by the right class. A type test alone would also
        // pass for an object that had lost it.
        EXPECT_EQ(StreamOf(*made), bytes);
    }
}

// One key applied to a new definition of the given type. The prepare pair first stores a value
// other than the default, so the case can tell a key that keeps the old value from one that resets
// it.
struct TypeSetterCase {
    ReportType type;
    const char* prepare;  // a first code and text, or null
    const char* prepareText;
    const char* code;
    const char* text;
    int16_t result;
    // What the definition holds afterwards, as one text (see Holds).
    const char* holds;
};

// Puts the state into one string, so that a case can name all its expected values in one literal.
// Flags appear as 0 or 1. The field list of a list report is not part of the text, so the AVAL
// case compares the other values.
std::string Holds(CReportRecord& record) {
    std::string text;
    if (auto* d = dynamic_cast<CDetailReportRecord*>(&record)) {
        text = "subject " + std::to_string(d->GetSubject()) + " all " +
               std::to_string(d->GetAllItems()) + " break " + std::to_string(d->GetPageBreak()) +
               " filter " + std::to_string(d->GetFilterId()) + " items";
        for (uint32_t id : d->GetItems()) text += " " + std::to_string(id);
    } else if (auto* l = dynamic_cast<CListReportRecord*>(&record)) {
        text = "subject " + std::to_string(l->GetSubject()) + " grid " +
               std::to_string(l->GetGridLines()) + " filter " + std::to_string(l->GetFilterId());
    }
    return text;
}

// The two types treat the same key differently, so both are in one table. After an empty FILT a
// detail keeps filter 12 while a list falls back to 0, and after an empty WHAT a detail keeps its
// subject while a list returns to 0. Both answer 3.
TEST(ReportDefinitionRecordTest, TheTypeKeysSetTheirFields) {
    const ReportType kD = ReportType::kDetail;
    const ReportType kL = ReportType::kList;
    // WHAT counts from 1 in the form and from 0 in the record: "5" stores subject 4, and "6" gives
    // result 2 and leaves the old subject. A detail refuses "0", a list takes it as subject 0.
    // ALLI is inverted: "1" switches all items off. In "7,0,9" the 0 is dropped, which leaves 7
    // and 9.
    const TypeSetterCase cases[] = {
        {kD, nullptr, nullptr, "ALLI", "1", 0, "subject 0 all 0 break 1 filter 0 items"},
        {kD, nullptr, nullptr, "ALLI", "0", 0, "subject 0 all 1 break 1 filter 0 items"},
        {kD, nullptr, nullptr, "ALLI", "", 3, "subject 0 all 1 break 1 filter 0 items"},
        {kD, nullptr, nullptr, "LIST", "7,0,9", 0, "subject 0 all 1 break 1 filter 0 items 7 9"},
        {kD, "LIST", "4", "LIST", "", 3, "subject 0 all 1 break 1 filter 0 items"},
        {kD, nullptr, nullptr, "PGBK", "1", 0, "subject 0 all 1 break 1 filter 0 items"},
        {kD, nullptr, nullptr, "PGBK", "0", 0, "subject 0 all 1 break 0 filter 0 items"},
        {kD, nullptr, nullptr, "FILT", "12", 0, "subject 0 all 1 break 1 filter 12 items"},
        {kD, "FILT", "12", "FILT", "", 3, "subject 0 all 1 break 1 filter 12 items"},
        {kD, nullptr, nullptr, "WHAT", "2", 0, "subject 1 all 1 break 1 filter 0 items"},
        {kD, nullptr, nullptr, "WHAT", "5", 0, "subject 4 all 1 break 1 filter 0 items"},
        {kD, "WHAT", "3", "WHAT", "6", 2, "subject 2 all 1 break 1 filter 0 items"},
        {kD, "WHAT", "3", "WHAT", "0", 2, "subject 2 all 1 break 1 filter 0 items"},
        {kD, "WHAT", "3", "WHAT", "", 3, "subject 2 all 1 break 1 filter 0 items"},
        {kL, nullptr, nullptr, "WHAT", "0", 0, "subject 0 grid 0 filter 0"},
        {kL, "WHAT", "3", "WHAT", "1", 0, "subject 0 grid 0 filter 0"},
        {kL, "WHAT", "3", "WHAT", "", 3, "subject 0 grid 0 filter 0"},
        {kL, nullptr, nullptr, "WHAT", "5", 0, "subject 4 grid 0 filter 0"},
        {kL, "WHAT", "3", "WHAT", "6", 2, "subject 2 grid 0 filter 0"},
        {kL, nullptr, nullptr, "GRID", "1", 0, "subject 0 grid 1 filter 0"},
        {kL, "GRID", "1", "GRID", "yes", 0, "subject 0 grid 0 filter 0"},
        {kL, "FILT", "12", "FILT", "", 3, "subject 0 grid 0 filter 0"},
        {kL, nullptr, nullptr, "AVAL", "1,2,3", 0, "subject 0 grid 0 filter 0"},
        {kL, nullptr, nullptr, "PGBK", "1", 1, "subject 0 grid 0 filter 0"},
    };
    for (const TypeSetterCase& c : cases) {
        std::unique_ptr<CReportRecord> report;
        if (c.type == kD) {
            report = std::make_unique<CDetailReportRecord>(nullptr);
        } else {
            report = std::make_unique<CListReportRecord>(nullptr);
        }
        // The result of this first call is not looked at. If it failed, the comparison of the held
        // values would show it where the prepared value is expected to stay.
        if (c.prepare != nullptr) report->SetFieldByCode(Code(c.prepare), c.prepareText);
        EXPECT_EQ(report->SetFieldByCode(Code(c.code), c.text), c.result)
            << c.code << " \"" << c.text << "\"";
        EXPECT_EQ(Holds(*report), c.holds) << c.code << " \"" << c.text << "\"";
    }
}

// A new detail has its page break on, so false here can only come from the clearing. The list has
// its grid lines switched on first for the same reason.
TEST(ReportDefinitionRecordTest, AFormClearsTheCheckBoxesOfEachType) {
    CDetailReportRecord detail(nullptr);
    detail.ClearFormFlags(1);
    EXPECT_FALSE(detail.GetPageBreak());  // PGBK absent from the form
    EXPECT_EQ(detail.GetSharing(), CSharedRecord::kSharingPrivate);
    CListReportRecord list(nullptr);
    list.SetGridLines(true);
    list.ClearFormFlags(1);
    EXPECT_FALSE(list.GetGridLines());

    detail.SetItems({3, 4});
    detail.SetAllItems(false);
    // Clearing the selection does two things that belong together: with the items gone the flag
    // for all items goes back on, as in a new definition.
    detail.ClearSelection();
    EXPECT_TRUE(detail.GetItems().empty());
    EXPECT_TRUE(detail.GetAllItems());
    list.SetFields({1, 2});
    list.ClearFields();
    EXPECT_TRUE(list.GetFields().empty());
}

// Goes through each point at which a write can stop, in the base and in the tail of both types.
TEST(ReportDefinitionRecordTest, AWriteOfEachTypeIntoAFailingFileThrows) {
    CDetailReportRecord detail(nullptr);
    detail.SetSubject(1);
    detail.SetItems({1, 2});
    CListReportRecord list(nullptr);
    list.SetFields({1, 2});
    for (CReportRecord* report : std::initializer_list<CReportRecord*>{&detail, &list}) {
        // The size is measured for each type, and the loop ends one below it, since a budget of
        // the full size leaves room for the whole stream.
        const size_t size = StreamOf(*report).size();
        for (size_t budget = 0; budget < size; ++budget) {
            FailingFile file(budget);
            EXPECT_THROW(report->Write(file), CFileException) << budget;
        }
    }
}

// The store tests need a suite name of their own, because GoogleTest does not allow TEST and
// TEST_F in the same suite.
class ReportDefinitionRecordStoreTest : public ReportFixtureTest {};

// Every cut of every stored definition, and a base of version 300, loads, lists, runs and
// describes without a fault.
TEST_F(ReportDefinitionRecordStoreTest, EveryCutOfEveryDefinitionLoadsAndRuns) {
    Open();
    auto& table = dynamic_cast<CReportTable&>(*document_->GetTable(CReportRecord::kTableCode));
    ASSERT_GE(table.Count(), 6u);
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        std::vector<uint8_t> whole = StreamOf(*table.RecordAt(i));
        std::vector<uint8_t> later = whole;
        later[3] = 0x2C;
        // The last round is the extra one. For a stream of 24 bytes the lengths 0 to 23 are cuts,
        // 24 is the whole stream, and 25 chooses the copy with version 300, which std::min brings
        // back to 24 bytes.
        for (size_t length = 0; length <= whole.size() + 1; ++length) {
            const std::vector<uint8_t>& bytes = length <= whole.size() ? whole : later;
            const size_t cut = std::min(length, bytes.size());
            std::unique_ptr<CRecord> made(table.CreateRecordFromBuffer(bytes.data(), cut));
            // A cut too short to hold the type makes no object, which is a valid outcome here.
            if (made == nullptr) continue;
            auto& report = dynamic_cast<CReportRecord&>(*made);
            std::string text;
            for (uint16_t column = 1; column <= 5; ++column) report.GetFieldText(column, text, nullptr);
            CMemoryFile description;
            report.GetPlainText(description);
            fakes::FakeLayoutSink page;
            int32_t top = 0;
            report.Print(page, top);
            // Running comes after describing and before writing on the same object, so a half-read
            // definition goes through all its uses in turn.
            EXPECT_NO_THROW(RunText(report));
            EXPECT_NO_THROW(StreamOf(report));
        }
    }
}

// A definition written by this program reaches the file and comes back as its type.
TEST_F(ReportDefinitionRecordStoreTest, ADefinitionAddedToTheTableIsStoredAndReadBack) {
    Open();
    CRecordTable& table = *document_->GetTable(CReportRecord::kTableCode);
    auto list = std::make_unique<CListReportRecord>(document_.get());
    list->SetName("Added");
    list->SetFields({1, 6});
    // The unique_ptr lets go only after the add has succeeded. If the assertion fails, the
    // function returns and the record is still freed.
    ASSERT_EQ(table.AddRecord(list.get()), dbNoError);
    CListReportRecord* added = list.release();
    const std::vector<uint8_t> stored = StreamOf(*added);
    // Changes the record in memory without saving it. The reload has to put back fields 1 and 6
    // from the store, which shows that the add wrote them.
    added->SetFields({2});
    table.ReloadRecord(added);
    EXPECT_EQ(added->GetFields(), (std::vector<uint32_t>{1, 6}));
    EXPECT_EQ(StreamOf(*added), stored);
}

}  // namespace

namespace {

// The comparison is made both ways round, so an order that put a missing owner first regardless of
// the argument's place would fail.
TEST_F(ReportDefinitionRecordStoreTest, AMissingOwnerSortsBeforeEveryPresentOne) {
    Open();
    auto& table = dynamic_cast<CReportTable&>(*document_->GetTable(CReportRecord::kTableCode));
    CReportRecord* nobodys = Definition(reportfixture::kListDefects);
    CReportRecord* bobs = Definition(reportfixture::kBobShared);
    ASSERT_NE(nobodys, nullptr);
    ASSERT_NE(bobs, nullptr);
    EXPECT_EQ(table.CompareByField(CReportTable::kColumnOwner, nobodys, bobs), -1);
    EXPECT_EQ(table.CompareByField(CReportTable::kColumnOwner, bobs, nobodys), 1);
    std::string text;
    bobs->GetFieldText(CReportTable::kColumnOwner, text, nullptr);
    EXPECT_EQ(text, "Bob");
    // This alters the record the table holds, so the comparisons that need Bob as the owner have
    // to come before it. An id that finds no user then counts as missing, which makes both reports
    // equal.
    bobs->SetOwnerId(4242);  // an owner the project no longer holds
    bobs->GetFieldText(CReportTable::kColumnOwner, text, nullptr);
    EXPECT_EQ(text, "");
    EXPECT_EQ(table.CompareByField(CReportTable::kColumnOwner, nobodys, bobs), 0);
    EXPECT_EQ(table.CompareByField(CReportTable::kColumnType, nobodys,
                                   Definition(reportfixture::kDetailUsers)),
              1);  // list 3 after detail 1
}

}  // namespace
