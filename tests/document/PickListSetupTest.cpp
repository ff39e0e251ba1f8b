// The work of a pick list's Set Up dialog: names added, renamed, deleted with the defects that use
// them re-assigned in one bracket, and re-ordered; the editors refused beside another station.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "document/PickListSetup.h"
#include "records/defects/ListItem.h"
#include "records/defects/ReportedByEntry.h"

namespace {

using namespace station_fixture;
using platform::PromptAnswer;

constexpr char kDuplicate[] = "An item with that name already exists, please enter a unique name.";

// A session that, told of a changed defect, arms the test's write failure.
class ArmingSession : public fakes::FakeWebSession {
public:
    using FakeWebSession::FakeWebSession;
    // Passes the change on to the base class first, then arms. Nothing sets the flag back, so a
    // hook that reads it fails each write after the first defect told to this session.
    void OnRecordChanged(uint32_t tableCode, CRecord* record) override {
        FakeWebSession::OnRecordChanged(tableCode, record);
        armed = true;
    }
    bool armed = false;
};

// Drives CPickListSetup on a project from StationFixture. Dialog answers are queued before the
// call that needs them: prompts_ answers the delete question, and reassignAnswers picks the
// replacement. A replacement dialog with no queued answer counts as cancelled.
class PickListSetupTest : public StationFixture {
protected:
    // Builds the request by hand instead of through a menu command. The title and noun are
    // fillers; mayBecomeEmpty decides whether the last item can go, and reassign whether defects
    // using a deleted item get a replacement.
    ListSetupRequest Request(uint32_t code, uint16_t field, bool mayBecomeEmpty, bool reassign) {
        ListSetupRequest request;
        request.listCode = code;
        request.fieldId = field;
        request.title = "Title";
        request.noun = "noun";
        request.mayBecomeEmpty = mayBecomeEmpty;
        request.reassignOnDelete = reassign;
        return request;
    }
    // Item numbers start at 1, so the loop includes Count() itself.
    std::vector<std::string> Names(const CPickListSetup& setup) {
        std::vector<std::string> names;
        for (uint32_t n = 1; n <= setup.Count(); ++n) names.push_back(setup.NameAt(n));
        return names;
    }
    // The items as a fresh reader of the file has them, by order.
    std::vector<std::pair<std::string, int32_t>> Stored(uint32_t code) {
        CListItemTable list(code, nullptr);
        CRecordStore store;
        // Opens the file through a store of its own, so the result shows what was written and not
        // what the document holds in memory.
        EXPECT_EQ(store.Open(path_), dbNoError);
        list.SetStore(&store);
        list.LoadAll(true);
        std::vector<std::pair<std::string, int32_t>> items;
        for (uint32_t n = 1; n <= list.Count(); ++n) {
            auto* item = static_cast<CListItem*>(list.RecordAt(n));
            items.emplace_back(item->Name(), item->GetOrder());
        }
        // The store is declared after the list and so is destroyed first; detaching it here keeps
        // the list from holding a pointer to a store that is gone.
        list.SetStore(nullptr);
        return items;
    }
    std::vector<std::string> ShownTexts() {
        std::vector<std::string> texts;
        for (const platform::Prompt& prompt : prompts_.Shown()) texts.push_back(prompt.text);
        return texts;
    }
    fakes::FakeRecordWindows& Windows() { return services_.recordWindows; }
};

TEST_F(PickListSetupTest, NamesAreTrimmedUniqueWithoutCaseAndAddedLast) {
    MakeProject(1);
    CPickListSetup setup(Doc(), Request(FourCharCode("prio"), 5, false, true));
    // A new project already has priorities, so positions are counted from here: the added item
    // must land at before + 1, with that same number as its stored order.
    const uint32_t before = setup.Count();
    EXPECT_TRUE(setup.AddItem(" Top "));
    ASSERT_EQ(setup.Count(), before + 1);
    EXPECT_EQ(setup.NameAt(before + 1), "Top");
    EXPECT_EQ(Stored(FourCharCode("prio")).back(),
              (std::pair<std::string, int32_t>("Top", int32_t(before + 1))));

    struct Case {
        const char* name;
        bool added;
        bool duplicate;
    };
    // "top" clashes with the stored "Top" and prompts. Blank names trim to nothing and are refused
    // without any prompt.
    const Case adds[] = {{"top", false, true}, {"   ", false, false}, {"", false, false}};
    for (const Case& c : adds) {
        SCOPED_TRACE(c.name);
        // Prompts pile up over the whole test, so each case compares with the number shown just
        // before it.
        const size_t shown = prompts_.Shown().size();
        EXPECT_EQ(setup.AddItem(c.name), c.added);
        EXPECT_EQ(prompts_.Shown().size(), shown + (c.duplicate ? 1 : 0));
        if (c.duplicate) {
            EXPECT_EQ(ShownTexts().back(), kDuplicate);
        }
    }
    EXPECT_EQ(setup.Count(), before + 1);

    // Renames: another case of its own name is no change; another item's name clashes; Edit
    // trims too.
    EXPECT_FALSE(setup.RenameItem(before + 1, "TOP"));
    // The refused rename must leave the old spelling, "Top" and not "TOP".
    EXPECT_EQ(setup.NameAt(before + 1), "Top");
    EXPECT_FALSE(setup.RenameItem(before + 1, setup.NameAt(1)));
    EXPECT_EQ(ShownTexts().back(), kDuplicate);
    EXPECT_TRUE(setup.RenameItem(before + 1, "  Highest "));
    EXPECT_EQ(Stored(FourCharCode("prio")).back().first, "Highest");
}

TEST_F(PickListSetupTest, TheLastTypeStaysButTheLastProductMayGo) {
    MakeProject(1);
    CPickListSetup types(Doc(), Request(FourCharCode("type"), 4, false, true));
    while (types.Count() > 1) {
        // One Ok is used up by each delete. No defect is added in this test, so no replacement has
        // to be queued although the request asks for re-assigning.
        prompts_.Expect(PromptAnswer::Ok);
        ASSERT_TRUE(types.DeleteItem(types.Count()));
    }
    // No answer is queued for this call: the last item is met with the refusal text checked next.
    EXPECT_FALSE(types.DeleteItem(1));
    EXPECT_EQ(ShownTexts().back(),
              "Sorry, this field cannot be deleted. You must leave at least one field name in the "
              "list.");
    EXPECT_EQ(types.Count(), 1u);

    // Products differ from types in mayBecomeEmpty, which lets the count fall from 1 to 0.
    CPickListSetup products(Doc(), Request(FourCharCode("prod"), 3, true, false));
    ASSERT_EQ(products.Count(), 1u);
    // Cancel at the question keeps it.
    prompts_.Expect(PromptAnswer::Cancel);
    EXPECT_FALSE(products.DeleteItem(1));
    EXPECT_EQ(products.Count(), 1u);
    prompts_.Expect(PromptAnswer::Ok);
    EXPECT_TRUE(products.DeleteItem(1));
    EXPECT_EQ(products.Count(), 0u);
    EXPECT_TRUE(Stored(FourCharCode("prod")).empty());
}

TEST_F(PickListSetupTest, DeletingAUsedPriorityReassignsItsDefectsAndPostsEach) {
    MakeProject(1);
    CPickListSetup setup(Doc(), Request(FourCharCode("prio"), 5, false, true));
    auto* doomed = static_cast<CListItem*>(setup.List()->RecordAt(1));
    auto* other = static_cast<CListItem*>(setup.List()->RecordAt(2));
    const uint32_t doomedId = doomed->Id();
    std::vector<CDefectRecord*> defects;
    for (const char* summary : {"One", "Two", "Three"}) {
        CDefectRecord* defect = AddDefect(Doc(), summary, 0);
        ASSERT_NE(defect, nullptr);
        defect->SetPriority(doomedId);
        // Stores the priority as well as setting it, so that the file too has defects using the
        // doomed item.
        ASSERT_EQ(Doc().Defects().UpdateRecord(defect), dbNoError);
        defects.push_back(defect);
    }
    // A deleted-marked defect is rewritten too.
    ASSERT_EQ(Doc().Defects().DeleteRecord(defects[2], true), dbNoError);
    auto* list = OpenFrame(ListWindowKind::kDefects);
    // The other station joins only after the defects are set up, so the messages counted below
    // come from the delete. CPickListSetup itself still works beside another station; the menu
    // commands do the refusing.
    CDBDoc& station = OtherStation("carl");
    const uint32_t count = setup.Count();

    // Cancel at the replacement changes nothing.
    prompts_.Expect(PromptAnswer::Ok);
    // The Ok answers the delete question, but no replacement is queued, so the second dialog is
    // cancelled and the delete with it.
    EXPECT_FALSE(setup.DeleteItem(1));
    EXPECT_EQ(setup.Count(), count);
    EXPECT_EQ(defects[0]->GetPriority(), doomedId);
    ASSERT_EQ(Windows().reassignDialogs.size(), 1u);
    // The doomed item is left out of the choices, so it can't be picked as its own replacement.
    EXPECT_EQ(Windows().reassignDialogs[0].leaveOut, std::vector<CRecord*>{doomed});

    prompts_.Expect(PromptAnswer::Ok);
    Windows().reassignAnswers.Push(other->Id());
    EXPECT_TRUE(setup.DeleteItem(1));
    EXPECT_EQ(setup.Count(), count - 1);
    for (CDefectRecord* defect : defects) EXPECT_EQ(defect->GetPriority(), other->Id());
    // Stored: a fresh reader sees the new priority; the other station reads one 1002 each.
    CDBDoc reader(clock_);
    ASSERT_EQ(reader.AttachFile(path_), dbNoError);
    reader.Defects().LoadAll(true);
    for (CDefectRecord* defect : defects) {
        auto* stored = static_cast<CDefectRecord*>(reader.Defects().FindById(defect->Id()));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->GetPriority(), other->Id());
    }
    std::vector<uint32_t> changed;
    UserMessage message;
    // Reads until the store has no further message to give and skips the other kinds. Three must
    // remain, one for each rewritten defect, including the one marked deleted.
    while (station.GetRecordStore()->GetNextUserMessage(message) == dbNoError) {
        if (message.kind == kRecordChangedMessage) changed.push_back(message.data[7]);
    }
    EXPECT_EQ(changed.size(), 3u);
    EXPECT_EQ(list->CallNames().back(), "Refresh");
}

