// The customer window over a copy of the demo project: what it stores, the history it lists for
// the looking user and what a double-click on it opens.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PeopleWindowsFixture.h"

namespace {

// Each test arranges records in the fixture's document, opens a customer window on a person from
// it, acts on the form and compares the result with the stored data or the frames now open. Where
// the outcome depends on who is looking, a second document is opened on the same project file
// under another login, so changes to groups and defects must be written before that login. Windows
// are cancelled and settled before such a document is closed, because they work on its records.
class CustomerWindowTest : public PeopleWindowsFixture {};

TEST_F(CustomerWindowTest, AThirtyTwoCharacterFirstNameSurvivesOK) {
    CUserRecord* carla = Named("Carla", "Reyes");
    ASSERT_NE(carla, nullptr);
    CCustomerForm* form = OpenCustomer(RecordWindowMode::kEdit, {carla});
    ASSERT_NE(form, nullptr);
    const std::string name(32, 'c');
    Type(form->Edit(CPersonForm::kIdFirstName), name);
    form->OnOK();
    Settle();
    std::string stored;
    StoredPerson(carla->Id())->GetFirstName(stored);
    EXPECT_EQ(stored, name);
    EXPECT_TRUE(StoredPerson(carla->Id())->IsCustomer());
}

// A defect found first by finder whose second report names the customer.
CDefectRecord* AddReportedDefect(CDBDoc& document, const char* summary, uint32_t finder,
                                 uint32_t customer) {
    auto defect = std::make_unique<CDefectRecord>(&document);
    defect->SetSummary(summary);
    // The finder's entry goes in first and the customer's second, so the customer is attached to
    // the defect without being its first reporter.
    for (uint32_t reporter : {finder, customer}) {
        auto entry = std::make_unique<CReportedByEntry>(&document);
        entry->SetReporter(reporter);
        EXPECT_TRUE(defect->AddReportedByEntry(std::move(entry)));
    }
    defect->UpdateFoundBySummary();
    // The pointer stays owned here until the table has taken the record; release() below then
    // gives it up so that the caller's pointer remains valid. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    EXPECT_EQ(document.Defects().AddRecord(defect.get()), dbNoError);
    return defect.release();
}

TEST_F(CustomerWindowTest, HistoryListsWhatNamesTheCustomerAndTheViewerMaySee) {
    // bob's station: his group sees only the defects he found.
    CUserGroupRecord* developers = Developers();
    developers->SetLimitedToOwnDefects(true);
    ASSERT_EQ(Doc().UserGroups().UpdateRecord(developers), dbNoError);
    const uint32_t alice = Doc().Users().FindByLoginName("alice")->Id();
    const uint32_t bob = Doc().Users().FindByLoginName("bob")->Id();
    const uint32_t carla = Named("Carla", "Reyes")->Id();
    // Each of the other two defects fails one condition: "Alice's" was found by alice, which bob's
    // group may not see, and "Gone" is found by bob but deleted. Only "Seen" passes both, hence
    // the single row expected.
    AddReportedDefect(Doc(), "Seen", bob, carla);
    AddReportedDefect(Doc(), "Alice's", alice, carla);
    CDefectRecord* gone = AddReportedDefect(Doc(), "Gone", bob, carla);
    gone->SetDeleted(true);
    ASSERT_EQ(Doc().Defects().UpdateRecord(gone), dbNoError);

    CDBDoc bobDocument(demo_.Clock());
    ASSERT_TRUE(bobDocument.OpenProject(demo_.Path(), "bob", "bob"));
    // The person is looked up again by id in bob's document, since the window must get records of
    // the document it is opened on, not those of the test's own station.
    auto* customer = static_cast<CUserRecord*>(bobDocument.Users().FindById(carla));
    RecordWindowRequest request{RecordWindowKind::kCustomer, &bobDocument, RecordWindowMode::kView,
                                {customer}, 1, 1};
    ASSERT_TRUE(windows_.OpenRecordWindow(request));
    CCustomerForm& form = LastFrame<CCustomerFrame>()->CustomerForm();
    CCustomerHistoryTable* history = form.History();
    ASSERT_EQ(history->GetItemCount(), 1);
    EXPECT_EQ(history->GetDefect(0)->GetSummary(), "Seen");
    EXPECT_EQ(history->CellText(0, 2), "Seen");
    form.SelectTab(6);
    Grab(LastFrame<CCustomerFrame>(), "customer-history-listed");
    form.OnCancel();
    Settle();
    bobDocument.Close();
}

TEST_F(CustomerWindowTest, ADoubleClickOpensTheDefectOnlyWithTheRightToViewOrEditIt) {
    const uint32_t alice = Doc().Users().FindByLoginName("alice")->Id();
    const uint32_t carla = Named("Carla", "Reyes")->Id();
    AddReportedDefect(Doc(), "Seen", alice, carla);
    WithholdFromDevelopers({kRightViewDefects, kRightEditDefects});
    struct Case {
        const char* login;
        bool opens;
    } cases[] = {{"bob", false}, {"demo", true}};
    // bob, who lacks both rights, expects no defect window, while demo is unaffected by the change
    // to the Developers group.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        // demo is the test's own station; bob gets one of his own.
        std::unique_ptr<CDBDoc> own;
        CDBDoc* station = &Doc();
        if (std::string(c.login) != "demo") {
            own = std::make_unique<CDBDoc>(demo_.Clock());
            ASSERT_TRUE(own->OpenProject(demo_.Path(), c.login, c.login));
            station = own.get();
        }
        auto* customer = static_cast<CUserRecord*>(station->Users().FindById(carla));
        RecordWindowRequest request{RecordWindowKind::kCustomer, station, RecordWindowMode::kView,
                                    {customer}, 1, 1};
        ASSERT_TRUE(windows_.OpenRecordWindow(request));
        CCustomerForm& form = LastFrame<CCustomerFrame>()->CustomerForm();
        ASSERT_GE(form.History()->GetItemCount(), 1);
        // Without a selection nothing opens either.
        form.OpenHistoryDefect();
        EXPECT_EQ(LastFrame<CDefectFrame>(), nullptr);
        form.History()->setCurrentItem(form.History()->topLevelItem(0));
        form.OpenHistoryDefect();
        CDefectFrame* opened = LastFrame<CDefectFrame>();
        EXPECT_EQ(opened != nullptr, c.opens);
        if (opened != nullptr) {
            // The defect opens for editing even though the customer window itself was opened for
            // viewing.
            EXPECT_EQ(opened->DefectForm().Mode(), CRecordForm::kModeEdit);
            opened->DefectForm().OnCancel();
        }
        form.OnCancel();
        // Runs the pending deletions of both windows before bob's document closes underneath them.
        Settle();
        if (own != nullptr) own->Close();
    }
}

}  // namespace
