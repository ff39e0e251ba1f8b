// Editing the open defect through the request server: its fields, reports and notification list,
// saving and cancelling the edit, the one-exchange add and the store of a changed defect; what
// each stores, posts and mails, and what rights and locks refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/Dates.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "core/store/Stations.h"
#include "document/DBDoc.h"
#include "platform/File.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/SystemRecord.h"
#include "server/DefectEditCommands.h"
#include "server/ServerTestSupport.h"
#include "server/WebSession.h"
#include "support/AutomaticAssignmentCases.h"
#include "support/HoldLockProcess.h"
#include "support/WebTestProject.h"
#include "wire/DefectMessages.h"

namespace {

using namespace servertest;
using wire::kDefectTableCode;
using webtest::kAliceId;
using webtest::kErinId;

// Record codes for reading the store directly: the messages by position, the defects by id. The
// tests use them to look past the records that the document keeps in memory.
constexpr uint32_t kMessages = FourCharCode("msgs");
constexpr uint32_t kDfct = FourCharCode("dfct");
constexpr uint8_t kEdit = wire::kDefectModeEdit;
constexpr uint8_t kAdd = wire::kDefectModeAdd;
constexpr uint8_t kView = wire::kDefectModeView;

// Builds the form part of a request from pairs of tag and text, in the order given. A tag the
// server does not know can be sent as well, which the workflow test makes use of.
wire::TaggedRecord Fields(std::vector<std::pair<std::string, std::string>> fields) {
    wire::TaggedRecord record;
    for (auto& [tag, value] : fields) {
        record.fields.push_back({wire::WireFourCharCode(tag), std::move(value)});
    }
    return record;
}

// Looks at the first report only, and needs the defect to have one.
std::string VersionFound(const CDefectRecord& defect) {
    std::string version;
    defect.GetReportedByEntry(1)->GetVersionFound(version);
    return version;
}

// 0xEE stands for "no reply at all". None of the tests expects it as a status, so an empty reply
// fails the comparison instead of passing for some answer.
uint8_t StatusOf(const Bytes& reply) { return reply.empty() ? 0xEE : reply[0]; }

// The entry number after status 0, or 0xFFFFFFFF when the reply is not that.
uint32_t EntryOf(const Bytes& reply) {
    // The status byte comes first and the entry number follows only after 0, so the order of these
    // conditions matters: Decode is not tried on a refusal. 0xFFFFFFFF cannot be mistaken for one
    // of the small entry numbers the tests expect.
    wire::ByteSource source(reply);
    uint8_t status = 0xEE;
    wire::EntryNumberReply entry;
    if (!source.ReadU8(status) || status != 0 || !entry.Decode(source)) return 0xFFFFFFFF;
    return entry.entry;
}

// The ids on the defect's notification list in list order, read from position 1. The order counts,
// because the tests compare whole vectors.
std::vector<uint32_t> ListIds(const CDefectRecord& defect) {
    std::vector<uint32_t> ids;
    const CSerializableArray& list = defect.GetNotificationList();
    for (uint32_t i = 1; i <= list.Count(); ++i) {
        uint32_t id = 0;
        list.GetAt(i, &id);
        ids.push_back(id);
    }
    return ids;
}

// A test plays the web page: it loads a defect for a session, changes it with Update or the report
// and list requests, and ends with Save or Cancel. Defect and OpenOf give the record in memory
// with its unsaved changes, while Stored and StoredBody give what the file holds. Comparing the
// two shows whether a change was merely made or really stored.
class DefectEditCommandsTest : public WebProjectTest {
protected:
    // Reads the test's own clock, which moves only when a test advances it. That is why times can
    // be compared exactly with the ones the server put in.
    uint32_t Now() {
        uint32_t now = 0;
        GetNowSeconds(&now, clock);
        return now;
    }

    // The page's load: LoadEditDefect (or, with code, LoadAddDefect); its status.
    uint8_t Load(uint32_t cookie, uint32_t id, uint8_t mode = kEdit,
                 wire::WireCommandCode code = wire::WireCommandCode::LoadEditDefect) {
        wire::ByteSink sink;
        sink.WriteU8(static_cast<uint8_t>(code));
        wire::LoadEditDefectRequest{cookie, id, 0, 0, mode}.Encode(sink);
        return StatusOf(Exchange(sink.Bytes()));
    }
    // Loads a stored defect for the session: locked when nobody else holds it.
    CDefectRecord& Open(uint32_t cookie, uint32_t id) {
        // The reference is to the document's own record, the one the session edits, and not to a
        // copy. Changes from later requests show through it at once, before any save.
        EXPECT_EQ(Load(cookie, id), 0);
        return Defect(id);
    }
    // Loads a new defect for the session.
    CDefectRecord& OpenNew(uint32_t cookie) {
        EXPECT_EQ(Load(cookie, 0, kAdd, wire::WireCommandCode::LoadAddDefect), 0);
        CDefectRecord* defect = OpenOf(cookie);
        EXPECT_NE(defect, nullptr);
        // A new defect has id 0 until it is stored. A missing one is given 1 here so that this
        // check fails as well.
        EXPECT_EQ(defect != nullptr ? defect->Id() : 1, 0u);
        return *defect;
    }
    // The defect the session has open, or null when it has none. The cast relies on the record
    // having been asked for under the defect table's code.
    CDefectRecord* OpenOf(uint32_t cookie) {
        return static_cast<CDefectRecord*>(SessionOf(cookie).GetOpenRecord(kDefectTableCode));
    }

    // `entry` is the report that the entry fields go to, counted from 1; 0 means the defect's own
    // fields alone. The record id must be that of the open defect, 0 for a new one.
    uint8_t Update(uint32_t cookie, uint32_t recordId, uint32_t entry, wire::TaggedRecord record,
                   uint8_t mode = kEdit) {
        wire::UpdateDefectRequest request;
        request.cookie = cookie;
        request.recordId = recordId;
        request.mode = mode;
        request.reportedBy = entry;
        request.formPage = 1;
        request.record = std::move(record);
        return StatusOf(Send(request));
    }
    uint8_t Save(uint32_t cookie, uint32_t recordId, uint8_t mode = kEdit) {
        return StatusOf(Send(wire::SaveEditDefectRequest{cookie, recordId, mode}));
    }
    uint8_t Cancel(uint32_t cookie, uint32_t recordId, uint8_t mode = kEdit) {
        return StatusOf(Send(wire::CancelEditDefectRequest{cookie, recordId, mode}));
    }
    Bytes AddReport(uint32_t cookie, uint32_t recordId) {
        return Send(wire::AddReportedByRequest{cookie, recordId, 0});
    }
    Bytes RemoveReport(uint32_t cookie, uint32_t recordId, uint32_t entry) {
        return Send(wire::RemoveReportedByRequest{cookie, recordId, entry});
    }
    uint8_t AddNotify(uint32_t cookie, std::string ids) {
        return StatusOf(Send(wire::AddNotifyUsersRequest{cookie, std::move(ids)}));
    }
    uint8_t RemoveNotify(uint32_t cookie, std::string ids) {
        return StatusOf(Send(wire::RemoveNotifyUsersRequest{cookie, std::move(ids)}));
    }