TEST_F(PickListSetupTest, RewrittenDefectsStandAtTheirSortedPlaceAfterTheDelete) {
    MakeProject(1);
    CDefectTable& table = Doc().Defects();
    // The table is sorted by the same field the delete rewrites, so re-assigning changes the sort
    // key of defects already in place.
    table.SetPrimarySortField(5);  // by priority
    CPickListSetup setup(Doc(), Request(FourCharCode("prio"), 5, false, true));
    // With fewer than three items, second and last would be the same priority and the final order
    // would prove nothing.
    ASSERT_GE(setup.Count(), 3u);
    const uint32_t first = setup.List()->RecordAt(1)->Id();
    const uint32_t second = setup.List()->RecordAt(2)->Id();
    const uint32_t last = setup.List()->RecordAt(setup.Count())->Id();
    // The doomed first priority's defects move behind the others.
    for (const uint32_t priority : {first, second, last, first}) {
        CDefectRecord* defect = AddDefect(Doc(), "Sorted", 0);
        ASSERT_NE(defect, nullptr);
        defect->SetPriority(priority);
        ASSERT_EQ(table.UpdateRecord(defect), dbNoError);
    }
    // Puts the defects in the order first, first, second, last. Rewriting the priorities without
    // moving the records would leave last, last, second, last.
    table.Sort();

    prompts_.Expect(PromptAnswer::Ok);
    Windows().reassignAnswers.Push(last);
    ASSERT_TRUE(setup.DeleteItem(1));
    for (uint32_t n = 1; n < table.Count(); ++n) {
        // Equal neighbours are allowed, since three defects end up sharing one priority.
        EXPECT_LE(table.CompareItems(table.RecordAt(n), table.RecordAt(n + 1)), 0) << "at " << n;
    }
    std::vector<uint32_t> order;
    for (uint32_t n = 1; n <= table.Count(); ++n) {
        order.push_back(static_cast<CDefectRecord*>(table.RecordAt(n))->GetPriority());
    }
    // Both defects of the first priority now hold last and join the one that already did, behind
    // the single defect of the second priority.
    EXPECT_EQ(order, (std::vector<uint32_t>{second, last, last, last}));
}

