// A received mail, or a report file of the stand-alone reporter found by the folder scan, is
// stored whole or leaves no trace, whichever of its writes fails and however (and so is a mail
// that names no sender, whose customer "Unknown" a lasting fault never makes twice): every write the
// import makes, failed in turn by an error, by a write cut short, and by memory running out, once
// and from that write on (a disk that stays full, then has room again). With the attachments in
// the attachments folder and in the project file, with the sender and the report's person new
// and already customers with a computer, and with numbers, import sequence numbers,
// acknowledgements and the assignment of new defects on. The same message polled again (the same
// file scanned again) with no fault then makes what a clean run makes, once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <map>
#include <optional>
#include <string>

#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "exchange/import/FennickReport.h"
#include "core/containers/FileStream.h"
#include "exchange/import/ImportedDefect.h"
#include "exchange/import/MailImport.h"
#include "fakes/FakeServices.h"
#include "platform/File.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserTable.h"
#include "StoredMail.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedPromptService.h"

namespace {

using namespace stored_mail;

enum class Fault { kError, kShortWrite, kNoMemory };
// Once: only the chosen write fails. Lasting: it and every write after it fail, until the import
// has answered (the disk has room again).
enum class Span { kOnce, kLasting };

const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::kError: return "an error";
        case Fault::kShortWrite: return "a short write";
        case Fault::kNoMemory: return "std::bad_alloc";
    }
    return "";
}

constexpr const char* kStaffAddress = "dev@example.org";

CUserRecord* AddPerson(CDBDoc& document, const std::string& first, const std::string& last,
                       const std::string& address, bool customer, const std::string& computer) {
    auto* person = static_cast<CUserRecord*>(document.Users().CreateRecord());
    person->SetFirstName(first);
    person->SetLastName(last);
    person->SetEmailAddress(address);
    person->SetEmailType(1);
    person->SetCustomer(customer);
    if (!customer) person->SetLoginName(first);
    if (!computer.empty()) person->GetConfiguration().SetModel(computer);
    EXPECT_EQ(document.Users().AddRecord(person), dbNoError);
    return person;
}

// The project every run copies: a staff member new defects are assigned to, and, where the people
// exist already, the sender and the report's person as customers with computers of their own.
std::string MakePristine(ScratchFolder& scratch, bool peopleExist) {
    const std::string path = scratch.NewFolder() + "/Mail.knr";
    ScriptedPromptService prompts;
    prompts.AllowUnscripted();
    ScopedPromptService installed{prompts};
    CDBDoc document;
    EXPECT_TRUE(document.CreateProject(path, 0));
    AddPerson(document, "Dev", "Staff", kStaffAddress, false, "");
    if (peopleExist) {
        AddPerson(document, "Ann", "Lee", "ann@example.org", true, "Ann's old desktop");
        AddPerson(document, "Bo", "Chan", "bo@example.org", true, "Bo's old laptop");
    }
    return path;
}

// What a test says of a person: names, address, whether a customer, and the computer.
std::string PersonText(CUserRecord& person) {
    std::string first, last, address, model;
    person.GetFirstName(first);
    person.GetLastName(last);
    person.GetEmailAddress(address);
    person.GetConfiguration().GetModel(model);
    return first + " " + last + " <" + address + ">" + (person.IsCustomer() ? " customer" : "") + " on " + model;
}

// The people of the project as the document holds them, in order.
std::vector<std::string> PeopleOf(CDBDoc& document) {
    std::vector<std::string> people;
    for (uint32_t i = 1; i <= document.Users().Count(); ++i) {
        people.push_back(PersonText(*static_cast<CUserRecord*>(document.Users().RecordAt(i))));
    }
    std::sort(people.begin(), people.end());
    return people;
}

// The queued mail with every digit left out: what stays of it when numbers may skip.
std::vector<std::string> WithoutNumbers(std::vector<std::string> queued) {
    for (std::string& mail : queued) std::erase_if(mail, [](char c) { return c >= '0' && c <= '9'; });
    return queued;
}

