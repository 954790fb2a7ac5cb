// The settings store: the -99 rules, the seven kinds, defaults after a remove,
// snapshot and restore, persistence across processes, damaged files.
#include "app/foundation/kd_settings_controller.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/log.h"
#include "tests/platform/temp_folder.h"

using namespace lexiscope::foundation;
using namespace lexiscope::platform;
using lexiscope::testing::TempFolder;

namespace {

// Builds the store in three layers: a memory backend, the UserDefaults that owns it, and the
// controller on top. The tests act through the controller and then look at the backend to see what
// was really written and how often.
class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() {
        auto owned = std::make_unique<MemorySettingsBackend>();
        // Taken before the move, because owned is null afterwards. The pointer stays valid as long
        // as defaults_ keeps the backend.
        backend_ = owned.get();
        defaults_ = std::make_shared<UserDefaults>(std::move(owned));
        store_ = std::make_unique<KDSettingsController>(defaults_);
    }
    MemorySettingsBackend* backend_;
    std::shared_ptr<UserDefaults> defaults_;
    std::unique_ptr<KDSettingsController> store_;
};

TEST_F(SettingsTest, MissingIntegerRules) {
    KDSettingsController& s = *store_;
    EXPECT_EQ(s.integerValueWithKey("PreferenceController_HandType"), kSettingsNoInteger);
    EXPECT_EQ(s.integerValueWithKey(""), -99);
    // A registered 0 reads as 0, so it can be told apart from a missing key.
    s.setDefaultIntegerValue(0, "zero");
    EXPECT_EQ(s.integerValueWithKey("zero"), 0);
    // A default of -99 reads exactly like a missing key, so a caller cannot tell the two apart.
    s.setDefaultIntegerValue(-99, "marker");
    EXPECT_EQ(s.integerValueWithKey("marker"), -99);
    // -99 is never stored: the stored 5 stays, and nothing is written.
    s.setIntegerValue(5, "n");
    // The backend counts its saves. Comparing the count before and after shows that a call wrote
    // nothing, which reading the value back could not prove.
    const int saves = backend_->saves;
    s.setIntegerValue(-99, "n");
    EXPECT_EQ(s.integerValueWithKey("n"), 5);
    EXPECT_EQ(backend_->saves, saves);
    // A caller that takes non-zero as YES reads a missing key as YES.
    EXPECT_TRUE(s.integerValueWithKey("PreferenceController_FirstRun") != 0);
}

TEST_F(SettingsTest, IntegerReadsOfOtherKinds) {
    KDSettingsController& s = *store_;
    // Text is read up to the first character that does not fit, so " 42abc" gives 42. "abc" gives
    // 0 and not -99, because the key does exist. Fractions are cut toward zero, so -3.9 gives -3,
    // and values too large for the type stop at INT64_MAX.
    const struct {
        PlistValue stored;
        int64_t expected;
    } cases[] = {
        {PlistValue(" 42abc"), 42}, {PlistValue("-7"), -7},   {PlistValue("abc"), 0},
        {PlistValue(3.9), 3},       {PlistValue(-3.9), -3},   {PlistValue(true), 1},
        {PlistValue("99999999999999999999"), INT64_MAX},      {PlistValue(1e300), INT64_MAX},
    };
    for (const auto& c : cases) {
        // Stored through the defaults directly, since the controller's integer setter could not
        // put these other kinds under the key.
        defaults_->SetObject("k", c.stored);
        EXPECT_EQ(s.integerValueWithKey("k"), c.expected);
    }
}

