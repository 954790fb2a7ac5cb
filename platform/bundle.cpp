// Resource lookup in the bundle folder.
#include "platform/bundle.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/log.h"

namespace lexiscope::platform {
namespace {

// Finds resource files under a root folder and reads string tables and property lists from them. A
// lookup checks the name, then tries the language folders in order and the root last:
// PathForResource stops at the first regular file, LocalizedString at the first table with a text
// for the key. The folder list is built once behind languagesRead_ and parsed string tables are
// cached under mutex_, while property lists are parsed anew on each call. A failed lookup ends in
// nullopt, an empty value or the key itself.
bool IsSafeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// stat follows symbolic links, so a link to a regular file counts, while a folder of the same name
// does not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutableFolder() {
    char buf[4096];
    // readlink writes no terminator, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    // A binary directly under "/" gives an empty folder name, and the root in Main then becomes
    // "/resources".
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::optional<PlistValue> ReadPropertyList(const std::string& path) {
    std::string bytes, error;
    if (ReadWholeFile(path, kMaxPropertyListBytes, &bytes, &error) != ReadStatus::kOk) {
        LogWarning("Resource " + path + " cannot be read");
        return std::nullopt;
    }
    std::optional<PlistValue> value = ParsePropertyListXml(bytes, &error);
    if (!value) LogWarning("Resource " + path + " is not a property list (" + error + ")");
    return value;
}

}  // namespace

Bundle::Bundle(std::string root, std::vector<std::string> languages)
    : Bundle(std::move(root), LanguageSource{[languages = std::move(languages)] { return languages; }}) {}

Bundle::Bundle(std::string root, LanguageSource languages)
    : root_(std::move(root)), languageSource_(std::move(languages.read)) {}

const std::vector<std::string>& Bundle::languageFolders() const {
    // Concurrent first callers wait here for one build. Afterwards the list no longer changes, so
    // it is returned without a lock.
    std::call_once(languagesRead_, [this] {
        std::vector<std::string> languages = languageSource_();
        languageSource_ = nullptr;
        // English goes last as the fallback. If it is already listed, the earlier place wins:
        // {"en", "de"} gives en.lproj, de.lproj, and the "en" added here is dropped by the
        // duplicate test.
        languages.push_back("en");
        for (const std::string& language : languages) {
            if (language == "C" || language == "POSIX" || !IsSafeName(language + ".lproj")) continue;
            const std::string folder = language + ".lproj";
            if (std::find(languageFolders_.begin(), languageFolders_.end(), folder) == languageFolders_.end())
                languageFolders_.push_back(folder);
        }
    });
    return languageFolders_;
}

Bundle& Bundle::Main() {
    // The languages are read at the first lookup: a command that reads no
    // resource (an OCR query) never reads the locale settings.
    static Bundle bundle(ExecutableFolder() + "/resources", LanguageSource{[] {
        std::vector<std::string> languages;
        // GLib lists the locale names in preference order, with and without
        // encoding and modifiers ("de_DE.UTF-8", "de_DE", "de", "C"); the
        // encoded forms name no folder, so they are left out.
        for (const char* const* name = g_get_language_names(); *name; ++name) {
            const std::string s = *name;
            if (s.find('.') == std::string::npos && s.find('@') == std::string::npos) languages.push_back(s);
        }
        return languages;
    }});
    return bundle;
}

std::optional<std::string> Bundle::PathForResource(const std::string& name, const std::string& type) const {
    if (!IsSafeName(name) || (!type.empty() && !IsSafeName(type))) return std::nullopt;
    const std::string file = type.empty() ? name : name + "." + type;
    for (const std::string& folder : languageFolders()) {
        const std::string path = root_ + "/" + folder + "/" + file;
        if (IsRegularFile(path)) return path;
    }
    const std::string path = root_ + "/" + file;
    if (IsRegularFile(path)) return path;
    return std::nullopt;
}

// The lock is held while parsing, so threads asking for the same table together parse it once. A
// missing or malformed file is stored as an empty table too, and later calls do not look at the
// disk again. Entries are never erased, so the returned reference stays valid after the lock is
// released, for as long as the bundle lives.
const PlistDict& Bundle::StringTable(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tables_.find(path);
    if (it != tables_.end()) return *it->second;
    auto table = std::make_unique<PlistDict>();
    if (IsRegularFile(path)) {
        std::optional<PlistValue> value = ReadPropertyList(path);
        if (value && value->Is<PlistDict>()) {
            *table = std::get<PlistDict>(std::move(value->value));
        } else if (value) {
            LogWarning("String table " + path + " is not a dictionary");
        }
    }
    return *tables_.emplace(path, std::move(table)).first->second;
}

std::string Bundle::LocalizedString(const std::string& key, const std::string& table) const {
    const std::string name = (table.empty() ? std::string("Localizable") : table) + ".strings";
    if (!IsSafeName(name)) return key;
    std::vector<std::string> paths;
    for (const std::string& folder : languageFolders()) paths.push_back(root_ + "/" + folder + "/" + name);
    paths.push_back(root_ + "/" + name);
    for (const std::string& path : paths) {
        const PlistDict& entries = StringTable(path);
        auto it = entries.find(key);
        if (it != entries.end()) {
            // A value that is not a string counts as missing, and the search goes on to the next
            // table.
            if (const std::string* text = it->second.As<std::string>()) return *text;
        }
    }
    return key;
}

std::optional<PlistValue> Bundle::PropertyList(const std::string& name) const {
    std::optional<std::string> path = PathForResource(name, "plist");
    if (!path) return std::nullopt;
    return ReadPropertyList(*path);
}

PlistDict Bundle::InfoDictionary() const {
    const std::string path = root_ + "/Info.plist";
    if (!IsRegularFile(path)) return {};
    std::optional<PlistValue> value = ReadPropertyList(path);
    if (value && value->Is<PlistDict>()) return std::get<PlistDict>(std::move(value->value));
    return {};
}

// Empty when Info.plist is absent or unreadable, or when the entry is not a string.
std::string Bundle::Identifier() const {
    const PlistDict info = InfoDictionary();
    auto it = info.find("CFBundleIdentifier");
    if (it != info.end())
        if (const std::string* id = it->second.As<std::string>()) return *id;
    return std::string();
}

}  // namespace lexiscope::platform
