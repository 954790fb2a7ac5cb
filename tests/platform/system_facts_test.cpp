// System facts from a folder tree laid out like /etc and /sys, and the parsers under them.
#include "platform/system_facts.h"

#include <gtest/gtest.h>

#include "tests/platform/temp_folder.h"

using namespace lexiscope::platform;
using lexiscope::testing::TempFolder;

namespace {

// Each test builds a small tree of system files in a temporary folder, or hands text straight to a
// parser, and compares the result with fixed values. LinuxSystemFacts takes the tree's root and a
// locale name, so the outcome doesn't depend on the machine, except in the one test that uses the
// default constructor. Optional facts are expected as nullopt when their source is missing or
// blank, while version parts that aren't given are expected as 0.
TEST(SystemFactsTest, ReadsOsReleaseSysAndTheLocale) {
    TempFolder root;
    // PRETTY_NAME stands before NAME, so the expected osName holds only if the key is matched
    // whole and not by its ending.
    TempFolder::Write(root / "etc/os-release",
                      "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                      "VERSION_ID=\"12\"\nID=debian\n");
    TempFolder::Write(root / "sys/class/dmi/id/product_name", "ThinkPad X13 Gen 2\n");
    TempFolder::Write(root / "sys/class/dmi/id/product_uuid", "4c4c4544-0042-3610-8052-b4c04f565631\n");
    const SystemFacts f = LinuxSystemFacts(root.path(), "zh_CN.UTF-8").Facts();
    EXPECT_EQ(f.osName, "Debian GNU/Linux");
    EXPECT_EQ(f.osMajor, 12);
    // VERSION_ID is just "12", so the minor and patch parts fall back to 0 instead of being
    // absent.
    EXPECT_EQ(f.osMinor, 0);
    EXPECT_EQ(f.osPatch, 0);
    EXPECT_EQ(f.hardwareModel, "ThinkPad X13 Gen 2");
    EXPECT_EQ(f.platformUuid, "4c4c4544-0042-3610-8052-b4c04f565631");
    EXPECT_EQ(f.languageCode, "zh");
    EXPECT_EQ(f.scriptCode, std::nullopt);
    EXPECT_EQ(f.countryCode, "CN");
}

TEST(SystemFactsTest, MissingFilesLeaveFactsAbsent) {
    TempFolder root;
    // Nothing is written to etc/os-release, so these values can only come from the copy under
    // usr/lib. They are also unquoted, unlike those in the first test.
    TempFolder::Write(root / "usr/lib/os-release", "NAME=Fedora\nVERSION_ID=40.1.7\n");
    // A file holding only blanks must give the same result as a missing one: nullopt, not an empty
    // string.
    TempFolder::Write(root / "sys/class/dmi/id/product_name", "   \n");
    const SystemFacts f = LinuxSystemFacts(root.path(), "C").Facts();
    EXPECT_EQ(f.osName, "Fedora");
    EXPECT_EQ(f.osMajor, 40);
    EXPECT_EQ(f.osMinor, 1);
    EXPECT_EQ(f.osPatch, 7);
    EXPECT_EQ(f.hardwareModel, std::nullopt);
    EXPECT_EQ(f.platformUuid, std::nullopt);
    EXPECT_EQ(f.languageCode, std::nullopt);
    EXPECT_EQ(f.countryCode, std::nullopt);
}

TEST(SystemFactsTest, TheRealSystemHasAnOsName) {
    // Without arguments the facts come from the machine running the test, so only a non-empty name
    // can be expected.
    const SystemFacts f = LinuxSystemFacts().Facts();
    EXPECT_FALSE(f.osName.empty());
}

TEST(SystemFactsTest, ParsesOsReleaseQuoting) {
    // The first four lines are valid. The other five must be dropped: an unclosed quote, a line
    // without an equals sign, an empty key, a hyphen in a key, and blanks around a key.
    const auto e = ParseOsRelease("A=plain\nB=\"two words\"\nC='single'\nD=\"esc \\\"q\\\" \\\\\"\n"
                                  "E=\"unclosed\nbad line\n=novalue\nF-G=x\n  H = spaced\n");
    EXPECT_EQ(e.at("A"), "plain");
    EXPECT_EQ(e.at("B"), "two words");
    EXPECT_EQ(e.at("C"), "single");
    EXPECT_EQ(e.at("D"), "esc \"q\" \\");
    EXPECT_EQ(e.count("E"), 0u);
    EXPECT_EQ(e.count("F-G"), 0u);
    EXPECT_EQ(e.count("H "), 0u);
    // The total also covers the dropped lines that have no check of their own, and H stored under
    // any other spelling of its key.
    EXPECT_EQ(e.size(), 4u);
}

struct LocaleCase {
    const char* name;
    std::optional<std::string> language, script, country;
};

TEST(SystemFactsTest, SplitsLocaleNames) {
    // The script comes from the modifier after the at sign, so latin gives Latn. A lower-case
    // country is raised, so en_us gives US. In 1x_ZZ the bad language also discards the country.
    const LocaleCase cases[] = {
        {"zh_TW.UTF-8", "zh", std::nullopt, "TW"},
        {"pt_BR", "pt", std::nullopt, "BR"},
        {"sr_RS@latin", "sr", "Latn", "RS"},
        {"es_419.UTF-8", "es", std::nullopt, "419"},
        {"de", "de", std::nullopt, std::nullopt},
        {"en_us", "en", std::nullopt, "US"},
        {"C.UTF-8", std::nullopt, std::nullopt, std::nullopt},
        {"POSIX", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"1x_ZZ", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // New optionals for each row keep a value from an earlier row from passing as this row's
        // result.
        std::optional<std::string> l, s, r;
        ParseLocaleName(c.name, &l, &s, &r);
        EXPECT_EQ(l, c.language) << c.name;
        EXPECT_EQ(s, c.script) << c.name;
        EXPECT_EQ(r, c.country) << c.name;
    }
}

TEST(SystemFactsTest, ReadsVersionNumbers) {
    // These start without a value, so the parser has to write all three on each call, even when
    // the text has no number.
    int64_t a, b, c;
    // Reading ends after the third number, so the 18 behind the hyphen is ignored.
    ParseVersionNumbers("6.1.0-18-amd64", &a, &b, &c);
    EXPECT_EQ(std::vector<int64_t>({a, b, c}), std::vector<int64_t>({6, 1, 0}));
    // The leading zero doesn't matter: 04 gives 4.
    ParseVersionNumbers("24.04", &a, &b, &c);
    EXPECT_EQ(std::vector<int64_t>({a, b, c}), std::vector<int64_t>({24, 4, 0}));
    ParseVersionNumbers("rolling", &a, &b, &c);
    EXPECT_EQ(std::vector<int64_t>({a, b, c}), std::vector<int64_t>({0, 0, 0}));
}

}  // namespace
