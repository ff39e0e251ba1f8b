/*
 * Runs the SMTP server script as a child process and talks to it through two channels. Its first
 * output line gives the port; after that everything passes through files in the sink's folder,
 * which are read for envelopes and messages and written to switch refusal on. A port_ of 0 means
 * not running, both after a failed start and after Stop.
 */
#include "support/SmtpSink.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/File.h"

SmtpSink::SmtpSink(bool discard) {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(KORRIN_SOURCE_DIR) + "/scripts/smtp-sink"};
    if (discard) argv.push_back("--discard");
    argv.push_back(folder_.Path());
    platform::SubprocessOptions options;
    options.pipeOutput = true;
    if (int error = process_.Start(argv, options)) {
        why_ = "scripts/smtp-sink did not start: error " + std::to_string(error);
        return;
    }
    const std::optional<std::string> line =
        process_.ReadLine(platform::Subprocess::Clock::now() + std::chrono::seconds(10));
    // Tests for the prefix only; for "ready 2525" the substr(6) below leaves "2525".
    if (!line || line->rfind("ready ", 0) != 0) {
        why_ = "scripts/smtp-sink said \"" + line.value_or("") + "\" instead of \"ready <port>\"";
        // The process did start but is of no use without a port, so it is ended here.
        process_.Terminate(std::chrono::seconds(2));
        return;
    }
    port_ = static_cast<uint16_t>(std::stoi(line->substr(6)));
}

SmtpSink::~SmtpSink() { Stop(); }

void SmtpSink::Stop() {
    if (process_.IsStarted()) process_.Terminate(std::chrono::seconds(5));
    port_ = 0;
}

std::vector<std::string> SmtpSink::Envelopes() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_.File("envelopes.jsonl"));
    // A file that does not exist yet yields no lines, so the list is simply empty before the first
    // message.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The count is the total since the sink started, not since this call: after one earlier message,
// waiting for the next takes a count of 2. The files are looked at before the clock, so even a
// zero timeout checks once.
bool SmtpSink::WaitForMessages(size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The sink writes the envelope line after the message: looking at the line is enough. A
    // bounded poll; there is no notice to wait on from another process's files.
    while (Envelopes().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string SmtpSink::MessageText(size_t n) const {
    const std::string path = folder_.File(std::to_string(n) + ".eml");
    if (!platform::FileExists(path)) return {};
    return ReadWholeFile(path);
}

void SmtpSink::RefuseData(bool refuse) {
    // The existence of this file is the switch, so turning refusal off removes it, and does
    // nothing when it is absent.
    const std::string path = folder_.File("refuse-data");
    if (refuse) {
        std::ofstream(path) << "refuse\n";
    } else if (platform::FileExists(path)) {
        platform::RemoveFile(path);
    }
}

namespace {

// Owns the process's sink; GoogleTest deletes it after the last test.
class SmtpSinkEnvironment : public testing::Environment {
public:
    SmtpSink& Sink() {
        if (!sink_) sink_ = std::make_unique<SmtpSink>();
        return *sink_;
    }
    void TearDown() override { sink_.reset(); }

private:
    std::unique_ptr<SmtpSink> sink_;
};

}  // namespace

SmtpSink& SharedSmtpSink() {
    // The static makes the registration happen once. GoogleTest owns the environment from then on,
    // so it must not be deleted here.
    static SmtpSinkEnvironment* environment = static_cast<SmtpSinkEnvironment*>(
        testing::AddGlobalTestEnvironment(new SmtpSinkEnvironment));
    return environment->Sink();
}
