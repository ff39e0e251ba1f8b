// Several korrinweb servers sharing one project file as stations: the system's own way past one
// machine (the file on a network file system whose byte-range locks travel), measured here on
// loopback. Each server is `korrinweb --headless` on a working copy of the large project
// (bench/support/LargeProject.h), on a free loopback port, with its own runtime folder, checking
// the file for other stations' changes at every tick (DBCheckTime 0); a client per server plays
// the gateway, one connection per request.
//
//   reads   list requests a second (the web user's first defect page) of 4 clients on 1 server,
//           then of 4 clients each on a server of its own. Goal: 4 servers at least 3x 1. Each
//           phase runs for seconds, not a fraction of one: on a shared machine a short phase
//           measures whatever else ran in it. Beside the rates, the CPU time one request costs
//           the servers and the clients (all on this machine), and the CPUs this run may use:
//           with them, the rate those CPUs allow the 4 servers, which tells a ratio the server
//           misses from one the machine does not allow.
//   writes  each client stores edits (LoadEditDefect, UpdateDefect of the summary,
//           SaveEditDefect) of distinct defects of its list and adds defects (AddDefect). The
//           last server is killed (SIGKILL) halfway through its edits, holding one defect open
//           for editing; another server's client then edits that defect at once, and a station
//           that opens the file then finds the killed server's users (its desktop log-in and
//           its client's web user) unregistered and, after that purge, out of the user block,
//           and every other server's users still there. Then every
//           surviving server, after its next change checks, must show every acknowledged edit
//           (each edited defect's page) and count every acknowledged add (a fresh session's
//           list total); bounded polls, no fixed sleep. Last, with every server stopped, the
//           file must hold every acknowledged edit and add, no two defects with one id, and no
//           two numbered defects with one number.
// A missed goal is reported, not failed; anything lost or seen wrong fails the run.
//
// Full run: 4 servers, 1,000 edits and 100 adds each. KORRIN_BENCH_TINY: 2 servers, 50 edits and
// 10 adds each, on a small project; in the tiny mode the case runs only where KORRIN_BENCH_SCALE is
// set (its own ctest entry), so that the other smoke run stays short.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/server/KorrinwebServer.h"
#include "bench/server/ServerBenches.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "core/store/RecordStore.h"
#include "document/prefs/Preferences.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/WebClient.h"
#include "wire/DefectMessages.h"
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"

#ifndef KORRIN_BENCH_BUILD_DIR
#define KORRIN_BENCH_BUILD_DIR "."
#endif

namespace {

using bench::Clock;
using bench::Fail;
using bench::Seconds;
using bench::Verdict;
using serverbench::DefectPage;
using webclient::Reply;

constexpr uint64_t kSeed = 0x4B6F7272696E3239ULL;
constexpr int kFixtureVersion = 1;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 1000;

constexpr uint32_t kServers = 4;
constexpr uint32_t kTinyServers = 2;
constexpr uint32_t kEdits = 1000;
constexpr uint32_t kTinyEdits = 50;
constexpr uint32_t kAdds = 100;
constexpr uint32_t kTinyAdds = 10;
constexpr int kReadRequests = 8000;
constexpr int kTinyReadRequests = 20;

constexpr double kGoalReadRatio = 3.0;
// Polls for what another server stored: every 100 ms at most, for at most this long.
constexpr auto kSeenLimit = std::chrono::seconds(60);
// A request the file's write lock kept waiting answers busy (11): asked again, this often.
constexpr int kBusyTries = 50;
constexpr uint8_t kBusy = 11;
constexpr uint8_t kNoReply = 0xEE;

bool Tiny() { return bench::Tiny(); }
uint32_t Servers() { return Tiny() ? kTinyServers : kServers; }
uint32_t Edits() { return Tiny() ? kTinyEdits : kEdits; }
uint32_t Adds() { return Tiny() ? kTinyAdds : kAdds; }
int ReadRequests() { return Tiny() ? kTinyReadRequests : kReadRequests; }

std::string Folder() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR); }

