// Logging in and out, the status of a defect, filters, preferences and permissions, served
// in-process on the web test project.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/File.h"
#include "records/defects/DefectRecord.h"
#include "records/project/UserListSettings.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/ServerTestSupport.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"

namespace {

using servertest::Bytes;
using servertest::Send;
using servertest::WebProjectTest;

constexpr uint32_t kUser = FourCharCode("user");
constexpr uint32_t kMsgs = FourCharCode("msgs");

// The whole reply is empty. The constant of the same name in servertest is a status byte instead,
// and is not brought in here.
const Bytes kNoReply = {};

// Comparing a reply with this checks its length as well: nothing may follow the status byte.
Bytes Status(uint8_t status) { return Bytes{status}; }

// Cuts a request short: the first n bytes of its encoding, command byte included.
template <typename Request>
Bytes Cut(const Request& request, size_t n) {
    wire::ByteSink sink;
    wire::WriteRequest(sink, request);
    Bytes bytes = sink.Bytes();
    // n must not exceed the encoding's length, since resize would then pad the request with zeros
    // instead of cutting it.
    bytes.resize(n);
    return bytes;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

class SessionCommandsTest : public WebProjectTest {
protected:


    // Read before and after a command, this id tells whether a message was posted: it stays the
    // same when nothing was, and the earlier reading is the id of the first new message.
    uint32_t NextMessageId() {
        TableEntry entry;
        EXPECT_EQ(Document().GetRecordStore()->GetTableEntry(kMsgs, entry), dbNoError);
        return entry.nextId;
    }

    // Expects the message with that id to tell the other stations that user userId changed.
    void ExpectUserChangedMessage(uint32_t messageId, uint32_t userId) {
        std::vector<uint8_t> body;
        ASSERT_EQ(Document().GetRecordStore()->ReadRecord(kMsgs, messageId, body), dbNoError);
        ASSERT_EQ(body.size(), 24u);
        EXPECT_EQ(Bytes(body.begin(), body.begin() + 4), (Bytes{0, 0, 0x03, 0xEA}));  // 1002
        // The last eight bytes hold the table's code and the record id, each with its high byte
        // first. The cast keeps a single byte of userId, so the check works for ids up to 255.
        // Bytes 4 to 15 are not compared.
        EXPECT_EQ(Bytes(body.begin() + 16, body.end()),
                  (Bytes{'u', 's', 'e', 'r', 0, 0, 0, static_cast<uint8_t>(userId)}));
    }


    // The defaults let a test name just the fields it is about.
    wire::SaveEditPrefsRequest Prefs(uint32_t cookie, std::string password,
                                     uint16_t rows = wire::kKeepRowsPerPage, uint32_t flags = 1,
                                     uint32_t filter = 0) {
        return wire::SaveEditPrefsRequest{cookie, std::move(password), rows, flags, filter};
    }

    // The user fields a SaveEditPrefs can change, compared as one value. Remember fills it from
    // the live record or from StoredUser's copy alike, so one expected value checks both memory
    // and file.
    struct Remembered {
        std::string password;
        int16_t rows;
        uint32_t flags;
        uint32_t filter;
        bool operator==(const Remembered&) const = default;
    };
    static Remembered Remember(const CUserRecord& user) {
        Remembered r;
        user.GetPassword(r.password);
        r.rows = user.GetRowsPerPage();
        r.flags = user.GetNotificationBits();
        r.filter = user.GetMailFilterId();
        return r;
    }
};

// ---- Login, Logout, GetListPermissions ---------------------------------------------------------

TEST_F(SessionCommandsTest, LoginAnswersByNameAndPasswordIgnoringTheLetterCaseOfThePassword) {
    struct Case {
        const char* user;
        const char* password;
        uint8_t status;
    };
    // An unknown or empty name answers 3 and a wrong password 4, so the name is judged before the
    // password.
    const Case cases[] = {
        {"alice", "ALICEpw", 0},
        {"alice", "alicepx", 4},
        {"nobody", "alicepw", 3},
        {"", "", 3},
        {"demo", "demo", 7},  // logged in to the project at the desktop, no web session to share
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const Bytes reply = Send(wire::LoginRequest{"Web.knr", c.user, c.password});
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply[0], c.status);
        // A successful log-in is the status byte and a four-byte cookie, 5 bytes in all; a refusal
        // is the status byte alone.
        EXPECT_EQ(reply.size(), c.status == 0 ? 5u : 1u);
    }
}

TEST_F(SessionCommandsTest, TwoLoginsShareOneSessionAndOneLogoutEndsItForBoth) {
    const uint32_t first = Login("alice", "alicepw");
    const uint64_t activity = SessionOf(first).GetLastActivityTicks();
    // Time has to pass between the two log-ins. With the clock standing still, a second log-in
    // that counted as activity would leave the same ticks and go unnoticed.
    clock.AdvanceMilliseconds(60'000);
    const uint32_t second = Login("alice", "ALICEPW");
    EXPECT_EQ(second, first);
    EXPECT_EQ(Document().WebSessions().size(), 1u);
    EXPECT_EQ(SessionOf(first).GetLastActivityTicks(), activity);

    EXPECT_EQ(Send(wire::LogoutRequest{second}), Status(0));
    EXPECT_TRUE(Document().WebSessions().empty());
    // Both log-ins hold the same cookie, so the one logout leaves the first holder with a cookie
    // of no session, which answers 0x10.
    EXPECT_EQ(Send(wire::GetListPermissionsRequest{first}), Status(0x10));
    EXPECT_EQ(Send(wire::LogoutRequest{first}), Status(0x10));
}

TEST_F(SessionCommandsTest, GetListPermissionsAnswersTheMaskAloneWithoutAStatusByte) {
    // The mask travels low byte first: 0x0040 for bob, 0x00FF for alice. With no status byte in
    // front, the length sets the replies apart: two bytes are a mask, one byte is a refusal.
    EXPECT_EQ(Send(wire::GetListPermissionsRequest{Login("bob", "bobpw")}), (Bytes{0x40, 0x00}));
    const uint32_t alice = Login("alice", "alicepw");
    EXPECT_EQ(Send(wire::GetListPermissionsRequest{alice}), (Bytes{0xFF, 0x00}));
    EXPECT_EQ(Send(wire::LogoutRequest{alice}), Status(0));
    EXPECT_EQ(Send(wire::GetListPermissionsRequest{alice}), Status(0x10));
}

TEST_F(SessionCommandsTest, APasswordOfThirtyTwoBytesIsSetAndLogsIn) {
    // The longest password accepted: 33 bytes are refused in the tests further down.
    const std::string password = Repeat('p', 32);
    const uint32_t cookie = Login("alice", "alicepw");
    EXPECT_EQ(Send(Prefs(cookie, password)), Status(0));
    // Ending the session first makes the next log-in open a new one with the new password instead
    // of joining the live one.
    EXPECT_EQ(Send(wire::LogoutRequest{cookie}), Status(0));
    const Bytes reply = Send(wire::LoginRequest{"Web.knr", "alice", password});
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply[0], 0);
}

// ---- Every command's session check -----------------------------------------------------------

TEST_F(SessionCommandsTest, WithoutAnOpenProjectEveryCommandAnswersOne) {
    // The log-in comes while the project is still open, so the cookie names a live session and the
    // answer 1 can come only from the missing project.
    const uint32_t cookie = Login("alice", "alicepw");
    // Takes the project from the shell alone. The fixture still owns the open document, and
    // TearDown closes it as usual.
    services.shell.openProject = nullptr;
    const std::vector<Bytes> replies = {
        Send(wire::LoginRequest{"Web.knr", "alice", "alicepw"}),
        Send(wire::DefectStatusRequest{Path(), "alice", "alicepw", 1}),
        Send(wire::UseFilterRequest{cookie, 0}),
        Send(wire::LogoutRequest{cookie}),
        Send(wire::DefectIDToRecordIDRequest{cookie, 1}),
        Send(wire::LoadEditPrefsRequest{cookie}),
        Send(wire::SaveEditPrefsRequest{cookie, "", 20, 1, 0}),
        Send(wire::GetListPermissionsRequest{cookie}),
    };
    for (size_t i = 0; i < replies.size(); ++i) EXPECT_EQ(replies[i], Status(1)) << i;
}

TEST_F(SessionCommandsTest, ACookieOfNoSessionAnswersSixteen) {
    // Adding 0x10000 leaves the low sixteen bits equal to those of a live cookie, so the answers
    // show that the high bits count in the lookup too.
    const uint32_t cookie = Login("alice", "alicepw") + 0x10000;  // another counter
    // Login and DefectStatus are left out because they carry a name and password, not a cookie.
    const std::vector<Bytes> replies = {
        Send(wire::UseFilterRequest{cookie, 0}),
        Send(wire::LogoutRequest{cookie}),
        Send(wire::DefectIDToRecordIDRequest{cookie, 1}),
        Send(wire::LoadEditPrefsRequest{cookie}),
        Send(wire::SaveEditPrefsRequest{cookie, "", 20, 1, 0}),
        Send(wire::GetListPermissionsRequest{cookie}),
    };
    for (size_t i = 0; i < replies.size(); ++i) EXPECT_EQ(replies[i], Status(0x10)) << i;
}

TEST_F(SessionCommandsTest, ARequestCutShortGetsNoReplyExceptWhereItsCommandAnswers) {
    const uint32_t cookie = Login("alice", "alicepw");
    const CWebSession& session = SessionOf(cookie);
    const uint32_t filterBefore = session.GetFilterId();
    struct Case {
        const char* name;
        Bytes request;
        Bytes reply;
    };
    // The lengths count the command byte. Login's 12 are 1 for the command, 2 + 7 for "Web.knr"
    // and 2 for the length of the user name, whose letters are missing. UseFilter's 6 leave the
    // cookie whole and one byte of the filter. In the last SaveEditPrefs, 5 covers command and
    // cookie, 2 + 7 the password and 2 the rows, so the flags and filter are missing.
    const Case cases[] = {
        {"Login", Cut(wire::LoginRequest{"Web.knr", "alice", "alicepw"}, 12), kNoReply},
        {"DefectStatus", Cut(wire::DefectStatusRequest{Path(), "alice", "alicepw", 3}, 20),
         Status(2)},
        {"UseFilter", Cut(wire::UseFilterRequest{cookie, 1}, 6), kNoReply},
        {"Logout", Cut(wire::LogoutRequest{cookie}, 3), kNoReply},
        {"DefectIDToRecordID", Cut(wire::DefectIDToRecordIDRequest{cookie, 3}, 7), kNoReply},
        {"LoadEditPrefs", Cut(wire::LoadEditPrefsRequest{cookie}, 3), Status(9)},
        {"SaveEditPrefs, cookie", Cut(Prefs(cookie, "newpass"), 3), Status(9)},
        {"SaveEditPrefs, fields", Cut(Prefs(cookie, "newpass"), 5 + 2 + 7 + 2), Status(9)},
        {"GetListPermissions", Cut(wire::GetListPermissionsRequest{cookie}, 4), kNoReply},
    };
    const auto before = Remember(User(webtest::kAliceId));
    for (const Case& c : cases) {
        EXPECT_EQ(servertest::Exchange(c.request), c.reply) << c.name;
    }
    // The longer SaveEditPrefs cut carries a whole new password and row count. A command that
    // applied fields as it read them would have changed alice here.
    EXPECT_EQ(Remember(User(webtest::kAliceId)), before);
    EXPECT_EQ(session.GetFilterId(), filterBefore);
    // One session left means the cut Logout did not end it and the cut Login did not add another.
    EXPECT_EQ(Document().WebSessions().size(), 1u);
}

TEST_F(SessionCommandsTest, ANameOrPasswordLongerThanTheUserRecordHoldsGetsNoReply) {
    // Texts of any length, as a hostile client sends them.
    auto request = [](uint8_t code, const std::string& first, const std::string& user,
                      const std::string& password, bool withNumber) {
        // The fields are written one by one so that a text can have any length. Both commands
        // begin with three texts, the project, the user and the password; withNumber adds the
        // defect number that DefectStatus needs.
        wire::ByteSink sink;
        sink.WriteU8(code);
        sink.WriteString16(first);
        sink.WriteString16(user);
        sink.WriteString16(password);
        if (withNumber) sink.WriteU32(1);
        return sink.Bytes();
    };
    using servertest::Exchange;
    // Code 1 is Login, which stays silent on an overlong text; code 6 is DefectStatus, which
    // answers 2. The 33 bytes are one more than the longest password a user can set. A project
    // name of 128 bytes is turned down as well, even with a good name and password.
    EXPECT_EQ(Exchange(request(1, "Web.knr", Repeat('a', 33), "x", false)), kNoReply);
    EXPECT_EQ(Exchange(request(1, "Web.knr", "alice", Repeat('a', 33), false)), kNoReply);
    EXPECT_EQ(Exchange(request(1, Repeat('w', 128), "alice", "alicepw", false)), kNoReply);
    EXPECT_EQ(Exchange(request(6, Path(), "alice", Repeat('a', 33), true)), Status(2));
    EXPECT_EQ(Exchange(request(6, Path(), Repeat('a', 33), "alicepw", true)), Status(2));
    EXPECT_TRUE(Document().WebSessions().empty());
}

// Only the commands that show the user working keep the session alive: of these, UseFilter.
TEST_F(SessionCommandsTest, OnlyUseFilterMovesTheSessionsActivity) {
    const uint32_t cookie = Login("alice", "alicepw");
    const CWebSession& session = SessionOf(cookie);
    const uint64_t start = session.GetLastActivityTicks();
    // Without this step a command that touched the activity would write the same ticks again, and
    // the comparison below would prove nothing.
    clock.AdvanceMilliseconds(10'000);
    Send(wire::GetListPermissionsRequest{cookie});
    Send(wire::DefectIDToRecordIDRequest{cookie, 3});
    Send(wire::LoadEditPrefsRequest{cookie});
    Send(Prefs(cookie, ""));
    Send(wire::LoginRequest{"Web.knr", "alice", "alicepw"});
    EXPECT_EQ(session.GetLastActivityTicks(), start);

    EXPECT_EQ(Send(wire::UseFilterRequest{cookie, 0}), Status(0));
    // The manual clock has not moved since the request, so the exact ticks can be compared.
    EXPECT_EQ(session.GetLastActivityTicks(), clock.Ticks());
    EXPECT_GT(session.GetLastActivityTicks(), start);
}

// ---- DefectStatus ------------------------------------------------------------------------------

TEST_F(SessionCommandsTest, TheStatusCommandAnswersForAUserWhoMaySeeTheDefect) {
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        uint32_t number;
        uint8_t status;
    };
    // Status 3 is the name, 4 the password, 5 a missing right and 6 the defect. Deleted, unknown
    // and hidden defects share the 6, so the reply does not tell carol that a defect she may not
    // see exists.
    const Case cases[] = {
        {"visible", "alice", "alicepw", 3, 0},
        {"any letter case", "alice", "ALICEPW", 3, 0},
        {"empty name", "", "", 3, 3},
        {"unknown name", "zed", "x", 3, 3},
        {"wrong password", "alice", "bobpw", 3, 4},
        {"no right to view defects", "bob", "bobpw", 3, 5},
        {"deleted", "alice", "alicepw", webtest::kDeletedDefect, 6},
        {"number 0 names no defect", "alice", "alicepw", 0, 6},
        {"no such number", "alice", "alicepw", 999, 6},
        {"her own defect", "carol", "carolpw", 5, 0},
        {"not hers", "carol", "carolpw", 3, 6},
        {"hidden by her group's filter", "carol", "carolpw", webtest::kCarolHiddenDefect, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes reply = Send(wire::DefectStatusRequest{Path(), c.user, c.password, c.number});
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply[0], c.status);
        if (c.status != 0) {
            EXPECT_EQ(reply.size(), 1u);
            continue;
        }
        wire::ByteSource in(reply);
        uint8_t status = 0xEE;
        wire::DefectStatusReply answer;
        ASSERT_TRUE(in.ReadU8(status) && answer.Decode(in));
        // Nothing may be left over once the status and the reply's fields are read, which catches
        // a field sent but not decoded.
        EXPECT_EQ(in.Remaining(), 0u);
        std::string expected;
        // FindRecord is given the defect's number as a record id. That works for the numbers that
        // reach this line, 3 and 5, because number and id agree for them. The cast to a reference
        // throws if the record is of another type.
        dynamic_cast<CDefectRecord&>(*Document().FindRecord(FourCharCode("dfct"), c.number))
            .GetStatusText(expected);
        EXPECT_EQ(answer.status, expected);
        EXPECT_FALSE(answer.status.empty());
    }
    // The user need not be logged in, and nobody is.
    EXPECT_TRUE(Document().WebSessions().empty());
}

TEST_F(SessionCommandsTest, TheStatusCommandSendsTheWorkaround) {
    auto& defect = dynamic_cast<CDefectRecord&>(*Document().FindRecord(FourCharCode("dfct"), 7));
    // Set on the record in memory, with no store by the test, so the reply has to come from the
    // live record. The bare carriage return must arrive unchanged.
    defect.SetWorkaround("Restart\rthe program");
    wire::DefectStatusReply answer;
    const Bytes reply = Send(wire::DefectStatusRequest{Path(), "alice", "alicepw", 7});
    wire::ByteSource in(reply);
    uint8_t status = 0xEE;
    ASSERT_TRUE(in.ReadU8(status) && answer.Decode(in));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(answer.workaround, "Restart\rthe program");
}

// The shell finds the project by the canonical path of its file, exactly.
class ResolvingShell : public fakes::FakeShell {
public:
    // Both sides go through RealPath, so a symbolic link to the file matches the file itself. A
    // path that cannot be resolved throws, and that counts as no such project rather than as an
    // error. An empty path is turned away before it gets that far.
    CDBDoc* FindOpenProject(std::string_view path) override {
        if (openProject == nullptr || path.empty()) return nullptr;
        try {
            return platform::RealPath(std::string(path)) ==
                           platform::RealPath(openProject->GetPathName())
                       ? openProject
                       : nullptr;
        } catch (const std::exception&) {
            return nullptr;
        }
    }
};

TEST_F(SessionCommandsTest, TheStatusCommandNamesTheProjectByTheFilesPath) {
    ResolvingShell shell;
    shell.openProject = &Document();
    Services().shell = &shell;
    // Puts the fixture's shell back even when an ASSERT leaves the test early. It is declared
    // after the local shell and so is destroyed before it, which keeps the global pointer from
    // outliving what it points to.
    struct Restore {
        IShell* saved;
        ~Restore() { Services().shell = saved; }
    } restore{&services.shell};
    const std::string link = dir.File("Link.knr");
    ASSERT_EQ(symlink(Path().c_str(), link.c_str()), 0);
    std::string upper = Path();
    // The last seven characters are the file name "Web.knr"; the directory part keeps its letter
    // case.
    upper.replace(upper.size() - 7, 7, "WEB.KNR");

    struct Case {
        std::string path;
        uint8_t status;
    };
    // The link answers 0 because it resolves to the project's file. The bare file name, which is
    // all Login needs, is not enough for this command.
    const Case cases[] = {{Path(), 0}, {link, 0}, {"Web.knr", 1}, {upper, 1}, {"", 1}};
    for (const Case& c : cases) {
        const Bytes reply = Send(wire::DefectStatusRequest{c.path, "alice", "alicepw", 3});
        ASSERT_FALSE(reply.empty()) << c.path;
        EXPECT_EQ(reply[0], c.status) << c.path;
    }
}

// ---- DefectIDToRecordID ------------------------------------------------------------------------

TEST_F(SessionCommandsTest, DefectIDToRecordIDFindsOnlyWhatTheUsersGroupShows) {
    // The session's own filter does not count.
    const uint32_t alice = Login("alice", "alicepw");
    EXPECT_EQ(Send(wire::UseFilterRequest{alice, webtest::kPublicFilterId}), Status(0));
    struct Case {
        uint32_t cookie;
        uint32_t number;
        Bytes reply;
    };
    const uint32_t carol = Login("carol", "carolpw");
    const uint32_t bob = Login("bob", "bobpw");
    // A reply that finds the defect is status 0 and the record id, low byte first, so 15 becomes
    // 15, 0, 0, 0. Refusals are a single byte: 6 when the user's group does not show the defect, 5
    // when the user has no right to defects at all.
    const Case cases[] = {
        {alice, 3, {0, 3, 0, 0, 0}},  // not assigned to alice: her filter would hide it
        {alice, webtest::kDeletedDefect, {6}},
        {alice, 0, {6}},
        {alice, 999, {6}},
        {carol, 15, {0, 15, 0, 0, 0}},
        {carol, 3, {6}},
        {carol, webtest::kCarolHiddenDefect, {6}},
        {bob, 3, {5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(wire::DefectIDToRecordIDRequest{c.cookie, c.number}), c.reply) << c.number;
    }
}

// ---- UseFilter ------------------------------------------------------------------------------------

TEST_F(SessionCommandsTest, UseFilterTakesOnlyAFilterTheUserIsOffered) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t bob = Login("bob", "bobpw");
    struct Case {
        uint32_t cookie;
        uint32_t filter;
        uint8_t status;
        uint32_t filterAfter;
    };
    // The order matters, since the cases share one session per user. Alice's first case sets her
    // private filter, and the two refusals after it must leave that one in place. The 999 then has
    // the public filter to clear; had it come first, a 0 would have shown nothing.
    const Case cases[] = {
        {alice, webtest::kAlicePrivateFilterId, 0, webtest::kAlicePrivateFilterId},
        {alice, webtest::kSharedFilterId, 5, webtest::kAlicePrivateFilterId},
        {alice, webtest::kCarolGroupFilterId, 5, webtest::kAlicePrivateFilterId},  // demo's
        {alice, webtest::kPublicFilterId, 0, webtest::kPublicFilterId},
        {alice, 999, 0, 0},  // names no filter: clears
        {bob, webtest::kAlicePrivateFilterId, 5, 0},
        {bob, webtest::kPublicFilterId, 5, 0},  // bob may not open the filter list
        {bob, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cookie << " " << c.filter);
        EXPECT_EQ(Send(wire::UseFilterRequest{c.cookie, c.filter}), Status(c.status));
        const CWebSession& session = SessionOf(c.cookie);
        EXPECT_EQ(session.GetFilterId(), c.filterAfter);
        UserListSettings stored;
        // The choice is kept twice, in the session and in the user's stored list settings. Reading
        // the file's copy shows that an accepted filter was written and a refused one was not.
        StoredUser(session.GetUserId())->GetListSettings(stored);
        EXPECT_EQ(stored.defectFilterId, c.filterAfter);
    }
}

TEST_F(SessionCommandsTest, UseFilterRebuildsTheDefectListWithTheFilter) {
    const uint32_t alice = Login("alice", "alicepw");
    CWebSession& session = SessionOf(alice);
    ASSERT_EQ(session.GetList(FourCharCode("dfct"))->Count(), webtest::kLiveDefectCount);
    EXPECT_EQ(Send(wire::UseFilterRequest{alice, webtest::kPublicFilterId}), Status(0));
    // The list is asked for anew after each command instead of being held across it, since
    // UseFilter rebuilds it.
    EXPECT_EQ(session.GetList(FourCharCode("dfct"))->Count(), 12u);  // assigned to alice
    EXPECT_EQ(Send(wire::UseFilterRequest{alice, 0}), Status(0));
    EXPECT_EQ(session.GetList(FourCharCode("dfct"))->Count(), webtest::kLiveDefectCount);
}

// ---- LoadEditPrefs and SaveEditPrefs ---------------------------------------------------------

TEST_F(SessionCommandsTest, LoadEditPrefsSendsAnEmptyPasswordAndTheOfferedFilters) {
    const uint32_t alice = Login("alice", "alicepw");
    // Gives the reply a filter to show as selected; the check on selectedId below depends on it.
    User(webtest::kAliceId).SetMailFilterId(webtest::kAlicePrivateFilterId);
    const Bytes reply = Send(wire::LoadEditPrefsRequest{alice});
    ASSERT_GE(reply.size(), 5u);
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 5), (Bytes{0xFF, 0x00, 0x00, 0x00}));

    wire::ByteSource in(reply);
    uint8_t status = 0xEE;
    wire::LoadEditPrefsReply prefs;
    ASSERT_TRUE(in.ReadU8(status) && prefs.Decode(in));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(prefs.password, "");
    EXPECT_EQ(prefs.rowsPerPage, 20);
    EXPECT_EQ(prefs.notifyFlags, 1u);
    EXPECT_EQ(prefs.filters.selectedId, webtest::kAlicePrivateFilterId);
    // "Not Filtered" comes first, which leaves two filters. That agrees with UseFilter, which
    // accepts her private filter and the public one from alice.
    ASSERT_EQ(prefs.filters.entries.size(), 3u);
    EXPECT_EQ(prefs.filters.entries[0].text, "Not Filtered");
}

