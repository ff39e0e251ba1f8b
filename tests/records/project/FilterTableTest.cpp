/*
 * Checks how a filter's restrictions are put into words and how the table of filters names, sorts,
 * creates and opens them. The fixture builds a document with people, pick lists and a test
 * configuration, and the description tests set restrictions on a filter directly and compare its
 * plain text, printed items or summary with exact strings. The table tests fill the fixture's own
 * filter table through Add, change the sort settings and read the result back through Order, or
 * ask for a name clash. Two golden files hold the full text and layout of the filter made by
 * FillSample, so a change to that sample has to be made in them too.
 */
#include "records/project/FilterTable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakePrinting.h"
#include "fakes/FakeServices.h"
#include "records/defects/ListItem.h"
#include "records/project/FilterEvaluation.h"
#include "records/project/FilterRecord.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/Environment.h"
#include "support/FailingFile.h"
#include "support/TempDir.h"

namespace {

// Record ids shared by the fixture, which creates these records, and by the tests, which put them
// into restrictions. Restriction lists hold int32_t, hence the casts where these are used in
// braces.
constexpr uint32_t kAnn = 5;
constexpr uint32_t kBob = 6;
constexpr uint32_t kLab = 3;

// The result is compared as one whole string, so a golden file has to hold the same CR LF line
// ends that the plain text has.
std::string GoldenText(const std::string& name) {
    return ReadWholeFile(std::string(KORRIN_SOURCE_DIR) + "/tests/records/golden/" + name);
}

// Collects the output in memory and builds the string from the byte range, so its length comes
// from the data and not from a terminating zero.
std::string PlainText(CFilterRecord& filter) {
    CMemoryFile file;
    filter.GetPlainText(file);
    const std::vector<unsigned char> bytes = file.TakeData();
    return std::string(bytes.begin(), bytes.end());
}

// The restriction lines of the plain text: what follows the three heading lines.
std::string RestrictionLines(CFilterRecord& filter) {
    const std::string text = PlainText(filter);
    const std::string heading = "Filter Restrictions (Defects to Include): \r\n";
    const size_t at = text.find(heading);
    // A missing heading gives a marker instead of an empty string. One of the cases expects no
    // lines at all, and it would otherwise pass even if the heading had changed.
    return at == std::string::npos ? "<no heading>" : text.substr(at + heading.size());
}

// The items of a page, one line each: kind, x, top, minimum height, font, text (tab-separated;
// a rule gives its line count in place of font and text).
std::string ItemLines(const fakes::FakeLayoutSink& page) {
    // The leading 2, 3 and 4 are literals that the golden item file repeats, so they must change
    // together. An item of some further kind would get no line here.
    std::ostringstream out;
    for (const auto& item : page.items) {
        if (const auto* text = std::get_if<CLayoutText>(&item)) {
            out << 2 << '\t' << text->x << '\t' << text->y << '\t' << text->minHeight << '\t'
                << text->font << '\t' << text->text << '\n';
        } else if (const auto* block = std::get_if<CLayoutTextBlock>(&item)) {
            out << 3 << '\t' << block->x << '\t' << block->y << '\t' << block->minHeight << '\t'
                << block->font << '\t' << block->text << '\n';
        } else if (const auto* rule = std::get_if<CLayoutRule>(&item)) {
            out << 4 << '\t' << 0 << '\t' << rule->y << '\t' << rule->minHeight << '\t'
                << rule->lineCount << '\n';
        }
    }
    return out.str();
}

// Puts the list in use and appends the ids in the order given, which is the order in which their
// names appear in the line. It does not empty the list first, so a second call would add to the
// ids.
void SetIds(ListRestriction& list, std::initializer_list<int32_t> ids) {
    list.mode = 1;
    for (int32_t id : ids) list.items->InsertAt(1, CDynamicArray::kEndIndex, &id);
}

// A project with people, pick lists and a test configuration, dates in UTC and the C locale.
class FilterTableTest : public CLocaleTest {
protected:
    FilterTableTest()
        : people_(&document_),
          states_(CListItemTable::kStateList, &document_),
          products_(FourCharCode("prod"), &document_),
          reproducibility_(FourCharCode("rpro"), &document_),
          configs_(&document_) {
        // The element type is spelled out because the tables have different classes; a plain
        // braced list of their addresses would have no common type to deduce. Adding them to the
        // document is what lets a filter turn the ids in its restrictions into names.
        for (CRecordTable* table :
             std::initializer_list<CRecordTable*>{&people_, &states_, &products_,
                                                  &reproducibility_, &configs_}) {
            document_.AddTable(*table);
        }
        AddPerson(kAnn, "Ann", "Lee");
        AddPerson(kBob, "Bob", "Young");
        states_.AddStateItems();
        // This name and the one of the test configuration contain characters that markup would
        // escape. The expected lines show such characters unchanged, as in "Lab <1>, ".
        products_.AddItem("Korrin & Co", 1, 1);
        reproducibility_.AddItem("Always", 1, 1);
        CRecord* lab = new CSystemRecord(&document_);
        static_cast<CSystemRecord*>(lab)->SetName("Lab <1>");
        lab->SetId(kLab);
        // InsertAt takes the address of the pointer, not the record itself. Nothing in the fixture
        // deletes the record afterwards.
        configs_.InsertAt(1, CObjectList::kEndIndex, &lab);
    }