TEST_F(SettingsTest, EachKindRegistersStoresAndReads) {
    KDSettingsController& s = *store_;
    const PlistArray languages{PlistValue("MLS_English"), PlistValue("MLS_ChineseTraditional")};
    const PlistDict dict{{"a", 1}};
    const PlistData point{1, 2, 3, 4};
    const Date date{1700000000000000};

    // The first half only registers defaults, one for each kind, and reads them back through the
    // getter of that kind.
    s.setDefaultArrayValue(languages, "PreferenceController_OCRLanguages");
    s.setDefaultDictionaryValue(dict, "dict");
    s.setDefaultDataValue(point, "PreferenceController_CalibratePoint");
    s.setDefaultIntegerValue(1, "PreferenceController_HandType");
    s.setDefaultStringValue("~/Documents/Kandrel/Snapwand/", "PreferenceController_PhotoPath");
    s.setDefaultDateValue(date, "date");
    s.setDefaultNumberValue(PlistValue(2.5), "number");
    EXPECT_EQ(*s.arrayValueWithKey("PreferenceController_OCRLanguages"), PlistValue(languages));
    EXPECT_EQ(*s.dictionaryValueWithKey("dict"), PlistValue(dict));
    EXPECT_EQ(*s.dataValueWithKey("PreferenceController_CalibratePoint"), point);
    EXPECT_EQ(s.integerValueWithKey("PreferenceController_HandType"), 1);
    EXPECT_EQ(*s.stringValueWithKey("PreferenceController_PhotoPath"), "~/Documents/Kandrel/Snapwand/");
    EXPECT_EQ(*s.dateValueWithKey("date"), PlistValue(date));
    EXPECT_EQ(*s.numberValueWithKey("number"), PlistValue(2.5));
    EXPECT_FALSE(s.allSettingsDict());  // registered defaults are not stored

    // The second half stores a different value under each of the same keys, so every read below
    // shows that a stored value hides the registered one.
    s.setArrayValue(PlistArray{PlistValue("MLS_Korean+Hanja")}, "PreferenceController_OCRLanguages");
    s.setDictionaryValue(PlistDict{{"b", 2}}, "dict");
    s.setDataValue(PlistData{9}, "PreferenceController_CalibratePoint");
    s.setIntegerValue(2, "PreferenceController_HandType");
    s.setStringValue("/photos", "PreferenceController_PhotoPath");
    s.setDateValue(Date{5}, "date");
    // The default was the fraction 2.5 and the stored value is an integer, so a number may change
    // its form under the same key.
    s.setNumberValue(PlistValue(int64_t(7)), "number");
    EXPECT_EQ(*s.arrayValueWithKey("PreferenceController_OCRLanguages"), PlistValue(PlistArray{PlistValue("MLS_Korean+Hanja")}));
    EXPECT_EQ(*s.dictionaryValueWithKey("dict"), PlistValue(PlistDict{{"b", 2}}));
    EXPECT_EQ(*s.dataValueWithKey("PreferenceController_CalibratePoint"), PlistData{9});
    EXPECT_EQ(s.integerValueWithKey("PreferenceController_HandType"), 2);
    EXPECT_EQ(*s.stringValueWithKey("PreferenceController_PhotoPath"), "/photos");
    EXPECT_EQ(*s.dateValueWithKey("date"), PlistValue(Date{5}));
    EXPECT_EQ(*s.numberValueWithKey("number"), PlistValue(int64_t(7)));
    // Every store is written through at once.
    EXPECT_EQ(backend_->stored.size(), 7u);
    // Seven setter calls made seven saves. The registrations above added none.
    EXPECT_EQ(backend_->saves, 7);
}

TEST_F(SettingsTest, ReadsByKindAndIgnoredStores) {
    KDSettingsController& s = *store_;
    s.setIntegerValue(12, "twelve");
    // The string getter turns a stored integer into text.
    EXPECT_EQ(*s.stringValueWithKey("twelve"), "12");
    s.setStringValue("text", "text");
    // The data getter does not convert: a string under the key reads as nothing.
    EXPECT_FALSE(s.dataValueWithKey("text"));
    EXPECT_EQ(*s.arrayValueWithKey("text"), PlistValue("text"));  // whatever kind is found
    const int saves = backend_->saves;
    // Three stores that must be ignored: no value, an empty key, and a value of the wrong kind for
    // the number setter. The old text and the save count both have to stay as they were.
    s.setStringValue(std::nullopt, "text");
    s.setStringValue("x", "");
    s.setNumberValue(PlistValue("not a number"), "text");
    EXPECT_EQ(*s.stringValueWithKey("text"), "text");
    EXPECT_EQ(backend_->saves, saves);
    EXPECT_FALSE(s.stringValueWithKey(""));
    EXPECT_FALSE(s.stringValueWithKey("absent"));
}

TEST_F(SettingsTest, RegisteredDefaultShowsAgainAfterRemove) {
    KDSettingsController& s = *store_;
    s.setDefaultStringValue("default", "k");
    s.setStringValue("stored", "k");
    EXPECT_EQ(*s.stringValueWithKey("k"), "stored");
    // Removes only the stored value. The registered default lies beneath it and was never part of
    // the backend, which is empty afterwards.
    s.removeValueWithKey("k");
    EXPECT_EQ(*s.stringValueWithKey("k"), "default");
    EXPECT_TRUE(backend_->stored.empty());
}

TEST_F(SettingsTest, SnapshotAndRestoreOfTheWholeDomain) {
    KDSettingsController& s = *store_;
    s.setDefaultIntegerValue(3, "registered");
    s.setIntegerValue(1, "a");
    s.setStringValue("x", "b");
    // The snapshot holds the two stored keys and leaves out "registered", which exists only as a
    // default.
    const std::optional<PlistDict> snapshot = s.allSettingsDict();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->size(), 2u);
    s.setIntegerValue(2, "a");
    s.setStringValue("new", "c");
    // Clears the changed "a", the untouched "b" and the new "c". The restore then brings back just
    // the two keys of the snapshot, with "a" at 1 again.
    s.removeAllSettings();
    s.setAllSettingsWithDict(snapshot);
    EXPECT_EQ(s.integerValueWithKey("a"), 1);
    EXPECT_EQ(*s.stringValueWithKey("b"), "x");
    EXPECT_FALSE(s.stringValueWithKey("c"));
    // Registered defaults belong to neither the clearing nor the restore, so this one still
    // answers.
    EXPECT_EQ(s.integerValueWithKey("registered"), 3);
    // Synchronizes first, so that the comparison sees the backend with everything written out.
    ASSERT_TRUE(defaults_->Synchronize());
    EXPECT_EQ(backend_->stored, *snapshot);
    // A snapshot taken when nothing was stored restores an empty store.
    s.setAllSettingsWithDict(std::nullopt);
    EXPECT_FALSE(s.allSettingsDict());
}

