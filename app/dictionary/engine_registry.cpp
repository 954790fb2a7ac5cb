// The engine class table and the type -> class-name registry.
#include "app/dictionary/engine_registry.h"

#include <mutex>

namespace lexiscope::dictionary {
namespace {

// The mutex guards the map only. Each entry is an immutable shared object, so a caller can go on
// using one after the lock is released.
struct ClassTable {
    std::mutex mutex;
    std::map<std::string, EngineClassRef> classes;
};

// Takes no lock itself: the caller must hold the table's mutex or, as in Table(), own a table no
// other thread can see yet.
void Add(ClassTable& table, EngineClass engineClass) {
    if (engineClass.name.empty() || !engineClass.sharedInstance) return;
    // Copied before the move below, which is evaluated before the map key and would leave
    // engineClass.name unreliable as a key.
    std::string name = engineClass.name;
    table.classes[name] = std::make_shared<const EngineClass>(std::move(engineClass));
}

// The table, made with the built-in classes on first use; kept for the process.
ClassTable& Table() {
    // Initialisation of a local static runs once, with concurrent first callers waiting, so
    // filling the table needs no lock. BuiltInEngineClasses must not call back into this registry,
    // since re-entering the initialiser is undefined behaviour.
    static ClassTable* table = [] {
        auto* made = new ClassTable();
        for (EngineClass& c : BuiltInEngineClasses()) Add(*made, std::move(c));
        return made;
    }();
    return *table;
}

}  // namespace

void RegisterEngineClass(EngineClass engineClass) {
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    Add(table, std::move(engineClass));
}

void UnregisterEngineClass(const std::string& name) {
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.classes.erase(name);
}

EngineClassRef EngineClassNamed(const std::string& name) {
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.classes.find(name);
    // The shared pointer is copied before the lock guard is destroyed, so a concurrent erase
    // cannot free the class in between.
    return it == table.classes.end() ? nullptr : it->second;
}

// A name here need not have a class: type 1 gives "BingDictionaryTranslationEngine", which is not
// built in, so EngineClassNamed returns null until one is registered.
const std::map<DictionaryEngineType, std::string>& RegisteredEngineClassNames() {
    static const std::map<DictionaryEngineType, std::string> names = {
        {kEngineTypeBing, "BingDictionaryTranslationEngine"},
        {kEngineTypeGoogle, "GoogleDictionaryTranslationEngine"},
        {kEngineTypeYahoo, "YahooDictionaryTranslationEngine"},
        {kEngineTypeBaidu, "BaiduDictionaryTranslationEngine"},
        {kEngineTypeDrEye, "DrEyeDictionaryTranslationEngine"},
        {kEngineTypeKandrel, "KandrelDictionaryTranslationEngine"},
        {kEngineTypeTranStar, "TranStarDictionaryTranslationEngine"},
        {kEngineTypeCollins, "CollinsDictionaryTranslationEngine"},
        {kEngineTypeDefaultOnline, "DefaultOnlineDictionaryTranslationEngine"},
        {kEngineTypeStarDict, "StarDictDictionaryTranslationEngine"},
        {kEngineTypeLingoes, "LingoesDictionaryTranslationEngine"},
        {kEngineTypeAppleTextToSpeech, "AppleTextToSpeechEngine"},
    };
    return names;
}

}  // namespace lexiscope::dictionary