    // Builds a filter, puts it into filters_ and returns it so that a test can change it or
    // compare pointers. The fields are set before InsertSorted because the insert position depends
    // on them.
    CFilterRecord* Add(const char* name, int16_t sharing, uint32_t owner = 0,
                       const char* description = "") {
        auto* filter = new CFilterRecord(&document_);
        filter->SetName(name);
        filter->SetSharing(sharing);
        filter->SetOwnerId(owner);
        filter->SetDescription(description);
        // Ids start at 1, so an id of 0 matches no filter added here. The name clash tests use 0
        // to mean that no filter is left out.
        filter->SetId(++lastId_);
        filters_.InsertSorted(filter);
        return filter;
    }
    // Sorts again before reading, because the tests choose the sort columns and direction after
    // the filters have been inserted. Records are counted from 1, and the names are joined with
    // single blanks.
    std::string Order() {
        filters_.Sort();
        std::string names;
        for (uint32_t i = 1; i <= filters_.Count(); ++i) {
            std::string name;
            filters_.RecordAt(i)->GetName(name);
            names += (i > 1 ? " " : "") + name;
        }
        return names;
    }

    void AddPerson(uint32_t id, const char* first, const char* last) {
        auto* person = new CUserRecord(&document_);
        person->SetId(id);
        person->SetFirstName(first);
        person->SetLastName(last);
        people_.InsertAt(1, CObjectList::kEndIndex, &person);
    }