TEST_F(SessionCommandsTest, SaveEditPrefsChangesTheUserAndTheFileAtOnce) {
    const uint32_t alice = Login("alice", "alicepw");
    CUserRecord& user = User(webtest::kAliceId);
    user.SetNotificationBits(CUserRecord::kOnlyAssignedToMe | CUserRecord::kMailWhenAssigned);
    user.SetRowsPerPage(25);

    // Each field here shows a rule. The CR LF in the password is stored as a single CR, so four
    // bytes become three. Rows of 0xFFFF keep the 25 set above. The flags go out as 0x26 and are
    // stored as 0x16: the 0x20 is dropped, and the 0x10 the user already had survives.
    EXPECT_EQ(Send(Prefs(alice, "a\r\nb", 0xFFFF, 0x6 | 0x20, webtest::kAlicePrivateFilterId)),
              Status(0));
    const Remembered expected = {"a\rb", 25, 0x10 | 0x6, webtest::kAlicePrivateFilterId};
    EXPECT_EQ(Remember(user), expected);
    // The same value read from the file shows that the save reached it before the reply was sent,
    // not at some later store.
    EXPECT_EQ(Remember(*StoredUser(webtest::kAliceId)), expected);

    // An empty password keeps the stored one.
    EXPECT_EQ(Send(Prefs(alice, "", 40, 0x1, 0)), Status(0));
    // The 0x10 survives again while the lower flags are replaced: 0x16 becomes 0x11, not 0x17.
    const Remembered second = {"a\rb", 40, 0x10 | 0x1, 0};
    EXPECT_EQ(Remember(user), second);
    EXPECT_EQ(Remember(*StoredUser(webtest::kAliceId)), second);

    // What LoadEditPrefs shows next.
    const Bytes reply = Send(wire::LoadEditPrefsRequest{alice});
    wire::ByteSource in(reply);
    uint8_t status = 0xEE;
    wire::LoadEditPrefsReply prefs;
    ASSERT_TRUE(in.ReadU8(status) && prefs.Decode(in));
    EXPECT_EQ(prefs.rowsPerPage, 40);
    EXPECT_EQ(prefs.notifyFlags, 0x11u);
    EXPECT_EQ(prefs.filters.selectedId, 0u);
}

