#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/RecordTable.h"
#include "core/store/FileFormat.h"
#include "fakes/FakeDBDoc.h"
#include "records/defects/DefectEventList.h"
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

TEST_F(DefectStatusTextTest, WithoutADocumentTheLineIsEmpty) {
    std::string text = "stale";
    GetDefectStatusText(nullptr, 2, 5, text);
    EXPECT_EQ(text, "");
}

}  // namespace
