// System facts from the files Linux exposes and the locale variables.
#include "platform/system_facts.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/files.h"

namespace lexiscope::platform {
namespace {

// Gathers facts about the machine and locale on demand. Facts reads small files below a root
// folder, uname and the locale name, and passes their text to the parsers above it, which skip or
// leave absent what they cannot use, so one bad input does not spoil the other facts. Nothing is
// cached: a new call reads everything again. One source is shared by the process behind a mutex,
// built on first request and replaceable at run time.
constexpr int64_t kMaxVersionPart = 1000000;

// Works on a view, so the result is valid only as long as the caller's text. The casts matter
// because isspace is undefined for negative char values. Trailing NULs go too, since device-tree
// strings end in one.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.back())) || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// The trimmed text of a small file, or nullopt when it is missing, unreadable, too large or blank.
std::optional<std::string> ReadFact(const std::string& path) {
    std::string bytes;
    if (ReadWholeFile(path, kMaxSystemFactFileBytes, &bytes) != ReadStatus::kOk) return std::nullopt;
    const std::string_view trimmed = Trim(bytes);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Other modifiers, such as "euro", say nothing about the script and give none. The match is
// case-sensitive.
std::optional<std::string> ScriptOfModifier(std::string_view modifier) {
    if (modifier == "latin") return "Latn";
    if (modifier == "cyrillic") return "Cyrl";
    if (modifier == "devanagari") return "Deva";
    return std::nullopt;
}

}  // namespace

std::map<std::string, std::string> ParseOsRelease(std::string_view text) {
    std::map<std::string, std::string> entries;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // The last line may lack a newline; without this test npos + 1 would wrap to 0 and the
        // loop would never end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == 0 || eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        bool keyOk = true;
        for (char c : key) keyOk = keyOk && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (!keyOk) continue;
        std::string_view raw = line.substr(eq + 1);
        std::string value;
        if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) {
            const char quote = raw[0];
            bool closed = false;
            for (size_t i = 1; i < raw.size(); ++i) {
                const char c = raw[i];
                if (c == quote) {
                    // The closing quote must be the last character: NAME="a" b is dropped as
                    // malformed.
                    closed = i + 1 == raw.size();
                    break;
                }
                // Taking the character after the backslash here keeps an escaped quote from ending
                // the value: "a\"b" gives a"b. In single quotes a backslash is ordinary text.
                if (quote == '"' && c == '\\' && i + 1 < raw.size()) value += raw[++i];
                else value += c;
            }
            if (!closed) continue;
        } else {
            value = std::string(raw);
        }
        // A key given twice keeps its last value.
        entries[std::string(key)] = std::move(value);
    }
    return entries;
}

