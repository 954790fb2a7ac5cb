// lexiscope import | dicts | remove: StarDict and Lingoes dictionaries in the
// user's store, listed in the application's settings.
#include "cli/dictionary_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/lexiscope_repository.h"
#include "app/dictionary/lingoes_import.h"
#include "app/dictionary/stardict_engine.h"
#include "app/dictionary/stardict_import.h"
#include "app/foundation/kd_settings_controller.h"
#include "app/foundation/kd_string.h"
#include "cli/commands.h"
#include "platform/files.h"

namespace lexiscope::cli {
namespace {

using dictionary::KDSpecialDictionaryPreference;
using dictionary::LexiscopeRepository;

// Settings keys of the two lists (those of the lookup controller).
constexpr const char* kStarDictPreferenceKey = "KDDictionaryTranslationController_StarDictPreference";
constexpr const char* kLingoesPreferenceKey = "KDDictionaryTranslationController_LingoesPreference";
constexpr int kProgressBarWidth = 30;

// Import statuses of --json beyond the importer's stages.
constexpr int kImportOk = 0;
constexpr int kImportFailed = -1;  // Lingoes conversion, store or settings failure

// Works byte by byte. The unsigned char parameter matters: UTF-8 bytes above 127 would be negative
// in a signed char, and tolower is undefined for those.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// "/tmp/My.Dict.ld2" gives "My.Dict.ld2"; a path without a slash comes back whole.
std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only, so "My.Dict.ld2" gives "My.Dict". A dot in first place does not
// count, which keeps ".ld2" from becoming an empty name.
std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The size test must come first: with a text shorter than the ending, the unsigned subtraction
// would wrap around.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The stored list of one kind (an empty list when none is stored).
std::shared_ptr<KDSpecialDictionaryPreference> LoadPreference(const char* key) {
    const std::optional<platform::PlistData> data = foundation::KDSettingsController::sharedInstance().dataValueWithKey(key);
    std::shared_ptr<KDSpecialDictionaryPreference> preference;
    // Data that unarchives to null is treated like a missing list, so callers can use the returned
    // pointer without a check.
    if (data) preference = KDSpecialDictionaryPreference::unarchiveObjectWithData(*data);
    return preference ? preference : std::make_shared<KDSpecialDictionaryPreference>();
}

// Stores the list and writes the settings file; false when that fails.
bool SavePreference(const char* key, const KDSpecialDictionaryPreference& preference) {
    // A list that cannot be archived ends here, before the settings are touched.
    const std::optional<platform::PlistData> data = preference.archivedData();
    if (!data) return false;
    foundation::KDSettingsController& settings = foundation::KDSettingsController::sharedInstance();
    settings.setDataValue(*data, key);
    const std::shared_ptr<platform::UserDefaults> defaults = settings.settings();
    // Success needs both the write and a read back that equals what was set. Callers rely on this
    // before they keep or delete dictionary folders.
    return defaults && defaults->Synchronize() && settings.dataValueWithKey(key) == data;
}

// The path comes from the repository and is returned only once MakeDirectories has succeeded on
// it, so callers can create dictionary folders below it. No path and a failed creation both give
// nullopt.
std::optional<std::string> StoreFolder(bool starDict) {
    const LexiscopeRepository& repository = LexiscopeRepository::sharedInstance();
    const std::optional<std::string> folder = starDict ? repository.dbPathOfStarDictWithDictionaryID("", nullptr)
                                                       : repository.dbPathOfLingoesWithDictionaryID("", nullptr);
    if (!folder || !platform::MakeDirectories(*folder)) return std::nullopt;
    return *folder;
}

// A progress bar on standard error, drawn only on a terminal.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled && ::isatty(STDERR_FILENO)) {}
    // Ends the bar's line on every way out of the scope. After an explicit Finish it prints
    // nothing more, because drawn_ is false by then.
    ~ProgressBar() { Finish(); }
    void Show(const char* stage, double fraction) {
        if (!enabled_) return;
        // Without the clamp, a fraction outside 0 to 1 could make one of the two string lengths
        // below negative, and the cast to size_t would turn that into a huge size.
        fraction = std::clamp(fraction, 0.0, 1.0);
        // Adding 0.5 rounds to the nearest cell: 0.5 fills 15 of 30, and 0.99 gives 29.7 + 0.5,
        // cut to 30, so the bar can look full at 99%.
        const int filled = int(fraction * kProgressBarWidth + 0.5);
        // The carriage return redraws the same line, and the fixed column widths let a short stage
        // name fully cover a longer one.
        std::fprintf(stderr, "\r%-14s [%s%s] %3d%%", stage, std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(kProgressBarWidth - filled), ' ').c_str(), int(fraction * 100 + 0.5));
        std::fflush(stderr);
        drawn_ = true;
    }
    void Finish() {
        if (drawn_) std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    bool enabled_;
    bool drawn_ = false;
};

const char* StageName(int status) {
    switch (status) {
        case dictionary::kStarDictStatusDecompress: return "decompressing";
        case dictionary::kStarDictStatusUnpack: return "unpacking";
        case dictionary::kStarDictStatusFind: return "searching";
        case dictionary::kStarDictStatusName: return "reading names";
        case dictionary::kStarDictStatusInflate: return "inflating";
        case dictionary::kStarDictStatusConvert: return "indexing";
        default: return "";
    }
}

// The status starts as failed, so an early return needs to add only names and messages; success
// has to be set explicitly.
struct ImportOutcome {
    int status = kImportFailed;
    std::vector<std::string> imported;  // display names
    std::vector<std::string> failed;    // file names, or display names already imported
    std::vector<std::string> messages;  // one line each, for standard error
};

// The detail from userInfo is added only when it is present and holds a string; otherwise the
// failure reason stands alone.
std::string ErrorLine(const foundation::KDErrorRef& error) {
    if (!error) return "unknown error";
    std::string line = error->localizedFailureReason();
    const auto& info = error->userInfo();
    const auto it = info.find(foundation::kNSErrorCustom_Key_Object);
    if (it != info.end())
        if (const std::string* detail = std::get_if<std::string>(&it->second)) line += ": " + *detail;
    return line;
}

ImportOutcome ImportStarDict(const std::string& path, bool showProgress) {
    ImportOutcome outcome;
    const std::optional<std::string> store = StoreFolder(true);
    if (!store) {
        outcome.messages.push_back("the StarDict store cannot be created");
        return outcome;
    }
    // This one list serves both the duplicate check during the import and the additions after it,
    // and is then saved as a whole.
    std::shared_ptr<KDSpecialDictionaryPreference> preference = LoadPreference(kStarDictPreferenceKey);
    dictionary::StarDictDataParsingController controller;
    // Only the stored name is lowered here, so the name passed in has to be in lower case already
    // to match.
    controller.hasDuplicateDictionaryWithName = [&](const std::string& name) {
        for (const auto& model : preference->dictionaryModelArray)
            if (model && model->displayName && Lower(*model->displayName) == name) return true;
        return false;
    };
    ProgressBar bar(showProgress);
    // The callbacks fill these locals by reference and they are read right after the call, so the
    // import has to finish before phraseModelImportFromTarballBZ2File returns.
    std::optional<dictionary::StarDictImportResult> result;
    int stage = 0;
    foundation::KDErrorRef error;
    controller.phraseModelImportFromTarballBZ2File(
        path, *store + "/",
        [&](int status, double fraction) {
            // Stages 4 to 6 share one running fraction of 0..1 over all dictionaries.
            bar.Show(StageName(status), status >= dictionary::kStarDictStatusName ? fraction / 0.999 : fraction);
        },
        [&](int status, const std::optional<dictionary::StarDictImportResult>& r, const foundation::KDErrorRef& e) {
            stage = status;
            result = r;
            error = e;
        });
    // Closes the bar's line before later messages reach the same terminal.
    bar.Finish();
    // Error and result are handled independently, since an import can deliver some dictionaries
    // and still report a problem.
    if (error) outcome.messages.push_back(ErrorLine(error));
    if (result) {
        for (const std::string& m : result->errorMessages) outcome.messages.push_back(m);
        outcome.failed = result->errorFileNames;
        // Duplicates count as failed but bring no error of their own, so a message is made for
        // each.
        for (const std::string& name : result->duplicatedDictionaryNames) {
            outcome.failed.push_back(name);
            outcome.messages.push_back("already imported: " + name);
        }
        // The new entries exist only in memory until the save below. One save covers the whole
        // archive, so its dictionaries are listed together or not at all.
        for (const dictionary::ImportedStarDictionary& d : result->dictionaries)
            preference->dictionaryModelArray.push_back(
                dictionary::BaseSpecialDictionaryModel::modelWithDisplayName(d.displayName, d.dictionaryID));
        if (!result->dictionaries.empty()) {
            // Display names move to imported only after a successful save. On failure imported
            // stays empty, which gives the failed status and exit code further down.
            if (SavePreference(kStarDictPreferenceKey, *preference)) {
                for (const auto& d : result->dictionaries) outcome.imported.push_back(d.displayName);
            } else {
                // Not listed, so not kept: the folders go again.
                for (const auto& d : result->dictionaries) {
                    dictionary::RemoveDictionaryFolder(*store, d.dictionaryID, "lexiscope", nullptr);
                    outcome.failed.push_back(d.displayName);
                }
                outcome.messages.push_back("the settings file cannot be written; nothing was kept");
            }
        }
    }
    // One imported dictionary is enough for 0, even beside an error. With none, an error at stage
    // 3 gives -3, and no error, as when all were duplicates, gives -1.
    outcome.status = !outcome.imported.empty() ? kImportOk : error ? -stage : kImportFailed;
    // Makes sure that a failed import has at least one line to print on stderr.
    if (outcome.imported.empty() && outcome.messages.empty()) outcome.messages.push_back("no dictionary was imported");
    return outcome;
}

// Converts one .ld2 file into a folder named by a new id, then lists it. The display name is the
// file name without its extension, so renaming the file changes both the listed name and what
// counts as a duplicate.
ImportOutcome ImportLingoes(const std::string& path) {
    ImportOutcome outcome;
    const std::string name = WithoutExtension(FileName(path));
    std::shared_ptr<KDSpecialDictionaryPreference> preference = LoadPreference(kLingoesPreferenceKey);
    // A name already listed is refused before anything is written.
    if (preference->isDictionaryNameExisted(name)) {
        outcome.failed.push_back(name);
        outcome.messages.push_back("already imported: " + name);
        return outcome;
    }
    // Must run before the mkdir below, which creates a single level and needs the store folder to
    // exist.
    const std::optional<std::string> store = StoreFolder(false);
    // The same id names the folder and goes into the list entry; RunRemove later finds the folder
    // through it.
    const std::string id = foundation::KDString::GUID();
    const std::optional<std::string> folder =
        LexiscopeRepository::sharedInstance().dbPathOfLingoesWithDictionaryID(id, nullptr);
    // mkdir fails on a folder that already exists, so an id already in use is refused and its
    // contents are not written over. Mode 0700 keeps the folder to its owner.
    if (!store || !folder || ::mkdir(folder->c_str(), 0700) != 0) {
        outcome.failed.push_back(FileName(path));
        outcome.messages.push_back("the Lingoes store cannot be written");
        return outcome;
    }
    // An empty message stands for success from here on. That is why a failed conversion without a
    // reason gets a fixed text instead of leaving this empty.
    std::string message;
    dictionary::LingoesDataParsingController().parseInflatedFileFromLd2File(
        path, *folder, [&](bool converted, const std::string& why) {
            if (!converted) message = why.empty() ? "the conversion failed" : why;
        });
    // Added in memory even when the conversion failed; the entry reaches the settings only if
    // message is still empty.
    preference->dictionaryModelArray.push_back(dictionary::BaseSpecialDictionaryModel::modelWithDisplayName(name, id));
    if (message.empty() && !SavePreference(kLingoesPreferenceKey, *preference))
        message = "the settings file cannot be written; nothing was kept";
    // A failed conversion and a failed save share this cleanup, so no folder is left without a
    // list entry.
    if (!message.empty()) {
        dictionary::RemoveDictionaryFolder(*store, id, "lexiscope", nullptr);
        outcome.failed.push_back(FileName(path));
        outcome.messages.push_back(FileName(path) + ": " + message);
        return outcome;
    }
    outcome.imported.push_back(name);
    outcome.status = kImportOk;
    return outcome;
}

// The separator goes before each item except the first: no items give [], two give ["a", "b"].
std::string JsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonString(items[i]);
    return out + "]";
}

