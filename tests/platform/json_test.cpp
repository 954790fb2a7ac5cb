// The bounded JSON parser: values, rejected texts, limits, escapes.
#include "platform/json.h"

#include <gtest/gtest.h>

using namespace lexiscope::platform;

namespace {

TEST(JsonTest, Values) {
    // In the raw string the backslashes reach the parser unchanged, so it is the parser that
    // decodes the escapes.
    const std::optional<JsonValue> v = ParseJson(
        R"( {"a":[1,-2.5e1,true,false,null,"x\"\\\/\b\f\n\r\t"],"b":{"c":"\u00e9\ud83d\ude00"},"a2":0} )");
    ASSERT_TRUE(v);
    const JsonValue* a = v->Find("a");
    ASSERT_TRUE(a && a->IsArray());
    ASSERT_EQ(a->array.size(), 6u);
    EXPECT_EQ(a->array[0].number, 1);
    EXPECT_EQ(a->array[1].number, -25);
    EXPECT_TRUE(a->array[2].boolean);
    EXPECT_EQ(a->array[3].kind, JsonValue::Kind::kBool);
    EXPECT_FALSE(a->array[3].boolean);
    EXPECT_EQ(a->array[4].kind, JsonValue::Kind::kNull);
    EXPECT_EQ(a->array[5].string, "x\"\\/\b\f\n\r\t");
    ASSERT_TRUE(v->AtPath("b.c"));
    // The pair d83d de00 joins into one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four
    // bytes in UTF-8.
    EXPECT_EQ(v->AtPath("b.c")->string, "\xC3\xA9\xF0\x9F\x98\x80");
    // A path that goes on through a string finds nothing.
    EXPECT_FALSE(v->AtPath("b.c.d"));
    EXPECT_FALSE(v->AtPath("b.x"));
    // Members keep the order of the text.
    EXPECT_EQ(v->object[2].first, "a2");
}

TEST(JsonTest, RejectedTexts) {
    // Besides broken syntax, the list holds a raw line break in a string, an escape cut short
    // after a high surrogate, and bytes that are not valid UTF-8.
    const char* const cases[] = {
        "",         " ",        "{",           "{\"a\":1",     "{\"a\":1,}", "[1,]",       "[1 2]",
        "{a:1}",    "01",       "1.",          "-",            "1e",         "tru",        "nul",
        "\"abc",    "\"\\x\"",  "\"\\u12\"",   "\"a\nb\"",     "[1] x",      "{\"a\" 1}",  "\"\\ud800\\u12\"",
        "\xFF",     "[\"\xC3\"]",
    };
    for (const char* text : cases) EXPECT_FALSE(ParseJson(text)) << text;
    // The explicit length keeps the zero byte, which counts as text after the value.
    EXPECT_FALSE(ParseJson(std::string("[1]\0", 4)));
}

TEST(JsonTest, Limits) {
    std::string deep;
    for (int i = 0; i < 10; ++i) deep += "[";
    for (int i = 0; i < 10; ++i) deep += "]";
    // Ten nested arrays pass with a depth limit of 9, so the outermost is at depth 0.
    EXPECT_TRUE(ParseJson(deep, JsonLimits{1000, 9, 1000}));
    EXPECT_FALSE(ParseJson(deep, JsonLimits{1000, 8, 1000}));
    // The array counts as a value itself: 1 + 3 = 4.
    EXPECT_FALSE(ParseJson("[1,2,3]", JsonLimits{1000, 8, 3}));
    EXPECT_TRUE(ParseJson("[1,2,3]", JsonLimits{1000, 8, 4}));
    // The text has 7 bytes, one over the limit.
    EXPECT_FALSE(ParseJson("[1,2,3]", JsonLimits{6, 8, 100}));
    // A very deep text stops at the default depth without exhausting the stack.
    EXPECT_FALSE(ParseJson(std::string(1000000, '[')));
}

TEST(JsonTest, SurrogatesAndDuplicateKeys) {
    EXPECT_EQ(ParseJson(R"("\ud800x")")->string, "\xEF\xBF\xBDx");             // unpaired high
    EXPECT_EQ(ParseJson(R"("\udc00")")->string, "\xEF\xBF\xBD");                // lone low
    // The expected literal is split because "\xBDA" would be read as one hex escape.
    EXPECT_EQ(ParseJson(R"("\ud800\u0041")")->string, "\xEF\xBF\xBD" "A");     // high then not low
    const std::optional<JsonValue> v = ParseJson(R"({"k":1,"j":2,"k":3})");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->object.size(), 2u);
    EXPECT_EQ(v->object[0].first, "k");
    // The last value of a repeated key wins but stays in the first one's place.
    EXPECT_EQ(v->object[0].second.number, 3);
}

}  // namespace
