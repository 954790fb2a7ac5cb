// Facts about the machine and the user's locale that the support mail and the
// language and region indexes need: the operating system's name and version,
// the hardware model, the machine's platform identifier, and the language,
// script and country of the current locale.
//
//   SystemFacts               the facts (a plain value: tests fill their own)
//   SystemFactsSource         where the facts come from
//   LinuxSystemFacts          /etc/os-release, /sys and uname, and the locale variables
//   FakeSystemFacts           injected facts, for tests
//   ParseOsRelease            the KEY=value entries of an os-release text
//   ParseLocaleName           language, script and country of a POSIX locale name
//   CurrentSystemFactsSource  the process's source (LinuxSystemFacts unless replaced)
//
// Notes:
//  1. Files are read with a size limit; a file that is missing, unreadable or
//     too large leaves its facts absent, never guessed.
//  2. The platform identifier is the firmware's product UUID, readable only
//     by root on most systems; absent otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lexiscope::platform {

struct SystemFacts {
    std::string osName;                          // "Debian GNU/Linux"
    int64_t osMajor = 0, osMinor = 0, osPatch = 0;  // "12" gives 12.0.0
    std::optional<std::string> hardwareModel;    // the firmware's product name
    std::optional<std::string> platformUuid;     // the firmware's product UUID
    std::optional<std::string> languageCode;     // "zh"
    std::optional<std::string> scriptCode;       // "Hans", "Latn"; absent for most locales
    std::optional<std::string> countryCode;      // "CN"
};

class SystemFactsSource {
public:
    virtual ~SystemFactsSource() = default;
    virtual SystemFacts Facts() const = 0;
};

class LinuxSystemFacts : public SystemFactsSource {
public:
    // `root` is prefixed to every file path ("" for the real system; a test
    // points it at a folder of its own). `localeName` replaces the locale
    // variables when given.
    explicit LinuxSystemFacts(std::string root = "", std::optional<std::string> localeName = std::nullopt)
        : root_(std::move(root)), localeName_(std::move(localeName)) {}
    SystemFacts Facts() const override;

    // The first non-empty of LC_ALL, LC_MESSAGES and LANG; "" when none.
    static std::string LocaleNameFromEnvironment();

private:
    std::string root_;
    std::optional<std::string> localeName_;
};

class FakeSystemFacts : public SystemFactsSource {
public:
    explicit FakeSystemFacts(SystemFacts facts) : facts(std::move(facts)) {}
    SystemFacts Facts() const override { return facts; }
    SystemFacts facts;
};

// Largest os-release or /sys file read.
constexpr size_t kMaxSystemFactFileBytes = 64 * 1024;

// The entries of an os-release text: "KEY=value" lines, the value bare or in
// single or double quotes (with backslash escapes inside double quotes);
// comments, blank lines and malformed lines are skipped.
std::map<std::string, std::string> ParseOsRelease(std::string_view text);

// Splits "language[_COUNTRY][.codeset][@modifier]": "zh_CN.UTF-8" gives zh
// and CN; "sr_RS@latin" gives the script "Latn". "C", "POSIX" and "" give nothing.
void ParseLocaleName(std::string_view name, std::optional<std::string>* language,
                     std::optional<std::string>* script, std::optional<std::string>* country);

// Up to three leading dot-separated decimal numbers of a version text ("12.5" -> 12, 5, 0).
void ParseVersionNumbers(std::string_view text, int64_t* major, int64_t* minor, int64_t* patch);

std::shared_ptr<const SystemFactsSource> CurrentSystemFactsSource();
// Replaces the process's source (null restores the Linux one); answers the previous one.
std::shared_ptr<const SystemFactsSource> SetSystemFactsSource(std::shared_ptr<const SystemFactsSource> source);

}  // namespace lexiscope::platform
