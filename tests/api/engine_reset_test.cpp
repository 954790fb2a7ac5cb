// The one test-only reset returns process-wide values and test hooks to their
// start values.
#include "engine/api/engine_reset.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/broken_glyph_merge.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/instances/central_european_words.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/test_hooks.h"
#include "engine/alphabetic/word_dictionary.h"
#include "engine/alphabetic/word_list_files.h"
#include "engine/alphabetic/word_spaces.h"
#include "engine/base/code_tables.h"
#include "engine/base/engine_state.h"
#include "engine/base/languages.h"
#include "engine/image/tool_memory.h"
#include "engine/layout/layout_tree.h"
#include "engine/postprocess/post_process.h"
#include "engine/postprocess/word_splits.h"
#include "engine/words/rule_word.h"
#include "engine/words/word_rules.h"

namespace lexiscope::api {
namespace {

using alphabetic::InstanceId;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A word list with a 31-entry header and no words: every reader accepts it.
std::vector<uint8_t> EmptyWordList() {
    std::vector<uint8_t> bytes(124, 0);
    bytes[4] = 124;  // h[1]: the word area starts after the header
    return bytes;
}

// How many times the European word splits asked the installed look-up.
int gEuropeanAsked = 0;
int CountingEuropeanLookup(int, const uint16_t*) {
    ++gEuropeanAsked;
    return 0;
}

// Runs the French word splits over "il y dexy vue", "de" and "xy" run together
// across a wide gap (characters 8 columns wide, 2 apart, a digit sets the gap
// before the next): the pass asks the word list when a look-up is installed.
void SplitAFrenchLine() {
    std::vector<layout::LayoutNode> pool(256);
    layout::LayoutTree tree{};
    layout::LayoutTreeInit(pool.data(), &tree, 256, 1000, 100);
    const base::Rect16 whole{0, 30, 999, 0};
    layout::LayoutNode* block = layout::LayoutTreeAddBlock(&tree, nullptr, nullptr, whole, 0);
    layout::LayoutNode* line = layout::LayoutTreeAddLine(&tree, block, nullptr, nullptr, whole, 0);
    int x = 0;
    int gap = 2;
    layout::LayoutNode* last = nullptr;
    for (const char c : std::string("il y 8de8x1y vue")) {
        if (c >= '0' && c <= '9') {
            gap = c - '0';
            continue;
        }
        const int left = last == nullptr ? 0 : x + gap;
        last = layout::LayoutTreeAddChar(
            &tree, line, last, nullptr,
            base::Rect16{static_cast<int16_t>(left), 20, static_cast<int16_t>(left + 7), 5}, 0);
        last->kind = layout::kKindChar;
        last->candCount = 1;
        last->cand[0] = static_cast<uint8_t>(c);
        x = left + 7;
        gap = 2;
    }
    postprocess::SplitEuropeanWords(&tree, line, base::kLanguageFrench);
}

// Every state record and test hook of every layer, set, then reset.
TEST(EngineReset, ReturnsEveryStateRecordAndHookToItsStart) {
    ResetEngineStateForTests();
    const std::string dir = ::testing::TempDir() + "engine_reset_everything";
    mkdir(dir.c_str(), 0755);
    WriteFile(dir + "/dict_eng.dat", EmptyWordList());
    WriteFile(dir + "/phbig30.dat", std::vector<uint8_t>(64, 0));
    WriteFile(dir + "/tab_b5.dat", std::vector<uint8_t>(base::kBig5Layout.FileBytes(), 0));

    // Base: data folder, the last request's report, the cancel flag.
    ASSERT_TRUE(base::SetEngineDataDirectory(dir.c_str()));
    base::SetStatusCause(base::StatusCause::kModelSetInvalid);
    base::SetAnalysisScale(2);
    base::RequestCancel();
    // Mapped data: the word list (instance and dictionary), phrases, code table.
    ASSERT_EQ(alphabetic::InitClassTables(InstanceId::kEng), 1);
    ASSERT_EQ(alphabetic::MapWordListFile(InstanceId::kEng, 1), 1);
    ASSERT_EQ(alphabetic::MapPlainEnglishWordList(InstanceId::kEng), 1);
    ASSERT_EQ(alphabetic::LoadWordDictionary(base::kLanguageEnglish), 1);
    ASSERT_EQ(alphabetic::MappedWordListFileCount(), 1);
    ASSERT_EQ(postprocess::LoadPhraseDictionary(base::kLanguageTraditionalChinese), 1);
    ASSERT_EQ(base::LoadCodeTable(base::kLanguageTraditionalChinese), 1);
    ASSERT_TRUE(base::ApiCodeTable().mapped());
    // The instances' state record.
    alphabetic::InstanceState& english = alphabetic::StateOf(InstanceId::kEng);
    english.useCount = 2;
    english.subLanguage = 3;
    english.modelsLoaded = true;
    alphabetic::SetWordSpaceWidthForTests(InstanceId::kWeu, 9);
    // The alphabetic test hooks.
    const alphabetic::LineTestHooks lineHooks;
    const alphabetic::MergeFormTestHooks mergeHooks;
    const alphabetic::ListLookupHook listHook = [](const char*) { return 0; };
    alphabetic::SetScriptedPipelineForTests(
        [](alphabetic::AlphabeticLineContext&, const base::BITMAPPTR&, alphabetic::GlyphList&, uint16_t, int16_t) {
            return true;
        });
    alphabetic::SetLineTestHooks(&lineHooks);
    alphabetic::SetMergeFormTestHooks(&mergeHooks);
    alphabetic::weu::SetListLookupsForTests(&listHook, &listHook);
    alphabetic::eeu::SetListLookupForTests(&listHook);
    alphabetic::FailDriverAllocationForTests(5);
    // The other layers' hooks.
    words::SetWordLookupsForTests([](uint16_t, const char*, uint16_t) { return 0; },
                                  [](uint16_t, const char*, uint16_t) { return 0; });
    ASSERT_EQ(words::LookupWordForRules(base::kLanguageEnglish, "zzz", 1), 0);
    image::FailImageToolsAllocationForTests(4);
    gEuropeanAsked = 0;
    postprocess::SetEuropeanWordLookup(CountingEuropeanLookup);
    SplitAFrenchLine();
    ASSERT_GT(gEuropeanAsked, 0);

    ResetEngineStateForTests();

    EXPECT_STREQ(base::EngineDataDirectory(), "");
    EXPECT_EQ(base::LastStatusCause(), base::StatusCause::kNone);
    EXPECT_EQ(base::LastAnalysisScale(), 1);
    EXPECT_EQ(base::PollCancelFlag(), 0);

    EXPECT_EQ(alphabetic::MappedWordListFileCount(), 0);
    EXPECT_FALSE(alphabetic::WordDictionaryLoaded());
    EXPECT_FALSE(postprocess::PhraseDictionaryLoaded());
    EXPECT_FALSE(base::ApiCodeTable().mapped());

    for (int i = 0; i < alphabetic::kInstanceCount; ++i) {
        const InstanceId id = static_cast<InstanceId>(i);
        const alphabetic::InstanceState& s = alphabetic::StateOf(id);
        SCOPED_TRACE(i);
        EXPECT_FALSE(s.tablesReady);
        EXPECT_TRUE(s.charTypes.empty());
        EXPECT_FALSE(s.modelsLoaded);
        EXPECT_EQ(s.useCount, 0);
        EXPECT_EQ(s.subLanguage, 0);
        EXPECT_EQ(s.wordList.base, nullptr);
        EXPECT_EQ(s.plainEnglishList.base, nullptr);
        EXPECT_EQ(s.wordArea, nullptr);
        EXPECT_EQ(s.bucketTable[2], 0);
        EXPECT_EQ(alphabetic::WordSpaceWidth(id), 0);
    }

    const alphabetic::TestHooks& hooks = alphabetic::InstalledTestHooks();
    EXPECT_FALSE(hooks.scriptedPipeline);
    EXPECT_EQ(hooks.line, nullptr);
    EXPECT_EQ(hooks.mergeForm, nullptr);
    EXPECT_EQ(hooks.weuWords, nullptr);
    EXPECT_EQ(hooks.weuRoots, nullptr);
    EXPECT_EQ(hooks.eeuWords, nullptr);
    EXPECT_EQ(hooks.driverAllocationCountdown, -1);
    EXPECT_FALSE(alphabetic::DriverAllocationFailurePendingForTests());

    EXPECT_NE(words::LookupWordForRules(base::kLanguageEnglish, "zzz", 1), 0);  // no list: not the hook's 0
    EXPECT_FALSE(image::ImageToolsAllocationFailurePendingForTests());
    gEuropeanAsked = 0;
    SplitAFrenchLine();
    EXPECT_EQ(gEuropeanAsked, 0);
}

TEST(EngineReset, ClearsStateAndPendingTestHooks) {
    ASSERT_TRUE(base::SetEngineDataDirectory("/somewhere"));
    base::RequestCancel();
    alphabetic::FailDriverAllocationForTests(3);
    ASSERT_TRUE(alphabetic::DriverAllocationFailurePendingForTests());

    ResetEngineStateForTests();

    EXPECT_STREQ(base::EngineDataDirectory(), "");
    EXPECT_EQ(base::PollCancelFlag(), 0);
    EXPECT_FALSE(alphabetic::DriverAllocationFailurePendingForTests());
}

// The instances' list-lookup seams are cleared too: after the reset a lookup
// goes to the (here unloaded) lists, never to a hook a suite left behind.
TEST(EngineReset, ClearsTheInstancesListLookupHooks) {
    int asked = 0;
    const alphabetic::eeu::ListLookup eeuHook = [&asked](const char*) { ++asked; return 0; };
    const alphabetic::weu::ListLookup weuHook = [&asked](const char*) { ++asked; return 0; };
    alphabetic::eeu::SetListLookupForTests(&eeuHook);
    alphabetic::weu::SetListLookupsForTests(&weuHook, &weuHook);
    ASSERT_EQ(alphabetic::eeu::LookupWord8("slowo"), 0);
    ASSERT_EQ(alphabetic::weu::LookupWord8("wort"), 0);
    ASSERT_EQ(asked, 2);

    ResetEngineStateForTests();

    EXPECT_NE(alphabetic::eeu::LookupWord8("slowo"), 0);
    EXPECT_NE(alphabetic::weu::LookupWord8("wort"), 0);
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace lexiscope::api