struct Result {
    bool run = false;
    uint32_t servers = 0;
    double oneServer = 0;    // list requests a second, 4 clients on one server
    double allServers = 0;   // the same, each client on a server of its own
    // CPU microseconds a request cost the servers and the clients, each phase.
    double oneServerCpu = 0, oneClientCpu = 0, allServerCpu = 0, allClientCpu = 0;
    int cpus = 0;  // the CPUs this process (and the servers it started) may run on
    uint32_t edits = 0;      // acknowledged
    uint32_t adds = 0;
    double writeSeconds = 0;
    double seenSeconds = 0;  // from the last write until every server showed everything
    bool tookOver = false;   // the killed server's open defect edited by another at once
    bool purged = false;     // its users gone at once and out of the user block after a purge
};
Result g_result;
bench::KeptProject g_kept;
std::string g_setupProblem;

uint8_t StatusOf(const Reply& reply) { return reply.bytes.empty() ? kNoReply : reply.bytes[0]; }

wire::TaggedRecord Summary(const std::string& text) {
    wire::TaggedRecord record;
    record.fields.push_back({wire::WireFourCharCode("SUMM"), text});
    return record;
}

// One server and its client's session.
struct Station {
    serverbench::KorrinwebServer server;
    uint32_t cookie = 0;
    bool killed = false;
    std::vector<uint32_t> defects;  // the defects this station's client edits
    std::vector<uint32_t> edited;   // acknowledged
    std::vector<std::string> added;  // summaries, acknowledged

    // A request, asked again while the server answers busy; with again, also while no reply
    // comes (for the requests that may be asked twice: loads and field updates, never a save or
    // an add).
    template <class Request>
    uint8_t Ask(const Request& request, bool again = false) {
        for (int attempt = 0;; ++attempt) {
            const uint8_t status = StatusOf(server.Send(request));
            const bool retry = status == kBusy || (again && status == kNoReply);
            if (!retry || attempt + 1 >= kBusyTries) return status;
        }
    }
    bool Open(uint32_t id) {
        return Ask(wire::LoadEditDefectRequest{cookie, id, 0, 0, wire::kDefectModeEdit}, true) ==
               0;
    }
    // The edit of one defect's summary, stored: empty when every step answered 0, else the
    // step that did not and its status (0xEE: no reply).
    std::string Edit(uint32_t id, const std::string& summary) {
        uint8_t status =
            Ask(wire::LoadEditDefectRequest{cookie, id, 0, 0, wire::kDefectModeEdit}, true);
        if (status != 0) return "LoadEditDefect answered " + std::to_string(status);
        wire::UpdateDefectRequest update;
        update.cookie = cookie;
        update.recordId = id;
        update.formPage = 1;
        update.record = Summary(summary);
        status = Ask(update, true);
        if (status != 0) return "UpdateDefect answered " + std::to_string(status);
        status = Ask(wire::SaveEditDefectRequest{cookie, id, wire::kDefectModeEdit});
        if (status != 0) return "SaveEditDefect answered " + std::to_string(status);
        return "";
    }
    bool Add(const std::string& summary) {
        return Ask(wire::AddDefectRequest{cookie, Summary(summary)}) == 0;
    }
    // The defect list's total for a fresh session of login (built from what the server holds
    // now); nullopt when there is none.
    std::optional<uint32_t> ListTotal(const std::string& login) {
        const std::optional<uint32_t> fresh = server.Login(login);
        if (!fresh) return std::nullopt;
        const std::optional<wire::ListReply> page = DefectPage(
            server.Send(wire::RecordListRequest{wire::kDefectTableCode, *fresh, 1}));
        server.Logout(*fresh);
        if (!page) return std::nullopt;
        return page->total;
    }
    // The summary a defect's page shows; nullopt when the page does not come.
    std::optional<std::string> SummaryOf(uint32_t id) {
        const Reply reply = server.Send(
            wire::LoadEditDefectRequest{cookie, id, 0, 0, wire::kDefectModeView});
        wire::ByteSource source(reply.bytes);
        uint8_t status = 0xFF;
        wire::LoadEditDefectReply page;
        if (!source.ReadU8(status) || status != 0 || !page.Decode(source)) return std::nullopt;
        return page.summary;
    }
};