// What a station that opens the project afresh finds in it: its defects' summaries and its people.
struct FreshLook {
    std::vector<std::string> defects;
    std::vector<std::string> people;
    bool operator==(const FreshLook&) const = default;
};

void PrintTo(const FreshLook& look, std::ostream* out) {
    *out << "defects {";
    for (const std::string& summary : look.defects) *out << " [" << summary << "]";
    *out << " } people {";
    for (const std::string& person : look.people) *out << " [" << person << "]";
    *out << " }";
}

FreshLook LookAfresh(const std::string& path) {
    ScriptedPromptService prompts;
    prompts.AllowUnscripted();
    ScopedPromptService installed{prompts};
    // A copy of the file as it stands, since a single-user project is held by the station that
    // has it open.
    const std::string copy = path + ".look";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    CDBDoc document;
    FreshLook look;
    EXPECT_TRUE(document.OpenProjectFile(copy));
    for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
        look.defects.push_back(static_cast<CDefectRecord*>(document.Defects().RecordAt(i))->GetSummary());
    }
    std::sort(look.defects.begin(), look.defects.end());
    look.people = PeopleOf(document);
    return look;
}

// A project of its own for each run, copied from one made once, so that every run makes the
// same writes in the same order.
class MailProject {
public:
    MailProject(const std::string& pristine, const std::string& folder, bool attachmentsInFile)
        : folder_(folder) {
        prompts_.AllowUnscripted();
        const std::string path = folder + "/Mail.knr";
        std::filesystem::copy_file(pristine, path);
        EXPECT_EQ(::mkdir((folder + "/Files").c_str(), 0700), 0);
        EXPECT_EQ(::mkdir((folder + "/In").c_str(), 0700), 0);
        EXPECT_TRUE(document_.OpenProjectFile(path));
        EXPECT_TRUE(document_.SetAttachmentFolderName("Files"));
        document_.SetAttachmentsInDatabase(attachmentsInFile);
        // Everything an import may number, acknowledge and announce is on.
        document_.SetAssignMailImportSeqNum(true);
        document_.SetAckMailSubmitter(true);
        DefectNumberingSettings numbering = document_.GetNumbering();
        numbering.numberMailImports = 1;
        numbering.numberFennickImports = 1;
        document_.SetNumbering(numbering);
        preferences_.AssignFennickImportSeqNum = 1;
        preferences_.AckFennickSubmitter = 1;
        for (uint32_t i = 1; i <= document_.Users().Count(); ++i) {
            auto* person = static_cast<CUserRecord*>(document_.Users().RecordAt(i));
            std::string address;
            person->GetEmailAddress(address);
            if (address == kStaffAddress) {
                document_.ProjectInfo().SetNewDefectAssignment(2);
                document_.ProjectInfo().SetNewDefectAssignee(person->Id());
            }
        }
        services_.mail.mailTemplates[1] = {"Received %DNUM%", "Reference %SEQN%, defect %DNUM%"};
        services_.mail.describe = [](CDefectRecord* defect, CUserRecord* person) {
            std::string text;
            if (defect != nullptr) {
                text = defect->GetSummary() + " #" + std::to_string(defect->GetNumber()) + " ref " +
                       defect->GetReference();
            }
            if (person != nullptr) text += (text.empty() ? "" : " to ") + PersonText(*person);
            return text;
        };
    }
    CDBDoc& Document() { return document_; }
    const fakes::FakeMailExchange& Mail() const { return services_.mail; }
    StoredState State() { return StoredStateOf(document_, &services_.mail); }
    FreshLook Fresh() { return LookAfresh(document_.GetPathName()); }
    std::string InFolder() const { return folder_ + "/In"; }

private:
    std::string folder_;
    fakes::FakeServices services_;
    CPreferences preferences_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
    CDBDoc document_;
};

