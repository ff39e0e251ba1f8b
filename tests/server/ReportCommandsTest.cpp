// The report commands served as the gateway sends them, on the report pages' project with the
// definitions' reports service: the edit page's bytes, the edit of new and stored definitions by
// two sessions, rights and whose definitions a session reaches, the items of detail and list
// definitions, failures of the store, and which definitions a run reaches, for whom, and how
// often.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "records/project/UserTable.h"
#include "reports/model/ReportService.h"
#include "server/ServerTestSupport.h"
#include "support/WebReportProject.h"
#include "document/DBDoc.h"
#include "core/RecordTable.h"
#include "server/ListEncoders.h"
#include "server/WebSession.h"
#include "support/ByteBuilder.h"
#include "wire/BulkMessages.h"
#include "wire/ByteStream.h"
#include "wire/ReportMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using servertest::Bytes;
using servertest::Hex;
using servertest::Options;
using servertest::Text;
using servertest::U16;
using servertest::U32;
using servertest::operator+;
using servertest::FailingWrites;
using servertest::PostedFields;
using servertest::PostedMessage;
using wire::WireCommandCode;
using wire::WireStatus;
using namespace webtest;

constexpr uint32_t kRprt = wire::kReportTableCode;
constexpr uint8_t kAdd = wire::kRecordModeAdd;
constexpr uint8_t kEdit = wire::kRecordModeEdit;
// Reply statuses as plain bytes, the form in which Page, Run and the status helpers hold them, so
// the checks compare like with like.
constexpr uint8_t kOtherError = uint8_t(WireStatus::OtherError);
constexpr uint8_t kNotFound = uint8_t(WireStatus::RecordNotFound);
constexpr uint8_t kSecurity = uint8_t(WireStatus::SecurityError);
constexpr uint8_t kDatabase = uint8_t(WireStatus::DatabaseError);

// A Load reply read as the gateway reads it; status kNoReply when nothing came.
struct Page {
    uint8_t status = servertest::kNoReply;
    wire::ReportPageReply reply;
};

// The first byte is the status. With any status but 0 the rest is not decoded and reply stays as
// constructed, so a test has to check status before it trusts a field. Bytes left over after
// Decode fail the test, which catches a reply longer than its declared fields. The checks are
// EXPECT because gtest's ASSERT macros cannot stand in a function that returns a value.
Page ReadPage(const Bytes& bytes) {
    Page page;
    // An empty reply has no bytes[0] to read; the page keeps kNoReply, which tells a closed
    // connection from a status that was sent.
    if (bytes.empty()) return page;
    page.status = bytes[0];
    if (page.status != 0) return page;
    wire::ByteSource in(bytes.data() + 1, bytes.size() - 1);
    EXPECT_TRUE(page.reply.Decode(in));
    EXPECT_EQ(in.Remaining(), 0u);
    return page;
}

// Keeps the order of the list as sent, so a comparison also checks the order in which a
// definition's fields appear.
std::vector<uint32_t> IdsOf(const wire::FlaggedOptionList& list) {
    std::vector<uint32_t> ids;
    for (const auto& entry : list.entries) ids.push_back(entry.id);
    return ids;
}

std::vector<std::string> TextsOf(const wire::FlaggedOptionList& list) {
    std::vector<std::string> texts;
    for (const auto& entry : list.entries) texts.push_back(entry.text);
    return texts;
}

std::string NameOf(CRecord& record) {
    std::string name;
    record.GetName(name);
    return name;
}

std::string TitleOf(const CReportRecord& report) {
    std::string title;
    report.GetTitle(title);
    return title;
}

class ReportCommandsTest : public servertest::WebProjectTest {
protected:
    // gtest constructs the fixture before it calls SetUp, so the service is registered by the time
    // the document opens. Setting it in a test body would come too late for the report table.
    ReportCommandsTest() : WebProjectTest(&MakeWebReportProject) {
        // The document opened in SetUp makes its report table here.
        Services().reports = &reports_;
    }

    struct Run {
        uint8_t status = servertest::kNoReply;
        std::string html;
    };

    // Sends one run and splits its reply into status and html. A refused run leaves html empty,
    // just as a run that reaches nothing does, so tests that expect empty html check the status
    // too.
    Run RunReports(uint32_t cookie, std::vector<uint32_t> ids) {
        const Bytes reply = servertest::Send(wire::RunReportRequest{cookie, std::move(ids)});
        Run run;
        if (reply.empty()) return run;
        run.status = reply[0];
        if (run.status != uint8_t(WireStatus::NoError)) return run;
        wire::ByteSource source(reply.data() + 1, reply.size() - 1);
        wire::RunReportReply decoded;
        EXPECT_TRUE(decoded.Decode(source));
        EXPECT_EQ(source.Remaining(), 0u);
        run.html = decoded.html;
        return run;
    }

