// Trained model sets compiled into the engine. The build turns every file of
// data/models/ into a pair of symbols (begin, end) in a generated assembly
// file; sets that were not trained get an empty pair.
#include "engine/alphabetic/embedded_models.h"

#include "engine/alphabetic/classifier.h"

// C linkage keeps the names unmangled, so a stem pasted between prefix and suffix gives exactly
// the symbol that the linker looks for in the assembly file. The arrays have no bound: only their
// addresses are used, and the length of a set is the distance from begin to end.
#define LEXISCOPE_MODEL_SYMBOLS(stem)                    \
    extern "C" const uint8_t lexiscope_model_##stem##_begin[]; \
    extern "C" const uint8_t lexiscope_model_##stem##_end[];

LEXISCOPE_MODEL_SYMBOLS(eng)
LEXISCOPE_MODEL_SYMBOLS(eng2)
LEXISCOPE_MODEL_SYMBOLS(ar)
LEXISCOPE_MODEL_SYMBOLS(ar2)
LEXISCOPE_MODEL_SYMBOLS(eeu)
LEXISCOPE_MODEL_SYMBOLS(gr)
LEXISCOPE_MODEL_SYMBOLS(weu)
LEXISCOPE_MODEL_SYMBOLS(alnum)
LEXISCOPE_MODEL_SYMBOLS(alnum2)
LEXISCOPE_MODEL_SYMBOLS(ru)
LEXISCOPE_MODEL_SYMBOLS(th)
LEXISCOPE_MODEL_SYMBOLS(th2)
LEXISCOPE_MODEL_SYMBOLS(tr)
LEXISCOPE_MODEL_SYMBOLS(vi)

namespace lexiscope::alphabetic {
namespace {

// A null name means that the instance has no such set at all. A set that exists but was not
// trained has its name, with begin equal to end.
struct EmbeddedEntry {
    const char* name;
    const uint8_t* begin;
    const uint8_t* end;
};

// The stem serves twice, as the name string and inside both symbols, so the two cannot drift
// apart: eng gives {"eng", lexiscope_model_eng_begin, lexiscope_model_eng_end}.
#define LEXISCOPE_MODEL_ENTRY(stem) {#stem, lexiscope_model_##stem##_begin, lexiscope_model_##stem##_end}
constexpr EmbeddedEntry kNoSet = {nullptr, nullptr, nullptr};

// Primary and second set per instance, in InstanceId order.
const EmbeddedEntry kEntries[kInstanceCount][2] = {
    {LEXISCOPE_MODEL_ENTRY(eng), LEXISCOPE_MODEL_ENTRY(eng2)},
    {LEXISCOPE_MODEL_ENTRY(ar), LEXISCOPE_MODEL_ENTRY(ar2)},
    {LEXISCOPE_MODEL_ENTRY(eeu), kNoSet},
    {LEXISCOPE_MODEL_ENTRY(gr), kNoSet},
    {LEXISCOPE_MODEL_ENTRY(weu), kNoSet},
    {LEXISCOPE_MODEL_ENTRY(alnum), LEXISCOPE_MODEL_ENTRY(alnum2)},
    {LEXISCOPE_MODEL_ENTRY(ru), kNoSet},
    {LEXISCOPE_MODEL_ENTRY(th), LEXISCOPE_MODEL_ENTRY(th2)},
    {LEXISCOPE_MODEL_ENTRY(tr), kNoSet},
    {LEXISCOPE_MODEL_ENTRY(vi), kNoSet},
};

// Folds an id outside the table and a kNoSet place into one null, so callers have a single case to
// test.
const EmbeddedEntry* Entry(InstanceId id, bool secondSet) {
    const int i = static_cast<int>(id);
    if (i < 0 || i >= kInstanceCount) return nullptr;
    const EmbeddedEntry& e = kEntries[i][secondSet ? 1 : 0];
    return e.name ? &e : nullptr;
}

}  // namespace

const char* EmbeddedModelName(InstanceId id, bool secondSet) {
    const EmbeddedEntry* e = Entry(id, secondSet);
    return e ? e->name : nullptr;
}

EmbeddedBytes EmbeddedModelSet(InstanceId id, bool secondSet) {
    const EmbeddedEntry* e = Entry(id, secondSet);
    if (!e || e->end <= e->begin) return {};
    return {e->begin, size_t(e->end - e->begin)};
}

// The instance's traits decide whether a second set is needed, not the table above. Both sets are
// checked before the loader is called, so a missing second set leaves the primary uninstalled too.
ModelError LoadEmbeddedModelSets(InstanceId id) {
    const EmbeddedBytes primary = EmbeddedModelSet(id, false);
    const bool needsSecond = TraitsOf(id).second.classCount > 0;
    const EmbeddedBytes second = needsSecond ? EmbeddedModelSet(id, true) : EmbeddedBytes{};
    if (primary.size == 0 || (needsSecond && second.size == 0)) return ModelError::kFileUnreadable;
    return LoadInstanceModelSets(id, primary.data, primary.size, needsSecond ? second.data : nullptr, second.size);
}

}  // namespace lexiscope::alphabetic
