// The masked logger: mask tests, the line format, the file rules (name and
// folder set once, the 2 MiB rollover boundary, recreation after removal,
// distinct same-second names), data dumps and cost timers.
#include "app/foundation/kd_log_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/platform/temp_folder.h"

using namespace lexiscope::foundation;
using namespace lexiscope::platform;
using lexiscope::testing::TempFolder;

namespace {

// 2024-03-05 07:08:09.012 UTC.
constexpr Date kStart{1709622489012000};

// Returns the bare file names in a folder. A folder that was never made gives an empty list
// instead of an exception from the iterator. The names are sorted because directory_iterator
// promises no order, and the tests compare whole lists.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(dir)) return names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh fixture, so the clock starts at kStart and the logger has neither name
// nor folder. UTC keeps the stamps the same on every machine. The console starts off, and the
// tests that capture stdout turn it on.
class LogTest : public ::testing::Test {
protected:
    LogTest() : clock_(kStart), log_(clock_, TimeZone::Utc()) { log_.setToConsole(false); }
    // Must stay declared before log_, because members are built in declaration order and the
    // logger is constructed from the clock. Advancing it later moves the stamps the logger writes.
    FakeClock clock_;
    KDLogController log_;
    TempFolder dir_;
};

TEST_F(LogTest, MaskDecidesWhatIsWritten) {
    log_.setToFile(false);
    log_.setMask(kApplicationLogMask);
    // The application mask is 0x397, which has bits 0x200, 0x100, 0x80, 0x10, 4, 2 and 1. That
    // admits the first four cases, while 8, 0x400 and bit 40 fall outside it and 0 shares no bit
    // with it. The cast to uint64_t comes before the shift because a plain int cannot be shifted
    // by 40.
    const struct {
        uint64_t mask;
        bool written;
    } cases[] = {{2, true}, {1, true}, {0x200, true}, {0x397, true}, {8, false}, {0x400, false},
                 {uint64_t(1) << 40, false}, {0, false}};
    for (const auto& c : cases) EXPECT_EQ(log_.logWithMask(c.mask, "message %d", 1), c.written) << c.mask;
    // A logger mask of 0 shuts out every case, the full 0x397 included.
    log_.setMask(0);
    for (const auto& c : cases) EXPECT_FALSE(log_.logWithMask(c.mask, "message")) << c.mask;
    EXPECT_FALSE(log_.logWithMask(1, nullptr));
}

TEST_F(LogTest, LineFormatOnTheConsole) {
    log_.setToConsole(true);
    log_.setToFile(false);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(log_.logWithMask(1, "pen %s at %d", "found", 3));
    // The clock counts microseconds: 012 ms plus 987000 us gives 999 ms, so only the last stamp
    // field changes.
    clock_.Advance(987000);
    EXPECT_TRUE(log_.logWithMask(1, "next"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[24/03/05 07:08:09:012] pen found at 3\r\n[24/03/05 07:08:09:999] next\r\n");
}

TEST_F(LogTest, NameAndFolderAreSetOnceAndBothTogether) {
    log_.setFileName("app", std::nullopt);
    // A name without a folder sets neither value, which is why the complete call that follows can
    // still take effect.
    EXPECT_FALSE(log_.fileName());
    EXPECT_FALSE(log_.atPath());
    log_.setFileName("app", dir_.path());
    // Both values are already set, so this call is ignored as a whole.
    log_.setFileName("other", "/elsewhere");
    EXPECT_EQ(*log_.fileName(), "app");
    EXPECT_EQ(*log_.atPath(), dir_.path());
}

TEST_F(LogTest, WithoutNameOrFolderNoFileIsMade) {
    EXPECT_TRUE(log_.toFile());
    // The fixture switched the console off and no file can be opened, yet the call answers true.
    // The result therefore does not prove that a line reached any output.
    EXPECT_TRUE(log_.logWithMask(1, "console only"));
    EXPECT_FALSE(log_.filePath());
    EXPECT_EQ(log_.fileHandle(), -1);
    EXPECT_FALSE(log_.createFile());
}

TEST_F(LogTest, LinesGoToTheNamedFile) {
    log_.setFileName("lexiscope", dir_ / "logs");
    EXPECT_TRUE(log_.logWithMask(1, "first"));
    EXPECT_TRUE(log_.logWithMask(1, "second"));
    // The file name starts with the clock's date and time, 24-03-05 and 07:08:09, followed by the
    // name that was set.
    EXPECT_EQ(FilesIn(dir_ / "logs"), std::vector<std::string>{"240305_070809-lexiscope.txt"});
    EXPECT_EQ(TempFolder::Read(dir_ / "logs/240305_070809-lexiscope.txt"),
              "[24/03/05 07:08:09:012] first\r\n[24/03/05 07:08:09:012] second\r\n");
}

TEST_F(LogTest, RolloverBoundaryAtTwoMebibytes) {
    log_.setFileName("big", dir_.path());
    // The stamp with its brackets and space takes 24 bytes and the line end 2, so the overhead is
    // 26. The first text is then 126 bytes shorter than the limit and the second is 74 bytes long.
    const size_t lineOverhead = std::string("[24/03/05 07:08:09:012] \r\n").size();
    // The first line leaves 100 bytes to the limit; the second fills it exactly.
    const std::string fill(size_t(kLogFileRolloverBytes) - 100 - lineOverhead, 'x');
    ASSERT_TRUE(log_.logWithMask(1, "%s", fill.c_str()));
    const std::string exact(100 - lineOverhead, 'y');
    ASSERT_TRUE(log_.logWithMask(1, "%s", exact.c_str()));
    // Copied now, because filePath() names another file once the limit has been crossed.
    const std::string firstPath = *log_.filePath();
    EXPECT_EQ(std::filesystem::file_size(firstPath), uintmax_t(kLogFileRolloverBytes));
    EXPECT_EQ(FilesIn(dir_.path()).size(), 1u);  // exactly 2 MiB: no new file
    // The line that crosses the limit stays; a new file starts for the next one.
    ASSERT_TRUE(log_.logWithMask(1, "crossing"));
    // The text has 8 characters, so the old file ends 26 + 8 = 34 bytes past the limit.
    EXPECT_EQ(std::filesystem::file_size(firstPath), uintmax_t(kLogFileRolloverBytes) + lineOverhead + 8);
    // The path has changed before another line is logged, so the rollover belongs to the write
    // that crossed the limit.
    EXPECT_NE(*log_.filePath(), firstPath);
    ASSERT_TRUE(log_.logWithMask(1, "after"));
    EXPECT_EQ(TempFolder::Read(*log_.filePath()), "[24/03/05 07:08:09:012] after\r\n");
    // Both files were made in the same second and keep distinct names.
    EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"240305_070809-big.txt", "240305_070809_2-big.txt"}));
}