    // The ids of the session's report list, in its order.
    std::vector<uint32_t> ListedIds(uint32_t cookie) {
        std::vector<uint32_t> ids;
        CRecordTable* list = SessionOf(cookie).GetList(wire::kReportTableCode);
        // Table positions count from 1 up to and including Count(). A session without a report
        // list gives an empty vector.
        for (uint32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
            ids.push_back(list->RecordAt(i)->Id());
        }
        // Sorted by id, so comparisons do not depend on how the list orders its records. Vectors
        // compared with the whole result have to name their ids in ascending order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    CRecordTable& Reports() { return *Document().GetTable(wire::kReportTableCode); }

    // The command follows the id and not the mode: id 0 sends LoadAddReport, anything else
    // LoadEditReport. The mode travels in the request as given, so a test can pair an id with the
    // other mode.
    Bytes LoadBytes(uint32_t cookie, uint32_t id, uint16_t type, uint8_t mode = kEdit) {
        const WireCommandCode code = id == 0 ? WireCommandCode::LoadAddReport : WireCommandCode::LoadEditReport;
        return servertest::SendCoded(code, wire::LoadReportRequest{cookie, id, mode, type});
    }
    // The type matters when id 0 makes a new definition. For a stored one the reply carries the
    // definition's own type, so the default does for those calls.
    Page Load(uint32_t cookie, uint32_t id, uint16_t type = wire::kDetailReport, uint8_t mode = kEdit) {
        return ReadPage(LoadBytes(cookie, id, type, mode));
    }
    // Posts the fields as a tagged record and returns the status byte. A check box left out of the
    // fields counts as cleared, while a text left out keeps its value, so tests name the boxes
    // they want to stay ticked.
    uint8_t Update(uint32_t cookie, uint32_t id, const PostedFields& fields, uint8_t mode = kEdit) {
        wire::UpdateReportRequest request;
        request.cookie = cookie;
        request.recordId = id;
        request.mode = mode;
        request.record = servertest::Tagged(fields);
        return servertest::StatusOf(WireCommandCode::UpdateReport, request);
    }
    uint8_t Save(uint32_t cookie, uint32_t id, uint8_t mode = kEdit) {
        return servertest::EditStatus(WireCommandCode::SaveEditReport, cookie, id, mode);
    }
    uint8_t Cancel(uint32_t cookie, uint32_t id, uint8_t mode = kEdit) {
        return servertest::EditStatus(WireCommandCode::CancelEditReport, cookie, id, mode);
    }
    uint8_t Item(WireCommandCode code, uint32_t cookie, uint16_t type, uint32_t value) {
        return servertest::StatusOf(code, wire::ReportItemRequest{cookie, type, value});
    }
    uint8_t ClearSelection(uint32_t cookie) {
        return servertest::StatusOf(WireCommandCode::ClearReportSelection,
                                    wire::ClearReportSelectionRequest{cookie});
    }

    // The record as the document's table holds it in memory, with edits not yet saved. Stored
    // reads the project file instead; comparing the two tells a pending edit from a saved one. The
    // id has to be in the table, since the result is a reference.
    CReportRecord& Report(uint32_t id) {
        auto* report = dynamic_cast<CReportRecord*>(Reports().FindById(id));
        EXPECT_NE(report, nullptr) << id;
        return *report;
    }
    // First record of that name, or null. Names need not be unique, for a copy keeps the name of
    // its original, so this suits tests that choose a name of their own.
    CReportRecord* Named(const std::string& wanted) {
        for (uint32_t i = 1; i <= Reports().Count(); ++i) {
            if (NameOf(*Reports().RecordAt(i)) == wanted) {
                return dynamic_cast<CReportRecord*>(Reports().RecordAt(i));
            }
        }
        return nullptr;
    }
    // The definition the session is editing or viewing, or null when none is open. A new
    // definition has id 0 until it is saved, and Named does not find it before then.
    CReportRecord* OpenOf(uint32_t cookie) {
        return dynamic_cast<CReportRecord*>(SessionOf(cookie).GetOpenRecord(kRprt));
    }
    // The definition as the project file holds it.
    std::unique_ptr<CRecord> Stored(uint32_t id) {
        // Reads the body afresh and builds a separate record from it, owned by the caller. Nothing
        // done to that record reaches the table, and edits pending in the table do not show in it.
        std::vector<uint8_t> body;
        EXPECT_EQ(Document().GetRecordStore()->ReadRecord(kRprt, id, body), dbNoError);
        return std::unique_ptr<CRecord>(Reports().CreateRecordFromBuffer(body.data(), body.size()));
    }
    // The whole definition as bytes. Comparing two of these shows a change in whichever serialized
    // field, so tests that expect no change need not list the fields.
    std::vector<uint8_t> StreamOf(uint32_t id) {
        std::vector<uint8_t> stream;
        EXPECT_TRUE(Report(id).SerializeToMemory(stream));
        return stream;
    }

    // Services().reports points at this member. gtest calls TearDown before it destroys the
    // fixture, so the service still exists while TearDown runs.
    CReportService reports_;
};

// ---- The edit page ----

TEST_F(ReportCommandsTest, ANewDistributionPageIsSentFieldByField) {
    const uint32_t alice = Login("alice", "alicepw");
    // Spelled out as bytes and not read through ReportPageReply: two fields swapped alike in
    // encoding and decoding would pass ReadPage but not this comparison. The status byte comes
    // first, then the two bytes of the session's permission mask.
    const Bytes expected =
        Hex("00") + U16(ListPermissionMask(SessionOf(alice))) + Hex("00 00 00") +
        Hex("02 00") + Text("") + Hex("01 00") + Text("") + Hex("01 00") +
        Options({"Open", "Assigned", "Fixed", "Verified", "Closed", "Re-Opened"}, 1) +
        Options({"Status", "Type", "Priority", "Product", "Resolution", "Test Configuration",
                 "Component", "Disposition"},
                1) +
        Options({"Type", "Priority", "Product", "Component"}, 1) + Hex("00 00 00 00") + Hex("01 00");
    EXPECT_EQ(LoadBytes(alice, 0, wire::kDistributionReport, kAdd), expected);
    // Loading the page has already left a new definition open in the session, owned by its user
    // before anything is posted or saved.
    ASSERT_NE(OpenOf(alice), nullptr);
    EXPECT_EQ(OpenOf(alice)->GetOwnerId(), kAliceId);
}

TEST_F(ReportCommandsTest, ATrendPageCarriesItsChoicesDatesAndTotals) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, 0, wire::kTrendReport, kAdd).status, 0);
    // Sent with the default edit mode. Id 0 is enough to lead the post to the new definition that
    // the Load above opened.
    ASSERT_EQ(Update(alice, 0,
                     {{"RPON", "2"}, {"POP1", "3"}, {"POP2", "2"}, {"PERI", "3"},
                      {"FROM", "01/02/2030"}, {"THRU", ""}}),
              0);
    const Bytes bytes = LoadBytes(alice, 0, wire::kTrendReport, kAdd);
    // The posted choices in page order: RPON 2 as the low byte first, then the option lists with
    // POP1 3, POP2 2 and PERI 3 selected, then the FROM date and the empty THRU.
    const Bytes tail = Hex("02 00") +
                       Options({"Open", "Fixed", "Passed Verify", "Failed Verify", "Closed", "Re-Opened"}, 3) +
                       Options({"Type", "Priority", "Resolution"}, 2) +
                       Options({"Days", "Weeks", "Months"}, 3) + Text("01/02/2030") + Text("") +
                       Hex("00 00");  // totals cleared by the page
    // Without this the iterator below would step back past the start of a reply shorter than the
    // tail.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(Bytes(bytes.end() - std::ptrdiff_t(tail.size()), bytes.end()), tail);
    EXPECT_EQ(ReadPage(bytes).reply.reportType, wire::kTrendReport);
}

