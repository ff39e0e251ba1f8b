/*
 * Checks which filters the filter list shows to the user who is logged in, and what its delete
 * command leaves alone. The tests change filters through the document's table, announce each
 * change as the program would, and then compare the names listed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/tables/TableListsFixture.h"

namespace {

class FilterListWindowTest : public TableListsFixture {
protected:
    CFilterRecord* AddFilter(const char* name, uint32_t owner, int16_t sharing) {
        auto filter = std::make_unique<CFilterRecord>(document.get());
        filter->SetName(name);
        filter->SetOwnerId(owner);
        filter->SetSharing(sharing);
        EXPECT_EQ(document->Filters().AddRecord(filter.get()), dbNoError);
        // The table keeps the filter from here on; the returned pointer is only for the test to
        // use.
        CFilterRecord* stored = filter.release();
        document->NotifyFilterAdded(stored);
        return stored;
    }
    std::vector<std::string> Listed(CFilterListFrame* frame) {
        std::vector<std::string> names = Names(frame->GetRecords());
        // Sorted, so the comparisons do not depend on the order of the list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FilterListWindowTest, AnotherUsersPrivateFilterIsNeitherListedNorAdded) {
    CFilterListFrame* filters = Filters();
    EXPECT_EQ(Listed(filters), std::vector<std::string>{"Open defects"});
    const uint32_t bob = Person("bob")->Id();
    AddFilter("Bob private", bob, CSharedRecord::kSharingPrivate);
    CFilterRecord* shared = AddFilter("Bob shared", bob, CSharedRecord::kSharingShared);
    AddFilter("Bob public", bob, CSharedRecord::kSharingPublic);
    EXPECT_EQ(Listed(filters),
              (std::vector<std::string>{"Bob public", "Bob shared", "Open defects"}));

    // bob makes his shared one private: gone at the next refresh.
    shared->SetSharing(CSharedRecord::kSharingPrivate);
    document->NotifyFilterChanged(shared, false);
    EXPECT_EQ(Listed(filters), (std::vector<std::string>{"Bob public", "Open defects"}));
}

TEST_F(FilterListWindowTest, AfterBobLogsInHisPrivateFiltersAreListedAndNothingIsSelected) {
    CFilterListFrame* filters = Filters();
    filters->ListView()->SelectAll();
    ASSERT_EQ(document->LogIn(std::string_view("bob"), std::string_view("bob")), 0);
    // Asked for again, because the frame from before the login may no longer be the one in use.
    filters = Filters();
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(Listed(filters), (std::vector<std::string>{"Mine", "Open defects"}));
    EXPECT_TRUE(filters->GetSelectedRecords().empty());
}

TEST_F(FilterListWindowTest, AFilterOfAnotherKindIsNeitherRemovedNorAnnounced) {
    CFilterListFrame* filters = Filters();
    CFilterRecord* other = AddFilter("Other kind", Person("demo")->Id(),
                                     CSharedRecord::kSharingPublic);
    // The kind is changed only after the filter was added and listed, so it can be selected
    // together with an ordinary one.
    other->SetKind(2);
    CRecord* open = document->FindRecordByName(kDflt, "Open defects");
    Select(filters, {other, open});
    // The delete command asks for confirmation, so the answer must be lined up first.
    prompts.Expect(platform::PromptAnswer::Ok);
    filters->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    EXPECT_FALSE(other->IsDeleted());
    EXPECT_TRUE(open->IsDeleted());
    EXPECT_EQ(Listed(filters), std::vector<std::string>{"Other kind"});
    // Alice gets a single entry, for the deleted filter; the one of another kind leaves no trace.
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{1003, kDflt, open->Id()}}));
}

}  // namespace