TEST_F(SessionCommandsTest, SaveEditPrefsRefusalsChangeNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t bob = Login("bob", "bobpw");
    struct Case {
        const char* name;
        wire::SaveEditPrefsRequest request;
        uint8_t status;
    };
    // A bad password answers 10 and a filter not offered answers 5; where both are wrong, the
    // password decides. The text with a line end is 31 + 2 + 1 = 34 bytes as sent and 33 with its
    // CR LF made one CR, over the limit of 32 either way. The last three cases send a valid new
    // password, which must not be stored when the filter is refused.
    const Case cases[] = {
        {"33-byte password", Prefs(alice, Repeat('x', 33), 30, 0xF, 0), 10},
        {"33 bytes before its line ends are made CRs",
         Prefs(alice, Repeat('x', 31) + "\r\n" + "y", 30, 0xF, 0), 10},
        {"a password the user record refuses", Prefs(alice, "\xFF", 30, 0xF, 0), 10},
        {"an invalid password goes before a filter refused",
         Prefs(alice, Repeat('x', 33), 30, 0xF, webtest::kSharedFilterId), 10},
        {"a shared filter", Prefs(alice, "newpass", 30, 0xF, webtest::kSharedFilterId), 5},
        {"another's private filter", Prefs(alice, "newpass", 30, 0xF, webtest::kCarolGroupFilterId),
         5},
        {"no filter rights", Prefs(bob, "newpass", 30, 0xF, webtest::kPublicFilterId), 5},
    };
    const uint32_t messages = NextMessageId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases mix alice and bob, so the user to compare is found through each request's
        // cookie.
        const uint32_t userId = SessionOf(c.request.cookie).GetUserId();
        const Remembered before = Remember(User(userId));
        EXPECT_EQ(Send(c.request), Status(c.status));
        EXPECT_EQ(Remember(User(userId)), before);
        EXPECT_EQ(Remember(*StoredUser(userId)), before);
    }
    // Checked once after the loop: an unchanged id means that none of the refusals posted a
    // message.
    EXPECT_EQ(NextMessageId(), messages);
}