void PrintImportHelp() {
    std::printf(
        "usage: lexiscope import FILE [--json]\n\n"
        "Imports a StarDict archive (.tar.bz2 holding .ifo, .idx and .dict.dz files) or a Lingoes\n"
        "dictionary (.ld2) into the dictionary store below the XDG data folder, and prints what was\n"
        "imported. A progress bar shows on a terminal.\n\n"
        "  --json   print {\"status\": N, \"name\": \"FILE's name\", \"imported\": [names], \"failed\": [names]};\n"
        "           status 0: something was imported; < 0: nothing was (-1..-6: the StarDict stage that\n"
        "           failed: decompress, unpack, find, name, inflate, index), the reason on stderr\n");
}

}  // namespace

// Names pass through JsonString, but the status is a bare number. Importing a.ld2 gives {"status":
// 0, "name": "a.ld2", "imported": ["a"], "failed": []}.
std::string FormatImportJson(int status, const std::string& name, const std::vector<std::string>& imported,
                             const std::vector<std::string>& failed) {
    return "{\"status\": " + std::to_string(status) + ", \"name\": " + JsonString(name) +
           ", \"imported\": " + JsonList(imported) + ", \"failed\": " + JsonList(failed) + "}";
}

// Picks the importer by file name and reports both kinds through one ImportOutcome, so printing
// and exit status need no case for the format.
int RunImport(int argc, char** argv) {
    std::string file;
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintImportHelp();
            return kExitOk;
        } else if (arg == "--json") {
            json = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // A file whose name begins with a dash has to be given with a folder, such as
            // ./-x.ld2.
            return UsageError("import", "unknown option '" + arg + "'");
        } else if (file.empty()) {
            file = arg;
        } else {
            return UsageError("import", "give one FILE");
        }
    }
    if (file.empty()) return UsageError("import", "FILE is required");
    struct stat st {};
    ImportOutcome outcome;
    // A bad path fills an outcome instead of returning at once, so --json still prints its object,
    // with status -1 and the file name under failed.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        outcome.failed.push_back(FileName(file));
        outcome.messages.push_back("'" + file + "' is not a readable regular file");
    } else if (EndsWith(Lower(file), ".ld2")) {
        // The test ignores case, so X.LD2 comes here too. Any other name goes to the StarDict
        // import, which has to reject what it cannot unpack.
        outcome = ImportLingoes(file);
    } else {
        outcome = ImportStarDict(file, !json);
    }
    // With --json, messages are held back once something was imported; without it they are printed
    // even after a partial success.
    if (outcome.imported.empty() || !json)
        for (const std::string& m : outcome.messages) std::fprintf(stderr, "lexiscope import: %s\n", m.c_str());
    if (json) {
        std::printf("%s\n", FormatImportJson(outcome.status, FileName(file), outcome.imported, outcome.failed).c_str());
    } else {
        for (const std::string& name : outcome.imported) std::printf("imported: %s\n", name.c_str());
    }
    // Partial success exits with 0, so a script that needs every dictionary has to look at the
    // failed list.
    return outcome.imported.empty() ? kExitFailed : kExitOk;
}