// One kind of import the table runs: how it is put in front of the project, how it is made, and
// what it makes when it is stored whole.
struct ImportKind {
    const char* name;
    std::function<void(MailProject&)> arrive;
    // What the import answered: 1 when it stored the mail or file (a message deleted on the
    // server, a file marked imported), else 0.
    std::function<int(MailProject&)> import;
    std::function<void(MailProject&, const StoredState& before)> expectWhole;
    // Whether what stayed for the next try is still there to try (the file not marked).
    std::function<bool(MailProject&)> stillThere;
};

std::string ReportPath(MailProject& project) { return project.InFolder() + "/bug.fnk"; }

// The report's defect from its person, the file it carries, a number and a reference.
void ExpectWholeReport(CDBDoc& document, CDefectRecord* reported) {
    ASSERT_NE(reported, nullptr);
    CReportedByEntry* entry = reported->GetReportedByEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->GetDescription().GetText(), "It stops.");
    auto* reporter = dynamic_cast<CUserRecord*>(entry->GetReporterRecord());
    ASSERT_NE(reporter, nullptr);
    EXPECT_EQ(PersonText(*reporter), "Bo Chan <bo@example.org> customer on Reported laptop");
    EXPECT_NE(reported->GetNumber(), 0);
    EXPECT_FALSE(reported->GetReference().empty());
    ASSERT_EQ(entry->GetAttachmentCount(), 1u);
    EXPECT_EQ(StoredContents(document, *entry->GetAttachment(1)), ReportFile());
}

const ImportKind kMail{
    "a received mail",
    [](MailProject&) {},
    [](MailProject& project) { return ProcessReceivedMail(project.Document(), MailOfEveryPart()); },
    [](MailProject& project, const StoredState& before) {
        CDBDoc& document = project.Document();
        ExpectWholeMail(document, before);
        if (testing::Test::HasFatalFailure()) return;
        CDefectRecord* own = DefectCalled(document, "Three files");
        ASSERT_NE(own, nullptr);
        EXPECT_FALSE(own->GetReference().empty());
        auto* sender = dynamic_cast<CUserRecord*>(own->GetReportedByEntry(1)->GetReporterRecord());
        ASSERT_NE(sender, nullptr);
        EXPECT_EQ(PersonText(*sender).substr(0, 33), "Ann Lee <ann@example.org> custome");
        ExpectWholeReport(document, DefectCalled(document, "From the reporter"));
        EXPECT_EQ(DefectsInFile(document), 2u);
    },
    [](MailProject&) { return true; },
};

const ImportKind kReportFile{
    "a report file in the watched folder",
    [](MailProject& project) {
        const std::string report = ReportOfEveryPart();
        WriteFileBytes(ReportPath(project), std::vector<uint8_t>(report.begin(), report.end()));
    },
    [](MailProject& project) {
        return int(ImportFennickFolder(project.Document(), project.InFolder(), project.InFolder(), 1));
    },
    [](MailProject& project, const StoredState& before) {
        CDBDoc& document = project.Document();
        ASSERT_EQ(document.Defects().Count(), 1u);
        EXPECT_EQ(DefectsInFile(document), 1u);
        CDefectRecord* reported = DefectCalled(document, "From the reporter");
        ExpectWholeReport(document, reported);
        if (testing::Test::HasFatalFailure()) return;
        StoredState expected = before;
        const CAttachment* attachment = reported->GetReportedByEntry(1)->GetAttachment(1);
        if (attachment->IsStoredInFolder()) {
            expected.folder[attachment->GetFolderFileName()] = ReportFile();
        } else {
            expected.records[attachment->GetStorage()] = ReportFile();
        }
        ExpectStoredBesides(document, expected);
        EXPECT_EQ(ReadWholeFile(ReportPath(project)).substr(0, 4), "FNCK");
    },
    // Not marked imported (a mark written in part reads as none), so the next scan takes it.
    [](MailProject& project) {
        std::string head = ReadWholeFile(ReportPath(project)).substr(0, 4);
        if (head == "FNCK") return false;
        for (char& c : head) c = char(c | 0x20);
        return head == "fnck";
    },
};

