// The application's repository: valid engine types, the stores below the
// data folder, no data folder, the bundle identifier fallback, and removal
// through its stores.
#include "app/dictionary/lexiscope_repository.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace lexiscope::dictionary;
namespace fs = std::filesystem;

namespace {

// An id that the stores accept as a folder name, in contrast to "../../x" below.
constexpr const char* kGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The loop starts below and ends above the valid types, so both edges are covered. The language,
// given or missing, must not change the answer.
TEST(LexiscopeRepositoryTest, ValidEngineTypes) {
    const LexiscopeRepository repo("/d", "com.example.app");
    std::vector<int> valid;
    for (int type = -1; type <= 14; ++type) {
        const bool answer = repo.isDictoinaryValidWithEngineType(type);
        EXPECT_EQ(repo.isDictoinaryValidWithEngineType(type, "MLS_English"), answer) << type;
        EXPECT_EQ(repo.isDictoinaryValidWithEngineType(type, std::nullopt), answer) << type;
        if (answer) valid.push_back(type);
    }
    EXPECT_EQ(valid, (std::vector<int>{2, 3, 4, 9, 10, 11, 12}));
}

TEST(LexiscopeRepositoryTest, StoresBelowTheDataFolder) {
    const LexiscopeRepository repo("/home/u/.local/share", "com.example.app");
    KDErrorRef e;
    EXPECT_EQ(repo.dbPathOfStarDictWithDictionaryID(kGuid, &e),
              std::string("/home/u/.local/share/Kandrel/com.example.app/Dictionary/StarDict/") + kGuid);
    EXPECT_EQ(repo.dbPathOfLingoesWithDictionaryID(kGuid, &e),
              std::string("/home/u/.local/share/Kandrel/com.example.app/Dictionary/Lingoes/") + kGuid);
    // An empty id names the store folder itself, without a trailing separator. Code that deletes
    // by id has to keep this in mind.
    EXPECT_EQ(repo.dbPathOfStarDictWithDictionaryID(std::string(), &e),
              "/home/u/.local/share/Kandrel/com.example.app/Dictionary/StarDict");
    EXPECT_FALSE(e);
    // An id that would lead out of the store gives no path, and unlike a missing data folder it
    // also sets the error.
    EXPECT_EQ(repo.dbPathOfLingoesWithDictionaryID("../../x", &e), std::nullopt);
    EXPECT_TRUE(e);
    // Inherited: the list unchanged, and the built-in paths answer none with an error.
    const std::vector<std::string> list{"MLS_English"};
    EXPECT_EQ(repo.arrayOfAvailableLanguagesWithEngineType(10, list, true, std::nullopt), list);
    // A separate error object, because `e` is already set by the refused id and would satisfy the
    // check whatever this call did.
    KDErrorRef e2;
    EXPECT_EQ(repo.dbPathWithEngineType(8, "MLS_English", "MLS_German", &e2), std::nullopt);
    ASSERT_TRUE(e2);
    EXPECT_EQ(e2->domain(), "LexiscopeRepository");
}

// Callers must look at the returned path here, since the error stays empty even though there is
// none.
TEST(LexiscopeRepositoryTest, NoDataFolderGivesNoneWithoutError) {
    const LexiscopeRepository repo("", "com.example.app");
    KDErrorRef e;
    EXPECT_EQ(repo.dbPathOfStarDictWithDictionaryID(kGuid, &e), std::nullopt);
    EXPECT_EQ(repo.dbPathOfLingoesWithDictionaryID(kGuid, &e), std::nullopt);
    EXPECT_FALSE(e);
}

// "" adds no folder, ".." climbs one up and "a/b" would make two, so each is replaced by
// "lexiscope".
TEST(LexiscopeRepositoryTest, IdentifierThatIsNoFolderNameFallsBack) {
    for (const char* identifier : {"", "..", "a/b"}) {
        const LexiscopeRepository repo("/d", identifier);
        EXPECT_EQ(repo.dbPathOfStarDictWithDictionaryID(std::string(), nullptr),
                  "/d/Kandrel/lexiscope/Dictionary/StarDict")
            << identifier;
    }
}

TEST(LexiscopeRepositoryTest, RemovesADictionaryFromItsStore) {
    // The process id in the name keeps test runs at the same time apart.
    const fs::path root = fs::temp_directory_path() / ("lexiscope-app-repository-" + std::to_string(getpid()));
    fs::remove_all(root);
    const LexiscopeRepository repo(root.string(), "com.example.app");
    const fs::path folder = fs::path(*repo.dbPathOfStarDictWithDictionaryID(kGuid, nullptr));
    fs::create_directories(folder);
    std::ofstream(folder / "dict.idx") << "x";
    KDErrorRef e;
    // The empty id would stand for the whole store, so removal refuses it and the dictionary must
    // still exist afterwards.
    EXPECT_FALSE(repo.removeStarDictDirectoryWithDictionaryID("", &e));
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_TRUE(repo.removeStarDictDirectoryWithDictionaryID(kGuid, &e));
    EXPECT_FALSE(fs::exists(folder));
    // Only the dictionary's own folder goes; the store around it stays for the others.
    EXPECT_TRUE(fs::exists(folder.parent_path()));
    fs::remove_all(root);
}

}  // namespace
