// XML property lists: round trips of every kind, and the reader's refusals.
#include "platform/property_list.h"

#include <gtest/gtest.h>

#include <string>

using namespace lexiscope::platform;

namespace {

// Checks that property lists survive writing and reading, and that malformed texts are refused
// with a reason. This sample holds every kind of value and feeds both the round-trip test and the
// comparison of the two readers. That comparison runs ParsePropertyListXml and
// ParsePropertyListXmlWithLibxml over one table and wants equal values and equal error texts. The
// remaining tests cover dates, base64 data, the depth limit and texts that XML cannot carry.
PlistValue Sample() {
    PlistDict inner{{"flag", true}, {"off", false}, {"pi", 3.25}};
    // The smallest int64 is built by subtracting 1, because 9223372036854775808 does not fit a
    // long long before the minus sign is applied. The CR in the text matters too: XML readers turn
    // a raw CR LF into LF, so the value only survives if the writer escapes the CR.
    return PlistValue(PlistDict{
        {"array", PlistArray{PlistValue(1), PlistValue("two"), PlistValue(PlistArray{})}},
        {"data", PlistData{0x00, 0xFF, 0x10, 0x80}},
        {"date", PlistDate{1700000000123456}},
        {"dict", inner},
        {"empty", PlistDict{}},
        {"int", int64_t(-9223372036854775807LL - 1)},
        {"max", int64_t(9223372036854775807LL)},
        {"text", "a < b & c > d\r\nline\ttab \xE4\xB8\xAD"},
        {"", "empty key"},
    });
}

TEST(PropertyListTest, EveryKindSurvivesWriteAndRead) {
    const PlistValue value = Sample();
    // Checked first because the round trip is only promised for values XML can carry; a failure
    // here points to the sample and not to the writer or reader.
    ASSERT_TRUE(IsRepresentable(value));
    std::string error;
    const std::string text = WritePropertyListXml(value);
    std::optional<PlistValue> back = ParsePropertyListXml(text, &error);
    ASSERT_TRUE(back) << error << "\n" << text;
    EXPECT_EQ(*back, value);
}

TEST(PropertyListTest, DatesBefore1970AndWholeSecondsRoundTrip) {
    // The value -1 is 1969-12-31T23:59:59.999999, so seconds have to be rounded down and not
    // toward zero, or the fraction would turn negative. The value -86400000000 is exactly one day
    // before 1970, and the last one is a leap day.
    for (int64_t micros : {int64_t(0), int64_t(-1), int64_t(-86400000000), int64_t(951782400000000)}) {
        const PlistValue value(PlistDate{micros});
        std::optional<PlistValue> back = ParsePropertyListXml(WritePropertyListXml(value), nullptr);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, value) << micros;
    }
    // 2000-02-29T00:00:00Z is written without a fraction.
    EXPECT_NE(WritePropertyListXml(PlistValue(PlistDate{951782400000000})).find("<date>2000-02-29T00:00:00Z</date>"),
              std::string::npos);
}

TEST(PropertyListTest, ReadsTheCommonFileForm) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "  <key>CFBundleIdentifier</key><string>org.example.app</string>\n"
        "  <!-- a comment -->\n"
        "  <key>Count</key><integer>42</integer>\n"
        "  <key>Blob</key><data>\n  AAEC\n  /w==\n</data>\n"
        "</dict></plist>\n";
    std::string error;
    std::optional<PlistValue> value = ParsePropertyListXml(text, &error);
    ASSERT_TRUE(value) << error;
    // A reference into value, so value must stay alive and unchanged while d is used.
    const PlistDict& d = *value->As<PlistDict>();
    EXPECT_EQ(*d.at("CFBundleIdentifier").As<std::string>(), "org.example.app");
    EXPECT_EQ(*d.at("Count").As<int64_t>(), 42);
    // Spaces and line breaks inside the data element are skipped, which leaves AAEC/w==. AAEC
    // decodes to 00 01 02, and /w== to the single byte FF.
    EXPECT_EQ(*d.at("Blob").As<PlistData>(), (PlistData{0x00, 0x01, 0x02, 0xFF}));
}

