// Pages parsed with libxml2: elements by class, their text, and the safe
// markup written from pages and fragments.
#include "platform/html_document.h"

#include <gtest/gtest.h>

using namespace lexiscope::platform;

namespace {

// The lookup takes the first matching element in document order and returns no value when none
// matches.
TEST(HtmlDocumentTest, FirstElementWithClass) {
    const auto doc = HtmlDocument::Parse(
        "<html><body><div class='x gt-cd-c'> A <b>b</b></div><div class=\"gt-cc\"><p>one</p></div>"
        "<div class='gt-cc'>two</div><div class='gt-cd-cx'>no</div></body></html>");
    ASSERT_TRUE(doc);
    // The text of nested elements is joined and outer spaces stay: " A " followed by "b" gives " A
    // b".
    EXPECT_EQ(doc->TextOfFirstElementWithClass("gt-cd-c"), std::optional<std::string>(" A b"));
    // Two elements carry this class. The first one wins, and the result holds its children without
    // the div itself.
    EXPECT_EQ(doc->SafeInnerHtmlOfFirstElementWithClass("gt-cc"), std::optional<std::string>("<p>one</p>"));
    EXPECT_FALSE(doc->TextOfFirstElementWithClass("gt-cd"));  // whole class words only
    EXPECT_FALSE(doc->TextOfFirstElementWithClass("missing"));
    EXPECT_FALSE(HtmlDocument::Parse(""));
    // One byte past kMaxHtmlBytes is enough for Parse to return nothing, as it does for empty
    // input.
    EXPECT_FALSE(HtmlDocument::Parse(std::string(kMaxHtmlBytes + 1, 'a')));
}

TEST(HtmlDocumentTest, SafeMarkup) {
    struct Case {
        const char* in;
        const char* out;
    };
    // An unknown element such as custom loses its tags but keeps its children, while script,
    // style, iframe and form vanish together with their content. A link with a refused address
    // stays as a bare a element, even when the scheme is split by an encoded tab.
    const Case cases[] = {
        {"<b>bold</b> &amp; <i>it</i>", "<b>bold</b> &amp; <i>it</i>"},
        {"<script>alert(1)</script>x", "x"},
        {"<style>p{}</style><p onclick=\"evil()\" class=\"c\" style=\"x\">t</p>", "<p class=\"c\">t</p>"},
        {"<img src=x onerror=alert(1)>y", "y"},
        {"<iframe src=\"file:///etc/passwd\">z</iframe>w", "w"},
        {"<a href=\"javascript:alert(1)\">j</a><a href=\"https://e.org/?a=1&amp;b=2\">k</a>",
         "<a>j</a><a href=\"https://e.org/?a=1&amp;b=2\">k</a>"},
        {"<a href=\" jav&#x09;ascript:x\">j</a>", "<a>j</a>"},
        {"<custom><span>kept</span></custom>", "<span>kept</span>"},
        {"<!-- DSm1 -->a<!-- /DSm1 -->", "<!-- DSm1 -->a<!-- /DSm1 -->"},
        {"<!-- x --><script>-->", "<!-- x -->"},
        {"<!--<img src=x>-->b", "b"},
        {"a<br>b<hr>", "a<br>b<hr>"},
        {"<div title='\"><script>'>q</div>", "<div title=\"&quot;&gt;&lt;script&gt;\">q</div>"},
        {"<svg><script>1</script></svg>s", "s"},
        {"<form><input value=1>f</form>", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SanitizeHtmlFragment(c.in), c.out) << c.in;
    EXPECT_EQ(SanitizeHtmlFragment(""), "");
}

TEST(HtmlDocumentTest, DeepNestingIsCut) {
    std::string deep;
    // The spans are never closed, so each nests in the one before and x ends up inside the
    // innermost.
    for (int i = 0; i < 5000; ++i) deep += "<span>";
    deep += "x";
    const std::string out = SanitizeHtmlFragment(deep);
    EXPECT_EQ(out.find('x'), std::string::npos);  // the text lies below the depth limit
    // An empty span costs 13 bytes, 6 for the opening tag and 7 for the closing one.
    EXPECT_LE(out.size(), size_t(kMaxHtmlDepth + 1) * 13);
    std::string wide;
    for (int i = 0; i < 300000; ++i) wide += "<div>";
    // Here a level costs 11 bytes, 5 plus 6, so the output is bounded by depth although the input
    // has 1,500,000 bytes.
    EXPECT_LE(SanitizeHtmlFragment(wide).size(), size_t(kMaxHtmlDepth + 1) * 11);
}

}  // namespace
