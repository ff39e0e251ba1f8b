/*
 * Plays the server end of TCP connections on one background thread, so connections are served one
 * after another. The test thread appends scripts; Run accepts a connection and hands it to Serve,
 * which takes the script of the same index and walks its steps, storing received bytes and
 * failures. Scripts, records and failures are shared between the two threads under mutex_. Finish
 * wakes the thread through a pipe, joins it and only then puts the report together.
 */
#include "support/ScriptedTcpPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Bytes of context shown on each side of the first difference.
constexpr size_t kDiffContext = 16;

std::string ErrorText(int error) {
    if (error == platform::kTcpPeerClosed) return "the client closed the connection";
    if (error == ETIMEDOUT) return "the client sent nothing within the wait limit";
    return std::string("error ") + std::strerror(error);
}

// The bytes of one side around the difference at `at`, the differing byte bracketed.
std::string DiffLine(std::span<const uint8_t> bytes, size_t from, size_t at) {
    // With a difference at byte 20, from is 4 and to is at most 37: sixteen bytes before it, the
    // byte itself and sixteen after.
    std::string line = "@" + std::to_string(from) + ":";
    const size_t to = std::min(bytes.size(), at + kDiffContext + 1);
    for (size_t i = from; i < to; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, i == at ? " [%02X]" : " %02X", bytes[i]);
        line += hex;
    }
    // This side ran out before the difference, so no byte was bracketed and the end is marked
    // instead.
    if (at >= bytes.size()) line += " [end]";
    if (to < bytes.size()) line += " ...";
    return line;
}

}  // namespace

std::string HexBytes(std::span<const uint8_t> bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += hex;
    }
    return text;
}

// Both sides are printed from the same offset so that their columns can be compared. If one side
// is only the start of the other, the difference lies where the shorter ends: expected 01 02 03
// and got 01 02 differ at byte 2, and the second line shows [end].
std::string HexDiff(std::span<const uint8_t> expected, std::span<const uint8_t> got) {
    const size_t common = std::min(expected.size(), got.size());
    size_t at = 0;
    while (at < common && expected[at] == got[at]) ++at;
    if (at == common && expected.size() == got.size()) return {};
    // The comparison comes first because the subtraction is unsigned: a difference at byte 5 would
    // wrap round to a huge offset.
    const size_t from = at > kDiffContext ? at - kDiffContext : 0;
    return "expected " + std::to_string(expected.size()) + " bytes, got " +
           std::to_string(got.size()) + ", first difference at byte " + std::to_string(at) +
           "\n  expected " + DiffLine(expected, from, at) + "\n  got      " +
           DiffLine(got, from, at);
}

// ---- Script

ScriptedTcpPeer::Script& ScriptedTcpPeer::Script::Expect(Bytes bytes) {
    steps_.push_back({Kind::Expect, std::move(bytes)});
    return *this;
}

ScriptedTcpPeer::Script& ScriptedTcpPeer::Script::Expect(std::string_view text) {
    return Expect(Bytes(text.begin(), text.end()));
}

ScriptedTcpPeer::Script& ScriptedTcpPeer::Script::Capture(size_t count) {
    steps_.push_back({Kind::Capture, {}, count});
    return *this;
}

ScriptedTcpPeer::Script& ScriptedTcpPeer::Script::Send(Bytes bytes) {
    steps_.push_back({Kind::Send, std::move(bytes)});
    return *this;
}

ScriptedTcpPeer::Script& ScriptedTcpPeer::Script::Send(std::string_view text) {
    return Send(Bytes(text.begin(), text.end()));
}

ScriptedTcpPeer::Script& ScriptedTcpPeer::Script::SendInPieces(Bytes bytes, size_t pieceSize) {
    // A count of 0 tells Serve to send everything in one write, so a piece size of 0 is raised to
    // 1.
    steps_.push_back({Kind::Send, std::move(bytes), std::max<size_t>(pieceSize, 1)});
    return *this;
}

ScriptedTcpPeer::Script& ScriptedTcpPeer::Script::Close() {
    steps_.push_back({Kind::Close, {}});
    return *this;
}

ScriptedTcpPeer::Script& ScriptedTcpPeer::Script::Silence() {
    steps_.push_back({Kind::Silence, {}});
    return *this;
}

