// Report files of the stand-alone reporter: reading them as hostile input, importing one as a
// defect with its customer, pick-list values and attachment, and the folder scan.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "exchange/import/FennickReport.h"
#include "platform/File.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "tools/demo/FennickFileWriter.h"

namespace {

using platform::PromptAnswer;

// Checks reading a report file, importing one into a project and scanning a folder of them. Tests
// build the bytes with FennickFileWriter, save them in a temporary folder, pass the path to
// ReadFennickFile, ImportFennickReport or ImportFennickFolder, then look at the project's tables,
// the file's first four bytes and the prompts shown. The fixture shares one project and one prompt
// script between the steps of a test, so an answer must be queued with Expect before the call that
// asks. The scan tests reuse that fixture with a source folder, and recognise the question about a
// corrupt file by this prefix.
constexpr const char* kCorruptStart = "Fennick file ";

// Customers are looked up by name, so every import of this person into one project leads to the
// same customer record: importing twice still leaves a single "Ann".
FennickSamplePerson Ann() {
    FennickSamplePerson person;
    person.firstName = "Ann";
    person.lastName = "Lee";
    person.email = "ann@example.org";
    return person;
}

// Fills steps and component, the two fields that come back empty from a version 1 section, so one
// sample serves both versions. The description holds "\r\n" on purpose, to show what the import
// makes of a line end.
FennickSampleBug CrashBug(uint16_t version = 3) {
    FennickSampleBug bug;
    bug.version = version;
    bug.summary = "Crash on save";
    bug.type = "Crash";
    bug.severity = "Serious";
    bug.product = "Cargo Desk";
    bug.component = "Editor";
    bug.reproduced = "Always";
    bug.description = "It crashes.\r\nEvery time.";
    bug.steps = "Save.";
    return bug;
}

// Gives each test a new project in a temporary folder, with a scripted service in place to answer
// the prompts. A fatal failure in SetUp keeps the test body from running, so the bodies can rely
// on the project and its folders.
class FennickFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(document_.CreateProject(dir_.File("Reports.knr"), 0));
        ASSERT_TRUE(document_.SetAttachmentFolderName("Files"));
        // SetAttachmentFolderName is given just a name; the folder is made here, beside the
        // project, and the attachment test later reads the stored file from this path.
        ASSERT_EQ(::mkdir(dir_.File("Files").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir_.File("in").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir_.File("out").c_str(), 0700), 0);
    }

    // Saving twice under the default name replaces the file, so a loop hands the import the same
    // path with new contents. The check is an EXPECT because a fatal ASSERT can't be used in a
    // function that returns a value.
    std::string Save(const FennickFileWriter& writer, const std::string& name = "report.fnk") {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(writer.Save(path));
        return path;
    }

    // Record positions count from 1, so the position of the newest defect equals Count(). An empty
    // table gives nullptr; tests that use the result unchecked must first have asserted an import
    // that succeeded.
    CDefectRecord* LastDefect() {
        CDefectTable& defects = document_.Defects();
        return defects.Count() == 0 ? nullptr : static_cast<CDefectRecord*>(defects.RecordAt(defects.Count()));
    }

    // Compares the spelling exactly, unlike the import's own search: a customer stored as "alice"
    // would not be counted for "Alice". Positions run from 1 to Count() inclusive.
    uint32_t CountUsersNamed(const std::string& first) {
        uint32_t count = 0;
        std::string text;
        for (uint32_t i = 1; i <= document_.Users().Count(); ++i) {
            static_cast<CUserRecord*>(document_.Users().RecordAt(i))->GetFirstName(text);
            if (text == first) ++count;
        }
        return count;
    }

    // Declared first and so destroyed last: the document that has its project file in this folder
    // is gone before the folder is.
    TempDir dir_;
    CDBDoc document_;
    ScriptedPromptService prompts_;
    // Must stay below prompts_: it is built from that object, and members are destroyed in reverse
    // order, so the installation ends while the service still exists.
    ScopedPromptService installed_{prompts_};
};

