// The request server as the gateway meets it: korrinweb serving the web test project
// (support/WebTestProject.h) as demo on a loopback port, a second station holding the project
// file's write lock beside it (support/HoldLockProcess.h), and clients that send what no gateway
// would: cut requests, hostile lengths, a byte now and then, a reset, codes nobody serves, forged
// cookies, silence. After each of those the server still answers the next request.
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "platform/Tcp.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/HoldLockProcess.h"
#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using webclient::Bytes;
using webclient::Reply;
using Milliseconds = std::chrono::milliseconds;

constexpr uint8_t kStatusOk = static_cast<uint8_t>(wire::WireStatus::NoError);
constexpr uint8_t kStatusBusy = static_cast<uint8_t>(wire::WireStatus::DatabaseError);
constexpr uint8_t kStatusNoSession = static_cast<uint8_t>(wire::WireStatus::NotLoggedIn);

// The gateway gives up on a reply after 7 s; a busy file must be answered before, within this.
constexpr Milliseconds kBusyReplyLimit{6000};
constexpr int kServingTimeoutMs = 10000;

// The status byte of a reply; 0xFFFF for a reply without one.
int StatusOf(const Reply& reply) { return reply.bytes.empty() ? 0xFFFF : reply.bytes[0]; }

bool Readable(const platform::TcpConnection& connection) {
    pollfd ready{connection.Fd(), POLLIN, 0};
    return poll(&ready, 1, 0) == 1;
}

// The defect list page of a status-0 reply; nullopt when the reply is anything else.
std::optional<wire::ListReply> DefectPage(const Reply& reply) {
    wire::ByteSource source(reply.bytes);
    uint8_t status = 0xFF;
    wire::ListReply page;
    page.defects = true;
    if (!source.ReadU8(status) || status != kStatusOk || !page.Decode(source)) return std::nullopt;
    return page;
}

// A user's record as the project file holds it now.
std::unique_ptr<CUserRecord> StoredUser(const std::string& project, uint32_t id) {
    CRecordStore store(platform::SystemClock());
    if (store.Open(project) != dbNoError) return nullptr;
    std::vector<uint8_t> body;
    const DBStatus status = store.ReadRecord(CUserTable::kTableCode, id, body);
    store.Close();
    if (status != dbNoError) return nullptr;
    return std::make_unique<CUserRecord>(nullptr, body.data(), body.size());
}

class RequestServerProcessTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(MakeWebTestProject(path_, &error)) << error;
        port_ = webclient::FreePort();
        ASSERT_NE(port_, 0);
        server_ = StartKorrinweb(path_, "demo", "demo", port_);
        ASSERT_TRUE(server_->IsReady()) << server_->Failure();
        ASSERT_TRUE(webclient::WaitUntilServing(port_, kServingTimeoutMs))
            << server_->StandardError();
    }

    void TearDown() override {
        // Whatever a test sent, the server is still running.
        if (server_ != nullptr && server_->IsReady()) {
            EXPECT_FALSE(server_->WaitForExit(0).has_value()) << server_->StandardError();
        }
    }

    uint32_t Login(const std::string& user, const std::string& password) {
        const std::optional<uint32_t> cookie = webclient::Login(port_, user, password);
        EXPECT_TRUE(cookie.has_value()) << "log-in of " << user;
        return cookie.value_or(0);
    }

    template <typename Request>
    Reply Send(const Request& request, Milliseconds limit = webclient::kReplyLimit) {
        return webclient::Send(port_, request, limit);
    }

    Reply Exchange(const Bytes& request, Milliseconds limit = webclient::kReplyLimit) {
        return webclient::Exchange(port_, request, limit);
    }

    // The server answers the next request, and answers it in full.
    void ExpectServing(const std::string& after) {
        const Reply reply = Send(wire::GetListPermissionsRequest{0});
        EXPECT_TRUE(reply.closed) << "after " << after;
        EXPECT_EQ(reply.bytes, webclient::kNoSessionReply) << "after " << after;
    }

    TempDir dir_;
    std::string path_ = dir_.File("Web.knr");
    uint16_t port_ = 0;
    std::unique_ptr<KorrinwebProcess> server_;
};

// ---- A busy file --------------------------------------------------------------------------------

