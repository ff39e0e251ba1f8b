// The browser's road to a list page and to a defect page, each against a plain CGI floor. korrinweb
// serves the large project (bench/support/LargeProject.h) on loopback; a site made by web/mksite
// (tests/support/WebRoad.h) serves it through lighttpd running the gateway kncgi at
// /cgi-bin/kncgi, and beside it, at /cgi-bin/floor, bench_floor_cgi: the same header and a fixed
// page as long as the page of the case, with no server behind it. What lies between the two is the
// road's own cost: starting kncgi, reading its key store and template, the exchange with korrinweb
// and the page built from it.
//
// Web user web1 logs in with curl (the log-in form's POST). The list case asks for the middle
// page of its defect list (about 49,000 rows through the fixture's half filter) with GET
// RecordList&table=dfct&from=<middle> and checks that it shows the 20 rows from there. The defect
// case asks for the page of the first defect (not deleted) with 3 reported-by entries and 6
// events, viewed on its history tab with its first event's details: GET LoadEditDefect with
// viewmode=2, subview=2, history=1, and checks the title's number and the links to the other five
// events. Both roads of a case are warmed up; wrk then runs each case on the road and on the floor,
// one after the other:
//
//   latency     -t1 -c1 --latency: the median and the 99th percentile
//   throughput  -t2 -c4: requests per second
//
// Goal: the road's median within 3x the floor's. A missed goal is reported, not failed; a wrong
// page, a failed log-in or a wrk error fails the run. Every server is stopped on every way out.
//
// The project file is made once per build folder and kept, with a note of how it was built beside
// it; delete both to have it made again. The server changes it as any station does (log-ins).
//
// Environment:
//   KORRIN_BENCH_DIR   where the project goes (default: this program's build folder).
//   KORRIN_BENCH_TINY  when set, the demo project (logged in as alice; its defect with the most
//                      events stands in for the defect case) and 1 s a case (the ctest smoke run).
// Flags of the benchmark library (--benchmark_min_time=0 of the smoke run) are accepted and have
// no effect.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebRoad.h"
#include "tools/demo/DemoProject.h"

#ifndef KORRIN_BENCH_BUILD_DIR
#define KORRIN_BENCH_BUILD_DIR "."
#endif

namespace {

constexpr uint64_t kSeed = 0x4B6F7272696E3039ULL;
constexpr uint32_t kDefectCount = 100000;
// Raised whenever what the kept files hold changes, so that files of an older build are made
// again.
constexpr int kFixtureVersion = 1;

constexpr int kCaseSeconds = 10;
// Long enough that a loaded machine under the sanitizers still completes some requests.
constexpr int kTinyCaseSeconds = 3;
constexpr int kWarmUpRequests = 200;
constexpr int kTinyWarmUpRequests = 5;
constexpr int kServingTimeoutMs = 300000;
constexpr int kServingPollMs = 500;
constexpr double kGoalMedianRatio = 3.0;

constexpr const char* kFloorUrl = "/cgi-bin/floor";

int CaseSeconds() { return bench::Tiny() ? kTinyCaseSeconds : kCaseSeconds; }
int WarmUpRequests() { return bench::Tiny() ? kTinyWarmUpRequests : kWarmUpRequests; }

// The fixture is made once per build folder unless KORRIN_BENCH_DIR names another.
std::string Folder() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR); }

// ---- The project -------------------------------------------------------------------------------

struct Project {
    std::string path;
    std::string serverLogin;  // the server's own log-in (AutoLogin)
    std::string webLogin;     // the browser's; its password is the login name
    std::string note;         // what the banner says about it
    std::unique_ptr<TempDir> folder;  // the tiny run's demo, removed afterwards
};

// The large project, made once per folder and kept beside a note of how it was built.
std::string PrepareLarge(Project& project) {
    const std::string stem = Folder() + "/bench_gateway_" + std::to_string(kDefectCount);
    project.path = stem + ".knr";
    project.serverLogin = bench::kLargeProjectAdmin;
    project.webLogin = bench::LargeProjectWebLogin(1);
    const std::string notePath = stem + ".txt";
    {
        std::ifstream note(notePath);
        int version = 0;
        uint32_t defects = 0;
        uint64_t seed = 0;
        if (note >> version >> defects >> seed && version == kFixtureVersion &&
            defects == kDefectCount && seed == kSeed && std::filesystem::exists(project.path)) {
            project.note = project.path + " (made by an earlier run; kept)";
            return "";
        }
    }
    std::remove(notePath.c_str());
    bench::LargeProjectReport report;
    const std::string problem = bench::MakeLargeProject(project.path, kDefectCount, kSeed, &report);
    if (!problem.empty()) return "MakeLargeProject: " + problem;
    std::ofstream note(notePath);
    note << kFixtureVersion << ' ' << kDefectCount << ' ' << kSeed << '\n';
    note.close();
    if (!note) return "cannot write " + notePath;
    char text[256];
    std::snprintf(text, sizeof text, " (%u defects, made in %.1f s)", report.defects,
                  report.seconds);
    project.note = project.path + text;
    return "";
}

