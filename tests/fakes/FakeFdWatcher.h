// A watcher factory without an event loop: a test fires the watchers by hand, or lets the factory
// poll the armed descriptors and fire the readable ones, as the GUI loop would. It is the process's
// factory for its lifetime and restores the one before when it goes.
//
//   fakes::FakeFdWatcherFactory watchers;
//   ... code under test creates a watcher of fd ...
//   write(peer, "x", 1);
//   EXPECT_EQ(watchers.DispatchReady(1000), 1);   // waits up to 1 s for a readable descriptor
//   ASSERT_TRUE(watchers.RunUntil([&] { return done; }, 2000));
//
// Firing copies the call-back first, so a call-back may destroy its own watcher. Watchers may
// outlive the factory; they are then never fired.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/FdWatcher.h"

namespace fakes {

class FakeFdWatcherFactory : public platform::IFdWatcherFactory {
public:
    FakeFdWatcherFactory() : previous_(platform::CurrentFdWatcherFactory()) {
        platform::SetFdWatcherFactory(this);
    }
    ~FakeFdWatcherFactory() override { platform::SetFdWatcherFactory(previous_); }

    FakeFdWatcherFactory(const FakeFdWatcherFactory&) = delete;
    FakeFdWatcherFactory& operator=(const FakeFdWatcherFactory&) = delete;

    std::unique_ptr<platform::FdWatcher> CreateWatcher(int fd,
                                                       std::function<void()> onReadable) override {
        const int id = state_->nextId++;
        state_->entries[id] = Entry{fd, true, std::move(onReadable)};
        ++created_;
        return std::make_unique<Watcher>(state_, id);
    }

    // Watchers made so far, and those alive now.
    int CreatedCount() const { return created_; }
    size_t LiveCount() const { return state_->entries.size(); }
    // Whether a live watcher of fd exists, and whether one is armed.
    bool IsWatched(int fd) const { return Find(fd, false) != 0; }
    bool IsArmed(int fd) const { return Find(fd, true) != 0; }

    // Calls back the armed watchers of fd, readable or not; answers how many were called.
    int Fire(int fd) {
        int fired = 0;
        for (int id : IdsOf([fd](const Entry& entry) { return entry.fd == fd; })) {
            fired += FireOne(id) ? 1 : 0;
        }
        return fired;
    }

    // Waits up to timeoutMs for an armed descriptor to become readable, then calls back every
    // armed watcher whose descriptor is readable (a hang-up counts, as it does for the GUI loop).
    // Answers how many were called; 0 when the time ran out or nothing is armed.
    int DispatchReady(int timeoutMs) {
        const std::vector<int> ids = IdsOf([](const Entry& entry) { return entry.armed; });
        if (ids.empty()) return 0;
        std::vector<pollfd> fds;
        for (int id : ids) fds.push_back({state_->entries.at(id).fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return 0;
        int fired = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                fired += FireOne(ids[i]) ? 1 : 0;
            }
        }
        return fired;
    }

    // Dispatches until done() holds or timeoutMs have passed; answers done().
    bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return done();
            DispatchReady(static_cast<int>(std::min<long long>(left.count(), 50)));
        }
        return true;
    }

private:
    struct Entry {
        int fd = -1;
        bool armed = true;
        std::function<void()> callback;
    };
    struct State {
        std::map<int, Entry> entries;
        int nextId = 1;
    };

    class Watcher : public platform::FdWatcher {
    public:
        Watcher(std::shared_ptr<State> state, int id) : state_(std::move(state)), id_(id) {}
        ~Watcher() override { state_->entries.erase(id_); }

        int Fd() const override { return state_->entries.at(id_).fd; }
        bool IsArmed() const override { return state_->entries.at(id_).armed; }
        void Disarm() override { state_->entries.at(id_).armed = false; }
        void Rearm() override { state_->entries.at(id_).armed = true; }

    private:
        std::shared_ptr<State> state_;
        int id_;
    };

    template <typename Pred>
    std::vector<int> IdsOf(Pred pred) const {
        std::vector<int> ids;
        for (const auto& [id, entry] : state_->entries) {
            if (pred(entry)) ids.push_back(id);
        }
        return ids;
    }

    int Find(int fd, bool armedOnly) const {
        for (const auto& [id, entry] : state_->entries) {
            if (entry.fd == fd && (!armedOnly || entry.armed)) return id;
        }
        return 0;
    }

    // A watcher that left or was disarmed by an earlier call-back of the same round is skipped.
    bool FireOne(int id) {
        auto found = state_->entries.find(id);
        if (found == state_->entries.end() || !found->second.armed) return false;
        std::function<void()> callback = found->second.callback;
        if (callback) callback();
        return true;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    platform::IFdWatcherFactory* previous_;
    int created_ = 0;
};

}  // namespace fakes