TEST_F(RequestServerProcessTest, ABusyFileAnswersElevenInTimeAndChangesNothing) {
    const uint32_t cookie = Login("alice", "alicepw");
    const std::optional<wire::ListPermissionsReply> permissions = [&]() {
        const Reply reply = Send(wire::GetListPermissionsRequest{cookie});
        wire::ByteSource source(reply.bytes);
        wire::ListPermissionsReply decoded;
        return decoded.Decode(source) ? std::optional(decoded) : std::nullopt;
    }();
    ASSERT_TRUE(permissions.has_value());
    // The defect list is built before the file gets busy.
    ASSERT_TRUE(DefectPage(Send(wire::RecordListRequest{wire::kDefectTableCode, cookie, 1})));
    const Reply prefsBefore = Send(wire::LoadEditPrefsRequest{cookie});
    ASSERT_EQ(StatusOf(prefsBefore), kStatusOk);
    wire::LoadEditPrefsReply prefs;
    {
        wire::ByteSource source(prefsBefore.bytes);
        uint8_t status = 0xFF;
        ASSERT_TRUE(source.ReadU8(status) && prefs.Decode(source));
    }
    constexpr uint16_t kNewRowsPerPage = 7;
    ASSERT_NE(prefs.rowsPerPage, kNewRowsPerPage);
    const wire::SaveEditPrefsRequest savePrefs{cookie, "", kNewRowsPerPage, prefs.notifyFlags,
                                               prefs.filters.selectedId};

    HoldLockProcess holder;
    ASSERT_TRUE(holder.Start(path_));
    const std::vector<uint8_t> fileBefore = ReadFileBytes(path_);

    // A 206 that comes while the first change waits for the lock is served right after it.
    platform::TcpConnection busy = webclient::Connect(port_, kBusyReplyLimit);
    ASSERT_TRUE(busy.IsOpen());
    const Bytes saveBytes = webclient::RequestBytes(savePrefs);
    ASSERT_TRUE(busy.Send(saveBytes.data(), saveBytes.size()));
    platform::TcpConnection meanwhile = webclient::Connect(port_);
    ASSERT_TRUE(meanwhile.IsOpen());
    const Bytes askBytes = webclient::RequestBytes(wire::GetListPermissionsRequest{cookie});
    ASSERT_TRUE(meanwhile.Send(askBytes.data(), askBytes.size()));
    // The change's reply goes out before the 206 is even read, so whenever the 206's reply is
    // there, the change's is too: checked in that order, the two are never caught between.
    const auto deadline = std::chrono::steady_clock::now() + kBusyReplyLimit;
    for (;;) {
        const bool askAnswered = Readable(meanwhile);
        const bool changeAnswered = Readable(busy);
        ASSERT_FALSE(askAnswered && !changeAnswered) << "the 206 was served while the change waited";
        if (changeAnswered) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "SaveEditPrefs: no reply within 6 s";
        pollfd both[2] = {{busy.Fd(), POLLIN, 0}, {meanwhile.Fd(), POLLIN, 0}};
        poll(both, 2, 100);
    }
    const Reply busyReply = webclient::ReadToEnd(busy);
    EXPECT_TRUE(busyReply.closed) << "SaveEditPrefs: no reply within 6 s";
    EXPECT_EQ(busyReply.bytes, Bytes{kStatusBusy}) << "SaveEditPrefs";
    const Reply meanwhileReply = webclient::ReadToEnd(meanwhile);
    wire::ByteSink expectedMask;
    permissions->Encode(expectedMask);
    EXPECT_EQ(meanwhileReply.bytes, expectedMask.Bytes());

    struct Change {
        const char* name;
        Bytes request;
    };
    const Change changes[] = {
        {"SaveColumnHeadings",
         webclient::RequestBytes(
             wire::SaveColumnHeadingsRequest{cookie, wire::kDefectTableCode, 2, 1, {2, 1, 6}})},
        {"UseFilter",
         webclient::RequestBytes(wire::UseFilterRequest{cookie, webtest::kPublicFilterId})},
    };
    for (const Change& change : changes) {
        const Reply reply = Exchange(change.request, kBusyReplyLimit);
        EXPECT_TRUE(reply.closed) << change.name << ": no reply within 6 s";
        EXPECT_EQ(reply.bytes, Bytes{kStatusBusy}) << change.name;
    }

    // Reading a list built before needs no lock.
    const std::optional<wire::ListReply> page =
        DefectPage(Send(wire::RecordListRequest{wire::kDefectTableCode, cookie, 1}));
    ASSERT_TRUE(page.has_value());
    EXPECT_GT(page->rowCount, 0);

    // Nothing of the refused changes stayed, in the file or in the session.
    EXPECT_EQ(ReadFileBytes(path_), fileBefore);
    EXPECT_EQ(Send(wire::LoadEditPrefsRequest{cookie}).bytes, prefsBefore.bytes);

    EXPECT_EQ(holder.Release(), 0);
    EXPECT_EQ(Send(savePrefs).bytes, Bytes{kStatusOk});
    const std::unique_ptr<CUserRecord> stored = StoredUser(path_, webtest::kAliceId);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetRowsPerPage(), kNewRowsPerPage);
}

