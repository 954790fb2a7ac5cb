// Small additions: dates, colours, fonts, list index, threads and waiting,
// timers, the language-list fixes and Base64.
#include "app/foundation/kd_small_additions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/foundation/kd_string.h"

using namespace lexiscope::foundation;
using namespace lexiscope::platform;

namespace {

// Formatting and parsing are checked against one fixed moment in a fixed zone, so the machine's
// own zone and locale have no say. Formatting drops the fraction because the pattern names nothing
// below seconds, and an absent text or pattern gives an empty result instead of a default.
TEST(KDDateTest, FormatsWithTheApplicationPatterns) {
    // The value counts microseconds: 1709622489012345 is 1709622489 whole seconds and 12345
    // microseconds over.
    const Date moment{1709622489012345};  // 2024-03-05 07:08:09.012345 UTC
    const TimeZone utc = TimeZone::Utc();
    EXPECT_EQ(*KDDate::stringWithFormat(moment, std::string("yyyyMMdd_HHmmss"), utc), "20240305_070809");
    EXPECT_EQ(*KDDate::stringWithFormat(moment, std::string("MMM d"), utc, "fr-FR"), "Mar 5");  // en-US names always
    EXPECT_FALSE(KDDate::stringWithFormat(moment, std::nullopt));
    // Parsing can restore only what the pattern carries, so the expected date is the whole second
    // and not the original moment.
    EXPECT_EQ(*KDDate::dateFromString(std::string("20240305_070809"), std::string("yyyyMMdd_HHmmss"), utc),
              Date::FromSeconds(1709622489));
    EXPECT_FALSE(KDDate::dateFromString(std::nullopt, std::string("yyyy"), utc));
    EXPECT_FALSE(KDDate::dateFromString(std::string("2024"), std::nullopt, utc));
    EXPECT_FALSE(KDDate::dateFromString(std::string("nope"), std::string("yyyy"), utc));
}

// A leading "#" is required. The digits after it are read as one number whose low three bytes are
// red, green and blue, each divided by 255: 4B is 75, A6 is 166, D1 is 209.
TEST(KDColorTest, HexStrings) {
    EXPECT_FALSE(KDColor::colorWithHexString("4BA6D1"));
    const KDColor c = *KDColor::colorWithHexString("#4BA6D1");
    EXPECT_DOUBLE_EQ(c.red, 75 / 255.0);
    EXPECT_DOUBLE_EQ(c.green, 166 / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, 209 / 255.0);
    EXPECT_DOUBLE_EQ(c.alpha, 1.0);
    // With no digits at all the number is 0, so the result is black and not a refusal.
    const KDColor black = *KDColor::colorWithHexString("#");
    EXPECT_EQ(black.red + black.green + black.blue, 0.0);
    const KDColor hashes = *KDColor::colorWithHexString("#4B#A6D1");  // every "#" is removed
    EXPECT_DOUBLE_EQ(hashes.blue, 209 / 255.0);
    // The number read is 0xFF, which lands in the lowest byte: blue is full and green stays 0.
    // Short input is therefore not widened digit by digit.
    const KDColor prefix = *KDColor::colorWithHexString("#FFx");  // scanning stops at "x"
    EXPECT_DOUBLE_EQ(prefix.blue, 1.0);
    EXPECT_DOUBLE_EQ(prefix.green, 0.0);
    // 0x123456789 needs 33 bits. Keeping just the low 32 bits would leave 0x45 in the red byte, so
    // a full red shows that the value was clamped and not wrapped.
    const KDColor huge = *KDColor::colorWithHexString("#123456789");  // overflow: the largest value
    EXPECT_DOUBLE_EQ(huge.red, 1.0);
}

// 10.46 pixels correspond to 20 points, a factor of 0.523. The small tolerance allows for
// floating-point rounding.
TEST(KDFontTest, PixelsToPoints) { EXPECT_NEAR(KDFont::systemFontOfPixel(10.46).pointSize, 20.0, 1e-9); }

// With duplicates the first position wins. A missing string and an empty list both answer
// kNSNotFound, which callers must test before using the result as an index.
TEST(KDArrayTest, IndexOfString) {
    EXPECT_EQ(KDArray::indexOfString({"a", "b", "a"}, "a"), 0u);
    EXPECT_EQ(KDArray::indexOfString({"x", "b", "b"}, "b"), 1u);
    EXPECT_EQ(KDArray::indexOfString({"x"}, "y"), kNSNotFound);
    EXPECT_EQ(KDArray::indexOfString({}, "y"), kNSNotFound);
}

// Cancelling is cooperative here: the body leaves its loop when checkCancel answers true.
TEST(KDThreadTest, CancelAndTerminate) {
    KDThread worker;
    // The body holds a reference to this counter, and the counter is destroyed before the worker
    // because it is declared after it. Waiting for isFinished further down keeps the body from
    // touching it after that.
    std::atomic<int> polls{0};
    worker.start([&](KDThread& self) {
        while (!self.checkCancel()) ++polls;
    });
    while (polls < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Two polls have been counted, so the body is surely running, and nothing has asked it to stop
    // yet.
    EXPECT_FALSE(worker.isFinished());
    worker.terminate();
    // The cancelled flag can be seen as soon as terminate returns; the end of the body is waited
    // for separately.
    EXPECT_TRUE(worker.isCancelled());
    while (!worker.isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A finished thread is left alone.
    KDThread done;
    done.start([](KDThread&) {});
    while (!done.isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    done.terminate();
    EXPECT_FALSE(done.isCancelled());
}

// The waits must run the dispatcher themselves. A wait that merely slept would never let the timer
// fire, and the first one would not end.
TEST(KDWaitTest, WaitingOnTheMainThreadKeepsTheLoopTurning) {
    FakeClock clock;
    ManualDispatcher dispatcher(clock);
    // The dispatcher is a local object installed globally, so it has to be taken out again before
    // this test returns.
    SetMainDispatcher(&dispatcher);
    int fired = 0;
    // The interval is in seconds: 0.005 is 5000 microseconds on the fake clock.
    const TimerId id = KDTimer::scheduledTimerWithTimeInterval(0.005, true, [&](TimerId) { ++fired; });
    EXPECT_NE(id, 0u);
    KDWait::waitBlock([&] { return fired == 3; });
    EXPECT_EQ(fired, 3);
    // The third tick comes at 3 * 5000 microseconds, and the wait stops there without running on.
    EXPECT_EQ(clock.MonotonicMicroseconds(), 15000);
    // The clock goes from 15000 to 27000, which passes the ticks at 20000 and 25000 but not the
    // one at 30000.
    KDThread::waitWithTimeInterval(0.012);  // runs the loop: two more ticks
    EXPECT_EQ(fired, 5);
    dispatcher.CancelTimer(id);
    // The timer's block receives its own id.
    TimerId seen = 0;
    const TimerId once = KDTimer::scheduledTimerWithTimeInterval(0.001, false, [&](TimerId t) { seen = t; });
    // The timer is due exactly at the end of this 1000 microsecond run, so a timer on the boundary
    // still fires.
    dispatcher.RunFor(1000);
    EXPECT_EQ(seen, once);
    SetMainDispatcher(nullptr);
    // With no main dispatcher nothing can be scheduled, and the id 0 says so.
    EXPECT_EQ(KDTimer::scheduledTimerWithTimeInterval(1, false, [](TimerId) {}), 0u);
}

TEST(KDWaitTest, WaitFromAnotherThreadRunsOnTheMainLoop) {
    MainLoop loop;
    SetMainDispatcher(&loop);
    // Both flags are atomic because they pass between the loop's thread and the other thread.
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::thread other([&] {
        // The block answers true on its first call, so the wait ends at once and the flag after it
        // shows that the call came back.
        KDWait::waitBlockOnMainThread([&] {
            ranOnMain = loop.IsMainThread();
            return true;
        });
        returned = true;
    });
    // The loop has to turn before the join: the other thread waits for its block to run here, so
    // joining first would leave each waiting for the other. A failed expectation still goes on to
    // the join, which a running std::thread needs before it is destroyed.
    EXPECT_TRUE(loop.RunUntil([&] { return returned.load(); }, 10 * 1000000));
    other.join();
    EXPECT_TRUE(ranOnMain);
    SetMainDispatcher(nullptr);
}

PlistArray List(std::initializer_list<const char*> items) {
    PlistArray a;
    for (const char* s : items) a.emplace_back(s);
    return a;
}

TEST(KDPreferredLanguagesTest, SetAppLanguage) {
    UserDefaults defaults(std::make_unique<MemorySettingsBackend>());
    defaults.SetObject("AppleLanguages", List({"en", "de", "fr"}));
    // The chosen language moves to the front and the others keep their order.
    KDPreferredLanguages::setAppLanguage(defaults, "fr");
    EXPECT_EQ(*defaults.ObjectForKey("AppleLanguages"), PlistValue(List({"fr", "en", "de"})));
    KDPreferredLanguages::setAppLanguage(defaults, "ja");  // absent: the list becomes it alone
    EXPECT_EQ(*defaults.ObjectForKey("AppleLanguages"), PlistValue(List({"ja"})));
}

// The default language is moved to second place, behind the user's first choice, and the rest keep
// their order.
TEST(KDPreferredLanguagesTest, FixPreferredLanguages) {
    UserDefaults defaults(std::make_unique<MemorySettingsBackend>());
    // The stored value is replaced by the list passed in and not merged with it, so this entry
    // must vanish.
    defaults.SetObject("AppleLanguages", List({"stale"}));
    KDPreferredLanguages::fixPrefferedLanguagesWithDefaultLanguage(defaults, {"de", "fr", "en", "ja"}, "en");
    EXPECT_EQ(*defaults.ObjectForKey("AppleLanguages"), PlistValue(List({"de", "en", "fr", "ja"})));
    // Absent default: stored unchanged.
    KDPreferredLanguages::fixPrefferedLanguagesWithDefaultLanguage(defaults, {"de", "fr", "ja"}, "en");
    EXPECT_EQ(*defaults.ObjectForKey("AppleLanguages"), PlistValue(List({"de", "fr", "ja"})));
    // Already second: unchanged.
    KDPreferredLanguages::fixPrefferedLanguagesWithDefaultLanguage(defaults, {"de", "en", "ja"}, "en");
    EXPECT_EQ(*defaults.ObjectForKey("AppleLanguages"), PlistValue(List({"de", "en", "ja"})));
    // Fewer than three: removed and not stored.
    KDPreferredLanguages::fixPrefferedLanguagesWithDefaultLanguage(defaults, {"de", "en"}, "en");
    EXPECT_FALSE(defaults.ObjectForKey("AppleLanguages"));
}

TEST(KDBase64Test, StandardAndWebSafeRoundTrips) {
    const std::vector<uint8_t> man{'M', 'a', 'n'};
    // The 24 bits of "Man" split into 19, 22, 5 and 46, which are T, W, F and u. One or two bytes
    // left over are filled up with "==" or "=".
    EXPECT_EQ(KDBase64::base64EncodedStandardString(man), "TWFu");
    EXPECT_EQ(KDBase64::base64EncodedStandardString({'M'}), "TQ==");
    EXPECT_EQ(KDBase64::base64EncodedStandardString({'M', 'a'}), "TWE=");
    EXPECT_EQ(KDBase64::base64EncodedStandardString({}), "");
    // These bytes are chosen to hit the last two letters of the alphabet: the first three split
    // into 62, 63, 62, 63. That is where the two alphabets differ; the padding is the same.
    const std::vector<uint8_t> high{0xFB, 0xFF, 0xBF, 0xFE};
    EXPECT_EQ(KDBase64::base64EncodedStandardString(high), "+/+//g==");
    EXPECT_EQ(KDBase64::base64EncodedWebSafeString(high), "-_-__g==");
    // Lengths 0 to 39 cover each remainder by three many times, and the byte values wrap past 255:
    // 250, then 31.
    for (size_t n = 0; n < 40; ++n) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 37 + 250);
        EXPECT_EQ(*KDBase64::dataWithBase64EncodedStandardString(KDBase64::base64EncodedStandardString(bytes)), bytes);
        EXPECT_EQ(*KDBase64::dataWithBase64EncodedWebSafeString(KDBase64::base64EncodedWebSafeString(bytes)), bytes);
        // Each started group of three bytes costs four characters: 4 bytes give (4 + 2) / 3 * 4 =
        // 8.
        EXPECT_EQ(KDBase64::base64EncodedStandardString(bytes).size(), (n + 2) / 3 * 4);
    }
    EXPECT_FALSE(KDBase64::base64EncodedStringWithTable(man, nullptr));
}

TEST(KDBase64Test, DecodingRules) {
    EXPECT_FALSE(KDBase64::dataWithBase64EncodedStandardString(std::nullopt));
    EXPECT_FALSE(KDBase64::dataWithBase64EncodedStandardString(std::string("TWFuT")));  // length 5
    EXPECT_FALSE(KDBase64::dataWithBase64EncodedStandardString(std::string("TWF\xC3\xA9")));  // not ASCII
    EXPECT_FALSE(KDBase64::dataWithBase64EncodedStandardString(std::string("====")));  // more than two "="
    // Empty text is valid and decodes to no bytes, which differs from the empty optional of a
    // refusal.
    EXPECT_EQ(*KDBase64::dataWithBase64EncodedStandardString(std::string("")), std::vector<uint8_t>{});
    // A character outside the alphabet counts as 0.
    EXPECT_EQ(*KDBase64::dataWithBase64EncodedStandardString(std::string("T*Fu")),
              *KDBase64::dataWithBase64EncodedStandardString(std::string("TAFu")));
    // The reverse table is indexed by ASCII code and holds the 6-bit value. Letters outside the
    // alphabet hold 0, the same as "A", which is why "T*Fu" and "TAFu" decode alike.
    uint8_t table[128];
    KDBase64::convertBase64EncodingTable(KDBase64::kStandardAlphabet, table);
    EXPECT_EQ(table[uint8_t('A')], 0);
    EXPECT_EQ(table[uint8_t('/')], 63);
    EXPECT_EQ(table[uint8_t('-')], 0);
}

}  // namespace
