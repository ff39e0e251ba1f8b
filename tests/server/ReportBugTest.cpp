// The public bug report through the request server: what a report stores (the defect, its
// entry, its submitter found or made), what it mails, what it refuses and what a failure leaves
// behind; and the submitter match, the summary rule and the computer text on their own.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/RecordNames.h"
#include "core/containers/Dates.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "core/store/Stations.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "platform/File.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/ReportBug.h"
#include "server/ServerTestSupport.h"
#include "support/WebTestProject.h"
#include "wire/ReportBugMessages.h"

namespace {

using namespace servertest;

// Type code of the station messages in the record store, which MessagesSince reads by position.
constexpr uint32_t kMessages = FourCharCode("msgs");
// Type code of the counter records. Counter reads them by id, and the failure test locks one of
// them from a second store.
constexpr uint32_t kMisc = FourCharCode("misc");

using Tags = std::vector<std::pair<std::string, std::string>>;

// Turns each pair into one field, in the order given. An empty value still becomes a field, so
// {"SUMM", ""} sends an empty summary while leaving the pair out sends none at all.
wire::ReportBugRequest Report(const Tags& tags) {
    wire::ReportBugRequest request;
    for (const auto& [tag, value] : tags) {
        request.record.fields.push_back({wire::WireFourCharCode(tag), value});
    }
    return request;
}

// Counts repetitions, not bytes: Repeat(kE, 62) is 62 characters but 124 bytes, which matters
// wherever a limit is checked in bytes. A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

const std::string kE = "\xC3\xA9";  // é, two bytes

// ---- The summary rule, the computer text and the submitter data on their own ----

TEST(WebReportBugRulesTest, SummaryFromTheDescription) {
    // The limit is 125 bytes and a character is never split: 62 two-byte characters take 124 bytes
    // and a 63rd would end at 126, so 62 stay. Dots follow a line that was cut, and also a short
    // description that has no line end at all. A first line that fits and is ended by a CR stays
    // bare, even at exactly 125 bytes.
    const struct {
        std::string name;
        std::string description;
        std::string summary;
    } cases[] = {
        {"empty", "", "---No summary or description provided---"},
        {"first of two lines, whole", "Crashes on save\rEvery time", "Crashes on save"},
        {"one short line", "Crashes on save", "Crashes on save..."},
        {"a line of 200", std::string(200, 'a') + "\rmore", std::string(125, 'a') + "..."},
        {"a line of exactly 125, then a CR", std::string(125, 'b') + "\rmore", std::string(125, 'b')},
        {"200 two-byte characters", Repeat(kE, 200), Repeat(kE, 62) + "..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BugReportSummary(c.description), c.summary) << c.name;
    }
}

TEST(WebReportBugRulesTest, ComputerTextInItsOrder) {
    // Only the values that are filled in give a line. The other hardware follows the labelled
    // lines as it was typed, with no label and no CR added after it, so this text ends in
    // "Tablet".
    BugSubmitter modelOnly;
    modelOnly.model = "PowerBook";
    modelOnly.otherHardware = "Zip drive\rTablet";
    EXPECT_EQ(BugReportComputerText(modelOnly), "Computer Model: PowerBook\rZip drive\rTablet");

    // Every labelled value is set, which pins both the labels and their fixed order. Each labelled
    // line carries its own CR, so without other hardware the text ends in one.
    BugSubmitter all;
    all.model = "m";
    all.brand = "b";
    all.operatingSystem = "os";
    all.osVersion = "v";
    all.cpuType = "ct";
    all.cpuSpeed = "cs";
    all.ram = "ra";
    all.rom = "ro";
    all.videoController = "vc";
    all.hardDiskType = "ht";
    all.hardDiskSize = "hs";
    all.cdRom = "cd";
    all.modem = "mo";
    all.printer = "pr";
    all.scanner = "sc";
    EXPECT_EQ(BugReportComputerText(all),
              "Computer Model: m\rComputer Brand: b\rOperating System: os\rOS Version: v\r"
              "CPU Type: ct\rCPU Speed: cs\rRAM: ra\rROM: ro\rVideo Controller: vc\r"
              "Hard Disk Type: ht\rHard Disk Size: hs\rCD-ROM: cd\rModem: mo\rPrinter: pr\r"
              "Scanner: sc\r");

    EXPECT_EQ(BugReportComputerText(BugSubmitter{}), "");
}

TEST(WebReportBugRulesTest, SubmitterValuesEndAtTheirFirstLineAndAreCut) {
    // The limits differ by field: 63 bytes for the first name, 255 for the model, 32 for the OS
    // version. The last name's 62 letters and one two-byte character make 64 bytes, and the
    // character is dropped whole rather than halved. Other hardware is free text, so it keeps its
    // line ends and all 1005 bytes.
    const struct {
        std::string name;
        std::string tag;
        std::string value;
        // A pointer to member lets one loop check a different field in each case.
        std::string BugSubmitter::*field;
        std::string kept;
    } cases[] = {
        {"no mail header in an address", "EMAL", "a@b\rBcc: x", &BugSubmitter::email, "a@b"},
        {"first name of 100", "FNAM", std::string(100, 'f'), &BugSubmitter::firstName, std::string(63, 'f')},
        {"last name at a character", "LNAM", std::string(62, 'l') + kE, &BugSubmitter::lastName,
         std::string(62, 'l')},
        {"phone", "PHON", "555\r1", &BugSubmitter::phone, "555"},
        {"model of 300", "MODL", std::string(300, 'm'), &BugSubmitter::model, std::string(255, 'm')},
        {"OS version", "OSVR", std::string(40, 'v'), &BugSubmitter::osVersion, std::string(32, 'v')},
        {"scanner", "SCMD", "Flat\rbed", &BugSubmitter::scanner, "Flat"},
        {"other hardware keeps its lines", "ADHW", std::string(1000, 'h') + "\rmore", &BugSubmitter::otherHardware,
         std::string(1000, 'h') + "\rmore"},
    };
    for (const auto& c : cases) {
        BugSubmitter submitter;
        EXPECT_TRUE(KeepSubmitterValue(submitter, wire::WireFourCharCode(c.tag), c.value)) << c.name;
        EXPECT_EQ(submitter.*c.field, c.kept) << c.name;
    }

    BugSubmitter submitter;
    // Two tags fill the same field, and the one that comes later replaces the earlier value.
    EXPECT_TRUE(KeepSubmitterValue(submitter, wire::WireFourCharCode("OTYP"), "Linux"));
    EXPECT_TRUE(KeepSubmitterValue(submitter, wire::WireFourCharCode("OSTP"), "BeOS"));
    EXPECT_EQ(submitter.operatingSystem, "BeOS");
    // False tells the caller that the tag is not submitter data. The submitter still holds only an
    // operating system here, and that alone does not count as being named.
    EXPECT_FALSE(KeepSubmitterValue(submitter, wire::WireFourCharCode("XXXX"), "x"));
    EXPECT_FALSE(submitter.IsNamed());
}

// ---- Through the request server ----

class WebReportBugTest : public WebProjectTest {
protected:
    void SetUp() override {
        WebProjectTest::SetUp();
        // The settings are read, changed in one place and written back, so the other numbering
        // settings stay as the project has them. With this switch on a report takes its number
        // from the defect number counter, which the number check and the test with the held
        // counter both rely on.
        DefectNumberingSettings numbering = Document().GetNumbering();
        numbering.numberFennickImports = 1;
        Document().SetNumbering(numbering);
    }

    // Starts again on a fresh copy of the project.
    void Fresh() {
        // The order matters: the old project is torn down, its file is removed, and only then is
        // the next one set up. Records, references and ids taken before this call belong to the
        // old project and must be fetched again. Calls stay paired, because the framework's own
        // SetUp is matched by this TearDown and its final TearDown by this SetUp.
        TearDown();
        std::filesystem::remove(Path());
        SetUp();
    }

    // Sends a report and gives the reply; the next report may follow at once.
    Bytes Submit(const Tags& tags) {
        // The time is taken before sending and the test clock is moved only after the reply, so
        // dates stored by the report can be compared with submittedAt for equality. Moving the
        // clock by the whole interval keeps the next report from being refused with 0xFF.
        GetNowSeconds(&submittedAt, clock);
        const Bytes reply = Send(Report(tags));
        clock.AdvanceTicks(kBugReportIntervalTicks);
        return reply;
    }

    // The time of the last report sent by Submit.
    uint32_t submittedAt = 0;

    uint32_t DefectCount() { return Document().Defects().Count(); }
    // Customers marked deleted are counted too, since the mark leaves the record in the table. A
    // customer who is made and then taken back therefore still raises this number by one.
    uint32_t PeopleCount() { return Document().Users().Count(); }
    // Looks for the greatest id instead of relying on the last position in the table. Positions
    // run from 1 to Count(). The table keeps the record, and the result is null when the table is
    // empty, so callers first make sure that a report was stored.
    CDefectRecord* LastAdded() {
        CDefectRecord* last = nullptr;
        for (uint32_t i = 1; i <= Document().Defects().Count(); ++i) {
            auto* defect = static_cast<CDefectRecord*>(Document().Defects().RecordAt(i));
            if (last == nullptr || defect->Id() > last->Id()) last = defect;
        }
        return last;
    }
    // Works like LastAdded, by greatest id, and does not skip records marked deleted: the test of
    // a failed defect add uses it to reach the customer that was taken back.
    CUserRecord* LastPerson() {
        CUserRecord* last = nullptr;
        for (uint32_t i = 1; i <= Document().Users().Count(); ++i) {
            auto* person = static_cast<CUserRecord*>(Document().Users().RecordAt(i));
            if (last == nullptr || person->Id() > last->Id()) last = person;
        }
        return last;
    }
    // Builds a separate record from the bytes in the file, so a check on it shows what was written
    // and not just what the table holds in memory. A failed read is reported but does not stop the
    // test.
    std::unique_ptr<CDefectRecord> Stored(uint32_t id) {
        std::vector<uint8_t> body;
        EXPECT_EQ(Document().GetRecordStore()->ReadRecord(FourCharCode("dfct"), id, body), dbNoError);
        return std::make_unique<CDefectRecord>(body.data(), body.size(), &Document());
    }
    // Gives the kinds in the order the notices were sent, so comparing the whole list checks the
    // order as well as that nothing else went out. Notices pile up until a test clears them.
    std::vector<std::string> NoticeKinds() {
        std::vector<std::string> kinds;
        for (const auto& notice : services.mail.defectNotices) kinds.push_back(notice.kind);
        return kinds;
    }
    // Takes the message count from before an action and reads what was added since. Positions
    // start at 1, so with 4 messages before and 5 now only position 5 is read. A body of another
    // size is left out, which a caller notices by the number of messages returned.
    std::vector<MessageRecord> MessagesSince(uint32_t since) {
        std::vector<MessageRecord> messages;
        for (uint32_t position = since + 1; position <= MessageCount(); ++position) {
            std::vector<uint8_t> body;
            EXPECT_EQ(Document().GetRecordStore()->ReadRecordAt(kMessages, position, body, nullptr), dbNoError);
            if (body.size() == MessageRecord::kSize) messages.push_back(MessageRecord::Decode(body.data()));
        }
        return messages;
    }
    // Reads the counter through the document at the moment of the call, so a value needed for
    // comparison must be fetched before the report is sent. A failed read is reported and gives 0.
    uint32_t Counter(uint32_t id) {
        uint32_t value = 0;
        EXPECT_EQ(Document().ReadCounter(kMisc, id, value), dbNoError);
        return value;
    }

    // A customer added as the program adds one; deleted: then marked deleted.
    CUserRecord& AddCustomer(const std::string& first, const std::string& last, const std::string& email,
                             bool deleted = false) {
        auto* customer = static_cast<CUserRecord*>(Document().Users().CreateRecord());
        customer->SetFirstName(first);
        customer->SetLastName(last);
        customer->SetEmailAddress(email);
        // Type 1 is Internet mail, the kind an acknowledgement can be sent to; the acknowledgement
        // test sets another type to show that none goes out.
        customer->SetEmailType(1);
        customer->SetCustomer(true);
        EXPECT_EQ(Document().Users().AddRecord(customer), dbNoError);
        Document().NotifyUserAdded(customer);
        // The deletion only marks the record, so the returned reference can still be used
        // afterwards, for instance to compare its id with that of a newly made customer.
        if (deleted) {
            EXPECT_EQ(Document().Users().DeleteRecord(customer, true), dbNoError);
        }
        return *customer;
    }
    // Gives an empty string for an id the list does not have.
    std::string TypeName(uint32_t id) {
        CRecord* item = Document().GetPickList(FourCharCode("type"))->FindById(id);
        std::string name;
        if (item != nullptr) item->GetName(name);
        return name;
    }
};

// Each report on a fresh copy of the project, and what it must have stored.
TEST_F(WebReportBugTest, ReportsStoreWhatTheyCarry) {
    // One report and its check. The check gets the defect just added and the number of people
    // before the report, so it can tell a customer that was made from one that was already there.
    struct Case {
        std::string name;
        Tags tags;
        std::function<void(CDefectRecord&, uint32_t peopleBefore)> check;
    };
    const std::vector<Case> cases = {
        {"a first line taken whole", {{"SUMM", ""}, {"DESC", "Short line\r\nSecond line"}},
         [&](CDefectRecord& d, uint32_t) { EXPECT_EQ(d.GetSummary(), "Short line"); }},
        {"a single line gets dots", {{"DESC", "Only line"}},
         [&](CDefectRecord& d, uint32_t) { EXPECT_EQ(d.GetSummary(), "Only line..."); }},
        {"200 characters of two bytes", {{"DESC", Repeat(kE, 200)}},
         [&](CDefectRecord& d, uint32_t) { EXPECT_EQ(d.GetSummary(), Repeat(kE, 62) + "..."); }},
        {"neither summary nor description", {},
         [&](CDefectRecord& d, uint32_t people) {
             EXPECT_EQ(d.GetSummary(), "---No summary or description provided---");
             // No submitter: no reporter, nobody made, no acknowledgement; "Defect Added" all the same.
             EXPECT_EQ(d.GetReportedByEntry(1)->GetReporter(), 0u);
             EXPECT_EQ(PeopleCount(), people);
             EXPECT_EQ(NoticeKinds(), (std::vector<std::string>{"new"}));
             EXPECT_TRUE(services.mail.notifications.empty());
         }},
        {"a summary ends at its line end", {{"SUMM", "One\r\nTwo"}, {"DESC", "d"}},
         [&](CDefectRecord& d, uint32_t) { EXPECT_EQ(d.GetSummary(), "One"); }},
        {"line ends become CR; an address ends at its first", {{"EMAL", "a@b\r\nBcc: x"}, {"DESC", "x\r\ny"}},
         [&](CDefectRecord& d, uint32_t) {
             // The two values are treated differently: the description keeps both lines with CR LF
             // turned into CR, while the address stops at its first line end, so the "Bcc" text
             // reaches neither the contact nor the customer's record.
             const CReportedByEntry& entry = *d.GetReportedByEntry(1);
             EXPECT_EQ(std::string(entry.GetDescription().GetText()), "x\ry");
             EXPECT_EQ(entry.GetContact(), "a@b");
             CUserRecord& customer = User(entry.GetReporter());
             std::string text;
             customer.GetEmailAddress(text);
             EXPECT_EQ(text, "a@b");
         }},
        {"an address alone makes a customer with no names", {{"EMAL", "new@example.com"}, {"DESC", "d"}},
         [&](CDefectRecord& d, uint32_t people) {
             // A failed ASSERT in here leaves only this lambda, and the loop goes on with the next
             // case. It keeps the lines below from examining some older person when no customer
             // was made.
             ASSERT_EQ(PeopleCount(), people + 1);
             CUserRecord* made = LastPerson();
             EXPECT_EQ(d.GetReportedByEntry(1)->GetReporter(), made->Id());
             EXPECT_EQ(d.GetFoundBySummary().foundBy, made->Id());
             EXPECT_TRUE(made->IsCustomer());
             EXPECT_FALSE(made->IsDeleted());
             EXPECT_TRUE(StoredUser(made->Id())->IsCustomer());
             std::string text;
             made->GetFirstName(text);
             EXPECT_EQ(text, "");
             made->GetLastName(text);
             EXPECT_EQ(text, "");
             made->GetEmailAddress(text);
             EXPECT_EQ(text, "new@example.com");
             // An address in the report also sets the type to Internet mail, without which the new
             // customer would get no acknowledgement.
             EXPECT_EQ(made->GetEmailType(), 1);
         }},
        {"the submitter's data make the customer",
         {{"FNAM", "Nora"}, {"LNAM", "Ng"}, {"PHON", "555-1234"}, {"MODL", "Model 7"}, {"CDMD", "Drive 2"}},
         [&](CDefectRecord& d, uint32_t people) {
             ASSERT_EQ(PeopleCount(), people + 1);
             CUserRecord* made = LastPerson();
             EXPECT_EQ(d.GetReportedByEntry(1)->GetReporter(), made->Id());
             std::string text;
             made->GetPhoneNumber(0, text);
             EXPECT_EQ(text, "555-1234");
             EXPECT_EQ(made->GetPhoneType(0), 1);
             made->GetConfiguration().GetModel(text);
             EXPECT_EQ(text, "Model 7");
             bool present = false;
             // A drive name in the report also sets the flag that says a drive is present; the two
             // are stored as separate values.
             made->GetConfiguration().GetCdRom(present, text);
             EXPECT_TRUE(present);
             EXPECT_EQ(text, "Drive 2");
         }},
        {"model and other hardware only", {{"MODL", "M1"}, {"ADHW", "Zip\r\nTablet"}, {"HWSW", "replaced"}},
         [&](CDefectRecord& d, uint32_t) {
             // The report carries text in HWSW as well, but the text built from the submitter's
             // computer data takes its place. Neither the word "replaced" nor the LF of the other
             // hardware remains.
             EXPECT_EQ(std::string(d.GetReportedByEntry(1)->GetOtherHardware().GetText()),
                       "Computer Model: M1\rZip\rTablet");
         }},
        {"a type by a name the list lacks", {{"TYPE", "No such type"}},
         [&](CDefectRecord& d, uint32_t) {
             // An unknown name leaves the type at 0 and is not added to the pick list, so a report
             // cannot extend the project's lists.
             EXPECT_EQ(d.GetType(), 0u);
             EXPECT_EQ(FindRecordByName(Document().GetPickList(FourCharCode("type")), "No such type"), nullptr);
         }},
        {"ENTB names nobody who entered it", {{"ENTB", std::to_string(webtest::kAliceId)}, {"DESC", "d"}},
         [&](CDefectRecord& d, uint32_t) {
             // The project assigns by rule 1 here, which goes by who entered the defect. Since
             // ENTB does not fill that in, nobody is assigned, no event is recorded and only the
             // "new" notice goes out.
             EXPECT_EQ(d.GetEnteredBy(), 0u);
             EXPECT_EQ(d.GetAssignedToRecord(), nullptr);
             EXPECT_EQ(d.GetEventCount(), 0u);
             EXPECT_EQ(NoticeKinds(), (std::vector<std::string>{"new"}));
         }},
        {"the dates are now", {{"DESC", "d"}},
         [&](CDefectRecord& d, uint32_t) {
             const uint32_t now = submittedAt;
             EXPECT_EQ(d.GetDateEntered(), now);
             EXPECT_EQ(d.AddedTime(), now);
             EXPECT_EQ(d.GetReportedByEntry(1)->GetDateFound(), now);
             EXPECT_TRUE(d.IsNew());
             // Numbered as an import, the reference the next import sequence number.
             EXPECT_EQ(d.GetNumber(), static_cast<int32_t>(webtest::kDefectCount + 1));
             // The counter is read after the report, when it holds the number just given out, so
             // it equals the reference and not the reference plus one.
             EXPECT_EQ(d.GetReference(), std::to_string(Counter(kMiscImportSequenceCounter)));
             EXPECT_EQ(Stored(d.Id())->GetNumber(), d.GetNumber());
             EXPECT_EQ(services.mail.deliverCalls, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        services.mail.defectNotices.clear();
        services.mail.notifications.clear();
        services.mail.deliverCalls = 0;
        // Set again for each case because Fresh brings back the project's own settings. Rule 1
        // gives a defect to whoever entered it, so it would show if a report were credited to
        // somebody.
        Document().ProjectInfo().SetNewDefectAssignment(1);
        const uint32_t defects = DefectCount();
        const uint32_t people = PeopleCount();
        // This is the test's own body, so a failure here ends the whole test and not just the
        // case. The checks would otherwise run on a defect that this report did not add.
        ASSERT_EQ(Submit(c.tags), Bytes{0});
        ASSERT_EQ(DefectCount(), defects + 1);
        c.check(*LastAdded(), people);
    }
}

TEST_F(WebReportBugTest, PickListValuesAreNamesInAnyCase) {
    const CRecord* first = Document().GetPickList(FourCharCode("type"))->RecordAt(1);
    ASSERT_NE(first, nullptr);
    std::string name = TypeName(first->Id());
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for bytes above 0x7F.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An id is no name.
    ASSERT_EQ(Submit({{"TYPE", "  " + name + " "}}), Bytes{0});
    EXPECT_EQ(LastAdded()->GetType(), first->Id());
    ASSERT_EQ(Submit({{"TYPE", std::to_string(first->Id())}}), Bytes{0});
    EXPECT_EQ(LastAdded()->GetType(), 0u);
}

TEST_F(WebReportBugTest, SubmitterIsFoundAmongTheLiveRecordsOnly) {
    // The three customers differ in what can match: one has names and an address but is deleted,
    // one has only an address, and one is live with both. Each search below must find exactly the
    // right one or nobody.
    CUserRecord& gone = AddCustomer("Dana", "Doe", "dana@example.com", /*deleted=*/true);
    CUserRecord& namesless = AddCustomer("", "", "other@example.com");
    CUserRecord& live = AddCustomer("Lou", "Lake", "lou@example.com");
    const CUserTable& users = Document().Users();

    BugSubmitter submitter;
    submitter.firstName = "dana";
    submitter.lastName = "DOE";
    EXPECT_EQ(FindBugSubmitter(users, submitter), nullptr);
    submitter.email = "DANA@example.com";
    EXPECT_EQ(FindBugSubmitter(users, submitter), nullptr);

    // An address alone never matches by the empty names.
    BugSubmitter byAddress;
    // The second customer has empty names just as this submitter does, so a search that compared
    // empty names would wrongly return it. It is found only once the address fits, in any case of
    // letters.
    byAddress.email = "nobody@example.com";
    EXPECT_EQ(FindBugSubmitter(users, byAddress), nullptr);
    byAddress.email = "OTHER@example.com";
    EXPECT_EQ(FindBugSubmitter(users, byAddress), &namesless);

    BugSubmitter byName;
    byName.firstName = "LOU";
    byName.lastName = "lake";
    // The names fit and the address does not, and the customer is still found: a match by name
    // does not need the address to agree.
    byName.email = "changed@example.com";
    EXPECT_EQ(FindBugSubmitter(users, byName), &live);
    EXPECT_EQ(FindBugSubmitter(users, BugSubmitter{}), nullptr);

    // A name longer than the record keeps finds the customer made from it.
    BugSubmitter longName;
    // Fifty letters pass the submitter's own limit of 63 and are shortened only by the user
    // record. The search has to allow for that shortening, or each further report under this name
    // would make another customer.
    longName.firstName = std::string(50, 'q');
    ASSERT_EQ(Submit({{"FNAM", longName.firstName}}), Bytes{0});
    CUserRecord* made = LastPerson();
    EXPECT_EQ(FindBugSubmitter(users, longName), made);
    EXPECT_NE(gone.Id(), made->Id());
}

TEST_F(WebReportBugTest, FoundSubmitterIsUsedAsItIs) {
    CUserRecord& live = AddCustomer("Lou", "Lake", "lou@example.com");
    const uint32_t people = PeopleCount();
    // The names match in another case of letters. The address and the phone number differ from the
    // record, and the checks below show that a found customer is not updated from the report.
    ASSERT_EQ(Submit({{"FNAM", "lou"}, {"LNAM", "LAKE"}, {"EMAL", "new@example.com"}, {"PHON", "1"}}), Bytes{0});
    EXPECT_EQ(PeopleCount(), people);
    EXPECT_EQ(LastAdded()->GetReportedByEntry(1)->GetReporter(), live.Id());
    std::string text;
    live.GetEmailAddress(text);
    EXPECT_EQ(text, "lou@example.com");
    live.GetFirstName(text);
    EXPECT_EQ(text, "Lou");
    live.GetPhoneNumber(0, text);
    EXPECT_EQ(text, "");
}

TEST_F(WebReportBugTest, DeletedCustomerIsNotReusedNorByTheReporterName) {
    CUserRecord& gone = AddCustomer("Dana", "Doe", "dana@example.com", /*deleted=*/true);
    const uint32_t people = PeopleCount();
    ASSERT_EQ(Submit({{"FNAM", "Dana"}, {"LNAM", "Doe"}, {"EMAL", "dana@example.com"}}), Bytes{0});
    ASSERT_EQ(PeopleCount(), people + 1);
    const uint32_t submitter = LastAdded()->GetReportedByEntry(1)->GetReporter();
    EXPECT_NE(submitter, gone.Id());
    EXPECT_EQ(submitter, LastPerson()->Id());

    // FNDB names the deleted customer: a live person is made of that name (none other bears it
    // but the customer just made, which is found).
    Document().Users().DeleteRecord(LastPerson(), true);
    ASSERT_EQ(Submit({{"FNDB", "Dana Doe"}, {"DESC", "d"}}), Bytes{0});
    ASSERT_EQ(PeopleCount(), people + 2);
    CUserRecord* named = LastPerson();
    EXPECT_EQ(LastAdded()->GetReportedByEntry(1)->GetReporter(), named->Id());
    EXPECT_FALSE(named->IsDeleted());
    EXPECT_TRUE(named->IsCustomer());

    // A live one of that name is found.
    ASSERT_EQ(Submit({{"FNDB", "dana doe"}}), Bytes{0});
    EXPECT_EQ(PeopleCount(), people + 2);
    EXPECT_EQ(LastAdded()->GetReportedByEntry(1)->GetReporter(), named->Id());

    // The submitter comes before the reporter FNDB names, which is then not made.
    ASSERT_EQ(Submit({{"FNDB", "Zed Zee"}, {"EMAL", "dana@example.com"}}), Bytes{0});
    EXPECT_EQ(PeopleCount(), people + 3);
    EXPECT_EQ(FindUserByName(&Document().Users(), "Zed", "Zee"), nullptr);
}

// Anyone may post the form: naming a staff member by name, address or in the reporter field
// files the report under a customer, the acknowledgement goes to that customer, and the staff
// member's record is left as it was.
TEST_F(WebReportBugTest, AStrangerNamingStaffIsFiledUnderACustomer) {
    // The expected names and address are spelled as the report has them and not as the staff
    // record does. The reporter field is split into first and last name in either order: "Alice
    // Smith" and "Smith, Alice" give the same two names, and no address.
    const struct {
        std::string name;
        Tags tags;
        // The customer's names and address as the report makes them.
        std::string first, last, email;
    } cases[] = {
        {"first and last name", {{"FNAM", "ALICE"}, {"LNAM", "smith"}, {"EMAL", "x@stranger.example"}},
         "ALICE", "smith", "x@stranger.example"},
        {"address", {{"EMAL", "Alice@Staff.example"}}, "", "", "Alice@Staff.example"},
        {"log-in, which is erin's first name", {{"FNAM", "erin"}, {"EMAL", "y@stranger.example"}}, "erin", "",
         "y@stranger.example"},
        {"reporter field", {{"FNDB", "Alice Smith"}, {"DESC", "d"}}, "Alice", "Smith", ""},
        {"reporter field, last name first", {{"FNDB", "Smith, Alice"}}, "Alice", "Smith", ""},
        {"a new name (control)", {{"FNAM", "Nina"}, {"LNAM", "New"}, {"EMAL", "nina@example.com"}}, "Nina",
         "New", "nina@example.com"},
    };
    // Each case on a fresh copy of the project; a failed one does not stop the next.
    const auto report = [&](const auto& c) {
        Fresh();
        CPreferences preferences;
        // Makes sure that the preferences changed below are the ones other code reaches through
        // gPreferences; otherwise the acknowledgement switch would have no effect.
        ASSERT_EQ(gPreferences, &preferences);
        preferences.AckFennickSubmitter = 1;
        services.mail.mailTemplates[1] = {"Thanks", "Got it"};
        services.mail.notifications.clear();
        CUserRecord& alice = User(webtest::kAliceId);
        // Gives alice the name and address that the reports will claim. The update writes them to
        // the file, which is needed because the comparison further down reads the file.
        alice.SetLastName("Smith");
        alice.SetEmailAddress("alice@staff.example");
        alice.SetEmailType(1);
        ASSERT_EQ(Document().Users().UpdateRecord(&alice), dbNoError);
        // Takes the raw stored bytes of both staff members, so a change to any stored field shows
        // and not only to the ones a check would name. It uses EXPECT because ASSERT cannot be
        // used in a function that returns a value.
        const auto staffBodies = [&] {
            std::vector<std::vector<uint8_t>> bodies;
            for (uint32_t id : {webtest::kAliceId, webtest::kErinId}) {
                bodies.emplace_back();
                EXPECT_EQ(Document().GetRecordStore()->ReadRecord(FourCharCode("user"), id, bodies.back()),
                          dbNoError);
            }
            return bodies;
        };
        const std::vector<std::vector<uint8_t>> staffBefore = staffBodies();
        const uint32_t people = PeopleCount();

        ASSERT_EQ(Submit(c.tags), Bytes{0});
        ASSERT_EQ(PeopleCount(), people + 1);
        CUserRecord* made = LastPerson();
        EXPECT_EQ(LastAdded()->GetReportedByEntry(1)->GetReporter(), made->Id());
        EXPECT_TRUE(made->IsCustomer());
        EXPECT_TRUE(StoredUser(made->Id())->IsCustomer());
        std::string text;
        made->GetFirstName(text);
        EXPECT_EQ(text, c.first);
        made->GetLastName(text);
        EXPECT_EQ(text, c.last);
        made->GetEmailAddress(text);
        EXPECT_EQ(text, c.email);
        // Only a report with an address leads to mail, and the recipient must be the very record
        // just made, even where its address equals alice's apart from the case of letters.
        if (!c.email.empty()) {
            ASSERT_EQ(services.mail.notifications.size(), 1u);
            ASSERT_EQ(services.mail.notifications[0].recipients.size(), 1u);
            EXPECT_EQ(services.mail.notifications[0].recipients[0], made);
        } else {
            EXPECT_TRUE(services.mail.notifications.empty());
        }
        EXPECT_EQ(staffBodies(), staffBefore);
        EXPECT_FALSE(alice.IsCustomer());

        // The same report again finds the customer it made.
        ASSERT_EQ(Submit(c.tags), Bytes{0});
        EXPECT_EQ(PeopleCount(), people + 1);
        EXPECT_EQ(LastAdded()->GetReportedByEntry(1)->GetReporter(), made->Id());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        report(c);
    }
}

TEST_F(WebReportBugTest, AssignmentByTheAddingRule) {
    // Rule 2: the project's named user, told by mail with no sender.
    Document().ProjectInfo().SetNewDefectAssignment(2);
    Document().ProjectInfo().SetNewDefectAssignee(webtest::kErinId);
    ASSERT_EQ(Submit({{"DESC", "d"}}), Bytes{0});
    // The assignment is checked in memory and in the file. The assignee's notice comes before the
    // general one, and both have no sender because no user stands behind an anonymous report.
    CDefectRecord& assigned = *LastAdded();
    EXPECT_EQ(assigned.GetAssignedToRecord(), &User(webtest::kErinId));
    EXPECT_EQ(Stored(assigned.Id())->GetWorkflow().assignedTo, webtest::kErinId);
    EXPECT_EQ(NoticeKinds(), (std::vector<std::string>{"assignee", "new"}));
    EXPECT_EQ(services.mail.defectNotices[0].assignee, &User(webtest::kErinId));
    EXPECT_EQ(services.mail.defectNotices[0].sender, nullptr);
    EXPECT_EQ(services.mail.defectNotices[1].sender, nullptr);

    // Rule 1 with ENTB: nobody entered an anonymous report, so nobody gets it.
    services.mail.defectNotices.clear();
    Document().ProjectInfo().SetNewDefectAssignment(1);
    ASSERT_EQ(Submit({{"ENTB", std::to_string(webtest::kAliceId)}}), Bytes{0});
    EXPECT_EQ(LastAdded()->GetEnteredBy(), 0u);
    EXPECT_EQ(LastAdded()->GetAssignedToRecord(), nullptr);
    EXPECT_EQ(NoticeKinds(), (std::vector<std::string>{"new"}));
}

TEST_F(WebReportBugTest, AcknowledgementGoesToTheSubmitter) {
    CPreferences preferences;
    ASSERT_EQ(gPreferences, &preferences);
    preferences.AckFennickSubmitter = 1;
    // Each placeholder is replaced once, so the second %SEQN% stays in the text as written. %MAIL%
    // becomes the description with ">" before every line: "one\r\ntwo" is stored as "one\rtwo" and
    // mailed as ">one\r>two".
    services.mail.mailTemplates[1] = {"Got %SUMM%", "Number %SEQN%, again %SEQN%\r%MAIL%"};
    ASSERT_EQ(Submit({{"FNAM", "Ann"}, {"EMAL", "ann@example.com"}, {"SUMM", "Crash"}, {"DESC", "one\r\ntwo"}}),
              Bytes{0});
    CDefectRecord& added = *LastAdded();
    ASSERT_EQ(services.mail.notifications.size(), 1u);
    const auto& ack = services.mail.notifications[0];
    EXPECT_EQ(ack.subject, "Got Crash");
    EXPECT_EQ(ack.text, "Number " + added.GetReference() + ", again %SEQN%\r>one\r>two");
    ASSERT_EQ(ack.recipients.size(), 1u);
    EXPECT_EQ(ack.recipients[0], LastPerson());
    EXPECT_EQ(ack.sender, &User(webtest::kDemoId));
    EXPECT_EQ(services.mail.deliverCalls, 1);

    // Without the sequence number %SEQN% goes empty; a submitter whose mail is not Internet
    // mail, or who has no address, gets none.
    preferences.AssignFennickImportSeqNum = 0;
    ASSERT_EQ(Submit({{"EMAL", "ann@example.com"}, {"DESC", "x"}}), Bytes{0});
    ASSERT_EQ(services.mail.notifications.size(), 2u);
    EXPECT_EQ(services.mail.notifications[1].text, "Number , again %SEQN%\r>x");
    EXPECT_EQ(LastAdded()->GetReference(), "");

    CUserRecord& other = AddCustomer("Otto", "Other", "otto@example.com");
    other.SetEmailType(2);
    AddCustomer("Nils", "Noaddress", "");
    // Both reports carry only names and find the customers added above. Otto is passed over for
    // his mail type and Nils for having no address, so the count of acknowledgements stays at 2.
    ASSERT_EQ(Submit({{"FNAM", "Otto"}, {"LNAM", "Other"}}), Bytes{0});
    ASSERT_EQ(Submit({{"FNAM", "Nils"}, {"LNAM", "Noaddress"}}), Bytes{0});
    EXPECT_EQ(services.mail.notifications.size(), 2u);

    // Off: none.
    preferences.AckFennickSubmitter = 0;
    ASSERT_EQ(Submit({{"EMAL", "ann@example.com"}}), Bytes{0});
    EXPECT_EQ(services.mail.notifications.size(), 2u);
}

// Without a mail exchange the report is stored all the same, its submitter with it; nothing reaches
// the mail exchange the project had before.
TEST_F(WebReportBugTest, WithoutMailTheReportIsStillStored) {
    const uint32_t defects = DefectCount();
    const uint32_t people = PeopleCount();
    // Only the pointer the server uses is cleared. The fixture's own mail object stays and is
    // examined below to show that nothing was sent through it.
    Services().mail = nullptr;
    ASSERT_EQ(Submit({{"EMAL", "q@example.com"}, {"DESC", "No mail here"}}), Bytes{0});
    ASSERT_EQ(DefectCount(), defects + 1);
    EXPECT_EQ(Stored(LastAdded()->Id())->GetSummary(), "No mail here...");
    ASSERT_EQ(PeopleCount(), people + 1);
    std::string email;
    LastPerson()->GetEmailAddress(email);
    EXPECT_EQ(email, "q@example.com");
    EXPECT_EQ(LastAdded()->GetReportedByEntry(1)->GetReporter(), LastPerson()->Id());
    EXPECT_TRUE(services.mail.defectNotices.empty());
    EXPECT_TRUE(services.mail.notifications.empty());
    EXPECT_EQ(services.mail.deliverCalls, 0);
}

TEST_F(WebReportBugTest, MarkerThatNeverArrivesStoresNothingAndHoldsUpNobody) {
    const uint32_t defects = DefectCount();
    const uint32_t people = PeopleCount();
    // The first two exchanges stop before and halfway through the four 0x2A bytes that the third
    // one sends in full. The empty reply means that the request was dropped without an answer.
    EXPECT_EQ(Exchange({0x70}), Bytes{});
    EXPECT_EQ(Exchange({0x70, 0x2A, 0x2A}), Bytes{});
    // The record broken off after a field.
    Bytes cut = {0x70, 0x2A, 0x2A, 0x2A, 0x2A, 'E', 'M', 'A', 'L', 0x03, 0x00, 'a', '@'};
    EXPECT_EQ(Exchange(cut), Bytes{});
    EXPECT_EQ(DefectCount(), defects);
    EXPECT_EQ(PeopleCount(), people);
    // The next report is served at once.
    EXPECT_EQ(Send(Report({{"DESC", "d"}})), Bytes{0});
    EXPECT_EQ(DefectCount(), defects + 1);
}

TEST_F(WebReportBugTest, ReportsComeOneASecond) {
    const uint32_t defects = DefectCount();
    // Uses Send and not Submit, because Submit would move the clock past the wait that is being
    // measured here.
    EXPECT_EQ(Send(Report({{"DESC", "first"}})), Bytes{0});
    // One tick short of the interval the second report gets 0xFF and stores nothing. One more tick
    // completes the interval counted from the first report, and the third is taken.
    clock.AdvanceTicks(kBugReportIntervalTicks - 1);
    EXPECT_EQ(Send(Report({{"DESC", "second"}, {"EMAL", "s@example.com"}})), Bytes{0xFF});
    EXPECT_EQ(DefectCount(), defects + 1);
    EXPECT_EQ(LastAdded()->GetSummary(), "first...");
    // A refused report does not start the wait again.
    clock.AdvanceTicks(1);
    EXPECT_EQ(Send(Report({{"DESC", "third"}})), Bytes{0});
    EXPECT_EQ(DefectCount(), defects + 2);
}

TEST_F(WebReportBugTest, NoProjectAnswers1) {
    // Without an open project the answer is 1, which differs from the 11 given when a report
    // cannot be stored.
    services.shell.openProject = nullptr;
    EXPECT_EQ(Send(Report({{"DESC", "d"}})), Bytes{1});
}

// A report that cannot be stored answers 11, adds no defect and leaves no customer behind: the
// customer it made carries the deleted mark, in the file too, and the other stations are told.
TEST_F(WebReportBugTest, FailedDefectAddTakesTheNewCustomerBack) {
    // The three points at which adding the defect can fail after its customer has been made: the
    // write itself, or taking either of the two counters.
    enum class Failure { DefectWrite, NumberCounterHeld, SequenceCounterHeld };
    const struct {
        std::string name;
        Failure failure;
    } cases[] = {
        {"the defect's write fails", Failure::DefectWrite},
        {"another station holds the number counter", Failure::NumberCounterHeld},
        {"another station holds the sequence counter", Failure::SequenceCounterHeld},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        services.mail.defectNotices.clear();
        services.mail.deliverCalls = 0;
        const uint32_t defects = DefectCount();
        const uint32_t people = PeopleCount();
        const uint32_t messages = MessageCount();
        const uint32_t sequence = Counter(kMiscImportSequenceCounter);

        // Declared outside the branch so that the lock taken through it is still held while the
        // report is sent. In the case of the failing write it is never opened.
        CRecordStore other(clock);
        if (c.failure == Failure::DefectWrite) {
            // Only the defect's body is as large as its description.
            platform::SetWriteHook([](const platform::WriteHookCall& call) {
                platform::WriteHookDecision decision;
                // The smaller writes go through, so the customer can be added and later marked
                // deleted; only a body holding the description of 6000 bytes reaches 4000. A hook
                // that failed everything would stop at the customer and never get to the step
                // under test.
                if (!call.isSync && call.length >= 4000) decision.action = platform::WriteHookDecision::Fail;
                return decision;
            });
        } else {
            // A second store on the same file plays another station. It registers bob and locks
            // the counter in his name, so the server cannot take the number it needs.
            ASSERT_EQ(other.Open(Path()), dbNoError);
            ASSERT_EQ(other.RegisterUser(webtest::kBobId), dbNoError);
            const uint32_t counter = c.failure == Failure::NumberCounterHeld ? kMiscDefectNumberCounter
                                                                              : kMiscImportSequenceCounter;
            ASSERT_EQ(other.LockRecord(kMisc, counter, webtest::kBobId), dbNoError);
        }
        const Bytes reply = Submit({{"FNAM", "Fay"}, {"LNAM", "Fail"}, {"DESC", std::string(6000, 'd')}});
        // The hook is removed before the first assertion, since a failed ASSERT leaves the test
        // and would otherwise leave the hook active. The other store is closed for the sake of the
        // second report below, which needs the counter again.
        platform::SetWriteHook(nullptr);
        if (other.IsOpen()) other.Close();

        EXPECT_EQ(reply, Bytes{11});
        EXPECT_EQ(DefectCount(), defects);
        ASSERT_EQ(PeopleCount(), people + 1);
        CUserRecord* made = LastPerson();
        EXPECT_TRUE(made->IsDeleted());
        EXPECT_TRUE(StoredUser(made->Id())->IsDeleted());
        const std::vector<MessageRecord> posted = MessagesSince(messages);
        // Exactly one message, the deletion: the other stations are not told of a new customer
        // before the defect is stored.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].kind, kRecordDeletedMessage);
        // The message holds the type code and then the id as four bytes, highest first, so id 9
        // ends in 0, 0, 0, 9. Only the last byte is filled in here, which works for ids below 256.
        const std::array<uint8_t, 8> data{'u', 's', 'e', 'r', 0, 0, 0, static_cast<uint8_t>(made->Id())};
        EXPECT_EQ(posted[0].data, data);
        EXPECT_TRUE(services.mail.defectNotices.empty());
        EXPECT_EQ(services.mail.deliverCalls, 0);
        if (c.failure == Failure::SequenceCounterHeld) {
            EXPECT_EQ(Counter(kMiscImportSequenceCounter), sequence);
        }

        // The same report again finds nobody of those names and is stored.
        ASSERT_EQ(Submit({{"FNAM", "Fay"}, {"LNAM", "Fail"}}), Bytes{0});
        EXPECT_EQ(DefectCount(), defects + 1);
        // The count includes the customer taken back by the failed report, so the new one makes it
        // people + 2. That the second report makes one at all shows that the marked record is not
        // used again.
        EXPECT_EQ(PeopleCount(), people + 2);
        EXPECT_EQ(LastAdded()->GetReportedByEntry(1)->GetReporter(), LastPerson()->Id());
    }
}

TEST_F(WebReportBugTest, FailedCustomerAddStoresNothing) {
    const uint32_t defects = DefectCount();
    const uint32_t people = PeopleCount();
    // The counter is noted to show that a report failing at its customer uses up no defect number:
    // the customer is added before a number is taken.
    const uint32_t number = Counter(kMiscDefectNumberCounter);
    platform::SetWriteHook([](const platform::WriteHookCall&) {
        return platform::WriteHookDecision{platform::WriteHookDecision::Fail};
    });
    const Bytes submitted = Submit({{"EMAL", "z@example.com"}, {"DESC", "d"}});
    // The same failure by the other way of making a customer, from the reporter field. Submit has
    // moved the clock on, so the 11 comes from the failed write and not from the wait between
    // reports. Both replies are kept and checked only after the hook is gone.
    const Bytes named = Submit({{"FNDB", "Zoe Zed"}, {"DESC", "d"}});
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(submitted, Bytes{11});
    EXPECT_EQ(named, Bytes{11});
    EXPECT_EQ(DefectCount(), defects);
    // The count is unchanged, unlike after a failed defect add: a customer whose own write fails
    // does not stay in the table at all, not even marked deleted.
    EXPECT_EQ(PeopleCount(), people);
    EXPECT_EQ(Counter(kMiscDefectNumberCounter), number);
    EXPECT_TRUE(services.mail.defectNotices.empty());
}

}  // namespace
