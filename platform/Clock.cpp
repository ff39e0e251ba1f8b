#include "platform/Clock.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

namespace {

class PosixClock : public Clock {
public:
    int64_t UnixNow() const override {
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<int64_t>(now.tv_sec);
    }

    // Seconds and nanoseconds are scaled apart so that the product cannot overflow 64 bits for
    // any uptime a machine reaches.
    uint64_t Ticks() const override {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint64_t>(now.tv_sec) * 60 +
               static_cast<uint64_t>(now.tv_nsec) * 60 / 1'000'000'000;
    }

    void SleepMilliseconds(uint32_t milliseconds) override {
        timespec wait {static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1'000'000};
        timespec left {};
        // A signal cuts the sleep short; sleep on for what is left of it.
        while (nanosleep(&wait, &left) != 0 && errno == EINTR) wait = left;
    }
};

// localtime_r reads the zone once per process unless asked again; tzset picks up a TZ that was
// changed since. tzset looks at the zone's file again on each call, which costs a file status
// per call (a save asks the time more than once), so it is called only when TZ changed.
void FollowZoneVariable() {
    static std::mutex mutex;
    static bool followed = false;
    static std::optional<std::string> last;
    const char* zone = std::getenv("TZ");
    std::lock_guard<std::mutex> lock(mutex);
    const bool same = zone != nullptr ? last.has_value() && *last == zone : !last.has_value();
    if (followed && same) return;
    tzset();
    followed = true;
    last = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
}

}  // namespace

Clock& SystemClock() {
    static PosixClock clock;
    return clock;
}

bool LocalTimeOf(int64_t unixSeconds, LocalTimeFields& out) {
    const time_t time = static_cast<time_t>(unixSeconds);
    if (static_cast<int64_t>(time) != unixSeconds) return false;
    FollowZoneVariable();
    tm fields {};
    if (localtime_r(&time, &fields) == nullptr) return false;
    out.year = fields.tm_year + 1900;
    out.month = fields.tm_mon + 1;
    out.day = fields.tm_mday;
    out.hour = fields.tm_hour;
    out.minute = fields.tm_min;
    out.second = fields.tm_sec;
    out.weekday = fields.tm_wday + 1;
    return true;
}

int64_t ManualClock::UnixNow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t nowMs = unixStartMs_ + static_cast<int64_t>(elapsedMs_);
    // Whole seconds, rounded down also before 1970.
    return nowMs >= 0 ? nowMs / 1000 : -((-nowMs + 999) / 1000);
}

uint64_t ManualClock::Ticks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return elapsedMs_ / 1000 * 60 + elapsedMs_ % 1000 * 60 / 1000;
}

void ManualClock::AdvanceMilliseconds(uint64_t milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    elapsedMs_ += milliseconds;
}

void ManualClock::ShiftWallClock(int64_t seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    unixStartMs_ += seconds * 1000;
}

uint64_t ManualClock::ElapsedMilliseconds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return elapsedMs_;
}

}  // namespace platform