std::string EditText(uint32_t station, uint32_t n) {
    return "Edited by server " + std::to_string(station + 1) + ", edit " + std::to_string(n);
}
std::string AddText(uint32_t station, uint32_t n) {
    return "Added by server " + std::to_string(station + 1) + ", add " + std::to_string(n);
}

// CPU seconds a process has used so far (user and system); 0 when it cannot be read.
double ProcessCpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name, in parentheses, may hold spaces: the fields are counted after it.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14 || n == 15) ticks += std::strtod(field.c_str(), nullptr);  // utime, stime
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// CPU seconds this process has used so far: the clients' threads, while only they run.
double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU time one request of a read phase cost, in microseconds.
struct RequestCpu {
    double servers = 0;
    double clients = 0;
};

// Requests a second of clients asking for their first page at once, client c on stations[c];
// cpu, when given, gets what a request cost the servers that served and the clients.
double ReadRate(const std::vector<Station*>& stations, const std::vector<uint32_t>& cookies,
                std::string& problem, RequestCpu* cpu = nullptr) {
    std::vector<std::thread> threads;
    std::vector<int> failures(cookies.size(), 0);
    std::vector<int> pids;
    for (const Station* station : stations) {
        if (std::find(pids.begin(), pids.end(), station->server.Pid()) == pids.end()) {
            pids.push_back(station->server.Pid());
        }
    }
    const auto serversCpu = [&pids] {
        double seconds = 0;
        for (const int pid : pids) seconds += ProcessCpuSeconds(pid);
        return seconds;
    };
    const double serversBefore = serversCpu();
    const double clientsBefore = OwnCpuSeconds();
    const auto began = Clock::now();
    for (size_t c = 0; c < cookies.size(); ++c) {
        threads.emplace_back([&, c] {
            for (int n = 0; n < ReadRequests(); ++n) {
                const Reply reply = stations[c]->server.Send(
                    wire::RecordListRequest{wire::kDefectTableCode, cookies[c], 1});
                if (!DefectPage(reply)) ++failures[c];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const double seconds = Seconds(began);
    const double requests = double(cookies.size()) * ReadRequests();
    if (cpu != nullptr) {
        cpu->servers = (serversCpu() - serversBefore) / requests * 1e6;
        cpu->clients = (OwnCpuSeconds() - clientsBefore) / requests * 1e6;
    }
    for (size_t c = 0; c < failures.size(); ++c) {
        if (failures[c] != 0) {
            problem = "client " + std::to_string(c + 1) + ": " + std::to_string(failures[c]) +
                      " list requests failed";
        }
    }
    return requests / seconds;
}

// The web user n's cookie on a station.
std::optional<uint32_t> WebLogin(Station& station, uint32_t n) {
    return station.server.Login(bench::LargeProjectWebLogin(n));
}

// The desktop log-in of server s and the web user who counts its defects, each its password too:
// a user is logged in at one station at a time.
std::string StationLogin(uint32_t s) { return "station" + std::to_string(s + 1); }
std::string ReaderLogin(uint32_t s) { return "reader" + std::to_string(s + 1); }

// Adds the servers' own users to the working copy: no group and no filter. ids gets, per
// server, the ids of the users it registers: its desktop log-in and its client's web user.
std::string AddStationUsers(const std::string& path, uint32_t servers,
                            std::vector<std::vector<uint32_t>>& ids) {
    CRecordStore store;
    const DBStatus status = store.Open(path);
    if (status != dbNoError) return "Open " + path + ": " + DBStatusName(status);
    CUserTable users(nullptr);
    users.SetStore(&store);
    users.LoadAll(false);
    ids.assign(servers, {});
    for (uint32_t s = 0; s < servers; ++s) {
        for (const std::string& login : {StationLogin(s), ReaderLogin(s)}) {
            auto user = std::make_unique<CUserRecord>(nullptr);
            user->SetFirstName("Scale");
            user->SetLastName(login);
            user->SetLoginName(login);
            if (!user->SetPassword(login)) return "the password of " + login + " is refused";
            const DBStatus added = users.AddRecord(user.get());
            if (added != dbNoError) return "AddRecord (" + login + "): " + DBStatusName(added);
            if (login == StationLogin(s)) ids[s].push_back(user->Id());
            user.release();  // the table's now
        }
        const CUserRecord* web = users.FindByLoginName(bench::LargeProjectWebLogin(s + 1));
        if (web == nullptr) return "no web user " + bench::LargeProjectWebLogin(s + 1);
        ids[s].push_back(web->Id());
    }
    return "";
}

// The registered users of the file, as a station that opens it now finds them (the stale ones
// purged first), and, read afresh after that, the ids the file's user block still holds.
std::string RegisteredUsers(const std::string& path, std::set<uint32_t>& registered,
                            std::set<uint32_t>& inBlock) {
    {
        CRecordStore store;
        DBStatus status = store.Open(path);
        if (status != dbNoError) return "Open " + path + ": " + DBStatusName(status);
        std::vector<uint32_t> users;
        status = store.GetRegisteredUsers(users);
        if (status != dbNoError) return std::string("GetRegisteredUsers: ") + DBStatusName(status);
        registered.insert(users.begin(), users.end());
    }
    CRecordStore store;
    DBStatus status = store.Open(path);
    if (status != dbNoError) return "Open " + path + ": " + DBStatusName(status);
    CExclusiveAccess access(store, false);
    if (access.Status() != dbNoError) return std::string("exclusive access: ") + DBStatusName(access.Status());
    status = store.ReadUserBlock();
    if (status != dbNoError) return std::string("ReadUserBlock: ") + DBStatusName(status);
    const UserBlock& block = store.Users();
    // A free entry (id 0) may lie between used ones.
    for (const UserEntry& entry : block.entries) {
        if (entry.userId != 0) inBlock.insert(entry.userId);
    }
    return "";
}

std::string RunScale(Result& result) {
    const uint32_t servers = Servers();
    const std::string work = g_kept.path + ".scale.knr";
    std::error_code error;
    std::filesystem::copy_file(g_kept.path, work, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) return "cannot copy " + g_kept.path + ": " + error.message();
    struct Cleanup {
        std::string path;
        ~Cleanup() { std::filesystem::remove(path); }
    } cleanup{work};
    std::vector<std::vector<uint32_t>> userIds;
    const std::string added = AddStationUsers(work, servers, userIds);
    if (!added.empty()) return added;

    std::vector<std::unique_ptr<Station>> stations;
    for (uint32_t s = 0; s < servers; ++s) {
        stations.push_back(std::make_unique<Station>());
        const std::string problem = stations.back()->server.Start(
            work, [](CPreferences& preferences) {
                preferences.DBCheckTime = 0;  // the file checked at every tick
            },
            StationLogin(s), StationLogin(s));
        if (!problem.empty()) return "server " + std::to_string(s + 1) + ": " + problem;
    }

    // Reads: the web users' first page, 4 clients (or as many as servers) on one server, then
    // each on its own. A web user is logged in at one server at a time.
    {
        const uint32_t clients = std::min(servers, bench::kLargeProjectWebUsers);
        std::string problem;
        for (int own = 0; own < 2 && problem.empty(); ++own) {
            std::vector<Station*> at;
            std::vector<uint32_t> cookies;
            for (uint32_t c = 0; c < clients; ++c) {
                at.push_back(stations[own ? c : 0].get());
                const std::optional<uint32_t> cookie = WebLogin(*at.back(), c + 1);
                if (!cookie) return "web user " + std::to_string(c + 1) + " cannot log in";
                cookies.push_back(*cookie);
            }
            ReadRate(at, cookies, problem);  // each session's list built, untimed
            RequestCpu cpu;
            (own ? result.allServers : result.oneServer) = ReadRate(at, cookies, problem, &cpu);
            (own ? result.allServerCpu : result.oneServerCpu) = cpu.servers;
            (own ? result.allClientCpu : result.oneClientCpu) = cpu.clients;
            for (uint32_t c = 0; c < clients; ++c) at[c]->server.Logout(cookies[c]);
        }
        if (!problem.empty()) return problem;
    }
    // Each server's client from now on: web user s + 1.
    for (uint32_t s = 0; s < servers; ++s) {
        const std::optional<uint32_t> cookie = WebLogin(*stations[s], s + 1);
        if (!cookie) return "web user " + std::to_string(s + 1) + " cannot log in";
        stations[s]->cookie = *cookie;
    }

    // The defects to edit: the ids of the first web user's list, page after page.
    std::vector<uint32_t> ids;
    for (uint32_t row = 1; ids.size() < size_t(servers) * Edits() + 1;) {
        const std::optional<wire::ListReply> page = DefectPage(stations[0]->server.Send(
            wire::RecordListRequest{wire::kDefectTableCode, stations[0]->cookie, row}));
        if (!page || page->rows.empty()) break;
        for (const wire::ListReply::Row& r : page->rows) ids.push_back(r.id);
        row += static_cast<uint32_t>(page->rows.size());
    }
    if (ids.size() < size_t(servers) * Edits() + 1) return "too few defects listed to edit";
    for (uint32_t s = 0; s < servers; ++s) {
        stations[s]->defects.assign(ids.begin() + s * Edits(), ids.begin() + (s + 1) * Edits());
    }
    const uint32_t heldId = ids[size_t(servers) * Edits()];
    const std::optional<uint32_t> totalBefore = stations[0]->ListTotal(ReaderLogin(0));
    if (!totalBefore) return "no list total";

    // Writes, every client at once; the last server is killed halfway through its edits while
    // it holds heldId open.
    const uint32_t victim = servers - 1;
    std::vector<std::string> problems(servers);
    const auto began = Clock::now();
    std::vector<std::thread> threads;
    for (uint32_t s = 0; s < servers; ++s) {
        threads.emplace_back([&, s] {
            Station& station = *stations[s];
            for (uint32_t n = 0; n < Edits(); ++n) {
                if (s == victim && n == Edits() / 2) {
                    if (!station.Open(heldId)) problems[s] = "cannot open the held defect";
                    station.server.Kill();
                    station.killed = true;
                    return;
                }
                const uint32_t id = station.defects[n];
                const std::string refused = station.Edit(id, EditText(s, n));
                if (!refused.empty()) {
                    problems[s] = "server " + std::to_string(s + 1) + ", edit of defect " +
                                  std::to_string(id) + ": " + refused;
                    return;
                }
                station.edited.push_back(id);
                if (n % (Edits() / Adds()) == 0 && station.added.size() < Adds()) {
                    const std::string text = AddText(s, static_cast<uint32_t>(station.added.size()));
                    if (!station.Add(text)) {
                        problems[s] = "add refused";
                        return;
                    }
                    station.added.push_back(text);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    result.writeSeconds = Seconds(began);
    for (const std::string& problem : problems) {
        if (!problem.empty()) return problem;
    }
    // The killed server's record lock counts as gone at once: another server edits that defect.
    const std::string refused = stations[0]->Edit(heldId, "Taken over from the killed server");
    result.tookOver = refused.empty();
    if (!result.tookOver) return "the defect the killed server held cannot be edited: " + refused;
    // Its users count as gone at once, and the purge that found them so took them out of the
    // file's user block; every other server's stay.
    {
        std::set<uint32_t> registered, inBlock;
        const std::string problem = RegisteredUsers(work, registered, inBlock);
        if (!problem.empty()) return "after the kill: " + problem;
        for (uint32_t s = 0; s < servers; ++s) {
            for (const uint32_t id : userIds[s]) {
                const bool live = s != victim;
                if ((registered.count(id) != 0) != live || (inBlock.count(id) != 0) != live) {
                    return "after the kill, user " + std::to_string(id) + " of server " +
                           std::to_string(s + 1) + " is " +
                           (registered.count(id) != 0 ? "registered" : "not registered") +
                           " and " + (inBlock.count(id) != 0 ? "in" : "not in") +
                           " the user block";
                }
            }
        }
        result.purged = true;
    }

    // Every surviving server shows every acknowledged edit and counts every add.
    uint32_t adds = 0;
    for (const auto& station : stations) adds += static_cast<uint32_t>(station->added.size());
    const auto seenBegan = Clock::now();
    for (uint32_t s = 0; s < servers; ++s) {
        if (stations[s]->killed) continue;
        Station& viewer = *stations[s];
        for (uint32_t t = 0; t < servers; ++t) {
            const Station& writer = *stations[t];
            for (size_t n = 0; n < writer.edited.size(); ++n) {
                const std::string want = EditText(t, static_cast<uint32_t>(n));
                std::optional<std::string> seen;
                while ((seen = viewer.SummaryOf(writer.edited[n])) != want &&
                       Clock::now() - seenBegan < kSeenLimit) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                if (seen != want) {
                    return "server " + std::to_string(s + 1) + " shows defect " +
                           std::to_string(writer.edited[n]) + " as \"" + seen.value_or("?") +
                           "\", not \"" + want + "\"";
                }
            }
        }
        std::optional<uint32_t> total;
        while ((total = viewer.ListTotal(ReaderLogin(s))) != *totalBefore + adds &&
               Clock::now() - seenBegan < kSeenLimit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (total != *totalBefore + adds) {
            return "server " + std::to_string(s + 1) + " lists " +
                   std::to_string(total.value_or(0)) + " defects, not " +
                   std::to_string(*totalBefore + adds);
        }
    }
    result.seenSeconds = Seconds(seenBegan);
    for (const auto& station : stations) {
        result.edits += static_cast<uint32_t>(station->edited.size());
    }
    result.adds = adds;
    for (auto& station : stations) station->server.Stop();

    // The file: every acknowledged edit and add, ids and numbers each once.
    bench::LargeProject project;
    const std::string problem = project.Open(work);
    if (!problem.empty()) return "the file does not open: " + problem;
    CDefectTable& defects = project.Defects();
    std::set<uint32_t> seenIds;
    std::set<int32_t> numbers;
    std::multiset<std::string> summaries;
    for (uint32_t i = 1; i <= defects.Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(i));
        if (!seenIds.insert(defect->Id()).second) {
            return "two defects with id " + std::to_string(defect->Id());
        }
        if (defect->GetNumber() > 0 && !numbers.insert(defect->GetNumber()).second) {
            return "two defects numbered " + std::to_string(defect->GetNumber());
        }
        summaries.insert(defect->GetSummary());
    }
    for (uint32_t t = 0; t < servers; ++t) {
        for (size_t n = 0; n < stations[t]->edited.size(); ++n) {
            const CDefectRecord* defect = static_cast<CDefectRecord*>(
                defects.FindById(stations[t]->edited[n]));
            if (defect == nullptr ||
                defect->GetSummary() != EditText(t, static_cast<uint32_t>(n))) {
                return "the file lost the edit of defect " +
                       std::to_string(stations[t]->edited[n]);
            }
        }
        for (const std::string& text : stations[t]->added) {
            if (summaries.count(text) != 1) return "the file holds \"" + text + "\" " +
                                                   std::to_string(summaries.count(text)) +
                                                   " times";
        }
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) result.cpus = CPU_COUNT(&allowed);
    result.servers = servers;
    result.run = true;
    return "";
}

void BM_ScaleAcrossServers(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        Result result;
        const std::string problem = RunScale(result);
        if (!problem.empty()) return Fail(state, problem);
        g_result = result;
        state.SetIterationTime(result.writeSeconds);
        state.counters["ratio"] = result.allServers / result.oneServer;
    }
}

}  // namespace

std::string serverbench::RegisterScaleServersBench() {
    if (Tiny() && std::getenv("KORRIN_BENCH_SCALE") == nullptr) return "";
    bench::Once(benchmark::RegisterBenchmark("BM_ScaleAcrossServers", BM_ScaleAcrossServers));
    const bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed, [] { return std::string(); }};
    g_setupProblem = g_kept.Prepare(Folder(), "bench_scale",
                                    Tiny() ? kTinyDefectCount : kDefectCount, recipe);
    if (!g_setupProblem.empty()) return "  scale across servers: setup failed: " + g_setupProblem + "\n";
    return "  scale across servers: " + std::to_string(Servers()) + " korrinweb on " + g_kept.path +
           " (" + g_kept.fileSystem + "), " + std::to_string(Edits()) + " edits and " +
           std::to_string(Adds()) + " adds per server\n";
}

void serverbench::PrintScaleServersSummary() {
    const Result& r = g_result;
    if (!r.run) {
        std::printf("Scale across servers: (not run)\n");
        return;
    }
    std::printf("Scale across servers (%u korrinweb on one project file, DBCheckTime 0, load %s)\n",
                r.servers, bench::LoadAverage().c_str());
    std::printf("  list requests/s: %u servers %.0f, 1 server %.0f, ratio %.2f (goal >= %.1f)  %s\n",
                r.servers, r.allServers, r.oneServer, r.allServers / r.oneServer, kGoalReadRatio,
                Verdict(r.allServers / r.oneServer >= kGoalReadRatio));
    // What the CPUs allow on an idle machine: one server is one thread, so it serves at most one
    // request per its CPU cost; the servers together at most what every CPU, shared with the
    // clients, gives at the cost of a request on both sides, and no more than each alone.
    const double oneAlone = r.oneServerCpu > 0 ? 1e6 / r.oneServerCpu : 0;
    const double perRequest = r.allServerCpu + r.allClientCpu;
    const double allAlone =
        perRequest > 0 && r.allServerCpu > 0
            ? std::min(r.servers * 1e6 / r.allServerCpu, r.cpus * 1e6 / perRequest)
            : 0;
    std::printf("  CPU per request: 1 server %.0f us + clients %.0f us; %u servers %.0f us +"
                " clients %.0f us; on %d idle CPUs at these costs: 1 server %.0f/s, %u servers"
                " %.0f/s, ratio %.2f\n",
                r.oneServerCpu, r.oneClientCpu, r.servers, r.allServerCpu, r.allClientCpu, r.cpus,
                oneAlone, r.servers, allAlone, oneAlone > 0 ? allAlone / oneAlone : 0.0);
    std::printf("  writes: %u edits and %u adds acknowledged in %.2f s, server %u killed halfway;"
                " its held defect edited by another at once: %s; its users gone and purged from"
                " the user block, the others' kept: %s; every edit and add seen by"
                " every surviving server %.2f s after the last; the file holds them all, ids and"
                " numbers each once\n",
                r.edits, r.adds, r.writeSeconds, r.servers, r.tookOver ? "yes" : "no",
                r.purged ? "yes" : "no", r.seenSeconds);
}
