// ReadFaults: fails reads of the project file as a flaky network share does, through the
// platform's read hook, so that a test can fail any read of an operation and check that the
// operation neither takes it for an absent, default or damaged record nor acts on it.
//
//   size_t reads = CountReads([&] { document.CheckForUpdates(); });   // the control
//   for (size_t k = 0; k < reads; ++k) {
//       ... fresh fixture ...
//       ReadFaults fault = ReadFaults::Once(k);   // the k-th read (from 0) fails, once
//       document.CheckForUpdates();
//       ... check the file and the view ...
//   }
//
// Only reads of paths that contain pathPart count (".knr" unless told: the project file, not
// attachments or templates). One hook per process; the hook goes with the object.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/File.h"

class ReadFaults {
public:
    // Read number failAt (from 0) fails, and no other.
    static ReadFaults Once(size_t failAt, std::string pathPart = ".knr", int error = EIO) {
        return ReadFaults([failAt](size_t n) { return n == failAt; }, std::move(pathPart), error);
    }
    // Every read from number firstFailing on fails: a fault that lasts.
    static ReadFaults From(size_t firstFailing, std::string pathPart = ".knr", int error = EIO) {
        return ReadFaults([firstFailing](size_t n) { return n >= firstFailing; }, std::move(pathPart), error);
    }
    // No read fails; the reads are counted.
    static ReadFaults None(std::string pathPart = ".knr") {
        return ReadFaults([](size_t) { return false; }, std::move(pathPart), EIO);
    }
    // Whatever fails answers: the read's number and what it is.
    static ReadFaults When(std::function<bool(size_t, const platform::ReadHookCall&)> fails,
                           std::string pathPart = ".knr", int error = EIO) {
        ReadFaults faults;
        faults.Install(std::move(fails), std::move(pathPart), error);
        return faults;
    }

    ReadFaults(ReadFaults&& other) noexcept : state_(std::move(other.state_)) {}
    ReadFaults(const ReadFaults&) = delete;
    ReadFaults& operator=(const ReadFaults&) = delete;
    ReadFaults& operator=(ReadFaults&&) = delete;
    ~ReadFaults() {
        if (state_) platform::SetReadHook(nullptr);
    }

    // Reads of matching paths seen so far, and how many of them failed.
    size_t Reads() const { return state_->reads.load(); }
    size_t Failed() const { return state_->failed.load(); }
    // Stops failing (the fault ended); reads go on being counted.
    void Heal() { state_->healed = true; }

private:
    struct State {
        std::atomic<size_t> reads{0};
        std::atomic<size_t> failed{0};
        std::atomic<bool> healed{false};
    };

    ReadFaults() = default;
    ReadFaults(std::function<bool(size_t)> fails, std::string pathPart, int error) {
        Install([fails = std::move(fails)](size_t n, const platform::ReadHookCall&) { return fails(n); },
                std::move(pathPart), error);
    }
    void Install(std::function<bool(size_t, const platform::ReadHookCall&)> fails, std::string pathPart,
                 int error) {
        state_ = std::make_shared<State>();
        platform::SetReadHook([state = state_, fails = std::move(fails), pathPart = std::move(pathPart),
                               error](const platform::ReadHookCall& call) {
            platform::ReadHookDecision decision;
            if (!pathPart.empty() && call.path.find(pathPart) == std::string::npos) return decision;
            const size_t n = state->reads++;
            if (!state->healed && fails(n, call)) {
                ++state->failed;
                decision.action = platform::ReadHookDecision::Fail;
                decision.error = error;
            }
            return decision;
        });
    }

    std::shared_ptr<State> state_;
};

// How many reads of matching paths run makes when none fails: the length of a sweep's table.
inline size_t CountReads(const std::function<void()>& run, const std::string& pathPart = ".knr") {
    ReadFaults counter = ReadFaults::None(pathPart);
    run();
    return counter.Reads();
}
