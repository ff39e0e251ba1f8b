// A received mail, or a report file of the stand-alone reporter found by the folder scan, is
// stored whole or leaves no trace, whichever of its writes fails and however (and so is a mail
// that names no sender, whose customer "Unknown" a lasting fault never makes twice): every write the
// import makes, failed in turn by an error, by a write cut short, and by memory running out, once
// and from that write on (a disk that stays full, then has room again). With the attachments in
// the attachments folder and in the project file, with the sender and the report's person new
// and already customers with a computer, and with numbers, import sequence numbers,
// acknowledgements and the assignment of new defects on. The same message polled again (the same
// file scanned again) with no fault then makes what a clean run makes, once, though another report
// and another mail, each without a name, came in between: each defect names its own reporter with
// her own details. Whatever a failed import leaves in the project file, a station that opens the
// file finds every attachment a defect there names, whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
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

// PersonText with the rest a report gives of its person: company, address and phones.
std::string DetailsText(CUserRecord& person) {
    std::string company, address, phone1, phone2;
    person.GetCompany(company);
    person.GetAddress(address);
    person.GetPhoneNumber(0, phone1);
    person.GetPhoneNumber(1, phone2);
    return PersonText(person) + " of " + company + ", " + address + ", " + phone1 + ", " + phone2;
}

// The people of the project as the document holds them, in order.
std::vector<std::string> PeopleOf(CDBDoc& document) {
    std::vector<std::string> people;
    for (uint32_t i = 1; i <= document.Users().Count(); ++i) {
        people.push_back(DetailsText(*static_cast<CUserRecord*>(document.Users().RecordAt(i))));
    }
    std::sort(people.begin(), people.end());
    return people;
}

// The queued mail with every digit left out: what stays of it when numbers may skip.
std::vector<std::string> WithoutNumbers(std::vector<std::string> queued) {
    for (std::string& mail : queued) std::erase_if(mail, [](char c) { return c >= '0' && c <= '9'; });
    return queued;
}

// What a station that opens the project afresh finds in it: its defects' summaries, its people,
// and every attachment a defect there names whose contents are not there whole (none, ever). The
// numbered files of the attachments folder its defects name, with their contents, are told apart:
// their numbers are not given back.
struct FreshLook {
    std::vector<std::string> defects;
    std::vector<std::string> people;
    std::vector<std::string> broken;
    std::map<std::string, std::string> namedFiles;
    bool operator==(const FreshLook& other) const {
        return defects == other.defects && people == other.people && broken == other.broken;
    }
};

void PrintTo(const FreshLook& look, std::ostream* out) {
    *out << "defects {";
    for (const std::string& summary : look.defects) *out << " [" << summary << "]";
    *out << " } people {";
    for (const std::string& person : look.people) *out << " [" << person << "]";
    *out << " } broken {";
    for (const std::string& attachment : look.broken) *out << " [" << attachment << "]";
    *out << " }";
}

// Whether contents are one of the files the imports attach, all of it.
bool IsWholeFile(const std::string& contents, uint32_t size) {
    return contents.size() == size && (contents == FirstFile() || contents == SecondFile() || contents == ReportFile());
}

FreshLook LookAfresh(const std::string& path) {
    ScriptedPromptService prompts;
    prompts.AllowUnscripted();
    ScopedPromptService installed{prompts};
    // A copy of the file as it stands, since a single-user project is held by the station that
    // has it open; beside it, so that it finds the same attachments folder.
    const std::string copy = path + ".look";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    CDBDoc document;
    FreshLook look;
    EXPECT_TRUE(document.OpenProjectFile(copy));
    EXPECT_TRUE(document.SetAttachmentFolderName("Files"));
    for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(document.Defects().RecordAt(i));
        look.defects.push_back(defect->GetSummary());
        for (uint32_t e = 1; e <= defect->GetReportedByCount(); ++e) {
            const CReportedByEntry* entry = defect->GetReportedByEntry(e);
            for (uint32_t a = 1; entry != nullptr && a <= entry->GetAttachmentCount(); ++a) {
                const CAttachment& attachment = *entry->GetAttachment(a);
                const std::string contents = StoredContents(document, attachment);
                if (!IsWholeFile(contents, attachment.GetSize())) {
                    look.broken.push_back(defect->GetSummary() + ": " + attachment.GetName() + " holds " +
                                          std::to_string(contents.size()) + " bytes");
                }
                if (attachment.IsStoredInFolder()) look.namedFiles[attachment.GetFolderFileName()] = contents;
            }
        }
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
    // others: how many defects other imports made in the project (OtherImports).
    std::function<void(MailProject&, const StoredState& before, uint32_t others)> expectWhole;
    // Whether what stayed for the next try is still there to try (the file not marked).
    std::function<bool(MailProject&)> stillThere;
};

