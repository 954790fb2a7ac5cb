// Pattern-driven date formatting and parsing in the en-US conventions, with
// GLib's GDateTime for calendar and time-zone arithmetic.
#include "platform/date_format.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace lexiscope::platform {
namespace {

// Turns dates into text and text into dates by walking the same list of pattern pieces.
// SplitPattern cuts the pattern into Fields; FormatDate appends the text of each one, taken from a
// GDateTime moved into the zone, while ParseDate moves one position through the text and gathers
// plain numbers, which it checks and combines only after the last field. Fractions of a second
// stay outside GLib in both directions, as integer microseconds beside whole seconds.
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};  // GLib: 1 = Monday

// Drops the reference when a DateTimePtr goes out of scope, so the early returns below need no
// cleanup.
struct DateTimeFree {
    void operator()(GDateTime* d) const { g_date_time_unref(d); }
};
using DateTimePtr = std::unique_ptr<GDateTime, DateTimeFree>;

// One pattern piece: a run of one letter, or literal text.
struct Field {
    char letter = 0;  // 0: literal
    int count = 0;
    std::string literal;
};

// "yyyy-MM" becomes {y,4}, the literal "-" and {M,2}. An empty pattern gives no fields, so
// formatting yields an empty string and parsing accepts only empty text.
std::vector<Field> SplitPattern(std::string_view pattern) {
    std::vector<Field> fields;
    // Neighbouring literal pieces merge into one Field; a letter run in between starts a new one.
    auto addLiteral = [&](std::string_view s) {
        if (fields.empty() || fields.back().letter != 0) fields.push_back(Field{});
        fields.back().literal += s;
    };
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            // A doubled quote has to be tested before an opening quote, or '' would be read as
            // empty quoted text and vanish.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                addLiteral("'");
                i += 2;
                continue;
            }
            size_t j = i + 1;
            std::string text;
            while (j < pattern.size()) {
                if (pattern[j] == '\'') {
                    // Inside quotes a doubled quote adds one quote and goes on, so 'o''clock'
                    // gives o'clock; a single one ends the text.
                    if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
                        text += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += pattern[j++];
            }
            addLiteral(text);
            // Without a closing quote j is already the pattern's size and i lands one past it,
            // which the loop's < test still ends on.
            i = j + 1;
            continue;
        }
        // Only ASCII letters form fields. The bytes of a multi-byte character fall through one at
        // a time and are joined again in the literal.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            size_t j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            fields.push_back(Field{c, int(j - i), {}});
            i = j;
            continue;
        }
        addLiteral(pattern.substr(i, 1));
        ++i;
    }
    return fields;
}

// The width counts digits and not the sign: -5 at width 3 gives "-005". It is a minimum, so 2024
// at width 1 stays "2024".
std::string Padded(int64_t value, int width) {
    char buf[32];
    if (value < 0) {
        std::snprintf(buf, sizeof buf, "-%0*lld", width, static_cast<long long>(-value));
    } else {
        std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(value));
    }
    return buf;
}

// The sign is taken before dividing, since -1800 / 3600 is 0 and would lose it: -1800 gives
// "-0030". Seconds beyond whole minutes are dropped.
std::string Offset(int64_t offsetSeconds, bool colon) {
    const char sign = offsetSeconds < 0 ? '-' : '+';
    const int64_t a = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    char buf[16];
    std::snprintf(buf, sizeof buf, colon ? "%c%02d:%02d" : "%c%02d%02d", sign, int(a / 3600), int(a / 60 % 60));
    return buf;
}