// ---- ScriptedTcpPeer

ScriptedTcpPeer::ScriptedTcpPeer(std::chrono::milliseconds waitLimit) : waitLimit_(waitLimit) {
    int wake[2];
    if (listener_.Create(0) != 0 || listener_.Listen(16) != 0 ||
        pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ADD_FAILURE() << "the scripted peer cannot listen";
        return;
    }
    port_ = listener_.Port();
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // Started last, because Run uses the listener and the wake pipe at once. When the set-up above
    // fails there is no thread, and Finish skips the join.
    thread_ = std::thread([this] { Run(); });
}

ScriptedTcpPeer::~ScriptedTcpPeer() {
    // Read before Finish, which sets reported_ itself; afterwards it would look as if the test had
    // already seen the failures.
    const bool asked = [&] {
        std::lock_guard lock(mutex_);
        return reported_;
    }();
    const std::string report = Finish();
    if (!asked && !report.empty()) ADD_FAILURE() << "scripted peer on port " << port_ << ":\n" << report;
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
}

ScriptedTcpPeer::Script& ScriptedTcpPeer::NextConnection() {
    std::lock_guard lock(mutex_);
    // A deque keeps references to its elements valid when more are appended, so a test may hold
    // one script while it adds the next. The steps are added through the reference without the
    // lock, hence before the client connects.
    return scripts_.emplace_back();
}

size_t ScriptedTcpPeer::Connections() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

ScriptedTcpPeer::Bytes ScriptedTcpPeer::Received(size_t index) const {
    std::lock_guard lock(mutex_);
    return index < records_.size() ? records_[index].received : Bytes{};
}