// Both versions go through the same project, one after the other, and are checked twice: in the
// FennickReport that was read, and in the defect that was imported.
TEST_F(FennickFileTest, ABugSectionOfVersion1LeavesStepsAndComponentEmpty) {
    for (uint16_t version : {uint16_t(1), uint16_t(3)}) {
        SCOPED_TRACE(version);
        const std::string path = Save(FennickFileWriter().Person(Ann()).Bug(CrashBug(version)).End());
        FennickReport report;
        ASSERT_TRUE(ReadFennickFile(path, report));
        EXPECT_EQ(report.bug.summary, "Crash on save");
        EXPECT_EQ(report.bug.steps, version == 1 ? "" : "Save.");
        EXPECT_EQ(report.bug.component, version == 1 ? "" : "Editor");
        ASSERT_TRUE(ImportFennickReport(document_, path, true, nullptr));
        std::string component;
        LastDefect()->GetComponentName(component);
        // A defect without a component doesn't answer an empty name: GetComponentName gives "<not
        // set>", although the report's own field was the empty string.
        EXPECT_EQ(component, version == 1 ? "<not set>" : "Editor");
    }
}

// Follows one complete report into the records it creates: the defect, the customer it was found
// by, the first reported-by entry and the pick-list values, which are read back by name.
TEST_F(FennickFileTest, AnImportMakesTheDefectWithItsCustomerAndFields) {
    const std::string path = Save(FennickFileWriter().Person(Ann()).Bug(CrashBug()).End());
    ASSERT_TRUE(ImportFennickReport(document_, path, true, nullptr));
    CDefectRecord* defect = LastDefect();
    ASSERT_NE(defect, nullptr);
    EXPECT_EQ(defect->GetSummary(), "Crash on save");
    EXPECT_TRUE(defect->IsNew());
    EXPECT_GT(defect->GetNumber(), 0);
    EXPECT_FALSE(defect->GetReference().empty());
    CUserRecord* customer = defect->GetFoundByRecord();
    ASSERT_NE(customer, nullptr);
    std::string text;
    customer->GetEmailAddress(text);
    EXPECT_EQ(text, "ann@example.org");
    EXPECT_TRUE(customer->IsCustomer());
    CReportedByEntry* entry = defect->GetReportedByEntry(1);
    ASSERT_NE(entry, nullptr);
    // The import turns "\r\n" into a bare "\r", the line end used in stored texts, so the stored
    // description is one byte shorter than the one in the file.
    EXPECT_STREQ(entry->GetDescription().GetText(), "It crashes.\rEvery time.");
    defect->GetTypeName(text);
    EXPECT_EQ(text, "Crash");
    defect->GetReproducedName(text);
    EXPECT_EQ(text, "Always");
}

// Imports the same type in two spellings. The first has to add a pick-list value, the second has
// to find it again.
TEST_F(FennickFileTest, AnUnknownTypeIsAppendedAndReusedInAnyCase) {
    CListItemTable* types = document_.GetPickList(FourCharCode("type"));
    // Taken before the first import because the new project's list may already hold values; the
    // test pins the growth, not the size.
    const uint32_t before = types->Count();
    FennickSampleBug bug = CrashBug();
    bug.type = "Zebra Stripes";
    ASSERT_TRUE(ImportFennickReport(document_, Save(FennickFileWriter().Person(Ann()).Bug(bug).End()), true, nullptr));
    const uint32_t first = LastDefect()->GetType();
    EXPECT_EQ(types->Count(), before + 1);
    // Differs from the stored "Zebra Stripes" in case alone. A search that respected case would
    // append a second value, and the count would reach before + 2.
    bug.type = "ZEBRA stripes";
    ASSERT_TRUE(ImportFennickReport(document_, Save(FennickFileWriter().Person(Ann()).Bug(bug).End()), true, nullptr));
    EXPECT_EQ(LastDefect()->GetType(), first);
    EXPECT_EQ(types->Count(), before + 1);
}

// Both reports carry the same e-mail address and no name, and still give two customers: an address
// alone doesn't identify the reporter of a report file. The named reporter in the second half is
// the contrast.
TEST_F(FennickFileTest, AReportWithoutANameMakesANewUnknownCustomerEachTime) {
    FennickSamplePerson nobody;
    nobody.email = "x@example.org";
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(ImportFennickReport(document_, Save(FennickFileWriter().Person(nobody).Bug(CrashBug()).End()), true,
                                        nullptr));
    }
    EXPECT_EQ(CountUsersNamed("Unknown"), 2u);
    // A named reporter is found again.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(ImportFennickReport(document_, Save(FennickFileWriter().Person(Ann()).Bug(CrashBug()).End()), true,
                                        nullptr));
    }
    EXPECT_EQ(CountUsersNamed("Ann"), 1u);
}