// C++ division rounds toward zero, so one is subtracted when there is a remainder and the signs
// differ: -1500000 by 1000000 gives -2, not -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::string FormatDate(Date date, std::string_view pattern, const TimeZone& zone) {
    const int64_t seconds = FloorDiv(date.microseconds, 1000000);
    // Floored seconds keep this within 0 to 999999 before 1970 too: -1500000 splits into -2
    // seconds and 500000 microseconds.
    const int64_t micros = date.microseconds - seconds * 1000000;
    DateTimePtr utc(g_date_time_new_from_unix_utc(seconds));
    // GDateTime covers years 1 to 9999; a date outside them gives an empty string.
    if (!utc) return std::string();
    DateTimePtr t(g_date_time_to_timezone(utc.get(), zone.get()));
    if (!t) return std::string();
    const int year = g_date_time_get_year(t.get());
    const int month = g_date_time_get_month(t.get());
    const int hour = g_date_time_get_hour(t.get());
    std::string out;
    for (const Field& f : SplitPattern(pattern)) {
        const int n = f.count;
        switch (f.letter) {
            case 0: out += f.literal; break;
            // The era is constant because GDateTime has no years before 1.
            case 'G': out += n == 4 ? "Anno Domini" : n == 5 ? "A" : "AD"; break;
            case 'y': out += n == 2 ? Padded(year % 100, 2) : Padded(year, n); break;
            case 'M':
            case 'L':
                if (n <= 2) out += Padded(month, n);
                else if (n == 3) out += std::string(kMonthNames[month - 1], 3);
                else if (n == 4) out += kMonthNames[month - 1];
                else out += kMonthNames[month - 1][0];
                break;
            case 'd': out += Padded(g_date_time_get_day_of_month(t.get()), n); break;
            case 'D': out += Padded(g_date_time_get_day_of_year(t.get()), n); break;
            case 'E': {
                // GLib numbers weekdays 1 to 7, the table starts at 0.
                const char* name = kWeekdayNames[g_date_time_get_day_of_week(t.get()) - 1];
                if (n <= 3) out += std::string(name, 3);
                else if (n == 4) out += name;
                else out += name[0];
                break;
            }
            case 'a': out += hour < 12 ? "AM" : "PM"; break;
            case 'H': out += Padded(hour, n); break;
            case 'k': out += Padded(hour == 0 ? 24 : hour, n); break;
            case 'K': out += Padded(hour % 12, n); break;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            case 'h': out += Padded(hour % 12 == 0 ? 12 : hour % 12, n); break;
            case 'm': out += Padded(g_date_time_get_minute(t.get()), n); break;
            case 's': out += Padded(g_date_time_get_second(t.get()), n); break;
            case 'S': {
                // Padding to six digits first keeps leading zeros, so cutting truncates correctly:
                // 7089 becomes "007089" and SSS shows "007". More than six letters append zeros.
                std::string digits = Padded(micros, 6);
                if (n <= 6) out += digits.substr(0, size_t(n));
                else out += digits + std::string(size_t(n - 6), '0');
                break;
            }
            // GLib gives the offset in microseconds, Offset wants seconds.
            case 'Z': out += Offset(g_date_time_get_utc_offset(t.get()) / G_TIME_SPAN_SECOND, n == 5); break;
            case 'z': out += g_date_time_get_timezone_abbreviation(t.get()); break;
            // A letter with no meaning here is copied as often as it stands in the pattern;
            // ParseDate rejects it instead.
            default: out.append(size_t(n), f.letter); break;
        }
    }
    return out;
}

namespace {

// Reads up to `maxDigits` digits (at least one) at `*pos`.
bool ReadNumber(std::string_view text, size_t* pos, int maxDigits, int64_t* value) {
    // Works on a local position, so a failed read leaves both `*pos` and `*value` untouched.
    size_t i = *pos;
    int64_t v = 0;
    int digits = 0;
    while (i < text.size() && digits < maxDigits && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0) return false;
    *pos = i;
    *value = v;
    return true;
}

// Matches one of `names` (case-insensitive) at `*pos`, by full name or its first `prefix` letters.
int ReadName(std::string_view text, size_t* pos, const char* const* names, int count, int prefix) {
    // A prefix of 0 asks for the full name. With prefix 3, "January" matches on "Jan" and leaves
    // "uary" for the next field to deal with.
    for (int k = 0; k < count; ++k) {
        const std::string full = names[k];
        const std::string name = prefix > 0 ? full.substr(0, size_t(prefix)) : full;
        // The length test keeps the comparison inside the view, which need not end in a null byte.
        // The subtraction relies on `*pos` never passing the text's end.
        if (text.size() - *pos >= name.size() &&
            g_ascii_strncasecmp(text.data() + *pos, name.c_str(), name.size()) == 0) {
            *pos += name.size();
            return k;
        }
    }
    return -1;
}

}  // namespace