// Text lines are printed while the lists are walked, whereas the JSON is collected in out and
// printed once at the end. With nothing imported, text mode prints nothing and --json gives
// {"stardict": [], "lingoes": []}.
int RunDicts(int argc, char** argv) {
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(
                "usage: lexiscope dicts [--json]\n\n"
                "Lists the imported dictionaries: kind, id and name, one a line.\n\n"
                "  --json   print {\"stardict\": [{\"name\": ..., \"id\": ...}], \"lingoes\": [...]}\n");
            return kExitOk;
        } else if (arg == "--json") {
            json = true;
        } else {
            return UsageError("dicts", "unknown option '" + arg + "'");
        }
    }
    const struct {
        const char* kind;
        const char* key;
    } kinds[] = {{"stardict", kStarDictPreferenceKey}, {"lingoes", kLingoesPreferenceKey}};
    std::string out = "{";
    for (size_t k = 0; k < 2; ++k) {
        const std::shared_ptr<KDSpecialDictionaryPreference> preference = LoadPreference(kinds[k].key);
        std::string list;
        for (const auto& model : preference->dictionaryModelArray) {
            if (!model) continue;
            // An entry without a name or id is still shown, with an empty string in its place.
            const std::string name = model->displayName.value_or(""), id = model->dictionaryID.value_or("");
            if (json)
                list += std::string(list.empty() ? "" : ", ") + "{\"name\": " + JsonString(name) +
                        ", \"id\": " + JsonString(id) + "}";
            else
                std::printf("%-9s %s  %s\n", kinds[k].kind, id.c_str(), name.c_str());
        }
        // Built in text mode as well, but printed only for --json; the closing brace is added
        // there.
        out += std::string(k ? ", " : "") + "\"" + kinds[k].kind + "\": [" + list + "]";
    }
    if (json) std::printf("%s}\n", out.c_str());
    return kExitOk;
}