// A plain mail that names nobody: its sender is a customer "Unknown" with no address, and a fault
// that lasts leaves at most one of them, taken up again by the next poll.
const ImportKind kAnonymousMail{
    "a mail without a sender",
    [](MailProject&) {},
    [](MailProject& project) {
        return ProcessReceivedMail(project.Document(), "Subject: No sender\r\n\r\nWho am I?\r\n");
    },
    [](MailProject& project, const StoredState& before) {
        CDBDoc& document = project.Document();
        ASSERT_EQ(document.Defects().Count(), 1u);
        EXPECT_EQ(DefectsInFile(document), 1u);
        CDefectRecord* defect = DefectCalled(document, "No sender");
        ASSERT_NE(defect, nullptr);
        EXPECT_NE(defect->GetNumber(), 0);
        EXPECT_FALSE(defect->GetReference().empty());
        auto* sender = dynamic_cast<CUserRecord*>(defect->GetReportedByEntry(1)->GetReporterRecord());
        ASSERT_NE(sender, nullptr);
        EXPECT_EQ(PersonText(*sender), "Unknown  <> customer on ");
        ExpectStoredBesides(document, before);
    },
    [](MailProject&) { return true; },
};

// What one import came to.
struct Outcome {
    std::optional<int> answer;  // none: it threw
    bool faulted = false;       // the chosen write was reached and failed
};

// Imports with write number failing (counted from 0, a sync counting as a write) by fault, once
// or from then on; with no number, every write goes through and writes counts them.
Outcome ImportWithFault(MailProject& project, const ImportKind& kind, std::optional<size_t> number, Fault fault,
                        Span span, size_t* writes = nullptr) {
    size_t seen = 0;
    Outcome outcome;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        const bool fails = number.has_value() && (span == Span::kOnce ? seen == *number : seen >= *number);
        ++seen;
        if (fails) {
            outcome.faulted = true;
            switch (fault) {
                case Fault::kError: decision.action = platform::WriteHookDecision::Fail; break;
                case Fault::kShortWrite:
                    decision.action = platform::WriteHookDecision::FailAfterPart;
                    decision.partBytes = 1;
                    break;
                case Fault::kNoMemory: throw std::bad_alloc();
            }
            decision.error = call.isSync ? 5 : 28;  // EIO, ENOSPC
        }
        return decision;
    });
    try {
        outcome.answer = kind.import(project);
    } catch (...) {
    }
    platform::SetWriteHook(nullptr);
    if (writes != nullptr) *writes = seen;
    return outcome;
}

// What a clean run of an import makes, to hold every other run against.
struct CleanRun {
    size_t writes = 0;
    StoredState state;
    std::vector<std::string> people;
    FreshLook fresh;
};

// One run of the table: an import kind with its people new or existing and its attachments in
// the folder or in the project file, every write of it failed in turn each way.
struct TableRun {
    const ImportKind* kind;
    bool peopleExist;
    bool inFile;
};