std::optional<Date> ParseDate(std::string_view text, std::string_view pattern, const TimeZone& zone, Date now) {
    int64_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, micros = 0;
    int pm = -1;           // -1 not given, 0 AM, 1 PM
    bool twelveHour = false;
    bool twoDigitYear = false;
    size_t pos = 0;
    // A field is as wide as its count when the next piece is another number, so "yyyyMMdd" splits.
    const std::vector<Field> fields = SplitPattern(pattern);
    for (size_t k = 0; k < fields.size(); ++k) {
        const Field& f = fields[k];
        // With "yyyyMMdd", "20240305" gives y four digits because M follows, M two because d
        // follows, and d the rest. Names and AM/PM marks end a number by themselves and so do not
        // count.
        const bool nextIsNumber = k + 1 < fields.size() && fields[k + 1].letter != 0 &&
                                  !(fields[k + 1].letter == 'a' || fields[k + 1].letter == 'E' ||
                                    ((fields[k + 1].letter == 'M' || fields[k + 1].letter == 'L') &&
                                     fields[k + 1].count >= 3));
        const int width = nextIsNumber ? f.count : 9;
        int64_t v = 0;
        switch (f.letter) {
            case 0:
                // The position moves only over matched text, so it stays within the text and
                // substr cannot throw.
                if (text.substr(pos, f.literal.size()) != f.literal) return std::nullopt;
                pos += f.literal.size();
                break;
            case 'y':
                if (!ReadNumber(text, &pos, f.count == 2 ? 2 : width, &year)) return std::nullopt;
                twoDigitYear = f.count == 2;
                break;
            case 'M':
            case 'L':
                if (f.count >= 3) {
                    const int m = ReadName(text, &pos, kMonthNames, 12, f.count == 3 ? 3 : 0);
                    if (m < 0) return std::nullopt;
                    month = m + 1;
                } else if (!ReadNumber(text, &pos, nextIsNumber ? f.count : 2, &month)) {
                    return std::nullopt;
                }
                break;
            case 'E':
                // The weekday must be a known name but is not compared with the date.
                if (ReadName(text, &pos, kWeekdayNames, 7, f.count <= 3 ? 3 : 0) < 0) return std::nullopt;
                break;
            case 'a': {
                static const char* const kMarks[2] = {"AM", "PM"};
                // The index in kMarks is the value pm needs: 0 for AM, 1 for PM.
                pm = ReadName(text, &pos, kMarks, 2, 0);
                if (pm < 0) return std::nullopt;
                break;
            }
            case 'd': if (!ReadNumber(text, &pos, nextIsNumber ? f.count : 2, &day)) return std::nullopt; break;
            case 'H':
            case 'k':
            case 'K':
            case 'h':
                if (!ReadNumber(text, &pos, nextIsNumber ? f.count : 2, &hour)) return std::nullopt;
                if (f.letter == 'k' && hour == 24) hour = 0;
                twelveHour = f.letter == 'h' || f.letter == 'K';
                // Twelve counts as zero, so 12 AM is hour 0 and 12 PM becomes 12 when the
                // afternoon's 12 hours are added.
                if (f.letter == 'h' && hour == 12) hour = 0;
                break;
            case 'm': if (!ReadNumber(text, &pos, nextIsNumber ? f.count : 2, &minute)) return std::nullopt; break;
            case 's': if (!ReadNumber(text, &pos, nextIsNumber ? f.count : 2, &second)) return std::nullopt; break;
            case 'S': {
                const size_t start = pos;
                if (!ReadNumber(text, &pos, nextIsNumber ? f.count : 9, &v)) return std::nullopt;
                int digits = int(pos - start);
                // Scales the digits read to microseconds: "5" becomes 500000, "123" becomes
                // 123000, and "1234567" is cut to 123456.
                for (; digits < 6; ++digits) v *= 10;
                for (; digits > 6; --digits) v /= 10;
                micros = v;
                break;
            }
            default:
                return std::nullopt;  // fields that cannot be read back (era, zone names)
        }
    }
    if (pos != text.size()) return std::nullopt;
    // Waits until all fields are read because the AM/PM mark may stand before the hour. Without a
    // mark the hour stays as read.
    if (twelveHour && pm == 1) hour += 12;
    if (twoDigitYear) {
        DateTimePtr nowUtc(g_date_time_new_from_unix_utc(FloorDiv(now.microseconds, 1000000)));
        const int64_t limit = nowUtc ? g_date_time_get_year(nowUtc.get()) + 20 : 2070;
        // With now in 2024 the limit is 2044: "44" gives 2044, while "45" gives 2045, which is
        // past the limit and becomes 1945.
        year += limit / 100 * 100;
        if (year > limit) year -= 100;
    }
    // The ranges are checked before the values are narrowed to int for GLib.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
        year < 1 || year > 9999)
        return std::nullopt;
    DateTimePtr t(g_date_time_new(zone.get(), int(year), int(month), int(day), int(hour), int(minute),
                                  double(second)));
    // A null result and a changed day are both refused, so 30 February cannot turn into a day in
    // March.
    if (!t || g_date_time_get_day_of_month(t.get()) != day) return std::nullopt;
    return Date{g_date_time_to_unix(t.get()) * 1000000 + micros};
}

}  // namespace lexiscope::platform
