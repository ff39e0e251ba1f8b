// bench_mail, incoming side: the MIME codec and the POP3 import against Python.
//   MIME   a 20 MB message (a text part and five 4 MB Base64 attachments) parsed and every part
//          extracted to a file, beside Python's email package parsing the same file and writing
//          each decoded part (its own timing, without the interpreter's start). Goals: under
//          1 s, at most 0.5x Python's time.
//   POP3   200 messages (100 plain of 2 KB, 100 MIME with a 100 KB attachment) fetched from
//          dovecot (scripts/pop3-server) into a copy of the demo project that keeps attachments in
//          its folder, beside Python's poplib fetching each message, parsing it with the email
//          package, writing its attachments and committing one SQLite row before its DELE (both
//          sides durable before deleting). Goals: under 10 s, within 3x poplib's time.
//   Words  header texts without a blank, of 4 KB and of 16 KB, decoded: one of adjacent encoded
//          words (as a hostile file name), one of bare "=?" marks; for each, the 16 KB text beside
//          the 4 KB one, each side's fastest decoding in three rounds of 20 ms. Goal: within
//          5x, as linear time gives 4x.
// The cases register themselves beside the outgoing ones and print their own summary lines.
#include <benchmark/benchmark.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "document/DBDoc.h"
#include "bench/support/BenchSupport.h"
#include "exchange/import/MailImport.h"
#include "records/defects/DefectTable.h"
#include "tools/demo/DemoProject.h"
#include "exchange/import/MimeMessage.h"
#include "exchange/mail/EncodedWords.h"
#include "platform/File.h"
#include "platform/Subprocess.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::Seconds;
using bench::Verdict;

// These are added to the one text part that MakeMessage writes, so a right parse gives
// kAttachments + 1 = 6 parts. BM_MimeParseAndExtract and the clean-up in PythonEmail both count on
// that sum.
constexpr int kAttachments = 5;
constexpr size_t kAttachmentBytes = 4u << 20;
// Used when bench::Tiny() holds: 65536 bytes for each attachment in place of 4194304.
constexpr size_t kTinyAttachmentBytes = 64u << 10;
constexpr double kMimeGoalSeconds = 1.0;
constexpr double kMimeGoalRatio = 0.5;

size_t AttachmentBytes() { return bench::Tiny() ? kTinyAttachmentBytes : kAttachmentBytes; }

// Pseudo-random Base64 text that decodes to bytes rounded up to a multiple of 3, so it needs no
// "=" padding: 4194304 bytes take 1398102 groups, which are 5592408 characters and decode to
// 4194306 bytes. The same bytes and seed give the same text, which keeps runs comparable.
std::string Base64Lines(size_t bytes, int seed) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes * 4 / 3 + bytes / 38);
    // The xorshift steps below would stay at zero for good if they started there. The callers'
    // seeds are small positive numbers, so the sum neither wraps nor becomes zero.
    uint32_t state = 2463534242u + uint32_t(seed);
    size_t column = 0;
    for (size_t i = 0; i < bytes; i += 3) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // One state gives one group: its low 24 bits are cut into four 6-bit indexes, each within
        // the 64 characters of the alphabet.
        for (int k = 0; k < 4; ++k) out += kAlphabet[(state >> (6 * k)) & 63];
        column += 4;
        // 76 characters are 19 groups, or 57 decoded bytes. As column grows by 4, it meets 76
        // exactly and the test for equality cannot step over it.
        if (column == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    // Ends the last line when it is a partial one, so that the boundary the callers append starts
    // on a line of its own. After a full line this adds an empty one.
    return out + "\r\n";
}

