// Data-source repositories: the base class's answers and errors, the default
// repository's stores and built-in dictionary paths, folder paths of
// dictionary ids, and the checked removal of a dictionary folder.
#include "app/dictionary/data_source_repository.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/foundation/kd_error.h"

using namespace lexiscope::dictionary;
using lexiscope::foundation::KDError;
using lexiscope::foundation::KDErrorInfoValue;
namespace fs = std::filesystem;

namespace {

// Two different ids of the 36-character GUID form, so a test can remove one folder and see that
// the other stays.
constexpr const char* kGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kGuid2 = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Reads the detail text out of the error's user info. A missing key or a value of another type
// gives a marker text instead of an exception, so the comparison in the caller fails with a
// readable message.
std::string ObjectOf(const KDErrorRef& e) {
    const auto it = e->userInfo().find(lexiscope::foundation::kNSErrorCustom_Key_Object);
    if (it == e->userInfo().end()) return "<none>";
    const std::string* text = std::get_if<std::string>(&it->second);
    return text ? *text : "<not text>";
}

// Checks the one shape shared by the refusals here: code 2, a fixed reason, and the detail text as
// the object. ASSERT_TRUE leaves only this helper when there is no error, so the calling test
// carries on with its next line.
void ExpectRefusal(const KDErrorRef& e, const std::string& domain, const std::string& object) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->domain(), domain);
    EXPECT_EQ(e->code(), 2);
    EXPECT_EQ(e->localizedFailureReason(), "Parameter Invalidity");
    EXPECT_EQ(ObjectOf(e), object);
}

