// The document's project commands of records, finding and maintenance: which are offered to whom,
// Go To and Find within the user's limits, the marks since the last log-in, the numbering, the
// backup, compaction, template and the single/multi-user switch, and the clipboard form.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "core/containers/FileStream.h"
#include "core/services/IRecordWindows.h"
#include "records/defects/ListItem.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"

namespace {

using namespace station_fixture;
using platform::PromptAnswer;

// Table of the counters. The numbering tests read and write it by way of the document, the
// template test reads records 5, 6 and 7 of it as raw bytes.
constexpr uint32_t kMisc = FourCharCode("misc");

// Commands go through the document's own table, so a test covers the id, the enabling check and
// the handler together. Answers for a dialog must be queued before Run, because the handler asks
// for them while it is running.
class ProjectCommandsTest : public StationFixture {
protected:
    const CDBDoc::Command* Find(uint32_t id) {
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == id) return &command;
        }
        // ADD_FAILURE marks the test as failed without leaving it, so the null below does reach
        // the caller. Enabled turns it into false and Run into doing nothing.
        ADD_FAILURE() << "no command " << id;
        return nullptr;
    }
    bool Enabled(uint32_t id) {
        const CDBDoc::Command* command = Find(id);
        // The table holds pointers to member functions, so the check is called on the document of
        // the fixture. The null test has to come first.
        return command != nullptr && (Doc().*(command->enabled))();
    }
    // The handler is called without asking whether the command is enabled. A test that cares about
    // the enabling must call Enabled itself, and the handlers are also reached here with rights
    // taken away.
    void Run(uint32_t id) {
        if (const CDBDoc::Command* command = Find(id)) (Doc().*(command->handler))();
    }
    // bob joins a new group that takes away rights; bob is then logged in.
    void LogInBobWithout(std::initializer_list<int32_t> rights, bool ownDefectsOnly = false) {
        auto group = std::make_unique<CUserGroupRecord>(document_.get());
        group->SetName("Limited");
        group->SetLimitedToOwnDefects(ownDefectsOnly);
        for (int32_t right : rights) {
            // Inserts one element at the end index, taking the right's address because the array
            // works on raw elements.
            group->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
        }
        // The unique_ptr still owns the group during the add. If the add fails, ASSERT_EQ returns
        // and the group is freed; only after success does release() below leave the record to the
        // table.
        ASSERT_EQ(Doc().UserGroups().AddRecord(group.get()), dbNoError);
        CUserGroupRecord* stored = group.release();
        CUserRecord* bob = Doc().Users().FindByLoginName("bob");
        // Membership is written on both sides: the user record names the group, and AddUser below
        // enters the user in the group. The group's id is taken after the add, once the table
        // holds the record.
        bob->SetGroupId(stored->Id());
        ASSERT_EQ(Doc().Users().UpdateRecord(bob), dbNoError);
        ASSERT_EQ(stored->AddUser(bob->Id()), dbNoError);
        // An ASSERT in this helper leaves only the helper, not the test that called it. Callers
        // therefore look at HasFatalFailure afterwards, or they would go on with the wrong user
        // logged in.
        ASSERT_EQ(Doc().LogIn("bob", kBobPassword), CAccessControl::kLoggedIn);
    }
    uint32_t Counter(uint32_t id) {
        uint32_t value = 0;
        // A failed read is reported but does not stop the test; the caller then gets the 0 set
        // above unless the read changed it.
        EXPECT_EQ(Doc().ReadCounter(kMisc, id, value), dbNoError);
        return value;
    }
    // Collects the texts of all boxes since the test began, oldest first. The last element is the
    // latest box, and comparing the whole vector also proves that no further box came up.
    std::vector<std::string> ShownTexts() {
        std::vector<std::string> texts;
        for (const platform::Prompt& prompt : prompts_.Shown()) texts.push_back(prompt.text);
        return texts;
    }
    fakes::FakeRecordWindows& Windows() { return services_.recordWindows; }
};

// ---- Enabling ------------------------------------------------------------------------------------

TEST_F(ProjectCommandsTest, EveryCommandIsOfferedByItsRightAndTheProjectsMode) {
    // The loops compare the right only with 0. The numbers themselves matter through the list
    // given to LogInBobWithout below: a right named in a row must be in that list, or the row
    // would stay enabled for bob.
    struct Case {
        uint32_t id;
        int16_t right;      // 0: none
        int mode;           // 0 any mode, 1 multi-user only
    };
    const Case cases[] = {
        {32777, 27, 0}, {32780, 0, 1},  {32781, 0, 0},  {32793, 2, 0},  {32792, 2, 0},
        {32834, 2, 0},  {32961, 64, 0}, {32942, 36, 0}, {32815, 30, 1}, {32779, 48, 0},
        {32778, 36, 0}, {32941, 67, 0}, {32827, 29, 0}, {32828, 29, 0}, {32829, 29, 0},
        {32830, 29, 0}, {32831, 29, 0}, {32832, 29, 0}, {32833, 29, 0}, {32963, 29, 0},
        {32955, 61, 0}, {32954, 60, 0},
    };
    // Single-user: every right, nothing that needs the multi-user mode; the switch names its
    // way.
    MakeProject(0);
    // Only 32780 and 32815, the two rows with mode 1, are expected to be off here.
    for (const Case& c : cases) EXPECT_EQ(Enabled(c.id), c.mode == 0) << c.id;
    EXPECT_STREQ((Doc().*(Find(32955)->text))(), "&Make Multi-User");
    // Lets go of the single-user project so that a second one can be made in the same test, under
    // a path of its own. GoogleTest calls TearDown again when the test ends, so it has to bear a
    // second call.
    TearDown();
    path_ = dir_.File("Multi.knr");

    // Multi-user, the administrator: everything.
    MakeProject(1);
    for (const Case& c : cases) EXPECT_TRUE(Enabled(c.id)) << c.id;
    EXPECT_STREQ((Doc().*(Find(32955)->text))(), "&Make Single-User");

    // A group without the rights the commands need.
    LogInBobWithout({2, 3, 22, 29, 30, 36, 48, 60, 61, 64, 67, 27});
    if (HasFatalFailure()) return;
    // Only 32780 and 32781, the rows with right 0, may stay enabled for bob. 32815 needs right 30
    // and goes off although the project is multi-user.
    for (const Case& c : cases) EXPECT_EQ(Enabled(c.id), c.right == 0) << c.id;

    // Logged out of a multi-user file: only what needs no right.
    Doc().GetAccessControl()->LogOut();
    // The mode is set to multi-user again after the log-out, so that 32780, which needs that mode
    // but no right, is still expected to be enabled with nobody logged in.
    Doc().GetAccessControl()->SetMode(CAccessControl::kMultiUser);
    for (const Case& c : cases) EXPECT_EQ(Enabled(c.id), c.right == 0) << c.id;
}