// The message file; its path.
std::string MakeMessage(const std::string& folder) {
    // The empty line after each header block ends it. The boundary stands here without its leading
    // dashes, and each delimiter line below adds "--" before it.
    std::string text =
        "From: Ann Lee <ann@bench.example>\r\nSubject: Five screenshots\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"=_bench_boundary\"\r\n\r\n"
        "--=_bench_boundary\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
    for (int line = 0; line < 50; ++line) text += "The list loses its sort order after a refresh, line " + std::to_string(line) + ".\r\n";
    // n names the attachment and also seeds its content, so the five differ from each other.
    for (int n = 1; n <= kAttachments; ++n) {
        text += "--=_bench_boundary\r\nContent-Type: application/octet-stream; name=\"shot" + std::to_string(n) +
                ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        text += Base64Lines(AttachmentBytes(), n);
    }
    // The "--" after the boundary marks the end of the whole multipart body, where the earlier
    // delimiters open a part.
    text += "--=_bench_boundary--\r\n";
    const std::string path = folder + "/knbench-mime.eml";
    platform::File file = platform::File::Open(path, platform::OpenMode::CreateOrReplace);
    file.WriteAt(0, text.data(), text.size());
    return path;
}

// Runs the Python side in a process of its own and returns the seconds that the script measured
// and printed, or -1 when it did not start or gave no line in time. The message file must still
// exist, and the parts written to folder are removed before the return.
double PythonEmail(const std::string& message, const std::string& folder) {
    // With -c, sys.argv[1] is the message and sys.argv[2] the folder. The clock starts after the
    // imports. walk() also yields the multipart container, which is skipped before n is raised, so
    // the files are numbered from 1 to 6. "or b''" turns a payload of None into an empty file.
    const std::string script =
        "import email, email.policy, sys, time\n"
        "start = time.perf_counter()\n"
        "with open(sys.argv[1], 'rb') as f:\n"
        "    msg = email.message_from_binary_file(f, policy=email.policy.compat32)\n"
        "n = 0\n"
        "for part in msg.walk():\n"
        "    if part.is_multipart():\n"
        "        continue\n"
        "    n += 1\n"
        "    with open('%s/knbench-py-%d' % (sys.argv[2], n), 'wb') as out:\n"
        "        out.write(part.get_payload(decode=True) or b'')\n"
        "print(time.perf_counter() - start)\n";
    platform::Subprocess python;
    platform::SubprocessOptions options;
    options.pipeOutput = true;
    if (python.Start({"/usr/bin/python3", "-c", script, message, folder}, options) != 0) return -1;
    // One point in time limits both the reading and the wait, so together they are given 120
    // seconds, not 120 each.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    const auto line = python.ReadLine(deadline);
    python.Wait(deadline);
    // The names follow the script's numbering. A FileException for one name is swallowed, so a
    // script that ended early costs neither the removal of the others nor the -1 for the caller.
    for (int n = 1; n <= kAttachments + 1; ++n) {
        try {
            platform::RemoveFile(folder + "/knbench-py-" + std::to_string(n));
        } catch (const platform::FileException&) {
        }
    }
    return line ? std::stod(*line) : -1;
}

// Each iteration builds its message, times the C++ side, checks the result, then runs Python on
// the same file. Failures leave through Fail before an iteration time is set, so a wrong parse
// cannot show up as a fast one.
void BM_MimeParseAndExtract(benchmark::State& state) {
    const std::string folder = bench::BenchDir();
    for (auto _ : state) {
        const std::string message = MakeMessage(folder);
        const uint64_t size = platform::File::Open(message, platform::OpenMode::ReadOnly).Size();
        // The clock covers opening, parsing, writing the parts and closing. Making the message
        // before it and counting and removing the parts after it are left out.
        const auto start = Clock::now();
        CMimeMessage mime;
        if (mime.OpenInput(message) != 0 || mime.Parse() != 0) return Fail(state, "the message did not parse");
        const int count = mime.GetPartCount();
        for (int i = 0; i < count; ++i) {
            // The output name comes from the index, not from the name in the message, so the
            // removal below can rebuild it.
            if (mime.ExtractPart(i, folder + "/knbench-part-" + std::to_string(i)) != 0) {
                return Fail(state, "part " + std::to_string(i) + " was not extracted");
            }
        }
        mime.CloseInput();
        const double seconds = Seconds(start);
        if (count != kAttachments + 1) return Fail(state, std::to_string(count) + " parts");
        for (int i = 0; i < count; ++i) platform::RemoveFile(folder + "/knbench-part-" + std::to_string(i));
        // Python reads the same message file, so the file may be removed only after this call.
        const double python = PythonEmail(message, folder);
        platform::RemoveFile(message);
        // Must come before the division below, as -1 would give a meaningless negative ratio that
        // meets the goal.
        if (python < 0) return Fail(state, "Python's email package did not run");
        state.SetIterationTime(seconds);
        state.counters["python_ms"] = python * 1e3;
        const double ratio = seconds / python;
        // size is that of the encoded file in units of 10^6 bytes. Base64 and its line ends make
        // five attachments of 4 MiB about 28.7 MB.
        std::printf("\n  MIME   %.1f MB, %d parts: %.3f s, Python email %.3f s, ratio %.2f\n", double(size) / 1e6,
                    count, seconds, python, ratio);
        std::printf("         goals: < %.1f s  %s;  ratio <= %.1f  %s\n", kMimeGoalSeconds,
                    Verdict(seconds < kMimeGoalSeconds), kMimeGoalRatio, Verdict(ratio <= kMimeGoalRatio));
    }
}

