/*
 * Checks how a defect record turns its fields, pick-list ids, reporters and history events into
 * column texts, a status line and template placeholders, and how it takes values back by column id
 * or four-character code. The fixture joins a fake document to a real project file and registers
 * pick lists, people and groups with it, so the ids stored in a defect resolve to the names the
 * tests expect. WorkedDefect supplies a defect with a full history, while other tests start from
 * an empty one to pin the defaults. The expected texts and ids rest on the order in which SetUp
 * fills the lists, so reordering or inserting names there changes the results further down.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ListItem.h"
#include "records/defects/TemplateExpander.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/Environment.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"

namespace {

// Names the people table both when SetUp creates it and when a test counts the rows stored in it.
constexpr uint32_t kUsers = FourCharCode("user");

// Midnight on the given day of March 2001, so Day(3) reads back as 03/03/2001 in the column texts.
uint32_t Day(int day) { return DateToSeconds(2001, 3, day, 0, 0, 0); }

// A project in a real file (for the people a defect adds and for the file's title) with pick
// lists, people 7 "Ann Lee" (company Acme, group 3 "Testers") and 8 "Bob Stone", shown last name
// first, and the pick-list items a record asks to add put into their list with the next free
// id.
class DefectFieldsTest : public CLocaleTest {
protected:
    // Members are built in declaration order whatever the order written here, so prompts must stay
    // declared before installed_, and clock before store.
    DefectFieldsTest() : installed_(prompts), store(clock) {}

    void SetUp() override {
        CLocaleTest::SetUp();
        // The file name matters beyond this call: the FILE placeholder is expected to give back
        // "Defects.knr" without the temporary directory in front.
        ASSERT_EQ(store.Create(dir.File("Defects.knr"), 1), dbNoError);
        ASSERT_EQ(store.CreateTable(kUsers, "Users"), dbNoError);
        // With the store attached, a customer created while setting a reporter ends up as a row in
        // the project file, which a later test counts.
        users.SetStore(&store);
        document.store = &store;
        document.nameOrder = 1;

        // Ids follow from the order of the names, starting at 1: type 1 is "Bug", type 2 is
        // "Feature". WorkedDefect and the set-by-code cases use these numbers directly.
        AddList(types, {"Bug", "Feature"});
        AddList(priorities, {"Low", "High"});
        AddList(severities, {"Major", "Medium", "Minor"});
        AddList(products, {"Viewer", "Server", "Tools", "Docs", "Korrin"});
        AddList(components, {"Core", "Web", "Mail", "Print", "Store", "Editor"});
        AddList(resolutions, {"Fixed", "Works as designed"});
        AddList(dispositions, {"Deferred"});
        AddList(reproducibility, {"Always", "Sometimes"});
        document.AddTable(users);
        document.AddTable(groups);
        auto* testers = new CListItem(&document);
        testers->SetName("Testers");
        // Must equal the group id given to Ann below; that match is what makes the group column of
        // a defect she reported read "Testers".
        testers->SetId(3);
        groups.InsertSorted(testers);

        // People go straight into the table in memory and not into the store, so the stored row
        // count is still zero when a test begins.
        users.InsertSorted(Person(7, "Ann", "Lee", "Acme", 3));
        users.InsertSorted(Person(8, "Bob", "Stone", "", 0));

        // Stands in for the project adding a pick-list item. A code that belongs to no pick list
        // gives 0 and uses up no id. Otherwise the item goes to the end of its list: the first
        // type added gets position 3, after "Bug" and "Feature", and id 101.
        document.addListItem = [this](uint32_t code, std::string_view name) -> uint32_t {
            auto* list = dynamic_cast<CListItemTable*>(document.GetTable(code));
            if (list == nullptr) return 0;
            const uint32_t id = nextItemId++;
            list->AddItem(name, static_cast<int32_t>(list->Count() + 1), id);
            return id;
        };
    }

    void AddList(CListItemTable& list, std::vector<std::string> names) {
        for (size_t i = 0; i < names.size(); ++i) {
            // Index plus one serves as both position and id, which leaves 0 free to mean that no
            // item was found or added.
            list.AddItem(names[i], static_cast<int32_t>(i + 1), static_cast<uint32_t>(i + 1));
        }
        document.AddTable(list);
    }

    CUserRecord* Person(uint32_t id, const char* first, const char* last, const char* company,
                        uint32_t group) {
        auto* person = new CUserRecord(&document);
        person->SetFirstName(first);
        person->SetLastName(last);
        person->SetCompany(company);
        person->SetGroupId(group);
        // The id is given before the caller inserts the record, and it is the number that events
        // and reporters in the tests refer to.
        person->SetId(id);
        return person;
    }

    // A defect that went the whole way: found by Ann on day 1 with a description, steps, a
    // custom configuration "Mac" and an attachment; estimated and assigned on day 1, fixed by
    // Bob on days 2 and 3 (2 and 1.5 hours), commented on days 4 and 5, closed on day 6,
    // released on day 7.
    std::unique_ptr<CDefectRecord> WorkedDefect() {
        // The plain ids set below are positions in the lists from SetUp: product 5 is "Korrin",
        // component 6 is "Editor", severity 3 is "Minor" and priority 2 is "High".
        auto defect = std::make_unique<CDefectRecord>(&document);
        defect->SetNumber(17);
        defect->SetSummary("Crash on save");
        defect->SetProduct(5);
        defect->SetType(1);
        defect->SetPriority(2);
        defect->SetComponent(6);
        defect->SetSeverity(3);
        defect->SetDisposition(1);
        defect->SetDuplicate(1);
        defect->SetReference("REF-1");
        defect->SetEnteredBy(8);
        defect->SetDateEntered(Day(1));
        defect->SetWorkaround("Use Save As");
        // An afternoon time, so that the twelve-hour form is exercised: 13:30 has to appear as
        // "1:30 PM".
        defect->SetLastChangeTime(DateToSeconds(2001, 3, 8, 13, 30, 0));

        auto entry = std::make_unique<CReportedByEntry>(&document);
        entry->SetReporter(7);
        entry->SetDateFound(Day(1));
        entry->SetVersionFound("4.1b2");
        // Lines are separated by a carriage return alone, and the long-text columns and
        // placeholders are expected to return it unchanged.
        entry->SetDescription("Crashes\rwhen saving");
        entry->SetStepsToReproduce("Open\rSave");
        entry->SetReproduced(1);
        entry->SetConfigurationKind(CReportedByEntry::kCustomConfiguration);
        auto* configuration = new CSystemRecord(&document);
        // This name is what the configuration column shows, because the entry was switched to the
        // custom kind just before.
        configuration->SetName("Mac");
        entry->SetCustomConfiguration(configuration);
        entry->AddAttachment(std::make_unique<CAttachment>());
        EXPECT_TRUE(defect->AddReportedByEntry(std::move(entry)));
        // Brings the found-by summary in line with the entry just added; the reproducibility id
        // behind column 11 lives in that summary.
        defect->UpdateFoundBySummary();

        defect->AddEvent(std::make_unique<CEstimateEvent>(7, Day(1), "guess", 10.0, Day(9), "5.0"));
        // Bob does not stay the assignee: the fixes that follow clear the assignment, so column 15
        // of the finished defect reads "Unknown".
        defect->AddEvent(std::make_unique<CAssignEvent>(8, Day(1), "please"));
        // The two fixes differ in date, note, hours and version to show which one wins. Hours add
        // up, 2.0 + 1.5 = 3.50, while the date, note and version columns show the second fix.
        defect->AddEvent(std::make_unique<CFixEvent>(8, Day(2), "first", 2.0, 1, 0, 1, "4.1"));
        defect->AddEvent(std::make_unique<CFixEvent>(8, Day(3), "second", 1.5, 1, 0, 1, "4.1.1"));
        defect->AddEvent(std::make_unique<CCommentEvent>(7, Day(4), "x"));
        defect->AddEvent(std::make_unique<CCommentEvent>(8, Day(5), "yy"));
        // The last argument is a resolution id: 2 is "Works as designed", which the resolution
        // columns show once the defect is closed.
        defect->AddEvent(std::make_unique<CCloseEvent>(8, Day(6), "done", 2));
        defect->AddEvent(std::make_unique<CReleaseNotesEvent>(8, Day(7), "rel", "4.2"));
        return defect;
    }

    // Starts far above the ids SetUp hands out, the highest being 6, so a 101 or 102 in a check
    // can only be an item added during the test.
    uint32_t nextItemId = 101;
    ScriptedPromptService prompts;
    ScopedPromptService installed_;
    // Declared before the store so that it is destroyed after it; the directory has to outlast the
    // object working on a file inside it.
    TempDir dir;
    platform::ManualClock clock;
    CRecordStore store;
    // The tables below take its address when they are built, so it must be declared before them
    // and is destroyed after them.
    fakes::FakeDBDoc document;
    CUserTable users{&document};
    CRecordTable groups{FourCharCode("ugrp"), &document};
    CListItemTable types{FourCharCode("type"), &document};
    CListItemTable priorities{FourCharCode("prio"), &document};
    CListItemTable severities{FourCharCode("sevr"), &document};
    CListItemTable products{FourCharCode("prod"), &document};
    CListItemTable components{FourCharCode("comp"), &document};
    CListItemTable resolutions{FourCharCode("reso"), &document};
    CListItemTable dispositions{FourCharCode("usta"), &document};
    CListItemTable reproducibility{FourCharCode("rpro"), &document};
};

// One expected column. When longText is set, text is ignored and the short output is expected to
// be empty, so a column answers through one output or the other and not through both.
struct TextCase {
    uint16_t fieldId;
    const char* text;
    const char* longText;  // null: a short text, the long text stays empty
};

void ExpectTexts(CDefectRecord& defect, const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        // Both outputs start with leftover text, so a column that fills one and forgets to clear
        // the other is caught even when the expected value is empty.
        std::string text = "stale";
        CCountedString longText("stale");
        EXPECT_TRUE(defect.GetFieldText(c.fieldId, text, &longText)) << c.fieldId;
        EXPECT_EQ(text, c.longText != nullptr ? "" : c.text) << c.fieldId;
        EXPECT_STREQ(longText.GetText(), c.longText != nullptr ? c.longText : "") << c.fieldId;
    }
}

// Pins the default for a missing value, which differs by column: "-" for a number not yet given,
// "Unknown" for some people, "<not set>" for some pick lists, and plain empty text for dates.
TEST_F(DefectFieldsTest, ColumnTextsOfANewDefect) {
    CDefectRecord defect(&document);
    ExpectTexts(defect, {
        {1, "-", nullptr},
        {2, "", nullptr},
        {4, "<not set>", nullptr},
        {6, "Open, not assigned", nullptr},
        {8, "", nullptr},
        {9, "Unknown", nullptr},
        {10, "No", nullptr},
        {11, "<not set>", nullptr},
        {13, "Unknown", nullptr},
        {15, "Unknown", nullptr},
        {16, "", nullptr},
        {19, "", nullptr},
        {20, "", nullptr},
        {21, "", nullptr},
        {26, "0", nullptr},
        {31, "", nullptr},
        {34, "No", nullptr},
        {37, "", nullptr},
        {39, "", nullptr},
        {42, "<not set>", nullptr},
        {44, "", nullptr},
        {45, "No", nullptr},
        {47, "", nullptr},
        {200, "", ""},
        {205, "", ""},
        {206, "", nullptr},
        {207, "Unknown", nullptr},
    });
    // These ids lie outside the two known ranges, 1 to 47 and 200 to 209, mostly right at their
    // edges. The call reports failure but must still clear both outputs.
    for (uint16_t id : {0, 48, 199, 210, 1000}) {
        std::string text = "stale";
        CCountedString longText("stale");
        EXPECT_FALSE(defect.GetFieldText(id, text, &longText)) << id;
        EXPECT_EQ(text, "") << id;
        EXPECT_STREQ(longText.GetText(), "") << id;
    }
}

// Where several events could supply a value, the table fixes which one does. Column 205 joins the
// comments with a blank line, 206 and 207 take the date and author of the first comment, and 209
// takes the text of the last.
TEST_F(DefectFieldsTest, ColumnTextsOfAWorkedDefect) {
    std::unique_ptr<CDefectRecord> defect = WorkedDefect();
    ExpectTexts(*defect, {
        {1, "17", nullptr},
        {2, "Crash on save", nullptr},
        {3, "Korrin", nullptr},
        {4, "Bug", nullptr},
        {5, "High", nullptr},
        {6, "Closed", nullptr},
        {7, "Works as designed", nullptr},
        {8, "03/01/2001", nullptr},
        {9, "Lee, Ann", nullptr},
        {10, "Yes", nullptr},
        {11, "Always", nullptr},
        {12, "4.1b2", nullptr},
        {13, "Mac", nullptr},
        {14, "", nullptr},
        {15, "Unknown", nullptr},  // the fix unassigned it
        {16, "03/03/2001", nullptr},
        {17, "Stone, Bob", nullptr},
        {18, "4.1.1", nullptr},
        {19, " 3.50", nullptr},
        {20, "Yes", nullptr},
        {21, "No", nullptr},
        {22, "", nullptr},
        {23, "Unknown", nullptr},
        {24, "Editor", nullptr},
        {25, "REF-1", nullptr},
        {26, "1", nullptr},
        {27, "03/01/2001", nullptr},
        {28, "Stone, Bob", nullptr},
        {29, "03/01/2001", nullptr},
        {30, "Lee, Ann", nullptr},
        {31, "10.00", nullptr},
        {32, "03/09/2001", nullptr},
        {33, "Minor", nullptr},
        {34, "Yes", nullptr},
        {35, "Yes", nullptr},
        {36, "4.2", nullptr},
        {37, "03/08/2001 1:30 PM", nullptr},
        {38, "5.0", nullptr},
        {39, "Acme", nullptr},
        {40, "03/06/2001", nullptr},
        {41, "Stone, Bob", nullptr},
        {42, "Works as designed", nullptr},
        {43, "Deferred", nullptr},
        {44, "Testers", nullptr},
        {45, "Yes", nullptr},
        {46, "03/07/2001", nullptr},
        {47, "Stone, Bob", nullptr},
        {200, "", "Crashes\rwhen saving"},
        {201, "", "Use Save As"},
        {202, "", "rel"},
        {203, "", "second"},
        {204, "", "Open\rSave"},
        {205, "", "x\r\ryy"},
        {206, "03/04/2001", nullptr},
        {207, "Lee, Ann", nullptr},
        {208, "", "done"},
        {209, "", "yy"},
    });

    // Without a long-text object the long texts are only acknowledged.
    std::string text = "stale";
    EXPECT_TRUE(defect->GetFieldText(205, text, nullptr));
    // The leftover short text is cleared here as well, even though there is nowhere to put the
    // comments.
    EXPECT_EQ(text, "");
}

TEST_F(DefectFieldsTest, ColumnTextsThatDependOnOtherFields) {
    // A fix without a date: the documentation flag is set but shows only once fixed.
    CDefectRecord undated(&document);
    undated.AddEvent(std::make_unique<CFixEvent>(8, kDateNotSet, "", 1.0, 1, 1, 0, ""));
    // Release notes alone still name who released it.
    CDefectRecord notesOnly(&document);
    notesOnly.AddEvent(std::make_unique<CReleaseNotesEvent>(0, kDateNotSet, "notes", ""));
    // The first comment empty: no separator before the second one.
    CDefectRecord comments(&document);
    comments.AddEvent(std::make_unique<CCommentEvent>(7, Day(1), ""));
    comments.AddEvent(std::make_unique<CCommentEvent>(9, Day(2), "b"));
    comments.AddEvent(std::make_unique<CCommentEvent>(8, Day(3), "c"));
    // The missing date blanks columns 20 and 21, but the hour worked still counts and is padded to
    // five characters.
    ExpectTexts(undated, {{20, "", nullptr}, {21, "", nullptr}, {19, " 1.00", nullptr}});
    // The event carries person 0, which reads "Unknown"; a defect without any release notes leaves
    // the same column empty.
    ExpectTexts(notesOnly, {{47, "Unknown", nullptr}, {202, "", "notes"}});
    // An empty comment is skipped in the joined text yet still counts as the first one, so column
    // 207 names its author, Ann.
    ExpectTexts(comments, {{205, "", "b\r\rc"}, {207, "Lee, Ann", nullptr}, {209, "", "c"}});
}

TEST_F(DefectFieldsTest, StatusLineNamesTheAssigneeByDisplayName) {
    struct Case {
        uint32_t assignee;
        const char* text;
    } cases[] = {
        {7, "Open, assigned to Lee, Ann"},
        {9, "Open, assigned to Unknown"},  // the record is gone
    };
    for (const Case& c : cases) {
        // A new defect for each case, so the status comes from a single assignment and not from an
        // earlier one.
        CDefectRecord defect(&document);
        defect.AddEvent(std::make_unique<CAssignEvent>(c.assignee, Day(1)));
        std::string text;
        defect.GetStatusText(text);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(DefectFieldsTest, IdFieldsByColumn) {
    CDefectRecord defect(&document);
    for (uint16_t id : {3, 4, 5, 7, 9, 11, 15, 17, 23, 24, 28, 30, 33, 43}) {
        // The value is made from the column id, so column 4 holds 1004 and column 15 holds 1015,
        // and a value found in the wrong place tells where it came from.
        defect.SetIdField(id, 1000u + id);
        EXPECT_EQ(defect.GetIdField(id), 1000u + id) << id;
    }
    // Read through the ordinary accessors after the loop has ended, which shows that the values
    // reached the right members and that writes to later columns did not overwrite them.
    EXPECT_EQ(defect.GetType(), 1004u);
    EXPECT_EQ(defect.GetWorkflow().assignedTo, 1015u);
    EXPECT_EQ(defect.GetFoundBySummary().reproducibility, 1011u);
    // Column 1 is the defect number and not an id, so the write is ignored, the read gives 0 and
    // the number itself stays untouched.
    defect.SetIdField(1, 5);
    EXPECT_EQ(defect.GetIdField(1), 0u);
    EXPECT_EQ(defect.GetNumber(), 0);
}

TEST_F(DefectFieldsTest, DescriptionSearchIgnoresCaseOverEveryEntry) {
    std::unique_ptr<CDefectRecord> defect = WorkedDefect();
    auto second = std::make_unique<CReportedByEntry>(&document);
    second->SetDescription("Also on PRINT");
    ASSERT_TRUE(defect->AddReportedByEntry(std::move(second)));
    // "when" stands only in the first entry and "print" only in the second, so both entries have
    // to be searched, and in both the case differs from the stored text.
    EXPECT_TRUE(defect->DescriptionContains("WHEN"));
    EXPECT_TRUE(defect->DescriptionContains("print"));
    EXPECT_FALSE(defect->DescriptionContains("export"));
}

// ---- Setting fields by code ---------------------------------------------------------------------

struct SetCase {
    const char* code;
    std::string text;
    int32_t entry;
    bool byId;
    int16_t result;
    bool refused;
    std::function<void(CDefectRecord&)> check;
};

uint32_t Code(const char* code) {
    // The first character goes into the top byte, so "TYPE" becomes 0x54595045. Going through
    // uint8_t first keeps a negative char from spreading its sign over the higher bytes. The
    // string must have at least four characters.
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

TEST_F(DefectFieldsTest, SetFieldByCode) {
    CDefectRecord defect(&document);
    defect.SetType(2);
    defect.SetSummary("old");
    auto entry = std::make_unique<CReportedByEntry>(&document);
    entry->SetReporter(8);
    entry->SetDescription("before");
    entry->SetDateFound(Day(1));
    ASSERT_TRUE(defect.AddReportedByEntry(std::move(entry)));
    // Entries are numbered from 1. The checks below hold on to this reference through the whole
    // table, so the entry has to stay in the defect until the loop is over.
    CReportedByEntry& first = *defect.GetReportedByEntry(1);

    // Builds a check for one expected type id; the id is captured by copy because the returned
    // function is run long after this call has ended.
    auto type = [](uint32_t id) {
        return [id](CDefectRecord& d) { EXPECT_EQ(d.GetType(), id); };
    };
    auto description = [&first](const char* text) {
        return [&first, text](CDefectRecord&) {
            EXPECT_STREQ(first.GetDescription().GetText(), text);
        };
    };
    auto nothing = [](CDefectRecord&) {};

    // The rows run in order on one defect, and a refused row checks that the value from an earlier
    // row survived. For TYPE the id goes 2, 101, 101, 1, then stays 1 through the two refusals,
    // then becomes 2 by id. Moving or removing a row can therefore break the ones after it.
    const SetCase cases[] = {
        {"TYPE", "", 0, false, 3, false, type(2)},
        {"TYPE", "  Crash  ", 0, false, 0, false, type(101)},  // added, trimmed
        {"TYPE", "crash", 0, false, 0, false, type(101)},      // found, not added again
        {"TYPE", "bug", 0, false, 0, false, type(1)},
        {"TYPE", "   ", 0, false, 0, true, type(1)},
        {"TYPE", "Please Select...", 0, false, 0, true, type(1)},
        {"TYPE", "2", 0, true, 0, false, type(2)},
        {"TYPE", "0", 0, true, 0, true, type(2)},
        {"DSPO", "Later", 0, false, 0, false,
         [](CDefectRecord& d) { EXPECT_EQ(d.GetDisposition(), 102u); }},
        {"SUMM", "", 0, false, 3, false, [](CDefectRecord& d) { EXPECT_EQ(d.GetSummary(), ""); }},
        {"REFR", "R-9", 0, false, 0, false,
         [](CDefectRecord& d) { EXPECT_EQ(d.GetReference(), "R-9"); }},
        {"ENTB", "8", 0, false, 0, false,
         [](CDefectRecord& d) { EXPECT_EQ(d.GetEnteredBy(), 8u); }},
        {"ENTB", "none", 0, false, 0, true,
         [](CDefectRecord& d) { EXPECT_EQ(d.GetEnteredBy(), 8u); }},
        {"ENTD", "03/02/2001", 0, false, 0, false,
         [](CDefectRecord& d) { EXPECT_EQ(d.GetDateEntered(), Day(2)); }},
        {"ENTD", "someday", 0, false, 0, true,
         [](CDefectRecord& d) { EXPECT_EQ(d.GetDateEntered(), Day(2)); }},
        {"ENTD", "", 0, false, 3, false,
         [](CDefectRecord& d) { EXPECT_EQ(d.GetDateEntered(), kDateNotSet); }},
        {"DESC", "new", 0, false, 0, true, description("before")},  // no entry named
        {"DESC", "new", 5, false, 2, true, description("before")},
        {"DESC", "new", -1, false, 2, true, description("before")},
        {"DESC", "new", 1, false, 0, false, description("new")},
        {"DESC", "", 1, false, 3, false, description("")},
        {"FNDD", "never", 1, false, 0, true,
         [&first](CDefectRecord&) { EXPECT_EQ(first.GetDateFound(), Day(1)); }},
        {"REPR", "sometimes", 1, false, 0, false,
         [&first](CDefectRecord&) { EXPECT_EQ(first.GetReproduced(), 2u); }},
        {"REPR", "", 1, false, 0, true,
         [&first](CDefectRecord&) { EXPECT_EQ(first.GetReproduced(), 2u); }},
        {"TCFG", "9", 1, false, 0, false,
         [&first](CDefectRecord&) {
             // A non-zero id selects that standard configuration and changes the kind along with
             // it, here from text although byId is false.
             EXPECT_EQ(first.GetConfigurationKind(), CReportedByEntry::kStandardConfiguration);
             EXPECT_EQ(first.GetStandardConfiguration(), 9u);
         }},
        {"TCFG", "0", 1, false, 0, false,
         [&first](CDefectRecord&) {
             // Zero is accepted rather than refused: it switches the entry back to the reporter's
             // own configuration.
             EXPECT_EQ(first.GetConfigurationKind(), CReportedByEntry::kReporterConfiguration);
         }},
        {"FNDB", "7", 1, true, 0, false,
         [&first](CDefectRecord&) { EXPECT_EQ(first.GetReporter(), 7u); }},
        {"FNDB", "Stone, Bob", 1, false, 0, false,
         [&first](CDefectRecord&) { EXPECT_EQ(first.GetReporter(), 8u); }},
        {"FNDB", "Unknown", 1, false, 0, true,
         [&first](CDefectRecord&) { EXPECT_EQ(first.GetReporter(), 8u); }},
        {"FNDB", "Bob Stone", 0, false, 0, true, nothing},
        {"ASSD", "03/02/2001", 0, false, 0, false,
         [](CDefectRecord& d) { EXPECT_EQ(d.GetWorkflow().dateAssigned, kDateNotSet); }},
        {"STAT", "", 0, false, 3, false, nothing},
        {"XXXX", "text", 0, false, 1, false, nothing},
        {"xxxx", "", 0, false, 1, false, nothing},
    };
    for (const SetCase& c : cases) {
        // Adds the code, text and entry number to every failure in this pass, including those
        // raised inside the check function.
        SCOPED_TRACE(std::string(c.code) + " \"" + c.text + "\" entry " + std::to_string(c.entry));
        // Starts as the opposite of the expected answer, so a call that never writes the flag
        // fails the comparison.
        bool refused = !c.refused;
        EXPECT_EQ(defect.SetDefectFieldByCode(Code(c.code), c.text, c.entry, c.byId, &refused),
                  c.result);
        EXPECT_EQ(refused, c.refused);
        c.check(defect);
    }
    // Only the two new names reached the lists; no customer was made.
    ASSERT_EQ(document.addedListItems.size(), 2u);
    EXPECT_EQ(document.addedListItems[0].first, FourCharCode("type"));
    EXPECT_EQ(document.addedListItems[0].second, "Crash");
    EXPECT_EQ(document.addedListItems[1].second, "Later");
    EXPECT_TRUE(document.addedUsers.empty());
    // Without the out flag the answers are the same.
    EXPECT_EQ(defect.SetDefectFieldByCode(Code("TYPE"), "   ", 0, false), 0);
}

TEST_F(DefectFieldsTest, UnknownItemsAreOnlyAddedWhileTheProjectAddsThem) {
    document.addsUnknownListItems = false;
    CDefectRecord defect(&document);
    defect.SetPriority(1);
    // Expected to turn true and then false again, which shows that the second call resets the flag
    // and does not leave the old refusal standing.
    bool refused = false;
    EXPECT_EQ(defect.SetDefectFieldByCode(Code("PRIO"), "Urgent", 0, false, &refused), 0);
    EXPECT_TRUE(refused);
    EXPECT_EQ(defect.GetPriority(), 1u);
    // With adding switched off, names already in the list are still matched regardless of case:
    // "HIGH" finds "High", id 2.
    EXPECT_EQ(defect.SetDefectFieldByCode(Code("PRIO"), "HIGH", 0, false, &refused), 0);
    EXPECT_FALSE(refused);
    EXPECT_EQ(defect.GetPriority(), 2u);
    EXPECT_TRUE(document.addedListItems.empty());
    // Without a document there is no list to search, and the answer is the same 0 as for a name
    // that is not found.
    EXPECT_EQ(LookupListItemByName(nullptr, FourCharCode("prio"), "High"), 0u);
}

TEST_F(DefectFieldsTest, AReporterNobodyBearsBecomesOneNewCustomer) {
    CDefectRecord defect(&document);
    ASSERT_TRUE(defect.AddReportedByEntry(std::make_unique<CReportedByEntry>(&document)));
    const uint32_t before = users.Count();

    // The first text creates the customer. The second differs only in case and spacing and must
    // find that same person, so the table grows by one and not by two.
    for (const char* text : {"Smith, Ann", "  smith,  ann  "}) {
        bool refused = true;
        EXPECT_EQ(defect.SetDefectFieldByCode(Code("FNDB"), text, 1, false, &refused), 0) << text;
        EXPECT_FALSE(refused) << text;
    }
    ASSERT_EQ(users.Count(), before + 1);
    ASSERT_EQ(document.addedUsers.size(), 1u);
    auto* customer = dynamic_cast<CUserRecord*>(document.addedUsers[0]);
    ASSERT_NE(customer, nullptr);
    EXPECT_TRUE(customer->IsCustomer());
    std::string first, last;
    customer->GetFirstName(first);
    customer->GetLastName(last);
    EXPECT_EQ(first, "Ann");
    EXPECT_EQ(last, "Smith");
    EXPECT_NE(customer->Id(), 0u);
    // After the second pass the entry refers to the customer made in the first, so matching by
    // name led back to the same id.
    EXPECT_EQ(defect.GetReportedByEntry(1)->GetReporter(), customer->Id());
    uint32_t stored = 0;
    ASSERT_EQ(store.GetRecordCount(kUsers, stored), dbNoError);
    EXPECT_EQ(stored, 1u);  // stored in the project file

    // Names that name nobody make nobody.
    for (const char* text : {"", "   ", "unknown"}) {
        bool refused = false;
        // The result code is left unchecked here; what counts is the refusal and, after the loop,
        // the unchanged number of people.
        defect.SetDefectFieldByCode(Code("FNDB"), text, 1, false, &refused);
        EXPECT_TRUE(refused) << text;
    }
    EXPECT_EQ(users.Count(), before + 1);
}

// ---- Placeholders and windows -------------------------------------------------------------------

TEST_F(DefectFieldsTest, PlaceholderValues) {
    std::unique_ptr<CDefectRecord> worked = WorkedDefect();
    // A second assignment, so the ASSN placeholder has two notes to choose from; it must give
    // "over to you" and not the earlier "please".
    worked->AddEvent(std::make_unique<CAssignEvent>(7, Day(8), "over to you"));
    CDefectRecord fresh(&document);
    CTemplateExpander expander;

    struct Case {
        CDefectRecord* defect;
        const char* name;
        int16_t answer;  // 0 or non-zero
        const char* value;
    } cases[] = {
        {&fresh, "DNUM", 1, "-"},
        {worked.get(), "DNUM", 1, "17"},
        {worked.get(), "SUMM", 1, "Crash on save"},
        {worked.get(), "FIXT", 1, " 3.50"},
        {worked.get(), "CMTA", 1, "x\r\ryy"},
        {worked.get(), "DESC", 1, "Crashes\rwhen saving"},
        {worked.get(), "RELB", 1, "Stone, Bob"},
        {&fresh, "ASSN", 1, "kept"},  // no assignment: left as it was
        {worked.get(), "ASSN", 1, "over to you"},
        {&fresh, "FILE", 1, "Defects.knr"},
        {&fresh, "PRNM", 0, "kept"},
        {&fresh, "HWSW", 0, "kept"},
        {&fresh, "NOPE", 0, "kept"},
        {&fresh, "DN", 0, "kept"},
    };
    for (const Case& c : cases) {
        // Seeded so that an untouched output can be told from an emptied one. A name that is not
        // answered must leave it alone, and so does ASSN on a defect without an assignment,
        // although that one counts as answered.
        CCountedString out("kept");
        const int16_t answer = c.defect->GetPlaceholderValue(expander, c.name, out);
        EXPECT_EQ(answer != 0, c.answer != 0) << c.name;
        EXPECT_STREQ(out.GetText(), c.value) << c.name;
    }

    // The same placeholder was turned down in the table above while the project had no name, so
    // the answer depends on the document and not on the defect.
    document.projectName = "Apollo";
    CCountedString out("kept");
    EXPECT_NE(fresh.GetPlaceholderValue(expander, "PRNM", out), 0);
    EXPECT_STREQ(out.GetText(), "Apollo");
    // The file title comes from the store, so without one FILE is no longer answered and the
    // output keeps its text.
    document.store = nullptr;
    out.SetText("kept");
    EXPECT_EQ(fresh.GetPlaceholderValue(expander, "FILE", out), 0);
    EXPECT_STREQ(out.GetText(), "kept");
}

TEST_F(DefectFieldsTest, TemplatesExpandTheDefectsPlaceholders) {
    std::unique_ptr<CDefectRecord> defect = WorkedDefect();
    // Mixes the cases that matter: a lower-case name is still recognised, the literal characters
    // around the placeholders stay, and an unknown name is copied through with its percent signs.
    const std::string text = "#%DNUM% %summ% (%TYPE%) %XXXX%";
    CTemplateExpander expander;
    ASSERT_EQ(expander.ExpandTemplate(defect.get(), text.data(), uint32_t(text.size())),
              CTemplateExpander::kDone);
    // The result is taken by length, so the comparison does not depend on the buffer ending in a
    // zero.
    EXPECT_EQ(std::string(expander.GetBuffer(), expander.GetLength()),
              "#17 Crash on save (Bug) %XXXX%");
}

TEST_F(DefectFieldsTest, WindowsOpenOnTheDefectAlone) {
    // Not handed to the defect directly, but it has to exist before the first window is opened for
    // the requests to be recorded in it.
    fakes::FakeServices services;
    CDefectRecord defect(&document);
    defect.OpenEditWindow();
    defect.OpenViewWindow();
    ASSERT_EQ(services.recordWindows.openedWindows.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const RecordWindowRequest& request = services.recordWindows.openedWindows[i];
        EXPECT_EQ(request.kind, RecordWindowKind::kDefect);
        EXPECT_EQ(request.document, document.Document());
        // Requests are kept in the order of the calls, so index 0 is the edit window and index 1
        // the view window.
        EXPECT_EQ(request.mode, i == 0 ? RecordWindowMode::kEdit : RecordWindowMode::kView);
        EXPECT_EQ(request.records, std::vector<CRecord*>{&defect});
        EXPECT_EQ(request.position, 1);
        EXPECT_EQ(request.value, 1);
    }

    // No document behind the project, no project: nothing opens.
    document.document = nullptr;
    defect.OpenEditWindow();
    CDefectRecord orphan(nullptr);
    orphan.OpenViewWindow();
    EXPECT_EQ(services.recordWindows.openedWindows.size(), 2u);
}

}  // namespace
