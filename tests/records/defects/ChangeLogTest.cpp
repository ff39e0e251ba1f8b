// The change log between a defect as an edit found it (its clone) and as the edit left it.
#include "records/defects/ChangeLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/containers/LineEnds.h"
#include "core/store/FileFormat.h"
#include "fakes/FakeDBDoc.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ListItem.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/Environment.h"

namespace {

// 09:00 on a day of January 2000.
uint32_t Day(int day) { return DateToSeconds(2000, 1, day, 9, 0, 0); }

// Appends one id; the first argument is a count of elements, as in RemoveAt. The id goes in by the
// address of this function's own parameter, which ends with the call, so the list has to take the
// bytes during InsertAt.
void AddUser(CSerializableArray& list, uint32_t id) {
    list.InsertAt(1, CDynamicArray::kEndIndex, &id);
}

// Takes every event of type out of defect's history.
void RemoveEvents(CDefectRecord& defect, DefectEventType type) {
    // Empties the whole history and puts the survivors back one by one in their old order. They
    // are the same objects, moved and not rebuilt, so they keep their serials and the change log
    // still pairs them with the events of the other defect. The events left out are destroyed with
    // the detached list at the end of the loop.
    for (auto& event : defect.DetachAllEvents()) {
        // The type is read before the move; after std::move the loop variable no longer owns an
        // event.
        if (event->GetType() != type) defect.AddEvent(std::move(event));
    }
}

// The first event of type in defect's history, as its kind.
template <typename Event>
Event& EventOf(CDefectRecord& defect, DefectEventType type) {
    // Events count from 1 up to and including GetEventCount. The reference cast throws
    // std::bad_cast if the type code and the Event kind asked for do not belong together, so a
    // mismatched case fails at once.
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        if (defect.GetEvent(n)->GetType() == type) return dynamic_cast<Event&>(*defect.GetEvent(n));
    }
    // Throws because the result is a reference and there is nothing to refer to. The worked defect
    // holds each type of event at most once, so "first" is unambiguous there.
    throw std::logic_error("no such event");
}

// Pick lists, people 7 "Ann Lee", 8 "Bob Stone" and 9 "Cy Young" shown last name first, and a
// defect that went through every kind of event. Dates in UTC, texts in the C locale.
class ChangeLogTest : public CLocaleTest {
protected:
    // Item ids follow the position in each list, starting at 1: type 1 is "Bug", type 2 is
    // "Feature". The expected logs rest on that order and on the three user ids, so a name
    // inserted at the front of a list would change what the cases below must say.
    ChangeLogTest() {
        AddList(types, {"Bug", "Feature"});
        AddList(priorities, {"High", "Low"});
        AddList(products, {"Korrin", "Gateway"});
        AddList(components, {"Store", "Lists"});
        AddList(severities, {"Major", "Minor"});
        AddList(reproducibility, {"Always", "Sometimes"});
        AddList(resolutions, {"Fixed", "Works as designed"});
        document.AddTable(users);
        document.nameOrder = 1;
        users.InsertSorted(Person(7, "Ann", "Lee"));
        users.InsertSorted(Person(8, "Bob", "Stone"));
        users.InsertSorted(Person(9, "Cy", "Young"));
    }

    // Gives item i the number i + 1 twice, so that 0 and numbers beyond the list stay without an
    // item. The cases use both: resolution 0 and type 99 show as "<not set>". The list is filled
    // first and then made known to the document, through which the log finds names.
    void AddList(CListItemTable& list, std::vector<std::string> names) {
        for (size_t i = 0; i < names.size(); ++i) {
            list.AddItem(names[i], static_cast<int32_t>(i + 1), static_cast<uint32_t>(i + 1));
        }
        document.AddTable(list);
    }

    // Fills in names and id before handing the record back, so that it is complete when
    // InsertSorted receives it.
    CUserRecord* Person(uint32_t id, const char* first, const char* last) {
        auto* person = new CUserRecord(&document);
        person->SetFirstName(first);
        person->SetLastName(last);
        person->SetId(id);
        return person;
    }