// ---- Go To and Find ------------------------------------------------------------------------------

TEST_F(ProjectCommandsTest, GoToOpensOnlyWhatTheUserMaySee) {
    MakeProject(1);
    CDefectRecord* own = AddDefect(Doc(), "Bob's", 0);
    CDefectRecord* admins = AddDefect(Doc(), "Admin's", 0);
    CDefectRecord* gone = AddDefect(Doc(), "Gone", 0);
    ASSERT_TRUE(own && admins && gone);
    // The reported-by entry makes this defect bob's own, not its summary. The administrator's
    // defect gets no such entry, and the group made below limits bob to his own defects.
    auto entry = std::make_unique<CReportedByEntry>(document_.get());
    entry->SetReporter(bobId_);
    ASSERT_TRUE(own->AddReportedByEntry(std::move(entry)));
    // The three defects get the numbers 10, 11 and 12, in the order own, admins, gone.
    int32_t number = 10;
    for (CDefectRecord* defect : {own, admins, gone}) {
        defect->SetNumber(number++);
        ASSERT_EQ(Doc().Defects().UpdateRecord(defect), dbNoError);
    }
    // The record is only marked as deleted: its number is still read from the object for the cases
    // below, so the deletion must leave the object in place.
    ASSERT_EQ(Doc().Defects().DeleteRecord(gone, true), dbNoError);
    LogInBobWithout({3}, true);
    if (HasFatalFailure()) return;

    struct Case {
        int32_t number;
        CDefectRecord* opened;  // null: nothing opens
        bool missing;           // the "does not exist" message
        bool asterisk;
    };
    // Somebody else's defect (11), a deleted one (12) and a number nobody has (9999) all give the
    // same message, so the answer does not betray that a hidden defect exists. Zero counts as no
    // number: no message, only the sound.
    const Case cases[] = {
        {0, nullptr, false, true},
        {own->GetNumber(), own, false, false},
        {admins->GetNumber(), nullptr, true, false},
        {gone->GetNumber(), nullptr, true, false},
        {9999, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Windows().openedWindows.clear();
        sound_.played.clear();
        // The list of shown boxes runs on through all the cases, unlike the windows and sounds
        // cleared above, so each case compares with the length it found.
        const size_t shown = prompts_.Shown().size();
        Windows().goToDefectAnswers.Push(c.number);
        Run(32793);
        // The number is remembered even when nothing opens. That is why the dialog of the last
        // case, 9999, came up with 12, the number of the case before it, as the check after the
        // loop expects.
        EXPECT_EQ(CDBDoc::LastGoToNumber(), c.number);
        // This has to be an ASSERT, since the lines below index the first window.
        ASSERT_EQ(Windows().openedWindows.size(), c.opened != nullptr ? 1u : 0u);
        if (c.opened != nullptr) {
            EXPECT_EQ(Windows().openedWindows[0].records[0], c.opened);
            // Without the right to edit, it opens to view.
            EXPECT_EQ(Windows().openedWindows[0].mode, RecordWindowMode::kView);
        }
        EXPECT_EQ(prompts_.Shown().size(), shown + (c.missing ? 1 : 0));
        if (c.missing) {
            EXPECT_EQ(prompts_.Shown().back().text,
                      "Defect number " + std::to_string(c.number) + " does not exist.");
        }
        EXPECT_EQ(sound_.played, c.asterisk ? std::vector<int>{CDBDoc::kAsteriskSound}
                                            : std::vector<int>{});
    }
    // The dialog shows the number asked for last.
    EXPECT_EQ(Windows().goToDefectShown.back(), cases[3].number);
}

TEST_F(ProjectCommandsTest, FindLooksInTheShownListAndActsOnTheHits) {
    MakeProject(1);
    CDefectRecord* crash = AddDefect(Doc(), "Crash on save", 0);
    CDefectRecord* crash2 = AddDefect(Doc(), "Another crash", 0);
    CDefectRecord* other = AddDefect(Doc(), "Slow start", 0);
    ASSERT_TRUE(crash && crash2 && other);
    auto* list = OpenFrame(ListWindowKind::kDefects);
    // A filtered list shows two of the three.
    list->rows = {crash, other};

    // Queues one answer for the Find dialog and runs the command. In the checks below, whatToDo 1
    // selects the hits in the list and 3 opens them in a window.
    const auto find = [&](const char* text, int16_t whatToDo) {
        FindDefectsChoice choice;
        choice.text = text;
        choice.whereToLook = 1;
        choice.whatToDo = whatToDo;
        Windows().findDefectsAnswers.Push(choice);
        Run(32834);
    };
    find("crash", 1);
    // "Another crash" holds the word too, but the list does not show it at this point, so it must
    // not be selected.
    EXPECT_EQ(list->selected, std::vector<CRecord*>{crash});
    EXPECT_TRUE(sound_.played.empty());

    // With all three shown, the same word in capitals finds both crashes: letter case does not
    // count, and the hits come in the order of the rows.
    list->rows = {crash, crash2, other};
    find("CRASH", 3);
    ASSERT_EQ(Windows().openedWindows.size(), 1u);
    EXPECT_EQ(Windows().openedWindows[0].records, (std::vector<CRecord*>{crash, crash2}));
    EXPECT_EQ(Windows().openedWindows[0].mode, RecordWindowMode::kEdit);

    // Nothing found, or nothing to look for: the selection goes and the exclamation plays.
    list->selected = {other};
    // A defect was selected just before, so the empty selection afterwards proves that it was
    // cleared and not merely never set.
    find("", 1);
    EXPECT_TRUE(list->selected.empty());
    find("zebra", 1);
    // One sound for the empty text and one for "zebra". The two successful searches before them
    // played none.
    EXPECT_EQ(sound_.played,
              (std::vector<int>{CDBDoc::kExclamationSound, CDBDoc::kExclamationSound}));
    // The dialog last shown was the one for "zebra"; it opened with the text of the search before
    // it, which was empty.
    EXPECT_EQ(Windows().findDefectsShown.back().text, "");

    // Open to edit without the right to edit opens to view.
    LogInBobWithout({3});
    if (HasFatalFailure()) return;
    // The rows still hold all three defects, so the only hit is "Slow start". Its window is the
    // second of the test, since the windows are not cleared in between.
    find("slow", 3);
    ASSERT_EQ(Windows().openedWindows.size(), 2u);
    EXPECT_EQ(Windows().openedWindows[1].mode, RecordWindowMode::kView);
}

// ---- Marks since the last log-in ------------------------------------------------------------------

TEST_F(ProjectCommandsTest, MarksWhatIsNewOrChangedSinceTheLastLogOutAndTellsTheCounts) {
    MakeProject(1);
    CUserRecord* admin = Doc().Users().FindByLoginName("admin");
    const uint32_t lastLogout = 100000;
    // The record keeps its last log-out; set it in memory for the look.
    CDefectRecord* added = AddDefect(Doc(), "Added after", admin->Id());
    CDefectRecord* changed = AddDefect(Doc(), "Changed after", admin->Id());
    CDefectRecord* old = AddDefect(Doc(), "Old", 0);
    CDefectRecord* unset = AddDefect(Doc(), "Unset", 0);
    ASSERT_TRUE(added && changed && old && unset);
    // The four defects cover the cases around a log-out at 100000: added at 100010; added at 99990
    // but changed at 100010; added at 99990 and changed at 99995; and no times at all.
    added->SetAddedTime(lastLogout + 10);
    changed->SetAddedTime(lastLogout - 10);
    changed->SetLastChangeTime(lastLogout + 10);
    old->SetAddedTime(lastLogout - 10);
    old->SetLastChangeTime(lastLogout - 5);
    // A time that is not set must count as neither new nor changed, whatever number stands for it.
    unset->SetAddedTime(kDateNotSet);
    unset->SetLastChangeTime(kDateNotSet);
    // The flags start as new and not changed, so the look has to clear the new mark on three
    // defects and set the changed mark on one. Left alone, the flags would fail the checks.
    for (CDefectRecord* d : {added, changed, old, unset}) {
        d->SetNew(true);
        d->SetChanged(false);
    }
    ASSERT_EQ(admin->GetLastLogout(), admin->GetLastLogout());
    std::vector<uint8_t> body;
    // Stamp the log-out time the look compares with.
    platform::ManualClock stamp(int64_t(lastLogout) - 2082844800);
    // The clock above was set to 100000 - 2082844800 = -2082744800, and the next check proves that
    // the record then holds 100000. The cast to a signed 64-bit value comes before the
    // subtraction, which would wrap around in unsigned arithmetic.
    ASSERT_EQ(admin->StampLastLogout(stamp), dbNoError);
    ASSERT_EQ(admin->GetLastLogout(), lastLogout);
    // Cleared so that the first text found below is the first one of this look.
    services_.shell.statusTexts.clear();
    Doc().MarkDefectsSinceLastLogin();
    EXPECT_TRUE(added->IsNew());
    EXPECT_FALSE(changed->IsNew());
    EXPECT_TRUE(changed->IsChanged());
    EXPECT_FALSE(old->IsNew());
    EXPECT_FALSE(old->IsChanged());
    EXPECT_FALSE(unset->IsNew());
    EXPECT_FALSE(unset->IsChanged());
    ASSERT_FALSE(services_.shell.statusTexts.empty());
    EXPECT_EQ(services_.shell.statusTexts.front(), "Looking for New Defects...");
    // The changed defect is not in the count of added ones. The 2 comes from the defects made with
    // the administrator's id, "Added after" and "Changed after"; the other two were made with 0.
    EXPECT_EQ(services_.shell.statusTexts.back(),
              "1 defect added since your last login. 2 defects are assigned to you.");
    EXPECT_EQ(sound_.played, std::vector<int>{CDBDoc::kNewDefectsSound});

    // Nothing new: no sound.
    sound_.played.clear();
    // One second before the log-out is no longer new. The count of assigned defects stays at 2, so
    // only the first sentence and the sound drop out.
    added->SetAddedTime(lastLogout - 1);
    Doc().MarkDefectsSinceLastLogin();
    EXPECT_TRUE(sound_.played.empty());
    EXPECT_EQ(services_.shell.statusTexts.back(), "2 defects are assigned to you.");
}

TEST_F(ProjectCommandsTest, LogInAsTheSameUserRefreshesNothing) {
    MakeProject(1);
    auto* defects = OpenFrame(ListWindowKind::kDefects);
    auto* users = OpenFrame(ListWindowKind::kUsers);
    // The fake dialog hands name and password to the document's real access control, which also
    // fills in the user, so the log-in is decided by the same check as elsewhere.
    services_.loginDialogs.checker = [&](std::string_view name, std::string_view password,
                                         CUserRecord** user) {
        return Doc().GetAccessControl()->CheckLogin(name, password, user);
    };
    services_.loginDialogs.logonAttempts.push_back({"admin", ""});
    Run(32780);
    // The administrator is already logged in, so logging in as admin again must not reach the open
    // lists at all.
    EXPECT_TRUE(defects->calls.empty());

    services_.loginDialogs.logonAttempts.push_back({"bob", kBobPassword});
    Run(32780);
    EXPECT_EQ(Doc().GetCurrentUserId(), bobId_);
    // Comparing the whole list of calls proves that each frame is told exactly once, and that the
    // earlier log-in as the same user left nothing behind.
    EXPECT_EQ(defects->CallNames(), std::vector<std::string>{"OnUserChanged"});
    EXPECT_EQ(users->CallNames(), std::vector<std::string>{"OnUserChanged"});
}

// ---- Numbering -----------------------------------------------------------------------------------

TEST_F(ProjectCommandsTest, TheNextNumberMustLieAboveTheHighestDefect) {
    MakeProject(1);
    CDefectRecord* defect = AddDefect(Doc(), "One", 0);
    ASSERT_NE(defect, nullptr);
    // Defect and counter both stand at 120. The counter holds the number given out last, so the
    // dialog proposes 121.
    defect->SetNumber(120);
    ASSERT_EQ(Doc().Defects().UpdateRecord(defect), dbNoError);
    ASSERT_EQ(Doc().WriteCounter(kMisc, kMiscDefectNumberCounter, 120), dbNoError);

    // Answers the numbering dialog with all three kinds of numbering on and the given next number,
    // then runs the command.
    const auto number = [&](uint32_t next) {
        DefectNumberingChoice choice;
        choice.submittedByUsers = choice.importedFromFennick = choice.importedViaMail = true;
        choice.nextNumber = next;
        Windows().numberingAnswers.Push(choice);
        Run(32961);
    };
    number(50);
    // 50 lies below the defect numbered 120, so it is refused and the counter is not touched.
    EXPECT_EQ(Counter(kMiscDefectNumberCounter), 120u);
    EXPECT_EQ(ShownTexts().back(),
              "You must enter a defect number that is higher than the highest defect number.");
    EXPECT_EQ(Windows().numberingShown.back().nextNumber, 121u);

    number(500);
    // The counter is stored one below the number entered, because IncrementCounter adds one before
    // it gives the number out: 499 becomes 500.
    EXPECT_EQ(Counter(kMiscDefectNumberCounter), 499u);
    // The next defect numbered takes 500.
    uint32_t next = 0;
    ASSERT_EQ(Doc().IncrementCounter(kMisc, kMiscDefectNumberCounter, next), dbNoError);
    EXPECT_EQ(next, 500u);

    // Another station numbers a defect 530 unseen: 525 is refused, the counter kept.
    CDBDoc& station = OtherStation("carl");
    CDefectRecord* theirs = AddDefect(station, "Theirs", 0);
    ASSERT_NE(theirs, nullptr);
    theirs->SetNumber(530);
    ASSERT_EQ(station.Defects().UpdateRecord(theirs), dbNoError);
    const size_t shown = prompts_.Shown().size();
    number(525);
    EXPECT_EQ(prompts_.Shown().size(), shown + 1);
    // 525 lies above this station's counter (500) and its own defect (120). Only the 530 written
    // by the other station can refuse it, so the check has to look at the file.
    EXPECT_EQ(Counter(kMiscDefectNumberCounter), 500u);
    EXPECT_EQ(ShownTexts().back(),
              "You must enter a defect number that is higher than the highest defect number.");
}

constexpr char kNumberTooLow[] =
    "You must enter a defect number that is higher than the highest defect number.";
// NumberingOnTheFileTest compares the address of this array and not its text. A case that expects
// this message must name the constant; the same words written out again would not match.
constexpr char kNumbersUnread[] =
    "The defect numbers in the project could not be read, so the next defect number was not "
    "changed.";

// Makes the file's index of the defects unreadable: its head no longer says what it is.
void DamageDefectIndex(CDBDoc& station, const std::string& path) {
    TableEntry entry;
    ASSERT_EQ(station.GetRecordStore()->GetTableEntry(kDfct, entry), dbNoError);
    // Opening for reading and writing keeps the rest of the file; for writing alone it would be
    // emptied. The stream closes when the function returns, so the damage is in the file before
    // the command looks at it.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(entry.indexOffset);
    file.write("XXXX", 4);
}

// This station's own adds are nothing to wait for: in a project no other station can change, in
// a secured one and beside another station, OK with 500 stores 499 at once and shows no box.
// Where the file's index of the defects cannot be read, no station can know the numbers in use:
// the counter stays, the user is told so, and the dialog comes back with 500.
struct OwnAddsCase {
    // Also becomes the end of the test's name, so it may hold only letters, digits and underscores
    // and must differ from case to case.
    const char* name;
    int16_t secured;
    bool secondStation;
    // Read only where secondStation is true, because the damage is done through the second
    // station.
    bool damagedIndex;  // bob added a defect, then the table's index was damaged
    const char* told;   // the one box shown; null: none
};

// GoogleTest finds this by the type of its argument and uses it to print the parameter. Without it
// the struct would be printed as raw bytes.
void PrintTo(const OwnAddsCase& c, std::ostream* out) { *out << c.name; }

class NumberingAfterOwnAddsTest : public ProjectCommandsTest,
                                  public ::testing::WithParamInterface<OwnAddsCase> {};

TEST_P(NumberingAfterOwnAddsTest, TheEnteredNumberIsStoredAtOnceWhenTheNumbersInUseCanBeRead) {
    const OwnAddsCase& c = GetParam();
    MakeProject(c.secured);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(AddDefect(Doc(), "Mine", 0), nullptr);
    if (c.secondStation) {
        CDBDoc& bob = OtherStation("bob");
        if (c.damagedIndex) {
            // Bob adds his defect while the index is still whole. The damage comes after it, as
            // the last change to the file before the command.
            ASSERT_NE(AddDefect(bob, "Bob's", 0), nullptr);
            DamageDefectIndex(bob, path_);
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    // Read after all the adds, so that it is the value the command finds. In the damaged case the
    // counter must come out equal to it.
    const uint32_t before = Counter(kMiscDefectNumberCounter);

    DefectNumberingChoice choice;
    // The three switches are answered with what the project already has, so the next number is the
    // only thing the dialog changes.
    choice.submittedByUsers = Doc().GetNumbering().numberSubmitted != 0;
    choice.importedFromFennick = Doc().GetNumbering().numberFennickImports != 0;
    choice.importedViaMail = Doc().GetNumbering().numberMailImports != 0;
    choice.nextNumber = 500;
    // Only one answer is queued. In the damaged case the dialog comes up a second time with no
    // answer left, and the command ends there.
    Windows().numberingAnswers.Push(choice);
    Run(32961);

    if (c.told == nullptr) {
        EXPECT_EQ(Counter(kMiscDefectNumberCounter), 499u);
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{});
        EXPECT_EQ(Windows().numberingShown.size(), 1u) << "the dialog came back";
    } else {
        EXPECT_EQ(Counter(kMiscDefectNumberCounter), before);
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{c.told});
        ASSERT_EQ(Windows().numberingShown.size(), 2u) << "the dialog did not come back";
        // The second dialog keeps the 500 the user typed instead of going back to the proposed
        // number.
        EXPECT_EQ(Windows().numberingShown[1].nextNumber, 500u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AfterThisStationAddedADefect, NumberingAfterOwnAddsTest,
    ::testing::Values(OwnAddsCase{"SingleUser", 0, false, false, nullptr},
                      OwnAddsCase{"Secured", 1, false, false, nullptr},
                      OwnAddsCase{"BesideASecondStation", 1, true, false, nullptr},
                      OwnAddsCase{"PastAnIndexTheCheckCannotRead", 1, true, true,
                                  kNumbersUnread}),
    [](const ::testing::TestParamInfo<OwnAddsCase>& info) { return info.param.name; });

// Another station gives a defect the number 530, by adding one or by renumbering this station's
// defect 5, while the counter stands at 120; the user then enters a next number. Whether it
// lies above every number in use is judged on the file at the moment the counter is written,
// however much of the other station's change this station's look at the file read before: all
// of it, nothing because the other station held the file through the look and let it go just
// after, or nothing because the file's index of the defects cannot be read.
enum class OtherChange { kAdds, kRenumbers };
// The hook in the test below brings about kHeldThrough while the command is running. For
// kIndexUnread the file is damaged before the command starts, and kReadsIt needs nothing.
enum class Look { kReadsIt, kHeldThrough, kIndexUnread };

struct FileNumbersCase {
    const char* name;
    OtherChange change;
    Look look;
    uint32_t entered;   // the next number the user enters
    // Either 120, left alone after a refusal, or one below the number entered: 531 gives 530.
    uint32_t counter;   // the counter afterwards
    const char* told;   // the one box shown; null: none
};

void PrintTo(const FileNumbersCase& c, std::ostream* out) { *out << c.name; }

class NumberingOnTheFileTest : public ProjectCommandsTest,
                               public ::testing::WithParamInterface<FileNumbersCase> {};

TEST_P(NumberingOnTheFileTest, TheNextNumberMustLieAboveEveryNumberTheFileHolds) {
    const FileNumbersCase& c = GetParam();
    MakeProject(1);
    ASSERT_FALSE(HasFatalFailure());
    CDefectRecord* mine = AddDefect(Doc(), "Mine", 0);
    ASSERT_NE(mine, nullptr);
    // This station's own number is kept low, so in each case only bob's 530 can stand in the way
    // of the number entered.
    mine->SetNumber(5);
    ASSERT_EQ(Doc().Defects().UpdateRecord(mine), dbNoError);
    ASSERT_EQ(Doc().WriteCounter(kMisc, kMiscDefectNumberCounter, 120), dbNoError);

    CDBDoc& bob = OtherStation("bob");
    if (c.change == OtherChange::kAdds) {
        CDefectRecord* theirs = AddDefect(bob, "Theirs", 0);
        ASSERT_NE(theirs, nullptr);
        theirs->SetNumber(530);
        ASSERT_EQ(bob.Defects().UpdateRecord(theirs), dbNoError);
    } else {
        // Bob's document holds its own object for the same record id. This station's object keeps
        // the number 5 until it reads the record from the file again.
        auto* renumbered = static_cast<CDefectRecord*>(bob.Defects().FindById(mine->Id()));
        ASSERT_NE(renumbered, nullptr);
        renumbered->SetNumber(530);
        ASSERT_EQ(bob.Defects().UpdateRecord(renumbered), dbNoError);
        // The test posts the change itself, so that this station can learn from the messages in
        // the file that the record has to be read again.
        ASSERT_EQ(bob.PostRecordChange(kRecordChangedMessage, kDfct, renumbered->Id()), dbNoError);
    }
    if (c.look == Look::kIndexUnread) {
        DamageDefectIndex(bob, path_);
        ASSERT_FALSE(HasFatalFailure());
    }
    // Bob takes the file right before this station's first look and lets it go right after;
    // what this station knows of 530 once it has looked is noted then.
    CRecordStore& bobsFile = *bob.GetRecordStore();
    bool held = false;
    // Gets one entry for each finished look. While it is empty, the first look has not ended yet,
    // and the hook uses that to hold the file only once.
    std::vector<bool> lookSaw530;
    // The hook is called with false before a look and with true after it. It captures the locals
    // of this test by reference, so it must be taken out again before they go.
    Doc().SetNumberingLookHook([&](bool looked) {
        if (!looked) {
            if (c.look == Look::kHeldThrough && lookSaw530.empty()) {
                EXPECT_EQ(bobsFile.BeginExclusive(true), dbNoError);
                held = true;
            }
            return;
        }
        bool seen = false;
        // Records are counted from 1 up to and including Count(). Deleted defects are passed over,
        // as their numbers are not in use.
        for (uint32_t n = 1; n <= Doc().Defects().Count(); ++n) {
            auto* defect = static_cast<CDefectRecord*>(Doc().Defects().RecordAt(n));
            if (!defect->IsDeleted() && defect->GetNumber() == 530) seen = true;
        }
        lookSaw530.push_back(seen);
        // Bob lets go as soon as the first look has been noted. The check made while the counter
        // is written then finds the file free and reads the 530 that the look missed.
        if (held) {
            held = false;
            bobsFile.EndExclusive(false);
        }
    });

    DefectNumberingChoice choice;
    choice.submittedByUsers = Doc().GetNumbering().numberSubmitted != 0;
    choice.importedFromFennick = Doc().GetNumbering().numberFennickImports != 0;
    choice.importedViaMail = Doc().GetNumbering().numberMailImports != 0;
    choice.nextNumber = c.entered;
    Windows().numberingAnswers.Push(choice);
    Run(32961);
    Doc().SetNumberingLookHook({});
    // If the look never reached its end, bob would still hold the file here. It is released so
    // that the counter can be read below and the failure shows as what it is.
    if (held) bobsFile.EndExclusive(false);

    ASSERT_FALSE(lookSaw530.empty());
    // Checks the set-up and not the command: the first look must have seen 530 where the case says
    // so and missed it otherwise. Without this a case could pass for the wrong reason.
    EXPECT_EQ(lookSaw530.front(), c.look == Look::kReadsIt) << "the look went otherwise";
    EXPECT_EQ(Counter(kMiscDefectNumberCounter), c.counter);
    std::vector<std::string> told;
    // The look cannot read the defect bob renumbered, and says so once.
    if (c.look == Look::kIndexUnread && c.change == OtherChange::kRenumbers) {
        // Only the renumbered defect gives this box, since this station already knows it by its
        // id; a defect bob has just added is not known here. The box comes before the one about
        // the numbers, and the order is compared too.
        told.push_back("Defect record #" + std::to_string(mine->Id()) +
                       " could not be read (error 1011). It will be read again at the next "
                       "check of the file.");
    }
    if (c.told != nullptr) told.push_back(c.told);
    EXPECT_EQ(ShownTexts(), told);
    // A number that is too low ends the command after its box, with the dialog shown once. Only
    // unreadable numbers bring the dialog back.
    const size_t shown = c.told == kNumbersUnread ? 2 : 1;
    ASSERT_EQ(Windows().numberingShown.size(), shown);
    // A dialog that comes back holds what the user entered; one shown only once holds the
    // proposal, the counter's 120 plus one.
    EXPECT_EQ(Windows().numberingShown.back().nextNumber, shown == 2 ? c.entered : 121u);
}

// The cases come in pairs around the number in use: 530 equals it and is refused, 531 is the first
// one above it and stores 530. With the index unread no number can be judged, so there is one case
// for each kind of change.
INSTANTIATE_TEST_SUITE_P(
    AnotherStationNumbered530, NumberingOnTheFileTest,
    ::testing::Values(
        FileNumbersCase{"AddSeenByTheLook", OtherChange::kAdds, Look::kReadsIt, 530, 120,
                        kNumberTooLow},
        FileNumbersCase{"AddSeenByTheLookThen531", OtherChange::kAdds, Look::kReadsIt, 531, 530,
                        nullptr},
        FileNumbersCase{"AddHeldThroughTheLook", OtherChange::kAdds, Look::kHeldThrough, 530,
                        120, kNumberTooLow},
        FileNumbersCase{"AddHeldThroughTheLookThen531", OtherChange::kAdds, Look::kHeldThrough,
                        531, 530, nullptr},
        FileNumbersCase{"AddPastAnUnreadIndex", OtherChange::kAdds, Look::kIndexUnread, 530, 120,
                        kNumbersUnread},
        FileNumbersCase{"RenumberSeenByTheLook", OtherChange::kRenumbers, Look::kReadsIt, 530,
                        120, kNumberTooLow},
        FileNumbersCase{"RenumberSeenByTheLookThen531", OtherChange::kRenumbers, Look::kReadsIt,
                        531, 530, nullptr},
        FileNumbersCase{"RenumberHeldThroughTheLook", OtherChange::kRenumbers,
                        Look::kHeldThrough, 530, 120, kNumberTooLow},
        FileNumbersCase{"RenumberHeldThroughTheLookThen531", OtherChange::kRenumbers,
                        Look::kHeldThrough, 531, 530, nullptr},
        FileNumbersCase{"RenumberPastAnUnreadIndex", OtherChange::kRenumbers,
                        Look::kIndexUnread, 530, 120, kNumbersUnread}),
    [](const ::testing::TestParamInfo<FileNumbersCase>& info) { return info.param.name; });

// What the file holds decides, whatever this station shows: a project with no defect yet, one
// whose defects are all deleted, a number below the counter but above every defect, and a
// defect another station renumbered down from 530 to 5, which frees the numbers above it.
struct HeldNumbersCase {
    const char* name;
    int16_t secured;
    std::vector<int32_t> numbers;  // this station's defects, in order; empty: none added
    bool deleteAll;                // every defect is then deleted
    // Needs at least one entry in numbers, because the other station looks up the first id of the
    // list.
    int32_t renumberFirstTo;       // another station renumbers the first defect; 0: none
    uint32_t entered;
    uint32_t counter;  // afterwards
};

void PrintTo(const HeldNumbersCase& c, std::ostream* out) { *out << c.name; }

class NumberingOnHeldNumbersTest : public ProjectCommandsTest,
                                   public ::testing::WithParamInterface<HeldNumbersCase> {};

TEST_P(NumberingOnHeldNumbersTest, StoresANumberAboveEveryDefectTheFileHolds) {
    const HeldNumbersCase& c = GetParam();
    MakeProject(c.secured);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<uint32_t> ids;
    for (const int32_t number : c.numbers) {
        CDefectRecord* defect = AddDefect(Doc(), "Mine", 0);
        ASSERT_NE(defect, nullptr);
        defect->SetNumber(number);
        // Number and deletion mark are both set before the update, so they reach the file in a
        // single write.
        if (c.deleteAll) defect->SetDeleted(true);
        ASSERT_EQ(Doc().Defects().UpdateRecord(defect), dbNoError);
        ids.push_back(defect->Id());
    }
    // Written after the adds, so the counter starts at 120 whatever the adds did to it.
    ASSERT_EQ(Doc().WriteCounter(kMisc, kMiscDefectNumberCounter, 120), dbNoError);
    if (c.renumberFirstTo != 0) {
        CDBDoc& bob = OtherStation("bob");
        auto* renumbered = static_cast<CDefectRecord*>(bob.Defects().FindById(ids.front()));
        ASSERT_NE(renumbered, nullptr);
        renumbered->SetNumber(c.renumberFirstTo);
        ASSERT_EQ(bob.Defects().UpdateRecord(renumbered), dbNoError);
        ASSERT_EQ(bob.PostRecordChange(kRecordChangedMessage, kDfct, renumbered->Id()), dbNoError);
    }

    DefectNumberingChoice choice;
    choice.submittedByUsers = Doc().GetNumbering().numberSubmitted != 0;
    choice.importedFromFennick = Doc().GetNumbering().numberFennickImports != 0;
    choice.importedViaMail = Doc().GetNumbering().numberMailImports != 0;
    choice.nextNumber = c.entered;
    Windows().numberingAnswers.Push(choice);
    Run(32961);

    EXPECT_EQ(Counter(kMiscDefectNumberCounter), c.counter);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{});
    EXPECT_EQ(Windows().numberingShown.size(), 1u) << "the dialog came back";
}

// In the last case this station still shows 530 and 60 while the file holds 5 and 60. 61 is
// accepted and stores 60; judged by the stale 530 it would be refused. With 100 and 60 in use, 101
// takes the counter down from 120 to 100, so the counter is no lower limit.
INSTANTIATE_TEST_SUITE_P(
    WhatTheFileHolds, NumberingOnHeldNumbersTest,
    ::testing::Values(
        HeldNumbersCase{"NoDefectYet", 0, {}, false, 0, 500, 499},
        HeldNumbersCase{"NoDefectYetSecured", 1, {}, false, 0, 500, 499},
        HeldNumbersCase{"OnlyDeletedDefects", 1, {600, 700}, true, 0, 500, 499},
        HeldNumbersCase{"UnchangedNumber", 1, {100}, false, 0, 121, 120},
        HeldNumbersCase{"Raised", 1, {100}, false, 0, 800, 799},
        HeldNumbersCase{"LoweredAboveEveryDefect", 1, {100, 60}, false, 0, 101, 100},
        HeldNumbersCase{"RenumberedDownByAnotherStation", 1, {530, 60}, false, 5, 61, 60}),
    [](const ::testing::TestParamInfo<HeldNumbersCase>& info) { return info.param.name; });

// ---- Maintenance ---------------------------------------------------------------------------------

TEST_F(ProjectCommandsTest, BackupProposesTheProjectsNameAsABakFileAndCopiesIt) {
    // The project's file gets a known name, since the proposed name of the backup is derived from
    // it: Project.knr gives Project.bak.
    path_ = dir_.File("Project.knr");
    MakeProject(0);
    const std::string target = dir_.File("Copy.bak");
    // The file chosen differs from the one proposed, so the copy found below proves that the
    // answer was used.
    prompts_.ExpectFile(target);
    Run(32779);
    const std::vector<platform::FileDialog> dialogs = prompts_.FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const platform::FileDialog& dialog = dialogs[0];
    EXPECT_EQ(dialog.title, "Backup project file to:");
    EXPECT_EQ(std::filesystem::path(dialog.suggestedName).filename(), "Project.bak");
    EXPECT_EQ(dialog.defaultExtension, ".bak");
    EXPECT_TRUE(dialog.warnOverwrite);
    // The copy is opened as a store of its own, which shows that it is a complete file and not
    // merely that something was written.
    CRecordStore copy;
    ASSERT_EQ(copy.Open(target), dbNoError);
    uint32_t users = 0;
    EXPECT_EQ(copy.GetRecordCount(kUser, users), dbNoError);
    EXPECT_EQ(users, 1u);
}

TEST_F(ProjectCommandsTest, CompactionRemovesMarkedRecordsAndRefusesBesideAnotherStation) {
    MakeProject(1);
    CDefectRecord* kept = AddDefect(Doc(), "Kept", 0);
    CDefectRecord* marked = AddDefect(Doc(), "Marked", 0);
    ASSERT_TRUE(kept && marked);
    // The id is kept because compaction takes the record out of the table, and the pointer must
    // not be used after that.
    const uint32_t markedId = marked->Id();
    ASSERT_EQ(Doc().Defects().DeleteRecord(marked, true), dbNoError);

    OtherStation("carl");
    Run(32778);
    EXPECT_EQ(ShownTexts().back(),
              "Cannot compact the project file while other users are logged in. Ask all other "
              "users to log out and try again.");
    // The refused command must have removed nothing; the marked record is still held.
    EXPECT_NE(Doc().Defects().FindById(markedId), nullptr);
    other_.reset();

    // A failing housekeeping deletion shows its status and leaves the file uncompacted.
    const auto sizeBefore = std::filesystem::file_size(path_);
    // Fails each write from here on. The hook belongs to the process and not to this test, so it
    // has to be taken out again before the next command and the tests that follow.
    platform::SetWriteHook([](const platform::WriteHookCall&) {
        platform::WriteHookDecision decision;
        decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    Run(32778);
    platform::SetWriteHook(nullptr);
    // rfind with position 0 finds the text only at the very start, so this tests for a prefix. The
    // status number in between is left open.
    EXPECT_EQ(ShownTexts().back().rfind("Error ", 0), 0u);
    EXPECT_NE(ShownTexts().back().find(" occured while compacting the file."), std::string::npos);
    EXPECT_GE(std::filesystem::file_size(path_), sizeBefore);

    Run(32778);
    EXPECT_EQ(ShownTexts().back(), "The project file has been compacted.");
    EXPECT_EQ(Doc().Defects().FindById(markedId), nullptr);
    // A second store reads the file itself, so the check does not rest on what the document holds
    // in memory.
    CRecordStore reader;
    ASSERT_EQ(reader.Open(path_), dbNoError);
    std::vector<uint8_t> body;
    EXPECT_EQ(reader.ReadRecord(kDfct, markedId, body), dbNoSuchRecord);
    EXPECT_EQ(reader.ReadRecord(kDfct, kept->Id(), body), dbNoError);
}

TEST_F(ProjectCommandsTest, ATemplateHoldsNoDefectsAndNeverReplacesAFile) {
    MakeProject(1);
    for (int i = 0; i < 5; ++i) ASSERT_NE(AddDefect(Doc(), "D", 0), nullptr);
    const std::string target = dir_.File("Template.knr");
    ASSERT_EQ(Doc().SaveProjectTemplate(target), dbNoError);
    {
        // The block closes this store before the template is opened as a project below.
        CRecordStore copy;
        ASSERT_EQ(copy.Open(target), dbNoError);
        uint32_t count = 0;
        EXPECT_EQ(copy.GetRecordCount(kDfct, count), dbNoError);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(copy.GetRecordCount(FourCharCode("atch"), count), dbNoError);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(copy.GetRecordCount(kUser, count), dbNoError);
        EXPECT_EQ(count, 3u);
        for (uint32_t id : {5u, 6u, 7u}) {
            std::vector<uint8_t> body;
            ASSERT_EQ(copy.ReadRecord(kMisc, id, body), dbNoError);
            // These records must be present and hold zero in all four bytes; a missing record
            // would already fail the read above.
            EXPECT_EQ(body, (std::vector<uint8_t>{0, 0, 0, 0})) << id;
        }
    }
    // The template opens, and its first defect is number 1.
    {
        CDBDoc opened(clock_);
        ASSERT_TRUE(opened.OpenProject(target, "admin", ""));
        uint32_t first = 0;
        // The first increment giving 1 shows that the template's counter starts at 0, although
        // five defects were added to the project it came from.
        ASSERT_EQ(opened.IncrementCounter(kMisc, kMiscDefectNumberCounter, first), dbNoError);
        EXPECT_EQ(first, 1u);
        opened.Close();
    }
    // A file already there keeps its bytes, whether the command or the copy finds it.
    const std::string existing = dir_.File("Existing.knr");
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the template is saved.
    std::ofstream(existing) << "keep me";
    // Called directly, the copy itself must refuse the existing file. The command below meets the
    // same file earlier and shows a message instead.
    EXPECT_EQ(Doc().SaveProjectTemplate(existing), dbCreateFailed);
    prompts_.ExpectFile(existing);
    Run(32941);
    EXPECT_EQ(ShownTexts().back().rfind("The file " + existing + " already exists.", 0), 0u);
    std::ifstream in(existing);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");
    // Nothing is left beside it.
    size_t files = 0;
    // Counts everything in the directory, so a temporary file left by one of the refused attempts
    // would show up as a fourth entry.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 3u);  // the project, the template and the existing file
}

TEST_F(ProjectCommandsTest, ATemplateWriteFailureLeavesNoFile) {
    MakeProject(1);
    const std::string target = dir_.File("Broken.knr");
    int writes = 0;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // Writes to the project's own file are let through and, because of the order of the two
        // tests, not counted. Only the 20th write elsewhere fails, so the template is already
        // partly written and its removal has something to remove.
        if (call.path.find("Stations.knr") == std::string::npos && ++writes == 20) {
            decision.action = platform::WriteHookDecision::Fail;
        }
        return decision;
    });
    prompts_.ExpectFile(target);
    Run(32941);
    platform::SetWriteHook(nullptr);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_NE(ShownTexts().back().find("occured while saving the project template."),
              std::string::npos);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        (void)entry;
        ++files;
    }
    // Only the project is left: neither the broken template nor a temporary file stays behind.
    EXPECT_EQ(files, 1u);
}

TEST_F(ProjectCommandsTest, GoingMultiUserStoresTheAdministratorFirst) {
    MakeProject(0);
    // Carl has a login name: take it away, so the switch must make an administrator.
    CUserRecord* carl = Doc().Users().FindByLoginName("carl");
    ASSERT_NE(carl, nullptr);
    carl->SetLoginName("");
    ASSERT_EQ(Doc().Users().UpdateRecord(carl), dbNoError);

    // Cancel at the password: nothing changes.
    Run(32955);
    // No new password was queued, so the dialog counts as cancelled.
    EXPECT_EQ(ShownTexts().back(), "The administrator needs a password.");
    EXPECT_FALSE(Doc().IsMultiUser());
    // The administrator must not stay behind after a cancel, or the next attempt would find a
    // half-made user.
    EXPECT_EQ(Doc().Users().FindByLoginName("admin"), nullptr);

    services_.loginDialogs.newPasswordAnswers.Push("s3cret");
    Run(32955);
    EXPECT_TRUE(Doc().IsMultiUser());
    EXPECT_TRUE(Doc().IsMultiUserMode());
    CUserRecord* admin = Doc().Users().FindByLoginName("admin");
    ASSERT_NE(admin, nullptr);
    CUserGroupRecord* group = admin->GetGroupRecord();
    ASSERT_NE(group, nullptr);
    std::string name;
    group->GetName(name);
    EXPECT_EQ(name, "Administration");
    CUserRecord* who = nullptr;
    // CheckLogin only tests name and password. It accepts them, yet the current user id is still 0
    // afterwards.
    EXPECT_EQ(Doc().GetAccessControl()->CheckLogin("admin", "s3cret", &who),
              CAccessControl::kLoginAccepted);
    // Nobody logs in by itself.
    EXPECT_EQ(Doc().GetCurrentUserId(), 0u);
}

TEST_F(ProjectCommandsTest, GoingSingleUserIsRefusedBesideAnotherStation) {
    MakeProject(1);
    OtherStation("carl");
    // The same command id serves both directions; the mode of the project decides which way it
    // switches.
    Run(32955);
    EXPECT_EQ(ShownTexts().back(), "Cannot change to single user until all other users log out.");
    EXPECT_TRUE(Doc().IsMultiUser());
    // Closes the other station, after which the same command goes through.
    other_.reset();
    Run(32955);
    EXPECT_FALSE(Doc().IsMultiUser());
    EXPECT_FALSE(Doc().IsMultiUserMode());
}

// ---- Exchange ------------------------------------------------------------------------------------

TEST_F(ProjectCommandsTest, LoadFennickFilesImportsEachChosenPathThenDeliversTheMailOnce) {
    MakeProject(1);
    auto* list = OpenFrame(ListWindowKind::kDefects);
    // The answer holds several paths, parted by line breaks. One has a space in its name and one
    // an extension in capitals, so splitting at blanks or matching the case of the extension would
    // lose a file.
    prompts_.ExpectFile("/in/a.fnk\n/in/b c.fnk\n/other/c.FNK");
    Run(32783);
    std::vector<std::string> paths;
    for (const auto& import : services_.mail.reportImports) paths.push_back(import.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/in/a.fnk", "/in/b c.fnk", "/other/c.FNK"}));
    // Three files are imported but the mail is delivered once, after the last of them, and the
    // list is refreshed once as well.
    EXPECT_EQ(services_.mail.deliverCalls, 1);
    EXPECT_EQ(list->CallNames(), std::vector<std::string>{"Refresh"});
    ASSERT_EQ(prompts_.FileDialogs().size(), 1u);
    EXPECT_EQ(prompts_.FileDialogs()[0].title, "Fennick Files to Import");

    // Cancel imports nothing and delivers nothing.
    prompts_.ExpectFile("");
    Run(32783);
    // Both counts still stand where the first command left them.
    EXPECT_EQ(services_.mail.reportImports.size(), 3u);
    EXPECT_EQ(services_.mail.deliverCalls, 1);

    // Import Mail Now is offered while the import is on.
    Doc().SetPop3ImportOn(false);
    EXPECT_EQ(Enabled(32950), Doc().GetPop3ImportOn());
}

// ---- Clipboard -----------------------------------------------------------------------------------

TEST_F(ProjectCommandsTest, TheClipboardFormHoldsTheCountThenEachDefect) {
    MakeProject(1);
    CDefectRecord* typed = AddDefect(Doc(), "Typed", 0);
    CDefectRecord* untyped = AddDefect(Doc(), "Untyped", 0);
    ASSERT_TRUE(typed && untyped);
    typed->SetType(Doc().AddListItem(FourCharCode("type"), "Hang"));
    typed->SetPriority(Doc().AddListItem(FourCharCode("prio"), "At once"));
    typed->SetProduct(Doc().AddListItem(FourCharCode("prod"), "Widget"));
    typed->SetComponent(Doc().AddListItem(FourCharCode("comp"), "Parser"));
    typed->SetSeverity(Doc().AddListItem(FourCharCode("sevr"), "Grave"));
    typed->SetReference("R-1");
    // Four different bytes, so a wrong byte order would show in the comparison.
    typed->SetDateEntered(0x01020304);
    typed->SetEnteredBy(carlId_);
    // The second defect covers the unset values: no list item, no reference, no date and nobody
    // who entered it.
    untyped->SetType(0);
    untyped->SetDateEntered(kDateNotSet);

    CMemoryFile file;
    CRecord* defects[] = {typed, untyped};
    CDBDoc::WriteDefectsForClipboard(file, defects);

    // Big-endian numbers; texts as a length byte and their bytes.
    std::vector<uint8_t> expected = {0, 0, 0, 2};
    // Appends the highest byte first: 0x01020304 gives 01 02 03 04.
    const auto u32 = [&](uint32_t v) {
        for (int shift : {24, 16, 8, 0}) expected.push_back(uint8_t(v >> shift));
    };
    // The length takes one byte, so this form has room for at most 255 characters. "Hang" gives
    // the byte 4 and then its four letters.
    const auto text = [&](const std::string& s) {
        expected.push_back(uint8_t(s.size()));
        expected.insert(expected.end(), s.begin(), s.end());
    };
    // Id, summary, type, priority, product, component, reference, severity, date entered,
    // entered by.
    u32(typed->Id());
    for (const char* t : {"Typed", "Hang", "At once", "Widget", "Parser", "R-1", "Grave"}) text(t);
    u32(0x01020304);
    text("Carl");
    u32(untyped->Id());
    // An unset list field is written out as "<not set>", while an empty reference stays a text of
    // length 0.
    for (const char* t : {"Untyped", "<not set>", "<not set>", "<not set>", "<not set>", "",
                          "<not set>"}) {
        text(t);
    }
    // The unset date goes out as its plain number, without a text in its place, and an unknown
    // user as an empty text.
    u32(kDateNotSet);
    text("");
    EXPECT_EQ(std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetLength()), expected);
}

}  // namespace
