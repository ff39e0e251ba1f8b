// The request server's dispatcher under the fuzzer: each input is a short run of gateway requests
// served by HandleGatewayRequest, in this process, against a copy of the web test project
// (support/WebTestProject.h) opened as the server program opens it.
//
// The input (FuzzInput.h): a byte choosing the user the run logs in as first (one of the
// project's users, or nobody), then up to kMaxRequests requests, each a byte naming the command
// (a byte the server does not serve names one that it does) and a text of its fields. The cookie
// the tests write, kPlaceholderCookie, stands in the fields for the live session's cookie and is
// replaced by it wherever it stands. A Login among them that succeeds gives the cookie later
// requests carry. Every session the run opened is logged out at its end, so that no record stays
// held by an input that has ended.
//
// What fails the run, beside what AddressSanitizer and UndefinedBehaviorSanitizer catch:
//  - an exception leaving HandleGatewayRequest, but for the documented failed send of a reply;
//  - every kCheckEvery inputs, a record held in memory whose stored form differs from what the
//    file holds for it, or a file that no longer opens with every table loading whole (each
//    table as many records in memory as the file holds, each as the file holds it). Then the
//    project starts afresh from its first copy, so that the file stays small and a fault found
//    is a fault of few inputs.
//    Since such a fault may take many inputs to make, the inputs since the last fresh copy are
//    written beside the crash input (<artifact_prefix>server-window/0001, ...) with the line
//    that replays them. KORRIN_FUZZ_CHECK_EVERY=n in the environment checks after every n
//    inputs instead (1: each input on a fresh copy).
// A broken promise prints what broke and stops the run at once (__builtin_trap).
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/DBDoc.h"
#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "records/defects/ListItem.h"
#include "records/project/TaskRecord.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "platform/Tcp.h"
#include "server/CommandSupport.h"
#include "server/GatewayConnection.h"
#include "support/TempDir.h"
#include "support/WebTestProject.h"
#include "tests/fuzz/FuzzInput.h"
#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxRequests = 8;
constexpr unsigned kCheckEvery = 256;

unsigned CheckEvery() {
    const char* text = std::getenv("KORRIN_FUZZ_CHECK_EVERY");
    const int every = text != nullptr ? std::atoi(text) : 0;
    return every > 0 ? unsigned(every) : kCheckEvery;
}
// A request is written whole into its socket pair before it is served: it must fit the pair.
constexpr size_t kMaxRequestBytes = 48 * 1024;
// The cookie the gateway tests' exchanges carry, as it travels.
constexpr uint32_t kPlaceholderCookie = 0x0030ED76;

// The project's users that can log in, by login name and password.
struct Credentials {
    const char* name;
    const char* password;
};
constexpr Credentials kUsers[] = {
    {"demo", "demo"},   {"alice", "alicepw"}, {"bob", "bobpw"},   {"carol", "carolpw"},
    {"erin", "erinpw"}, {"vic", "vicpw"},     {"dave", "davepw"},
};

// The tables a project holds records in.
constexpr uint32_t kTables[] = {
    FourCharCode("dfct"), FourCharCode("user"), FourCharCode("ugrp"), FourCharCode("scfg"),
    FourCharCode("dflt"), FourCharCode("rprt"), FourCharCode("task"),
};

// The inputs run on the project since its last fresh copy, and where they go when a check fails.
std::vector<Bytes> window;
std::string windowFolder = "server-window";

void WriteWindow() {
    if (window.size() < 2) return;
    std::error_code error;
    std::filesystem::remove_all(windowFolder, error);
    std::filesystem::create_directories(windowFolder, error);
    char name[16];
    for (size_t i = 0; i < window.size(); ++i) {
        std::snprintf(name, sizeof name, "/%04zu", i + 1);
        FILE* file = std::fopen((windowFolder + name).c_str(), "wb");
        if (file == nullptr) return;
        std::fwrite(window[i].data(), 1, window[i].size(), file);
        std::fclose(file);
    }
    std::fprintf(stderr, "fuzz_server: the %zu inputs that led here replay with\n"
                 "  KORRIN_FUZZ_CHECK_EVERY=%zu fuzz_server %s/*\n",
                 window.size(), window.size(), windowFolder.c_str());
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_server: %s\n", what.c_str());
    WriteWindow();
    __builtin_trap();
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    char pair[4];
    for (const uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x ", byte);
        text += pair;
    }
    return text;
}

