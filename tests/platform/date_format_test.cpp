// Date patterns in the en-US conventions, in fixed time zones.
#include "platform/date_format.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace lexiscope::platform;

namespace {

// 2024-03-05 07:08:09.012345 UTC, a Tuesday.
constexpr Date kMoment{1709622489012345};

// The fraction .012345 is cut to 012 by SSS and kept whole by SSSSSS. Quoted text is copied as it
// stands, and a doubled quote gives one quote mark. D counts days in the year: 31 + 29 + 5 = 65,
// as 2024 is a leap year.
TEST(DateFormatTest, PatternsOfTheApplication) {
    const TimeZone utc = TimeZone::Utc();
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yy/MM/dd HH:mm:ss:SSS", "24/03/05 07:08:09:012"},
        {"yyMMdd_HHmmss", "240305_070809"},
        {"yyyyMMdd_HHmmss", "20240305_070809"},
        {"HHmmss", "070809"},
        {"EEE, d MMM yyyy h:mm a", "Tue, 5 Mar 2024 7:08 AM"},
        {"EEEE MMMM dd", "Tuesday March 05"},
        {"'at' HH 'o''clock' ''", "at 07 o'clock '"},
        {"yyyy-MM-dd'T'HH:mm:ss.SSSSSSZ", "2024-03-05T07:08:09.012345+0000"},
        {"D k K G", "65 7 7 AD"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDate(kMoment, c.pattern, utc), c.expected) << c.pattern;
}

TEST(DateFormatTest, TimeZoneMovesTheFields) {
    std::optional<TimeZone> tokyo = TimeZone::FromIdentifier("+09:00");
    ASSERT_TRUE(tokyo);
    // 07:08 plus nine hours is 16:08 on the same day.
    EXPECT_EQ(FormatDate(kMoment, "yyyy-MM-dd HH:mm ZZZZZ", *tokyo), "2024-03-05 16:08 +09:00");
    std::optional<TimeZone> west = TimeZone::FromIdentifier("-08:00");
    ASSERT_TRUE(west);
    // 07:08 less eight hours is 23:08 the day before, so the date has to move along with the hour.
    EXPECT_EQ(FormatDate(kMoment, "yy/MM/dd hh a Z", *west), "24/03/04 11 PM -0800");
}

TEST(DateFormatTest, MachineLocaleDoesNotChangeTheText) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because the next setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // may not exist; the text must not depend on it either way
    EXPECT_EQ(FormatDate(kMoment, "EEEE, d MMMM yyyy", TimeZone::Utc()), "Tuesday, 5 March 2024");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(DateFormatTest, ParseReadsWhatFormatWrote) {
    const TimeZone utc = TimeZone::Utc();
    const Date now{kMoment};
    const char* patterns[] = {"yyyyMMdd_HHmmss", "yy/MM/dd HH:mm:ss:SSS", "EEE, d MMM yyyy h:mm:ss a",
                              "MMMM d yyyy HH:mm:ss"};
    // Integer division drops the fraction: 1709622489012345 becomes 1709622489000000.
    const Date whole{kMoment.microseconds / 1000000 * 1000000};
    for (const char* p : patterns) {
        std::optional<Date> back = ParseDate(FormatDate(kMoment, p, utc), p, utc, now);
        ASSERT_TRUE(back) << p;
        // Only the pattern with SSS carries a fraction. It keeps 12 ms, which is 12000
        // microseconds, and the remaining 345 are lost in the text.
        const bool hasMillis = std::string(p).find('S') != std::string::npos;
        EXPECT_EQ(back->microseconds, hasMillis ? whole.microseconds + 12000 : whole.microseconds) << p;
    }
}

TEST(DateFormatTest, ParseRefusesBadText) {
    const TimeZone utc = TimeZone::Utc();
    // In order: a date one digit short, month 13, 30 February, a trailing character, no text, and
    // no digits.
    const char* bad[] = {"2024030_070809", "20241305_070809", "20240230_070809", "20240305_070809x", "", "abc"};
    for (const char* text : bad) EXPECT_FALSE(ParseDate(text, "yyyyMMdd_HHmmss", utc, kMoment)) << text;
}

// The current time is passed in, so the century chosen does not depend on the machine's clock.
TEST(DateFormatTest, TwoDigitYearsFallInTheWindow) {
    const TimeZone utc = TimeZone::Utc();
    // With "now" in 2024 the window ends in 2044: 44 is 2044, 45 is 1945.
    EXPECT_EQ(FormatDate(*ParseDate("44/01/01", "yy/MM/dd", utc, kMoment), "yyyy", utc), "2044");
    EXPECT_EQ(FormatDate(*ParseDate("45/01/01", "yy/MM/dd", utc, kMoment), "yyyy", utc), "1945");
}

}  // namespace