TEST_F(PickListSetupTest, AFailedDefectWriteKeepsTheItemAndSaysSo) {
    MakeProject(1);
    CPickListSetup setup(Doc(), Request(FourCharCode("prio"), 5, false, true));
    const uint32_t doomedId = setup.List()->RecordAt(1)->Id();
    const uint32_t otherId = setup.List()->RecordAt(2)->Id();
    std::vector<CDefectRecord*> defects;
    for (const char* summary : {"One", "Two"}) {
        CDefectRecord* defect = AddDefect(Doc(), summary, 0);
        ASSERT_NE(defect, nullptr);
        defect->SetPriority(doomedId);
        ASSERT_EQ(Doc().Defects().UpdateRecord(defect), dbNoError);
        defects.push_back(defect);
    }
    prompts_.Expect(PromptAnswer::Ok);
    Windows().reassignAnswers.Push(otherId);
    // Every write fails once the first defect was stored and told to the sessions.
    const uint32_t count = setup.Count();
    // The session is told of the first defect only after that defect is stored, so the first write
    // succeeds and the second fails.
    auto* session = AddSession<ArmingSession>(carlId_);
    platform::SetWriteHook([&](const platform::WriteHookCall&) {
        platform::WriteHookDecision decision;
        if (session->armed) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    EXPECT_FALSE(setup.DeleteItem(1));
    // The hook refers to local variables of this test, so it must be removed before they go out of
    // scope.
    platform::SetWriteHook(nullptr);
    // The item has to stay in the list because the second defect still names it.
    EXPECT_EQ(setup.Count(), count);
    // The first defect is not rolled back: it keeps the new priority, while the second holds the
    // old one in memory again.
    EXPECT_EQ(defects[0]->GetPriority(), otherId);
    EXPECT_EQ(defects[1]->GetPriority(), doomedId);
    // A search with rfind from position 0 can match only at the start, so this tests the prefix
    // and leaves the error number open.
    EXPECT_EQ(ShownTexts().back().rfind("Error #", 0), 0u);
    EXPECT_NE(ShownTexts().back().find(
                  "occured while updating the item in the database. The item was not updated."),
              std::string::npos);
}

TEST_F(PickListSetupTest, TheReproducibleListRewritesEveryEntryAndTheSummaryField) {
    MakeProject(1);
    CPickListSetup setup(Doc(), Request(FourCharCode("rpro"), 11, false, true));
    const uint32_t doomedId = setup.List()->RecordAt(1)->Id();
    const uint32_t otherId = setup.List()->RecordAt(2)->Id();
    CDefectRecord* defect = AddDefect(Doc(), "Entries", 0);
    ASSERT_NE(defect, nullptr);
    // The first entry already has the other value and must come through unchanged; only the second
    // names the doomed item.
    for (uint32_t reproduced : {otherId, doomedId}) {
        auto entry = std::make_unique<CReportedByEntry>(document_.get());
        entry->SetReproduced(reproduced);
        ASSERT_TRUE(defect->AddReportedByEntry(std::move(entry)));
    }
    // The defect's own field is set apart from its entries, so the delete has to rewrite both
    // places.
    defect->SetIdField(11, doomedId);
    ASSERT_EQ(Doc().Defects().UpdateRecord(defect), dbNoError);
    prompts_.Expect(PromptAnswer::Ok);
    // Zero is a real answer here, meaning no value, and differs from a cancelled dialog, where
    // nothing is queued.
    Windows().reassignAnswers.Push(0u);
    EXPECT_TRUE(setup.DeleteItem(1));
    EXPECT_EQ(defect->GetReportedByEntry(1)->GetReproduced(), otherId);
    EXPECT_EQ(defect->GetReportedByEntry(2)->GetReproduced(), 0u);
    EXPECT_EQ(defect->GetIdField(11), 0u);
}

TEST_F(PickListSetupTest, MovingAnItemRenumbersAndStoresEveryItem) {
    MakeProject(1);
    CPickListSetup setup(Doc(), Request(FourCharCode("sevr"), 33, false, true));
    ASSERT_GE(setup.Count(), 3u);
    std::vector<std::string> names = Names(setup);
    // Moving the first item up or the last one down has nowhere to go and returns false.
    EXPECT_FALSE(setup.MoveItem(1, -1));
    EXPECT_FALSE(setup.MoveItem(setup.Count(), +1));
    EXPECT_TRUE(setup.MoveItem(2, -1));
    std::swap(names[0], names[1]);
    EXPECT_EQ(Names(setup), names);
    const auto stored = Stored(FourCharCode("sevr"));
    ASSERT_EQ(stored.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // Each item is checked, not just the two that changed places. Index 0 must be stored with
        // order 1, index 1 with order 2, and so on without gaps.
        EXPECT_EQ(stored[i], (std::pair<std::string, int32_t>(names[i], int32_t(i + 1))));
    }
}

TEST_F(PickListSetupTest, EachEditorIsRefusedBesideAnotherStationAndRefreshesWhenConfirmed) {
    MakeProject(1);
    const uint32_t editors[] = {32827, 32828, 32829, 32830, 32831, 32832, 32833, 32963};
    // Finds the command by id in the document's table and calls its handler. An id missing from
    // the table would do nothing, which is why the prompts and dialogs are counted afterwards.
    const auto run = [&](uint32_t id) {
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == id) (Doc().*(command.handler))();
        }
    };
    auto* list = OpenFrame(ListWindowKind::kDefects);
    OtherStation("carl");
    for (uint32_t id : editors) run(id);
    EXPECT_TRUE(Windows().listSetups.empty());
    // One refusal for each of the eight commands, and no dialog opened.
    ASSERT_EQ(prompts_.Shown().size(), 8u);
    EXPECT_EQ(ShownTexts().back(),
              "Cannot configure field value names while other users are logged in. Ask all other "
              "users to log out and try again.");
    other_.reset();

    // The queued 1 stands for a confirmed dialog; the later run of 32831 queues nothing and so
    // counts as cancelled.
    Windows().listSetupAnswers.Push(1);
    run(32829);
    ASSERT_EQ(Windows().listSetups.size(), 1u);
    const ListSetupRequest& request = Windows().listSetups[0];
    EXPECT_EQ(request.listCode, FourCharCode("prio"));
    EXPECT_EQ(request.fieldId, 5);
    EXPECT_EQ(request.title, "Defect Priority");
    EXPECT_FALSE(request.mayBecomeEmpty);
    EXPECT_EQ(request.reassignLabel, "New name:");
    // Exactly one refresh also shows that the eight refused commands left the list window alone.
    EXPECT_EQ(list->CallNames(), std::vector<std::string>{"Refresh"});
    run(32831);  // Cancelled: nothing refreshed
    EXPECT_EQ(Windows().listSetups[1].title, "Product");
    // Products carry no text for re-assigning, in line with a list whose items are deleted without
    // a replacement.
    EXPECT_TRUE(Windows().listSetups[1].reassignExplanation.empty());
    EXPECT_EQ(list->CallNames().size(), 1u);
}

}  // namespace