    std::vector<MessageRecord> MessagesSince(uint32_t since) {
        std::vector<MessageRecord> messages;
        for (uint32_t position = since + 1; position <= MessageCount(); ++position) {
            std::vector<uint8_t> body;
            EXPECT_EQ(Document().GetRecordStore()->ReadRecordAt(kMessages, position, body, nullptr),
                      dbNoError);
            if (body.size() == MessageRecord::kSize) messages.push_back(MessageRecord::Decode(body.data()));
        }
        return messages;
    }
    // The message data is the table's four letters and the id as four big-endian bytes. Only the
    // last byte of the id is filled in, so this serves for ids up to 255.
    void ExpectDefectChangedMessage(const MessageRecord& message, uint32_t id) {
        EXPECT_EQ(message.kind, kRecordChangedMessage);
        EXPECT_EQ(message.length, 8u);
        const std::array<uint8_t, 8> data{'d', 'f', 'c', 't', 0, 0, 0, static_cast<uint8_t>(id)};
        EXPECT_EQ(message.data, data);
    }
    // The bytes as the store holds them. Comparing two of these shows a change in any stored
    // field, also in one that no test names.
    std::vector<uint8_t> StoredBody(uint32_t id) {
        std::vector<uint8_t> body;
        EXPECT_EQ(Document().GetRecordStore()->ReadRecord(kDfct, id, body), dbNoError);
        return body;
    }
    // Builds a separate record from the stored bytes. Looking at it neither reads the open defect
    // again nor disturbs its unsaved changes.
    std::unique_ptr<CDefectRecord> Stored(uint32_t id) {
        const std::vector<uint8_t> body = StoredBody(id);
        return std::make_unique<CDefectRecord>(body.data(), body.size(), &Document());
    }
    uint32_t DefectCount() { return Document().Defects().Count(); }
    // Goes by the highest id and not by the position in the table, so it does not depend on how
    // the table is ordered. An empty table gives null.
    CDefectRecord* LastAdded() {
        CDefectRecord* last = nullptr;
        for (uint32_t i = 1; i <= Document().Defects().Count(); ++i) {
            auto* defect = static_cast<CDefectRecord*>(Document().Defects().RecordAt(i));
            if (last == nullptr || defect->Id() > last->Id()) last = defect;
        }
        return last;
    }
    std::vector<std::string> NoticeKinds() {
        std::vector<std::string> kinds;
        for (const auto& notice : services.mail.defectNotices) kinds.push_back(notice.kind);
        return kinds;
    }
    // The id of the nth item of the type pick list, counted from 1. Requests name an item by this
    // id and not by its place.
    uint32_t TypeItem(uint32_t n) {
        CRecord* item = Document().GetPickList(FourCharCode("type"))->RecordAt(n);
        EXPECT_NE(item, nullptr);
        return item != nullptr ? item->Id() : 0;
    }
    // Makes a stored defect pass verification (state 4) as a saved verify event would.
    void PassVerification(uint32_t id) {
        // Works on the document directly, without a session or a request, so nothing has to be
        // loaded or locked for it. An ASSERT that fails in here ends this helper and not the
        // calling test.
        CDefectRecord& defect = Defect(id);
        defect.AddEvent(std::make_unique<CVerifyEvent>(webtest::kDemoId, Now(), nullptr, kVerifyPassed));
        ASSERT_EQ(defect.GetState(), kStatePassedVerification);
        ASSERT_EQ(Document().Defects().UpdateRecord(&defect), dbNoError);
    }
};

// ---- UpdateDefect ----

TEST_F(DefectEditCommandsTest, UpdateSetsTheFieldsOfTheEntryItNames) {
    const uint32_t alice = Login("alice", "alicepw");
    CDefectRecord& defect = Open(alice, 1);
    ASSERT_EQ(defect.GetReportedByCount(), 1);

    // Entry 0: the defect's own fields, none of an entry.
    EXPECT_EQ(Update(alice, 1, 0, Fields({{"SUMM", "Renamed"}, {"FNDV", "9.9"}})), 0);
    // The request also carried FNDV, a field of a report. With entry 0 the summary is taken and
    // the version stays "1.0".
    EXPECT_EQ(defect.GetSummary(), "Renamed");
    EXPECT_EQ(VersionFound(defect), "1.0");

    // An entry the defect does not have: nothing at all.
    EXPECT_EQ(Update(alice, 1, 2, Fields({{"SUMM", "Again"}, {"FNDV", "9.9"}})), 0);
    // The answer is 0 all the same, but even the summary, which belongs to no report, is left
    // alone when the named entry does not exist.
    EXPECT_EQ(defect.GetSummary(), "Renamed");
    EXPECT_EQ(VersionFound(defect), "1.0");

    // Entry 1, with its line ends made CR.
    EXPECT_EQ(Update(alice, 1, 1, Fields({{"FNDV", "9.9"}, {"DESC", "a\r\nb\nc"}})), 0);
    EXPECT_EQ(VersionFound(defect), "9.9");
    // CR LF becomes a single CR and a lone LF becomes CR too: "a\r\nb\nc" is kept as "a\rb\rc".
    EXPECT_EQ(std::string(defect.GetReportedByEntry(1)->GetDescription().GetText()), "a\rb\rc");
}

TEST_F(DefectEditCommandsTest, UpdateTakesOnlyPickListItemsThatExist) {
    const uint32_t alice = Login("alice", "alicepw");
    CDefectRecord& defect = Open(alice, 1);
    // Picks the type the defect does not have yet. Posting the one it already has would prove
    // nothing.
    const uint32_t other = defect.GetType() == TypeItem(1) ? TypeItem(2) : TypeItem(1);

    EXPECT_EQ(Update(alice, 1, 0, Fields({{"TYPE", std::to_string(other)}})), 0);
    EXPECT_EQ(defect.GetType(), other);
    // An empty text, an unknown id, a text that is no number and 0 are passed over without an
    // error: the status stays 0 and the type set before is kept.
    for (const char* value : {"", "9999", "x", "0"}) {
        EXPECT_EQ(Update(alice, 1, 0, Fields({{"TYPE", value}})), 0);
        EXPECT_EQ(defect.GetType(), other) << "TYPE \"" << value << "\"";
    }
}

TEST_F(DefectEditCommandsTest, UpdateOfWorkflowFieldsChangesNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    CDefectRecord& defect = Open(alice, 1);
    // The defect is not changed after loading, so its stored bytes are also what it should
    // serialize to afterwards. Comparing whole bodies catches a change to the status, the
    // assignee, the number or anything else.
    const std::vector<uint8_t> before = StoredBody(1);
    EXPECT_EQ(Update(alice, 1, 1,
                     Fields({{"STAT", "Closed"}, {"ASST", "3"}, {"DNUM", "99"}, {"XXXX", "1"}})),
              0);
    std::vector<uint8_t> now;
    ASSERT_TRUE(defect.SerializeToMemory(now));
    EXPECT_EQ(now, before);
}

TEST_F(DefectEditCommandsTest, PageValuesPostedAsShownKeepWhatThePageCannotShow) {
    const uint32_t alice = Login("alice", "alicepw");
    CDefectRecord& defect = Defect(1);
    // Entered at 14:35 on the defect's day; the first report on its own configuration.
    DateFields fields;
    SecondsToDateFields(defect.GetDateEntered(), fields);
    fields.hour = 14;
    fields.minute = 35;
    fields.second = 0;
    uint32_t entered = 0;
    DateFieldsToSeconds(fields, entered);
    defect.SetDateEntered(entered);
    CReportedByEntry* entry = defect.GetReportedByEntry(1);
    // Nine hours and one minute are added to the date found. The page shows only the day, so this
    // part is lost in the text and has to survive the round trip by other means.
    const uint32_t found = entry->GetDateFound() + 3600 * 9 + 60;
    entry->SetDateFound(found);
    entry->SetConfigurationKind(CReportedByEntry::kCustomConfiguration);
    entry->SetCustomConfiguration(new CSystemRecord(&Document()));
    ASSERT_EQ(Document().Defects().UpdateRecord(&defect), dbNoError);

    Open(alice, 1);
    // The page opened the defect as the file holds it.
    entry = defect.GetReportedByEntry(1);
    ASSERT_NE(entry, nullptr);
    std::string enteredText;
    std::string foundText;
    FormatDate(entered, false, enteredText);
    FormatDate(found, false, foundText);
    // The posted dates are the same days as the stored ones, so the times of day must stay; the
    // spaces around the first date do not count. "-1" leaves the entry on its own configuration.
    EXPECT_EQ(Update(alice, 1, 1,
                     Fields({{"ENTD", " " + enteredText + " "}, {"FNDD", foundText}, {"TCFG", "-1"}})),
              0);
    EXPECT_EQ(defect.GetDateEntered(), entered);
    EXPECT_EQ(entry->GetDateFound(), found);
    EXPECT_EQ(entry->GetConfigurationKind(), CReportedByEntry::kCustomConfiguration);
    EXPECT_NE(entry->GetCustomConfiguration(), nullptr);
    // A page posted as shown saves as unchanged.
    const uint32_t messages = MessageCount();
    // The save is accepted but posts no message, because nothing differs from what was loaded.
    EXPECT_EQ(Save(alice, 1), 0);
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_EQ(Stored(1)->GetDateEntered(), entered);

    // Another day is a change; configuration 0 is the reporter's own.
    Open(alice, 1);
    entry = defect.GetReportedByEntry(1);  // the save read the defect again
    // A real change in both fields. The new date replaces the old one with its time of day, and
    // "0" drops the custom configuration that "-1" kept above.
    EXPECT_EQ(Update(alice, 1, 1, Fields({{"ENTD", "01/02/2003"}, {"TCFG", "0"}})), 0);
    EXPECT_EQ(defect.GetDateEntered(), ParseDateText("01/02/2003"));
    EXPECT_EQ(entry->GetConfigurationKind(), CReportedByEntry::kReporterConfiguration);
    EXPECT_EQ(entry->GetCustomConfiguration(), nullptr);
}

TEST_F(DefectEditCommandsTest, PagePostedBackAsLoadedSavesAsUnchanged) {
    CDefectRecord& defect = Defect(9);
    // The defect gets values that a page cannot give back exactly: a time of day on two dates, a
    // text that begins with a line end, steps of more than one line and a configuration of its
    // own.
    defect.SetDateEntered(defect.GetDateEntered() + 14 * 3600 + 35 * 60);
    defect.SetWorkaround("\rStarts with a line end\rand goes on");
    CReportedByEntry* entry = defect.GetReportedByEntry(1);
    entry->SetDateFound(entry->GetDateFound() + 3 * 3600);
    entry->SetStepsToReproduce("one\rtwo");
    entry->SetConfigurationKind(CReportedByEntry::kCustomConfiguration);
    entry->SetCustomConfiguration(new CSystemRecord(&Document()));
    ASSERT_EQ(Document().Defects().UpdateRecord(&defect), dbNoError);
    const std::vector<uint8_t> before = StoredBody(9);

    const uint32_t alice = Login("alice", "alicepw");
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::LoadEditDefect));
    wire::LoadEditDefectRequest{alice, 9, 1, 0, kEdit}.Encode(sink);
    const Bytes reply = Exchange(sink.Bytes());
    wire::ByteSource source(reply);
    uint8_t status = 0xEE;
    wire::LoadEditDefectReply page;
    // Set before Decode, because the entry's fields are read from the reply as well: the request
    // named entry 1, and the form below posts them back.
    page.withEntry = true;
    ASSERT_TRUE(source.ReadU8(status) && status == 0 && page.Decode(source));

    // What the form posts: texts as shown, the chosen entry of each list by its id.
    auto chosen = [](const wire::OptionList& list) {
        // 0xFFFFFFFF is the choice the form posts as "-1". Written as an unsigned number it would
        // become "4294967295", which is not what the page sends.
        return list.selectedId == 0xFFFFFFFF ? std::string("-1") : std::to_string(list.selectedId);
    };
    EXPECT_EQ(Update(alice, 9, 1,
                     Fields({{"SUMM", page.summary},
                             {"DSPO", chosen(page.disposition)},
                             {"ENTB", chosen(page.enteredBy)},
                             {"ENTD", page.enteredDate},
                             {"REFR", page.reference},
                             {"TYPE", chosen(page.type)},
                             {"PRIO", chosen(page.priority)},
                             {"PROD", chosen(page.product)},
                             {"COMP", chosen(page.component)},
                             {"SEVR", chosen(page.severity)},
                             {"FNDB", chosen(page.entry.foundBy)},
                             {"FNDD", page.entry.foundDate},
                             {"FNDV", page.entry.foundVersion},
                             {"DESC", page.entry.description},
                             {"REPR", chosen(page.entry.reproducibility)},
                             {"STEP", page.entry.steps},
                             {"TCFG", chosen(page.entry.testConfig)},
                             {"HWSW", page.entry.hardware},
                             {"WORK", page.workaround}})),
              0);
    const uint32_t messages = MessageCount();
    EXPECT_EQ(Save(alice, 9), 0);
    // The stored bytes must be identical, so the times, the line ends and the configuration have
    // all come through the page unharmed. With nothing changed there is also no message and no
    // mail.
    EXPECT_EQ(StoredBody(9), before);
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_TRUE(services.mail.defectNotices.empty());
}