// So it does beside an "Unknown" customer of that address a user made and no defect names yet.
TEST_F(FennickFileTest, AReportWithoutANameLeavesAnUnknownCustomerAUserKeptAlone) {
    auto* kept = static_cast<CUserRecord*>(document_.Users().CreateRecord());
    kept->SetFirstName("Unknown");
    kept->SetEmailAddress("x@example.org");
    kept->SetCompany("Walk-in caller");
    kept->SetCustomer(true);
    ASSERT_EQ(document_.Users().AddRecord(kept), dbNoError);
    FennickSamplePerson nobody;
    nobody.email = "x@example.org";
    ASSERT_TRUE(ImportFennickReport(document_, Save(FennickFileWriter().Person(nobody).Bug(CrashBug()).End()), true,
                                    nullptr));
    // The two are the record kept above and the one the import made. A count of 1 would mean the
    // report had been filed under the user's own record.
    EXPECT_EQ(CountUsersNamed("Unknown"), 2u);
    EXPECT_NE(LastDefect()->GetFoundByRecord(), kept);
}

// Takes one damaged file through both answers. The file is the same each time, so the difference
// in the result comes from the answer alone.
TEST_F(FennickFileTest, ACorruptFileIsImportedOnlyOnYes) {
    const std::string path = Save(FennickFileWriter().Person(Ann()).Bug(CrashBug()));  // no "****"
    // Two answers are needed for one refused import: No for the question, then Ok for the alert
    // that the report could not be loaded.
    prompts_.Expect(PromptAnswer::No).Expect(PromptAnswer::Ok);
    EXPECT_FALSE(ImportFennickReport(document_, path, true, nullptr));
    ASSERT_EQ(prompts_.Shown().size(), 2u);
    EXPECT_EQ(prompts_.Shown()[0].text, "Fennick file " + path + " is corrupt. Import it it anyway?");
    EXPECT_EQ(prompts_.Shown()[1].text, "Could not load bug report.");
    EXPECT_EQ(document_.Defects().Count(), 0u);

    // The refusal isn't remembered when a file is imported directly, so the question comes again.
    // With Yes, the sections read before the missing end mark are used.
    prompts_.Expect(PromptAnswer::Yes);
    EXPECT_TRUE(ImportFennickReport(document_, path, true, nullptr));
    EXPECT_EQ(LastDefect()->GetSummary(), "Crash on save");
}

// Feeds the reader lengths, tags and versions that don't match the data. An overlong name is cut,
// damage inside a report leads to the question, and a wrong file type or file version is refused
// without one.
TEST_F(FennickFileTest, HostileLengths) {
    // A 70-byte first name is cut to 63 and the field after it still reads right.
    FennickSamplePerson longName = Ann();
    longName.firstName = std::string(70, 'f');
    FennickReport report;
    ASSERT_TRUE(ReadFennickFile(Save(FennickFileWriter().Person(longName).Bug(CrashBug()).End()), report));
    EXPECT_EQ(report.person.firstName, std::string(63, 'f'));
    EXPECT_EQ(report.person.lastName, "Lee");
    EXPECT_EQ(report.person.email, "ann@example.org");

    struct Case {
        const char* what;
        FennickFileWriter writer;
    };
    std::vector<Case> cases;
    // The attachment claims 0x7FFFFFFF bytes while three follow, so the length has to be compared
    // with what is left in the file before it is used.
    cases.push_back({"ainf length past the end",
                     FennickFileWriter().Bug(CrashBug()).Attachment("a.txt", "abc", 0x7FFFFFFF).End()});
    cases.push_back({"unknown tag", FennickFileWriter().Bug(CrashBug()).Tag("zzzz").End()});
    // Written field by field: seven P-strings, the second being the summary, then a counted
    // string. All 0x8000 bytes it promises are present, so the refusal comes from the length
    // itself, one more than a signed 16-bit number can hold, and not from missing data.
    cases.push_back({"counted string of 0x8000",
                     FennickFileWriter().Tag("binf").U16(1).PString("").PString("s").PString("").PString("")
                         .PString("").PString("").PString("").U16(0x8000).Raw(std::string(0x8000, 'd')).End()});
    // The length byte 0xff promises 255 bytes and three follow. The literal is split because "a",
    // "b" and "c" are hex digits and would otherwise be taken into the escape.
    cases.push_back({"P-string past the end", FennickFileWriter().Tag("pinf").U16(1).Raw("\xff" "abc")});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One answer is queued for each case, and PendingAnswers() must be 0 afterwards. Without
        // that check, a file refused silently would pass as well, since it returns false too.
        prompts_.Expect(PromptAnswer::No);
        EXPECT_FALSE(ReadFennickFile(Save(c.writer), report));
        EXPECT_EQ(prompts_.PendingAnswers(), 0u);
    }
    // A section of a wrong version is passed over: the next tag is read after its version word.
    const std::string skipped = Save(FennickFileWriter().Tag("pinf").U16(7).Bug(CrashBug()).End());
    ASSERT_TRUE(ReadFennickFile(skipped, report));
    EXPECT_EQ(report.bug.summary, "Crash on save");
    // Another type or version is no report, and nobody is asked.
    EXPECT_FALSE(ReadFennickFile(Save(FennickFileWriter("fnkk").Bug(CrashBug()).End()), report));
    EXPECT_FALSE(ReadFennickFile(Save(FennickFileWriter("fnck", 2).Bug(CrashBug()).End()), report));
    EXPECT_FALSE(IsFennickFile(dir_.File("missing.fnk")));
    // "FNCK" is the head of a report already imported. It still counts as a Fennick file; skipping
    // it is left to the folder scan.
    EXPECT_TRUE(IsFennickFile(Save(FennickFileWriter("FNCK").End())));
}

