// The clock and time zones: the wall-clock time the logger stamps and file
// names carry, a monotonic time for intervals, and the zone dates are shown in.
//
//   Clock           interface: Now() and MonotonicMicroseconds()
//   SystemClock()   the machine's clock
//   FakeClock       a clock the test sets and advances
//   TimeZone        a time zone (local, UTC or by identifier), over GLib's GTimeZone
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/date.h"

typedef struct _GTimeZone GTimeZone;

namespace lexiscope::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // The current wall-clock time.
    virtual Date Now() const = 0;
    // Microseconds from an arbitrary start, never going backwards.
    virtual int64_t MonotonicMicroseconds() const = 0;
};

// The machine's clock, shared by the whole process.
Clock& SystemClock();

// A clock that only moves when told: Now() starts at `start`, the monotonic
// time at 0, and Advance moves both. Safe to read from any thread.
class FakeClock : public Clock {
public:
    explicit FakeClock(Date start = Date{}) : now_(start.microseconds) {}
    Date Now() const override { return Date{now_.load()}; }
    int64_t MonotonicMicroseconds() const override { return monotonic_.load(); }
    void Set(Date now) { now_ = now.microseconds; }
    void Advance(int64_t microseconds) {
        now_ += microseconds;
        monotonic_ += microseconds;
    }

private:
    std::atomic<int64_t> now_;
    std::atomic<int64_t> monotonic_{0};
};

// A time zone. Copies share one GLib zone.
class TimeZone {
public:
    static TimeZone Local();
    static TimeZone Utc();
    // A zone by its tz database identifier ("Europe/Paris") or an offset
    // ("+08:00"); nullopt when GLib does not know it.
    static std::optional<TimeZone> FromIdentifier(const std::string& identifier);

    TimeZone(const TimeZone& other);
    TimeZone& operator=(const TimeZone& other);
    ~TimeZone();

    GTimeZone* get() const { return zone_; }

private:
    explicit TimeZone(GTimeZone* zone) : zone_(zone) {}
    GTimeZone* zone_;
};

}  // namespace lexiscope::platform