TEST_F(ReportCommandsTest, AListPageShowsStoredRowsByTheirWebFields) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, 0, wire::kListReport, kAdd).status, 0);
    auto* list = dynamic_cast<CListReportRecord*>(OpenOf(alice));
    ASSERT_NE(list, nullptr);
    // Set on the open record itself, past the Update command, so that rows and subjects the page
    // would not offer can be tried as well. The stored subject counts from 0 and the page's
    // selection from 1, so users, stored as 1, show as selection 2.
    list->SetSubject(uint16_t(ReportSubject::kUsers));
    list->SetFields({5, 1});
    Page page = Load(alice, 0, wire::kListReport, kAdd);
    ASSERT_EQ(page.status, 0);
    const wire::ListReportFields& fields = page.reply.list;
    EXPECT_EQ(fields.subject.selectedId, 2u);
    EXPECT_EQ(fields.defects, 0);
    // The eight web fields users have on this page. The chosen 8 and 1 are still among them, so
    // choosing a field does not take it out of the available list. Rows 5 and 1 show as web fields
    // 8 and 1, in the order stored.
    EXPECT_EQ(IdsOf(fields.available), (std::vector<uint32_t>{1, 2, 3, 4, 8, 9, 10, 11}));
    EXPECT_EQ(IdsOf(fields.chosen), (std::vector<uint32_t>{8, 1}));
    EXPECT_EQ(TextsOf(fields.chosen), (std::vector<std::string>{"e-mail Type", "Name"}));

    // One stored selection and what the page makes of it: rows is what the definition holds, ids
    // and texts what is sent for the chosen fields, available the number of fields offered for the
    // subject.
    struct Case {
        const char* what;
        uint16_t subject;
        std::vector<uint32_t> rows;
        std::vector<uint32_t> ids;
        std::vector<std::string> texts;
        size_t available;
    };
    // Customers' rows are renumbered: row 2 shows as 3 and row 9 as 10. The rows given for
    // defects, groups and test configurations keep their numbers. Users' row 9 has no web field
    // and goes out as 9 with the text "Name", so a definition holding such a row still opens.
    const Case cases[] = {
        {"customers' rows", 4, {2, 9}, {3, 10}, {"Phone 1", "Reported"}, 9},
        {"a users' row without a web field", 1, {9}, {9}, {"Name"}, 8},
        {"defects' long texts", 0, {200, 38, 6}, {200, 38, 6}, {"Description", "Estimated Version", "Status"}, 58},
        {"a defect field no list has", 0, {48}, {48}, {"No."}, 58},
        {"groups", 2, {3}, {3}, {"Users in Popups?"}, 3},
        {"test configurations", 3, {18}, {18}, {"Virtual Memory"}, 18},
        {"a subject outside the five shows as defects", 7, {2}, {2}, {"Summary"}, 58},
    };
    // Load with id 0 shows the definition still open in the session, so list stays the same object
    // throughout and each pass overwrites the subject and rows of the one before.
    for (const Case& c : cases) {
        list->SetSubject(c.subject);
        list->SetFields(c.rows);
        page = Load(alice, 0, wire::kListReport, kAdd);
        ASSERT_EQ(page.status, 0) << c.what;
        EXPECT_EQ(IdsOf(page.reply.list.chosen), c.ids) << c.what;
        EXPECT_EQ(TextsOf(page.reply.list.chosen), c.texts) << c.what;
        EXPECT_EQ(page.reply.list.available.entries.size(), c.available) << c.what;
    }
    // On defects the session's filters follow the defects flag.
    EXPECT_EQ(page.reply.list.subject.selectedId, 1u);
    EXPECT_EQ(page.reply.list.defects, 1);
    EXPECT_EQ(page.reply.list.filter.entries.front().text, "Not Filtered");
}

TEST_F(ReportCommandsTest, ADetailPageOffersTheSubjectsLiveRecordsWithTheChosenFlagged) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, kAliceUsersReportId).status, 0);
    // NAME is not posted and the page below still shows "Alice users". SHAR has to be posted,
    // because leaving it out would make the definition private.
    ASSERT_EQ(Update(alice, kAliceUsersReportId,
                     {{"SHAR", "1"}, {"WHAT", "2"}, {"ALLI", "1"}, {"LIST", "2,5"}, {"PGBK", "1"}}),
              0);
    Page page = Load(alice, kAliceUsersReportId);
    ASSERT_EQ(page.status, 0);
    EXPECT_EQ(page.reply.reportType, wire::kDetailReport);
    EXPECT_EQ(page.reply.name, "Alice users");
    EXPECT_EQ(page.reply.share, wire::kShareOwnShared);
    const wire::DetailReportFields& detail = page.reply.detail;
    EXPECT_EQ(detail.subject.selectedId, 2u);
    EXPECT_EQ(detail.defects, 0);
    // With ALLI 1 and LIST 2,5 posted, the page reports allItems 0 and flags the two named items.
    EXPECT_EQ(detail.allItems, 0);
    EXPECT_EQ(detail.kindText, "Users");
    EXPECT_EQ(detail.pageBreak, 1);
    ASSERT_FALSE(detail.items.entries.empty());
    std::vector<uint32_t> chosen;
    // The list offers more than the chosen items, so each entry is looked up in the user table: it
    // has to be a user who is neither a customer nor deleted, shown by the current name. The flag
    // marks the chosen ones, here 2 and 5 from LIST.
    for (const auto& entry : detail.items.entries) {
        auto* person = dynamic_cast<CUserRecord*>(Document().Users().FindById(entry.id));
        ASSERT_NE(person, nullptr) << entry.id;
        EXPECT_FALSE(person->IsCustomer() || person->IsDeleted()) << entry.id;
        EXPECT_EQ(entry.text, NameOf(*person));
        if (entry.flag != 0) chosen.push_back(entry.id);
    }
    EXPECT_EQ(chosen, (std::vector<uint32_t>{kAliceId, kErinId}));

    // A stored subject outside the five shows as defects, with the filters.
    auto* detailReport = dynamic_cast<CDetailReportRecord*>(OpenOf(alice));
    ASSERT_NE(detailReport, nullptr);
    detailReport->SetSubject(9);
    page = Load(alice, kAliceUsersReportId);
    EXPECT_EQ(page.reply.detail.subject.selectedId, 1u);
    EXPECT_EQ(page.reply.detail.defects, 1);
}

TEST_F(ReportCommandsTest, TheShareStateTellsOwnPrivateOwnSharedAndAnotherUsers) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    // One session's view of one definition and the share state its page should carry.
    struct Case {
        uint32_t cookie;
        uint32_t id;
        uint16_t share;
    };
    // The two definitions alice owns differ in sharing, one private and one shared. Of a
    // definition owned by somebody else the page tells just that, whatever its sharing.
    const Case cases[] = {
        {alice, kAliceListReportId, wire::kShareOwnPrivate},
        {alice, kAliceUsersReportId, wire::kShareOwnShared},
        {alice, kByTypeReportId, wire::kShareNotOwner},
        {erin, kDailyReportId, wire::kShareNotOwner},
    };
    for (const Case& c : cases) {
        // Asks for the list type throughout, while the reply has to name the class of the stored
        // definition. alice opens three definitions in a row without a Cancel between them, and
        // having one open does not keep the next from loading.
        const Page page = Load(c.cookie, c.id, wire::kListReport);
        ASSERT_EQ(page.status, 0) << c.id;
        EXPECT_EQ(page.reply.share, c.share) << c.id;
        EXPECT_EQ(page.reply.reportType, uint16_t(Report(c.id).GetType())) << c.id;
    }
}

// ---- Editing ----