// Imports the same report under both storage settings, into one project. The setting decides
// whether the bytes are read back from the project's record store or from a file in "Files".
TEST_F(FennickFileTest, TheAttachmentGoesWhereTheProjectKeepsThem) {
    for (bool inDatabase : {true, false}) {
        SCOPED_TRACE(inDatabase);
        document_.SetAttachmentsInDatabase(inDatabase);
        const std::string path =
            Save(FennickFileWriter().Person(Ann()).Bug(CrashBug()).Attachment("../evil/log.txt", "log text").End());
        ASSERT_TRUE(ImportFennickReport(document_, path, true, nullptr));
        CAttachment* attachment = LastDefect()->GetReportedByEntry(1)->GetAttachment(1);
        ASSERT_NE(attachment, nullptr);
        // Each "/" of the name becomes "_", so "../evil/log.txt" turns into a single file name
        // that no longer leads out of a folder.
        EXPECT_EQ(attachment->GetName(), ".._evil_log.txt");
        if (inDatabase) {
            ASSERT_TRUE(attachment->IsStoredInProjectFile());
            std::vector<uint8_t> body;
            ASSERT_EQ(document_.GetRecordStore()->ReadRecord(kAttachmentTable, attachment->GetStorage(), body), dbNoError);
            EXPECT_EQ(std::string(body.begin(), body.end()), "log text");
        } else {
            ASSERT_TRUE(attachment->IsStoredInFolder());
            // A file in the folder gets a numbered name, eight digits and ".dat", which makes 12
            // characters. The name from the report is kept in the record and plays no part in the
            // path.
            EXPECT_EQ(attachment->GetFolderFileName().size(), 12u);
            EXPECT_EQ(ReadWholeFile(dir_.File("Files/" + attachment->GetFolderFileName())), "log text");
        }
    }
}

// The customer exists without computer data, and the report brings some. The test shows that the
// existing record is found whatever the case of the name, and that the change reaches the project
// file.
TEST_F(FennickFileTest, AnExistingCustomersComputerIsStored) {
    auto ann = std::make_unique<CUserRecord>(&document_);
    ann->SetFirstName("Ann");
    ann->SetLastName("Lee");
    ann->SetCustomer(true);
    ASSERT_EQ(document_.Users().AddRecord(ann.get()), dbNoError);
    // Once AddRecord has succeeded the table owns the record, so the pointer is released here and
    // not before: had the assertion above failed, the unique_ptr would still free it.
    const uint32_t annId = ann.release()->Id();
    FennickSampleComputer computer;
    computer.model = "ThinkCentre";
    FennickSamplePerson person = Ann();
    person.firstName = "ANN";
    ASSERT_TRUE(ImportFennickReport(document_, Save(FennickFileWriter().Person(person).Computer(computer).Bug(CrashBug()).End()),
                                    true, nullptr));
    EXPECT_EQ(LastDefect()->GetFoundById(), annId);

    // A second document reads the project file afresh. Looking at document_ would also succeed if
    // the model had been set in memory and never stored.
    CDBDoc reopened;
    ASSERT_EQ(reopened.AttachFile(document_.GetPathName()), dbNoError);
    auto* stored = static_cast<CUserRecord*>(reopened.Users().FindById(annId));
    ASSERT_NE(stored, nullptr);
    std::string model;
    stored->GetConfiguration().GetModel(model);
    EXPECT_EQ(model, "ThinkCentre");
}