std::string PrepareDemo(Project& project) {
    project.folder = std::make_unique<TempDir>();
    project.path = project.folder->File("Demo.knr");
    project.serverLogin = "demo";
    project.webLogin = "alice";
    project.note = "the demo project";
    std::string error;
    return MakeDemoProject(project.path, &error) ? "" : "MakeDemoProject: " + error;
}

// ---- Pages -------------------------------------------------------------------------------------

// The digits after the first `key` in text; empty when none follow.
std::string DigitsAfter(const std::string& text, const std::string& key, size_t from = 0) {
    const size_t at = text.find(key, from);
    if (at == std::string::npos) return "";
    size_t end = at + key.size();
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return text.substr(at + key.size(), end - at - key.size());
}

// The cookie the page's links carry.
std::string CookieOf(const std::string& page) {
    const size_t at = page.find("cookie=");
    if (at == std::string::npos) return "";
    size_t end = at + 7;
    while (end < page.size() && std::isalnum(static_cast<unsigned char>(page[end]))) ++end;
    return page.substr(at + 7, end - at - 7);
}

// "<total> Records, Showing <first> to <last>" of a list page.
struct Showing {
    long total = -1;
    long first = -1;
    long last = -1;
};

Showing ShowingOf(const std::string& page) {
    Showing showing;
    const size_t at = page.find(" Records, Showing ");
    if (at == std::string::npos) return showing;
    size_t start = at;
    while (start > 0 && page[start - 1] >= '0' && page[start - 1] <= '9') --start;
    if (start == at) return showing;
    showing.total = std::atol(page.substr(start, at - start).c_str());
    const std::string first = DigitsAfter(page, " Records, Showing ", start);
    const std::string last = DigitsAfter(page, " to ", at);
    if (!first.empty()) showing.first = std::atol(first.c_str());
    if (!last.empty()) showing.last = std::atol(last.c_str());
    return showing;
}

// ---- wrk ---------------------------------------------------------------------------------------

struct WrkResult {
    double median = 0;  // seconds
    double p99 = 0;
    double perSecond = 0;
    long requests = 0;
};

// "1.23ms", "456.78us", "1.02s" in seconds; negative when it is none of them.
double ParseDuration(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const std::string unit = end != nullptr ? std::string(end) : "";
    if (unit == "us") return value * 1e-6;
    if (unit == "ms") return value * 1e-3;
    if (unit == "s") return value;
    if (unit == "m") return value * 60;
    return -1;
}