std::string TableName(uint32_t code) {
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// The server's commands by their bytes.
const std::vector<uint8_t>& ServedCodes() {
    static const std::vector<uint8_t> codes = [] {
        std::vector<uint8_t> found;
        for (int code = 0; code < 256; ++code) {
            if (FindGatewayCommand(static_cast<uint8_t>(code)) != nullptr) found.push_back(uint8_t(code));
        }
        return found;
    }();
    return codes;
}

// Serves request (the command byte first) as an accepted connection is served, but with nothing
// swallowed, and answers the reply. The server's end never waits: the request is all there and
// its writing side shut, and a reply that would not fit the pair fails its send, which ends the
// request as a peer that stopped reading would.
Bytes Exchange(const Bytes& request) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) Fail("socketpair failed");
    platform::TcpConnection client(fds[0]);
    platform::TcpConnection server(fds[1]);
    const int room = 1 << 20;
    setsockopt(server.Fd(), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (!request.empty() && !client.Send(request.data(), request.size())) Fail("request not sent");
    shutdown(client.Fd(), SHUT_WR);
    server.SetWaitTimeout(std::chrono::milliseconds(0));
    uint8_t code = 0;
    if (server.Receive(&code, 1)) {
        try {
            HandleGatewayRequest(server, code);
        } catch (wire::WireStatus status) {
            // The one status that may leave: a reply whose send failed.
            if (status != wire::WireStatus::NetworkError) {
                Fail("status " + std::to_string(int(status)) + " left command " + std::to_string(code));
            }
        } catch (const std::exception& e) {
            Fail("exception left command " + std::to_string(code) + ": " + e.what());
        } catch (...) {
            Fail("exception left command " + std::to_string(code));
        }
    }
    server.Close();
    Bytes reply;
    uint8_t buffer[4096];
    for (;;) {
        const std::ptrdiff_t n = client.ReceiveSome(buffer, sizeof buffer);
        if (n <= 0) break;
        reply.insert(reply.end(), buffer, buffer + n);
    }
    return reply;
}

// The cookie of a Login's reply, or nothing when it refused.
std::optional<uint32_t> CookieOf(const Bytes& reply) {
    wire::ByteSource source(reply);
    uint8_t status = 0xEE;
    wire::LoginReply login;
    if (!source.ReadU8(status) || status != 0 || !login.Decode(source)) return std::nullopt;
    return login.cookie;
}

// The placeholder cookie, wherever it stands in fields, replaced by cookie.
void ReplaceCookie(std::string& fields, uint32_t cookie) {
    const auto asText = [](uint32_t value) {
        wire::ByteSink sink;
        sink.WriteU32(value);
        return std::string(sink.Bytes().begin(), sink.Bytes().end());
    };
    const std::string placeholder = asText(kPlaceholderCookie);
    const std::string live = asText(cookie);
    for (size_t at = fields.find(placeholder); at != std::string::npos; at = fields.find(placeholder, at + 4)) {
        fields.replace(at, 4, live);
    }
}

template <typename Request>
Bytes Encoded(const Request& request) {
    wire::ByteSink sink;
    wire::WriteRequest(sink, request);
    return sink.Take();
}

// The to-do list's mirrors of the logged-in user's defects live in memory only.
bool IsMirrorItem(const CRecord& record) {
    const auto* task = dynamic_cast<const CTaskRecord*>(&record);
    return task != nullptr && task->IsDefectItem();
}

uint32_t MirrorItems(CRecordTable& table) {
    uint32_t mirrors = 0;
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        const CRecord* record = table.RecordAt(i);
        if (record != nullptr && IsMirrorItem(*record)) ++mirrors;
    }
    return mirrors;
}

// Every record a table holds in memory against its stored copy; the number of records the file
// holds for the table when the table was loaded whole.
void CheckTable(CRecordTable& table, const std::string& when) {
    CRecordStore* store = table.Store();
    if (store == nullptr) return;
    const std::string name = TableName(table.TableCode());
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        CRecord* record = table.RecordAt(i);
        if (record == nullptr || IsMirrorItem(*record)) continue;
        const std::optional<Bytes> held = StreamOf(*record);
        Bytes stored;
        const DBStatus status = store->ReadRecord(table.TableCode(), record->Id(), stored);
        if (status != dbNoError) {
            Fail(when + ": " + name + " record " + std::to_string(record->Id()) +
                 " is held in memory, but the file answers " + std::to_string(int(status)));
        }
        if (!held || *held != stored) {
            Fail(when + ": " + name + " record " + std::to_string(record->Id()) +
                 " held in memory differs from its stored copy\n  held:   " +
                 (held ? Hex(*held) : "(cannot be written)") + "\n  stored: " + Hex(stored));
        }
    }
}