// Initialising this namespace-scope variable performs the registration before the benchmarks run.
// Nothing reads it afterwards, hence the attribute.
[[maybe_unused]] const auto* registered =
    bench::Once(benchmark::RegisterBenchmark("BM_MimeParseAndExtract", BM_MimeParseAndExtract));

}  // namespace

// ---- POP3 import ------------------------------------------------------------------------------------

namespace {

constexpr int kPop3Messages = 200;
constexpr int kTinyPop3Messages = 10;
constexpr double kPop3GoalSeconds = 10.0;
constexpr double kPop3GoalRatio = 3.0;

// Seed alternates the two kinds of message, so an even count gives equal halves: 100 and 100, or 5
// and 5 when tiny.
int Pop3Count() { return bench::Tiny() ? kTinyPop3Messages : kPop3Messages; }

// Owns a scripts/pop3-server process for as long as the object lives, and fills and counts the
// mailbox of the user bench directly through its Maildir. Port() must be checked before the other
// methods, as their paths are known only once the server is ready.
class BenchPop3Server {
public:
    // A server that does not start or does not report in time raises no error here. The
    // constructor returns early and leaves the port at 0, which is what the caller tests.
    explicit BenchPop3Server(const std::string& folder) : folder_(folder) {
        platform::SubprocessOptions options;
        options.pipeOutput = true;
        if (process_.Start({"/usr/bin/python3", std::string(KORRIN_SOURCE_DIR) + "/scripts/pop3-server", folder_,
                            "--user", "bench:bench"},
                           options) != 0) {
            return;
        }
        // The script reports with a line such as "ready 1110". rfind from position 0 can match
        // only at the start, so it tests the prefix, and substr(6) leaves "1110". The home-path
        // file is read only after this line, so the script has to write it first.
        const auto line = process_.ReadLine(Clock::now() + std::chrono::seconds(10));
        if (!line || line->rfind("ready ", 0) != 0) return;
        std::ifstream in(folder_ + "/home-path");
        std::getline(in, homes_);
        port_ = std::stoi(line->substr(6));
    }
    // Also runs when the benchmark leaves early through Fail, so the server does not outlive its
    // iteration. The check covers a process that never started.
    ~BenchPop3Server() {
        if (process_.IsStarted()) process_.Terminate(std::chrono::seconds(10));
    }
    int Port() const { return port_; }
    // Delivers as Maildir asks: the text is written under tmp/ and then renamed into new/, so the
    // server does not meet a half-written message. name must be unique within the mailbox. Returns
    // false when the owner could not be changed.
    bool Deliver(const std::string& name, const std::string& text) {
        const std::string maildir = homes_ + "/home/bench/Maildir";
        const std::string temporary = maildir + "/tmp/" + name;
        {
            // The inner block ends the life of the File object before the owner is changed and the
            // message is renamed.
            platform::File file = platform::File::Open(temporary, platform::OpenMode::CreateOrReplace);
            file.WriteAt(0, text.data(), text.size());
        }
        // A file written by root would belong to root. It is given to nobody:nogroup while still
        // in tmp/, so it has its final owner when it appears in new/.
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            const group* nogroup = ::getgrnam("nogroup");
            if (nobody == nullptr || nogroup == nullptr || ::chown(temporary.c_str(), nobody->pw_uid, nogroup->gr_gid) != 0) {
                return false;
            }
        }
        platform::RenameFile(temporary, maildir + "/new/" + name);
        return true;
    }
    // A Maildir server moves messages from new/ to cur/ once it has seen them, so what is left is
    // the sum of both. Looking at new/ alone would take a message that was fetched but not deleted
    // for a removed one.
    size_t Count() const {
        return platform::ListRegularFiles(homes_ + "/home/bench/Maildir/new").size() +
               platform::ListRegularFiles(homes_ + "/home/bench/Maildir/cur").size();
    }

private:
    std::string folder_;
    platform::Subprocess process_;
    std::string homes_;
    // 0 means that the server did not become ready.
    int port_ = 0;
};