// ---- SaveEditDefect ----

TEST_F(DefectEditCommandsTest, SaveOfANewDefectNumbersItWhenTheProjectNumbersSubmittedDefects) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t count = DefectCount();
    const uint32_t messages = MessageCount();
    OpenNew(alice);
    EXPECT_EQ(Update(alice, 0, 1, Fields({{"SUMM", "Numbered"}}), kAdd), 0);
    EXPECT_EQ(Save(alice, 0, kAdd), 0);
    ASSERT_EQ(DefectCount(), count + 1);
    CDefectRecord* added = LastAdded();
    EXPECT_EQ(added->GetSummary(), "Numbered");
    // The sample project already holds kDefectCount defects, so the next number is one more. The
    // number goes into the record and into the file.
    EXPECT_EQ(added->GetNumber(), static_cast<int32_t>(webtest::kDefectCount + 1));
    EXPECT_EQ(added->AddedTime(), Now());
    EXPECT_EQ(Stored(added->Id())->GetNumber(), added->GetNumber());
    EXPECT_EQ(OpenOf(alice), nullptr);
    EXPECT_EQ(MessageCount(), messages);  // another station finds an added record itself
    EXPECT_EQ(NoticeKinds(), (std::vector<std::string>{"new"}));
    EXPECT_EQ(services.mail.defectNotices[0].sender, &User(kAliceId));
    EXPECT_EQ(services.mail.deliverCalls, 1);

    // With the numbering of submitted defects switched off, the second defect is added without a
    // number and shows "-". The counter still stands at kDefectCount + 1 afterwards, so only the
    // first save took a number.
    DefectNumberingSettings numbering = Document().GetNumbering();
    numbering.numberSubmitted = 0;
    Document().SetNumbering(numbering);
    OpenNew(alice);
    EXPECT_EQ(Save(alice, 0, kAdd), 0);
    std::string number;
    LastAdded()->GetFieldText(1, number, nullptr);
    EXPECT_EQ(number, "-");
    uint32_t counter = 0;
    EXPECT_EQ(Document().ReadCounter(FourCharCode("misc"), kMiscDefectNumberCounter, counter), dbNoError);
    EXPECT_EQ(counter, webtest::kDefectCount + 1);
}

