// Dates as text with Unicode date-field patterns ("yy/MM/dd HH:mm:ss:SSS",
// "yyyyMMdd_HHmmss") in the fixed en-US conventions, whatever the machine's
// locale: English month and weekday names, AM/PM, Gregorian calendar.
//
//   FormatDate   a date as text in a time zone
//   ParseDate    the date a text names in a time zone
//
// Pattern letters: G era; y year (yy: two digits, otherwise at least the
// count of digits); M and L month (1-2 digits, MMM "Jan", MMMM "January",
// MMMMM "J"); d day of month; D day of year; E weekday (1-3 "Mon", 4
// "Monday", 5 "M"); a "AM"/"PM"; H 0-23; k 1-24; K 0-11; h 1-12; m minute;
// s second; S fraction of a second (count digits, truncated); Z offset
// "+0100" (ZZZZZ "+01:00"); z the zone's abbreviation. Text in single quotes
// is literal ('' is a quote); any other character is copied.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/date.h"

namespace lexiscope::platform {

// `date` shown in `zone` with `pattern`.
std::string FormatDate(Date date, std::string_view pattern, const TimeZone& zone);

// The date that `text` names when read with `pattern` in `zone`: every field
// of the pattern must be present, literals must match, and the whole text
// must be used. Fields the pattern lacks take 1970-01-01 00:00:00 values.
// Two-digit years (yy) fall in the century window ending 20 years after
// `now`'s year. nullopt when the text does not parse or names no valid date.
std::optional<Date> ParseDate(std::string_view text, std::string_view pattern, const TimeZone& zone,
                              Date now);

}  // namespace lexiscope::platform
