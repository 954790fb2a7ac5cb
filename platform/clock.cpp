// The machine clock and GLib time zones.
#include "platform/clock.h"

#include <glib.h>

namespace lexiscope::platform {
namespace {

class MachineClock : public Clock {
public:
    // Wall time in microseconds since the Unix epoch; it can jump when the system clock is set.
    Date Now() const override { return Date{g_get_real_time()}; }
    // Has no fixed starting point, so only differences between two readings mean anything.
    int64_t MonotonicMicroseconds() const override { return g_get_monotonic_time(); }
};

}  // namespace

// Built on first use and shared by all callers, who get a reference and must not delete it.
Clock& SystemClock() {
    static MachineClock clock;
    return clock;
}

TimeZone TimeZone::Local() { return TimeZone(g_time_zone_new_local()); }

TimeZone TimeZone::Utc() { return TimeZone(g_time_zone_new_utc()); }

std::optional<TimeZone> TimeZone::FromIdentifier(const std::string& identifier) {
    GTimeZone* zone = g_time_zone_new_identifier(identifier.c_str());
    if (!zone) return std::nullopt;
    return TimeZone(zone);
}

// Copies share one GTimeZone by reference count, which works because GLib's zones are immutable.
TimeZone::TimeZone(const TimeZone& other) : zone_(g_time_zone_ref(other.zone_)) {}

TimeZone& TimeZone::operator=(const TimeZone& other) {
    if (this != &other) {
        GTimeZone* old = zone_;
        // The new reference is taken before the old one is dropped, so a zone shared by both sides
        // cannot be freed in between.
        zone_ = g_time_zone_ref(other.zone_);
        g_time_zone_unref(old);
    }
    return *this;
}

TimeZone::~TimeZone() { g_time_zone_unref(zone_); }

}  // namespace lexiscope::platform