// A staff record has the reporter's name but isn't a customer, so the report must neither be filed
// under it nor change it. Both the stored bytes and the record in memory are compared before and
// after.
TEST_F(FennickFileTest, AReportNamingAStaffMemberIsFiledUnderACustomerOfThatName) {
    auto alice = std::make_unique<CUserRecord>(&document_);
    alice->SetFirstName("Alice");
    alice->SetLastName("Smith");
    alice->SetLoginName("alice");
    alice->GetConfiguration().SetModel("Workstation 7");
    ASSERT_EQ(document_.Users().AddRecord(alice.get()), dbNoError);
    CUserRecord& staff = *alice.release();
    std::vector<uint8_t> storedBefore, storedAfter, heldBefore, heldAfter;
    ASSERT_EQ(document_.GetRecordStore()->ReadRecord(FourCharCode("user"), staff.Id(), storedBefore), dbNoError);
    ASSERT_TRUE(staff.SerializeToMemory(heldBefore));

    FennickSamplePerson person;
    // Only the case differs from "Alice Smith". As the search for customers ignores case, it is
    // the missing customer flag that has to rule the staff record out.
    person.firstName = "alice";
    person.lastName = "SMITH";
    person.email = "stranger@example.org";
    FennickSampleComputer computer;
    computer.model = "Planted";
    const std::string path = Save(FennickFileWriter().Person(person).Computer(computer).Bug(CrashBug()).End());
    ASSERT_TRUE(ImportFennickReport(document_, path, true, nullptr));
    CUserRecord* reporter = LastDefect()->GetFoundByRecord();
    ASSERT_NE(reporter, nullptr);
    EXPECT_NE(reporter, &staff);
    EXPECT_TRUE(reporter->IsCustomer());
    std::string text;
    reporter->GetFirstName(text);
    EXPECT_EQ(text, "alice");
    // A second report of the same name finds that customer again.
    ASSERT_TRUE(ImportFennickReport(document_, path, true, nullptr));
    // The customer made by the first import is reused, so the staff member of the same name
    // doesn't cause one more customer with every report.
    EXPECT_EQ(LastDefect()->GetFoundByRecord(), reporter);

    ASSERT_EQ(document_.GetRecordStore()->ReadRecord(FourCharCode("user"), staff.Id(), storedAfter), dbNoError);
    ASSERT_TRUE(staff.SerializeToMemory(heldAfter));
    EXPECT_EQ(storedAfter, storedBefore);
    EXPECT_EQ(heldAfter, heldBefore);
}

// ---- The folder scan ----------------------------------------------------------------------------

class FennickScanTest : public FennickFileTest {
protected:
    std::string In(const std::string& name) { return dir_.File("in/" + name); }
    // These four bytes show how far the scan got with a file: "fnck" is a report still to import,
    // "FNCK" one marked as imported.
    std::string Head(const std::string& path) { return ReadWholeFile(path).substr(0, 4); }

    // fnck, FNCK, junk and a corrupt report in the source folder.
    void FillSource() {
        // Of the four files just a.fnk can be imported without a question. The second is already
        // marked, the third is no report, and the fourth has no end mark.
        ASSERT_TRUE(FennickFileWriter().Person(Ann()).Bug(CrashBug()).End().Save(In("a.fnk")));
        ASSERT_TRUE(FennickFileWriter("FNCK").Person(Ann()).Bug(CrashBug()).End().Save(In("b.fnk")));
        WriteFileBytes(In("c.txt"), {'j', 'u', 'n', 'k'});
        ASSERT_TRUE(FennickFileWriter().Person(Ann()).Bug(CrashBug()).Save(In("d.fnk")));
    }
    int CountCorruptQuestions() {
        int count = 0;
        // rfind with position 0 can match only at the start, so it works as a prefix test, and the
        // comparison adds 1 or 0 to the count.
        for (const auto& prompt : prompts_.Shown()) count += prompt.text.rfind(kCorruptStart, 0) == 0;
        return count;
    }
};

