// The document's lookups by table code and name, the attachment folder, report fonts, the viewer's
// rights and the project information dialog, on a real project file.
#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "fakes/FakeServices.h"
#include "platform/File.h"
#include "records/defects/ListItem.h"
#include "records/defects/ProjectInfo.h"
#include "records/project/AccessControl.h"
#include "records/project/UserTable.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t kMisc = FourCharCode("misc");
constexpr uint32_t kProducts = FourCharCode("prod");

class DocLookupTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the document
    // without checking that the project was created.
    void SetUp() override { ASSERT_TRUE(document.CreateProject(path, 1)); }

    uint32_t StoredCount(uint32_t code) {
        uint32_t count = 0;
        EXPECT_EQ(document.GetRecordStore()->GetRecordCount(code, count), dbNoError);
        return count;
    }
    // The project information as stored in the file.
    std::unique_ptr<CProjectInfo> StoredInfo() {
        // Reads record 2 of the 'misc' table straight from the store and parses it into a fresh
        // object, so a value that was changed in memory but not written does not pass for a stored
        // one.
        std::vector<uint8_t> body;
        EXPECT_EQ(document.GetRecordStore()->ReadRecord(kMisc, 2, body), dbNoError);
        auto info = std::make_unique<CProjectInfo>(nullptr);
        CMemoryFile file(body.data(), body.size());
        info->ReadStream(file);
        return info;
    }

    // Declaration order matters: path is built from dir, and destruction runs backwards, so the
    // document goes while the services and the folder still exist.
    TempDir dir;
    std::string path = dir.File("Demo.knr");
    fakes::FakeServices services;
    CPreferences preferences;
    CDBDoc document;
    IDBDoc& seam = document;
};

TEST_F(DocLookupTest, TablesByCodeAndCustomersAreNoTable) {
    EXPECT_EQ(seam.GetTable(FourCharCode("cust")), nullptr);
    // The store does hold 'misc' records, as StoredInfo reads one, yet no table object stands for
    // them.
    EXPECT_EQ(seam.GetTable(FourCharCode("misc")), nullptr);
    EXPECT_EQ(seam.GetTable(FourCharCode("user")), &document.Users());
    EXPECT_EQ(seam.GetTable(kProducts), document.GetPickList(kProducts));
    for (uint32_t code : CDBDoc::kPickListCodes) {
        ASSERT_NE(seam.GetTable(code), nullptr);
        EXPECT_EQ(seam.GetTable(code)->TableCode(), code);
    }
    EXPECT_EQ(seam.Document(), &document);
}

TEST_F(DocLookupTest, AddListItemAppendsInOrderAndRefusesWhatIsNoPickList) {
    // A new project need not start with an empty product list, so the expected order and count are
    // taken relative to this number: with one product stored, the new item gets order 2.
    const uint32_t before = StoredCount(kProducts);
    const uint32_t id = seam.AddListItem(kProducts, "Server");
    ASSERT_NE(id, 0u);
    auto* item = static_cast<CListItem*>(seam.FindRecord(kProducts, id));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Name(), "Server");
    EXPECT_EQ(item->GetOrder(), int32_t(before) + 1);
    EXPECT_EQ(StoredCount(kProducts), before + 1);

    // An unknown code and a code that is no pick list both give id 0. For 'stat' the stored count
    // is read as well, to show that the refusal came before any write.
    EXPECT_EQ(seam.AddListItem(FourCharCode("xxxx"), "Nothing"), 0u);
    EXPECT_EQ(seam.AddListItem(FourCharCode("stat"), "Half-fixed"), 0u);
    EXPECT_EQ(StoredCount(FourCharCode("stat")), 0u);
}

TEST_F(DocLookupTest, FindByNameTakesTheLaterOfTwoAndIgnoresCase) {
    const uint32_t first = seam.AddListItem(kProducts, "Client");
    const uint32_t second = seam.AddListItem(kProducts, "client");
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // Both names match once case is ignored, so the answer shows which one wins. A search that
    // stopped at the earliest item would return first.
    EXPECT_EQ(document.FindRecordIdByName(kProducts, "CLIENT"), second);
    EXPECT_EQ(document.FindRecordIdByName(kProducts, "Missing"), 0u);
    EXPECT_EQ(document.FindRecordByName(FourCharCode("xxxx"), "Client"), nullptr);
    EXPECT_EQ(document.FindRecordByName(FourCharCode("comp"), "Client"), nullptr);
}

TEST_F(DocLookupTest, RecordNamesShowNotSetForAMissingRecord) {
    // The old text shows that the output string is overwritten when there is no record, not left
    // as it was.
    std::string name = "left over";
    seam.GetRecordName(kProducts, 999, name);
    EXPECT_EQ(name, "<not set>");
    seam.GetRecordName(FourCharCode("xxxx"), 1, name);
    EXPECT_EQ(name, "<not set>");
    // A new project has a product named after its file. Were it missing, the lookup would give id
    // 0 and the name would not match.
    seam.GetRecordName(kProducts, document.FindRecordIdByName(kProducts, "Demo.knr"), name);
    EXPECT_EQ(name, "Demo.knr");
}