TEST_F(ReportCommandsTest, ANewDefinitionIsFilledInStepsAndSavedForEveryone) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t before = StoredCount(kRprt);
    const uint32_t messages = MessageCount();

    // The type is used here, where no definition is open yet for id 0 to show.
    EXPECT_EQ(Load(alice, 0, wire::kDistributionReport, kAdd).reply.reportType, wire::kDistributionReport);
    ASSERT_EQ(Update(alice, 0, {{"NAME", "Weekly"}, {"TTLE", "Weekly counts"}, {"SHAR", "1"},
                                {"RPON", "2"}, {"POP2", "3"}, {"TOTL", "1"}}, kAdd),
              0);
    // The page being filled is shown again, whatever type is asked for.
    const Page again = Load(alice, 0, wire::kTrendReport, kAdd);
    EXPECT_EQ(again.reply.reportType, wire::kDistributionReport);
    EXPECT_EQ(again.reply.name, "Weekly");
    EXPECT_EQ(again.reply.tabular.breakdown.selectedId, 3u);
    // The record id decides, not the mode.
    EXPECT_EQ(Update(alice, kByTypeReportId, {{"NAME", "Stolen"}}, kAdd), kOtherError);
    EXPECT_EQ(Save(alice, kByTypeReportId, kAdd), kNotFound);

    ASSERT_EQ(Save(alice, 0, kAdd), 0);
    EXPECT_EQ(OpenOf(alice), nullptr);
    // Adding a definition posts no message, whereas saving a change to a stored one posts
    // kRecordChangedMessage.
    EXPECT_TRUE(MessagesSince(messages).empty());
    ASSERT_EQ(StoredCount(kRprt), before + 1);
    // Save returns a status and not the new id, so the record is found by the name given above.
    CReportRecord* added = Named("Weekly");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetOwnerId(), kAliceId);
    // SHAR 1 made the definition public, so erin's list has to take it up as well, although her
    // session began before it existed.
    for (uint32_t cookie : {alice, erin}) {
        const std::vector<uint32_t> listed = ListedIds(cookie);
        EXPECT_NE(std::find(listed.begin(), listed.end(), added->Id()), listed.end()) << cookie;
    }
    std::unique_ptr<CRecord> stored = Stored(added->Id());
    // The cast checks that the class was stored along with the fields: a detail or trend record
    // read back from the file would give null.
    auto* back = dynamic_cast<CDistributionReportRecord*>(stored.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(NameOf(*back), "Weekly");
    EXPECT_EQ(TitleOf(*back), "Weekly counts");
    // A ticked box makes a new definition Public. On a definition that is already Shared the same
    // box keeps Shared instead.
    EXPECT_EQ(back->GetSharing(), CSharedRecord::kSharingPublic);
    EXPECT_EQ(back->ReportOn(), 2);
    EXPECT_EQ(back->Choice2(), 3);
    EXPECT_TRUE(back->Totals());

    // Saved, the next Load of id 0 makes a new definition of the type asked for.
    EXPECT_EQ(Load(alice, 0, wire::kTrendReport, kAdd).reply.reportType, wire::kTrendReport);
}

TEST_F(ReportCommandsTest, ANewDefinitionOfAnUnknownTypeIsRefused) {
    const uint32_t alice = Login("alice", "alicepw");
    for (uint16_t type : {0, 5, 0xFFFF}) {
        EXPECT_EQ(Load(alice, 0, type, kAdd).status, uint8_t(WireStatus::InvalidParameters)) << type;
    }
    // A refused Load leaves nothing open; otherwise the next Load of id 0 would show that leftover
    // in place of a new definition.
    EXPECT_EQ(OpenOf(alice), nullptr);
    // A stored definition open in the session is not shown as a new one.
    ASSERT_EQ(Load(alice, kByTypeReportId).status, 0);
    const Page page = Load(alice, 0, wire::kListReport, kAdd);
    EXPECT_EQ(page.reply.reportType, wire::kListReport);
    ASSERT_NE(OpenOf(alice), nullptr);
    // Id 0 shows that the open record is the new definition and no longer By type, which the
    // session had open before.
    EXPECT_EQ(OpenOf(alice)->Id(), 0u);
}

TEST_F(ReportCommandsTest, AStoredDefinitionIsChangedOnlyUnderItsLock) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    // This Load gives alice the lock on the definition, and she keeps it until her Save or Cancel.
    // Her Update changes the table's record but not the project file.
    ASSERT_EQ(Load(alice, kByTypeReportId).status, 0);
    ASSERT_EQ(Update(alice, kByTypeReportId, {{"NAME", "By type"}, {"TTLE", "Changed"}}), 0);

    // A held definition still loads for another session, which sees who holds it but may not
    // change it. It counts as open for erin, so her Save below answers OtherError, not
    // RecordNotFound.
    const Page held = Load(erin, kByTypeReportId);
    ASSERT_EQ(held.status, 0);
    EXPECT_EQ(held.reply.inUse, 1);
    EXPECT_EQ(held.reply.holder, "alice");
    // Taken after alice's Update, so it contains her unsaved title. The comparison after erin's
    // four refused commands shows that they neither changed nor undid alice's pending edit.
    const std::vector<uint8_t> before = StreamOf(kByTypeReportId);
    EXPECT_EQ(Update(erin, kByTypeReportId, {{"TTLE", "Erin's"}}), kOtherError);
    EXPECT_EQ(ClearSelection(erin), kOtherError);
    EXPECT_EQ(Item(WireCommandCode::AddReportItem, erin, wire::kListReport, 1), kOtherError);
    EXPECT_EQ(Save(erin, kByTypeReportId), kOtherError);
    EXPECT_EQ(StreamOf(kByTypeReportId), before);
    // Erin's Cancel leaves alice's edit alone.
    EXPECT_EQ(Cancel(erin, kByTypeReportId), 0);
    EXPECT_EQ(TitleOf(Report(kByTypeReportId)), "Changed");

    // Alice's Cancel drops the edit.
    EXPECT_EQ(Cancel(alice, kByTypeReportId), 0);
    // The title is back to the one the project file holds.
    EXPECT_EQ(TitleOf(Report(kByTypeReportId)), "By type");
    EXPECT_EQ(OpenOf(alice), nullptr);
    // The first Cancel closed the definition, so there is nothing left to cancel.
    EXPECT_EQ(Cancel(alice, kByTypeReportId), kNotFound);
}

TEST_F(ReportCommandsTest, SavingAStoredDefinitionKeepsItsSharingForAnybodyButTheOwner) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");

    // Counted before the first Load, so the check below covers the whole edit: loading and
    // updating post no message, and the save posts exactly one.
    uint32_t messages = MessageCount();
    ASSERT_EQ(Load(erin, kByTypeReportId).status, 0);
    // erin posts no SHAR, which from an owner would mean Private. The definition is not hers, so
    // the save keeps it Public.
    ASSERT_EQ(Update(erin, kByTypeReportId, {{"NAME", "By type"}, {"TTLE", "Counts by type"}}), 0);
    ASSERT_EQ(Save(erin, kByTypeReportId), 0);
    EXPECT_EQ(Report(kByTypeReportId).GetSharing(), CSharedRecord::kSharingPublic);
    // The temporary returned by Stored lives to the end of the full expression, and TitleOf
    // returns its own copy of the title, so no dangling pointer is read.
    EXPECT_EQ(TitleOf(*dynamic_cast<CReportRecord*>(Stored(kByTypeReportId).get())), "Counts by type");
    EXPECT_EQ(MessagesSince(messages),
              (std::vector<PostedMessage>{{kRecordChangedMessage, kRprt, kByTypeReportId}}));

    struct Case {
        const char* what;
        PostedFields fields;
        int16_t sharing;
    };
    // Here the owner saves, and the box counts. Ticked, it keeps Shared and does not raise it to
    // Public; left out, it gives Private.
    const Case cases[] = {
        {"the box ticked keeps Shared", {{"NAME", "Alice users"}, {"SHAR", "1"}}, CSharedRecord::kSharingShared},
        {"the box cleared makes it Private", {{"NAME", "Alice users"}}, CSharedRecord::kSharingPrivate},
    };
    // The second case leaves the definition Private. The reset that ends each pass acts on the
    // table's record, not on the project file.
    for (const Case& c : cases) {
        ASSERT_EQ(Load(alice, kAliceUsersReportId).status, 0) << c.what;
        ASSERT_EQ(Update(alice, kAliceUsersReportId, c.fields), 0) << c.what;
        ASSERT_EQ(Save(alice, kAliceUsersReportId), 0) << c.what;
        // record has to stay in scope while stored is used, since stored borrows the object it
        // owns.
        const std::unique_ptr<CRecord> record = Stored(kAliceUsersReportId);
        auto* stored = dynamic_cast<CReportRecord*>(record.get());
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->GetSharing(), c.sharing) << c.what;
        // Each case starts from Shared.
        Report(kAliceUsersReportId).SetSharing(CSharedRecord::kSharingShared);
    }
}

