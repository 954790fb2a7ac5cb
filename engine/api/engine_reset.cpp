// The test-only reset of every process-wide engine value.
#include "engine/api/engine_reset.h"

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/test_hooks.h"
#include "engine/alphabetic/word_dictionary.h"
#include "engine/alphabetic/word_list_files.h"
#include "engine/api/phrase_at_point.h"
#include "engine/base/code_tables.h"
#include "engine/base/engine_state.h"
#include "engine/image/tool_memory.h"
#include "engine/postprocess/post_process.h"
#include "engine/postprocess/word_splits.h"
#include "engine/stardict/sorted_index.h"
#include "engine/words/word_rules.h"

namespace lexiscope::api {

void ResetEngineStateForTests() {
    // Everything a call can leave behind: the current image, loaded languages
    // and dispatch flags, mapped dictionaries and code tables.
    ResetPhraseStateForTests();
    lexiscope::postprocess::UnloadPhraseDictionary();
    lexiscope::postprocess::SetEuropeanWordLookup(nullptr);
    lexiscope::alphabetic::UnloadWordDictionary();
    base::UnloadCodeTable();
    lexiscope::stardict::CloseStarDictMapping();
    // The alphabetic instances' one state array (their lists released), then
    // any word-list file a test left mapped.
    lexiscope::alphabetic::ResetInstanceStatesForTests();
    lexiscope::alphabetic::ReleaseWordListFilesForTests();
    // Test hooks: each layer's record.
    lexiscope::alphabetic::ResetTestHooks();
    lexiscope::words::SetWordLookupsForTests(nullptr, nullptr);
    lexiscope::image::ResetImageToolsForTests();
    // The data folder, the last request's report and the cancel flag.
    base::ResetBaseStateForTests();
}

}  // namespace lexiscope::api