std::string ReportPath(MailProject& project) { return project.InFolder() + "/bug.fnk"; }

// The report's defect from its person (reporter, as DetailsText puts her), the file it carries,
// a number and a reference.
void ExpectWholeReport(CDBDoc& document, CDefectRecord* reported,
                       const std::string& reporterText = "Bo Chan <bo@example.org> customer on Reported laptop") {
    ASSERT_NE(reported, nullptr);
    CReportedByEntry* entry = reported->GetReportedByEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->GetDescription().GetText(), "It stops.");
    auto* reporter = dynamic_cast<CUserRecord*>(entry->GetReporterRecord());
    ASSERT_NE(reporter, nullptr);
    EXPECT_EQ(DetailsText(*reporter).substr(0, reporterText.size()), reporterText);
    EXPECT_NE(reported->GetNumber(), 0);
    EXPECT_FALSE(reported->GetReference().empty());
    ASSERT_EQ(entry->GetAttachmentCount(), 1u);
    EXPECT_EQ(StoredContents(document, *entry->GetAttachment(1)), ReportFile());
}

// A report file of the watched folder whose defect is called summary, reported by reporterText.
ImportKind ReportKind(const char* name, std::string (*report)(), const char* summary, const char* reporterText) {
    return ImportKind{
        name,
        [report](MailProject& project) {
            const std::string bytes = report();
            WriteFileBytes(ReportPath(project), std::vector<uint8_t>(bytes.begin(), bytes.end()));
        },
        [](MailProject& project) {
            return int(ImportFennickFolder(project.Document(), project.InFolder(), project.InFolder(), 1));
        },
        [summary, reporterText](MailProject& project, const StoredState& before, uint32_t others) {
            CDBDoc& document = project.Document();
            ASSERT_EQ(document.Defects().Count(), 1u + others);
            EXPECT_EQ(DefectsInFile(document), 1u + others);
            CDefectRecord* reported = DefectCalled(document, summary);
            ExpectWholeReport(document, reported, reporterText);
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
}

// A report without a name, from a person of a company with an address and phones (the first and
// the second), with a computer of that model and, where one is given, an attached file.
std::string ReportWithoutAName(const char* summary, const char* description, const char* company, const char* address,
                               const std::array<const char*, 2>& phones, const char* model,
                               const std::string& attached = {}) {
    FennickSampleBug bug;
    bug.summary = summary;
    bug.description = description;
    FennickSamplePerson person;
    person.company = company;
    person.address = address;
    person.phone1 = phones[0];
    person.phone2 = phones[1];
    FennickSampleComputer computer;
    computer.model = model;
    FennickFileWriter writer;
    writer.Person(person).Computer(computer).Bug(bug);
    if (!attached.empty()) writer.Attachment("crash.log", attached);
    return writer.End().Data();
}

std::string NamelessReport() {
    return ReportWithoutAName("Nameless report", "It stops.", "Quiet Ltd", "1 Hidden Lane", {"555 0101", "555 0102"},
                              "Quiet desktop", ReportFile());
}

const ImportKind kMail{
    "a received mail",
    [](MailProject&) {},
    [](MailProject& project) { return ProcessReceivedMail(project.Document(), MailOfEveryPart()); },
    [](MailProject& project, const StoredState& before, uint32_t others) {
        CDBDoc& document = project.Document();
        ExpectWholeMail(document, before, others);
        if (testing::Test::HasFatalFailure()) return;
        CDefectRecord* own = DefectCalled(document, "Three files");
        ASSERT_NE(own, nullptr);
        EXPECT_FALSE(own->GetReference().empty());
        auto* sender = dynamic_cast<CUserRecord*>(own->GetReportedByEntry(1)->GetReporterRecord());
        ASSERT_NE(sender, nullptr);
        EXPECT_EQ(PersonText(*sender).substr(0, 33), "Ann Lee <ann@example.org> custome");
        ExpectWholeReport(document, DefectCalled(document, "From the reporter"));
        EXPECT_EQ(DefectsInFile(document), 2u + others);
    },
    [](MailProject&) { return true; },
};

const ImportKind kReportFile = ReportKind("a report file in the watched folder", ReportOfEveryPart, "From the reporter",
                                          "Bo Chan <bo@example.org> customer on Reported laptop");

// A report that names nobody: its person is a customer "Unknown" with the company, address, phones
// and computer the report gives, and a fault that lasts leaves at most one of her.
const ImportKind kNamelessReport =
    ReportKind("a report file without a name", NamelessReport, "Nameless report",
               "Unknown  <> customer on Quiet desktop of Quiet Ltd, 1 Hidden Lane, 555 0101, 555 0102");

// A plain mail that names nobody: its sender is a customer "Unknown" with no address, and a fault
// that lasts leaves at most one of them, taken up again by the next poll.
const ImportKind kAnonymousMail{
    "a mail without a sender",
    [](MailProject&) {},
    [](MailProject& project) {
        return ProcessReceivedMail(project.Document(), "Subject: No sender\r\n\r\nWho am I?\r\n");
    },
    [](MailProject& project, const StoredState& before, uint32_t others) {
        CDBDoc& document = project.Document();
        ASSERT_EQ(document.Defects().Count(), 1u + others);
        EXPECT_EQ(DefectsInFile(document), 1u + others);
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

// What comes in between a failed import and its next try: a report file of another folder without
// a name, from someone of another company, address, phones and computer, and a mail with an empty
// From, both stored whole. The defects they make (OtherImports) each name a reporter of their own
// with the details they gave.
constexpr uint32_t kOtherDefects = 2;

void OtherImports(MailProject& project) {
    const std::string report = ReportWithoutAName("Other nameless report", "Mine.", "Other Co", "2 Other Road",
                                                  {"555 0201", "555 0202"}, "Other laptop");
    const std::string folder = project.InFolder() + "/../Other";
    std::filesystem::create_directory(folder);
    WriteFileBytes(folder + "/other.fnk", std::vector<uint8_t>(report.begin(), report.end()));
    ASSERT_EQ(ImportFennickFolder(project.Document(), folder, folder, 1), 1);
    ASSERT_EQ(ProcessReceivedMail(project.Document(), "From: \r\nSubject: Nobody wrote\r\n\r\nNot mine.\r\n"), 1);
}

// Every defect names a reporter of its own (no two of these imports share a sender), and the
// other imports' reporters hold what those imports gave.
void ExpectOwnReporters(CDBDoc& document) {
    std::map<uint32_t, std::string> reporters;
    for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(document.Defects().RecordAt(i));
        const uint32_t reporter = defect->GetReportedByEntry(1)->GetReporter();
        EXPECT_TRUE(reporters.emplace(reporter, defect->GetSummary()).second)
            << defect->GetSummary() << " names the reporter of " << reporters[reporter];
    }
    auto reporterOf = [&](const char* summary) {
        CDefectRecord* defect = DefectCalled(document, summary);
        auto* person = defect == nullptr ? nullptr
                                         : dynamic_cast<CUserRecord*>(defect->GetReportedByEntry(1)->GetReporterRecord());
        return person == nullptr ? std::string("(none)") : DetailsText(*person);
    };
    EXPECT_EQ(reporterOf("Other nameless report"),
              "Unknown  <> customer on Other laptop of Other Co, 2 Other Road, 555 0201, 555 0202");
    EXPECT_EQ(reporterOf("Nobody wrote"), "Unknown  <> customer on  of , , , ");
}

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

// What a mail comes to while every write that fails names (by its number in the run, from 0)
// fails with error: none where it threw.
std::optional<int> ReceiveFailing(CDBDoc& document, const std::string& mail, const std::function<bool(size_t)>& fails,
                                  int error) {
    size_t seen = 0;
    platform::SetWriteHook([&](const platform::WriteHookCall&) {
        platform::WriteHookDecision decision;
        if (fails(seen++)) {
            decision.action = platform::WriteHookDecision::Fail;
            decision.error = error;
        }
        return decision;
    });
    std::optional<int> answer;
    try {
        answer = ProcessReceivedMail(document, mail);
    } catch (...) {
    }
    platform::SetWriteHook(nullptr);
    return answer;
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
        kind.expectWhole(project, before, 0);
        clean.state = project.State();
        clean.people = PeopleOf(project.Document());
        clean.fresh = project.Fresh();
        EXPECT_TRUE(clean.fresh.broken.empty());
        // The acknowledgements and the notices of the report's defect, once.
        ASSERT_FALSE(clean.state.queued.empty());
    }
    ASSERT_GT(clean.writes, 10u);
    // The other imports first, then this one, each whole: what every try that failed comes to
    // once the other imports came in between and it was tried again.
    CleanRun afterOthers;
    {
        MailProject project(pristine, scratch.NewFolder(), inFile);
        kind.arrive(project);
        const StoredState before = project.State();
        OtherImports(project);
        ASSERT_EQ(ImportWithFault(project, kind, std::nullopt, Fault::kError, Span::kOnce).answer, 1);
        kind.expectWhole(project, before, kOtherDefects);
        ExpectOwnReporters(project.Document());
        afterOthers.state = project.State();
        afterOthers.people = PeopleOf(project.Document());
        afterOthers.fresh = project.Fresh();
        if (testing::Test::HasFailure()) return;
    }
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
                    kind.expectWhole(project, before, 0);
                    EXPECT_EQ(project.State().queued, clean.state.queued);
                    EXPECT_EQ(PeopleOf(document), clean.people);
                    EXPECT_EQ(project.Fresh(), clean.fresh);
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
                // A station that opens the file now (or this one after a restart) finds every
                // attachment that a defect in the file names, that of a defect the take-back
                // could not delete among them.
                const FreshLook left = project.Fresh();
                EXPECT_TRUE(left.broken.empty()) << testing::PrintToString(left);
                if (span == Span::kOnce) {
                    EXPECT_EQ(DefectsInFile(document), 0u);
                    EXPECT_EQ(after, before);
                    EXPECT_EQ(PeopleOf(document), peopleBefore);
                } else {
                    // The attachments folder keeps what it held, and the files a defect left in
                    // the file names. A file kept while the project file could not tell whether
                    // a defect names it is gone once the next import is stored (below).
                    for (const auto& [name, bytes] : before.folder) {
                        EXPECT_TRUE(after.folder.count(name) != 0 && after.folder.at(name) == bytes) << name;
                    }
                    for (const auto& [name, bytes] : left.namedFiles) EXPECT_TRUE(after.folder.count(name) != 0) << name;
                    EXPECT_EQ(after.temporary, before.temporary);
                }
                if (testing::Test::HasFailure()) return;

                // Other imports come in between, the fault gone: each makes or finds its own
                // reporter, never one the failed try left.
                OtherImports(project);
                if (testing::Test::HasFailure()) return;

                // Polled again: what a clean run makes after the other imports, once.
                const Outcome again = ImportWithFault(project, kind, std::nullopt, Fault::kError, Span::kOnce);
                ASSERT_EQ(again.answer, 1);
                kind.expectWhole(project, before, kOtherDefects);
                ExpectOwnReporters(document);
                const StoredState made = project.State();
                EXPECT_EQ(PeopleOf(document), afterOthers.people);
                // Another station sees what this one shows: nothing of the failed try.
                EXPECT_EQ(project.Fresh(), afterOthers.fresh);
                EXPECT_EQ(made.people.size(), afterOthers.state.people.size());
                if (span == Span::kOnce) {
                    EXPECT_EQ(made.queued, afterOthers.state.queued);
                    EXPECT_EQ(made.defectNumber, afterOthers.state.defectNumber);
                    EXPECT_EQ(made.sequenceNumber, afterOthers.state.sequenceNumber);
                } else {
                    // Numbers may skip where a take-back could not write.
                    EXPECT_EQ(WithoutNumbers(made.queued), WithoutNumbers(afterOthers.state.queued));
                    EXPECT_GE(made.defectNumber, afterOthers.state.defectNumber);
                    EXPECT_GE(made.sequenceNumber, afterOthers.state.sequenceNumber);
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
KORRIN_TABLE_RUNS(NamelessReport, kNamelessReport);

// A take-back cut short at any of its writes, after a write of the import failed once: the disk
// fills up while the take-back runs. Whatever stays in the project file, every attachment a
// defect there names is there whole, for a station that opens the file now; polled again once
// the disk has room, the mail is stored as a clean run stores it. One suite per place of the
// attachments, so that ctest runs them side by side.
class TakeBackCutShort : public testing::TestWithParam<bool> {};

TEST_P(TakeBackCutShort, AtAnyWriteLeavesEveryDefectItsAttachments) {
    ScratchFolder scratch;
    const std::string pristine = MakePristine(scratch, false);
    const bool inFile = GetParam();
    size_t writes = 0;
    FreshLook clean;
    {
        MailProject project(pristine, scratch.NewFolder(), inFile);
        ASSERT_EQ(ImportWithFault(project, kMail, std::nullopt, Fault::kError, Span::kOnce, &writes).answer, 1);
        clean = project.Fresh();
    }
    for (size_t first = 0; first < writes; ++first) {
        // How many writes the import and its take-back make after that one failure.
        size_t seen = 0;
        {
            MailProject project(pristine, scratch.NewFolder(), inFile);
            ImportWithFault(project, kMail, first, Fault::kError, Span::kOnce, &seen);
        }
        for (size_t later = first + 1; later < seen; ++later) {
            SCOPED_TRACE("write " + std::to_string(first) + " failed, then every write from " + std::to_string(later));
            MailProject project(pristine, scratch.NewFolder(), inFile);
            const StoredState before = project.State();
            const std::optional<int> answer = ReceiveFailing(
                project.Document(), MailOfEveryPart(), [&](size_t write) { return write == first || write >= later; },
                28);  // ENOSPC
            ASSERT_NE(answer, 1);
            const FreshLook left = project.Fresh();
            EXPECT_TRUE(left.broken.empty()) << testing::PrintToString(left);

            const Outcome again = ImportWithFault(project, kMail, std::nullopt, Fault::kError, Span::kOnce);
            ASSERT_EQ(again.answer, 1);
            kMail.expectWhole(project, before, 0);
            EXPECT_EQ(project.Fresh(), clean);
            if (testing::Test::HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InProjectFile, TakeBackCutShort, testing::Values(true));
INSTANTIATE_TEST_SUITE_P(InFolder, TakeBackCutShort, testing::Values(false));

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


// What a failed import could not take back is its document's, and ends with it: a project made
// later at the same path knows nothing of it. A customer "Unknown" a user made there stays hers,
// however like the one the failed import left she is, and a mail without a sender makes its own.
TEST(MailWriteFaultTest, WhatAFailedImportLeftEndsWithItsDocument) {
    ScratchFolder scratch;
    fakes::FakeServices services;
    ScriptedPromptService prompts;
    prompts.AllowUnscripted();
    ScopedPromptService installed{prompts};
    const std::string path = scratch.NewFolder() + "/Reused.knr";
    const std::string mail = "Subject: No sender\r\n\r\nWho am I?\r\n";
    bool left = false;
    for (size_t first = 0; !left && first < 60; ++first) {
        CDBDoc document;
        ASSERT_TRUE(document.CreateProject(path, 0));
        const std::optional<int> answer =
            ReceiveFailing(document, mail, [&](size_t write) { return write >= first; }, 28);  // ENOSPC
        // The disk stayed full: the customer the mail made could not be deleted again.
        left = answer != 1 && document.Users().Count() == 1;
        document.Close();
        std::filesystem::remove(path);
    }
    ASSERT_TRUE(left);

    CDBDoc document;
    ASSERT_TRUE(document.CreateProject(path, 0));
    CUserRecord* hers = AddPerson(document, "Unknown", "", "", true, "");
    ASSERT_EQ(ProcessReceivedMail(document, mail), 1);
    CDefectRecord* defect = DefectCalled(document, "No sender");
    ASSERT_NE(defect, nullptr);
    EXPECT_NE(defect->GetReportedByEntry(1)->GetReporter(), hers->Id());
    EXPECT_EQ(document.Users().Count(), 2u);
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
