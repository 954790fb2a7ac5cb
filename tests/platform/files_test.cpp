// Whole-file reads with a limit and atomic whole-file writes.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/temp_folder.h"

using namespace lexiscope::platform;
using lexiscope::testing::TempFolder;

namespace {

// Runs the file helpers on real temporary folders and checks both their answers and what they
// leave on disk. TempFolder writes and reads the files directly, so a helper is not checked by
// means of itself.
TEST(FilesTest, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    TempFolder dir;
    const std::string path = dir / "settings.plist";
    ASSERT_TRUE(AtomicWriteFile(path, "first version, longer"));
    // Shorter than the first text, so an overwrite in place would leave the old tail behind.
    ASSERT_TRUE(AtomicWriteFile(path, "second"));
    EXPECT_EQ(TempFolder::Read(path), "second");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    // A leftover temporary file would make this two.
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
}

TEST(FilesTest, FailedWriteLeavesTheTargetAndSaysWhy) {
    TempFolder dir;
    std::string error;
    // The parent folders are missing, and writing does not create them.
    EXPECT_FALSE(AtomicWriteFile(dir / "missing/folder/file", "x", &error));
    EXPECT_FALSE(error.empty());
    // A folder standing where the file should go is not replaced.
    std::filesystem::create_directory(dir / "taken");
    EXPECT_FALSE(AtomicWriteFile(dir / "taken", "x", &error));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/taken"));
}

TEST(FilesTest, ReadWholeFileStatuses) {
    TempFolder dir;
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(dir / "absent", 100, &bytes), ReadStatus::kMissing);
    TempFolder::Write(dir / "ten", "0123456789");
    // The limit is inclusive: ten bytes fit a limit of 10 and are too many for 9.
    EXPECT_EQ(ReadWholeFile(dir / "ten", 10, &bytes), ReadStatus::kOk);
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_EQ(ReadWholeFile(dir / "ten", 9, &bytes), ReadStatus::kTooLarge);
    // The ten bytes of the earlier read must not survive a failed one.
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(ReadWholeFile(dir.path(), 100, &bytes), ReadStatus::kFailed);
}

TEST(FilesTest, MakeDirectoriesCreatesParents) {
    TempFolder dir;
    EXPECT_TRUE(MakeDirectories(dir / "a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    // Folders that already exist count as success.
    EXPECT_TRUE(MakeDirectories(dir / "a/b/c"));
    EXPECT_FALSE(MakeDirectories(""));
}

}  // namespace
