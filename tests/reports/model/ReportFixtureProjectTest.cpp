// The report fixture holds what the report tests count on.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/defects/DefectRecord.h"
#include "records/defects/ListItem.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "reports/model/ReportTestSupport.h"

namespace {

using reporttest::ReportFixtureTest;

// The helpers read through document_, so a test has to call Open before using them.
class ReportFixtureProjectTest : public ReportFixtureTest {
protected:
    // First names in the order the people were stored (record ids).
    std::vector<std::string> People() {
        // RecordAt follows the order of the table, which need not be that of the ids. The map
        // sorts by id, so the result does not depend on how the table is sorted.
        std::map<uint32_t, std::string> byId;
        std::string name;
        for (uint32_t i = 1; i <= document_->Users().Count(); ++i) {
            auto* person = static_cast<CUserRecord*>(document_->Users().RecordAt(i));
            person->GetFirstName(name);
            byId[person->Id()] = name;
        }
        std::vector<std::string> names;
        for (const auto& [id, first] : byId) names.push_back(first);
        return names;
    }
    std::vector<std::string> Items(const char (&code)[5]) {
        std::vector<std::string> names;
        CListItemTable* list = document_->GetPickList(FourCharCode(code));
        // A missing pick list ends the loop at once and gives an empty vector, which then fails
        // the comparison in the test instead of crashing it.
        for (uint32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
            names.push_back(static_cast<CListItem*>(list->RecordAt(i))->Name());
        }
        return names;
    }
    // The result of the search is dereferenced without a test, so the id must belong to a stored
    // defect.
    CDefectRecord& Defect(uint32_t id) {
        return *static_cast<CDefectRecord*>(document_->Defects().FindById(id));
    }
};

// Checks the ids before it follows them. Defect 2 is the one without a priority (0) and was found
// by Cy, the customer.
TEST_F(ReportFixtureProjectTest, UnsecuredHoldsThePeopleListsAndDefects) {
    Open(false);
    EXPECT_EQ(People(), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
    EXPECT_TRUE(static_cast<CUserRecord*>(document_->Users().FindById(ids_.cy))->IsCustomer());
    EXPECT_FALSE(static_cast<CUserRecord*>(document_->Users().FindById(ids_.bob))->IsCustomer());
    EXPECT_EQ(Items("type"), (std::vector<std::string>{"Bug", "Feature"}));
    EXPECT_EQ(Items("prio"), (std::vector<std::string>{"High", "Low"}));

    // These have to be assertions that stop the test, because the lines below pass the ids to
    // Defect.
    ASSERT_NE(ids_.d1, 0u);
    ASSERT_NE(ids_.d2, 0u);
    ASSERT_NE(ids_.d3, 0u);
    EXPECT_EQ(Defect(ids_.d1).GetDateFound(), reportfixture::Day(1));
    EXPECT_EQ(Defect(ids_.d1).GetType(), ids_.bug);
    EXPECT_EQ(Defect(ids_.d1).GetPriority(), ids_.high);
    EXPECT_EQ(Defect(ids_.d1).GetEventCount(), 3);
    EXPECT_EQ(Defect(ids_.d2).GetFoundById(), ids_.cy);
    EXPECT_EQ(Defect(ids_.d2).GetPriority(), 0u);
    EXPECT_EQ(Defect(ids_.d3).GetEventCount(), 3);
    EXPECT_EQ(Defect(ids_.d3).GetLastEventDate(), reportfixture::Day(7));
}

// Each link is checked from its own side: the group holds the restriction, and the user points to
// the group. Cy is limited to his own defects, Bob by a filter.
TEST_F(ReportFixtureProjectTest, TheGroupsRestrictCyAndBob) {
    Open(false);
    auto* own = static_cast<CUserGroupRecord*>(document_->UserGroups().FindById(ids_.ownGroup));
    auto* bugs = static_cast<CUserGroupRecord*>(document_->UserGroups().FindById(ids_.bugsGroup));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(bugs, nullptr);
    EXPECT_TRUE(own->IsLimitedToOwnDefects());
    EXPECT_EQ(bugs->GetFilterId(), ids_.bugsFilter);
    EXPECT_EQ(static_cast<CUserRecord*>(document_->Users().FindById(ids_.cy))->GetGroupId(),
              ids_.ownGroup);
    EXPECT_EQ(static_cast<CUserRecord*>(document_->Users().FindById(ids_.bob))->GetGroupId(),
              ids_.bugsGroup);
}

// In a secured project the administrator is stored before the others, so all ids move up by one
// place. The login is Ann, who belongs to the administrators' group.
TEST_F(ReportFixtureProjectTest, SecuredPutsTheAdministratorFirstAndAnnLogsIn) {
    Open(true);
    EXPECT_EQ(People(), (std::vector<std::string>{"Project Admin", "Ann", "Bob", "Cy"}));
    EXPECT_EQ(document_->GetCurrentUserId(), ids_.ann);
    EXPECT_EQ(static_cast<CUserRecord*>(document_->Users().FindById(ids_.ann))->GetGroupId(),
              document_->FindRecordIdByName(FourCharCode("ugrp"), "Administration"));
}

}  // namespace
