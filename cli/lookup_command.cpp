// lexiscope lookup: set up the lookup controller as the application does at
// start-up (repository, OCR languages, preferences from the settings), point
// its dictionary preference at the chosen engine or imported dictionary, and
// run the lookup once per word.
#include "cli/lookup_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "app/dictionary/language_ids.h"
#include "app/ocr/stardict_mapping_hold.h"
#include "app/foundation/kd_string.h"
#include "app/ocr/kd_ocr_controller.h"
#include "cli/commands.h"
#include "cli/lookup_setup.h"

namespace lexiscope::cli {
namespace {

using dictionary::DictionaryEngineType;
using dictionary::KDDictionaryTranslationController;
using dictionary::OptionalText;
using foundation::KDErrorRef;

// Answers one word, or one word per input line, through the shared lookup controller. RunLookup
// checks all arguments first, then sets the data folder, prepares the controller and has
// ChooseLookupEngine store the engine and languages in it; that order matters because LookUpWord
// takes no engine argument and uses what the controller holds. Each answer then leaves as JSON, as
// the HTML page or as the plain text that EntryText makes. Usage errors end before the controller
// is touched.
constexpr const char* kCommand = "lookup";
// Used for either side when neither an option nor the preference supplies a language, so the
// target can also end up as English.
constexpr const char* kDefaultLanguage = "MLS_English";

void PrintHelp() {
    std::printf(
        "usage: lexiscope lookup WORD [options]\n"
        "       lexiscope lookup --stdin [options]\n\n"
        "Looks a word up in an imported dictionary or a dictionary engine.\n\n"
        "  --dict NAME     the imported dictionary of that display name (see 'lexiscope dicts')\n"
        "  --engine NAME   online (the default online dictionary), google, yahoo, baidu,\n"
        "                  stardict or lingoes (the dictionary in use of that kind)\n"
        "  --from LANG     source language: an English name (english, german, ...), an\n"
        "                  MLS_ identifier or a short code (en, de, ...); default: the stored\n"
        "                  preference of the engine, else English\n"
        "  --to LANG       target language, the same forms\n"
        "  --json          one line {\"status\": N, \"found\": true|false, \"html\": \"...\"}\n"
        "                  status 0 found, 1 not found, 2 empty word, 3 network failure\n"
        "  --html          the styled HTML page instead of text\n"
        "  --stdin         one word per input line, one JSON line per word, in order\n"
        "  --data DIR      the engine's data folder for base forms (default: the built-in one)\n\n"
        "Without --dict or --engine the stored dictionary preference is used, else the\n"
        "dictionary in use, else the default online dictionary. A word that is not found\n"
        "as it is is looked up again by its base form (\"houses\" -> \"house\").\n"
        "Exit status: 0 found (or every --stdin line answered), 1 not found or failed, 2 usage.\n");
}

// Compares byte by byte, so only single-byte letters are folded. The casts matter because tolower
// is undefined for negative char values.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A language as an "MLS_" identifier: the identifier itself, an English name
// without the prefix, or a short code; "" when unknown.
std::string ParseLookupLanguage(const std::string& name) {
    if (name.empty()) return "";
    const auto table = dictionary::UniversalLanguageIDTranslateController::dictionaryOfLanguageIDMapping();
    // The prefix is added only when missing, so "english" and "mls_english" both match
    // MLS_English. The identifier returned is the table's own spelling, not the user's.
    const std::string key = SameIgnoringCase(name.substr(0, 4), "MLS_") ? name : "MLS_" + name;
    for (const auto& [id, code] : table)
        if (id.rfind("MLS_", 0) == 0 && SameIgnoringCase(id, key)) return id;
    // Short codes are tried only after no name matched. Identifiers with a parenthesis are passed
    // over here, so a code never selects one of them; they can still be chosen by their full name.
    for (const auto& [id, code] : table)
        if (id.rfind("MLS_", 0) == 0 && id.find('(') == std::string::npos && SameIgnoringCase(code, name)) return id;
    return "";
}

struct EngineChoice {
    const char* name;
    DictionaryEngineType type;
};
// The help text and the unknown-engine message in RunLookup list these names too and have to
// change together with this table.
constexpr EngineChoice kEngineChoices[] = {
    {"online", dictionary::kEngineTypeDefaultOnline}, {"google", dictionary::kEngineTypeGoogle},
    {"yahoo", dictionary::kEngineTypeYahoo},          {"baidu", dictionary::kEngineTypeBaidu},
    {"stardict", dictionary::kEngineTypeStarDict},     {"lingoes", dictionary::kEngineTypeLingoes},
};

// kEngineTypeUnknown stands for no match. RunLookup turns it into a usage error, because the same
// value passed on would mean that no engine was asked for.
DictionaryEngineType ParseEngine(const std::string& name) {
    for (const EngineChoice& c : kEngineChoices)
        if (SameIgnoringCase(name, c.name)) return c.type;
    return dictionary::kEngineTypeUnknown;
}

}  // namespace

// Works in three steps whose order matters. Line-ending tags become line feeds before the
// remaining tags are stripped, and entities are decoded last, so an escaped "&lt;br&gt;" ends up
// as visible text and not as a break. For example, "<p>a</p><b>b</b><br/>" becomes "a", a line
// feed and "b".
std::string EntryText(const std::string& fragment) {
    // Line breaks first: every "<br", "</p", "</li", "</div" tag ends a line.
    std::string lined;
    lined.reserve(fragment.size());
    for (size_t i = 0; i < fragment.size(); ++i) {
        if (fragment[i] == '<') {
            // Only the fragment's side is lowered, so the tag passed in must be lower case.
            auto startsWith = [&](const char* tag) {
                const size_t n = std::strlen(tag);
                if (i + n > fragment.size()) return false;
                for (size_t k = 0; k < n; ++k)
                    if (std::tolower(static_cast<unsigned char>(fragment[i + k])) != tag[k]) return false;
                // The character after the name must end it, which keeps "</pre>" from matching
                // "</p". A fragment that stops right after the name counts as a match here.
                const char after = i + n < fragment.size() ? fragment[i + n] : '>';
                return after == '>' || after == '/' || after == ' ';
            };
            if (startsWith("<br") || startsWith("</p") || startsWith("</li") || startsWith("</div")) {
                // Attributes are skipped along with the tag. Without a closing '>' nothing is
                // replaced and the '<' is copied like any other character.
                const size_t close = fragment.find('>', i);
                if (close != std::string::npos) {
                    lined += '\n';
                    i = close;
                    continue;
                }
            }
        }
        lined += fragment[i];
    }
    std::string text = foundation::KDString::stringReplacingHtmlSpecialCharacters(
        foundation::KDString::stringByStrippingHTMLTags(lined));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    // Only line breaks are dropped at the front, so the first line keeps its indentation, while
    // trailing spaces are trimmed above.
    size_t start = 0;
    while (start < text.size() && (text[start] == '\n' || text[start] == '\r')) ++start;
    return ValidUtf8(text.substr(start));
}

int RunLookup(int argc, char** argv) {
    // haveWord is kept apart from the text so that an empty argument still counts as a word; it
    // reaches LookUpWord and gets the empty-word status, not a usage error.
    std::string word, from, to, engine, dict, data;
    bool json = false, html = false, fromStdin = false, haveWord = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const OptionRead read = ReadOption(argc, argv, i,
                                           {{"--json", &json, nullptr},
                                            {"--html", &html, nullptr},
                                            {"--stdin", &fromStdin, nullptr},
                                            {"--from", nullptr, &from},
                                            {"--to", nullptr, &to},
                                            {"--engine", nullptr, &engine},
                                            {"--dict", nullptr, &dict},
                                            {"--data", nullptr, &data}});
        if (read == OptionRead::kHelp) {
            PrintHelp();
            return kExitOk;
        } else if (read == OptionRead::kMissingValue) {
            return UsageError(kCommand, OptionProblem(OptionsRead{read, arg}));
        } else if (read == OptionRead::kTaken) {
            // An option that was recognised is finished here; what remains is an unknown option,
            // "--" or a word.
            continue;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            // A lone "-" passes as a word because of the length test.
            return UsageError(kCommand, "unknown option '" + arg + "'");
        } else {
            // The argument after "--" is taken as the word even if it starts with a dash, as in
            // "-- -ism". Parsing then goes on, so options may still follow it.
            if (arg == "--") {
                if (i + 1 >= argc) return UsageError(kCommand, "-- must be followed by the word");
                ++i;
            }
            if (haveWord) return UsageError(kCommand, "give one word (quote a phrase), not '" + std::string(argv[i]) + "' too");
            word = argv[i];
            haveWord = true;
        }
    }
    // The combinations are checked after the loop, so the order of the arguments makes no
    // difference.
    if (fromStdin && haveWord) return UsageError(kCommand, "give a word or --stdin, not both");
    if (!fromStdin && !haveWord) return UsageError(kCommand, "no word given");
    if (json && html) return UsageError(kCommand, "--json and --html exclude each other");
    if (fromStdin && html) return UsageError(kCommand, "--stdin answers in JSON; --html is not possible");
    if (!engine.empty() && !dict.empty()) return UsageError(kCommand, "give --engine or --dict, not both");
    std::string fromId, toId;
    // An empty value is treated like an absent option; fromId and toId then stay empty and
    // ChooseLookupEngine fills the gap.
    if (!from.empty() && (fromId = ParseLookupLanguage(from)).empty())
        return UsageError(kCommand, "unknown language '" + from + "'");
    if (!to.empty() && (toId = ParseLookupLanguage(to)).empty())
        return UsageError(kCommand, "unknown language '" + to + "'");
    // Left unknown when --engine is absent, which tells ChooseLookupEngine to pick the engine
    // itself.
    DictionaryEngineType type = dictionary::kEngineTypeUnknown;
    if (!engine.empty() && (type = ParseEngine(engine)) == dictionary::kEngineTypeUnknown)
        return UsageError(kCommand, "unknown engine '" + engine +
                                        "' (online, google, yahoo, baidu, stardict or lingoes)");

#ifdef LEXISCOPE_DEFAULT_DATA_DIR
    if (data.empty()) data = LEXISCOPE_DEFAULT_DATA_DIR;
#endif
    // From here on failures concern the environment, not the arguments, and return kExitFailed.
    if (const std::string problem = DataFolderProblem(data); !problem.empty()) {
        std::fprintf(stderr, "lexiscope lookup: %s\n", problem.c_str());
        return kExitFailed;
    }
    if (!ocr::KDOCRController::sharedInstance().setEngineDataDirectory(data)) {
        std::fprintf(stderr, "lexiscope lookup: data folder path '%s' is too long\n", data.c_str());
        return kExitFailed;
    }

