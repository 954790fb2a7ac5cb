// Web and e-mail address repair: slashes before a "www" run, commas read for
// dots, narrow word spaces beside dots and at signs, the lines it must leave
// alone, and the per-instance triggers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_rules.h"
#include "tests/alphabetic/synthetic_line.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kEng = InstanceId::kEng;
// The candidate of a word space.
constexpr uint16_t kSeparatorClass = 0x20;

// A glyph of a test line: its candidates as characters (first = best), or a
// word space of the given width.
struct G {
    std::string codes;
    int spaceWidth = 0;
};
G Space(int width) { return G{"", width}; }

// Glyphs for every character of text (' ' is a word space `spaceWidth` wide);
// each glyph has only its own character as candidate.
std::vector<G> Text(const std::string& text, int spaceWidth = 4) {
    std::vector<G> glyphs;
    for (char c : text) glyphs.push_back(c == ' ' ? Space(spaceWidth) : G{std::string(1, c)});
    return glyphs;
}

// Glyphs 10 px wide with 2 px between them.
std::vector<GlyphSpec> Layout(InstanceId id, const std::vector<G>& glyphs) {
    std::vector<GlyphSpec> specs;
    int16_t x = 0;
    for (const G& g : glyphs) {
        const int16_t w = static_cast<int16_t>(g.spaceWidth > 0 ? g.spaceWidth : 10);
        GlyphSpec s{x, 29, static_cast<int16_t>(x + w - 1), 0};
        if (g.spaceWidth > 0) {
            s.separator = true;
            s.classes = {kSeparatorClass};
            s.distances = {1};
        }
        for (size_t i = 0; i < g.codes.size(); ++i) {
            s.classes.push_back(static_cast<uint16_t>(ClassOfCode(id, static_cast<uint8_t>(g.codes[i]))));
            s.distances.push_back(static_cast<uint16_t>(1000 + 100 * i));
        }
        specs.push_back(s);
        x = static_cast<int16_t>(x + w + 2);
    }
    return specs;
}

// The line's best readings, a word space as ' '.
std::string Read(InstanceId id, SyntheticLine& line) {
    std::string s;
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) {
        if (g->separator) {
            s += ' ';
        } else {
            s += g->candidates.count == 0 ? '?' : static_cast<char>(ClassCode(id, g->candidates.classes[0]));
        }
    }
    return s;
}

std::vector<G> Join(std::vector<G> a, const std::vector<G>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* what;
    std::vector<G> glyphs;
    uint16_t typicalWidth;
    std::string expected;
};

void CheckCases(InstanceId id, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SyntheticLine line(Layout(id, c.glyphs));
        FixUrlAndEmailRuns(id, line.line(), line.list(), c.typicalWidth);
        EXPECT_EQ(Read(id, line), c.expected) << c.what;
    }
}

TEST(UrlRepair, WebAddressLines) {
    CheckCases(kEng, {
        {"commas of a www address become dots",
         Join(Text("www"), Join({G{",."}}, Join(Text("example"), Join({G{","}}, Text("com"))))), 10,
         "www.example.com"},
        {"l and I before the run become //", Join(Text("http:"), Join({G{"l1/"}, G{"I1"}}, Text("www.x"))), 10,
         "http://www.x"},
        {"| and / before the run: the | becomes /", Join(Text("http:/|"), Text("www")), 10, "http://www"},
        {"1 after a letter: no slash repair", Text("a1WwW"), 10, "a1WwW"},
        {"one glyph before the run: no slash repair", Text("lwww,com"), 10, "lwww.com"},
        {"a space right before the run: no slash repair", Text("ll www,com"), 10, "ll www.com"},
        {"narrow spaces after the run go, those before stay",
         Text("see www . x . com"), 10, "see www.x.com"},
        {"spaces as wide as 0.8 W stay", Text("www . com", 8), 10, "www . com"},
        {"a space between letters stays", Text("www x y"), 10, "www x y"},
        {"a comma before the run becomes a dot too", Text("a,b www"), 10, "a.b www"},
        {"glyphs without candidates beside the run", Join({G{""}, G{""}}, Join(Text("www"), {G{""}, Space(4), G{"."}})),
         10, "??www?."},
    });
}

TEST(UrlRepair, MailAddressLines) {
    CheckCases(kEng, {
        {"narrow spaces around the at sign and dot go", Text("name @ host . com", 5), 10, "name@host.com"},
        {"5 px is not narrow when W is 6", Text("name @ host . com", 5), 6, "name @ host . com"},
        {"an at sign at the line start triggers", Text("@ a . b,c", 5), 10, "@a.b.c"},
        {"a space away from dots and at signs stays", Text("mail me @ x", 5), 10, "mail me@x"},
    });
}

TEST(UrlRepair, OtherLinesAreLeftAlone) {
    CheckCases(kEng, {
        {"no run, no at sign", Text("yes , no . ww w"), 10, "yes , no . ww w"},
        {"two w at the line end", Text("a , ww"), 10, "a , ww"},
        {"a run broken by a space", Text("ww w , x"), 10, "ww w , x"},
        {"only spaces", Text("   "), 10, "   "},
        {"empty line", {}, 10, ""},
        {"glyphs without candidates", Join({G{""}}, Join(Text("ww"), {G{""}})), 10, "?ww?"},
    });
}

// The instances differ in what triggers the repair; in each of them only the
// narrow spaces beside a dot or an at sign go, so the prose around an address
// keeps its word spaces.
TEST(UrlRepair, InstanceFamily) {
    for (InstanceId id : {InstanceId::kEeu, InstanceId::kGr, InstanceId::kRu, InstanceId::kTr}) {
        CheckCases(id, {
            {"an at sign with a record before it", Text("a @ b c . d", 5), 10, "a@b c.d"},
            {"the words around an address keep their spaces", Text("pisz do a @ b . pl lub nie", 5), 10,
             "pisz do a@b.pl lub nie"},
            {"an at sign that starts the line does not trigger", Text("@ b , c", 5), 10, "@ b , c"},
        });
    }
    CheckCases(InstanceId::kWeu, {
        {"any at sign triggers", Text("@ b . c", 5), 10, "@b.c"},
        {"the words around an address keep their spaces", Text("a @ b c", 5), 10, "a@b c"},
    });
    CheckCases(InstanceId::kAlnum, {
        {"a run of w: every narrow space after it goes (no dot class)", Text("a b www c d", 5), 10, "a b wwwcd"},
    });
}

// A comma without a dot candidate keeps its list length; its last candidate
// gives way to the dot at distance 1.
TEST(UrlRepair, CommaWithoutDotCandidate) {
    SyntheticLine line(Layout(kEng, Join(Text("www"), {G{",;"}})));
    FixUrlAndEmailRuns(kEng, line.line(), line.list(), 10);
    const CandidateList& l = line.at(3)->candidates;
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(ClassCode(kEng, l.classes[0]), '.');
    EXPECT_EQ(l.distances[0], 1);
    EXPECT_EQ(ClassCode(kEng, l.classes[1]), ',');
}

}  // namespace
}  // namespace lexiscope::alphabetic
