// The application's English texts: the default string table and the
// lookup's table in resources/en.lproj. Every "MLS_" key the application's
// code and resources name has a text (found by scanning app/, cli/ and
// resources/ at test time), the table has no entry nothing uses, the tables
// parse, and the main bundle answers the texts (or the key itself).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/foundation/kd_string.h"
#include "app/ocr/kd_ocr_controller.h"
#include "platform/bundle.h"
#include "platform/property_list.h"

namespace {

namespace fs = std::filesystem;
using lexiscope::foundation::KDString;
using lexiscope::ocr::KDOCRController;
using lexiscope::platform::PlistDict;

const fs::path kSource = LEXISCOPE_SOURCE_DIR;
const fs::path kEnglish = kSource / "resources" / "en.lproj";
constexpr const char* kDefaultTable = "Localizable.strings";
constexpr const char* kLookupTable = "KDDictionaryTranslationController.strings";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The table's entries; fails the test when it is not a dictionary of texts.
PlistDict ReadTable(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    EXPECT_FALSE(bytes.empty()) << path;
    std::string error;
    // The reader refuses a dictionary that repeats a key.
    const auto value = lexiscope::platform::ParsePropertyListXml(bytes, &error);
    EXPECT_TRUE(value.has_value()) << path << ": " << error;
    if (!value || !value->Is<PlistDict>()) {
        ADD_FAILURE() << path << " is not a dictionary";
        return {};
    }
    return *value->As<PlistDict>();
}

bool IsKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '(' ||
           c == ')' || c == '+';
}

// Every "MLS_" key named in the text files under the source folders, string
// tables left out; the bare prefix (as in comments) is no key.
std::set<std::string> KeysUsed() {
    const std::string prefix = "MLS_";
    std::set<std::string> keys;
    for (const char* folder : {"app", "cli", "resources"}) {
        for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || ext == ".strings" || ext == ".png") continue;
            const std::string text = ReadFile(entry.path());
            for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
                size_t end = at + prefix.size();
                while (end < text.size() && IsKeyCharacter(text[end])) ++end;
                if (end > at + prefix.size()) keys.insert(text.substr(at, end - at));
            }
        }
    }
    return keys;
}

TEST(UiTexts, TablesAreDictionariesOfNonEmptyTexts) {
    for (const char* name : {kDefaultTable, kLookupTable}) {
        const PlistDict table = ReadTable(kEnglish / name);
        EXPECT_FALSE(table.empty()) << name;
        std::set<std::string> texts;
        for (const auto& [k, v] : table) {
            EXPECT_EQ(k.rfind("MLS_", 0), 0u) << name << ": " << k;
            const std::string* text = v.As<std::string>();
            ASSERT_NE(text, nullptr) << name << ": " << k;
            EXPECT_FALSE(text->empty()) << name << ": " << k;
            EXPECT_EQ(text->find("MLS_"), std::string::npos) << name << ": " << k;
            // Menus find a language or engine back from its title: no two keys share a text.
            EXPECT_TRUE(texts.insert(*text).second) << name << ": " << k << " repeats \"" << *text << "\"";
        }
    }
}

TEST(UiTexts, EveryKeyUsedHasATextAndEveryTextIsUsed) {
    const std::set<std::string> used = KeysUsed();
    ASSERT_GT(used.size(), 100u);  // the scan found the sources
    const PlistDict table = ReadTable(kEnglish / kDefaultTable);
    const PlistDict lookup = ReadTable(kEnglish / kLookupTable);
    for (const std::string& key : used)
        EXPECT_TRUE(table.count(key) || lookup.count(key)) << key << " has no text";
    for (const PlistDict* t : {&table, &lookup})
        for (const auto& [key, text] : *t) EXPECT_TRUE(used.count(key)) << key << " is not used";
}

TEST(UiTexts, MainBundleAnswersTextsAndUnknownKeys) {
    struct Case {
        const char* key;
        const char* table;  // empty: the default table
        const char* text;
    };
    const Case cases[] = {
        {"MLS_German", "", "German"},
        {"MLS_Japanese(Portrait)", "", "Japanese (vertical)"},
        {"MLS_ChineseTraditional(Landscape)", "", "Chinese (Traditional, horizontal)"},
        {"MLS_Korean+Hanja", "", "Korean (with Hanja)"},
        {"MLS_OnlineDictionary", "", "Online Dictionary"},
        {"MLS_StartToUse", "", "Start Using"},
        {"MLS_DictionaryNoResult", "KDDictionaryTranslationController", "No result found."},
        // Not in the table: the key itself.
        {"MLS_NoSuchKey", "", "MLS_NoSuchKey"},
        {"MLS_DictionaryNoResult", "", "MLS_DictionaryNoResult"},
        {"MLS_German", "KDDictionaryTranslationController", "MLS_German"},
        {"German", "", "German"},
    };
    for (const Case& c : cases) {
        const std::string text = *c.table ? KDString::localizedFromTable(c.key, c.table) : KDString::localized(c.key);
        EXPECT_EQ(text, c.text) << c.key << " in \"" << c.table << "\"";
    }
}

TEST(UiTexts, ModeMaskOfDisplayNames) {
    struct Case {
        std::string name;
        uint32_t mask;
    };
    const Case cases[] = {
        {KDString::localized("MLS_German"), 0x1007},
        {"German", 0x1007},
        {"MLS_German", 0x1007},
        {"English", 0x1005},
        {"Japanese (vertical)", 0x12003},
        {"Chinese (Hong Kong)", 0x30001},
        {"Chinese (Traditional)", 0x1},
        {"Chinese (Simplified, horizontal)", 0x1002},
        {"Korean (with Hanja)", 0x21004},
        {"Klingon", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KDOCRController::modeMaskFromString(c.name), c.mask) << c.name;
    // Each offered language's display name gives the mask of its key.
    for (const std::string& key : KDOCRController::arrayOfAvailableOCRLanguages())
        EXPECT_EQ(KDOCRController::modeMaskFromString(KDString::localized(key)), KDOCRController::modeMaskFromString(key))
            << key;
}

}  // namespace