std::string ScriptedTcpPeer::Finish() {
    {
        // The lock ends with this block: the thread takes mutex_ while serving, so joining it with
        // the lock held would deadlock.
        std::lock_guard lock(mutex_);
        if (finished_) {
            reported_ = true;
            return report_;
        }
        finished_ = true;
    }
    if (thread_.joinable()) {
        // Nothing reads this byte, so the pipe stays readable and Run notices it even if it is
        // busy serving when the byte is written.
        const char wake = 1;
        (void)!write(wakeWrite_, &wake, 1);
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    // Each connection taken has added one record, so scripts from that index on were never played:
    // three scripts and one record report connections 2 and 3.
    for (size_t i = records_.size(); i < scripts_.size(); ++i) {
        failures_.push_back("connection " + std::to_string(i + 1) + ": scripted, never made");
    }
    for (const std::string& failure : failures_) report_ += failure + "\n";
    reported_ = true;
    return report_;
}

// Takes mutex_ itself, so it must not be called with the lock held. Indexes are 0-based here and
// printed from 1.
void ScriptedTcpPeer::Fail(size_t connection, size_t step, const std::string& text) {
    std::lock_guard lock(mutex_);
    failures_.push_back("connection " + std::to_string(connection + 1) + ", step " +
                        std::to_string(step + 1) + ": " + text);
}

void ScriptedTcpPeer::Run() {
    for (;;) {
        pollfd polled[2] = {{listener_.Fd(), POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(polled, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (polled[0].revents != 0) {
            platform::TcpConnection connection = listener_.Accept();
            // Served on this thread: a further client waits in the listen queue until this script
            // is over.
            if (connection.IsOpen()) Serve(std::move(connection));
        }
        if (polled[1].revents != 0) {
            // Finishing: the connections already made are still served, then the peer stops.
            for (;;) {
                // An unopened connection means that the queue is empty, which is what ends the
                // thread.
                platform::TcpConnection connection = listener_.Accept();
                if (!connection.IsOpen()) return;
                Serve(std::move(connection));
            }
        }
    }
}

// TCP keeps no message boundaries, so it reads until count bytes are there, and never asks for
// more than are missing, which leaves the bytes of the next step in the socket. On failure got
// keeps what did arrive, for the caller's report.
bool ScriptedTcpPeer::ReadBytes(platform::TcpConnection& connection, size_t count, Bytes& got,
                                std::string& why) {
    got.clear();
    uint8_t buffer[4096];
    while (got.size() < count) {
        const std::ptrdiff_t n =
            connection.ReceiveSome(buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) {
            why = ErrorText(connection.LastError());
            return false;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    return true;
}

void ScriptedTcpPeer::Serve(platform::TcpConnection connection) {
    size_t index;
    Script script;
    {
        std::lock_guard lock(mutex_);
        index = records_.size();
        // Recorded even when there is no script for it, so that Connections counts it and later
        // indexes still match the order of arrival.
        records_.emplace_back();
        if (index >= scripts_.size()) {
            failures_.push_back("connection " + std::to_string(index + 1) + ": not scripted");
            return;
        }
        // A copy, so the steps can run without holding the lock through the network waits.
        script = scripts_[index];
    }
    connection.SetWaitTimeout(waitLimit_);
    const auto keep = [&](const Bytes& bytes) {
        std::lock_guard lock(mutex_);
        Bytes& received = records_[index].received;
        received.insert(received.end(), bytes.begin(), bytes.end());
    };

    for (size_t s = 0; s < script.steps_.size(); ++s) {
        const Script::Step& step = script.steps_[s];
        switch (step.kind) {
            case Script::Kind::Expect:
            case Script::Kind::Capture: {
                const size_t count = step.kind == Script::Kind::Expect ? step.bytes.size() : step.count;
                Bytes got;
                std::string why;
                const bool complete = ReadBytes(connection, count, got, why);
                // Stored before any check, so Received also shows the bytes of a step that failed.
                keep(got);
                // A short read always differs from the expected bytes, so Expect ends here and the
                // incomplete case below is left to Capture. If 5 bytes are expected and the client
                // closes after 3 right ones, the text gives the close and then a difference at
                // byte 3.
                if (step.kind == Script::Kind::Expect && !HexDiff(step.bytes, got).empty()) {
                    Fail(index, s, (complete ? "" : why + "; ") + HexDiff(step.bytes, got));
                    return;
                }
                if (!complete) {
                    Fail(index, s, "captured " + std::to_string(got.size()) + " of " +
                                       std::to_string(count) + " bytes, then " + why + ": " +
                                       HexBytes(got));
                    return;
                }
                break;
            }
            case Script::Kind::Send: {
                // Seven bytes in pieces of 3 go out as 3, 3 and 1. With no bytes the piece is 0
                // too, but the loop is then not entered.
                const size_t piece = step.count == 0 ? step.bytes.size() : step.count;
                for (size_t at = 0; at < step.bytes.size(); at += piece) {
                    const size_t n = std::min(piece, step.bytes.size() - at);
                    if (!connection.Send(step.bytes.data() + at, n)) {
                        Fail(index, s, "sending byte " + std::to_string(at) + " of " +
                                           std::to_string(step.bytes.size()) + " failed: " +
                                           ErrorText(connection.LastError()));
                        return;
                    }
                }
                break;
            }
            case Script::Kind::Close:
                return;
            case Script::Kind::Silence: {
                Bytes got;
                uint8_t buffer[4096];
                std::ptrdiff_t n;
                // Goes on reading after unwanted bytes, so the report holds all of them and the
                // client's close is still awaited.
                while ((n = connection.ReceiveSome(buffer, sizeof buffer)) > 0) {
                    got.insert(got.end(), buffer, buffer + n);
                }
                keep(got);
                if (!got.empty()) Fail(index, s, "bytes beyond the script: " + HexBytes(got));
                // A reset is also a way for the client to give up, so it passes; other errors,
                // such as a timeout, fail the step.
                if (n < 0 && connection.LastError() != ECONNRESET) {
                    Fail(index, s, "silent, and the client never gave up: " +
                                       ErrorText(connection.LastError()));
                }
                return;
            }
        }
    }

    // The script has run out: whatever has come beyond it is more than the client should send.
    connection.SetWaitTimeout(std::chrono::milliseconds(0));
    Bytes extra;
    uint8_t buffer[4096];
    std::ptrdiff_t n;
    while ((n = connection.ReceiveSome(buffer, sizeof buffer)) > 0) extra.insert(extra.end(), buffer, buffer + n);
    keep(extra);
    // The step index is one past the last, so surplus bytes after a script of three steps are
    // reported as step 4.
    if (!extra.empty()) Fail(index, script.steps_.size(), "bytes beyond the script: " + HexBytes(extra));
}
