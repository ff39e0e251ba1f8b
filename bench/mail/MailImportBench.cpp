// bench_mail, incoming side: the MIME codec against Python's email package.
//   MIME   a 20 MB message (a text part and five 4 MB Base64 attachments) parsed and every part
//          extracted to a file, beside Python's email package parsing the same file and writing
//          each decoded part (its own timing, without the interpreter's start). Goals: under
//          1 s, at most 0.5x Python's time.
// The cases register themselves beside the outgoing ones and print their own summary lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/support/BenchSupport.h"
#include "exchange/import/MimeMessage.h"
#include "platform/File.h"
#include "platform/Subprocess.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::Seconds;
using bench::Verdict;

constexpr int kAttachments = 5;
constexpr size_t kAttachmentBytes = 4u << 20;
constexpr size_t kTinyAttachmentBytes = 64u << 10;
constexpr double kMimeGoalSeconds = 1.0;
constexpr double kMimeGoalRatio = 0.5;

size_t AttachmentBytes() { return bench::Tiny() ? kTinyAttachmentBytes : kAttachmentBytes; }

std::string Base64Lines(size_t bytes, int seed) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes * 4 / 3 + bytes / 38);
    uint32_t state = 2463534242u + uint32_t(seed);
    size_t column = 0;
    for (size_t i = 0; i < bytes; i += 3) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        for (int k = 0; k < 4; ++k) out += kAlphabet[(state >> (6 * k)) & 63];
        column += 4;
        if (column == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    return out + "\r\n";
}

// The message file; its path.
std::string MakeMessage(const std::string& folder) {
    std::string text =
        "From: Ann Lee <ann@bench.example>\r\nSubject: Five screenshots\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"=_bench_boundary\"\r\n\r\n"
        "--=_bench_boundary\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
    for (int line = 0; line < 50; ++line) text += "The list loses its sort order after a refresh, line " + std::to_string(line) + ".\r\n";
    for (int n = 1; n <= kAttachments; ++n) {
        text += "--=_bench_boundary\r\nContent-Type: application/octet-stream; name=\"shot" + std::to_string(n) +
                ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        text += Base64Lines(AttachmentBytes(), n);
    }
    text += "--=_bench_boundary--\r\n";
    const std::string path = folder + "/knbench-mime.eml";
    platform::File file = platform::File::Open(path, platform::OpenMode::CreateOrReplace);
    file.WriteAt(0, text.data(), text.size());
    return path;
}

double PythonEmail(const std::string& message, const std::string& folder) {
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
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    const auto line = python.ReadLine(deadline);
    python.Wait(deadline);
    for (int n = 1; n <= kAttachments + 1; ++n) {
        try {
            platform::RemoveFile(folder + "/knbench-py-" + std::to_string(n));
        } catch (const platform::FileException&) {
        }
    }
    return line ? std::stod(*line) : -1;
}

void BM_MimeParseAndExtract(benchmark::State& state) {
    const std::string folder = bench::BenchDir();
    for (auto _ : state) {
        const std::string message = MakeMessage(folder);
        const uint64_t size = platform::File::Open(message, platform::OpenMode::ReadOnly).Size();
        const auto start = Clock::now();
        CMimeMessage mime;
        if (mime.OpenInput(message) != 0 || mime.Parse() != 0) return Fail(state, "the message did not parse");
        const int count = mime.GetPartCount();
        for (int i = 0; i < count; ++i) {
            if (mime.ExtractPart(i, folder + "/knbench-part-" + std::to_string(i)) != 0) {
                return Fail(state, "part " + std::to_string(i) + " was not extracted");
            }
        }
        mime.CloseInput();
        const double seconds = Seconds(start);
        if (count != kAttachments + 1) return Fail(state, std::to_string(count) + " parts");
        for (int i = 0; i < count; ++i) platform::RemoveFile(folder + "/knbench-part-" + std::to_string(i));
        const double python = PythonEmail(message, folder);
        platform::RemoveFile(message);
        if (python < 0) return Fail(state, "Python's email package did not run");
        state.SetIterationTime(seconds);
        state.counters["python_ms"] = python * 1e3;
        const double ratio = seconds / python;
        std::printf("\n  MIME   %.1f MB, %d parts: %.3f s, Python email %.3f s, ratio %.2f\n", double(size) / 1e6,
                    count, seconds, python, ratio);
        std::printf("         goals: < %.1f s  %s;  ratio <= %.1f  %s\n", kMimeGoalSeconds,
                    Verdict(seconds < kMimeGoalSeconds), kMimeGoalRatio, Verdict(ratio <= kMimeGoalRatio));
    }
}

[[maybe_unused]] const auto* registered =
    bench::Once(benchmark::RegisterBenchmark("BM_MimeParseAndExtract", BM_MimeParseAndExtract));

}  // namespace
