// bench_mail: outgoing mail against its floors.
//   SMTP    1,000 queued messages (1 KB, 20 lines, 2 recipients) sent by one background pass over
//           one connection to scripts/smtp-sink --discard, beside Python's smtplib sending the
//           same messages over one connection to the same sink (its own timing, without the
//           interpreter's start). Goals: under 2 s, at most 1.1x smtplib.
//   Queue   2,047 such messages saved to the queue file and loaded back, beside writing the same
//           bytes in one call (and putting them on the disk, as the save does) and reading them in
//           one call; each side's fastest of five rounds (the first round's figures are printed
//           too). Goals: under 50 ms, within 3x that floor.
//   Notices NotifyDefectChanged for 1,000 defects of a large project (bench/support/LargeProject.h,
//           300 people) opened as the program opens it, 50 of its people given mail options,
//           Internet addresses and one of the project's filters as their mail filter, beside a
//           plain loop making the same tests of every person and one template expansion per
//           defect. Goals: under 0.5 ms a notice, within 2x that floor.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/DBDoc.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "exchange/mail/MailQueue.h"
#include "exchange/mail/MailSender.h"
#include "exchange/mail/MailTemplates.h"
#include "exchange/mail/MailUi.h"
#include "exchange/mail/Notifications.h"
#include "platform/File.h"
#include "platform/Clock.h"
#include "platform/Subprocess.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/TemplateExpander.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;

constexpr int kSmtpMessages = 1000;
constexpr int kTinySmtpMessages = 20;
constexpr int kQueueMessages = 2047;
constexpr int kTinyQueueMessages = 50;
constexpr double kSmtpGoalSeconds = 2.0;
constexpr double kSmtpGoalRatio = 1.1;
constexpr double kQueueGoalSeconds = 0.050;
constexpr double kQueueGoalRatio = 3.0;
constexpr uint32_t kNoticeDefects = 1000;
constexpr uint32_t kTinyNoticeDefects = 50;
constexpr uint32_t kNoticePeopleWithOptions = 50;
constexpr uint64_t kNoticeSeed = 0x4B6E4D61696C3332ULL;
constexpr double kNoticeGoalSeconds = 0.0005;
constexpr double kNoticeGoalRatio = 2.0;

struct Results {
    bool smtpRun = false;
    double smtpSeconds = 0;
    double smtplibSeconds = 0;
    bool queueRun = false;
    double queueSeconds = 0;
    double floorSeconds = 0;
    double saveSeconds = 0;
    double loadSeconds = 0;
    size_t queueBytes = 0;
    double firstQueueSeconds = 0;  // the first round's, with every page of memory new to the process
    double firstFloorSeconds = 0;
    bool noticesRun = false;
    uint32_t notices = 0;
    double noticeSeconds = 0;       // each
    double noticeFloorSeconds = 0;  // each
    uint32_t noticeRecipients = 0;
} g_results;

int SmtpCount() { return bench::Tiny() ? kTinySmtpMessages : kSmtpMessages; }
int QueueCount() { return bench::Tiny() ? kTinyQueueMessages : kQueueMessages; }

// 20 lines of 50 bytes: 1 KB with the line ends.
std::string Body() {
    std::string body;
    for (int line = 0; line < 20; ++line) {
        body += "Line " + std::to_string(line) + " of the notice: " + std::string(31 - (line >= 10 ? 1 : 0), 'x');
        body += '\r';
    }
    return body;
}

std::unique_ptr<CMailMessage> Message(int n) {
    auto message = std::make_unique<CMailMessage>();
    message->SetSender("Ann Lee", "ann@bench.example");
    message->SetSubject("Defect " + std::to_string(n) + " has changed");
    message->SetBody(Body());
    message->AddRecipient("Bob", "bob@bench.example", 1);
    message->AddRecipient("Cy", "cy@bench.example", 1);
    return message;
}