TEST_F(ReportCommandsTest, AFailedWriteStoresNothingAndKeepsTheEditOpen) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t before = StoredCount(kRprt);
    ASSERT_EQ(Load(alice, 0, wire::kDetailReport, kAdd).status, 0);
    ASSERT_EQ(Update(alice, 0, {{"NAME", "Lost"}}, kAdd), 0);
    {
        // Writes fail while this object lives. The inner braces end its life before the later
        // steps, which need a working store.
        FailingWrites failing;
        EXPECT_EQ(Save(alice, 0, kAdd), kDatabase);
    }
    EXPECT_EQ(StoredCount(kRprt), before);
    // The failed definition must not stay behind in the table either: it remains the session's
    // open record, still with id 0, so the same Save can be tried again.
    EXPECT_EQ(Named("Lost"), nullptr);
    ASSERT_NE(OpenOf(alice), nullptr);
    EXPECT_EQ(OpenOf(alice)->Id(), 0u);
    EXPECT_EQ(NameOf(*OpenOf(alice)), "Lost");
    const std::vector<uint32_t> listed = ListedIds(alice);
    // Four is what alice's list holds in the project as made: By type, her private list, Daily and
    // the hostile one.
    EXPECT_EQ(listed.size(), 4u);

    // Loading a stored definition succeeds although the unsaved "Lost" is still open; from here on
    // the session edits Daily.
    ASSERT_EQ(Load(alice, kDailyReportId).status, 0);
    ASSERT_EQ(Update(alice, kDailyReportId, {{"NAME", "Daily"}, {"TTLE", "Unsaved"}}), 0);
    // Counted after the Load and the Update, so the check below concerns the failed Save alone: no
    // session may be told of a change that was not stored.
    const uint32_t messages = MessageCount();
    {
        FailingWrites failing;
        EXPECT_EQ(Save(alice, kDailyReportId), kDatabase);
    }
    EXPECT_TRUE(MessagesSince(messages).empty());
    EXPECT_EQ(TitleOf(*dynamic_cast<CReportRecord*>(Stored(kDailyReportId).get())), "Daily");
    ASSERT_NE(OpenOf(alice), nullptr);
    // Saved again without another Update. That "Unsaved" then stands in the file shows that the
    // failed save kept both the edit and the lock.
    EXPECT_EQ(Save(alice, kDailyReportId), 0);
    EXPECT_EQ(TitleOf(*dynamic_cast<CReportRecord*>(Stored(kDailyReportId).get())), "Unsaved");
}

TEST_F(ReportCommandsTest, AnUpdateWhosePostedRecordBreaksOffOrDoesNotOpenChangesNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, kAliceUsersReportId).status, 0);
    const std::vector<uint8_t> before = StreamOf(kAliceUsersReportId);

    // Built here and not through Update, since the test needs the request's raw bytes to cut them
    // short and later sends a record that Tagged would not make.
    wire::UpdateReportRequest request;
    request.cookie = alice;
    request.recordId = kAliceUsersReportId;
    request.record = servertest::Tagged({{"NAME", "Cut"}, {"TTLE", "Cut"}});
    wire::ByteSink whole;
    wire::WriteRequest(whole, request);
    // The cuts below keep 14 and 23 of these bytes. The first leaves 12 bytes of head and two of
    // the marker's four; the second leaves the head, the whole marker and 7 bytes of the first
    // field.
    const Bytes bytes = whole.Bytes();
    // Cut inside the marker and inside the first field: no reply, no change.
    for (size_t keep : {size_t(1 + 4 + 4 + 2 + 1 + 2), size_t(1 + 4 + 4 + 2 + 1 + 4 + 4 + 2 + 1)}) {
        EXPECT_TRUE(servertest::Exchange(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep))).empty())
            << keep;
        EXPECT_EQ(StreamOf(kAliceUsersReportId), before) << keep;
    }
    // A record without its marker posts nothing, so the check boxes stay as they are.
    request.record = wire::TaggedRecord{};
    // lead is the value sent in the marker's place. The request is complete, so unlike the cut
    // ones it gets a reply.
    request.record.opened = false;
    request.record.lead = 0x41414141;
    // The status is NoError although nothing was applied, so the reply alone does not tell that
    // the record was passed over.
    EXPECT_EQ(servertest::StatusOf(WireCommandCode::UpdateReport, request), 0);
    EXPECT_EQ(StreamOf(kAliceUsersReportId), before);
    // The telling field: taken as a post with no fields, the record would have cleared the SHAR
    // box and made the definition Private.
    EXPECT_EQ(Report(kAliceUsersReportId).GetSharing(), CSharedRecord::kSharingShared);
}

TEST_F(ReportCommandsTest, ADefinitionOnAnUnknownSubjectRunsToNoView) {
    const uint32_t alice = Login("alice", "alicepw");
    auto& list = dynamic_cast<CListReportRecord&>(Report(kAliceListReportId));
    // Shows that the definition yields html while its subject is known, so the empty part of the
    // run below comes from subject 7 and nothing else.
    ASSERT_FALSE(RunReports(alice, {kAliceListReportId}).html.empty());
    list.SetSubject(7);
    // The definition without a view adds no html and does not end the run: what remains equals By
    // type run by itself, with status 0.
    const Run run = RunReports(alice, {kAliceListReportId, kByTypeReportId});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.html, RunReports(alice, {kByTypeReportId}).html);
    const Page page = Load(alice, kAliceListReportId);
    ASSERT_EQ(page.status, 0);
    // The page treats the unknown subject differently from the run: it shows the definition as one
    // on defects, so that it can still be opened.
    EXPECT_EQ(page.reply.list.defects, 1);
}

// ---- Rights and reach ----

