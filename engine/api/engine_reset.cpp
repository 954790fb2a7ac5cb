// The test-only reset of every process-wide engine value.
#include "engine/api/engine_reset.h"

#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/instances/central_european_words.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/word_dictionary.h"
#include "engine/api/phrase_at_point.h"
#include "engine/base/code_tables.h"
#include "engine/base/engine_state.h"
#include "engine/image/tool_memory.h"
#include "engine/postprocess/post_process.h"
#include "engine/stardict/sorted_index.h"
#include "engine/words/word_rules.h"

namespace lexiscope::api {

void ResetEngineStateForTests() {
    // Everything a call can leave behind: the current image and dispatch flags,
    // mapped dictionaries and code tables, the recogniser instances' state.
    ResetPhraseStateForTests();
    lexiscope::postprocess::UnloadPhraseDictionary();
    lexiscope::alphabetic::UnloadWordDictionary();
    base::UnloadCodeTable();
    lexiscope::stardict::CloseStarDictMapping();
    lexiscope::alphabetic::ResetEnginesForTests();
    lexiscope::alphabetic::ResetInstanceStatesForTests();
    lexiscope::image::ResetImageToolsForTests();
    // Test hooks: the pipeline's stage hooks and a pending allocation failure.
    lexiscope::alphabetic::SetLineTestHooks(nullptr);
    lexiscope::alphabetic::FailDriverAllocationForTests(-1);
    lexiscope::words::SetWordLookupsForTests(nullptr, nullptr);
    lexiscope::alphabetic::eeu::SetListLookupForTests(nullptr);
    lexiscope::alphabetic::weu::SetListLookupsForTests(nullptr, nullptr);
    base::ResetBaseStateForTests();
}

}  // namespace lexiscope::api