void ParseLocaleName(std::string_view name, std::optional<std::string>* language, std::optional<std::string>* script,
                     std::optional<std::string>* country) {
    *language = std::nullopt;
    *script = std::nullopt;
    *country = std::nullopt;
    std::string_view modifier;
    // The modifier comes last in the name, so it is cut off before the codeset:
    // "sr_RS.UTF-8@latin" leaves "sr_RS.UTF-8", then "sr_RS".
    if (const size_t at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    if (const size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    if (name.empty() || name == "C" || name == "POSIX") return;
    std::string_view lang = name, region;
    if (const size_t sep = name.find_first_of("_-"); sep != std::string_view::npos) {
        lang = name.substr(0, sep);
        region = name.substr(sep + 1);
    }
    auto allOf = [](std::string_view s, int (*pred)(int)) {
        for (char c : s) {
            if (!pred(static_cast<unsigned char>(c))) return false;
        }
        return !s.empty();
    };
    // Without a language of two or three letters, country and script stay absent as well.
    if (lang.size() < 2 || lang.size() > 3 || !allOf(lang, std::isalpha)) return;
    std::string l(lang);
    for (char& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
    *language = l;
    // A region is two letters or three digits, as in "es_419"; with anything else the country is
    // absent but the language stays.
    if ((region.size() == 2 && allOf(region, std::isalpha)) || (region.size() == 3 && allOf(region, std::isdigit))) {
        std::string r(region);
        for (char& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
        *country = r;
    }
    *script = ScriptOfModifier(modifier);
}

// Parts that are not reached stay 0, and parsing stops at the first character that does not fit:
// "6.1.0-18" gives 6, 1, 0.
void ParseVersionNumbers(std::string_view text, int64_t* major, int64_t* minor, int64_t* patch) {
    int64_t* parts[3] = {major, minor, patch};
    for (int64_t* p : parts) *p = 0;
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return;
        int64_t v = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            // Once the value reaches the limit, further digits are passed over but not added, so
            // it stays below ten million and cannot overflow: "12345678" gives 1234567.
            if (v < kMaxVersionPart) v = v * 10 + (text[pos] - '0');
            ++pos;
        }
        *parts[i] = v;
        if (pos >= text.size() || text[pos] != '.') return;
        ++pos;
    }
}

std::string LinuxSystemFacts::LocaleNameFromEnvironment() {
    // This is POSIX's order of precedence for the language of messages; an empty variable counts
    // as unset.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return "";
}

SystemFacts LinuxSystemFacts::Facts() const {
    SystemFacts facts;
    struct utsname names {};
    const bool haveUname = uname(&names) == 0;

    std::map<std::string, std::string> release;
    std::string bytes;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        // The first file that can be read wins, even if it yields no entries; the two are not
        // merged.
        if (ReadWholeFile(root_ + path, kMaxSystemFactFileBytes, &bytes) == ReadStatus::kOk) {
            release = ParseOsRelease(bytes);
            break;
        }
    }
    if (auto it = release.find("NAME"); it != release.end() && !it->second.empty()) facts.osName = it->second;
    else if (haveUname) facts.osName = names.sysname;
    // Name and version fall back separately, so a release file without VERSION_ID gives the
    // distribution's name with the kernel's version numbers.
    if (auto it = release.find("VERSION_ID"); it != release.end() && !it->second.empty()) {
        ParseVersionNumbers(it->second, &facts.osMajor, &facts.osMinor, &facts.osPatch);
    } else if (haveUname) {
        ParseVersionNumbers(names.release, &facts.osMajor, &facts.osMinor, &facts.osPatch);
    }

    facts.hardwareModel = ReadFact(root_ + "/sys/class/dmi/id/product_name");
    // Machines without DMI tables, such as many ARM boards, name their model in the device tree
    // instead.
    if (!facts.hardwareModel) facts.hardwareModel = ReadFact(root_ + "/sys/firmware/devicetree/base/model");
    facts.platformUuid = ReadFact(root_ + "/sys/class/dmi/id/product_uuid");

    // A given locale name replaces the variables even when it is empty, which then yields no
    // locale facts.
    ParseLocaleName(localeName_ ? *localeName_ : LocaleNameFromEnvironment(), &facts.languageCode,
                    &facts.scriptCode, &facts.countryCode);
    return facts;
}

namespace {
std::mutex gSourceMutex;
std::shared_ptr<const SystemFactsSource> gSource;
}  // namespace

std::shared_ptr<const SystemFactsSource> CurrentSystemFactsSource() {
    std::lock_guard lock(gSourceMutex);
    // Building under the lock lets threads that ask at the same time share one source. Callers
    // hold a shared pointer, so theirs outlives a replacement.
    if (!gSource) gSource = std::make_shared<LinuxSystemFacts>();
    return gSource;
}

std::shared_ptr<const SystemFactsSource> SetSystemFactsSource(std::shared_ptr<const SystemFactsSource> source) {
    std::lock_guard lock(gSourceMutex);
    // The move leaves the slot null. The answer is null if no source was set or requested since
    // the last reset.
    auto previous = std::move(gSource);
    gSource = std::move(source);
    return previous;
}

}  // namespace lexiscope::platform
