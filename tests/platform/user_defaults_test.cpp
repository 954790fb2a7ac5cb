// The user-defaults store: lookup order, the file backend's atomic writes,
// refused files kept aside, and the flush timer.
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/log.h"
#include "tests/platform/temp_folder.h"

using namespace lexiscope::platform;
using lexiscope::testing::TempFolder;

namespace {

// Collects warnings for the length of a test.
class CapturedLog {
public:
    // The sink keeps a pointer to this object, so the object must stay where it is until its
    // destructor puts the previous sink back. With nested captures, the inner one has to end
    // first.
    CapturedLog() {
        // The message arrives as a view, and emplace_back makes a string of its own from it, so
        // the lines stay valid after the log call returns.
        previous_ = SetLogSink([this](std::string_view m) { lines.emplace_back(m); });
    }
    ~CapturedLog() { SetLogSink(previous_); }
    std::vector<std::string> lines;

private:
    LogSink previous_;
};

TEST(UserDefaultsTest, StoredValueWinsOverRegisteredDefault) {
    auto backend = std::make_unique<MemorySettingsBackend>();
    UserDefaults defaults(std::move(backend));
    defaults.RegisterDefaults({{"k", 1}});
    EXPECT_EQ(*defaults.ObjectForKey("k"), PlistValue(1));
    defaults.SetObject("k", 2);
    EXPECT_EQ(*defaults.ObjectForKey("k"), PlistValue(2));
    // Removing the stored value uncovers the registered default again; it doesn't remove the
    // default.
    defaults.RemoveObject("k");
    EXPECT_EQ(*defaults.ObjectForKey("k"), PlistValue(1));
    EXPECT_FALSE(defaults.ObjectForKey("other"));
    // The only stored key is gone, and the registered default for k doesn't count as part of the
    // persistent domain.
    EXPECT_FALSE(defaults.PersistentDomain());
}

TEST(UserDefaultsTest, SynchronizeWritesOnlyAChangedDomain) {
    auto owned = std::make_unique<MemorySettingsBackend>();
    // The raw pointer is taken before ownership moves into the store. It stays usable as long as
    // defaults lives.
    MemorySettingsBackend* backend = owned.get();
    UserDefaults defaults(std::move(owned));
    EXPECT_TRUE(defaults.Synchronize());
    // Synchronising a store without changes reports success but must not reach the backend.
    EXPECT_EQ(backend->saves, 0);
    defaults.SetObject("a", "x");
    EXPECT_TRUE(defaults.Synchronize());
    EXPECT_EQ(backend->saves, 1);
    EXPECT_EQ(backend->stored, (PlistDict{{"a", "x"}}));
    EXPECT_TRUE(defaults.Synchronize());
    EXPECT_EQ(backend->saves, 1);
    // A failed write is tried again at the next synchronisation.
    backend->failSaves = true;
    defaults.SetObject("b", "y");
    EXPECT_FALSE(defaults.Synchronize());
    backend->failSaves = false;
    // No value is set between the failed call and this one, so the failure must have left the
    // domain marked as changed. The write carries the whole domain, a as well as b.
    EXPECT_TRUE(defaults.Synchronize());
    EXPECT_EQ(backend->stored, (PlistDict{{"a", "x"}, {"b", "y"}}));
}

TEST(UserDefaultsTest, UnwritableValueIsRefused) {
    CapturedLog log;
    UserDefaults defaults(std::make_unique<MemorySettingsBackend>());
    // The explicit length of 10 keeps the zero byte inside the string; without it the text would
    // end after "nul" and be an ordinary value.
    EXPECT_FALSE(defaults.SetObject("k", std::string("nul\0inside", 10)));
    EXPECT_FALSE(defaults.ObjectForKey("k"));
    ASSERT_EQ(log.lines.size(), 1u);
}

TEST(UserDefaultsTest, FileBackendSurvivesANewStore) {
    TempFolder dir;
    // Neither config nor config/lexiscope exists yet, so the backend has to create the parent
    // folders before it can save.
    const std::string path = dir / "config/lexiscope/settings.plist";
    {
        UserDefaults defaults(std::make_unique<FileSettingsBackend>(path));
        defaults.SetObject("text", "hello");
        defaults.SetObject("blob", PlistData{1, 2, 3});
        ASSERT_TRUE(defaults.Synchronize());
    }
    UserDefaults again(std::make_unique<FileSettingsBackend>(path));
    EXPECT_EQ(*again.ObjectForKey("text"), PlistValue("hello"));
    EXPECT_EQ(*again.ObjectForKey("blob"), PlistValue(PlistData{1, 2, 3}));
    // No temporary file is left beside the settings file.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "config/lexiscope")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(UserDefaultsTest, DestructionWritesUnsynchronisedChanges) {
    TempFolder dir;
    const std::string path = dir / "settings.plist";
    {
        UserDefaults defaults(std::make_unique<FileSettingsBackend>(path));
        // Synchronize is not called here. The end of the block destroys the store, and that alone
        // must write the file.
        defaults.SetPersistentDomain({{"restored", 7}});
    }
    UserDefaults again(std::make_unique<FileSettingsBackend>(path));
    EXPECT_EQ(*again.ObjectForKey("restored"), PlistValue(7));
}

TEST(UserDefaultsTest, DamagedFileIsRefusedKeptAsideAndDefaultsUsed) {
    TempFolder dir;
    const std::string path = dir / "settings.plist";
    {
        UserDefaults defaults(std::make_unique<FileSettingsBackend>(path));
        defaults.SetObject("k", "stored");
        defaults.SetObject("n", 5);
    }
    // The store above has been destroyed by now, so the file is complete and can serve as the
    // source for the damaged versions.
    const std::string whole = TempFolder::Read(path);
    // Makes sure there is real content, so that half of it is a truly damaged file.
    ASSERT_GT(whole.size(), 20u);
    const struct {
        const char* name;
        std::string bytes;
    } damages[] = {
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"garbage", std::string(300, '\x9C')},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist><array/></plist>"},
    };
    // The round decides the expected name: the first refused file gets .refused, the second
    // .refused-2 and the third .refused-3, because the earlier ones are still in the folder.
    int round = 0;
    for (const auto& damage : damages) {
        // The file has to be written anew each time, since the previous round ended with nothing
        // at this path.
        TempFolder::Write(path, damage.bytes);
        // Declared before the store, so it captures what is logged while the store is built and is
        // still in place when the store is destroyed.
        CapturedLog log;
        UserDefaults defaults(std::make_unique<FileSettingsBackend>(path));
        defaults.RegisterDefaults({{"k", "default"}});
        EXPECT_EQ(*defaults.ObjectForKey("k"), PlistValue("default")) << damage.name;
        // n was stored but has no registered default, so its absence shows that nothing is
        // salvaged from the damaged file.
        EXPECT_FALSE(defaults.ObjectForKey("n")) << damage.name;
        ASSERT_EQ(log.lines.size(), 1u) << damage.name;
        EXPECT_NE(log.lines[0].find("refused"), std::string::npos) << log.lines[0];
        // The damaged bytes are kept aside under a name of their own.
        const std::string aside = round == 0 ? path + ".refused" : path + ".refused-" + std::to_string(round + 1);
        EXPECT_NE(log.lines[0].find(aside), std::string::npos) << log.lines[0];
        EXPECT_EQ(TempFolder::Read(aside), damage.bytes) << damage.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << damage.name;
        ++round;
    }
}

TEST(UserDefaultsTest, FlushTimerWritesPendingChangesOnce) {
    // The clock and dispatcher come before the store so that they outlive it, as the store is
    // given a pointer to the dispatcher.
    FakeClock clock;
    ManualDispatcher dispatcher(clock);
    auto owned = std::make_unique<MemorySettingsBackend>();
    MemorySettingsBackend* backend = owned.get();
    UserDefaults defaults(std::move(owned));
    defaults.SetFlushTimer(&dispatcher, 500000);
    // Three changes in a row must share one flush, and only the last state is written: b without
    // a.
    defaults.SetPersistentDomain({{"a", 1}});
    defaults.RemovePersistentDomain();
    defaults.SetPersistentDomain({{"b", 2}});
    // One step short of the delay of 500000 nothing may be saved; the further step of 1 reaches it
    // exactly.
    dispatcher.RunFor(499999);
    EXPECT_EQ(backend->saves, 0);
    dispatcher.RunFor(1);
    EXPECT_EQ(backend->saves, 1);
    EXPECT_EQ(backend->stored, (PlistDict{{"b", 2}}));
}

}  // namespace
