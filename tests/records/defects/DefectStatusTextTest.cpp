#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <memory>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/store/FileFormat.h"
#include "fakes/FakeDBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"
#include "records/project/UserRecord.h"

namespace {

// A project whose user 5 is Ann Lee, shown last name first elsewhere: the status line still
// names her first name first.
class DefectStatusTextTest : public testing::Test {
protected:
    DefectStatusTextTest() {
        document.AddTable(users);
        document.nameOrder = 1;
        auto* ann = new CUserRecord(&document);
        ann->SetFirstName("Ann");
        ann->SetLastName("Lee");
        ann->SetId(5);
        users.InsertSorted(ann);
    }

    std::string Status(int16_t state, uint32_t assigned) {
        std::string text = "stale";
        GetDefectStatusText(&document, state, assigned, text);
        return text;
    }

    fakes::FakeDBDoc document;
    CRecordTable users{FourCharCode("user"), &document};
};

TEST_F(DefectStatusTextTest, StateThenAssigneeOrNotAssigned) {
    struct Case {
        int16_t state;
        uint32_t assigned;
        const char* text;
    } cases[] = {
        {1, 0, "Open, not assigned"},
        {2, 5, "Fixed, assigned to Ann Lee"},
        {3, 0, "Failed verification, not assigned"},
        {4, 0, "Passed verification, closed"},
        {5, 0, "Closed"},
        {6, 5, "Re-opened, assigned to Ann Lee"},
        {2, 9, "Fixed, assigned to Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Status(c.state, c.assigned), c.text) << c.state << " " << c.assigned;
    }
}

// The defect list's status column and the web's status reply and page read the defect's own
// text; the defect window's status line is built from the state and assignee it shows. For every
// state with nobody, Ann or a user who is gone assigned they are one text, the assignee named
// in the project's order by the defect and first name first by the window.
TEST_F(DefectStatusTextTest, TheDefectAndItsWindowGiveOneStatusText) {
    const uint32_t day1 = DateToSeconds(2001, 3, 1, 0, 0, 0);
    const uint32_t day2 = DateToSeconds(2001, 3, 2, 0, 0, 0);
    struct Case {
        DefectState state;
        uint32_t assigned;
        const char* window;
        const char* lastNameFirst;  // the defect's, where the project shows names so
    } cases[] = {
        {kStateOpen, 0, "Open, not assigned", nullptr},
        {kStateOpen, 5, "Open, assigned to Ann Lee", "Open, assigned to Lee, Ann"},
        {kStateOpen, 9, "Open, assigned to Unknown", nullptr},
        {kStateFixed, 0, "Fixed, not assigned", nullptr},
        {kStateFixed, 5, "Fixed, assigned to Ann Lee", "Fixed, assigned to Lee, Ann"},
        {kStateFixed, 9, "Fixed, assigned to Unknown", nullptr},
        {kStateFailedVerification, 0, "Failed verification, not assigned", nullptr},
        {kStateFailedVerification, 5, "Failed verification, assigned to Ann Lee",
         "Failed verification, assigned to Lee, Ann"},
        {kStateFailedVerification, 9, "Failed verification, assigned to Unknown", nullptr},
        {kStatePassedVerification, 0, "Passed verification, closed", nullptr},
        {kStatePassedVerification, 5, "Passed verification, closed, assigned to Ann Lee",
         "Passed verification, closed, assigned to Lee, Ann"},
        {kStatePassedVerification, 9, "Passed verification, closed, assigned to Unknown", nullptr},
        {kStateClosed, 0, "Closed", nullptr},
        {kStateClosed, 5, "Closed, assigned to Ann Lee", "Closed, assigned to Lee, Ann"},
        {kStateClosed, 9, "Closed, assigned to Unknown", nullptr},
        {kStateReopened, 0, "Re-opened, not assigned", nullptr},
        {kStateReopened, 5, "Re-opened, assigned to Ann Lee", "Re-opened, assigned to Lee, Ann"},
        {kStateReopened, 9, "Re-opened, assigned to Unknown", nullptr},
    };
    for (const int16_t order : {int16_t{0}, int16_t{1}}) {
        document.nameOrder = order;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", state " << c.state
                                            << ", assigned " << c.assigned);
            // The state's event on day 1, an assignment after it: the events that set a state
            // but Open clear the assignee.
            CDefectRecord defect(&document);
            switch (c.state) {
                case kStateOpen: break;
                case kStateFixed:
                    defect.AddEvent(std::make_unique<CFixEvent>(5, day1, "", 1.0, 0, 0, 0, ""));
                    break;
                case kStateFailedVerification:
                    defect.AddEvent(std::make_unique<CVerifyEvent>(5, day1, "", kVerifyFailed));
                    break;
                case kStatePassedVerification:
                    defect.AddEvent(std::make_unique<CVerifyEvent>(5, day1, "", kVerifyPassed));
                    break;
                case kStateClosed: defect.AddEvent(std::make_unique<CCloseEvent>(5, day1, "", 0)); break;
                case kStateReopened: defect.AddEvent(std::make_unique<CReopenEvent>(5, day1)); break;
            }
            if (c.assigned != 0) defect.AddEvent(std::make_unique<CAssignEvent>(c.assigned, day2));
            ASSERT_EQ(defect.GetState(), c.state);
            ASSERT_EQ(defect.GetWorkflow().assignedTo, c.assigned);

            std::string own;
            defect.GetStatusText(own);
            const std::string window = Status(defect.GetState(), defect.GetWorkflow().assignedTo);
            EXPECT_EQ(window, c.window);
            EXPECT_EQ(own, order == 1 && c.lastNameFirst != nullptr ? c.lastNameFirst : c.window);
        }
    }
}

TEST_F(DefectStatusTextTest, WithoutADocumentTheLineIsEmpty) {
    std::string text = "stale";
    GetDefectStatusText(nullptr, 2, 5, text);
    EXPECT_EQ(text, "");
}

}  // namespace