TEST_F(ReportCommandsTest, ChangingDefinitionsNeedsTheirRights) {
    const uint32_t bob = Login("bob", "bobpw");  // may view definitions, nothing more
    EXPECT_EQ(Load(bob, 0, wire::kDistributionReport, kAdd).status, kSecurity);
    EXPECT_EQ(OpenOf(bob), nullptr);
    // Without the right to change, bob may still open the edit page of a stored definition; a new
    // one is refused above. inUse 0 tells that no other session holds it.
    const Page page = Load(bob, kByTypeReportId);
    ASSERT_EQ(page.status, 0);
    EXPECT_EQ(page.reply.name, "By type");
    EXPECT_EQ(page.reply.inUse, 0);
    // Compared after the four refused commands, to show that a refusal comes before anything is
    // applied to the record.
    const std::vector<uint8_t> before = StreamOf(kByTypeReportId);
    EXPECT_EQ(Update(bob, kByTypeReportId, {{"NAME", "Bob's"}}), kSecurity);
    EXPECT_EQ(ClearSelection(bob), kSecurity);
    EXPECT_EQ(Save(bob, kByTypeReportId), kSecurity);
    EXPECT_EQ(servertest::AddStatus(WireCommandCode::AddReport, bob, {{"NAME", "Bob's"}}), kSecurity);
    EXPECT_EQ(StreamOf(kByTypeReportId), before);
    EXPECT_EQ(Cancel(bob, kByTypeReportId), 0);
    // A cookie that no Login in this test returned.
    EXPECT_EQ(Load(0x1234, kByTypeReportId).status, uint8_t(WireStatus::NotLoggedIn));
}

TEST_F(ReportCommandsTest, WhatTheSessionDoesNotReachIsMissing) {
    const uint32_t erin = Login("erin", "erinpw");
    // A private definition, a shared one, a deleted one and an id that does not exist, all
    // answered alike. Shared does not open a definition to other users as Public does. The suffix
    // in 99u gives the braced list one element type, which the range-for needs in order to deduce
    // it.
    for (uint32_t id : {kAliceListReportId, kAliceUsersReportId, kGoneReportId, 99u}) {
        EXPECT_EQ(Load(erin, id).status, kNotFound) << id;
        EXPECT_EQ(Save(erin, id), kNotFound) << id;
        EXPECT_EQ(Cancel(erin, id), kNotFound) << id;
        EXPECT_EQ(Update(erin, id, {{"NAME", "x"}}), kOtherError) << id;
    }
    EXPECT_EQ(OpenOf(erin), nullptr);
    // Without an open definition the item commands have nothing to change.
    EXPECT_EQ(ClearSelection(erin), kNotFound);
    EXPECT_EQ(Item(WireCommandCode::AddReportItem, erin, wire::kListReport, 1), kOtherError);
    EXPECT_EQ(Item(WireCommandCode::RemoveReportItem, erin, wire::kListReport, 1), kOtherError);
}

TEST_F(ReportCommandsTest, ADefinitionMadePrivateByItsOwnerWhileOpenIsNotSavedByAnother) {
    const uint32_t alice = Login("alice", "alicepw");
    // By type is public at this point, so alice opens and edits it like any other; the change of
    // sharing comes after she holds it.
    ASSERT_EQ(Load(alice, kByTypeReportId).status, 0);
    ASSERT_EQ(Update(alice, kByTypeReportId, {{"NAME", "By type"}, {"TTLE", "Alice's title"}}), 0);
    // Its owner, demo, made it private meanwhile: alice no longer reaches it.
    Report(kByTypeReportId).SetSharing(CSharedRecord::kSharingPrivate);
    const uint32_t messages = MessageCount();
    // Reach is tested again at Save and not just at Load, so having the definition open does not
    // carry the edit through. The file keeps the old title and no session gets a message.
    EXPECT_EQ(Save(alice, kByTypeReportId), kNotFound);
    EXPECT_TRUE(MessagesSince(messages).empty());
    const std::unique_ptr<CRecord> stored = Stored(kByTypeReportId);
    EXPECT_EQ(TitleOf(dynamic_cast<CReportRecord&>(*stored)), "By type");
}

// ---- Items ----

TEST_F(ReportCommandsTest, ItemsOfAListDefinitionTravelAsWebFieldsAndAreStoredAsRows) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, 0, wire::kListReport, kAdd).status, 0);
    // WHAT 2 sets the subject to users, whose web fields and rows are numbered differently, so a
    // value stored without translation would show up in the cases below.
    ASSERT_EQ(Update(alice, 0, {{"NAME", "People"}, {"SHAR", "1"}, {"WHAT", "2"}}, kAdd), 0);
    auto* list = dynamic_cast<CListReportRecord*>(OpenOf(alice));
    ASSERT_NE(list, nullptr);
    // One item command and the rows the definition holds after it.
    struct Case {
        WireCommandCode code;
        uint16_t type;
        uint32_t value;
        std::vector<uint32_t> rows;
    };
    // The cases build on each other, so their order matters. Web field 8 is stored as row 5, 1 as
    // row 1 and 11 as row 8, taking the rows from empty to {5, 1, 8}; removing web field 1 leaves
    // {5, 8}, and removing 2, which was not chosen, changes nothing. Requests without effect still
    // answer NoError.
    const Case cases[] = {
        {WireCommandCode::AddReportItem, wire::kListReport, 8, {5}},
        {WireCommandCode::AddReportItem, wire::kListReport, 8, {5}},       // once only
        {WireCommandCode::AddReportItem, wire::kDetailReport, 1, {5, 1}},  // the definition's class decides
        {WireCommandCode::AddReportItem, wire::kListReport, 12, {5, 1}},   // no such web field
        {WireCommandCode::AddReportItem, wire::kListReport, 5, {5, 1}},    // a row, not a web field
        {WireCommandCode::AddReportItem, wire::kListReport, 11, {5, 1, 8}},
        {WireCommandCode::RemoveReportItem, wire::kListReport, 1, {5, 8}},
        {WireCommandCode::RemoveReportItem, wire::kListReport, 2, {5, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Item(c.code, alice, c.type, c.value), 0) << c.value;
        EXPECT_EQ(list->GetFields(), c.rows) << c.value;
    }
    // Takes row 8 out again, so the definition is saved with row 5 alone and its run shows the
    // e-mail Type column.
    ASSERT_EQ(Item(WireCommandCode::RemoveReportItem, alice, wire::kListReport, 11), 0);
    ASSERT_EQ(Save(alice, 0, kAdd), 0);
    CReportRecord* people = Named("People");
    ASSERT_NE(people, nullptr);
    const std::string html = RunReports(alice, {people->Id()}).html;
    EXPECT_NE(html.find("e-mail Type"), std::string::npos) << html;
    EXPECT_EQ(html.find("Assigned"), std::string::npos) << html;

    ASSERT_EQ(Load(alice, people->Id()).status, 0);
    EXPECT_EQ(ClearSelection(alice), 0);
    // people is the table's own record, the one the session has open, so the cleared selection
    // shows in it without a Save.
    EXPECT_TRUE(dynamic_cast<CListReportRecord*>(people)->GetFields().empty());
}