void RunTable(const ImportKind& kind, bool peopleExist, bool inFile) {
    ScratchFolder scratch;
    const std::string pristine = MakePristine(scratch, peopleExist);
    SCOPED_TRACE(std::string(kind.name) + (inFile ? ", attachments in the project file" : ", attachments in the folder") +
                 (peopleExist ? ", sender and reporter customers already" : ", sender and reporter new"));
    CleanRun clean;
    {
        MailProject project(pristine, scratch.NewFolder(), inFile);
        kind.arrive(project);
        const StoredState before = project.State();
        const Outcome outcome = ImportWithFault(project, kind, std::nullopt, Fault::kError, Span::kOnce, &clean.writes);
        ASSERT_EQ(outcome.answer, 1);
        kind.expectWhole(project, before);
        clean.state = project.State();
        clean.people = PeopleOf(project.Document());
        clean.fresh = project.Fresh();
        // The acknowledgements and the notices of the report's defect, once.
        ASSERT_FALSE(clean.state.queued.empty());
    }
    ASSERT_GT(clean.writes, 10u);
    for (size_t number = 0; number < clean.writes; ++number) {
        for (const Span span : {Span::kOnce, Span::kLasting}) {
            for (const Fault fault : {Fault::kError, Fault::kShortWrite, Fault::kNoMemory}) {
                SCOPED_TRACE("write " + std::to_string(number) + " of " + std::to_string(clean.writes) +
                             " failed by " + FaultName(fault) + (span == Span::kOnce ? ", once" : ", from then on"));
                MailProject project(pristine, scratch.NewFolder(), inFile);
                CDBDoc& document = project.Document();
                kind.arrive(project);
                const StoredState before = project.State();
                const std::vector<std::string> peopleBefore = PeopleOf(document);
                const Outcome outcome = ImportWithFault(project, kind, number, fault, span);
                ASSERT_TRUE(outcome.faulted);
                if (outcome.answer == 1) {
                    kind.expectWhole(project, before);
                    EXPECT_EQ(project.State().queued, clean.state.queued);
                    EXPECT_EQ(PeopleOf(document), clean.people);
                    if (testing::Test::HasFailure()) return;  // one broken case says enough
                    continue;
                }
                // Nothing stays: no defect shown or counted, no part, no temporary file,
                // no mail queued; after one failed write also no person made or changed
                // and no number used.
                EXPECT_EQ(document.Defects().Count(), 0u);
                EXPECT_TRUE(project.Mail().defectNotices.empty());
                EXPECT_TRUE(project.Mail().notifications.empty());
                EXPECT_TRUE(kind.stillThere(project));
                const StoredState after = project.State();
                if (span == Span::kOnce) {
                    EXPECT_EQ(DefectsInFile(document), 0u);
                    EXPECT_EQ(after, before);
                    EXPECT_EQ(PeopleOf(document), peopleBefore);
                } else {
                    EXPECT_EQ(after.folder, before.folder);
                    EXPECT_EQ(after.temporary, before.temporary);
                }
                if (testing::Test::HasFailure()) return;

                // Polled again, the fault gone: what a clean run makes, once.
                const Outcome again = ImportWithFault(project, kind, std::nullopt, Fault::kError, Span::kOnce);
                ASSERT_EQ(again.answer, 1);
                kind.expectWhole(project, before);
                const StoredState made = project.State();
                EXPECT_EQ(PeopleOf(document), clean.people);
                // Another station sees what this one shows: nothing of the failed try.
                EXPECT_EQ(project.Fresh(), clean.fresh);
                EXPECT_EQ(made.people.size(), clean.state.people.size());
                if (span == Span::kOnce) {
                    EXPECT_EQ(made.queued, clean.state.queued);
                    EXPECT_EQ(made.defectNumber, clean.state.defectNumber);
                    EXPECT_EQ(made.sequenceNumber, clean.state.sequenceNumber);
                } else {
                    // Numbers may skip where a take-back could not write.
                    EXPECT_EQ(WithoutNumbers(made.queued), WithoutNumbers(clean.state.queued));
                    EXPECT_GE(made.defectNumber, clean.state.defectNumber);
                    EXPECT_GE(made.sequenceNumber, clean.state.sequenceNumber);
                }
                if (testing::Test::HasFailure()) return;
            }
        }
    }
}

// Each run is a test suite of its own, and so a test of its own for ctest: the runs spread over
// the CPUs, and none comes near the time limit of a loaded machine.
class MailWriteFaultTable : public testing::TestWithParam<TableRun> {};

TEST_P(MailWriteFaultTable, EveryFailedWriteLeavesTheImportWholeOrNotStoredAtAll) {
    RunTable(*GetParam().kind, GetParam().peopleExist, GetParam().inFile);
}