void CheckDocument(CDBDoc& document, const std::string& when, bool loadedWhole) {
    std::vector<CRecordTable*> tables;
    for (const uint32_t code : kTables) tables.push_back(document.GetTable(code));
    // The states are the program's own, put in memory and never stored.
    for (const uint32_t code : CDBDoc::kPickListCodes) {
        if (code != CListItemTable::kStateList) tables.push_back(document.GetPickList(code));
    }
    for (CRecordTable* table : tables) {
        if (table == nullptr) continue;
        CheckTable(*table, when);
        if (!loadedWhole) continue;
        uint32_t stored = 0;
        const uint32_t loaded = table->Count() - MirrorItems(*table);
        if (document.GetRecordStore()->GetRecordCount(table->TableCode(), stored) != dbNoError ||
            stored != loaded) {
            Fail(when + ": " + TableName(table->TableCode()) + " loads " + std::to_string(loaded) +
                 " of the file's " + std::to_string(stored) + " records");
        }
    }
}

class Server {
public:
    Server() {
        master_ = dir_.File("Master.knr");
        path_ = dir_.File("Web.knr");
        std::string error;
        if (!MakeWebTestProject(master_, &error, clock_)) Fail("the web test project: " + error);
        Restart();
        // The checks hold for the project as made, or they could tell nothing of what followed.
        CheckDocument(*document_, "as made", true);
    }

    // Runs one input.
    void Run(const uint8_t* data, size_t size) {
        window.emplace_back(data, data + size);
        InputReader in(data, size);
        std::vector<uint32_t> cookies;
        std::optional<uint32_t> cookie;
        const uint8_t user = in.Byte() % (std::size(kUsers) + 1);
        if (user < std::size(kUsers)) {
            cookie = CookieOf(Exchange(Encoded(wire::LoginRequest{"Web.knr", kUsers[user].name,
                                                                  kUsers[user].password})));
            if (cookie) cookies.push_back(*cookie);
        }
        size_t total = 0;
        for (size_t n = 0; n < kMaxRequests && !in.AtEnd(); ++n) {
            uint8_t code = in.Byte();
            if (FindGatewayCommand(code) == nullptr) code = ServedCodes()[code % ServedCodes().size()];
            std::string fields = in.Text();
            total += fields.size();
            if (total > kMaxRequestBytes) break;
            if (cookie) ReplaceCookie(fields, *cookie);
            wire::ByteSink sink;
            sink.WriteU8(code);
            sink.WriteBytes(fields);
            const Bytes reply = Exchange(sink.Take());
            if (code == uint8_t(wire::WireCommandCode::Login)) {
                if (const std::optional<uint32_t> made = CookieOf(reply)) {
                    cookie = made;
                    cookies.push_back(*made);
                }
            }
        }
        for (const uint32_t made : cookies) Exchange(Encoded(wire::LogoutRequest{made}));

        if (++runs_ % checkEvery_ == 0) {
            CheckDocument(*document_, "after " + std::to_string(runs_) + " inputs", false);
            Reopen();
            CheckDocument(*document_, "opened again", true);
            Restart();
        }
    }

private:
    // As the first of the project's users who can still log in: the inputs may rightly take a
    // user's login away (a user made a customer, or deleted, by another with the right), even
    // the administrator's.
    void Open() {
        for (const Credentials& user : kUsers) {
            document_ = std::make_unique<CDBDoc>(clock_);
            if (document_->OpenProject(path_, user.name, user.password)) {
                services_.shell.openProject = document_.get();
                services_.shell.openProjectPaths = {path_};
                return;
            }
        }
        Fail("the project file no longer opens for any of its users");
    }
    void Close() {
        if (document_ == nullptr) return;
        services_.shell.openProject = nullptr;
        document_->Close();
        document_.reset();
    }
    // The same file, opened anew.
    void Reopen() {
        Close();
        Open();
    }
    // A fresh copy of the project.
    void Restart() {
        window.clear();
        Close();
        std::filesystem::copy_file(master_, path_, std::filesystem::copy_options::overwrite_existing);
        Open();
    }

    fakes::FakeServices services_;
    platform::ManualClock clock_{2'000'000'000};
    TempDir dir_;
    std::string master_;
    std::string path_;
    std::unique_ptr<CDBDoc> document_;
    unsigned runs_ = 0;
    const unsigned checkEvery_ = CheckEvery();
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    constexpr std::string_view kPrefix = "-artifact_prefix=";
    for (int i = 1; i < *argc; ++i) {
        const std::string_view arg = (*argv)[i];
        if (arg.starts_with(kPrefix)) windowFolder = std::string(arg.substr(kPrefix.size())) + "server-window";
    }
    // The store writes every change through to the disk; in a folder in memory the same work runs
    // some twenty times as fast. TMPDIR, when set, still decides.
    std::error_code error;
    if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", error)) {
        setenv("TMPDIR", "/dev/shm", 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made on the first input and kept: making the project takes far longer than an input.
    static Server* server = new Server;
    server->Run(data, size);
    return 0;
}