    KDDictionaryTranslationController& controller = KDDictionaryTranslationController::sharedInstance();
    PrepareLookupController(controller);
    std::string problem;
    if (!ChooseLookupEngine(controller, dict, type, fromId, toId, kDefaultLanguage, &problem)) {
        std::fprintf(stderr, "lexiscope lookup: %s\n", problem.c_str());
        return kExitFailed;
    }

    // The dictionary is mapped and checked once for the whole run (one
    // lookup asks it twice, a dictionary and a translation request).
    const ocr::StarDictMappingHold hold;
    if (fromStdin) {
        // Lines are read with stdio's getline: the iostreams are not linked
        // in, so no command pays for setting them up at start.
        char* buffer = nullptr;
        size_t capacity = 0;
        ssize_t length;
        // getline grows and reuses one buffer, released after the loop. A last line without a line
        // feed is still answered.
        while ((length = getline(&buffer, &capacity, stdin)) >= 0) {
            std::string line(buffer, size_t(length));
            // The line feed goes first, then a carriage return, so "house\r\n" becomes "house". An
            // empty line is not skipped: it gets its own answer, which keeps output lines paired
            // with input lines.
            if (!line.empty() && line.back() == '\n') line.pop_back();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const LookupAnswer answer = LookUpWord(controller, line, false);
            std::printf("%s\n", FormatLookupJson(answer.status, answer.found, answer.html).c_str());
            // Flushed per word so that a program on the other end of a pipe can read each answer
            // before it sends the next word.
            std::fflush(stdout);
        }
        std::free(buffer);
        // getline returns -1 at the end of input and on an error alike; only ferror tells them
        // apart.
        if (std::ferror(stdin)) {
            std::fprintf(stderr, "lexiscope lookup: cannot read the standard input\n");
            return kExitFailed;
        }
        // Words that were not found don't change the exit status here, since each JSON line
        // carries its own.
        return kExitOk;
    }

    // Plain text is built only when it will be printed; JSON and HTML output use answer.html.
    const LookupAnswer answer = LookUpWord(controller, word, !json && !html);
    if (json) {
        std::printf("%s\n", FormatLookupJson(answer.status, answer.found, answer.html).c_str());
        // A miss also prints its JSON object, and the exit status repeats the outcome.
        return answer.found ? kExitOk : kExitFailed;
    }
    if (!answer.found) {
        std::fprintf(stderr, "lexiscope lookup: '%s' not found%s%s\n", ValidUtf8(word).c_str(),
                     answer.problem.empty() ? "" : ": ", answer.problem.c_str());
        return kExitFailed;
    }
    if (html) {
        // found depends on the dictionary and translation results, not on the page, so a word can
        // be found while the page is empty.
        if (answer.html.empty()) {
            std::fprintf(stderr, "lexiscope lookup: the result page could not be made (its HTML fragments are missing)\n");
            return kExitFailed;
        }
        std::printf("%s\n", ValidUtf8(answer.html).c_str());
    } else {
        std::printf("%s\n", answer.text.c_str());
    }
    return kExitOk;
}

}  // namespace lexiscope::cli