// scripts/smtp-sink --discard, running while the object lives.
class Sink {
public:
    Sink() {
        std::vector<std::string> argv = {"/usr/bin/python3", std::string(KORRIN_SOURCE_DIR) + "/scripts/smtp-sink",
                                         "--discard", folder_};
        platform::SubprocessOptions options;
        options.pipeOutput = true;
        if (char* made = mkdtemp(folder_.data()); made == nullptr) return;
        argv[3] = folder_;
        if (process_.Start(argv, options) != 0) return;
        const auto line = process_.ReadLine(Clock::now() + std::chrono::seconds(10));
        if (line && line->rfind("ready ", 0) == 0) port_ = std::stoi(line->substr(6));
    }
    ~Sink() {
        process_.Terminate(std::chrono::seconds(5));
        rmdir(folder_.c_str());
    }
    int Port() const { return port_; }

private:
    std::string folder_ = (std::getenv("TMPDIR") != nullptr ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                          "/korrin-bench-sink-XXXXXX";
    platform::Subprocess process_;
    int port_ = 0;
};

Sink& TheSink() {
    static Sink sink;
    return sink;
}

// Python's smtplib sending count such messages over one connection; its seconds, or -1.
double Smtplib(int port, int count) {
    const std::string script =
        "import smtplib, sys, time\n"
        "port, count = int(sys.argv[1]), int(sys.argv[2])\n"
        "body = ''.join('Line %d of the notice: %s\\r\\n' % (i, 'x' * (31 - (i >= 10))) for i in range(20))\n"
        "start = time.perf_counter()\n"
        "s = smtplib.SMTP('127.0.0.1', port)\n"
        "s.helo('bench')\n"
        "for n in range(count):\n"
        "    msg = ('Date: Thu, 01 Jan 2026 00:00:00 +0000\\r\\nTo: <bob@bench.example>, <cy@bench.example>\\r\\n'\n"
        "           'X-Mailer: Korrin SMTP\\r\\nFrom: \"Ann Lee\" <ann@bench.example>\\r\\n'\n"
        "           'Subject: Defect %d has changed\\r\\n\\r\\n' % n) + body\n"
        "    s.sendmail('ann@bench.example', ['bob@bench.example', 'cy@bench.example'], msg)\n"
        "s.quit()\n"
        "print(time.perf_counter() - start)\n";
    platform::Subprocess python;
    platform::SubprocessOptions options;
    options.pipeOutput = true;
    if (python.Start({"/usr/bin/python3", "-c", script, std::to_string(port), std::to_string(count)}, options) != 0) {
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    const auto line = python.ReadLine(deadline);
    python.Wait(deadline);
    return line ? std::stod(*line) : -1;
}

void BM_SmtpPass(benchmark::State& state) {
    for (auto _ : state) {
        const int port = TheSink().Port();
        if (port == 0) return Fail(state, "scripts/smtp-sink did not start");
        HeadlessMailUi ui;
        CMailSessions sessions;
        MailSettings settings;
        settings.EnableSMTP = 1;
        settings.SMTPHost = "127.0.0.1:" + std::to_string(port);
        CMailSender sender(ui, sessions, [settings] { return settings; });
        CMailQueue& queue = sender.Queue(MailQueueKind::kSmtp);
        queue.SetSendingEnabled(true);
        for (int n = 1; n <= SmtpCount(); ++n) queue.Append(Message(n));
        const auto start = Clock::now();
        sender.SendQueuedMail(false);
        g_results.smtpSeconds = Seconds(start);
        if (queue.GetCount() != 0) return Fail(state, std::to_string(queue.GetCount()) + " messages not sent");
        g_results.smtplibSeconds = Smtplib(port, SmtpCount());
        if (g_results.smtplibSeconds < 0) return Fail(state, "smtplib did not run");
        g_results.smtpRun = true;
        state.SetIterationTime(g_results.smtpSeconds);
        state.counters["smtplib_ms"] = g_results.smtplibSeconds * 1e3;
    }
}

// Seconds of one save, one load and one floor pass.
struct QueuePass {
    double save = 0;
    double load = 0;
    double floor = 0;
};

// One round: the queue saved and loaded back (the old messages freed between, untimed), then the
// floor: the same bytes written in one call, put on the disk, and read in one call.
std::string QueueRound(const std::vector<uint8_t>& bytes, QueuePass& pass) {
    CMailQueue queue;
    queue.LoadFromTempFile("knbench.dat");
    for (int n = 1; n <= QueueCount(); ++n) queue.Append(Message(n));
    const auto start = Clock::now();
    if (!queue.SaveToTempFile()) return "the queue was not saved";
    pass.save = Seconds(start);
    queue.RemoveAll();
    CMailQueue back;
    const auto loadStart = Clock::now();
    back.LoadFromTempFile("knbench.dat");
    pass.load = Seconds(loadStart);
    if (back.GetCount() != static_cast<uint32_t>(QueueCount())) return "the queue did not load whole";

    const std::string path = MailQueueFolder() + "knbench.floor";
    const auto floorStart = Clock::now();
    {
        platform::File file = platform::File::OpenPrivate(path, platform::OpenMode::CreateOrReplace);
        file.WriteAt(0, bytes.data(), bytes.size());
        file.Sync();
    }
    std::vector<uint8_t> read(bytes.size());
    {
        platform::File file = platform::File::OpenPrivate(path, platform::OpenMode::ReadOnly);
        file.ReadAt(0, read.data(), read.size());
    }
    pass.floor = Seconds(floorStart);
    platform::RemoveFile(path);
    return read == bytes ? "" : "the floor read back other bytes";
}

void BM_QueueFile(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        {
            CMailQueue queue;
            for (int n = 1; n <= QueueCount(); ++n) queue.Append(Message(n));
            bytes = queue.WriteToBytes();
        }
        g_results.queueBytes = bytes.size();
        // Each side's fastest of five rounds, the two taken in turn, so that neither pays alone
        // for a sync that waits behind other writers of the disk.
        const int rounds = bench::Tiny() ? 1 : 5;
        QueuePass best{1e9, 1e9, 1e9};
        for (int round = 0; round < rounds; ++round) {
            QueuePass pass;
            const std::string problem = QueueRound(bytes, pass);
            if (!problem.empty()) return Fail(state, problem);
            if (round == 0) {
                g_results.firstQueueSeconds = pass.save + pass.load;
                g_results.firstFloorSeconds = pass.floor;
            }
            if (pass.save + pass.load < best.save + best.load) {
                best.save = pass.save;
                best.load = pass.load;
            }
            KeepFastest(best.floor, pass.floor);
        }
        g_results.saveSeconds = best.save;
        g_results.loadSeconds = best.load;
        g_results.queueSeconds = best.save + best.load;
        g_results.floorSeconds = best.floor;
        g_results.queueRun = true;
        state.SetIterationTime(g_results.queueSeconds);
        state.counters["floor_ms"] = g_results.floorSeconds * 1e3;
    }
}

// ---- Notices ---------------------------------------------------------------------------------

uint32_t NoticeDefects() { return bench::Tiny() ? kTinyNoticeDefects : kNoticeDefects; }

std::string NoticeProjectPath() { return bench::BenchDir() + "/knbench-notices.knr"; }

// Every sixth person asks for mail when a defect changes, from an Internet address, through one
// of the project's filters in turn; every fourth of them not of its own changes, every fifth only
// of its own defects. The rest keep the options a new person has (mail when assigned only).
std::string GiveMailOptions(CDBDoc& document) {
    std::vector<uint32_t> filters;
    CFilterTable& filterTable = document.Filters();
    for (uint32_t i = 1; i <= filterTable.Count(); ++i) {
        CRecord* filter = filterTable.RecordAt(i);
        if (filter != nullptr && !filter->IsDeleted()) filters.push_back(filter->Id());
    }
    if (filters.empty()) return "the project has no filters";
    CUserTable& people = document.Users();
    const uint32_t every = people.Count() / kNoticePeopleWithOptions;
    uint32_t given = 0;
    for (uint32_t i = every; i <= people.Count() && given < kNoticePeopleWithOptions; i += every) {
        auto* person = static_cast<CUserRecord*>(people.RecordAt(i));
        if (person == nullptr) continue;
        uint32_t bits = CUserRecord::kMailWhenChanged | CUserRecord::kMailWhenAssigned;
        if (given % 4 == 0) bits |= CUserRecord::kNoMailAboutOwn;
        if (given % 5 == 0) bits |= CUserRecord::kOnlyAssignedToMe;
        person->SetNotificationBits(bits);
        person->SetEmailType(1);
        person->SetEmailAddress("person" + std::to_string(i) + "@bench.example");
        person->SetMailFilterId(filters[given % filters.size()]);
        ++given;
    }
    return given == kNoticePeopleWithOptions ? "" : "only " + std::to_string(given) + " people were given options";
}

// The floor: for each defect the tests that choose who hears of its change, made in a plain loop
// (each mail filter's dates resolved once), and the body template expanded once. Answers the
// number of people chosen.
uint32_t NoticeFloor(CDBDoc& document, const std::vector<CDefectRecord*>& defects, const std::string& bodyTemplate,
                     size_t& expandedBytes) {
    CUserTable& people = document.Users();
    for (uint32_t i = 1; i <= people.Count(); ++i) {
        auto* person = static_cast<CUserRecord*>(people.RecordAt(i));
        if (CFilterRecord* filter = person != nullptr ? person->GetMailFilter() : nullptr) {
            filter->ResolveDateRestrictions(platform::SystemClock());
        }
    }
    uint32_t chosen = 0;
    for (CDefectRecord* defect : defects) {
        for (uint32_t i = 1; i <= people.Count(); ++i) {
            auto* person = static_cast<CUserRecord*>(people.RecordAt(i));
            if (person == nullptr || person->IsDeleted()) continue;
            const uint32_t bits = person->GetNotificationBits();
            if ((bits & CUserRecord::kMailWhenChanged) == 0) continue;
            const CFilterRecord* filter = person->GetMailFilter();
            if (filter != nullptr && !filter->DefectPassesFilter(*defect, person->Id())) continue;
            if ((bits & CUserRecord::kOnlyAssignedToMe) != 0 && defect->GetAssignedToRecord() != person) continue;
            ++chosen;
        }
        CTemplateExpander expander;
        if (expander.ExpandTemplate(defect, bodyTemplate.data(), static_cast<uint32_t>(bodyTemplate.size())) ==
            CTemplateExpander::kDone) {
            expandedBytes += expander.GetLength();
        }
    }
    return chosen;
}

void BM_Notices(benchmark::State& state) {
    for (auto _ : state) {
        const std::string path = NoticeProjectPath();
        std::string problem = bench::MakeLargeProject(path, NoticeDefects(), kNoticeSeed);
        if (!problem.empty()) return Fail(state, "MakeLargeProject: " + problem);
        CDBDoc document;
        if (!document.OpenProject(path, bench::kLargeProjectAdmin, bench::kLargeProjectPassword)) {
            return Fail(state, "OpenProject answered false");
        }
        problem = GiveMailOptions(document);
        if (!problem.empty()) return Fail(state, problem);
        std::vector<CDefectRecord*> defects;
        CDefectTable& table = document.Defects();
        for (uint32_t i = 1; i <= table.Count() && defects.size() < NoticeDefects(); ++i) {
            defects.push_back(static_cast<CDefectRecord*>(table.RecordAt(i)));
        }
        std::string subjectTemplate, bodyTemplate;
        if (!LoadMailTemplate(document, kMailTemplateChanged, subjectTemplate, bodyTemplate)) {
            return Fail(state, "no Defect Changed template");
        }

        // Fastest of three rounds each, taken in turn, so that neither side pays alone for what
        // the machine does meanwhile.
        const int rounds = bench::Tiny() ? 1 : 3;
        double ours = 1e9, floor = 1e9;
        uint32_t chosen = 0, recipients = 0;
        for (int round = 0; round < rounds; ++round) {
            CMailQueue mapi, smtp;
            MailSettings settings;
            settings.EnableSMTP = 1;
            NotificationQueues queues{mapi, smtp, settings};
            const auto start = Clock::now();
            for (CDefectRecord* defect : defects) {
                NotifyDefectChanged(queues, document, *defect, "Priority: High -> Low", nullptr);
            }
            KeepFastest(ours, Seconds(start));
            recipients = 0;
            for (const CMailMessage& message : smtp.Snapshot()) recipients += message.GetRecipientCount();

            size_t expanded = 0;
            const auto floorStart = Clock::now();
            chosen = NoticeFloor(document, defects, bodyTemplate, expanded);
            KeepFastest(floor, Seconds(floorStart));
            benchmark::DoNotOptimize(expanded);
        }
        document.Close();
        std::remove(path.c_str());
        // Both sides chose the same people, less the actor's own changes the floor does not know.
        if (recipients == 0 || recipients > chosen) {
            return Fail(state, "the notices reached " + std::to_string(recipients) + " people, the floor chose " +
                                   std::to_string(chosen));
        }
        g_results.notices = static_cast<uint32_t>(defects.size());
        g_results.noticeSeconds = ours / defects.size();
        g_results.noticeFloorSeconds = floor / defects.size();
        g_results.noticeRecipients = recipients;
        g_results.noticesRun = true;
        state.SetIterationTime(ours);
        state.counters["floor_ms"] = floor * 1e3;
    }
}

void PrintSummary() {
    std::printf("\nSummary (CPU %s)\n", bench::CpuName().c_str());
    if (g_results.smtpRun) {
        const double ratio = g_results.smtpSeconds / g_results.smtplibSeconds;
        std::printf("  SMTP   %d messages: %.3f s, smtplib %.3f s, ratio %.2f\n", SmtpCount(), g_results.smtpSeconds,
                    g_results.smtplibSeconds, ratio);
        std::printf("         goals: < %.1f s  %s;  ratio <= %.1f  %s\n", kSmtpGoalSeconds,
                    Verdict(g_results.smtpSeconds < kSmtpGoalSeconds), kSmtpGoalRatio, Verdict(ratio <= kSmtpGoalRatio));
    }
    if (g_results.queueRun) {
        const double ratio = g_results.queueSeconds / g_results.floorSeconds;
        std::printf("  Queue  %d messages, %zu bytes: save and load %.2f ms (save %.2f, load %.2f), floor %.2f ms,"
                    " ratio %.2f\n",
                    QueueCount(), g_results.queueBytes, g_results.queueSeconds * 1e3, g_results.saveSeconds * 1e3,
                    g_results.loadSeconds * 1e3, g_results.floorSeconds * 1e3, ratio);
        std::printf("         (first round: save and load %.2f ms, floor %.2f ms)\n", g_results.firstQueueSeconds * 1e3,
                    g_results.firstFloorSeconds * 1e3);
        std::printf("         goals: < %.0f ms  %s;  ratio <= %.1f  %s\n", kQueueGoalSeconds * 1e3,
                    Verdict(g_results.queueSeconds < kQueueGoalSeconds), kQueueGoalRatio,
                    Verdict(ratio <= kQueueGoalRatio));
    }
    if (g_results.noticesRun) {
        const double ratio = g_results.noticeSeconds / g_results.noticeFloorSeconds;
        std::printf("  Notice %u defects changed, %u recipients: %.3f ms each, floor %.3f ms each, ratio %.2f\n",
                    g_results.notices, g_results.noticeRecipients, g_results.noticeSeconds * 1e3,
                    g_results.noticeFloorSeconds * 1e3, ratio);
        std::printf("         goals: < %.1f ms  %s;  ratio <= %.1f  %s\n", kNoticeGoalSeconds * 1e3,
                    Verdict(g_results.noticeSeconds < kNoticeGoalSeconds), kNoticeGoalRatio,
                    Verdict(ratio <= kNoticeGoalRatio));
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::Once(benchmark::RegisterBenchmark("BM_SmtpPass", BM_SmtpPass));
    bench::Once(benchmark::RegisterBenchmark("BM_QueueFile", BM_QueueFile));
    bench::Once(benchmark::RegisterBenchmark("BM_Notices", BM_Notices));
    return bench::RunBenchmarks(argc, argv, "bench_mail: outgoing mail against its floors\n", PrintSummary, {});
}