    // Entered by Ann on day 1; found by Ann on day 2 with one attachment; assigned to Bob and
    // estimated by him on day 3 (4 hours, done by day 10, in 5.0); fixed by Bob on day 4 (no
    // hours, resolution "Fixed"); verified by Ann on day 5; commented by Ann on day 6; closed by
    // her on day 7; released by Bob on day 8. Ann is notified.
    std::unique_ptr<CDefectRecord> WorkedDefect() {
        // Builds a new defect on each call, so one case's edits cannot leak into the next. The
        // pick list values are all 1, which leaves 2 as a valid different choice for an edit.
        auto defect = std::make_unique<CDefectRecord>(&document);
        defect->SetNumber(17);
        defect->SetType(1);
        defect->SetPriority(1);
        defect->SetProduct(1);
        defect->SetComponent(1);
        defect->SetSeverity(1);
        defect->SetReference("REF-1");
        defect->SetEnteredBy(7);
        defect->SetDateEntered(Day(1));
        defect->SetSummary("Crash on save");
        defect->SetWorkaround("Use Save As");

        auto entry = std::make_unique<CReportedByEntry>(&document);
        entry->SetReporter(7);
        // The day found differs from the day entered, so a log head that took the wrong one of the
        // two dates would show 01/01/2000 instead of 01/02/2000.
        entry->SetDateFound(Day(2));
        entry->SetVersionFound("4.1");
        entry->SetDescription("Crashes");
        entry->SetReproduced(1);
        // The CR within the text lets a case check that a text of several lines goes into the log
        // unchanged.
        entry->SetStepsToReproduce("Open\rSave");
        entry->SetOtherHardware("SCSI");
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetName("log.txt");
        entry->AddAttachment(std::move(attachment));
        // The entry is moved into the defect, so later edits have to reach it through
        // GetReportedByEntry(1). A refusal would leave the entry cases without a subject, hence
        // the check.
        EXPECT_TRUE(defect->AddReportedByEntry(std::move(entry)));
        defect->UpdateFoundBySummary();

        AddUser(defect->GetNotificationList(), 7);

        defect->AddEvent(std::make_unique<CAssignEvent>(8, Day(3), "please"));
        defect->AddEvent(
            std::make_unique<CEstimateEvent>(8, Day(3), "guess", 4.0, Day(10), "5.0"));
        // The hours are left as not given on purpose: the log prints them as " 0.00", which the
        // hours cases rely on for their old value.
        defect->AddEvent(
            std::make_unique<CFixEvent>(8, Day(4), "done", kHoursNotGiven, 0, 0, 1, "4.1"));
        defect->AddEvent(std::make_unique<CVerifyEvent>(7, Day(5), "ok", kVerifyPassed));
        defect->AddEvent(std::make_unique<CCommentEvent>(7, Day(6), "x"));
        defect->AddEvent(std::make_unique<CCloseEvent>(7, Day(7), "", 1));
        defect->AddEvent(std::make_unique<CReleaseNotesEvent>(8, Day(8), "rel", "4.2"));
        return defect;
    }

    ScopedTimeZone zone{"UTC"};
    // Members are built in the order of declaration. The document has to come before the user
    // table and the lists, since each of them takes its address; the constructor body then fills
    // tables that already exist.
    fakes::FakeDBDoc document;
    CUserTable users{&document};
    CListItemTable types{FourCharCode("type"), &document};
    CListItemTable priorities{FourCharCode("prio"), &document};
    CListItemTable products{FourCharCode("prod"), &document};
    CListItemTable components{FourCharCode("comp"), &document};
    CListItemTable severities{FourCharCode("sevr"), &document};
    CListItemTable reproducibility{FourCharCode("rpro"), &document};
    CListItemTable resolutions{FourCharCode("reso"), &document};
};

// One edit: what it does to the clone of the worked defect (and, where the case needs a
// different start, to the original), and the exact log.
struct EditCase {
    const char* name;
    // Receives both defects after the clone was made, so a change to one does not reach the other.
    // Writing to before is how a case gets an old value that the worked defect lacks, such as an
    // unset date.
    std::function<void(CDefectRecord& before, CDefectRecord& after)> edit;
    // An empty text also means that BuildChangeHistory has to answer false.
    std::string log;
};