TEST_F(ReportCommandsTest, ItemCommandsLeaveADetailDefinitionsItemsToItsOwnSteps) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, kAliceUsersReportId).status, 0);
    ASSERT_EQ(Update(alice, kAliceUsersReportId,
                     {{"NAME", "Alice users"}, {"SHAR", "1"}, {"WHAT", "2"}, {"ALLI", "1"}, {"LIST", "2,5"}}),
              0);
    // A reference to the table's record, which the session is editing; the checks below read the
    // effect of each command through it.
    auto& detail = dynamic_cast<CDetailReportRecord&>(Report(kAliceUsersReportId));
    // Adds an item that is not in the list and removes one that is, so a command that did act
    // would show either way. The type sent makes no difference, since the definition's class
    // decides.
    for (uint16_t type : {wire::kDetailReport, wire::kListReport}) {
        EXPECT_EQ(Item(WireCommandCode::AddReportItem, alice, type, 3), 0) << type;
        EXPECT_EQ(Item(WireCommandCode::RemoveReportItem, alice, type, 2), 0) << type;
        EXPECT_EQ(detail.GetItems(), (std::vector<uint32_t>{2, 5})) << type;
        EXPECT_FALSE(detail.GetAllItems());
    }
    EXPECT_EQ(ClearSelection(alice), 0);
    EXPECT_TRUE(detail.GetItems().empty());
    // Clearing takes the definition from the items 2 and 5 back to all items, not to an empty
    // choice.
    EXPECT_TRUE(detail.GetAllItems());

    // A trend has no items: clearing them changes nothing.
    ASSERT_EQ(Load(alice, kDailyReportId).status, 0);
    const std::vector<uint8_t> before = StreamOf(kDailyReportId);
    EXPECT_EQ(ClearSelection(alice), 0);
    EXPECT_EQ(StreamOf(kDailyReportId), before);
}

// ---- Lists and runs ----

TEST_F(ReportCommandsTest, TheReportListHoldsPublicAndOwnPrivateDefinitions) {
    // Neither list contains kAliceUsersReportId, not even its owner's: it is Shared, and the list
    // takes Public definitions and the user's own Private ones. alice still opens it by its id.
    EXPECT_EQ(ListedIds(Login("erin", "erinpw")),
              (std::vector<uint32_t>{kByTypeReportId, kDailyReportId, kHostileReportId}));
    EXPECT_EQ(ListedIds(Login("alice", "alicepw")),
              (std::vector<uint32_t>{kByTypeReportId, kAliceListReportId, kDailyReportId,
                                     kHostileReportId}));
}

TEST_F(ReportCommandsTest, DeletingPassesOverAnotherUsersPrivateDefinition) {
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t messages = MessageCount();
    // Of the three, the private one is passed over without an error. The shared one is deleted
    // although erin can neither load nor run it, so deleting reaches further than those commands
    // do.
    const Bytes reply = servertest::Send(wire::DeleteRecordsRequest{
        erin, wire::kReportTableCode, {kByTypeReportId, kAliceListReportId, kAliceUsersReportId}});
    ASSERT_EQ(reply, Bytes{0});
    // Accepts both outcomes of a delete: the record gone from the table, or still there and marked
    // deleted.
    EXPECT_TRUE(Reports().FindById(kByTypeReportId) == nullptr ||
                Reports().FindById(kByTypeReportId)->IsDeleted());
    ASSERT_NE(Reports().FindById(kAliceListReportId), nullptr);
    EXPECT_FALSE(Reports().FindById(kAliceListReportId)->IsDeleted());
    const std::vector<servertest::PostedMessage> posted = MessagesSince(messages);
    // One message for each definition deleted, in the order of the request, and none for the one
    // passed over.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].kind, 1003u);
    EXPECT_EQ(posted[0].id, kByTypeReportId);
    EXPECT_EQ(posted[1].id, kAliceUsersReportId);
    EXPECT_EQ(ListedIds(erin), (std::vector<uint32_t>{kDailyReportId, kHostileReportId}));
}

TEST_F(ReportCommandsTest, CopyingMakesAFullCopyOfEachReachableDefinition) {
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t before = Reports().Count();
    const uint32_t messages = MessageCount();
    const Bytes reply = servertest::Send(wire::DuplicateRecordsRequest{
        erin, wire::kReportTableCode, {kByTypeReportId, kAliceListReportId, kAliceUsersReportId}});
    ASSERT_EQ(reply, Bytes{0});
    // Three ids give two copies, since alice's private definition is passed over. The counts of
    // the table and of the project file have to grow alike.
    ASSERT_EQ(Reports().Count(), before + 2);
    EXPECT_EQ(StoredCount(wire::kReportTableCode), before + 2);
    EXPECT_TRUE(MessagesSince(messages).empty());
    // The copy of "By type" runs as "By type" does.
    CRecord* copy = nullptr;
    std::string name;
    for (uint32_t i = 1; i <= Reports().Count(); ++i) {
        CRecord* record = Reports().RecordAt(i);
        record->GetName(name);
        // The copy keeps its original's name, so the id tells them apart: records added during the
        // test have ids above kHostileReportId.
        if (record->Id() > kHostileReportId && name == "By type") copy = record;
    }
    ASSERT_NE(copy, nullptr);
    const uint32_t alice = Login("alice", "alicepw");
    // alice runs the copy that erin made, so the equal html also shows that other users reach the
    // copy. The check that the original is not empty keeps two empty runs from passing as equal.
    const std::string original = RunReports(alice, {kByTypeReportId}).html;
    EXPECT_FALSE(original.empty());
    EXPECT_EQ(RunReports(alice, {copy->Id()}).html, original);
}

TEST_F(ReportCommandsTest, ARunGivesEachNamedDefinitionsHtmlInOrderAndSkipsZero) {
    const uint32_t alice = Login("alice", "alicepw");
    const Run once = RunReports(alice, {kByTypeReportId});
    ASSERT_EQ(once.status, 0);
    EXPECT_NE(once.html.find("By type"), std::string::npos);
    // An id named twice runs twice, and the 0 between adds neither html nor an error.
    const Run twice = RunReports(alice, {kByTypeReportId, 0, kByTypeReportId});
    ASSERT_EQ(twice.status, 0);
    EXPECT_EQ(twice.html, once.html + once.html);
    const Run both = RunReports(alice, {kAliceListReportId, kByTypeReportId});
    const Run list = RunReports(alice, {kAliceListReportId});
    ASSERT_FALSE(list.html.empty());
    // The private list is named first and comes first, so the html follows the request and not the
    // ids or names.
    EXPECT_EQ(both.html, list.html + once.html);
}