    // Declared first, so the time zone is in force before the document and tables are built and is
    // given back after they are gone.
    ScopedTimeZone utc_{"UTC"};
    // The tables below take its address when they are built, so it must stay above them. Members
    // are destroyed in reverse order, so the document also outlives the tables.
    fakes::FakeDBDoc document_;
    CUserTable people_;
    CListItemTable states_;
    CListItemTable products_;
    CListItemTable reproducibility_;
    CSystemTable configs_;
    // Filters for the order tests, added by Add.
    CFilterTable filters_{&document_};
    uint32_t lastId_ = 0;
};

// A filter with restrictions of every kind that has a line, and one (found-by group) that has
// none.
void FillSample(CFilterRecord& filter) {
    filter.SetName("Open crashes");
    filter.SetDescription("Crashes seen since 1.0");
    FilterRestrictions& r = filter.Restrictions();
    // The values are mode, first and last number. The -1 leaves the first number open, so the line
    // reads from the first defect to 500.
    r.defectNumber = {1, -1, 500};
    r.summary.mode = 1;
    r.summary.text = "crash";
    SetIds(r.product, {1});
    SetIds(r.status, {1, 6});
    r.dateFound.mode = kDateModeLastPeriods;
    r.dateFound.lastCount = 3;
    r.dateFound.periodUnit = kPeriodWeeks;
    // The -1 stands for no person. It adds no name, yet a comma still follows the name before it.
    SetIds(r.assignedTo, {static_cast<int32_t>(kAnn), -1});
    r.affectsDocumentation.mode = 2;
    // Item 99 does not exist in the pick list, so the sample also covers an id without a record.
    SetIds(r.reproducible, {1, 99});
    SetIds(r.testConfig, {static_cast<int32_t>(kLab)});
    r.versionFound.mode = 1;
    r.versionFound.from = "1.0";
    r.dateEntered.mode = kDateModeBetween;
    r.dateEntered.from = DateToSeconds(2000, 1, 2, 0, 0, 0);
    r.dateEntered.thru = DateToSeconds(2000, 6, 30, 0, 0, 0);
    r.hasReleaseNotes.mode = 1;
    SetIds(r.foundByGroup, {2});
}

// ---- Descriptions ----------------------------------------------------------------------------

TEST_F(FilterTableTest, PlainTextAndPrintedItemsMatchTheGoldens) {
    CFilterRecord filter(&document_);
    FillSample(filter);
    EXPECT_EQ(PlainText(filter), GoldenText("filter.txt"));

    fakes::FakeLayoutSink page;
    int32_t top = 1440;
    filter.Print(page, top);
    EXPECT_EQ(ItemLines(page), GoldenText("filter.items"));
    // Twelve of the thirteen restrictions in the sample have a line, and three heading lines come
    // before them. That makes 15 lines of 240, so the top moves from 1440 to 5040.
    EXPECT_EQ(top, 1440 + 15 * 240);
}

TEST_F(FilterTableTest, SummaryNamesTheRestrictionsInUse) {
    // The setters capture nothing, so they convert to plain function pointers and the cases can
    // stay in a simple array.
    const struct {
        const char* name;
        void (*set)(FilterRestrictions&);
        const char* summary;
    } cases[] = {
        {"none", [](FilterRestrictions&) {}, "Nothing Selected"},
        {"number and status",
         [](FilterRestrictions& r) {
             r.defectNumber.mode = 1;
             r.status.mode = 1;
         },
         "Defect Number AND Status"},
        {"window order, not number order",
         [](FilterRestrictions& r) {
             // Set in a different order from the expected text, so the summary has to follow its
             // own fixed order and not the order of assignment.
             r.resolution.mode = 1;
             r.product.mode = 1;
             r.versionFound.mode = 1;
             r.component.mode = 1;
         },
         "Product AND Resolution AND Version Found AND Component"},
        {"date assigned has no name", [](FilterRestrictions& r) { r.dateAssigned.mode = 1; },
         "Nothing Selected"},
        {"a flag's choice 2 is in use", [](FilterRestrictions& r) { r.duplicate.mode = 2; },
         "Duplicate"},
        {"last one", [](FilterRestrictions& r) { r.estimatedVersion.mode = 1; },
         "Estimated Version"},
    };
    for (const auto& c : cases) {
        CFilterRecord filter(&document_);
        c.set(filter.Restrictions());
        // The old content has to be replaced, not appended to, also when no restriction has a name
        // to show.
        std::string summary = "stale";
        filter.GetRestrictionSummary(summary);
        EXPECT_EQ(summary, c.summary) << c.name;
    }
}

TEST_F(FilterTableTest, SummaryOfEveryRestrictionStopsBelow256OnAWholeName) {
    // Every short name, in the filter window's order.
    const char* const names[] = {
        "Defect Number", "Summary", "Product", "Status", "Resolution", "Type", "Priority",
        "Description", "Date Found", "Found By", "Assigned To", "Date Fixed", "Fixed By",
        "Affects Documentation", "Affects Test Plan", "Date Verified", "Verified By",
        "Reproducible", "Duplicate", "Test Config", "Version Found", "Version Fixed",
        "Component", "Reference", "Date Entered", "Entered By", "Date Estimated",
        "Estimated By", "Severity", "Date Modified", "Has Release Notes", "Customer or User?",
        "Date Closed", "Closed By", "Found By Group", "Disposition", "Has Attachments",
        "Estimated Effort", "Hours to Fix", "Estimated Date", "Estimated Version"};
    CFilterRecord filter(&document_);
    // A restriction has one kind, and the getters of the other kinds return null for its number,
    // so trying all six reaches it whatever its kind. The assertion on the mode stops the test if
    // none of them did.
    for (int16_t n = kFirstFilterRestriction; n <= kLastFilterRestriction; ++n) {
        if (auto* r = filter.GetRange(n)) r->mode = 1;
        if (auto* r = filter.GetText(n)) r->mode = 1;
        if (auto* r = filter.GetList(n)) r->mode = 1;
        if (auto* r = filter.GetDate(n)) r->mode = 1;
        if (auto* r = filter.GetVersion(n)) r->mode = 1;
        if (auto* r = filter.GetFlag(n)) r->mode = 1;
        ASSERT_NE(filter.GetMode(n), 0) << n;
    }
    std::string summary;
    filter.GetRestrictionSummary(summary);

    std::string fitting;
    size_t kept = 0;
    // Works out the expected text separately: names are joined with " AND " as long as the whole
    // stays within 255 characters. The 17 names up to "Verified By" come to 175 characters and
    // their 16 separators to 80, exactly 255. "Reproducible" would make it 272, so the loop ends
    // there.
    for (const char* name : names) {
        const std::string longer = fitting.empty() ? name : fitting + " AND " + name;
        if (longer.size() > 255) break;
        fitting = longer;
        ++kept;
    }
    EXPECT_EQ(summary, fitting);
    EXPECT_LT(summary.size(), 256u);
    // These bounds make sure the limit was really met: a fair number of names fitted, but not all
    // 41.
    EXPECT_GT(kept, 10u);
    EXPECT_LT(kept, 41u);
    // The cut must fall before a separator, so that no " AND " is left hanging at the end.
    EXPECT_NE(summary.substr(summary.size() - 5), " AND ");
}

TEST_F(FilterTableTest, RestrictionLinesOfTheEdgeCases) {
    const struct {
        const char* name;
        void (*set)(FilterRestrictions&);
        const char* lines;
    } cases[] = {
        {"open first number: two blanks before to",
         [](FilterRestrictions& r) { r.defectNumber = {1, -1, 500}; },
         "Defect numbers from first  to 500\r\n"},
        {"open last number", [](FilterRestrictions& r) { r.defectNumber = {1, 7, -1}; },
         "Defect numbers from 7 to last\r\n"},
        {"relative period names itself",
         [](FilterRestrictions& r) {
             r.dateFound.mode = kDateModeRelative;
             r.dateFound.when = static_cast<int16_t>(RelativeDateKind::kLastWeek);
         },
         "Date found: Last Week\r\n"},
        {"last periods name themselves",
         [](FilterRestrictions& r) {
             r.dateFound.mode = kDateModeLastPeriods;
             r.dateFound.lastCount = 3;
             r.dateFound.periodUnit = kPeriodWeeks;
         },
         "Date found: last 3 Weeks\r\n"},
        {"the stem of every date line",
         [](FilterRestrictions& r) {
             // The fields are mode, from, thru, when, last count and period unit. Here the count
             // of 2 and unit 3 give "last 2 Months", while the 1 in the third-last place is
             // ignored in this mode. In the next line the 11 is the relative choice.
             r.dateAssigned = {kDateModeLastPeriods, kDateNotSet, kDateNotSet, 1, 2, 3};
             r.dateModified = {kDateModeRelative, kDateNotSet, kDateNotSet, 11, 1, 1};
         },
         "Date assigned: last 2 Months\r\nDate modified: Last Year to Date\r\n"},
        {"an unknown relative choice shows the stored dates",
         [](FilterRestrictions& r) {
             r.dateFixed.mode = kDateModeRelative;
             // Neither this choice nor the period unit 5 below has a name, so the line falls back
             // to the from and thru dates. Both are unset here, which gives the "first defect" and
             // "last defect" wording.
             r.dateFixed.when = 12;
             r.dateEstimated.mode = kDateModeLastPeriods;
             r.dateEstimated.periodUnit = 5;
         },
         "Date fixed from first defect found to last defect found\r\n"
         "Date estimated from first defect estimated to last defect estimated\r\n"},
        {"between two dates",
         [](FilterRestrictions& r) {
             r.dateVerified = {kDateModeBetween, DateToSeconds(2000, 2, 29, 0, 0, 0),
                               kDateNotSet};
             r.dateEntered = {kDateModeBetween, kDateNotSet, DateToSeconds(2001, 1, 5, 0, 0, 0)};
         },
         "Date verified from 02/29/2000 to last defect found\r\n"
         "Date entered from first defect entered to 01/05/2001\r\n"},
        {"assigned to a person and -1 keeps the comma",
         [](FilterRestrictions& r) { SetIds(r.assignedTo, {static_cast<int32_t>(kAnn), -1}); },
         "Defects assigned to: Lee, Ann, \r\n"},
        {"a person first and missing adds nothing",
         [](FilterRestrictions& r) {
             // Together with the case above, this shows that the comma depends on text already
             // being there: Ann and then -1 ends in ", ", while a leading -1 leaves nothing in
             // front of Bob.
             SetIds(r.foundBy, {-1, static_cast<int32_t>(kBob), static_cast<int32_t>(kAnn)});
         },
         "Defects found by: Young, Bob, Lee, Ann\r\n"},
        {"a state without a record is not set",
         [](FilterRestrictions& r) { SetIds(r.status, {1, 99}); },
         "Defects with the states: Open, <not set>\r\n"},
        {"an empty list in use", [](FilterRestrictions& r) { r.severity.mode = 1; },
         "Defects of the severities: \r\n"},
        {"open labels",
         [](FilterRestrictions& r) {
             SetIds(r.reproducible, {1});
             r.versionFixed = {1, "", "2.0"};
         },
         "Reproducible: Always\r\nVersion fixed from earliest version to 2.0\r\n"},
        {"test configurations by name",
         [](FilterRestrictions& r) { SetIds(r.testConfig, {static_cast<int32_t>(kLab), 77}); },
         "Defects found on test config: Lab <1>, \r\n"},
        {"flag choices",
         [](FilterRestrictions& r) {
             r.affectsTestPlan.mode = 1;
             r.duplicate.mode = 2;
             // Choice 3 gives no line, so three flags are set but two lines are expected.
             r.hasReleaseNotes.mode = 3;
         },
         "Defect's resolution affects test plans\r\nDefect is a not duplicate\r\n"},
        {"restrictions 32 to 41 have no line",
         [](FilterRestrictions& r) {
             // These count as in use, and the summary can name them, but the description has no
             // wording for them. The text therefore ends right after the heading.
             r.customerOrUser.mode = 1;
             r.dateClosed.mode = 1;
             SetIds(r.closedBy, {static_cast<int32_t>(kAnn)});
             r.estimatedEffort.mode = 1;
             r.estimatedVersion.mode = 1;
         },
         ""},
        {"contains lines in their order",
         [](FilterRestrictions& r) {
             // Assigned in another order than expected, since the lines have a fixed order of
             // summary, reference, description. The markup characters in the summary text have to
             // come through unchanged.
             r.description = {1, "disk"};
             r.reference = {1, "REF"};
             r.summary = {1, "<b> & 'x'"};
         },
         "Summary contains: <b> & 'x'\r\nReference contains: REF\r\n"
         "Description contains: disk\r\n"},
    };
    for (const auto& c : cases) {
        CFilterRecord filter(&document_);
        c.set(filter.Restrictions());
        EXPECT_EQ(RestrictionLines(filter), c.lines) << c.name;
    }
}

TEST_F(FilterTableTest, ListLineIsOneBlockAtSixteen) {
    CFilterRecord filter(&document_);
    SetIds(filter.Restrictions().fixedBy,
           {static_cast<int32_t>(kAnn), static_cast<int32_t>(kBob)});
    filter.Restrictions().reference = {1, "REF"};
    fakes::FakeLayoutSink page;
    // A line height other than the 240 of the golden test shows that the positions come from the
    // page and not from a constant.
    page.lineHeight = 300;
    int32_t top = 0;
    filter.Print(page, top);

    // The three heading lines make up the first five items, so the restrictions start at index 5.
    // The assertion stops the test before a shorter list is indexed.
    ASSERT_EQ(page.items.size(), 8u);
    const auto* label = std::get_if<CLayoutText>(&page.items[5]);
    const auto* text = std::get_if<CLayoutText>(&page.items[6]);
    const auto* block = std::get_if<CLayoutTextBlock>(&page.items[7]);
    ASSERT_TRUE(label && text && block);
    EXPECT_EQ(label->text, "Reference contains: ");
    EXPECT_EQ(label->x, 16);
    EXPECT_EQ(text->text, "REF");
    EXPECT_EQ(text->x, -1);
    // Three heading lines of 300 put the first restriction at 900. The list follows at 1200, and
    // one more line leaves the top at 1500.
    EXPECT_EQ(text->y, 900);
    EXPECT_EQ(block->text, "Defects fixed by: Lee, Ann, Young, Bob");
    EXPECT_EQ(block->x, 16);
    EXPECT_EQ(block->y, 1200);
    EXPECT_EQ(block->minHeight, 300);
    EXPECT_EQ(block->font, 0);
    EXPECT_EQ(top, 1500);
}

TEST_F(FilterTableTest, WithoutADocumentPickListNamesAreNotSetAndPeopleAreLeftOut) {
    // With no document there is no table to look names up in. A pick list id still leaves a
    // placeholder, while a person leaves nothing after the opening words of the line.
    CFilterRecord filter(nullptr);
    SetIds(filter.Restrictions().product, {1});
    SetIds(filter.Restrictions().verifiedBy, {static_cast<int32_t>(kAnn)});
    EXPECT_EQ(RestrictionLines(filter),
              "Defects found in products: <not set>\r\nDefects verified by: \r\n");
}

TEST_F(FilterTableTest, PlainTextPassesAFailedWriteOn) {
    CFilterRecord filter(&document_);
    // Even a filter without restrictions writes its heading lines, so the failing file is reached
    // and the exception has to come out of GetPlainText.
    FailingFile file(0);
    EXPECT_THROW(filter.GetPlainText(file), CFileException);
}

// ---- The table -------------------------------------------------------------------------------

TEST_F(FilterTableTest, DescribesFourColumnsAndBuildsFilters) {
    CFilterTable filters(&document_);
    EXPECT_EQ(filters.TableCode(), FourCharCode("dflt"));
    EXPECT_EQ(filters.PrimarySortField(), 1);
    EXPECT_EQ(filters.GetFieldCount(), 4);
    const char* const names[] = {"", "Name", "Description", "Owner", "Access", ""};
    // Columns run from 1 to 4; 0 and 5 are the numbers just outside. The descriptor is filled with
    // old values first, because an unknown column has to clear it and not leave it untouched.
    for (uint16_t n = 0; n <= 5; ++n) {
        FieldDescriptor d;
        d.name = "stale";
        d.flags = 7;
        filters.GetFieldDescriptor(n, d);
        const bool column = n >= 1 && n <= 4;
        EXPECT_EQ(d.name, names[n]) << n;
        EXPECT_EQ(d.flags, column ? 0x81 : 0) << n;
        EXPECT_EQ(d.fieldId, column ? n : 0) << n;
        EXPECT_EQ(d.reserved, 0) << n;
    }

    // The caller owns what CreateRecord and CreateRecordFromBuffer return, so the results go into
    // unique pointers.
    std::unique_ptr<CRecord> fresh(filters.CreateRecord());
    auto* filter = dynamic_cast<CFilterRecord*>(fresh.get());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->Owner(), &document_);
    EXPECT_EQ(filter->GetKind(), 1);