// Works in a fixed order: find exactly one match over both kinds, take it off the list, save the
// list, then delete the folder. Each step runs only if the one before succeeded.
int RunRemove(int argc, char** argv) {
    std::string name;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(
                "usage: lexiscope remove NAME\n\n"
                "Deletes the imported dictionary whose name (as 'lexiscope dicts' shows it) or id is NAME,\n"
                "with its folder.\n");
            return kExitOk;
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError("remove", "unknown option '" + arg + "'");
        } else if (name.empty()) {
            name = arg;
        } else {
            return UsageError("remove", "give one NAME (quote a name with blanks)");
        }
    }
    if (name.empty()) return UsageError("remove", "NAME is required");
    // The index into this array is also the index into preferences and the value of Match::kind,
    // so the three must keep the same order.
    const struct {
        bool starDict;
        const char* key;
    } kinds[] = {{true, kStarDictPreferenceKey}, {false, kLingoesPreferenceKey}};
    // Every match of the name or id, over both kinds.
    struct Match {
        size_t kind;
        std::string id;
    };
    std::vector<Match> matches;
    std::shared_ptr<KDSpecialDictionaryPreference> preferences[2];
    for (size_t k = 0; k < 2; ++k) {
        preferences[k] = LoadPreference(kinds[k].key);
        // Entries without an id are passed over, since removal needs one. A name matches
        // regardless of ASCII case, while an id must match exactly.
        for (const auto& model : preferences[k]->dictionaryModelArray)
            if (model && model->dictionaryID &&
                (model->displayName == name || Lower(model->displayName.value_or("")) == Lower(name) ||
                 *model->dictionaryID == name))
                matches.push_back({k, *model->dictionaryID});
    }
    if (matches.empty()) {
        std::fprintf(stderr, "lexiscope remove: no imported dictionary is named '%s'\n", name.c_str());
        return kExitFailed;
    }
    // A name that is in both the StarDict and the Lingoes list gives two matches. Nothing is
    // deleted on a guess; the user repeats the command with an id from lexiscope dicts.
    if (matches.size() > 1) {
        std::fprintf(stderr, "lexiscope remove: %zu dictionaries are named '%s'; give the id of one\n", matches.size(),
                     name.c_str());
        return kExitFailed;
    }
    const Match& m = matches[0];
    preferences[m.kind]->removeDictionaryModelWithID(m.id);
    // The list is saved before the folder is touched. If the save fails, the dictionary's files
    // are still whole; the other order could leave a listed dictionary without its files.
    if (!SavePreference(kinds[m.kind].key, *preferences[m.kind])) {
        std::fprintf(stderr, "lexiscope remove: the settings file cannot be written; nothing was removed\n");
        return kExitFailed;
    }
    const std::optional<std::string> store = StoreFolder(kinds[m.kind].starDict);
    foundation::KDErrorRef error;
    // A missing store skips the removal and leaves error null, which is why the message below has
    // its own words for that case.
    if (!store || !dictionary::RemoveDictionaryFolder(*store, m.id, "lexiscope", &error)) {
        std::fprintf(stderr, "lexiscope remove: '%s' is no longer listed, but its folder could not be removed (%s)\n",
                     name.c_str(), error ? error->localizedFailureReason().c_str() : "no store");
        return kExitFailed;
    }
    // Prints the argument as typed, which may be the id or differ in case from the listed name.
    std::printf("removed: %s\n", name.c_str());
    return kExitOk;
}

}  // namespace lexiscope::cli
