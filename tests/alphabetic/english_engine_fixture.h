// Test fixture of the suites that read rendered lines with the English
// recogniser and its trained model sets: a clean engine, the instance loaded
// in mode 1 with its embedded models, released and reset after each test.
// Skips the test when this build has no trained English sets.
#pragma once

#include <gtest/gtest.h>

#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/line_result.h"
#include "engine/alphabetic/test_hooks.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"

namespace lexiscope::alphabetic::testing {

// Which word list the loaded instance maps.
enum class EnglishWordList {
    kNone,     // no data folder is set: lines are read without a word list
    kBundled,  // the bundled data folder's "dict_eng.dat", as the command line reads
};

template <EnglishWordList kList = EnglishWordList::kNone>
class EnglishEngineTest : public ::testing::Test {
protected:
    static constexpr InstanceId kEnglish = InstanceId::kEng;
    static constexpr int16_t kEnglishMode = 1;

    void SetUp() override {
        // Every process-wide value, test hooks included, back to its start value.
        api::ResetEngineStateForTests();
        if (EmbeddedModelSet(kEnglish, false).size == 0 || EmbeddedModelSet(kEnglish, true).size == 0) {
            GTEST_SKIP() << "the trained English model sets are not in this build";
        }
        if (kList == EnglishWordList::kBundled) {
            ASSERT_TRUE(base::SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR));
        }
        ASSERT_EQ(EngineInit(kEnglish, kEnglishMode), 1);
        loaded_ = true;
        ASSERT_EQ(LoadEmbeddedModelSets(kEnglish), ModelError::kOk);
    }
    void TearDown() override {
        if (loaded_) EngineRelease(kEnglish);
        loaded_ = false;
        api::ResetEngineStateForTests();
    }

private:
    bool loaded_ = false;
};

// Runs an instance's line pipeline (English unless told) over a binarised
// line image with the stage hooks set; current points at the line's glyph
// list while the hooks run, and currentContext (when given) at its context.
inline void RunLinePipelineWithHooks(const LineTestHooks& hooks, GlyphList*& current, const base::BITMAPPTR& image,
                                     InstanceId id = InstanceId::kEng, int16_t mode = 1,
                                     AlphabeticLineContext** currentContext = nullptr) {
    SetScriptedPipelineForTests([&](AlphabeticLineContext& context, const base::BITMAPPTR& line, GlyphList& list,
                                    uint16_t flags, int16_t lineMode) {
        current = &list;
        if (currentContext != nullptr) *currentContext = &context;
        SetLineTestHooks(&hooks);
        const bool ok = RecognizeLineGlyphs(context, line, list, static_cast<uint8_t>(flags), lineMode);
        SetLineTestHooks(nullptr);
        return ok;
    });
    LineResultBuffer buffer{};
    EngineRecognize(id, &buffer, 7, mode, image);
    SetScriptedPipelineForTests(nullptr);
}

}  // namespace lexiscope::alphabetic::testing