// Runs wrk on url with the given arguments; the figures, or a problem.
std::string RunWrk(const std::vector<std::string>& arguments, const std::string& url,
                   WrkResult& result) {
    std::vector<std::string> words = {"wrk"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back("-d" + std::to_string(CaseSeconds()) + "s");
    words.push_back(url);
    std::string output;
    const int status = RunProgram(words, &output, (CaseSeconds() + 60) * 1000);
    if (status != 0) return "wrk failed (" + std::to_string(status) + "): " + output;
    if (output.find("Non-2xx") != std::string::npos ||
        output.find("Socket errors") != std::string::npos) {
        return "wrk saw failed requests on " + url + ":\n" + output;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words_(line);
        std::string first, second;
        words_ >> first >> second;
        if (first == "50%") result.median = ParseDuration(second);
        if (first == "99%") result.p99 = ParseDuration(second);
        if (first == "Requests/sec:") result.perSecond = std::strtod(second.c_str(), nullptr);
        if (line.find("requests in") != std::string::npos) result.requests = std::atol(first.c_str());
    }
    if (result.perSecond <= 0 || result.requests <= 0) return "no figures from wrk:\n" + output;
    return "";
}

// A stage reached, so that a slow or stuck run shows where it is.
void Progress(const std::string& text) {
    std::printf("  ... %s\n", text.c_str());
    std::fflush(stdout);
}

// ---- The defect of the defect case ---------------------------------------------------------------

constexpr uint32_t kDefectCaseEntries = 3;
constexpr uint32_t kDefectCaseEvents = 6;

struct DefectChoice {
    uint32_t id = 0;
    int32_t number = 0;
    uint32_t entries = 0;
    uint32_t events = 0;
};

// The first defect without the deleted mark that has kDefectCaseEntries reported-by entries and
// kDefectCaseEvents events, read before the server opens the file; in the tiny run, the defect
// with the most events (the demo has no such defect).
std::string ChooseDefect(const Project& project, DefectChoice& choice) {
    bench::LargeProject opened;
    const std::string problem = opened.Open(project.path);
    if (!problem.empty()) return "reading the defects: " + problem;
    CDefectTable& defects = opened.Defects();
    for (uint32_t i = 1; i <= defects.Count(); ++i) {
        const auto* defect = static_cast<const CDefectRecord*>(defects.RecordAt(i));
        if (defect == nullptr || defect->IsDeleted()) continue;
        const DefectChoice candidate{defect->Id(), defect->GetNumber(),
                                     defect->GetReportedByCount(), defect->GetEventCount()};
        if (bench::Tiny()) {
            if (candidate.events > choice.events) choice = candidate;
        } else if (candidate.entries == kDefectCaseEntries &&
                   candidate.events == kDefectCaseEvents) {
            choice = candidate;
            return "";
        }
    }
    if (choice.id == 0 || choice.events == 0) {
        return "no defect with " + std::to_string(kDefectCaseEntries) + " entries and " +
               std::to_string(kDefectCaseEvents) + " events";
    }
    return "";
}

// ---- The run -----------------------------------------------------------------------------------

// One page measured on the road and on the floor.
struct CaseFigures {
    std::string name;
    std::string roadPath;
    size_t pageBytes = 0;
    WrkResult latency[2];     // [road, floor]
    WrkResult throughput[2];  // [road, floor]
};

struct Figures {
    CaseFigures list;
    CaseFigures defect;
    long firstRow = 0;
    long lastRow = 0;
    long total = 0;
    DefectChoice chosen;
};

// What a case's page must show; a problem, or an empty text.
using PageCheck = std::function<std::string(const HttpResponse&)>;

// Checks the road's page, sizes the floor's after it, warms both up and runs wrk on each, road
// then floor, latency first; checks the road's page once more after the load.
std::string Measure(const LighttpdServer& web, const PageCheck& check, CaseFigures& figures) {
    const HttpResponse page = HttpGet(web.Port(), figures.roadPath, 120000);
    if (std::string problem = check(page); !problem.empty()) return figures.name + ": " + problem;
    figures.pageBytes = page.body.size();
    const std::string floorPath =
        std::string(kFloorUrl) + "?bytes=" + std::to_string(figures.pageBytes);
    const HttpResponse floor = HttpGet(web.Port(), floorPath);
    if (floor.status != 200 || floor.body.size() != figures.pageBytes) {
        return "the floor answered " + std::to_string(floor.status) + " with " +
               std::to_string(floor.body.size()) + " bytes " + floor.failure;
    }
    for (int n = 0; n < WarmUpRequests(); ++n) {
        if (HttpGet(web.Port(), figures.roadPath).status != 200 ||
            HttpGet(web.Port(), floorPath).status != 200) {
            return figures.name + ": a warm-up request failed";
        }
    }
    Progress(figures.name + ": page checked, both roads warmed up");

    const std::string urls[2] = {web.Url(figures.roadPath), web.Url(floorPath)};
    const char* const sides[2] = {"road", "floor"};
    for (int side = 0; side < 2; ++side) {
        std::string problem = RunWrk({"-t1", "-c1", "--latency"}, urls[side], figures.latency[side]);
        if (!problem.empty()) return problem;
        Progress(figures.name + ": -t1 -c1 " + sides[side] + " done");
    }
    for (int side = 0; side < 2; ++side) {
        std::string problem = RunWrk({"-t2", "-c4"}, urls[side], figures.throughput[side]);
        if (!problem.empty()) return problem;
        Progress(figures.name + ": -t2 -c4 " + sides[side] + " done");
    }
    if (std::string problem = check(HttpGet(web.Port(), figures.roadPath, 120000));
        !problem.empty()) {
        return figures.name + " after the runs: " + problem;
    }
    return "";
}

std::string Run(const Project& project, Figures& figures) {
    if (std::string problem = ChooseDefect(project, figures.chosen); !problem.empty()) {
        return problem;
    }
    Progress("defect " + std::to_string(figures.chosen.number) + " (record " +
             std::to_string(figures.chosen.id) + "): " + std::to_string(figures.chosen.entries) +
             " entries, " + std::to_string(figures.chosen.events) + " events");

    // A desktop's own server would hold the one-server-per-user lock and send this one away: the
    // bench's server gets a runtime folder of its own.
    TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    const uint16_t serverPort = webclient::FreePort();
    if (serverPort == 0) return "no free port";
    std::unique_ptr<KorrinwebProcess> server = StartKorrinweb(
        project.path, project.serverLogin, project.serverLogin == "demo" ? "demo" : bench::kLargeProjectPassword,
        serverPort);
    struct Stopper {
        KorrinwebProcess* process;
        ~Stopper() {
            if (process == nullptr) return;
            process->Signal(SIGTERM);
            if (!process->WaitForExit(30000)) process->Kill();
        }
    } stopServer{server.get()};
    // A large project may take the server longer to open than the caption wait allows; what
    // counts is that it serves, and a server that ended meanwhile is reported at once.
    const auto deadline = bench::Clock::now() + std::chrono::milliseconds(kServingTimeoutMs);
    while (!webclient::WaitUntilServing(serverPort, kServingPollMs)) {
        if (const std::optional<int> status = server->WaitForExit(0)) {
            return "korrinweb ended with status " + std::to_string(*status) + ": " +
                   server->Failure() + " " + server->StandardError();
        }
        if (bench::Clock::now() >= deadline) {
            return "korrinweb does not serve: " + server->Failure() + " " +
                   server->StandardError();
        }
    }

    Progress("korrinweb serves on port " + std::to_string(serverPort));

    TempDir siteFolder;
    WebSiteOptions options;
    options.kncgi = KORRIN_KNCGI;
    options.serverPort = serverPort;
    options.extraConfig = std::string("alias.url += (\"") + kFloorUrl + "\" => \"" +
                          KORRIN_FLOOR_CGI + "\")\n$HTTP[\"url\"] == \"" + kFloorUrl +
                          "\" {\n  cgi.assign = (\"\" => \"\")\n}\n";
    LighttpdServer web;  // stopped by its destructor on every way out
    if (!web.Start(siteFolder.Path(), options)) return "lighttpd: " + web.Failure();

    Progress("lighttpd serves on port " + std::to_string(web.Port()));

    std::string loginPage;
    const std::string form = "command=Login&database=&startat=Defects&uname=" +
                             project.webLogin + "&pword=" + project.webLogin;
    if (RunProgram({"curl", "-sS", "--max-time", "120", "--data", form, web.Url("/cgi-bin/kncgi")},
                   &loginPage, 130000) != 0) {
        return "curl log-in failed: " + loginPage;
    }
    const std::string cookie = CookieOf(loginPage);
    const Showing listed = ShowingOf(loginPage);
    if (cookie.empty() || listed.total <= 0) {
        return project.webLogin + " did not get a defect list: " + loginPage.substr(0, 2000);
    }

    figures.total = listed.total;
    figures.firstRow = listed.total / 2 + 1;
    figures.lastRow = std::min<long>(figures.firstRow + bench::kLargeProjectWebRowsPerPage - 1,
                                     listed.total);
    figures.list.name = "list";
    figures.list.roadPath = "/cgi-bin/kncgi?command=RecordList&cookie=" + cookie +
                            "&from=" + std::to_string(figures.firstRow) + "&table=dfct";
    const PageCheck listCheck = [&figures](const HttpResponse& page) -> std::string {
        const Showing shown = ShowingOf(page.body);
        if (page.status != 200 || shown.first != figures.firstRow ||
            shown.last != figures.lastRow || shown.total != figures.total) {
            return "RecordList from " + std::to_string(figures.firstRow) + " showed rows " +
                   std::to_string(shown.first) + " to " + std::to_string(shown.last) + " of " +
                   std::to_string(shown.total) + " (status " + std::to_string(page.status) +
                   ") " + page.failure;
        }
        return "";
    };
    if (std::string problem = Measure(web, listCheck, figures.list); !problem.empty()) {
        return problem;
    }

    const std::string record = std::to_string(figures.chosen.id);
    figures.defect.name = "defect";
    figures.defect.roadPath = "/cgi-bin/kncgi?command=LoadEditDefect&cookie=" + cookie +
                              "&record=" + record +
                              "&history=1&subview=2&viewmode=2&reportedby=1";
    // The history list links every event but the one shown, each by the gateway's own fragment.
    const std::string eventLink =
        "?command=LoadEditDefect&record=" + record + "&subview=2&reportedby=1&history=";
    const PageCheck defectCheck = [&figures, eventLink](const HttpResponse& page) -> std::string {
        const std::string title = "#" + std::to_string(figures.chosen.number);
        size_t links = 0;
        for (size_t at = page.body.find(eventLink); at != std::string::npos;
             at = page.body.find(eventLink, at + 1)) {
            ++links;
        }
        if (page.status != 200 || page.body.find(title) == std::string::npos ||
            links + 1 != figures.chosen.events) {
            return "LoadEditDefect of record " + std::to_string(figures.chosen.id) + " gave " +
                   std::to_string(page.body.size()) + " bytes (status " +
                   std::to_string(page.status) + ", " + std::to_string(links) +
                   " event links) " + page.failure + "\n" + page.body.substr(0, 2000);
        }
        return "";
    };
    if (std::string problem = Measure(web, defectCheck, figures.defect); !problem.empty()) {
        return problem;
    }

    const std::string breakage = web.BreakageLog();
    if (!breakage.empty()) return "kncgi wrote to its standard error: " + breakage.substr(0, 2000);
    return "";
}

// The CPU time this process's children (lighttpd, kncgi, korrinweb, wrk) used, in seconds.
double ChildCpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void PrintCase(const CaseFigures& f) {
    std::printf("  %-34s %12s %12s %8s\n", (f.name + " case").c_str(), "road", "floor", "ratio");
    const auto row = [](const char* name, double road, double floor, const char* format) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, format, road);
        std::snprintf(b, sizeof b, format, floor);
        std::printf("  %-34s %12s %12s %8.2f\n", name, a, b, floor > 0 ? road / floor : 0.0);
    };
    row("-t1 -c1 median ms", f.latency[0].median * 1e3, f.latency[1].median * 1e3, "%.3f");
    row("-t1 -c1 p99 ms", f.latency[0].p99 * 1e3, f.latency[1].p99 * 1e3, "%.3f");
    row("-t1 -c1 requests/s", f.latency[0].perSecond, f.latency[1].perSecond, "%.0f");
    row("-t2 -c4 requests/s", f.throughput[0].perSecond, f.throughput[1].perSecond, "%.0f");
    const double ratio = f.latency[1].median > 0 ? f.latency[0].median / f.latency[1].median : 0;
    std::printf("Goal (%s): the road's median within %.0fx the floor's: %.2fx  %s\n",
                f.name.c_str(), kGoalMedianRatio, ratio,
                ratio <= kGoalMedianRatio ? "met" : "*** MISSED ***");
}

