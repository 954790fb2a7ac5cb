// Standard folders of the user, after the XDG conventions.
#include "app/foundation/kd_path_controller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using lexiscope::foundation::KDPathController;
using lexiscope::platform::StandardFolders;

namespace {

// The length is compared first, because the subtraction would wrap around for a string shorter
// than its tail and compare() would throw.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// GLib reads HOME, the XDG variables and user-dirs.dirs once per process, at
// the first lookup: this test sets them up before any lookup happens.
TEST(PathControllerTest, FollowsTheXdgFolders) {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/lexiscope_paths_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string home = pattern;
    std::filesystem::create_directories(home + "/.config");
    // The temporary stream is closed at the end of this statement, so the entry is on disk before
    // the first lookup reads it.
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);

    const auto documents = KDPathController::documentsDirectory();
    ASSERT_TRUE(documents);
    // The $HOME in user-dirs.dirs has been replaced by the temporary home.
    EXPECT_EQ(*documents, home + "/Documents");
    EXPECT_TRUE(EndsWith(*documents, "/Documents"));
    EXPECT_EQ(documents->find('~'), std::string::npos);
    EXPECT_EQ(KDPathController::cachesDirectory(), home + "/.cache");
    EXPECT_EQ(KDPathController::libraryDirectory(), home + "/.local/share");
    EXPECT_EQ(KDPathController::homeDirectory(), home);
    const auto temp = KDPathController::tempDirectory();
    ASSERT_TRUE(temp);
    // The temporary folder is expected to end in a slash, unlike the other folders here.
    EXPECT_EQ(temp->back(), '/');
    std::filesystem::remove_all(home);
}

TEST(PathControllerTest, ExpandsATildeAndAnswersNothingForAMissingFolder) {
    StandardFolders folders;
    folders.home = "/home/ann";
    folders.documents = "~/Papers";
    // An empty folder counts as missing, so its getter answers nullopt and not an empty path.
    folders.cache = "";
    folders.data = "/home/ann/.local/share";
    folders.temp = "/tmp/";
    // Replaces the system lookup with these values, so the result does not depend on what GLib has
    // already read in this process.
    KDPathController::setStandardFolders(folders);
    EXPECT_EQ(KDPathController::documentsDirectory(), "/home/ann/Papers");
    EXPECT_EQ(KDPathController::cachesDirectory(), std::nullopt);
    EXPECT_EQ(KDPathController::libraryDirectory(), "/home/ann/.local/share");
    EXPECT_EQ(KDPathController::tempDirectory(), "/tmp/");
    // The override is static and would outlive the test, so it is dropped at the end.
    KDPathController::setStandardFolders(std::nullopt);
}

}  // namespace