TEST(SettingsSharedTest, ClassFormsShareOneStore) {
    auto defaults = std::make_shared<UserDefaults>(std::make_unique<MemorySettingsBackend>());
    KDSettingsController& shared = KDSettingsController::sharedInstance();
    // The shared instance serves the whole process, so its settings are kept here and put back at
    // the end of the test.
    auto saved = shared.settings();
    shared.setSettings(defaults);
    // A subclass reaches the same shared instance.
    struct PreferenceFacade : KDSettingsController {
        static int64_t handType() { return sharedInstance().integerValueWithKey("PreferenceController_HandType"); }
    };
    KDSettingsController::sharedInstance().setIntegerValue(4, "PreferenceController_HandType");
    EXPECT_EQ(PreferenceFacade::handType(), 4);
    // The inherited static function returns the same object, so a subclass does not get a store of
    // its own.
    EXPECT_EQ(&PreferenceFacade::sharedInstance(), &shared);
    shared.setSettings(saved);
}

TEST(SettingsFileTest, ValuesSurviveANewProcess) {
    TempFolder dir;
    const std::string path = dir / "config/lexiscope/settings.plist";
    // A real second process shares no memory with this one after the fork, so the values read
    // below can only have come through the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child stores and exits without any clean-up of its own.
        KDSettingsController store(std::make_shared<UserDefaults>(std::make_unique<FileSettingsBackend>(path)));
        store.setIntegerValue(17, "AppOpenCount");
        store.setStringValue("1.0.3", "PreferenceController_LastRunVersion");
        store.setDataValue(PlistData{0, 1, 2}, "PreferenceController_CalibratePoint");
        // Leaves without running destructors or returning into the test runner. The temporary
        // folder therefore stays for the parent, and the values survive only because each setter
        // had already written them.
        _exit(0);
    }
    int status = 0;
    // Waits for the child to end before the file is opened, so the parent cannot read it half way
    // through the stores.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // True only for a normal exit, so a child killed by a signal fails here and not in the value
    // checks.
    ASSERT_TRUE(WIFEXITED(status));
    KDSettingsController store(std::make_shared<UserDefaults>(std::make_unique<FileSettingsBackend>(path)));
    EXPECT_EQ(store.integerValueWithKey("AppOpenCount"), 17);
    EXPECT_EQ(*store.stringValueWithKey("PreferenceController_LastRunVersion"), "1.0.3");
    EXPECT_EQ(*store.dataValueWithKey("PreferenceController_CalibratePoint"), (PlistData{0, 1, 2}));
}

TEST(SettingsFileTest, DamagedFileGivesDefaultsAndIsKeptAside) {
    TempFolder dir;
    const std::string path = dir / "settings.plist";
    {
        KDSettingsController store(std::make_shared<UserDefaults>(std::make_unique<FileSettingsBackend>(path)));
        store.setIntegerValue(1, "PreferenceController_HandType");
    }
    const std::string whole = TempFolder::Read(path);
    // Keeps only the first half of the file, so it still begins like a settings file but can no
    // longer be read as a whole.
    TempFolder::Write(path, whole.substr(0, whole.size() / 2));
    std::vector<std::string> logged;
    // Installed before the store is built, because the damaged file is noticed and logged during
    // construction. The text is copied out of the view, which need not outlive the call.
    LogSink previous = SetLogSink([&](std::string_view m) { logged.emplace_back(m); });
    KDSettingsController store(std::make_shared<UserDefaults>(std::make_unique<FileSettingsBackend>(path)));
    // The sink refers to the local vector, so the previous one is put back as soon as the store
    // exists.
    SetLogSink(previous);
    store.setDefaultIntegerValue(0, "PreferenceController_HandType");
    // The 1 stored earlier is lost with the damaged file, so the registered 0 answers.
    EXPECT_EQ(store.integerValueWithKey("PreferenceController_HandType"), 0);
    ASSERT_EQ(logged.size(), 1u);
    // The damaged bytes are kept under the same name with ".refused" added, exactly as they were
    // found.
    EXPECT_EQ(TempFolder::Read(path + ".refused"), whole.substr(0, whole.size() / 2));
    // New values go to a new file; the refused one is untouched.
    store.setIntegerValue(2, "PreferenceController_HandType");
    EXPECT_EQ(TempFolder::Read(path + ".refused"), whole.substr(0, whole.size() / 2));
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