TEST(PropertyListTest, RefusesMalformedInput) {
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // Each text breaks one rule. The overflowing integer is one more than the largest int64, and
    // the last case defines an entity of its own, which is refused even though its replacement
    // text is harmless.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"garbage", "\x01\x02garbage\xFF"},
        {"cut short", head + "<dict><key>a</key><string>b</str"},
        {"no plist element", "<?xml version=\"1.0\"?><dict/>"},
        {"two top values", head + "<dict/><dict/></plist>"},
        {"key without value", head + "<dict><key>a</key></dict></plist>"},
        {"value without key", head + "<dict><string>a</string></dict></plist>"},
        {"duplicate key", head + "<dict><key>a</key><true/><key>a</key><false/></dict></plist>"},
        {"integer overflow", head + "<integer>9223372036854775808</integer></plist>"},
        {"integer with text", head + "<integer>12abc</integer></plist>"},
        {"bad real", head + "<real>1.5x</real></plist>"},
        {"bad date", head + "<date>2024-13-01T00:00:00Z</date></plist>"},
        {"bad data", head + "<data>abc*</data></plist>"},
        {"unknown element", head + "<set/></plist>"},
        {"element inside string", head + "<string>a<b/>c</string></plist>"},
        {"defined entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x \"boom\">]><plist><string>&x;</string></plist>"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a message from an earlier case cannot satisfy the check
        // that a reason was given.
        std::string error;
        EXPECT_FALSE(ParsePropertyListXml(c.text, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(PropertyListTest, RefusesNestingBeyondTheLimit) {
    std::string deep = "<plist>";
    // Counting from 0 up to and including the limit plus 1 gives two more arrays than the limit: a
    // limit of 3 would give 5. The closing loop must use the same bounds, or the text would be
    // refused for being unbalanced.
    for (int i = 0; i <= kMaxPropertyListDepth + 1; ++i) deep += "<array>";
    for (int i = 0; i <= kMaxPropertyListDepth + 1; ++i) deep += "</array>";
    deep += "</plist>";
    EXPECT_FALSE(ParsePropertyListXml(deep, nullptr));
}

// The reader of the writer's own form and the libxml2 reader behind it give
// the same answer (value, or refusal with the same reason) on texts in that
// form and on texts just outside it.
TEST(PropertyListTest, OwnFormReaderAgreesWithLibxml) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // Wraps a body in the declaration and plist element, so that the cases differ only in what
    // stands between them.
    auto doc = [&](const std::string& body) { return decl + body + "\n</plist>\n"; };
    std::string nested;
    for (int i = 0; i <= kMaxPropertyListDepth + 1; ++i) nested += "<array>";
    for (int i = 0; i <= kMaxPropertyListDepth + 1; ++i) nested += "</array>";
    // Some refusals rest on XML's own rules: text may not contain the CDATA end mark, and U+FFFE
    // (EF BF BE) is well-formed UTF-8 but not an allowed character. In the invalid UTF-8 case, C3
    // announces a two-byte character that 28 cannot complete.
    const struct {
        const char* name;
        std::string text;
        std::optional<PlistValue> expected;  // none: refused
    } cases[] = {
        {"written sample", WritePropertyListXml(Sample()), Sample()},
        {"five entities and a CR reference", doc("<string>&amp;&lt;&gt;&quot;&apos;&#13;</string>"),
         PlistValue("&<>\"'\r")},
        {"raw CR LF in a string becomes LF", doc("<string>a\r\nb</string>"), PlistValue("a\nb")},
        {"CR between elements", doc("<dict>\r\n<key>k</key>\r\n<true/>\r\n</dict>"),
         PlistValue(PlistDict{{"k", true}})},
        {"empty string both ways", doc("<array><string></string><string/></array>"),
         PlistValue(PlistArray{PlistValue(""), PlistValue("")})},
        {"other character reference", doc("<string>&#65;</string>"), PlistValue("A")},
        {"CDATA", doc("<string><![CDATA[a<b]]></string>"), PlistValue("a<b")},
        {"bare greater-than", doc("<string>a>b</string>"), PlistValue("a>b")},
        {"comment between values", doc("<array><!-- c --><integer>7</integer></array>"),
         PlistValue(PlistArray{PlistValue(7)})},
        {"no declaration", "<plist version=\"1.0\"><true/></plist>", PlistValue(true)},
        {"CDATA end in text", doc("<string>a]]>b</string>"), std::nullopt},
        {"control character", doc("<string>a\x01</string>"), std::nullopt},
        {"U+FFFE", doc("<string>\xEF\xBF\xBE</string>"), std::nullopt},
        {"invalid UTF-8", doc("<string>\xC3\x28</string>"), std::nullopt},
        {"garbage after the end", doc("<true/>") + "x", std::nullopt},
        {"two top values", doc("<true/><false/>"), std::nullopt},
        {"duplicate key", doc("<dict><key>a</key><true/><key>a</key><false/></dict>"), std::nullopt},
        {"key without value", doc("<dict><key>a</key></dict>"), std::nullopt},
        {"spaces around an integer", doc("<integer> 5</integer>"), std::nullopt},
        {"bad data", doc("<data>abc*</data>"), std::nullopt},
        {"nesting too deep", doc(nested), std::nullopt},
        {"unknown element", doc("<set/>"), std::nullopt},
        {"content in a boolean", doc("<true>x</true>"), std::nullopt},
    };
    for (const auto& c : cases) {
        std::string ownError, libxmlError;
        const std::optional<PlistValue> own = ParsePropertyListXml(c.text, &ownError);
        const std::optional<PlistValue> full = ParsePropertyListXmlWithLibxml(c.text, &libxmlError);
        // Both results are held against the expected value and not just against each other, so a
        // mistake shared by the two readers still fails.
        EXPECT_EQ(own, c.expected) << c.name << ": " << ownError;
        EXPECT_EQ(full, c.expected) << c.name << ": " << libxmlError;
        // Compared for accepted texts as well as refused ones, so callers cannot tell from the
        // message which reader answered.
        EXPECT_EQ(ownError, libxmlError) << c.name;
    }
}

TEST(PropertyListTest, TextsXmlCannotCarryAreNotRepresentable) {
    // The length of 3 keeps the NUL inside the string; without it the text would be just "a" and
    // pass as representable.
    EXPECT_FALSE(IsRepresentable(PlistValue(std::string("a\0b", 3))));
    EXPECT_FALSE(IsRepresentable(PlistValue("bell\x07")));
    EXPECT_FALSE(IsRepresentable(PlistValue("\xC3\x28")));  // invalid UTF-8
    // Keys follow the same rule as string values, so one bad key makes the whole dictionary
    // unrepresentable.
    EXPECT_FALSE(IsRepresentable(PlistValue(PlistDict{{"\x01key", 1}})));
    // Tab, CR and LF are the only characters below U+0020 that XML 1.0 allows.
    EXPECT_TRUE(IsRepresentable(PlistValue("tab\tcr\rlf\n")));
}

}  // namespace