TEST_F(DefectEditCommandsTest, SaveOfANewDefectAssignsItByTheAddingRule) {
    // Rule 1 assigns a new defect to the user who adds it, here erin.
    Document().ProjectInfo().SetNewDefectAssignment(1);
    const uint32_t erin = Login("erin", "erinpw");
    OpenNew(erin);
    EXPECT_EQ(Save(erin, 0, kAdd), 0);
    CDefectRecord* added = LastAdded();
    ASSERT_NE(added->GetAssignedToRecord(), nullptr);
    EXPECT_EQ(added->GetAssignedToRecord()->Id(), kErinId);
    const std::unique_ptr<CDefectRecord> stored = Stored(added->Id());
    // The assignment is stored as an event of its own, dated now and made in erin's name. A new
    // defect has no other event, so the count is exactly 1.
    ASSERT_EQ(stored->GetEventCount(), 1u);
    EXPECT_EQ(stored->GetEvent(1)->GetType(), kEventAssign);
    EXPECT_EQ(stored->GetEvent(1)->GetUser(), kErinId);
    EXPECT_EQ(stored->GetEvent(1)->GetDate(), Now());
    // Two notices are queued, the one about the new defect first, but they go out with a single
    // delivery.
    EXPECT_EQ(NoticeKinds(), (std::vector<std::string>{"new", "assignee"}));
    EXPECT_EQ(services.mail.defectNotices[1].assignee, &User(kErinId));
    EXPECT_EQ(services.mail.deliverCalls, 1);

    // The named user of rule 2.
    Document().ProjectInfo().SetNewDefectAssignment(2);
    Document().ProjectInfo().SetNewDefectAssignee(kAliceId);
    OpenNew(erin);
    EXPECT_EQ(Save(erin, 0, kAdd), 0);
    EXPECT_EQ(LastAdded()->GetAssignedToRecord(), &User(kAliceId));
}

TEST_F(DefectEditCommandsTest, SummaryOnlyChangeStoresPostsOnceAndMailsTheChange) {
    const uint32_t alice = Login("alice", "alicepw");
    Open(alice, 1);
    const uint32_t messages = MessageCount();
    EXPECT_EQ(Update(alice, 1, 0, Fields({{"SUMM", "A better summary"}})), 0);
    EXPECT_EQ(Save(alice, 1), 0);

    EXPECT_EQ(Stored(1)->GetSummary(), "A better summary");
    // The save stamps the defect with the time of the change. One save then means one message for
    // the other stations, one notice and one delivery, and the session gives up both the open
    // defect and its lock.
    EXPECT_EQ(Defect(1).LastChangeTime(), Now());
    const std::vector<MessageRecord> posted = MessagesSince(messages);
    ASSERT_EQ(posted.size(), 1u);
    ExpectDefectChangedMessage(posted[0], 1);
    ASSERT_EQ(NoticeKinds(), (std::vector<std::string>{"changed"}));  // alice is still assigned
    EXPECT_NE(services.mail.defectNotices[0].changeText.find("A better summary"), std::string::npos);
    EXPECT_EQ(services.mail.defectNotices[0].sender, &User(kAliceId));
    EXPECT_EQ(services.mail.deliverCalls, 1);
    EXPECT_EQ(OpenOf(alice), nullptr);
    EXPECT_FALSE(SessionOf(alice).HoldsLock());
}

TEST_F(DefectEditCommandsTest, UnchangedSaveWritesPostsAndMailsNothing) {
    // An after-event rule and a user for it are set on purpose. The defect must still be
    // unassigned at the end, which shows that a save without changes does not run the rule.
    Document().ProjectInfo().SetAfterEventAssignment(3);
    Document().ProjectInfo().SetAfterEventAssignee(kAliceId);
    const uint32_t alice = Login("alice", "alicepw");
    CDefectRecord& defect = Open(alice, 4);  // open and never assigned
    const std::vector<uint8_t> before = StoredBody(4);
    const uint32_t messages = MessageCount();
    std::string entered;
    FormatDate(defect.GetDateEntered(), false, entered);
    // Posts the summary and the day exactly as they are, so fields do arrive but none of them
    // differs.
    EXPECT_EQ(Update(alice, 4, 1, Fields({{"SUMM", defect.GetSummary()}, {"ENTD", entered}})), 0);
    EXPECT_EQ(Save(alice, 4), 0);
    EXPECT_EQ(StoredBody(4), before);
    EXPECT_EQ(defect.GetAssignedToRecord(), nullptr);
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_TRUE(services.mail.defectNotices.empty());
    EXPECT_EQ(services.mail.deliverCalls, 0);
    EXPECT_EQ(OpenOf(alice), nullptr);
}

