// A moment in time as the application side passes it around: microseconds
// since 1970-01-01 00:00:00 UTC, independent of any time zone.
#pragma once

#include <cstdint>

namespace lexiscope::platform {

struct Date {
    int64_t microseconds = 0;

    static constexpr Date FromSeconds(int64_t seconds) { return Date{seconds * 1000000}; }
    constexpr double SecondsSince1970() const { return double(microseconds) / 1e6; }
    friend constexpr bool operator==(const Date&, const Date&) = default;
    friend constexpr auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace lexiscope::platform