TEST_F(SessionCommandsTest, SaveEditPrefsStoresTheDefaultFilterAsUseFilterChoosesIt) {
    const uint32_t alice = Login("alice", "alicepw");
    struct Case {
        uint32_t sent;
        uint32_t stored;
    };
    // A filter she is offered is stored as sent, and 999, which names no filter, becomes 0. The
    // value 0xFFFFFFFF names none either but is kept as it is.
    for (const Case& c : {Case{webtest::kPublicFilterId, webtest::kPublicFilterId}, Case{999, 0},
                          Case{0xFFFFFFFF, 0xFFFFFFFF}, Case{0, 0}}) {
        EXPECT_EQ(Send(Prefs(alice, "", 20, 1, c.sent)), Status(0)) << c.sent;
        EXPECT_EQ(StoredUser(webtest::kAliceId)->GetMailFilterId(), c.stored) << c.sent;
    }
}

TEST_F(SessionCommandsTest, APreferenceCommandOfAGoneUserAnswersThree) {
    const uint32_t carol = Login("carol", "carolpw");
    // The session outlives its user here. The cookie still resolves, so the answer is 3 for the
    // missing user and not 0x10 for a missing session.
    User(webtest::kCarolId).SetDeleted(true);
    EXPECT_EQ(Send(wire::LoadEditPrefsRequest{carol}), Status(3));
    EXPECT_EQ(Send(Prefs(carol, "x")), Status(3));
    User(webtest::kCarolId).SetDeleted(false);
}