TEST_F(DocLookupTest, TheAttachmentFolderStaysInsideTheProjectsFolder) {
    EXPECT_EQ(document.GetAttachmentFolder(), "");  // no name set yet
    ASSERT_TRUE(document.SetAttachmentFolderName("Files"));
    // The folder is given as a resolved path with a trailing slash, so the expected value has to
    // go through RealPath too.
    EXPECT_EQ(document.GetAttachmentFolder(), platform::RealPath(dir.Path()) + "/Files/");

    // Empty, dot names, either kind of separator and an absolute path are refused, and a refusal
    // leaves the earlier name in place.
    for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b", "/etc"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(document.SetAttachmentFolderName(name));
        EXPECT_EQ(document.GetAttachmentFolderName(), "Files");
    }
    // A name that came from the file the way it was stored is refused where it is used.
    document.ProjectInfo().SetAttachmentsFolder("..");
    EXPECT_EQ(document.GetAttachmentFolder(), "");

    // Too long a name is accepted but cut: 80 characters go in and 63 are kept.
    ASSERT_TRUE(document.SetAttachmentFolderName(std::string(80, 'f')));
    EXPECT_EQ(document.GetAttachmentFolderName(), std::string(63, 'f'));
}

TEST_F(DocLookupTest, ReportFontsByKind) {
    document.SetReportFonts({ReportFont{"List", 8}, ReportFont{"Detail", 9},
                             ReportFont{"Chart", 10}});
    struct Case {
        int16_t kind;
        ReportFont font;
    };
    // Kind 3 takes the first font set, kind 1 the second, kinds 2 and 4 the third. The values 0
    // and 5, just outside that range, give an empty name with size 10.
    const Case cases[] = {{1, {"Detail", 9}}, {2, {"Chart", 10}}, {3, {"List", 8}},
                          {4, {"Chart", 10}}, {5, {"", 10}},      {0, {"", 10}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(document.GetReportFont(c.kind), c.font);
    }
}

TEST_F(DocLookupTest, TheViewersRightsFollowTheScopeAndFallBackToTheAccessControl) {
    // The administrator holds every right.
    EXPECT_TRUE(seam.ViewerHasRight(kRightDeleteDefects));
    {
        // The scope object puts its own test of rights in force for as long as it lives, so the
        // braces around it decide which answer each expectation gets.
        CViewerScope viewer(seam, [](int16_t right) { return right == kRightViewDefects; });
        EXPECT_FALSE(seam.ViewerHasRight(kRightDeleteDefects));
        EXPECT_TRUE(seam.ViewerHasRight(kRightViewDefects));
        {
            CViewerScope nobody(seam, [](int16_t) { return false; });
            EXPECT_FALSE(seam.ViewerHasRight(kRightViewDefects));
        }
        // The inner scope has ended, and the outer one's answer is back instead of the access
        // control's.
        EXPECT_TRUE(seam.ViewerHasRight(kRightViewDefects));
        EXPECT_FALSE(seam.ViewerHasRight(0));
        EXPECT_FALSE(seam.ViewerHasRight(68));
    }
    EXPECT_TRUE(seam.ViewerHasRight(kRightDeleteDefects));
}

TEST_F(DocLookupTest, ProjectInfoDialogStoresOnOkOnly) {
    document.ProjectInfo().SetName("Payroll");
    document.ProjectInfo().SetDescription("one\rtwo");

    ProjectInfoChoice answer;
    answer.name = "Ledger";
    answer.description = "a\r\nb";
    // One queued answer stands for one OK. The next call finds the queue empty, which counts as
    // Cancel.
    services.recordWindows.projectInfoAnswers.Push(answer);
    ASSERT_TRUE(document.EditProjectInfo());

    ASSERT_EQ(services.recordWindows.projectInfoShown.size(), 1u);
    const ProjectInfoChoice& shown = services.recordWindows.projectInfoShown[0];
    EXPECT_EQ(shown.name, "Payroll");
    // The description is held with a bare CR, shown with CR LF, and turned back to a bare CR when
    // stored.
    EXPECT_EQ(shown.description, "one\r\ntwo");
    EXPECT_EQ(shown.location, document.GetPathName());
    EXPECT_EQ(shown.security, "Multi-user");
    EXPECT_EQ(shown.size.back(), 'K');
    EXPECT_NE(shown.efficiency.find("% ("), std::string::npos);

    std::unique_ptr<CProjectInfo> stored = StoredInfo();
    std::string name;
    stored->GetName(name);
    EXPECT_EQ(name, "Ledger");
    EXPECT_EQ(stored->Description(), "a\rb");

    // Cancel, and no dialog service at all, store nothing.
    EXPECT_FALSE(document.EditProjectInfo());
    Services().recordWindows = nullptr;
    EXPECT_FALSE(document.EditProjectInfo());
    StoredInfo()->GetName(name);
    EXPECT_EQ(name, "Ledger");
}

}  // namespace