// ---- Hostile input ------------------------------------------------------------------------------

// Requests that end early, lie about a length, or carry a code nobody serves: none gets a byte,
// and the server answers the next request.
TEST_F(RequestServerProcessTest, CutAndHostileRequestsGetNoByteAndTheServerGoesOn) {
    const Bytes recordList =
        webclient::RequestBytes(wire::RecordListRequest{wire::kDefectTableCode, 0x12345678, 1});
    Bytes hugeLogin = {static_cast<uint8_t>(wire::WireCommandCode::Login), 0xFF, 0xFF};
    hugeLogin.resize(hugeLogin.size() + 200, 'a');

    struct Case {
        std::string name;
        Bytes request;
        bool endWriting;  // the client shuts its side after the request
    };
    std::vector<Case> cases = {
        // Code, table, and half the cookie.
        {"RecordList cut inside the cookie", Bytes(recordList.begin(), recordList.begin() + 7),
         true},
        {"Login with a project name of 0xFFFF bytes", hugeLogin, false},
        {"a silent client", {}, false},
        {"a command byte and silence",
         {static_cast<uint8_t>(wire::WireCommandCode::GetListPermissions)}, false},
    };
    for (uint8_t code : {0, 5, 205, 213, 255}) {
        cases.push_back({"code " + std::to_string(code), {code, 0, 0, 0, 0, 0, 0, 0, 0}, false});
    }

    // The server ends a silent connection after its 2-s wait, well before the 10 s a request may
    // take in all; the rest at once.
    constexpr Milliseconds kCloseLimit{5000};
    for (const Case& c : cases) {
        platform::TcpConnection connection = webclient::Connect(port_, kCloseLimit);
        ASSERT_TRUE(connection.IsOpen()) << c.name;
        if (!c.request.empty()) {
            ASSERT_TRUE(connection.Send(c.request.data(), c.request.size())) << c.name;
        }
        if (c.endWriting) shutdown(connection.Fd(), SHUT_WR);
        const Reply reply = webclient::ReadToEnd(connection);
        EXPECT_TRUE(reply.closed) << c.name << ": the server kept the connection";
        EXPECT_TRUE(reply.bytes.empty()) << c.name;
        ExpectServing(c.name);
    }
}

TEST_F(RequestServerProcessTest, AColumnCountOf65535IsRefusedAndChangesNothing) {
    const uint32_t cookie = Login("alice", "alicepw");
    const Reply before = Send(wire::LoadEditColHeadRequest{cookie, wire::kDefectTableCode});
    ASSERT_EQ(StatusOf(before), kStatusOk);

    // SaveColumnHeadings promising 65535 column codes, followed by codes codes.
    const auto request = [&](size_t codes) {
        wire::ByteSink sink;
        sink.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::SaveColumnHeadings));
        sink.WriteU32(cookie);
        sink.WriteU32(wire::kDefectTableCode);
        sink.WriteI16(1);
        sink.WriteI16(-1);
        sink.WriteU16(0xFFFF);
        for (size_t i = 0; i < codes; ++i) sink.WriteU16(1);
        return sink.Take();
    };
    struct Case {
        const char* name;
        Bytes request;
        bool endWriting;
        Bytes reply;
    };
    const Case cases[] = {
        // The codes never come: the request ends without a reply.
        {"20 of the codes, then the end", request(20), true, {}},
        {"all the codes", request(0xFFFF), false,
         {static_cast<uint8_t>(wire::WireStatus::InvalidParameters)}},
    };
    for (const Case& c : cases) {
        platform::TcpConnection connection = webclient::Connect(port_);
        ASSERT_TRUE(connection.IsOpen()) << c.name;
        ASSERT_TRUE(connection.Send(c.request.data(), c.request.size())) << c.name;
        if (c.endWriting) shutdown(connection.Fd(), SHUT_WR);
        const Reply reply = webclient::ReadToEnd(connection);
        EXPECT_TRUE(reply.closed) << c.name;
        EXPECT_EQ(reply.bytes, c.reply) << c.name;
        EXPECT_EQ(Send(wire::LoadEditColHeadRequest{cookie, wire::kDefectTableCode}).bytes,
                  before.bytes)
            << c.name;
        ExpectServing(std::string("SaveColumnHeadings with 65535 columns: ") + c.name);
    }
}