// A store the file refuses (its write lock held elsewhere past the request's wait) puts the
// record back as it was and answers 11; nothing is posted.
TEST_F(SessionCommandsTest, AStoreThatFailsRestoresTheUserAndAnswersElevenAndPostsNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    CWebSession& session = SessionOf(alice);
    CUserRecord& user = User(webtest::kAliceId);
    const Remembered before = Remember(user);
    const uint32_t messages = NextMessageId();

    // A second store on the same file plays another station. While it holds the file exclusively,
    // the server's own store cannot write.
    CRecordStore other(clock);
    ASSERT_EQ(other.Open(Path()), dbNoError);
    ASSERT_EQ(other.BeginExclusive(true), dbNoError);
    // Password, rows and filter are all acceptable, so the request gets as far as the store, and
    // the 11 comes from the held lock.
    EXPECT_EQ(Send(Prefs(alice, "newpass", 30, 0xF, webtest::kPublicFilterId)), Status(11));
    EXPECT_EQ(Remember(user), before);
    EXPECT_EQ(Send(wire::UseFilterRequest{alice, webtest::kPublicFilterId}), Status(11));
    // UseFilter has two places to put back, the session's filter and the user's list settings;
    // both are checked here.
    EXPECT_EQ(session.GetFilterId(), 0u);
    UserListSettings settings;
    user.GetListSettings(settings);
    EXPECT_EQ(settings.defectFilterId, 0u);
    // The lock has to go before the user is read back from the file and before the last request,
    // which needs to write.
    ASSERT_EQ(other.EndExclusive(false), dbNoError);
    other.Close();

    EXPECT_EQ(Remember(*StoredUser(webtest::kAliceId)), before);
    EXPECT_EQ(NextMessageId(), messages);
    // The request that failed above now succeeds unchanged, so the lock alone was the cause, and
    // the failure left nothing behind that blocks a retry.
    EXPECT_EQ(Send(Prefs(alice, "newpass", 30, 0xF, webtest::kPublicFilterId)), Status(0));
}