TEST_F(DefectEditCommandsTest, FixOnTheWebIsAssignedAgainByTheAfterEventRule) {
    Document().ProjectInfo().SetAfterEventAssignment(1);
    const uint32_t alice = Login("alice", "alicepw");
    CDefectRecord& defect = Open(alice, 1);  // assigned to alice
    // Taken before the fix is added, so the stored defect must have two more events: the fix and
    // the automatic assignment after it.
    const uint32_t events = defect.GetEventCount();
    // What the fix's event command does to the open defect.
    defect.AddEvent(std::make_unique<CFixEvent>(kAliceId, Now(), "Done", 1.0, 0, 0, 0, "1.2"));
    // The fix ends alice's assignment. The rule can only be seen at work when the defect is
    // unassigned before the save.
    ASSERT_EQ(defect.GetAssignedToRecord(), nullptr);
    EXPECT_EQ(Save(alice, 1), 0);

    const std::unique_ptr<CDefectRecord> stored = Stored(1);
    ASSERT_EQ(stored->GetEventCount(), events + 2);
    const CDefectEvent* last = stored->GetEvent(events + 2);
    EXPECT_EQ(last->GetType(), kEventAssign);
    EXPECT_EQ(last->GetUser(), kAliceId);
    EXPECT_EQ(last->GetDate(), Now());
    EXPECT_EQ(stored->GetWorkflow().assignedTo, kAliceId);
    EXPECT_EQ(NoticeKinds(), (std::vector<std::string>{"changed", "assignee"}));

    // A view saves without an automatic assignment.
    CDefectRecord& other = Open(alice, 5);
    // The same kind of fix under the same rule, but saved in view mode. The event is added to the
    // open defect and the defect stays unassigned.
    other.AddEvent(std::make_unique<CFixEvent>(kAliceId, Now(), nullptr, 1.0, 0, 0, 0, "1.2"));
    EXPECT_EQ(Save(alice, 5, kView), 0);
    EXPECT_EQ(Stored(5)->GetWorkflow().assignedTo, 0u);
}

// The automatic assignment's table that the defect window runs too: the same rules, states and
// answers through the web page's save (the window's add-single rows have no page and are passed
// over). erin adds the new defects; alice is the earlier assignee, bob the named user.
TEST_F(DefectEditCommandsTest, SaveAssignsByTheTableTheDefectWindowRunsToo) {
    using namespace assignmentcases;
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    CProjectInfo& info = Document().ProjectInfo();
    // Rises only for the cases that change a stored defect, so each of them gets a defect no
    // earlier case has touched: 1, then 2, and so on. The cases with a new defect use none.
    uint32_t changed = 1;
    for (const Case& c : kCases) {
        if (c.addSingle) continue;
        SCOPED_TRACE(c.what);
        info.SetNewDefectAssignment(c.newRule);
        info.SetNewDefectAssignee(webtest::kBobId);
        info.SetAfterEventAssignment(c.afterRule);
        info.SetAfterEventAssignee(webtest::kBobId);
        // Turns the table's answer into a user id: bob for the named user, erin for the one who
        // entered the defect, alice for the earlier assignee, and 0 when nobody is to be assigned.
        const uint32_t expected = c.expect == Expect::kNamedUser         ? webtest::kBobId
                                  : c.expect == Expect::kEnteredBy       ? kErinId
                                  : c.expect == Expect::kEarlierAssignee ? kAliceId
                                                                         : 0;
        if (c.start == Start::kNew) {
            OpenNew(erin);
            ASSERT_EQ(Save(erin, 0, kAdd), 0);
            EXPECT_EQ(Stored(LastAdded()->Id())->GetWorkflow().assignedTo, expected);
            continue;
        }
        const uint32_t id = changed++;
        CDefectRecord& defect = Open(alice, id);
        // The events are dated two hours, one hour and half an hour back, so their dates run in
        // the order in which they are added, and an assignment dated now comes after them.
        defect.AddEvent(std::make_unique<CAssignEvent>(kAliceId, Now() - 7200));
        defect.AddEvent(
            std::make_unique<CFixEvent>(kAliceId, Now() - 3600, "done", 1.0, 0, 0, 0, "1.0"));
        if (c.start == Start::kClosedAfterAssign) {
            defect.AddEvent(std::make_unique<CCloseEvent>(kAliceId, Now() - 1800, nullptr, 0));
        }
        // Must hold in each case before the save. Otherwise an assignee found afterwards could be
        // left over from these events and would not show that the rule ran.
        ASSERT_EQ(defect.GetAssignedToRecord(), nullptr);
        const uint32_t events = defect.GetEventCount();
        ASSERT_EQ(Save(alice, id), 0);
        const std::unique_ptr<CDefectRecord> stored = Stored(id);
        EXPECT_EQ(stored->GetWorkflow().assignedTo, expected);
        // An assignment adds exactly one event. Where nobody is expected the count must not move,
        // so an event that assigns the defect to no one would fail here.
        ASSERT_EQ(stored->GetEventCount(), events + (expected != 0 ? 1u : 0u));
        if (expected != 0) {
            const CDefectEvent* last = stored->GetEvent(stored->GetEventCount());
            EXPECT_EQ(last->GetType(), kEventAssign);
            EXPECT_EQ(last->GetUser(), expected);
            EXPECT_EQ(last->GetDate(), Now());
        }
    }
}

// ---- Failures of the store ----

TEST_F(DefectEditCommandsTest, FailedWriteAnswers11AndKeepsTheEditOpen) {
    Document().ProjectInfo().SetAfterEventAssignment(2);
    const uint32_t alice = Login("alice", "alicepw");
    CDefectRecord& defect = Open(alice, 4);
    EXPECT_EQ(Update(alice, 4, 0, Fields({{"SUMM", "Kept open"}})), 0);
    const uint32_t messages = MessageCount();
    const uint32_t events = defect.GetEventCount();
    {
        FailingWrites failing;
        EXPECT_EQ(Save(alice, 4), 11);
    }
    // After the failed save the session still has the same defect open and locked, so the user
    // loses nothing and can save again.
    EXPECT_EQ(OpenOf(alice), &defect);
    EXPECT_TRUE(SessionOf(alice).HoldsLock());
    EXPECT_EQ(defect.GetEventCount(), events);  // the automatic assignment waits for the store
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_TRUE(services.mail.defectNotices.empty());
    EXPECT_EQ(services.mail.deliverCalls, 0);

    // The second save does the work once: one assignment event, one message and one notice of each
    // kind. Leftovers of the failed try would double them.
    EXPECT_EQ(Save(alice, 4), 0);
    EXPECT_EQ(Stored(4)->GetSummary(), "Kept open");
    EXPECT_EQ(Stored(4)->GetEventCount(), events + 1);
    EXPECT_EQ(MessagesSince(messages).size(), 1u);
    EXPECT_EQ(NoticeKinds(), (std::vector<std::string>{"changed", "assignee"}));
}