#define KORRIN_TABLE_RUNS(name, kind)                                                                         \
    INSTANTIATE_TEST_SUITE_P(name##NewPeopleFolder, MailWriteFaultTable, testing::Values(TableRun{&kind, false, false})); \
    INSTANTIATE_TEST_SUITE_P(name##NewPeopleFile, MailWriteFaultTable, testing::Values(TableRun{&kind, false, true}));    \
    INSTANTIATE_TEST_SUITE_P(name##CustomersFolder, MailWriteFaultTable, testing::Values(TableRun{&kind, true, false}));  \
    INSTANTIATE_TEST_SUITE_P(name##CustomersFile, MailWriteFaultTable, testing::Values(TableRun{&kind, true, true}))

KORRIN_TABLE_RUNS(Mail, kMail);
KORRIN_TABLE_RUNS(ReportFile, kReportFile);
KORRIN_TABLE_RUNS(AnonymousMail, kAnonymousMail);

// What a failed import of a shared project could not tell apart from another station's work is
// left in the file: an add that answered a failure may stand in the file as the newest record of
// its table, but so may the same record another station stored since, of the same bytes (the same
// sender made a customer, the same file stored), which no defect this station holds names yet.
TEST(MailWriteFaultTest, AnotherStationsNewestRecordIsNeverTakenForWhatAFailedAddLeft) {
    ScratchFolder scratch;
    const std::string path = scratch.NewFolder() + "/Shared.knr";
    fakes::FakeServices services;
    ScriptedPromptService prompts;
    prompts.AllowUnscripted();
    ScopedPromptService installed{prompts};
    {
        CDBDoc document;
        ASSERT_TRUE(document.CreateProject(path, 1));
        AddPerson(document, "Dan", "Other", "dan@example.org", false, "");
        document.Close();
    }
    CDBDoc first;
    CDBDoc second;
    ASSERT_TRUE(first.OpenProject(path, "admin", ""));
    ASSERT_TRUE(second.OpenProject(path, "Dan", ""));
    first.SetAttachmentsInDatabase(true);
    second.SetAttachmentsInDatabase(true);
    ASSERT_EQ(ProcessReceivedMail(second, MailOfEveryPart()), 1);
    // What the first station's failed adds would have written, the same mail: the second
    // station's newest customer, defect and attachment record, byte for byte.
    CRecordStore* store = second.GetRecordStore();
    std::map<uint32_t, std::vector<uint8_t>> newest;
    for (const uint32_t table : {CUserTable::kTableCode, CDefectTable::kTableCode, kAttachmentTable}) {
        std::vector<uint32_t> ids;
        ASSERT_EQ(store->GetRecordIds(table, 1, 0xFFFFFFFFu, ids), dbNoError);
        ASSERT_FALSE(ids.empty());
        ASSERT_EQ(store->ReadRecord(table, ids.back(), newest[table]), dbNoError);
        LeaveFailedAdd(first, table, newest[table].data(), newest[table].size());
    }
    ASSERT_EQ(ProcessReceivedMail(first, "From: cy@example.org\r\nSubject: Later\r\n\r\nb\r\n"), 1);
    first.Close();
    second.Close();

    CDBDoc third;
    ASSERT_TRUE(third.OpenProject(path, "admin", ""));
    ExpectWholeReport(third, DefectCalled(third, "From the reporter"));
    CDefectRecord* own = DefectCalled(third, "Three files");
    ASSERT_NE(own, nullptr);
    CReportedByEntry* entry = own->GetReportedByEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->GetReporterRecord(), nullptr);
    EXPECT_EQ(entry->GetAttachmentCount(), 2u);
    for (uint32_t a = 1; a <= entry->GetAttachmentCount(); ++a) {
        EXPECT_FALSE(StoredContents(third, *entry->GetAttachment(a)).empty()) << "attachment " << a;
    }
    for (const auto& [table, body] : newest) {
        std::vector<uint32_t> ids;
        ASSERT_EQ(third.GetRecordStore()->GetRecordIds(table, 1, 0xFFFFFFFFu, ids), dbNoError);
        bool kept = false;
        for (const uint32_t id : ids) {
            std::vector<uint8_t> bytes;
            kept = kept || (third.GetRecordStore()->ReadRecord(table, id, bytes) == dbNoError && bytes == body);
        }
        EXPECT_TRUE(kept) << "table " << table;
    }
    third.Close();
}


// Two writes in a row that fail can leave a defect in the file (an add that answered a failure
// and stands after all, a take-back that could not delete it) and let the take-back give its
// numbers back all the same: the next defect numbered, by another station or by a user of this
// one before the next import removes what was left, would take a number a defect in the file
// bears. A number is given back only when no defect may keep it.
void ExpectNoNumberGivenBackIsBorne(uint32_t users) {
    ScratchFolder scratch;
    fakes::FakeServices services;
    ScriptedPromptService prompts;
    prompts.AllowUnscripted();
    ScopedPromptService installed{prompts};
    const std::string pristine = scratch.NewFolder() + "/Shared.knr";
    {
        CDBDoc document;
        ASSERT_TRUE(document.CreateProject(pristine, users));
        DefectNumberingSettings numbering = document.GetNumbering();
        numbering.numberMailImports = 1;
        numbering.numberFennickImports = 1;
        document.SetNumbering(numbering);
        document.SetAssignMailImportSeqNum(true);
        document.Close();
    }
    size_t writes = 0;
    for (size_t first = 0; writes == 0 || first < writes; ++first) {
        SCOPED_TRACE("writes " + std::to_string(first) + " and " + std::to_string(first + 1) + " failed");
        struct Shared {
            CDBDoc document;
            CDBDoc& Document() { return document; }
            StoredState State() { return StoredStateOf(document); }
        } project;
        const std::string path = scratch.NewFolder() + "/Shared.knr";
        std::filesystem::copy_file(pristine, path);
        ASSERT_TRUE(project.document.OpenProject(path, "admin", ""));
        project.document.SetAttachmentsInDatabase(true);
        size_t seen = 0;
        platform::SetWriteHook([&](const platform::WriteHookCall&) {
            platform::WriteHookDecision decision;
            if (writes != 0 && (seen == first || seen == first + 1)) decision.action = platform::WriteHookDecision::Fail;
            ++seen;
            return decision;
        });
        std::optional<int> answer;
        try {
            answer = ProcessReceivedMail(project.Document(), MailOfEveryPart());
        } catch (...) {
        }
        platform::SetWriteHook(nullptr);
        if (writes == 0) {
            ASSERT_EQ(answer, 1);
            writes = seen;  // the first run is clean: it counts the writes
            continue;
        }
        if (answer == 1) continue;
        const StoredState state = project.State();
        CRecordStore* store = project.Document().GetRecordStore();
        std::vector<uint32_t> ids;
        ASSERT_EQ(store->GetRecordIds(CDefectTable::kTableCode, 1, 0xFFFFFFFFu, ids), dbNoError);
        for (const uint32_t id : ids) {
            std::vector<uint8_t> body;
            ASSERT_EQ(store->ReadRecord(CDefectTable::kTableCode, id, body), dbNoError);
            CDefectRecord defect(&project.Document());
            CMemoryFile file(body.data(), body.size());
            defect.ReadStream(file);
            EXPECT_LE(uint32_t(defect.GetNumber()), state.defectNumber);
            EXPECT_LE(std::stoul("0" + defect.GetReference()), state.sequenceNumber);
        }
        if (testing::Test::HasFailure()) return;
    }
}

TEST(MailWriteFaultNumbers, ANumberGivenBackIsBorneByNoDefectInTheFile) { ExpectNoNumberGivenBackIsBorne(1); }

TEST(MailWriteFaultNumbers, ANumberGivenBackIsBorneByNoDefectInTheFileOfOneUser) {
    ExpectNoNumberGivenBackIsBorne(0);
}

}  // namespace