// Puts Pop3Count() messages into the mailbox. The round goes only into the file names, such as
// "1.7.bench" and "2.7.bench", and the texts depend on n alone, so both sides of the comparison
// import the same mail.
bool Seed(BenchPop3Server& server, int round) {
    for (int n = 1; n <= Pop3Count(); ++n) {
        // n % 17 gives at most 17 senders, so addresses repeat: messages 17 and 34 both come from
        // "Reporter 0".
        std::string text = "From: Reporter " + std::to_string(n % 17) + " <r" + std::to_string(n % 17) +
                           "@bench.example>\r\nSubject: Bench report " + std::to_string(n) + "\r\n";
        if (n % 2 == 1) {
            text += "\r\n";
            // 32 lines of 57 or 58 bytes make a body of 1846 bytes.
            for (int line = 0; line < 32; ++line) text += "Plain report text, line " + std::to_string(line) + std::string(30, '.') + "\r\n";
        } else {
            // The attachment of 102400 bytes becomes 34134 groups, 136536 characters before the
            // line ends. Seeding with n gives each message different content.
            text += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"bb\"\r\n\r\n"
                    "--bb\r\nContent-Type: text/plain\r\n\r\nSee the attached log.\r\n"
                    "--bb\r\nContent-Type: application/octet-stream; name=\"log.bin\"\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\n" +
                    Base64Lines(100 * 1024, n) + "--bb--\r\n";
        }
        if (!server.Deliver(std::to_string(round) + "." + std::to_string(n) + ".bench", text)) return false;
    }
    return true;
}

// Empties the mailbox through Python and returns the seconds the script measured, or -1 when it
// did not start or printed no line in time. It deletes what it fetches, so the mailbox has to be
// filled again before each call.
double Poplib(int port, const std::string& folder) {
    // The order for each message is attachments with fsync, the row with commit, then DELE. POP3
    // carries out deletions at QUIT, so p.quit() lies inside the measured time. retr returns lines
    // without their ends, and the join puts them back. The files are removed after the time is
    // printed, so that work is not counted.
    const std::string script =
        "import email, email.policy, os, poplib, sqlite3, sys, time\n"
        "port, folder = int(sys.argv[1]), sys.argv[2]\n"
        "db = sqlite3.connect(os.path.join(folder, 'knbench-pop.db'))\n"
        "db.execute('PRAGMA synchronous=FULL')\n"
        "db.execute('CREATE TABLE IF NOT EXISTS defect (summary TEXT, sender TEXT, body TEXT)')\n"
        "start = time.perf_counter()\n"
        "p = poplib.POP3('127.0.0.1', port)\n"
        "p.user('bench'); p.pass_('bench')\n"
        "count = p.stat()[0]\n"
        "for i in range(1, count + 1):\n"
        "    lines = p.retr(i)[1]\n"
        "    msg = email.message_from_bytes(b'\\r\\n'.join(lines), policy=email.policy.compat32)\n"
        "    text = ''\n"
        "    for n, part in enumerate(msg.walk()):\n"
        "        if part.is_multipart(): continue\n"
        "        data = part.get_payload(decode=True) or b''\n"
        "        if part.get_filename():\n"
        "            path = os.path.join(folder, 'knbench-att-%d-%d' % (i, n))\n"
        "            with open(path, 'wb') as out:\n"
        "                out.write(data); out.flush(); os.fsync(out.fileno())\n"
        "        else:\n"
        "            text += data.decode('latin-1')\n"
        "    db.execute('INSERT INTO defect VALUES (?, ?, ?)', (msg['Subject'], msg['From'], text))\n"
        "    db.commit()\n"
        "    p.dele(i)\n"
        "p.quit()\n"
        "print(time.perf_counter() - start)\n"
        "for name in os.listdir(folder):\n"
        "    if name.startswith('knbench-att-') or name.startswith('knbench-pop.db'):\n"
        "        os.remove(os.path.join(folder, name))\n";
    platform::Subprocess python;
    platform::SubprocessOptions options;
    options.pipeOutput = true;
    if (python.Start({"/usr/bin/python3", "-c", script, std::to_string(port), folder}, options) != 0) return -1;
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    const auto line = python.ReadLine(deadline);
    // The script still removes its files after printing its line, so waiting for its end keeps
    // that work from overlapping with what follows.
    python.Wait(deadline);
    return line ? std::stod(*line) : -1;
}