    FillSample(*filter);
    std::vector<uint8_t> stream;
    ASSERT_TRUE(filter->SerializeToMemory(stream));
    std::unique_ptr<CRecord> read(filters.CreateRecordFromBuffer(stream.data(), stream.size()));
    // Stops the test if the record read back is null or of another class, which the static_cast
    // below relies on.
    ASSERT_NE(dynamic_cast<CFilterRecord*>(read.get()), nullptr);
    EXPECT_EQ(read->Owner(), &document_);
    EXPECT_EQ(PlainText(*static_cast<CFilterRecord*>(read.get())), PlainText(*filter));
    EXPECT_EQ(filters.CreateRecordFromBuffer(nullptr, 0), nullptr);

    // The base table shares the default sort column but has no record class of its own, so it
    // creates nothing, even from a stream that the filter table can read.
    CSharedRecordTable shared(FourCharCode("rprt"), &document_);
    EXPECT_EQ(shared.PrimarySortField(), 1);
    EXPECT_EQ(shared.CreateRecord(), nullptr);
    EXPECT_EQ(shared.CreateRecordFromBuffer(stream.data(), stream.size()), nullptr);
}

TEST_F(FilterTableTest, NameClashesWithPublicAndOwnFiltersOnly) {
    CFilterRecord* open = Add("Open", CSharedRecord::kSharingPublic, kBob);
    CFilterRecord* mine = Add("Mine ", CSharedRecord::kSharingPrivate, kAnn);
    CFilterRecord* bobs = Add("Bobs", CSharedRecord::kSharingPrivate, kBob);
    CFilterRecord* team = Add("Team", CSharedRecord::kSharingShared, kBob);
    CFilterRecord* gone = Add("Gone", CSharedRecord::kSharingPublic, kAnn);
    // Marked after it was inserted, so the record is still in the table and the search itself has
    // to pass over it.
    gone->SetDeleted(true);
    // Each row gives the wanted name, the id to leave out, the asking user and the filter expected
    // to clash. A filter clashes if it is not deleted, is not the one left out, has the same whole
    // name apart from case and outer blanks, and is either public or owned by the user.
    const struct {
        const char* name;
        uint32_t except;
        uint32_t user;
        CFilterRecord* clash;
    } cases[] = {
        {"Open", 0, kAnn, open},
        {"  oPEN\t", 0, kAnn, open},          // blanks at the ends and case do not count
        {"Open", open->Id(), kBob, nullptr},   // the filter being named
        {"Opens", 0, kAnn, nullptr},
        {"Ope", 0, kAnn, nullptr},
        {"mine", 0, kAnn, mine},               // the stored name's trailing blank neither
        {"Mine", 0, kBob, nullptr},            // another user's private filter
        {"bobs", 0, kBob, bobs},
        {"Bobs", 0, kAnn, nullptr},
        {"Team", 0, kAnn, nullptr},            // shared is not public
        {"team", 0, kBob, team},               // but its owner's
        {"gone", 0, kAnn, nullptr},            // deleted
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filters_.FindNameClash(c.name, c.except, c.user), c.clash) << c.name << " " << c.user;
    }
}

