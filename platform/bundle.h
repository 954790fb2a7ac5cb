// Bundle resources: the folder of files the application ships beside its
// binary ("resources/" next to the executable): string tables, property
// lists and HTML fragments, found by name, with per-language variants.
//
//   Bundle                    a resource folder and the user's languages
//   Bundle::Main              the folder beside the running binary
//   PathForResource           the file of a name and type, language folders first
//   LocalizedString           a text from a string table, or the key itself
//   PropertyList              a property-list resource, parsed
//   InfoDictionary, Identifier  the bundle's "Info.plist" and its "CFBundleIdentifier"
//
// Layout of the folder:
//   <root>/Info.plist                  the bundle's own property list
//   <root>/<lang>.lproj/<name>.<type>  a resource for one language ("de.lproj", "zh_TW.lproj")
//   <root>/<name>.<type>               the resource for every language
//   <root>/.../<Table>.strings         a string table: an XML property list
//                                      whose top value is a dictionary of texts
//
// Notes:
//  1. Names and types from callers are checked: a name holding "/" or equal
//     to "." or ".." finds nothing, so a lookup never leaves the folder.
//  2. String tables are parsed once and kept; a table that does not parse is
//     logged and treated as empty.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/property_list.h"

namespace lexiscope::platform {

class Bundle {
public:
    // A bundle over `root`, looking in the language folders of `languages`
    // (most preferred first; "C" and "POSIX" are skipped) and then in "en".
    Bundle(std::string root, std::vector<std::string> languages);

    // The resources folder beside the running executable, with the user's
    // languages from the locale settings (LANGUAGE, LC_ALL, LC_MESSAGES, LANG),
    // read when a resource is first looked up.
    static Bundle& Main();

    const std::string& root() const { return root_; }
    const std::vector<std::string>& languageFolders() const;

    // The path of "<name>.<type>" (just "<name>" when `type` is empty), in the
    // language folders in order, then in the root; nullopt when none exists.
    std::optional<std::string> PathForResource(const std::string& name, const std::string& type) const;

    // The text of `key` in string table `table` ("Localizable" when empty): the
    // first language table that has the key, then the root table; `key` itself
    // when no table has it.
    std::string LocalizedString(const std::string& key, const std::string& table) const;

    // The parsed property list "<name>.plist"; nullopt when absent or malformed (logged).
    std::optional<PlistValue> PropertyList(const std::string& name) const;

    // The bundle's Info.plist dictionary (empty when absent), and its "CFBundleIdentifier".
    PlistDict InfoDictionary() const;
    std::string Identifier() const;

private:
    // Languages read at the first lookup.
    struct LanguageSource {
        explicit LanguageSource(std::function<std::vector<std::string>()> r) : read(std::move(r)) {}
        std::function<std::vector<std::string>()> read;
    };
    Bundle(std::string root, LanguageSource languages);

    const PlistDict& StringTable(const std::string& path) const;

    std::string root_;
    mutable std::function<std::vector<std::string>()> languageSource_;  // null once read
    mutable std::once_flag languagesRead_;
    mutable std::vector<std::string> languageFolders_;  // "<lang>.lproj" names, in lookup order
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::unique_ptr<PlistDict>> tables_;  // by path
};

}  // namespace lexiscope::platform