// Each iteration uses a fresh server and a fresh demo project. The mailbox is filled, imported by
// ImportPop3Mail under the clock, checked to be empty, filled with the same texts and emptied by
// Poplib.
void BM_Pop3Import(benchmark::State& state) {
    const std::string folder = bench::BenchDir() + "/knbench-pop3";
    ::mkdir(folder.c_str(), 0700);
    for (auto _ : state) {
        BenchPop3Server server(folder + "/dovecot");
        if (server.Port() == 0) return Fail(state, "scripts/pop3-server did not start");
        const std::string project = folder + "/Demo.knr";
        // Clears away a project left by an earlier run that ended before its own removal below.
        std::remove(project.c_str());
        std::string error;
        if (!MakeDemoProject(project, &error)) return Fail(state, "no demo project: " + error);
        CDBDoc document;
        if (!document.OpenProject(project, "demo", "demo")) return Fail(state, "the demo did not open");
        // Set before the import, so that the attachments go to files, as they do on the Python
        // side.
        document.SetAttachmentsInDatabase(false);
        document.SetAttachmentFolderName("Files");
        ::mkdir((folder + "/Files").c_str(), 0700);
        // The project may already hold defects of its own, so the import is judged by the
        // difference.
        const uint32_t before = document.Defects().Count();
        if (!Seed(server, 1)) return Fail(state, "the mailbox was not seeded");
        const auto start = Clock::now();
        ImportPop3Mail(document, "127.0.0.1:" + std::to_string(server.Port()), "bench", "bench");
        const double seconds = Seconds(start);
        const uint32_t made = document.Defects().Count() - before;
        document.Close();
        // Both halves matter: each message must have made one defect, and none may remain on the
        // server. A leftover would also be fetched by Poplib, which takes its count from the
        // mailbox, and would distort the comparison.
        if (made != uint32_t(Pop3Count()) || server.Count() != 0) {
            return Fail(state, std::to_string(made) + " defects made, " + std::to_string(server.Count()) + " left");
        }
        if (!Seed(server, 2)) return Fail(state, "the mailbox was not seeded again");
        const double python = Poplib(server.Port(), folder);
        if (python < 0) return Fail(state, "poplib did not run");
        state.SetIterationTime(seconds);
        state.counters["poplib_ms"] = python * 1e3;
        const double ratio = seconds / python;
        std::printf("\n  POP3   %d messages: %.3f s, poplib + email + SQLite %.3f s, ratio %.2f\n", Pop3Count(), seconds,
                    python, ratio);
        std::printf("         goals: < %.0f s  %s;  ratio <= %.1f  %s\n", kPop3GoalSeconds,
                    Verdict(seconds < kPop3GoalSeconds), kPop3GoalRatio, Verdict(ratio <= kPop3GoalRatio));
        // Empties the attachment folder so that the next iteration starts without files from this
        // one. Poplib's script has already removed its own.
        for (const std::string& name : platform::ListRegularFiles(folder + "/Files")) platform::RemoveFile(folder + "/Files/" + name);
        std::remove(project.c_str());
    }
}