// ---- Telling the other stations ----------------------------------------------------------------

TEST_F(SessionCommandsTest, UseFilterSaveEditPrefsAndLogoutEachPostOneUserChange) {
    const uint32_t alice = Login("alice", "alicepw");
    struct Step {
        const char* name;
        Bytes request;
    };
    // The table holds encoded bytes because each step's request is of a different type.
    auto encode = [](const auto& request) {
        wire::ByteSink sink;
        wire::WriteRequest(sink, request);
        return sink.Bytes();
    };
    // Logout has to come last, since it ends the session whose cookie the other two steps use.
    const Step steps[] = {
        {"UseFilter", encode(wire::UseFilterRequest{alice, webtest::kPublicFilterId})},
        {"SaveEditPrefs", encode(Prefs(alice, "newpass"))},
        {"Logout", encode(wire::LogoutRequest{alice})},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const uint32_t before = NextMessageId();
        EXPECT_EQ(servertest::Exchange(step.request), Status(0));
        // An id exactly one higher means one message and no more; before is then that message's
        // own id.
        ASSERT_EQ(NextMessageId(), before + 1);
        ExpectUserChangedMessage(before, webtest::kAliceId);
    }
}

TEST_F(SessionCommandsTest, CommandsThatChangeNothingPostNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    // Taken after the first log-in, so that one is not covered. The log-in at the end of the list
    // is a second one, which joins the live session.
    const uint32_t before = NextMessageId();
    Send(wire::GetListPermissionsRequest{alice});
    Send(wire::DefectIDToRecordIDRequest{alice, 3});
    Send(wire::LoadEditPrefsRequest{alice});
    Send(wire::DefectStatusRequest{Path(), "alice", "alicepw", 3});
    Send(wire::LoginRequest{"Web.knr", "alice", "alicepw"});
    EXPECT_EQ(NextMessageId(), before);
}

}  // namespace