TEST_F(DefectEditCommandsTest, NewDefectWhoseNumberCannotBeTakenIsNotAdded) {
    const uint32_t alice = Login("alice", "alicepw");
    CDefectRecord& defect = OpenNew(alice);
    const uint32_t count = DefectCount();
    {
        // With no write getting through, the number counter cannot be stored. The save must stop
        // there: no defect is added, and the open one keeps number 0.
        FailingWrites failing;
        EXPECT_EQ(Save(alice, 0, kAdd), 11);
    }
    EXPECT_EQ(DefectCount(), count);
    EXPECT_EQ(defect.GetNumber(), 0);
    EXPECT_EQ(OpenOf(alice), &defect);
    EXPECT_TRUE(services.mail.defectNotices.empty());
    EXPECT_EQ(Save(alice, 0, kAdd), 0);
    EXPECT_EQ(DefectCount(), count + 1);
    // The failed try used up no number, so the retry still gets the first free one.
    EXPECT_EQ(defect.GetNumber(), static_cast<int32_t>(webtest::kDefectCount + 1));
}

TEST_F(DefectEditCommandsTest, NumberTakenByAFailedAddStaysForTheRetry) {
    const uint32_t alice = Login("alice", "alicepw");
    CDefectRecord& defect = OpenNew(alice);
    const uint32_t count = DefectCount();
    // The counter is taken and made durable first; every write after that fails.
    auto counterStored = std::make_shared<bool>(false);
    // The hook lets writes through up to and including the first sync and fails those after it.
    // The flag is read before it is set, so that sync itself still succeeds. A shared pointer
    // holds the flag because the hook is kept outside this function and may be copied.
    platform::SetWriteHook([counterStored](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (*counterStored) decision.action = platform::WriteHookDecision::Fail;
        if (call.isSync) *counterStored = true;
        return decision;
    });
    const uint8_t failed = Save(alice, 0, kAdd);
    // The hook goes before anything is checked, so a failing ASSERT below cannot leave it in place
    // for the tests that follow.
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(failed, 11);
    EXPECT_EQ(DefectCount(), count);
    // The number was already taken from the counter, so it stays with the open defect although the
    // add failed.
    ASSERT_EQ(defect.GetNumber(), static_cast<int32_t>(webtest::kDefectCount + 1));
    EXPECT_TRUE(services.mail.defectNotices.empty());

    // The retry uses the number the defect already has. Had it taken another, the counter would
    // stand at kDefectCount + 2 and a number would be missing from the project.
    EXPECT_EQ(Save(alice, 0, kAdd), 0);
    EXPECT_EQ(defect.GetNumber(), static_cast<int32_t>(webtest::kDefectCount + 1));
    uint32_t counter = 0;
    EXPECT_EQ(Document().ReadCounter(FourCharCode("misc"), kMiscDefectNumberCounter, counter), dbNoError);
    EXPECT_EQ(counter, webtest::kDefectCount + 1);
}

TEST_F(DefectEditCommandsTest, BusyFileAnswers11) {
    const uint32_t alice = Login("alice", "alicepw");
    Open(alice, 2);
    EXPECT_EQ(Update(alice, 2, 0, Fields({{"SUMM", "Waits"}})), 0);
    {
        // Another process holds the file's lock for this block. The save answers 11, as it does
        // for a failed write.
        HoldLockProcess holder;
        ASSERT_TRUE(holder.Start(Path()));
        EXPECT_EQ(Save(alice, 2), 11);
    }
    // The edit is still open, and the summary sent before the failed save is stored by the next
    // one without being posted again.
    EXPECT_NE(OpenOf(alice), nullptr);
    EXPECT_TRUE(services.mail.defectNotices.empty());
    EXPECT_EQ(Save(alice, 2), 0);
    EXPECT_EQ(Stored(2)->GetSummary(), "Waits");
}

TEST_F(DefectEditCommandsTest, StoreDefectChangeAnswersTheStoreAndPostsOnce) {
    CDefectRecord& defect = Defect(3);
    // The record is changed directly, without a session, because StoreDefectChange takes the
    // document and the defect and no more.
    defect.SetSummary("Stored apart");
    const uint32_t messages = MessageCount();
    {
        FailingWrites failing;
        EXPECT_EQ(StoreDefectChange(Document(), defect), wire::WireStatus::DatabaseError);
    }
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_EQ(StoreDefectChange(Document(), defect), wire::WireStatus::NoError);
    EXPECT_EQ(Stored(3)->GetSummary(), "Stored apart");
    EXPECT_EQ(Stored(3)->LastChangeTime(), Now());
    const std::vector<MessageRecord> posted = MessagesSince(messages);
    ASSERT_EQ(posted.size(), 1u);
    ExpectDefectChangedMessage(posted[0], 3);
    // Storing a change does not mail it. The function writes the defect and posts the message, and
    // the notices come from the save command, which the other tests check.
    EXPECT_TRUE(services.mail.defectNotices.empty());
}

TEST_F(DefectEditCommandsTest, WithoutMailNothingIsQueued) {
    // Takes the mail service away from the server. The recording one in `services` is still there
    // to be looked at, and it must stay empty while the save itself succeeds.
    Services().mail = nullptr;
    const uint32_t alice = Login("alice", "alicepw");
    Open(alice, 1);
    EXPECT_EQ(Update(alice, 1, 0, Fields({{"SUMM", "Quiet"}})), 0);
    EXPECT_EQ(Save(alice, 1), 0);
    EXPECT_EQ(Stored(1)->GetSummary(), "Quiet");
    EXPECT_TRUE(services.mail.defectNotices.empty());
    EXPECT_EQ(services.mail.deliverCalls, 0);
}

// ---- Reports and the notification list ----

TEST_F(DefectEditCommandsTest, ReportedByEntriesAreAddedAndRemovedAndOneAlwaysStays) {
    // Moves the time on before anything is loaded, so that the date found of a fresh entry can be
    // told from an older one.
    clock.AdvanceMilliseconds(5 * 3600 * 1000);
    const uint32_t erin = Login("erin", "erinpw");
    CDefectRecord& defect = Open(erin, 1);

    // Removing the only report does not leave the defect without one. A fresh entry takes its
    // place, with erin as reporter and the current time, and the answer is its number, 1.
    EXPECT_EQ(EntryOf(RemoveReport(erin, 1, 1)), 1u);
    ASSERT_EQ(defect.GetReportedByCount(), 1);
    EXPECT_EQ(defect.GetReportedByEntry(1)->GetReporter(), kErinId);
    EXPECT_EQ(defect.GetReportedByEntry(1)->GetDateFound(), Now());
    EXPECT_EQ(defect.GetFoundBySummary().foundBy, kErinId);

    EXPECT_EQ(EntryOf(AddReport(erin, 1)), 2u);
    EXPECT_EQ(EntryOf(AddReport(erin, 1)), 3u);
    // The answer is the entry to show next, not the one removed. Removing 3 of 3 gives 2, the last
    // one left; 9 does not exist, so nothing goes and the answer is 2 again; removing 1 of 2 gives
    // 1.
    EXPECT_EQ(EntryOf(RemoveReport(erin, 1, 3)), 2u);
    EXPECT_EQ(EntryOf(RemoveReport(erin, 1, 9)), 2u);  // out of range: nothing removed
    EXPECT_EQ(defect.GetReportedByCount(), 2);
    EXPECT_EQ(EntryOf(RemoveReport(erin, 1, 1)), 1u);
    EXPECT_EQ(defect.GetReportedByCount(), 1);

    // Another record id, or none open.
    EXPECT_EQ(StatusOf(AddReport(erin, 2)), 255);
    EXPECT_EQ(StatusOf(RemoveReport(erin, 2, 1)), 255);
    EXPECT_EQ(Cancel(erin, 1), 0);
    EXPECT_EQ(StatusOf(AddReport(erin, 1)), 255);
}