[[maybe_unused]] const auto* registeredPop3 = bench::Once(benchmark::RegisterBenchmark("BM_Pop3Import", BM_Pop3Import));

}  // namespace

// ---- Encoded words in a header ----------------------------------------------------------------------

namespace {

constexpr size_t kShortRun = 4u << 10;
constexpr size_t kLongRun = 16u << 10;
constexpr double kRoundSeconds = 0.020;
constexpr double kWordsGoalRatio = 5.0;

// piece after piece, without a blank between, to at least bytes bytes.
std::string Run(std::string_view piece, size_t bytes) {
    // Whole pieces only, so the result may pass the wanted size: 4096 bytes of the 22-byte encoded
    // word become 187 pieces, 4114 bytes.
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
}

// Seconds of the fastest decoding of text, of as many as fill three rounds of 20 ms (at least
// one each): the other work of a loaded machine shows least in it. -1 when text decodes to other
// than expected.
double DecodeSeconds(const std::string& text, const std::string& expected) {
    double best = -1;
    const int rounds = bench::Tiny() ? 1 : 3;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        // Runs at least once, and exactly once when tiny, so there is a time even if one decoding
        // takes longer than the round.
        do {
            const auto decodeStart = Clock::now();
            const std::string decoded = DecodeEncodedWords(text);
            // The time is taken before the comparison, so checking the result does not count as
            // decoding.
            bench::KeepFastest(best, Seconds(decodeStart));
            if (decoded != expected) return -1;
            benchmark::DoNotOptimize(decoded.data());
        } while (!bench::Tiny() && Seconds(start) < kRoundSeconds);
    }
    return best;
}

void BM_HeaderWords(benchmark::State& state) {
    // piece is repeated to make the header text, and decoded is what one piece turns into, so the
    // expected result is decoded repeated as often.
    struct Shape {
        const char* what;
        const char* piece;
        const char* decoded;
    };
    // In the Q encoding "=C3=A9" is the two UTF-8 bytes of é and "_" is a space, which belongs to
    // the word and must survive. A bare "=?" never completes a word and has to come out unchanged.
    const Shape shapes[] = {
        {"adjacent encoded words", "=?UTF-8?Q?Caf=C3=A9_?=", "Café "},
        {"bare \"=?\" marks", "=?", "=?"},
    };
    for (auto _ : state) {
        double longest = 0;
        for (const Shape& shape : shapes) {
            double seconds[2] = {0, 0};
            // Holds the wanted sizes first. Each is replaced by the real length of its text, which
            // the summary then prints.
            size_t bytes[2] = {kShortRun, kLongRun};
            for (int side = 0; side < 2; ++side) {
                const std::string text = Run(shape.piece, bytes[side]);
                // The number of pieces times the decoded size makes Run stop at exactly as many
                // copies: 4114 / 22 = 187, and 187 * 6 = 1122 bytes.
                const std::string expected = Run(shape.decoded, text.size() / std::string_view(shape.piece).size() *
                                                                    std::string_view(shape.decoded).size());
                seconds[side] = DecodeSeconds(text, expected);
                if (seconds[side] < 0) return Fail(state, std::string(shape.what) + " did not decode as written");
                bytes[side] = text.size();
            }
            longest += seconds[1];
            const double ratio = seconds[1] / seconds[0];
            std::printf("\n  Words  %s, no blank: %zu bytes %.3f ms, %zu bytes %.3f ms, ratio %.2f\n", shape.what,
                        bytes[0], seconds[0] * 1e3, bytes[1], seconds[1] * 1e3, ratio);
            // The linear figure comes from the real lengths, for the encoded words 16390 / 4114,
            // which prints as 4.0.
            std::printf("         goal: ratio <= %.1f (linear: %.1f)  %s\n", kWordsGoalRatio,
                        double(bytes[1]) / double(bytes[0]), Verdict(ratio <= kWordsGoalRatio));
        }
        // The reported time is the sum of the fastest long decoding of each shape, not the time
        // the iteration took.
        state.SetIterationTime(longest);
    }
}

[[maybe_unused]] const auto* registeredWords =
    bench::Once(benchmark::RegisterBenchmark("BM_HeaderWords", BM_HeaderWords));

}  // namespace