void Print(const Figures& f, double cpuSeconds) {
    std::printf("list: rows %ld to %ld of %ld; page %zu bytes\n", f.firstRow, f.lastRow, f.total,
                f.list.pageBytes);
    std::printf("defect: number %d (record %u), %u entries, %u events; history tab, event 1; "
                "page %zu bytes\n",
                f.chosen.number, f.chosen.id, f.chosen.entries, f.chosen.events,
                f.defect.pageBytes);
    std::printf("%d s a case; load average now %s; CPU time of the servers, gateways and wrk "
                "%.1f s\n",
                CaseSeconds(), bench::LoadAverage().c_str(), cpuSeconds);
    PrintCase(f.list);
    PrintCase(f.defect);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--benchmark_", 0) != 0) {
            std::fprintf(stderr, "bench_gateway: unknown argument %s\n", argv[i]);
            return 1;
        }
    }
    std::printf("bench_gateway: the browser's road (lighttpd, kncgi, korrinweb) against a plain CGI"
                " floor\n  CPU: %s (%u threads); load average %s\n",
                bench::CpuName().c_str(), std::thread::hardware_concurrency(),
                bench::LoadAverage().c_str());
    std::fflush(stdout);
    Project project;
    std::string problem = bench::Tiny() ? PrepareDemo(project) : PrepareLarge(project);
    Figures figures;
    if (problem.empty()) {
        std::printf("  project: %s on %s; web user %s\n", project.note.c_str(),
                    bench::FileSystemName(std::filesystem::path(project.path).parent_path()).c_str(),
                    project.webLogin.c_str());
        std::fflush(stdout);
        problem = Run(project, figures);
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "bench_gateway failed: %s\n", problem.c_str());
        return 1;
    }
    Print(figures, ChildCpuSeconds());
    return 0;
}