TEST_F(DefectEditCommandsTest, NotifyListTakesExistingPeopleOnce) {
    const uint32_t alice = Login("alice", "alicepw");
    User(webtest::kVicId).SetDeleted(true);
    // Without an open defect the list request answers 6, unlike the report requests, which answer
    // 255. It carries no record id that could be compared.
    EXPECT_EQ(AddNotify(alice, "5"), 6);  // no open defect
    CDefectRecord& defect = Open(alice, 1);
    const std::vector<uint32_t> before = ListIds(defect);

    // One text with good and bad parts. 5 is taken once although it is named twice, and " 3 "
    // counts as 3. The parts 0, "x", the empty one, 9999, 6, "1 2" and "4x" are passed over
    // without spoiling the rest, and the new ids follow the old ones in the order named.
    EXPECT_EQ(AddNotify(alice, "5,5,0,x,,9999,6, 3 ,1 2,4x"), 0);
    std::vector<uint32_t> expected = before;
    expected.push_back(5);
    expected.push_back(3);
    EXPECT_EQ(ListIds(defect), expected);
    // Removing someone who is not on the list is no error and changes nothing. It also shows that
    // "4x" was not read as 4.
    EXPECT_EQ(RemoveNotify(alice, "4"), 0);
    EXPECT_EQ(ListIds(defect), expected);
    EXPECT_EQ(RemoveNotify(alice, "5,3"), 0);
    EXPECT_EQ(ListIds(defect), before);
}

// ---- Cancel and AddDefect ----

TEST_F(DefectEditCommandsTest, CancelRestoresAStoredDefectAndDropsANewOne) {
    const uint32_t alice = Login("alice", "alicepw");
    EXPECT_EQ(Cancel(alice, 1), 6);
    CDefectRecord& defect = Open(alice, 1);
    const std::string summary = defect.GetSummary();
    EXPECT_EQ(Update(alice, 1, 0, Fields({{"SUMM", "Dropped"}})), 0);
    // Defect 1 is open, so requests that name defect 2 are refused: 255 for the update and the
    // save, 6 for the cancel. None of them may end or change the edit of defect 1.
    EXPECT_EQ(Update(alice, 2, 0, Fields({{"SUMM", "Elsewhere"}})), 255);
    EXPECT_EQ(Save(alice, 2), 255);
    EXPECT_EQ(Cancel(alice, 2), 6);
    EXPECT_EQ(Cancel(alice, 1), 0);
    // The reference taken before the cancel is still good: the record was put back to its stored
    // content and not replaced by another object.
    EXPECT_EQ(defect.GetSummary(), summary);
    EXPECT_EQ(OpenOf(alice), nullptr);
    EXPECT_FALSE(SessionOf(alice).HoldsLock());

    const uint32_t count = DefectCount();
    OpenNew(alice);
    EXPECT_EQ(Update(alice, 0, 1, Fields({{"SUMM", "Never stored"}}), kAdd), 0);
    EXPECT_EQ(Cancel(alice, 0, kAdd), 0);
    EXPECT_EQ(OpenOf(alice), nullptr);
    EXPECT_EQ(DefectCount(), count);
    // The next load starts afresh.
    EXPECT_EQ(OpenNew(alice).GetSummary(), "");
}

TEST_F(DefectEditCommandsTest, AddDefectAddsOneDefectFromTheForm) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t count = DefectCount();
    const uint32_t messages = MessageCount();
    wire::AddDefectRequest request;
    request.cookie = alice;
    request.record = Fields({{"SUMM", "From the form"}, {"DESC", "x\r\ny"}, {"TYPE", std::to_string(TypeItem(2))}});
    const Bytes reply = Send(request);
    wire::ByteSource source(reply);
    uint8_t status = 0xEE;
    wire::AddDefectReply answer;
    ASSERT_TRUE(source.ReadU8(status) && status == 0 && answer.Decode(source));
    EXPECT_EQ(answer.cookie, alice);
    ASSERT_EQ(DefectCount(), count + 1);
    CDefectRecord* added = LastAdded();
    EXPECT_EQ(added->GetSummary(), "From the form");
    EXPECT_EQ(added->GetType(), TypeItem(2));
    // AddDefect leaves out what a save of a new defect does around the store: it takes no number,
    // adds no event and sends no notice. It also leaves no defect open in the session.
    EXPECT_EQ(added->GetNumber(), 0);
    ASSERT_EQ(added->GetReportedByCount(), 1);
    EXPECT_EQ(std::string(added->GetReportedByEntry(1)->GetDescription().GetText()), "x\ry");
    EXPECT_EQ(added->GetReportedByEntry(1)->GetReporter(), kAliceId);
    EXPECT_EQ(Stored(added->Id())->GetSummary(), "From the form");
    EXPECT_EQ(added->GetEventCount(), 0u);
    EXPECT_TRUE(services.mail.defectNotices.empty());
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_EQ(OpenOf(alice), nullptr);
}

TEST_F(DefectEditCommandsTest, AddDefectWithoutTheMarkerStillAddsAnEmptyDefect) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t count = DefectCount();
    // The request is put together byte by byte, because the usual encoder would write the marker.
    // After the command and the cookie come four letters that are not the marker, and the server
    // then treats the form as empty.
    Bytes request{static_cast<uint8_t>(wire::WireCommandCode::AddDefect)};
    wire::ByteSink sink;
    sink.WriteU32(alice);
    request.insert(request.end(), sink.Bytes().begin(), sink.Bytes().end());
    request.insert(request.end(), {'A', 'B', 'C', 'D'});
    const Bytes reply = Exchange(request);
    // The whole reply is the status byte and the four bytes of the cookie.
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply[0], 0);
    ASSERT_EQ(DefectCount(), count + 1);
    EXPECT_EQ(LastAdded()->GetSummary(), "");
    EXPECT_EQ(LastAdded()->GetReportedByCount(), 1);

    // A file that refuses the add.
    {
        FailingWrites failing;
        EXPECT_EQ(StatusOf(Send(wire::AddDefectRequest{alice, Fields({{"SUMM", "Lost"}})})), 11);
    }
    EXPECT_EQ(DefectCount(), count + 1);

    // bob may add no defect.
    const uint32_t bob = Login("bob", "bobpw");
    // The refusal answers 5 for the missing right, and the count below shows that no defect was
    // added first and taken back later.
    EXPECT_EQ(StatusOf(Send(wire::AddDefectRequest{bob, Fields({{"SUMM", "No"}})})), 5);
    EXPECT_EQ(DefectCount(), count + 1);
}