TEST_F(FennickScanTest, OnlyNewReportsAreImportedAndACorruptOneIsAskedAboutOnce) {
    FillSource();
    prompts_.Expect(PromptAnswer::No).Expect(PromptAnswer::Ok);  // the question, "Could not load"
    // Mode 1 leaves the files where they are. The result counts imports: a.fnk gives 1, and the
    // corrupt d.fnk, answered No, adds nothing and keeps its "fnck".
    EXPECT_EQ(ImportFennickFolder(document_, dir_.File("in"), "", 1), 1);
    EXPECT_EQ(Head(In("a.fnk")), "FNCK");
    EXPECT_EQ(Head(In("d.fnk")), "fnck");
    EXPECT_EQ(document_.Defects().Count(), 1u);
    // No answer is queued for this scan. The refused file is still there unmarked, but as it
    // hasn't changed it isn't asked about again, and the count of questions stays at 1.
    EXPECT_EQ(ImportFennickFolder(document_, dir_.File("in"), "", 1), 0);
    EXPECT_EQ(CountCorruptQuestions(), 1);
    // A changed file is asked about again.
    ASSERT_TRUE(FennickFileWriter().Bug(CrashBug()).Tag("zzzz").Save(In("d.fnk")));
    prompts_.Expect(PromptAnswer::Yes);
    EXPECT_EQ(ImportFennickFolder(document_, dir_.File("in"), "", 1), 1);
    EXPECT_EQ(CountCorruptQuestions(), 2);
}

// A mark whose write answers a failure may stand in the file all the same, whole or in part (a
// disk that fails after the bytes went out): the report is imported once all told, never lost
// to a mark the next scan reads as imported, never imported twice.
TEST_F(FennickScanTest, AMarkWhoseWriteFailsImportsTheReportOnceAllTold) {
    // Ten rounds: 0 to 4 bytes of the mark get through, each once with a single failing write and
    // once with later writes to that file failing too.
    for (const size_t reached : {0u, 1u, 2u, 3u, 4u}) {
        for (const bool lasting : {false, true}) {
            SCOPED_TRACE(std::to_string(reached) + " bytes of the mark reached the file" +
                         (lasting ? ", and none of its put-back" : ""));
            // Each round has a file of its own, such as "r2l.fnk" for two bytes and a lasting
            // failure. Those of earlier rounds already start with "FNCK" and add nothing to the
            // count.
            const std::string name = "r" + std::to_string(reached) + (lasting ? "l" : "o") + ".fnk";
            ASSERT_TRUE(FennickFileWriter().Person(Ann()).Bug(CrashBug()).End().Save(In(name)));
            const uint32_t before = document_.Defects().Count();
            bool failed = false;
            platform::SetWriteHook([&](const platform::WriteHookCall& call) {
                platform::WriteHookDecision decision;
                if (call.path == In(name) && (lasting || !failed)) {
                    decision.action = platform::WriteHookDecision::FailAfterPart;
                    // Only the first failing write lets bytes through. In a lasting round the
                    // writes after it, such as the attempt to put the old head back, fail with
                    // nothing written.
                    decision.partBytes = failed ? 0 : reached;
                    failed = true;
                }
                return decision;
            });
            ImportFennickFolder(document_, dir_.File("in"), "", 1);
            // The hook is global and refers to locals of this round, so it must go before they do.
            // The second scan also needs working writes to finish the mark.
            platform::SetWriteHook(nullptr);
            ASSERT_TRUE(failed);
            ImportFennickFolder(document_, dir_.File("in"), "", 1);
            // Which of the two scans made the defect isn't fixed, and the first scan's result is
            // ignored. What counts is one more defect in total and a complete mark.
            EXPECT_EQ(document_.Defects().Count(), before + 1);
            EXPECT_EQ(Head(In(name)), "FNCK");
        }
    }
}