TEST_F(ReportCommandsTest, ARunPassesOverWhatTheSessionDoesNotReach) {
    const uint32_t erin = Login("erin", "erinpw");
    struct Case {
        const char* what;
        std::vector<uint32_t> ids;
    };
    // Unlike Load, which answers RecordNotFound for these ids, a run reports NoError and returns
    // empty html. A request with no ids counts as served as well.
    const Case cases[] = {
        {"alice's private list", {kAliceListReportId}},
        {"alice's shared detail", {kAliceUsersReportId}},
        {"a deleted definition", {kGoneReportId}},
        {"no such id", {99}},
        {"none at all", {}},
    };
    for (const Case& c : cases) {
        const Run run = RunReports(erin, c.ids);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.html, "") << c.what;
    }
    // The unreachable definition comes first, so the run has to go on past it to reach By type.
    const Run mixed = RunReports(erin, {kAliceListReportId, kByTypeReportId});
    EXPECT_EQ(mixed.html, RunReports(erin, {kByTypeReportId}).html);
}

TEST_F(ReportCommandsTest, RunningNeedsTheRunRight) {
    const uint32_t bob = Login("bob", "bobpw");
    // bob can open this same definition, so viewing it and running it depend on different rights.
    EXPECT_EQ(RunReports(bob, {kByTypeReportId}).status, uint8_t(WireStatus::SecurityError));
    EXPECT_EQ(RunReports(0x1234, {kByTypeReportId}).status, uint8_t(WireStatus::NotLoggedIn));
}

TEST_F(ReportCommandsTest, MoreThanAHundredIdsCloseTheConnectionWithoutAReply) {
    const uint32_t alice = Login("alice", "alicepw");
    // Written by hand: the command, the cookie and a count of 101, with no ids after it.
    wire::ByteSink sink;
    sink.WriteU8(uint8_t(WireCommandCode::RunReport));
    sink.WriteU32(alice);
    sink.WriteU32(101);
    EXPECT_TRUE(servertest::Exchange(sink.Bytes()).empty());
    // Exactly 100 is still accepted, which fixes the bound between 100 and 101. The ids may
    // repeat.
    EXPECT_EQ(RunReports(alice, std::vector<uint32_t>(100, kByTypeReportId)).status, 0);
    // The next request is served: its reply is the two bytes of the mask.
    EXPECT_EQ(servertest::Send(wire::GetListPermissionsRequest{alice}).size(), 2u);
}

TEST_F(ReportCommandsTest, TheCountsAreThoseTheUserMaySee) {
    const std::string forAlice = RunReports(Login("alice", "alicepw"), {kByTypeReportId}).html;
    const std::string forCarol = RunReports(Login("carol", "carolpw"), {kByTypeReportId}).html;
    // The angle brackets tie the number to a whole cell text, so ">4<" does not match inside a
    // cell holding 45 or 14. Both users run the same definition; the difference comes from the
    // defects counted for each.
    EXPECT_NE(forAlice.find(">45<"), std::string::npos) << forAlice;
    EXPECT_EQ(forCarol.find(">45<"), std::string::npos);
    EXPECT_NE(forCarol.find(">4<"), std::string::npos) << forCarol;
}

TEST_F(ReportCommandsTest, AHostileNameIsWrittenAsText) {
    const Run run = RunReports(Login("alice", "alicepw"), {kHostileReportId});
    // Needed before the search: a refused run has empty html, in which "<img" would not be found
    // either.
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.html.find("<img"), std::string::npos);
}

TEST_F(ReportCommandsTest, AddReportStoresADetailDefinitionOfTheSessionUser) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t before = StoredCount(wire::kReportTableCode);
    const uint32_t messages = MessageCount();
    const servertest::PostedFields fields = {{"NAME", "Team"}, {"SHAR", "1"}, {"TTLE", "Our team"},
                                             {"WHAT", "2"}, {"PGBK", "1"}};
    // Stores the definition in one request, with no Load before it and no Save after. The request
    // names no class; the record made is a detail definition.
    EXPECT_EQ(servertest::AddStatus(WireCommandCode::AddReport, alice, fields), 0);
    ASSERT_EQ(StoredCount(wire::kReportTableCode), before + 1);
    EXPECT_TRUE(MessagesSince(messages).empty());

    CDetailReportRecord* added = nullptr;
    for (uint32_t i = 1; i <= Reports().Count(); ++i) {
        auto* report = dynamic_cast<CDetailReportRecord*>(Reports().RecordAt(i));
        // Ids above kHostileReportId were given during this test, so the match is the definition
        // just added.
        if (report != nullptr && report->Id() > kHostileReportId) added = report;
    }
    ASSERT_NE(added, nullptr);
    std::vector<uint8_t> body;
    // Read back from the project file, so the checks below cover what was stored and not just what
    // the table holds in memory.
    ASSERT_EQ(Document().GetRecordStore()->ReadRecord(wire::kReportTableCode, added->Id(), body), 0);
    std::unique_ptr<CRecord> stored(Reports().CreateRecordFromBuffer(body.data(), body.size()));
    auto* back = dynamic_cast<CDetailReportRecord*>(stored.get());
    ASSERT_NE(back, nullptr);
    std::string text;
    back->GetName(text);
    EXPECT_EQ(text, "Team");
    back->GetTitle(text);
    EXPECT_EQ(text, "Our team");
    EXPECT_EQ(back->GetOwnerId(), kAliceId);
    EXPECT_EQ(back->GetSharing(), CSharedRecord::kSharingPublic);
    // WHAT 2 is the page's number for users, stored as kUsers.
    EXPECT_EQ(back->GetSubject(), uint16_t(ReportSubject::kUsers));
    EXPECT_TRUE(back->GetPageBreak());
    const std::vector<uint32_t> listed = ListedIds(Login("erin", "erinpw"));
    EXPECT_NE(std::find(listed.begin(), listed.end(), added->Id()), listed.end());

    // Without the box the definition is the user's alone.
    EXPECT_EQ(servertest::AddStatus(WireCommandCode::AddReport, alice, {{"NAME", "Mine"}}), 0);
    EXPECT_EQ(StoredCount(wire::kReportTableCode), before + 2);
}

TEST_F(ReportCommandsTest, AddReportWithoutTheMarkerOrTheRightOrTheFileAddsNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t before = StoredCount(wire::kReportTableCode);
    wire::TaggedRecord unopened;
    unopened.opened = false;
    unopened.lead = 0x41414141;
    // Answers NoError but adds nothing, as the unchanged count at the end shows.
    EXPECT_EQ(servertest::StatusOf(WireCommandCode::AddReport, wire::AddRecordRequest{alice, unopened}),
              0);
    EXPECT_EQ(servertest::AddStatus(WireCommandCode::AddReport, Login("bob", "bobpw"),
                                    {{"NAME", "Bob's"}}),
              uint8_t(WireStatus::SecurityError));
    {
        servertest::FailingWrites failing;
        EXPECT_EQ(servertest::AddStatus(WireCommandCode::AddReport, alice, {{"NAME", "Lost"}}),
                  uint8_t(WireStatus::DatabaseError));
    }
    EXPECT_EQ(StoredCount(wire::kReportTableCode), before);
    // Six is the table's size as the project was made, so the failed write left no record in
    // memory, just as it left none in the file.
    EXPECT_EQ(Reports().Count(), 6u);
}

}  // namespace