// Gives each test a folder named after the process id and the test name, so parallel processes do
// not collide. The aliases below reuse it under the name of the suite that needs it.
class TempFolder : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("lexiscope-repository-" + std::to_string(getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an aborted run under the same process id would otherwise leak files
        // into this test.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    // Creates the parent folders first, since std::ofstream does not. The last component becomes a
    // one-byte file, so a path such as collins.enes/en is a file inside a folder.
    void Touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    fs::path root_;
};

TEST(BaseRepositoryTest, AnswersNoneWithTheOverrideError) {
    const auto& base = BaseDictionaryDataSourceRepository::sharedInstance();
    KDErrorRef e;
    EXPECT_EQ(base.dbPathWithEngineType(8, "MLS_English", "MLS_German", &e), std::nullopt);
    ExpectRefusal(e, "BaseDictionaryDataSourceRepository", "subclass should override this method.");
    // A fresh slot for each call, because the base class leaves a filled slot alone. Reusing the
    // first one would check the old error again.
    KDErrorRef e2;
    EXPECT_EQ(base.dbPathOfStarDictWithDictionaryID(kGuid, &e2), std::nullopt);
    ExpectRefusal(e2, "BaseDictionaryDataSourceRepository", "subclass should override this method.");
    KDErrorRef e3;
    EXPECT_EQ(base.dbPathOfLingoesWithDictionaryID(kGuid, &e3), std::nullopt);
    ExpectRefusal(e3, "BaseDictionaryDataSourceRepository", "subclass should override this method.");
    // An error already in the slot stays.
    const KDErrorRef first = KDError::errorWithDomain("First", 1, 1, std::string("x"), std::nullopt);
    KDErrorRef slot = first;
    base.dbPathOfLingoesWithDictionaryID(kGuid, &slot);
    EXPECT_EQ(slot, first);
    // No slot: nothing to fill, still none.
    EXPECT_EQ(base.dbPathOfStarDictWithDictionaryID(kGuid, nullptr), std::nullopt);

    const std::vector<std::string> list{"MLS_English", "MLS_French"};
    // The base class does no filtering: the given list comes back unchanged, and none stays none.
    EXPECT_EQ(base.arrayOfAvailableLanguagesWithEngineType(10, list, true, "MLS_English"), list);
    EXPECT_EQ(base.arrayOfAvailableLanguagesWithEngineType(10, std::nullopt, false, std::nullopt), std::nullopt);
    EXPECT_FALSE(base.isDictoinaryValidWithEngineType(10));
    EXPECT_FALSE(base.isDictoinaryValidWithEngineType(10, "MLS_English"));
}

using DefaultRepositoryTest = TempFolder;

TEST_F(DefaultRepositoryTest, StoresBelowDocuments) {
    const DefaultDictionaryDataSourceRepository repo(root_.string(), "");
    KDErrorRef e;
    // Nothing has been created below root_, so a store path is built without asking whether the
    // folder exists. An empty id and a missing id both give the store folder itself.
    EXPECT_EQ(repo.dbPathOfStarDictWithDictionaryID(kGuid, &e), root_.string() + "/Dictionarys/starDict/" + kGuid);
    EXPECT_EQ(repo.dbPathOfLingoesWithDictionaryID(kGuid, &e), root_.string() + "/Dictionarys/lingoes/" + kGuid);
    EXPECT_EQ(repo.dbPathOfStarDictWithDictionaryID(std::string(), &e), root_.string() + "/Dictionarys/starDict");
    EXPECT_EQ(repo.dbPathOfLingoesWithDictionaryID(std::nullopt, &e), root_.string() + "/Dictionarys/lingoes");
    // One slot served four calls, so this shows that none of them reported an error.
    EXPECT_FALSE(e);
    EXPECT_TRUE(repo.isDictoinaryValidWithEngineType(5));
    EXPECT_TRUE(repo.isDictoinaryValidWithEngineType(0, std::nullopt));

    // An id that is not one folder name never gives a path.
    EXPECT_EQ(repo.dbPathOfStarDictWithDictionaryID("..", &e), std::nullopt);
    ExpectRefusal(e, "DefaultDictionaryDataSourceRepository", "dictionaryID:.. is not a folder name.");

    // With no documents folder there is nothing to build on. The refusal keeps the result from
    // turning into a path at the file-system root.
    const DefaultDictionaryDataSourceRepository noDocuments("", "");
    KDErrorRef e2;
    EXPECT_EQ(noDocuments.dbPathOfStarDictWithDictionaryID(kGuid, &e2), std::nullopt);
    ExpectRefusal(e2, "DefaultDictionaryDataSourceRepository", "document path is nil");
}

TEST_F(DefaultRepositoryTest, BuiltInDictionaryPaths) {
    const fs::path res = root_ / "res";
    // One folder serves both directions of a pair, and the source language picks the file: English
    // to Spanish reads collins.enes/en, Spanish to English reads collins.enes/es. The files left
    // out, such as es in collins.eschs, feed the rows that expect a missing path.
    Touch(res / "collins.enes" / "en");
    Touch(res / "collins.enes" / "es");
    Touch(res / "collins.eschs" / "zh-CN");
    Touch(res / "collins.enar" / "en");
    Touch(res / "CHTData");
    Touch(res / "JpChs");
    const DefaultDictionaryDataSourceRepository repo("", res.string());
    struct Case {
        int type;
        const char* from;
        const char* to;
        const char* path;  // below res, or null
        // Two kinds of refusal are kept apart. A pair without a mapping is unknown, as Arabic to
        // English is although collins.enar exists; a mapped pair without its file names the full
        // path that does not exist. Suffixes such as Landscape do not change the mapping.
        const char* message;
    } cases[] = {
        {8, "MLS_English", "MLS_Spanish", "collins.enes/en", nullptr},
        {8, "MLS_Spanish", "MLS_English", "collins.enes/es", nullptr},
        {8, "MLS_ChineseSimplified(Landscape)", "MLS_Spanish", "collins.eschs/zh-CN", nullptr},
        {8, "MLS_Spanish", "MLS_ChineseSimplified", nullptr, "dbPath:RES/collins.eschs/es does not exist"},
        {8, "MLS_English", "MLS_Arabic", "collins.enar/en", nullptr},
        {8, "MLS_Arabic", "MLS_English", nullptr, "unknown Collins fromLanguage:MLS_Arabic, toLanguage:MLS_English"},
        {8, "MLS_English", "MLS_German", nullptr, "dbPath:RES/collins.ende/en does not exist"},
        {5, "MLS_ChineseTraditional(Portrait)", "MLS_English", "CHTData", nullptr},
        {5, "MLS_English", "MLS_Japanese", nullptr, "unknown Dr.Eye fromLanguage:MLS_English, toLanguage:MLS_Japanese"},
        {7, "MLS_ChineseSimplified", "MLS_Japanese(Landscape)", "JpChs", nullptr},
        {7, "MLS_English", "MLS_ChineseSimplified", nullptr, "dbPath:RES/EnChs does not exist"},
        {7, "MLS_English", "MLS_French", nullptr, "unknown TranStar fromLanguage:MLS_English, toLanguage:MLS_French"},
        {9, "MLS_English", "MLS_French", nullptr, "unknown engineType:9, break."},
    };
    for (const Case& c : cases) {
        KDErrorRef e;
        const std::optional<std::string> path = repo.dbPathWithEngineType(c.type, c.from, c.to, &e);
        if (c.path) {
            EXPECT_EQ(path, (res / c.path).string()) << c.from << " " << c.to;
            EXPECT_FALSE(e);
        } else {
            EXPECT_EQ(path, std::nullopt) << c.from << " " << c.to;
            std::string message = c.message;
            // The resource folder is known only at run time, so RES in the table stands for it.
            // Messages without that mark are compared as written.
            if (const size_t at = message.find("RES"); at != std::string::npos) message.replace(at, 3, res.string());
            ExpectRefusal(e, "DefaultDictionaryDataSourceRepository", message);
        }
    }
    // The pair is one that succeeds above, so the refusal comes from the empty bundle path alone.
    const DefaultDictionaryDataSourceRepository noBundle("", "");
    KDErrorRef e;
    EXPECT_EQ(noBundle.dbPathWithEngineType(8, "MLS_English", "MLS_Spanish", &e), std::nullopt);
    ExpectRefusal(e, "DefaultDictionaryDataSourceRepository", "bundlePath is nil.");
}

TEST(DictionaryFolderPathTest, OnlyPlainFolderNames) {
    // A name has to be a single path component, but not a GUID: one with a space is accepted. The
    // last row passes its length of 3, because a plain C string would end at the zero byte and
    // become the valid name a.
    struct Case {
        std::string id;
        std::optional<std::string> path;
    } cases[] = {
        {"", "/s"},
        {kGuid, std::string("/s/") + kGuid},
        {"dict one", "/s/dict one"},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"a/b", std::nullopt},
        {std::string("/etc"), std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DictionaryFolderPath("/s", c.id), c.path) << c.id;
}

using RemoveDictionaryFolderTest = TempFolder;

TEST_F(RemoveDictionaryFolderTest, RemovesOnlyAGuidFolderDirectlyInTheStore) {
    // The table of refusals runs first and the one real removal last, because several rows need
    // the kGuid folder still in place to prove that nothing was touched.
    const fs::path store = root_ / "store";
    const fs::path outside = root_ / "outside";
    Touch(outside / "keep.txt");
    Touch(store / kGuid / "dict.idx");
    Touch(store / kGuid / "sub" / "dict.dict");
    Touch(store / "not-a-guid" / "x");
    // A GUID folder one level too deep. Its own name is well formed, but the id that reaches it
    // contains separators and has to be refused.
    Touch(store / kGuid2 / "nested" / kGuid / "x");
    // A GUID-named link to a folder outside the store.
    const std::string linkGuid = "16fd2706-8baf-433b-82eb-8c7fada847da";
    // Following this link during removal would delete keep.txt, which is why the matching row
    // watches the file outside.
    fs::create_directory_symlink(outside, store / linkGuid);
    // A GUID-named file, not a folder.
    const std::string fileGuid = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    Touch(store / fileGuid);

    struct Case {
        std::string id;
        bool removed;
        // A path that must survive the refused call. For ids that could climb out of the store, it
        // is the target they would have reached.
        fs::path mustStay;
    } cases[] = {
        {"not-a-guid", false, store / "not-a-guid" / "x"},
        {"..", false, store},
        {".", false, store},
        {"", false, store},
        {linkGuid, false, outside / "keep.txt"},
        {fileGuid, false, store / fileGuid},
        {std::string(kGuid2) + "/nested/" + kGuid, false, store / kGuid2 / "nested" / kGuid / "x"},
        {std::string("{") + kGuid + "}", false, store / kGuid},
        {"0F8FAD5B-D9CB-469F-A165-70867728950", false, store / kGuid},  // 35 characters
        {"../outside", false, outside / "keep.txt"},
        {"9a1f8b3c-0000-4000-8000-000000000000", false, store},  // well formed, no such folder
    };
    for (const Case& c : cases) {
        KDErrorRef e;
        EXPECT_EQ(RemoveDictionaryFolder(store.string(), c.id, "Pane", &e), c.removed) << c.id;
        EXPECT_TRUE(fs::exists(c.mustStay)) << c.id;
        ASSERT_TRUE(e) << c.id;
        // The domain is the text passed in by the caller, so the error names the caller and not
        // the function that removes.
        EXPECT_EQ(e->domain(), "Pane");
        EXPECT_EQ(e->code(), 2);
    }
    // A refused link is left in place as well; neither the link nor its target is removed.
    EXPECT_TRUE(fs::is_symlink(store / linkGuid));

    KDErrorRef e;
    // The id in its plain form now succeeds, and the folder goes with its subfolder. The slot
    // stays empty on success.
    EXPECT_TRUE(RemoveDictionaryFolder(store.string(), kGuid, "Pane", &e));
    EXPECT_FALSE(e);
    EXPECT_FALSE(fs::exists(store / kGuid));
    EXPECT_TRUE(fs::exists(store / kGuid2 / "nested" / kGuid / "x"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

// A link is refused as an entry of the store, but the store path itself may be one. The folder is
// removed at the real location, and the real store remains.
TEST_F(RemoveDictionaryFolderTest, StoreReachedThroughALinkStillWorks) {
    Touch(root_ / "real" / kGuid / "dict.idx");
    fs::create_directory_symlink(root_ / "real", root_ / "store");
    KDErrorRef e;
    EXPECT_TRUE(RemoveDictionaryFolder((root_ / "store").string(), kGuid, "Pane", &e));
    EXPECT_FALSE(fs::exists(root_ / "real" / kGuid));
    EXPECT_TRUE(fs::exists(root_ / "real"));
}

TEST_F(RemoveDictionaryFolderTest, RepositoryRemovesFromItsOwnStores) {
    const DefaultDictionaryDataSourceRepository repo(root_.string(), "");
    // Both stores hold the same id, so removing it from one must leave the other's folder alone.
    Touch(root_ / "Dictionarys/starDict" / kGuid / "dict.idx");
    Touch(root_ / "Dictionarys/lingoes" / kGuid / "x.ld2");
    KDErrorRef e;
    EXPECT_TRUE(repo.removeStarDictDirectoryWithDictionaryID(kGuid, &e));
    EXPECT_FALSE(fs::exists(root_ / "Dictionarys/starDict" / kGuid));
    EXPECT_TRUE(fs::exists(root_ / "Dictionarys/lingoes" / kGuid));
    // Two dots would name the parent of the store; the check after it confirms that the store is
    // still there.
    EXPECT_FALSE(repo.removeLingoesDirectoryWithDictionaryID("..", &e));
    EXPECT_TRUE(fs::exists(root_ / "Dictionarys/lingoes"));
    // A null slot is allowed on the success path too.
    EXPECT_TRUE(repo.removeLingoesDirectoryWithDictionaryID(kGuid, nullptr));
    EXPECT_FALSE(fs::exists(root_ / "Dictionarys/lingoes" / kGuid));
    // The base class names no store.
    KDErrorRef e2;
    EXPECT_FALSE(BaseDictionaryDataSourceRepository::sharedInstance().removeStarDictDirectoryWithDictionaryID(kGuid, &e2));
    ExpectRefusal(e2, "BaseDictionaryDataSourceRepository", "subclass should override this method.");
}

}  // namespace