// Runs each edit on a fresh pair and compares the whole text, so a missing CR or an extra line
// fails as surely as a wrong value. The cases also fix which comparisons ignore case: summary,
// reference, workaround and an entry's description do, an event's notes do not.
TEST_F(ChangeLogTest, EachEditGivesItsExactText) {
    const std::vector<EditCase> cases = {
        {"an unchanged copy", [](CDefectRecord&, CDefectRecord&) {}, ""},
        {"the summary",
         [](CDefectRecord&, CDefectRecord& after) { after.SetSummary("Crash on load"); },
         "Summary: [Crash on save] to [Crash on load]\r"},
        {"the summary's case only",
         [](CDefectRecord&, CDefectRecord& after) { after.SetSummary("CRASH ON SAVE"); }, ""},
        {"the reference's case only",
         [](CDefectRecord&, CDefectRecord& after) { after.SetReference("ref-1"); }, ""},
        {"the date entered within its day",
         [](CDefectRecord&, CDefectRecord& after) { after.SetDateEntered(Day(1) + 3600); }, ""},
        {"the date entered by one day",
         [](CDefectRecord&, CDefectRecord& after) { after.SetDateEntered(Day(2)); },
         "Date Entered: [01/01/2000] to [01/02/2000]\r"},
        {"the date entered set from unset",
         [](CDefectRecord& before, CDefectRecord&) { before.SetDateEntered(kDateNotSet); },
         "Date Entered: [<not set>] to [01/01/2000]\r"},
        {"every pick list, in order",
         [](CDefectRecord&, CDefectRecord& after) {
             // The setters run in the opposite order of the expected lines, which shows that the
             // log has its own fixed order and does not follow the edits. Type 99 has no item in
             // the list, so its new name is "<not set>" while the change is still logged.
             after.SetSeverity(2);
             after.SetComponent(2);
             after.SetProduct(2);
             after.SetPriority(2);
             after.SetType(99);
         },
         "Type: [Bug] to [<not set>]\r"
         "Priority: [High] to [Low]\r"
         "Product: [Korrin] to [Gateway]\r"
         "Component: [Store] to [Lists]\r"
         "Severity: [Major] to [Minor]\r"},
        {"the reference and who entered it, to nobody",
         [](CDefectRecord&, CDefectRecord& after) {
             after.SetReference("REF-2");
             // User 0 stands for nobody and shows as "Unknown". That differs from an event's user
             // with an id missing from the table, which shows as an empty name.
             after.SetEnteredBy(0);
         },
         "Reference: [REF-1] to [REF-2]\rEntered by: [Lee, Ann] to [Unknown]\r"},
        {"the workaround",
         [](CDefectRecord&, CDefectRecord& after) { after.SetWorkaround("Reboot\rfirst"); },
         "Workaround: [Use Save As] to [Reboot\rfirst]\r"},
        {"the reproducibility of the first entry",
         [](CDefectRecord&, CDefectRecord& after) {
             // The expected text ends in three CRs: the reproducibility line carries two of its
             // own and the block of the entry closes with one more.
             after.GetReportedByEntry(1)->SetReproduced(2);
         },
         "**** Changed reported by dated 01/02/2000 ****\r"
         "Reproduced changed from [Always] to [Sometimes]\r\r\r"},
        {"an entry's date set from unset",
         [](CDefectRecord& before, CDefectRecord&) {
             // The old defect is changed here, so the head shows "<not set>": the head of a
             // changed entry takes its date from the old side.
             before.GetReportedByEntry(1)->SetDateFound(kDateNotSet);
         },
         "**** Changed reported by dated <not set> ****\r"
         "Date found changed from [<not set>] to [01/02/2000]\r\r"},
        {"every value of an entry",
         [](CDefectRecord&, CDefectRecord& after) {
             CReportedByEntry& entry = *after.GetReportedByEntry(1);
             // The date moves to day 3, yet the head must still say 01/02/2000. The old date
             // identifies the entry, and the new one appears only in the line for the date itself.
             entry.SetDateFound(Day(3));
             entry.SetReporter(8);
             entry.SetVersionFound("4.2");
             entry.SetDescription("Hangs");
             entry.SetReproduced(2);
             entry.SetStepsToReproduce("Save");
             // An emptied text is logged as "[]", not as "<not set>", which is kept for dates and
             // pick lists.
             entry.SetOtherHardware("");
             // Attachments are logged by their number alone, without names: 1 before and 0 after
             // gives "Removed 1 attachments", with the plural even for one.
             entry.RemoveAttachment(entry.GetAttachment(1));
         },
         "**** Changed reported by dated 01/02/2000 ****\r"
         "Date found changed from [01/02/2000] to [01/03/2000]\r"
         "Found by changed from [Lee, Ann] to [Stone, Bob]\r"
         "Version found in changed from [4.1] to [4.2]\r"
         "Description changed from...\r[Crashes]\r to...\r[Hangs]\r"
         "Reproduced changed from [Always] to [Sometimes]\r\r"
         "Steps to Reproduce changed from...\r[Open\rSave]\r to...\r[Save]\r"
         "Other Hardware and Software changed from...\r[SCSI]\r to...\r[]\r"
         "Removed 1 attachments\r\r"},
        {"an entry's texts in another case, and two attachments more",
         [](CDefectRecord&, CDefectRecord& after) {
             CReportedByEntry& entry = *after.GetReportedByEntry(1);
             // Differs from "Crashes" in case only and so adds no line. The head is logged all the
             // same because the attachments went from 1 to 3, which gives "Added 2 attachments".
             entry.SetDescription("CRASHES");
             entry.AddAttachment(std::make_unique<CAttachment>());
             entry.AddAttachment(std::make_unique<CAttachment>());
         },
         "**** Changed reported by dated 01/02/2000 ****\rAdded 2 attachments\r\r"},
        {"two users added to the notification list",
         [](CDefectRecord&, CDefectRecord& after) {
             // Names are joined by ", " and each name holds a comma itself, so two users read as
             // "Stone, Bob, Young, Cy". The count in front and the choice of "name" or "names" go
             // by the ids added.
             AddUser(after.GetNotificationList(), 8);
             AddUser(after.GetNotificationList(), 9);
         },
         "2 names added the notification list: Stone, Bob, Young, Cy\r"},
        {"one user added to the notification list",
         [](CDefectRecord&, CDefectRecord& after) { AddUser(after.GetNotificationList(), 9); },
         "1 name added the notification list: Young, Cy\r"},
        {"a user that no longer exists added last",
         [](CDefectRecord&, CDefectRecord& after) {
             AddUser(after.GetNotificationList(), 8);
             // No user has id 55. It still counts towards the 2 and leaves an empty name, which is
             // why the expected line ends in a separator followed by nothing.
             AddUser(after.GetNotificationList(), 55);
         },
         "2 names added the notification list: Stone, Bob, \r"},
        {"the notification list exchanged",
         [](CDefectRecord&, CDefectRecord& after) {
             // Ann is removed before Bob is added, but the log names additions first. The list has
             // the same length before and after, so a comparison of lengths alone would miss this
             // change.
             after.GetNotificationList().RemoveAt(1, 1);
             AddUser(after.GetNotificationList(), 8);
         },
         "1 name added the notification list: Stone, Bob\r"
         "1 name removed the notification list: Lee, Ann\r"},
        {"an assignment's date, user and notes",
         [](CDefectRecord&, CDefectRecord& after) {
             // Notes of events are compared with case: "please" to "Please" is a change, unlike a
             // summary in capitals. The head keeps the old day 3 although the date moves to day 4.
             CAssignEvent& assign = EventOf<CAssignEvent>(after, kEventAssign);
             assign.SetDate(Day(4));
             assign.SetUser(9);
             assign.SetNotes("Please");
         },
         "**** Changed Assignment dated 01/03/2000 ****\r"
         "Date changed from [01/03/2000] to [01/04/2000]\r"
         "Assigned to changed from [Stone, Bob] to [Young, Cy]\r"
         "Notes changed from...\r[please]\r to...\r[Please]\r\r"},
        {"an event's user that no longer exists",
         [](CDefectRecord&, CDefectRecord& after) {
             EventOf<CCommentEvent>(after, kEventComment).SetUser(55);
         },
         "**** Changed Comment dated 01/06/2000 ****\r"
         "Comment by changed from [Lee, Ann] to []\r\r"},
        {"an estimate's completion date by one day",
         [](CDefectRecord&, CDefectRecord& after) {
             EventOf<CEstimateEvent>(after, kEventEstimate).SetCompletionDate(Day(11));
         },
         "**** Changed Estimate dated 01/03/2000 ****\r"
         "Estimated fix date changed from [01/10/2000] to [01/11/2000]\r\r"},
        {"an estimate's completion date unset, hours and version",
         [](CDefectRecord&, CDefectRecord& after) {
             CEstimateEvent& estimate = EventOf<CEstimateEvent>(after, kEventEstimate);
             estimate.SetCompletionDate(kDateNotSet);
             // Hours are printed with two decimals in a width of five: 4.0 becomes " 4.00" with a
             // leading blank, and 12.5 fills the width as "12.50". The completion date comes first
             // in the log, then the effort, then the version.
             estimate.SetHours(12.5);
             estimate.SetVersion("5.1");
         },
         "**** Changed Estimate dated 01/03/2000 ****\r"
         "Estimated fix date changed from [01/10/2000] to [<not set>]\r"
         "Estimated effort changed from [ 4.00] to [12.50]\r"
         "Estimated version fixed in changed from [5.0] to [5.1]\r\r"},
        {"a fix's hours from none to 2",
         [](CDefectRecord&, CDefectRecord& after) {
             // The old value is "not given" and appears as " 0.00", so the log does not tell it
             // from an estimate of zero hours.
             EventOf<CFixEvent>(after, kEventFix).SetHours(2.0);
         },
         "**** Changed Fix dated 01/04/2000 ****\r"
         "Hours to fix changed from [ 0.00] to [ 2.00]\r\r"},
        {"a fix's version, resolution and flags",
         [](CDefectRecord&, CDefectRecord& after) {
             CFixEvent& fix = EventOf<CFixEvent>(after, kEventFix);
             fix.SetVersion("4.1.1");
             fix.SetResolution(2);
             fix.SetAffectsDocumentation(1);
             fix.SetAffectsTestPlan(1);
         },
         "**** Changed Fix dated 01/04/2000 ****\r"
         "Version fixed in changed from [4.1] to [4.1.1]\r"
         "Close resolution changed from [Fixed] to [Works as designed]\r"
         "Affects documentation changed from [No] to [Yes]\r"
         "Affects test plan changed from [No] to [Yes]\r\r"},
        {"a fix's flag cleared",
         [](CDefectRecord& before, CDefectRecord& after) {
             // The flag has to be raised on the old side, because the worked defect starts with
             // both flags at 0 and clearing alone would be no change.
             EventOf<CFixEvent>(before, kEventFix).SetAffectsTestPlan(1);
             EventOf<CFixEvent>(after, kEventFix).SetAffectsTestPlan(0);
         },
         "**** Changed Fix dated 01/04/2000 ****\r"
         "Affects test plan changed from [Yes] to [No]\r\r"},
        {"a verification from passed to passed with the customer to verify",
         [](CDefectRecord&, CDefectRecord& after) {
             EventOf<CVerifyEvent>(after, kEventVerify).SetResult(kVerifyPassedCustomerToVerify);
         },
         "**** Changed Verification dated 01/05/2000 ****\r"
         "Verification changed from [Passed] to [Passed verify, need customer verification]\r\r"},
        {"a verification from customer to verify to failed",
         [](CDefectRecord& before, CDefectRecord& after) {
             EventOf<CVerifyEvent>(before, kEventVerify)
                 .SetResult(kVerifyPassedCustomerToVerify);
             EventOf<CVerifyEvent>(after, kEventVerify).SetResult(kVerifyFailed);
         },
         "**** Changed Verification dated 01/05/2000 ****\r"
         "Verification changed from [Passed verify, need customer verification] to [Failed]\r\r"},
        {"a closing's resolution to none",
         [](CDefectRecord&, CDefectRecord& after) {
             // Resolution 0 belongs to no item and is shown as "<not set>".
             EventOf<CCloseEvent>(after, kEventClose).SetResolution(0);
         },
         "**** Changed Closed dated 01/07/2000 ****\r"
         "Close resolution changed from [Fixed] to [<not set>]\r\r"},
        {"a release's version in another case, then another version",
         [](CDefectRecord& before, CDefectRecord& after) {
             // The two versions differ in the letter itself, a against B, and the log shows each
             // with the case it was stored in.
             EventOf<CReleaseNotesEvent>(before, kEventReleaseNotes).SetVersion("4.2a");
             EventOf<CReleaseNotesEvent>(after, kEventReleaseNotes).SetVersion("4.2B");
         },
         "**** Changed Release Notes dated 01/08/2000 ****\r"
         "Release Notes version changed from [4.2a] to [4.2B]\r\r"},
        {"a removed comment",
         [](CDefectRecord&, CDefectRecord& after) { RemoveEvents(after, kEventComment); },
         "**** Deleted Comment dated 01/06/2000 ****\r"
         "Comment by: Lee, Ann\rDate Commented: 01/06/2000\rComments: x\r\r"},
        {"an added assignment",
         [](CDefectRecord&, CDefectRecord& after) {
             // An event present on the new side only is logged with all its values instead of
             // "changed from" lines. Its head takes the event's own date, and the CR inside the
             // notes passes through unchanged.
             after.AddEvent(std::make_unique<CAssignEvent>(9, Day(9), "a\rb"));
         },
         "**** Added Assignment dated 01/09/2000 ****\r"
         "Assigned to: Young, Cy\rDate Assigned: 01/09/2000\rComments: a\rb\r\r"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDefectRecord> before = WorkedDefect();
        // The clone is taken before the edit runs. It carries over the serials of entries and
        // events, by which the log recognises them as the same ones.
        std::unique_ptr<CDefectRecord> after = before->Clone();
        ASSERT_NE(after, nullptr);
        c.edit(*before, *after);
        // Starts with text in the output, so the case of an unchanged copy also shows that
        // BuildChangeHistory clears it and does not append to it.
        std::string log = "left over";
        EXPECT_EQ(BuildChangeHistory(&document, *before, *after, log), !c.log.empty());
        EXPECT_EQ(log, c.log);
    }
}

// The edits run roughly backwards compared with the expected log, so the order can only come from
// BuildChangeHistory. Within the events, changes and deletions are mixed by their place in the
// history: the changed fix of day 4 comes before the deleted release of day 8.
TEST_F(ChangeLogTest, ChangesFollowTheOrderFieldsEntriesListEvents) {
    std::unique_ptr<CDefectRecord> before = WorkedDefect();
    std::unique_ptr<CDefectRecord> after = before->Clone();
    RemoveEvents(*after, kEventReleaseNotes);
    EventOf<CFixEvent>(*after, kEventFix).SetHours(1.5);
    AddUser(after->GetNotificationList(), 8);
    after->GetReportedByEntry(1)->SetVersionFound("4.0");
    after->SetSummary("Crash");

    std::string log;
    ASSERT_TRUE(BuildChangeHistory(&document, *before, *after, log));
    EXPECT_EQ(log,
              "Summary: [Crash on save] to [Crash]\r"
              "**** Changed reported by dated 01/02/2000 ****\r"
              "Version found in changed from [4.1] to [4.0]\r\r"
              "1 name added the notification list: Stone, Bob\r"
              "**** Changed Fix dated 01/04/2000 ****\r"
              "Hours to fix changed from [ 0.00] to [ 1.50]\r\r"
              "**** Deleted Release Notes dated 01/08/2000 ****\r"
              "Entered by: Stone, Bob\rDate Released: 01/08/2000\rVersion Released: 4.2\r"
              "Release Notes: rel\r\r");
}

// An entry made anew in place of the old one (a new serial) is one deletion and one addition,
// each with the entry's whole plain text, its line ends single CRs.
TEST_F(ChangeLogTest, ARecreatedEntryIsDeletedAndAdded) {
    std::unique_ptr<CDefectRecord> before = WorkedDefect();
    std::unique_ptr<CDefectRecord> after = before->Clone();
    // Only the new serial makes this a different entry. With the old serial, the date set next
    // would be logged as "Date found changed from" under a single head.
    after->GetReportedByEntry(1)->SetSerial(NextReportedByEntrySerial());
    after->GetReportedByEntry(1)->SetDateFound(Day(3));

    // One file serves both texts: TakeData takes out the first text before the second is written.
    CMemoryFile file;
    before->GetReportedByEntry(1)->GetPlainText(file);
    std::vector<unsigned char> bytes = file.TakeData();
    std::string beforeText(bytes.begin(), bytes.end());
    // GetPlainText ends its lines with CR LF, while the log uses a lone CR. Without the conversion
    // the expected log would not match.
    ConvertCRLFToCR(beforeText);
    after->GetReportedByEntry(1)->GetPlainText(file);
    bytes = file.TakeData();
    std::string afterText(bytes.begin(), bytes.end());
    ConvertCRLFToCR(afterText);
    // These checks keep the comparison below from passing on two empty or unrelated texts, since
    // the expected log is built from the same GetPlainText.
    ASSERT_NE(beforeText.find("Found by: Lee, Ann"), std::string::npos);
    ASSERT_NE(afterText.find("01/03/2000"), std::string::npos);
    EXPECT_EQ(afterText.find('\n'), std::string::npos);

    std::string log;
    ASSERT_TRUE(BuildChangeHistory(&document, *before, *after, log));
    // Each text is followed by one more CR that closes its block, and the deletion comes before
    // the addition.
    EXPECT_EQ(log, "**** Deleted reported by dated 01/02/2000 ****\r" + beforeText + "\r" +
                       "**** Added reported by dated 01/03/2000 ****\r" + afterText + "\r");
}

// The same event made anew (a new serial) likewise.
TEST_F(ChangeLogTest, ARecreatedEventIsDeletedAndAdded) {
    std::unique_ptr<CDefectRecord> before = WorkedDefect();
    std::unique_ptr<CDefectRecord> after = before->Clone();
    // Every value of the comment stays as it was, so the two blocks have the same content. This
    // shows that events are paired by serial and not by type, date or text.
    EventOf<CCommentEvent>(*after, kEventComment).SetSerial(NextEventSerial());

    std::string log;
    ASSERT_TRUE(BuildChangeHistory(&document, *before, *after, log));
    EXPECT_EQ(log,
              "**** Deleted Comment dated 01/06/2000 ****\r"
              "Comment by: Lee, Ann\rDate Commented: 01/06/2000\rComments: x\r\r"
              "**** Added Comment dated 01/06/2000 ****\r"
              "Comment by: Lee, Ann\rDate Commented: 01/06/2000\rComments: x\r\r");
}

// An absent workaround differs from an empty one; a workaround in another case does not differ.
TEST_F(ChangeLogTest, AnAbsentWorkaroundDiffersFromAnEmptyOne) {
    std::unique_ptr<CDefectRecord> before = WorkedDefect();
    std::unique_ptr<CDefectRecord> after = before->Clone();
    // Clear leaves the defect without a workaround, while SetWorkaround("") gives it one of length
    // zero. The change is reported although both sides print as "[]".
    before->GetWorkaround().Clear();
    after->SetWorkaround("");
    std::string log;
    EXPECT_TRUE(BuildChangeHistory(&document, *before, *after, log));
    EXPECT_EQ(log, "Workaround: [] to []\r");

    // Both defects are used a second time, and so is log: the second call has to empty what the
    // first one wrote.
    before->SetWorkaround("use save as");
    after->SetWorkaround("USE SAVE AS");
    EXPECT_FALSE(BuildChangeHistory(&document, *before, *after, log));
    EXPECT_EQ(log, "");
}

// Without a project nothing can be named: lists and resolutions show "<not set>", people as
// nobody, and deleted or added events show their heads alone.
TEST_F(ChangeLogTest, WithoutADocumentNamesAreNotSet) {
    std::unique_ptr<CDefectRecord> before = WorkedDefect();
    std::unique_ptr<CDefectRecord> after = before->Clone();
    // Values are compared by id and not by name. Types 1 and 2 therefore still give a line,
    // although both sides read "<not set>" without a document to look them up in.
    after->SetType(2);
    after->SetEnteredBy(8);
    EventOf<CCloseEvent>(*after, kEventClose).SetResolution(2);
    RemoveEvents(*after, kEventComment);
    std::string log;
    // Only the argument is null; the two defects were built with a document. The log therefore has
    // to take its names through the argument and cope when there is none.
    ASSERT_TRUE(BuildChangeHistory(nullptr, *before, *after, log));
    EXPECT_EQ(log,
              "Type: [<not set>] to [<not set>]\r"
              "Entered by: [Unknown] to [Unknown]\r"
              "**** Deleted Comment dated 01/06/2000 ****\r\r"
              "**** Changed Closed dated 01/07/2000 ****\r"
              "Close resolution changed from [<not set>] to [<not set>]\r\r");
}

}  // namespace