TEST_F(FennickScanTest, Mode3DeletesWhatWasImported) {
    ASSERT_TRUE(FennickFileWriter().Person(Ann()).Bug(CrashBug()).End().Save(In("a.fnk")));
    // Already marked, so it isn't imported by this scan. Mode 3 deletes only what it has just
    // imported, and this file must survive.
    ASSERT_TRUE(FennickFileWriter("FNCK").End().Save(In("b.fnk")));
    EXPECT_EQ(ImportFennickFolder(document_, dir_.File("in"), "", 3), 1);
    EXPECT_FALSE(platform::FileExists(In("a.fnk")));
    EXPECT_TRUE(platform::FileExists(In("b.fnk")));
}

// Mode 2 moves imported files to the destination folder. One of the two finds its name taken
// there, which must cost neither the file already present nor the report.
TEST_F(FennickScanTest, Mode2MovesWithoutReplacing) {
    ASSERT_TRUE(FennickFileWriter().Person(Ann()).Bug(CrashBug()).End().Save(In("a.fnk")));
    ASSERT_TRUE(FennickFileWriter().Person(Ann()).Bug(CrashBug()).End().Save(In("b.fnk")));
    WriteFileBytes(dir_.File("out/b.fnk"), {'m', 'i', 'n', 'e'});
    // Both reports count as imported although only a.fnk can be moved: the result counts defects
    // made, not files moved.
    EXPECT_EQ(ImportFennickFolder(document_, dir_.File("in"), dir_.File("out"), 2), 2);
    EXPECT_FALSE(platform::FileExists(In("a.fnk")));
    EXPECT_EQ(Head(dir_.File("out/a.fnk")), "FNCK");
    EXPECT_EQ(ReadWholeFile(dir_.File("out/b.fnk")), "mine");
    EXPECT_EQ(Head(In("b.fnk")), "FNCK");  // stays, marked
}

TEST_F(FennickScanTest, Mode2IntoTheSourceFolderAlertsAndLeavesTheFiles) {
    // The link leads to the source folder under another name, so comparing the two paths as text
    // would miss that they are the same. The trailing slash added below is a further variation.
    ASSERT_EQ(::symlink(dir_.File("in").c_str(), dir_.File("link").c_str()), 0);
    for (const std::string& destination : {dir_.File("in"), dir_.File("link") + "/"}) {
        SCOPED_TRACE(destination);
        // The previous round left this file marked. Saving it again restores the "fnck" head, so
        // each round has one report to import.
        ASSERT_TRUE(FennickFileWriter().Person(Ann()).Bug(CrashBug()).End().Save(In("a.fnk")));
        prompts_.Expect(PromptAnswer::Ok);
        EXPECT_EQ(ImportFennickFolder(document_, dir_.File("in"), destination, 2), 1);
        EXPECT_EQ(prompts_.Shown().back().text,
                  "The destination folder for imported files matches the source folder. They will remain in their "
                  "current folder.");
        EXPECT_EQ(Head(In("a.fnk")), "FNCK");
    }
    prompts_.Expect(PromptAnswer::Ok);
    ASSERT_TRUE(FennickFileWriter().Person(Ann()).Bug(CrashBug()).End().Save(In("b.fnk")));
    // The destination doesn't exist. The import itself still goes ahead and returns 1 for b.fnk;
    // a.fnk is marked by now and isn't counted.
    EXPECT_EQ(ImportFennickFolder(document_, dir_.File("in"), dir_.File("nowhere"), 2), 1);
    EXPECT_EQ(prompts_.Shown().back().text,
              "The destination folder for imported files is not valid. They will remain in their current folder.");
    EXPECT_TRUE(platform::FileExists(In("b.fnk")));
}

TEST_F(FennickScanTest, LinksInTheSourceAreNotListed) {
    ASSERT_TRUE(FennickFileWriter().Person(Ann()).Bug(CrashBug()).End().Save(dir_.File("elsewhere.fnk")));
    ASSERT_EQ(::symlink(dir_.File("elsewhere.fnk").c_str(), In("link.fnk").c_str()), 0);
    // Mode 3 is the telling choice: following the link would import, mark or delete a file outside
    // the source folder. The unchanged "fnck" shows that nothing touched it.
    EXPECT_EQ(ImportFennickFolder(document_, dir_.File("in"), "", 3), 0);
    EXPECT_EQ(Head(dir_.File("elsewhere.fnk")), "fnck");
}

}  // namespace