// A client that sends a byte every 1.5 s never completes its request: the server ends it 10 s
// after accepting it, without a reply, and serves the client that queued meanwhile.
TEST_F(RequestServerProcessTest, AByteEveryOneAndAHalfSecondsIsCutAndTheQueuedClientIsServedNext) {
    constexpr Milliseconds kByteInterval{1500};
    // Complete, it would be answered 16 (no session has cookie 0) once its 13th byte came.
    const Bytes request =
        webclient::RequestBytes(wire::RecordListRequest{wire::kDefectTableCode, 0, 1});
    platform::TcpConnection slow = webclient::Connect(port_, Milliseconds(30000));
    ASSERT_TRUE(slow.IsOpen());
    platform::TcpConnection queued;

    size_t sent = 0;
    bool cut = false;
    while (sent < request.size()) {
        if (!slow.Send(&request[sent], 1)) {
            cut = true;
            break;
        }
        ++sent;
        if (sent == 1) {
            queued = webclient::Connect(port_);
            ASSERT_TRUE(queued.IsOpen());
            const Bytes ask = webclient::RequestBytes(wire::GetListPermissionsRequest{0});
            ASSERT_TRUE(queued.Send(ask.data(), ask.size()));
        }
        EXPECT_FALSE(Readable(queued)) << "the queued client was served while the slow one ran";
        pollfd ended{slow.Fd(), POLLIN, 0};
        if (poll(&ended, 1, int(kByteInterval.count())) == 1) {
            cut = true;
            break;
        }
    }
    ASSERT_TRUE(cut) << "the whole request got through";
    const Reply slowReply = webclient::ReadToEnd(slow);
    EXPECT_TRUE(slowReply.closed);
    EXPECT_TRUE(slowReply.bytes.empty());
    // Each byte came well within the 2-s wait: only the 10-s limit on the request ends it.
    EXPECT_GE(sent, 6u);

    const Reply queuedReply = webclient::ReadToEnd(queued);
    EXPECT_TRUE(queuedReply.closed);
    EXPECT_EQ(queuedReply.bytes, webclient::kNoSessionReply);
}

// A gateway that resets its connection before it reads the list page: the server's send fails
// (no SIGPIPE ends it) and it serves on.
TEST_F(RequestServerProcessTest, AResetBeforeTheReplyIsReadLeavesTheServerServing) {
    const uint32_t cookie = Login("alice", "alicepw");
    const Bytes request =
        webclient::RequestBytes(wire::RecordListRequest{wire::kDefectTableCode, cookie, 1});
    for (int round = 0; round < 5; ++round) {
        platform::TcpConnection connection = webclient::Connect(port_);
        ASSERT_TRUE(connection.IsOpen());
        ASSERT_TRUE(connection.Send(request.data(), request.size()));
        const linger reset{1, 0};
        ASSERT_EQ(setsockopt(connection.Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        connection.Close();
    }
    ASSERT_FALSE(server_->WaitForExit(0).has_value()) << server_->StandardError();
    ExpectServing("five resets");
    EXPECT_TRUE(DefectPage(Send(wire::RecordListRequest{wire::kDefectTableCode, cookie, 1})));
}

// A cookie that names no live session, however close it comes to one, is answered 16 alone.
TEST_F(RequestServerProcessTest, ForgedCookiesAreAnsweredNotLoggedIn) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t bob = Login("bob", "bobpw");
    ASSERT_EQ(Send(wire::LogoutRequest{bob}).bytes, Bytes{kStatusOk});

    const wire::LoginCookieParts parts = wire::UnpackLoginCookie(alice);
    std::mt19937 random(std::random_device{}());
    uint32_t unknown = 0;
    do {
        unknown = random();
    } while (wire::UnpackLoginCookie(unknown).counter == parts.counter ||
             wire::UnpackLoginCookie(unknown).number == parts.number);

    struct Forged {
        const char* name;
        uint32_t cookie;
    };
    const Forged forged[] = {
        {"random", unknown},
        {"logged out", bob},
        {"another counter",
         wire::PackLoginCookie(static_cast<uint16_t>(parts.counter + 1), parts.number,
                               parts.portByte)},
    };
    for (const Forged& f : forged) {
        const Bytes requests[] = {
            webclient::RequestBytes(wire::GetListPermissionsRequest{f.cookie}),
            webclient::RequestBytes(wire::RecordListRequest{wire::kDefectTableCode, f.cookie, 1}),
            webclient::RequestBytes(wire::LoadEditPrefsRequest{f.cookie}),
            webclient::RequestBytes(wire::UseFilterRequest{f.cookie, 0}),
        };
        for (const Bytes& request : requests) {
            const Reply reply = Exchange(request);
            EXPECT_TRUE(reply.closed) << f.name << ", code " << int(request[0]);
            EXPECT_EQ(reply.bytes, Bytes{kStatusNoSession})
                << f.name << ", code " << int(request[0]);
        }
    }
    // The real one still works.
    EXPECT_TRUE(DefectPage(Send(wire::RecordListRequest{wire::kDefectTableCode, alice, 1})));
}

}  // namespace