// ---- Rights and locks ----

TEST_F(DefectEditCommandsTest, ViewerChangesNothing) {
    const uint32_t vic = Login("vic", "vicpw");
    CDefectRecord& defect = Open(vic, 1);
    // vic does hold the lock, so the 5s that follow come from the missing right and not from
    // another session. Cancelling stays allowed, because otherwise the lock could not be given
    // back.
    ASSERT_TRUE(SessionOf(vic).HoldsLock());
    const std::string summary = defect.GetSummary();
    EXPECT_EQ(Update(vic, 1, 0, Fields({{"SUMM", "vic was here"}})), 5);
    EXPECT_EQ(StatusOf(AddReport(vic, 1)), 5);
    EXPECT_EQ(AddNotify(vic, "6"), 5);
    EXPECT_EQ(Save(vic, 1), 5);
    EXPECT_EQ(defect.GetSummary(), summary);
    EXPECT_EQ(Cancel(vic, 1), 0);

    // Nor may vic add one: the load refuses, and so does a save of a new defect he holds.
    EXPECT_EQ(Load(vic, 0, kAdd, wire::WireCommandCode::LoadAddDefect), 5);
    // The load refuses vic a new defect, so the test puts one into the session by hand. This shows
    // that the save checks the right itself and does not rely on the load having done it.
    auto defectOfVic = std::make_unique<CDefectRecord>(&Document());
    SessionOf(vic).SetOpenRecord(kDefectTableCode, defectOfVic.release());
    const uint32_t count = DefectCount();
    EXPECT_EQ(Save(vic, 0, kAdd), 5);
    EXPECT_EQ(DefectCount(), count);
}

TEST_F(DefectEditCommandsTest, DefectHeldByAnotherSessionIsLeftAsItsHolderHasIt) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    CDefectRecord& defect = Open(alice, 7);
    EXPECT_EQ(Update(alice, 7, 0, Fields({{"SUMM", "alice's unsaved"}})), 0);
    Open(erin, 7);
    // erin can load a defect that alice holds, but she gets no lock with it. This is what the
    // refusals below depend on.
    ASSERT_FALSE(SessionOf(erin).HoldsLock());

    EXPECT_EQ(Update(erin, 7, 0, Fields({{"SUMM", "erin's"}})), 255);
    EXPECT_EQ(StatusOf(AddReport(erin, 7)), 255);
    EXPECT_EQ(StatusOf(RemoveReport(erin, 7, 1)), 255);
    EXPECT_EQ(AddNotify(erin, "5"), 255);
    EXPECT_EQ(RemoveNotify(erin, "2"), 255);
    EXPECT_EQ(Save(erin, 7), 255);
    // Cancelling without the lock just ends erin's view. If it read the defect from the file
    // again, as a cancel by the holder does, alice's unsaved summary would be gone.
    EXPECT_EQ(Cancel(erin, 7), 0);
    EXPECT_EQ(defect.GetSummary(), "alice's unsaved");
    EXPECT_TRUE(SessionOf(alice).HoldsLock());

    // alice loads a new defect: 7 is let go unsaved, the new one added once.
    const std::vector<uint8_t> stored7 = StoredBody(7);
    const uint32_t count = DefectCount();
    OpenNew(alice);
    EXPECT_EQ(Save(alice, 0, kAdd), 0);
    EXPECT_EQ(DefectCount(), count + 1);
    EXPECT_EQ(StoredBody(7), stored7);
    // The record in memory no longer has the unsaved summary either, so the next one to open
    // defect 7 does not find it there.
    EXPECT_NE(Defect(7).GetSummary(), "alice's unsaved");
}

TEST_F(DefectEditCommandsTest, ClosedDefectKeepsItsFieldsWithoutTheRightToEditClosedDefects) {
    PassVerification(3);  // state 4; defect 8 is closed (state 5)
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t alice = Login("alice", "alicepw");
    for (const uint32_t id : {8u, 3u}) {
        SCOPED_TRACE(id);
        services.mail.defectNotices.clear();
        CDefectRecord& defect = Open(erin, id);
        const std::string summary = defect.GetSummary();
        std::string entered;
        FormatDate(defect.GetDateEntered(), false, entered);
        const std::vector<uint8_t> before = StoredBody(id);

        // A real change is refused with 5, while the next update, which posts the values the
        // defect already has, answers 0. A page can therefore be sent back whole as long as its
        // fields are unchanged.
        EXPECT_EQ(Update(erin, id, 1, Fields({{"SUMM", "erin's change"}})), 5);
        EXPECT_EQ(defect.GetSummary(), summary);
        EXPECT_EQ(Update(erin, id, 1, Fields({{"SUMM", summary}, {"ENTD", entered}, {"FNDV", "1.0"}})), 0);
        EXPECT_EQ(StatusOf(AddReport(erin, id)), 5);
        EXPECT_EQ(StatusOf(RemoveReport(erin, id, 1)), 5);
        EXPECT_EQ(defect.GetReportedByCount(), 1);

        // The notification list and the events stay open; re-opening opens no field.
        EXPECT_EQ(AddNotify(erin, "5"), 0);
        // The event is added to the open defect directly. The state is then re-opened, yet the
        // summary is still refused: the edit goes on being judged as it was before the event.
        defect.AddEvent(std::make_unique<CReopenEvent>(kErinId, Now()));
        ASSERT_EQ(defect.GetState(), kStateReopened);
        EXPECT_EQ(Update(erin, id, 0, Fields({{"SUMM", "erin's change"}})), 5);
        EXPECT_EQ(Save(erin, id), 0);
        const std::unique_ptr<CDefectRecord> stored = Stored(id);
        EXPECT_EQ(stored->GetState(), kStateReopened);
        EXPECT_EQ(ListIds(*stored).back(), kErinId);
        EXPECT_EQ(stored->GetSummary(), summary);
        // The save did write something, namely the list entry and the event, while the summary
        // stayed as it was.
        EXPECT_NE(StoredBody(id), before);
    }

    // alice holds right 39.
    const uint32_t messages = MessageCount();
    // The message count was taken after the loop, so the one message expected below is from
    // alice's save and not from erin's.
    Open(alice, 16);
    EXPECT_EQ(Update(alice, 16, 0, Fields({{"SUMM", "alice may"}})), 0);
    EXPECT_EQ(Save(alice, 16), 0);
    EXPECT_EQ(Stored(16)->GetSummary(), "alice may");
    EXPECT_EQ(MessagesSince(messages).size(), 1u);
}

}  // namespace
