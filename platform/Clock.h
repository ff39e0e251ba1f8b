// Time as the system uses it: the wall clock in the machine's local time zone, and a tick counter
// of 1/60 second that only grows. Code that waits takes a Clock so that tests can run the waits on
// a ManualClock, whose sleeps advance its own time and take none.
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

// Calendar fields of a moment in local time. month 1..12, day 1..31, weekday 1 = Sunday .. 7.
struct LocalTimeFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;
};

class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t UnixNow() const = 0;
    // Ticks of 1/60 second since an arbitrary start; 64 bits, never wraps.
    virtual uint64_t Ticks() const = 0;
    virtual void SleepMilliseconds(uint32_t milliseconds) = 0;

    // Sleeps at least the given ticks: the milliseconds are rounded up, so that Ticks() has moved
    // on by the full count afterwards (a tick is not a whole number of milliseconds).
    void SleepTicks(uint64_t ticks) { SleepMilliseconds(TicksToMilliseconds(ticks)); }

    // The milliseconds of a tick count, rounded up; saturates at the largest sleep.
    static uint32_t TicksToMilliseconds(uint64_t ticks) {
        constexpr uint64_t kMaxTicks = (uint64_t{UINT32_MAX} * 60) / 1000;
        if (ticks >= kMaxTicks) return UINT32_MAX;
        return static_cast<uint32_t>((ticks * 1000 + 59) / 60);
    }
};

// The machine's clocks: CLOCK_REALTIME and CLOCK_MONOTONIC.
Clock& SystemClock();

// The local calendar fields of a Unix time in the system time zone (TZ and /etc/localtime, as the
// C library sees them). False when the time cannot be represented.
bool LocalTimeOf(int64_t unixSeconds, LocalTimeFields& out);

// A clock for tests: time stands still until a sleep or Advance moves it; ShiftWallClock moves
// the wall clock alone. Thread-safe.
class ManualClock : public Clock {
public:
    explicit ManualClock(int64_t unixStart = 1'000'000'000) : unixStartMs_(unixStart * 1000) {}

    int64_t UnixNow() const override;
    uint64_t Ticks() const override;
    void SleepMilliseconds(uint32_t milliseconds) override { AdvanceMilliseconds(milliseconds); }

    void AdvanceMilliseconds(uint64_t milliseconds);
    void AdvanceTicks(uint64_t ticks) { AdvanceMilliseconds((ticks * 1000 + 59) / 60); }
    uint64_t ElapsedMilliseconds() const;
    // Sets the wall clock forward (or back, for a negative count) by that many seconds, as a
    // change of the system time would: UnixNow() moves, Ticks() and the elapsed time do not.
    void ShiftWallClock(int64_t seconds);

private:
    mutable std::mutex mutex_;
    int64_t unixStartMs_;
    uint64_t elapsedMs_ = 0;
};

}  // namespace platform