TEST_F(LogTest, RemovedFileIsRecreated) {
    log_.setFileName("app", dir_.path());
    ASSERT_TRUE(log_.logWithMask(1, "one"));
    const std::string path = *log_.filePath();
    // On POSIX an open descriptor outlives the removal of its file, so a logger that went on
    // writing to it would lose lines without an error.
    std::filesystem::remove(path);
    // Two seconds move the time from 07:08:09 to 07:08:11, so the new file's name differs from the
    // removed one.
    clock_.Advance(2000000);
    ASSERT_TRUE(log_.logWithMask(1, "two"));
    EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"240305_070811-app.txt"});
    EXPECT_EQ(TempFolder::Read(dir_ / "240305_070811-app.txt"), "[24/03/05 07:08:11:012] two\r\n");
}

TEST_F(LogTest, SameSecondRenewalsKeepEveryLine) {
    log_.setFileName("app", dir_.path());
    // A set drops duplicates, so a size of 4 at the end proves that no path was used twice.
    std::set<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(log_.logWithMask(1, "line %d", i));
        paths.insert(*log_.filePath());
        // The clock stands still, so each renewal has to find a free name within the same second.
        // The line just logged stays in the file recorded above.
        log_.renewLogFile();
    }
    EXPECT_EQ(paths.size(), 4u);
    std::string all;
    for (const std::string& p : paths) all += TempFolder::Read(p);
    for (int i = 0; i < 4; ++i) EXPECT_NE(all.find("line " + std::to_string(i) + "\r\n"), std::string::npos) << i;
    // The renewal after the last line left an empty fifth file.
    EXPECT_EQ(FilesIn(dir_.path()).size(), 5u);
}

TEST_F(LogTest, DataDumps) {
    // The zero byte and 255 show that a dump is written by length and as raw bytes, not as text.
    const std::vector<uint8_t> blob{1, 2, 3, 0, 255};
    EXPECT_FALSE(log_.logWithMask(1, std::string("still"), blob));  // no folder
    log_.setFileName("app", dir_.path());
    EXPECT_TRUE(log_.logWithMask(1, std::string("still"), blob));
    // A dump's name has the time of day but no date or extension. The explicit length 5 keeps the
    // expected string from ending at its zero byte.
    EXPECT_EQ(TempFolder::Read(dir_ / "070809-still"), std::string("\x01\x02\x03\x00\xFF", 5));
    EXPECT_FALSE(log_.logWithMask(2, std::string("masked"), blob));  // logger mask is 1
    // A name that would lead out of the log folder is refused, and so is an empty one.
    EXPECT_FALSE(log_.logWithMask(1, std::string("../escape"), blob));
    EXPECT_FALSE(log_.logWithMask(1, std::string(""), blob));
}

TEST_F(LogTest, CostTimers) {
    log_.setToFile(false);
    log_.setToConsole(true);
    // A key that was never started has no time to measure from, so nothing is logged.
    EXPECT_FALSE(log_.logWithKey("never", 1, "step"));
    log_.startLogCostTime("ocr");
    clock_.Advance(1500000);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(log_.logWithKey("ocr", 1, "recognised %s", "word"));
    clock_.Advance(250000);
    // The cost is 0.25 s and not 1.75 s, because each line logged with a key restarts that key's
    // timer.
    EXPECT_TRUE(log_.logWithKey("ocr", 1, "looked up"));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("recognised word - (cost: 1.500000 s)\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("looked up - (cost: 0.250000 s)\r\n"), std::string::npos) << out;
    // Stopping forgets the key, so the next call with it fails like one for a key never started.
    log_.stopLogCostTime("ocr");
    EXPECT_FALSE(log_.logWithKey("ocr", 1, "gone"));
}

TEST(LogSharedTest, SharedLoggerTakesTheApplicationConfiguration) {
    KDLogController& shared = KDLogController::shareLogController();
    EXPECT_EQ(&shared, &KDLogController::shareLogController());
    // The shared logger lives as long as the process, so these settings stay in force for whatever
    // runs after this test.
    shared.setMask(kApplicationLogMask);
    shared.setToFile(false);
    EXPECT_EQ(shared.mask(), 919u);
    EXPECT_FALSE(shared.toFile());
    EXPECT_TRUE(shared.toConsole());
}

}  // namespace