// Without a user argument, sharing and ownership no longer matter. Deleted filters and the one
// being named are still passed over.
TEST_F(FilterTableTest, SingleUserNameClashesWithEveryLiveFilter) {
    CFilterRecord* open = Add("Open", CSharedRecord::kSharingPublic, kBob);
    CFilterRecord* mine = Add("Mine ", CSharedRecord::kSharingPrivate, kAnn);
    CFilterRecord* team = Add("Team", CSharedRecord::kSharingShared, kBob);
    Add("Gone", CSharedRecord::kSharingPublic, kAnn)->SetDeleted(true);
    const struct {
        const char* name;
        uint32_t except;
        CFilterRecord* clash;
    } cases[] = {
        {" open", 0, open},
        {"Open", open->Id(), nullptr},
        {"MINE", 0, mine},   // private to somebody else still clashes
        {"team", 0, team},   // and so does shared
        {"Gone", 0, nullptr},
        {"Teams", 0, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(filters_.FindNameClash(c.name, c.except), c.clash) << c.name;
}

TEST_F(FilterTableTest, AccessDescendingIsPrivateSharedPublicTiesByNameDescending) {
    Add("b", CSharedRecord::kSharingPublic);
    Add("a", CSharedRecord::kSharingPrivate);
    Add("C", CSharedRecord::kSharingShared);
    Add("d", CSharedRecord::kSharingPrivate);
    Add("A", CSharedRecord::kSharingPublic);
    // Column 4 is the access. Ascending, it ranks public, then shared, then private, and the name
    // decides within a rank. The direction applies to the name as well, so the two expected orders
    // are exact mirror images.
    filters_.SetPrimarySortField(4);
    filters_.SetSortDirection(CRecordTable::kSortDescending);
    EXPECT_EQ(Order(), "d a C b A");
    filters_.SetSortDirection(CRecordTable::kSortAscending);
    EXPECT_EQ(Order(), "A b C a d");
}

TEST_F(FilterTableTest, OwnersByDisplayNameAMissingOneFirst) {
    Add("young", 1, kBob);
    Add("nobody", 1, 0);
    Add("lee", 1, kAnn);
    // No user has id 99, and 0 is no user either, so both filters rank equal and come before any
    // owner with a name. Their own names then put "gone" ahead of "nobody".
    Add("gone", 1, 99);
    filters_.SetPrimarySortField(3);
    EXPECT_EQ(Order(), "gone nobody lee young");

    // Without a user table owners rank equal: the names decide.
    fakes::FakeDBDoc bare;
    CFilterTable filters(&bare);
    auto* x = new CFilterRecord(&bare);
    auto* y = new CFilterRecord(&bare);
    x->SetOwnerId(kBob);
    EXPECT_EQ(filters.CompareByField(3, x, y), 0);
    // These two were compared without being inserted in a table, so the test has to delete them
    // itself.
    delete x;
    delete y;
}

TEST_F(FilterTableTest, SecondaryColumnBreaksTiesBeforeTheName) {
    Add("a", 1, 0, "zeta");
    Add("b", 1, 0, "alpha");
    Add("c", 2, 0, "alpha");
    filters_.SetPrimarySortField(4);
    filters_.SetSecondarySortField(2);
    // Filters a and b have equal access, so the description decides and "alpha" puts b before a,
    // where the name alone would give a first. Filter c also has "alpha" but comes last, because
    // the access is compared first.
    EXPECT_EQ(Order(), "b a c");
    // A column number that does not exist compares as equal, so it cannot influence the order.
    EXPECT_EQ(filters_.CompareByField(9, filters_.RecordAt(1), filters_.RecordAt(2)), 0);
}

TEST_F(FilterTableTest, OpenRecordWindowHandsTheRequestOn) {
    // The table is not handed this object, yet its request is recorded there, so it has to exist
    // before the window is opened.
    fakes::FakeServices services;
    CFilterTable filters(&document_);
    CFilterRecord first(&document_);
    CFilterRecord second(&document_);
    filters.OpenRecordWindow(RecordWindowMode::kAddSingle, {&first, &second}, 2, 7);
    // A reference, not a copy, so the last check sees whether the later calls added anything.
    const auto& opened = services.recordWindows.openedWindows;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, RecordWindowKind::kFilter);
    EXPECT_EQ(opened[0].document, document_.document);
    EXPECT_EQ(opened[0].mode, RecordWindowMode::kAddSingle);
    EXPECT_EQ(opened[0].records, (std::vector<CRecord*>{&first, &second}));
    EXPECT_EQ(opened[0].position, 2);
    EXPECT_EQ(opened[0].value, 7);

    // A document object without an inner document and a table without any owner must both leave
    // the request undone, so the count stays at the one window opened before.
    document_.document = nullptr;
    filters.OpenRecordWindow(RecordWindowMode::kEdit, {&first}, 1, 1);
    CFilterTable ownerless(nullptr);
    ownerless.OpenRecordWindow(RecordWindowMode::kEdit, {&first}, 1, 1);
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
