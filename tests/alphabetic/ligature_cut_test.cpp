// The ligature cut: its boundary columns, the letters it accepts,
// which glyphs it tries, and the pass on lines drawn with the faces' own
// ligatures and read by the trained models (English and Western European).
#include "engine/alphabetic/ligature_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/test_hooks.h"
#include "engine/base/dib.h"
#include "tests/alphabetic/english_engine_fixture.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tests/alphabetic/weu_line_fixture.h"
#include "tools/render/render.h"

namespace lexiscope::alphabetic {
namespace {

using testing::BinariseRecord;

constexpr InstanceId kEng = InstanceId::kEng;

// ---------------------------------------------------------------------------
// Boundary columns
// ---------------------------------------------------------------------------

TEST(LigatureColumns, LeastInkOfEachWindow) {
    struct Case {
        std::vector<uint16_t> ink;
        int margin, reach;
        std::vector<uint16_t> columns;
    };
    const std::vector<Case> cases = {
        // Two stems joined by a bar: the bar's middle.
        {{9, 9, 9, 2, 1, 1, 1, 2, 9, 9, 9}, 2, 1, {5}},
        // Three stems: a column between each pair.
        {{9, 9, 1, 9, 9, 2, 9, 9, 9}, 1, 1, {2, 5}},
        // A wider reach leaves only the least of two nearby dips.
        {{9, 9, 1, 9, 2, 9, 9}, 1, 2, {2}},
        // The margin keeps the ends out.
        {{0, 9, 9, 9, 9, 9, 0}, 1, 1, {3}},
        // Too narrow for the margin.
        {{1, 2, 3}, 2, 1, {}},
    };
    for (const Case& c : cases) {
        uint16_t out[kMaxLigatureColumns];
        const int n = LigatureCutColumns(c.ink.data(), static_cast<int>(c.ink.size()), c.margin, c.reach, out);
        EXPECT_EQ(std::vector<uint16_t>(out, out + n), c.columns) << ::testing::PrintToString(c.ink);
    }
    uint16_t out[kMaxLigatureColumns];
    EXPECT_EQ(LigatureCutColumns(nullptr, 5, 1, 1, out), 0);
}

TEST(LigatureColumns, KeepsTheColumnsWithLeastInkWhenThereAreMany) {
    // Dips every other column; the deepest kMaxLigatureColumns stay, ascending.
    std::vector<uint16_t> ink;
    for (int k = 0; k < 20; ++k) {
        ink.push_back(50);
        ink.push_back(static_cast<uint16_t>(k % 2 == 0 ? 1 : 30));
    }
    ink.push_back(50);
    uint16_t out[kMaxLigatureColumns];
    const int n = LigatureCutColumns(ink.data(), static_cast<int>(ink.size()), 1, 1, out);
    ASSERT_EQ(n, kMaxLigatureColumns);
    // The ten dips of ink 1 (columns 1, 5, ..., 37) and two of ink 30 (19, 23):
    // each later dip of ink 1 took the place of the first ink-30 column kept.
    EXPECT_EQ(std::vector<uint16_t>(out, out + n),
              (std::vector<uint16_t>{1, 5, 9, 13, 17, 19, 21, 23, 25, 29, 33, 37}));
}

// ---------------------------------------------------------------------------
// Letters
// ---------------------------------------------------------------------------

TEST(LigatureLetters, OnlyTheLigaturesTheFacesDraw) {
    struct Case {
        std::string codes;
        bool spells;
    };
    for (const Case& c : std::vector<Case>{{"fi", true},   {"ff", true},   {"fl", true},   {"ft", true},
                                          {"ffi", true},  {"ffl", true},  {"tt", true},   {"Th", true},
                                          {"f1", true},   {"fI", true},   {"ff|", true},  {"fil", false},
                                          {"rn", false},  {"nn", false},  {"vv", false},  {"tf", false},
                                          {"fff", false}, {"f", false},   {"ffff", false}, {"th", false},
                                          // An f read as j needs a word the list knows.
                                          {"jt", false},  {"ji", false},  {"Ji", false},
                                          // Accented letters (Windows-1252) are never pieces.
                                          {"f\xED", false}, {"f\xEF", false}, {"ff\xEE", false}}) {
        std::vector<uint16_t> codes;
        for (char ch : c.codes) codes.push_back(static_cast<uint8_t>(ch));
        EXPECT_EQ(IsLigatureLetters(codes.data(), static_cast<int>(codes.size())), c.spells) << c.codes;
    }
    EXPECT_FALSE(IsLigatureLetters(nullptr, 2));
}

// ---------------------------------------------------------------------------
// Rendered lines through the English pipeline and the trained models
// ---------------------------------------------------------------------------

// What a line's glyphs read just before and just after the ligature cut, and
// how many glyphs before it the pass would try.
struct CutView {
    std::string before, after;
    int suspects = 0;
};

std::string ReadLine(InstanceId id, GlyphList& list) {
    std::string out;
    GlyphRecord* root = GetGlyphListRoot(list);
    if (root == nullptr || root->firstChild == nullptr) return out;
    for (GlyphRecord* g = root->firstChild->firstChild; g != nullptr; g = g->next) {
        out += g->separator ? ' ' : static_cast<char>(ClassCode(id, g->candidates.classes[0]));
    }
    return out;
}

// Draws the text with the face's own ligatures, binarises it and runs the
// instance's pipeline over it (the English one unless told; the Western
// European one reads sub-language `mode`). `before` is the stage the pass
// follows in that pipeline.
CutView ReadAroundLigatureCut(const std::string& text, const std::string& font, int px, InstanceId id = kEng,
                              int16_t mode = 1, PipelineStage before = PipelineStage::kMergeOverlapping,
                              int blur = 0) {
    CutView view;
    testsupport::GreyImage canvas = testing::RenderLineCanvas(text, font, px, 0, testsupport::Shaping::kLigatures);
    // A camera's softness joins letters the face draws close together.
    if (blur > 0) canvas = testsupport::Blur(canvas, blur);
    base::DibImage source(testsupport::GreyToDib8(canvas));
    base::DibImage dib;
    EXPECT_TRUE(BinariseRecord(source.Record(), dib));
    GlyphList* current = nullptr;
    LineTestHooks hooks;
    hooks.onStage = [&](PipelineStage stage, int result) {
        if (stage == before) {
            view.before = ReadLine(id, *current);
            GlyphRecord* line = GetGlyphListRoot(*current)->firstChild;
            uint16_t w = 0, h = 0;
            EstimateGlyphSize(id, line, w, h);
            if (w < 2 * h / 3) w = static_cast<uint16_t>(2 * h / 3);
            for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
                view.suspects += IsLigatureSuspect(id, *g, w, h) ? 1 : 0;
            }
        }
        if (stage == PipelineStage::kCutLigatures) view.after = ReadLine(id, *current);
        return result;
    };
    testing::RunLinePipelineWithHooks(hooks, current, dib.Record(), id, mode);
    return view;
}

using LigatureLines = testing::EnglishEngineTest<testing::EnglishWordList::kBundled>;

// A line drawn in a face at a size, and what it reads just before and just
// after the cut.
struct CutRow {
    const char* face;
    const char* text;
    int px;
    const char* before;
    const char* after;
    int blur = 0;  // the coverage blurred this many times, as a pen still
};

// Each English row read around the cut: before (unless checkBefore is
// false) and after as the row says.
void ExpectEnglishCutRows(const std::vector<CutRow>& rows, bool checkBefore = true) {
    for (const CutRow& r : rows) {
        SCOPED_TRACE(std::string(r.face) + " " + r.text + " " + std::to_string(r.px) + " px");
        const std::string font = testsupport::FindFont(r.face);
        ASSERT_FALSE(font.empty());
        const CutView view = ReadAroundLigatureCut(r.text, font, r.px, kEng, 1, PipelineStage::kMergeOverlapping, r.blur);
        if (checkBefore) {
            EXPECT_EQ(view.before, r.before);
        }
        EXPECT_EQ(view.after, r.after);
    }
}

// Each kind of ligature, drawn by a face of the benchmark's training families:
// one glyph misread before the pass, its letters after it. (An l may still
// read 1 here; the word passes after it settle the bar.)
TEST_F(LigatureLines, EachKindIsCutIntoItsLetters) {
    ExpectEnglishCutRows({
        {"FreeSansOblique.ttf", "the fix", 40, "the #x", "the fix"},                // fi
        {"C059-Roman.otf", "the efforts", 28, "the eforts", "the efforts"},         // ff
        {"Carlito-Regular.ttf", "the flat", 20, "the #at", "the flat"},             // fl
        {"LinBiolinum_RI.otf", "the Software", 40, "the So#ware", "the Software"},  // ft, italic
        {"NotoSerif-Regular.ttf", "the office", 20, "the omce", "the office"},      // ffi
        {"Vollkorn-Regular.ttf", "the difficult", 28, "the dimcult", "the difficult"}, // ffi
        {"FreeSerif.ttf", "the office", 28, "the omce", "the office"},              // ffi
        {"FreeSerif.ttf", "the difficult", 28, "the dimcult", "the difficult"},     // ffi
        {"C059-Roman.otf", "the baffled", 28, "the bamed", "the baffled"},          // ffl
    });
}

// A ligature drawn touching a further letter (fi + x) or a second ligature
// (fi + ft) is one glyph of three or four letters; it is cut only into a word
// the list knows.
TEST_F(LigatureLines, LigatureTouchingMoreLettersIsCutIntoAKnownWord) {
    ExpectEnglishCutRows({
        {"C059-Roman.otf", "could fix it", 28, "could M it", "could fix it", 1},                // fi + x
        {"C059-Roman.otf", "the fixture", 28, "the Mture", "the fixture", 1},                   // fi + x
        {"NotoSerif-Bold.ttf", "the fifteen years", 28, "the Meen years", "the fifteen years", 1},  // fi + ft
        {"NotoSerif-Regular.ttf", "the fifteen years", 40, "the Mteen years", "the fifteen years", 2},
        // The same glyphs in words the list does not know stay whole.
        {"NotoSerif-Bold.ttf", "the fifvteen years", 28, "the Mtteen years", "the Mtteen years", 1},
        {"DejaVuSerif.ttf", "the fixvure", 40, "the Mvure", "the Mvure", 2},
        {"C059-Roman.otf", "the fixvure", 28, "the Mvure", "the Mvure", 1},
    });
}

// Italic ff, ffi and ft whose letters meet along the slant: the cut columns
// are found on a copy sheared upright, and the pieces take the glyph's own
// slanted pixels (as the models learned the italic letters).
TEST_F(LigatureLines, ItalicLigaturesAreCutAlongTheSlant) {
    ExpectEnglishCutRows({
        {"NotoSerif-Italic.ttf", "the efforts", 40, "the eforts", "the efforts"},         // ff
        {"FreeSerifItalic.ttf", "the efforts", 40, "the eforts", "the efforts"},          // ff
        {"LinLibertine_RI.otf", "the office", 28, "the ofice", "the office"},             // ffi
        {"C059-Italic.otf", "the office", 28, "the owce", "the office"},                  // ffi
        {"Vollkorn-Italic.ttf", "the difficult", 40, "the difcult", "the difficult"},     // ffi
        {"EBGaramond12-Italic.otf", "the Software", 28, "the So#ware", "the Software"},   // ft
        {"EBGaramond12-Italic.otf", "the Software", 40, "the Sofware", "the Software"},   // ft
    });
}

// Pieces whose first candidate is another letter (an f piece read j, i, $ or
// ?, an i piece read t, an l piece read t or L) read their letters by one of
// their next candidates when the word list knows the word; in words it does
// not know the glyph stays whole.
TEST_F(LigatureLines, PiecesReadByALaterCandidateInAKnownWord) {
    ExpectEnglishCutRows({
        {"STIX-Italic.otf", "the office", 28, "the o#ce", "the office"},              // ffi
        {"OldStandard-Italic.ttf", "the office", 40, "the o@ce", "the office"},       // ffi
        {"FanwoodText-Italic.otf", "the flat", 28, "the @at", "the flat"},            // fl
        {"C059-Italic.otf", "the flat", 28, "the @at", "the flat"},                   // fl
        {"DejaVuSerif-Italic.ttf", "the baffled", 20, "the bamed", "the baffled"},    // ffl
        {"Caladea-Italic.ttf", "the baffled", 20, "the bamed", "the baffled"},        // ffl
        {"C059-Italic.otf", "the flut", 28, "the fZut", "the fZut"},
        {"C059-Italic.otf", "the flxt", 28, "the pt", "the pt"},
        {"FanwoodText-Italic.otf", "the flazt", 28, "the @azt", "the @azt"},
        {"STIX-Italic.otf", "the offixe", 28, "the o#xe", "the o#xe"},
    });
}

// A ligature touching a further letter whose pieces read their letters only
// by later candidates (the i of "ift" read t, the y of "ffy" read ) or w) is
// cut when no other cut of the glyph qualifies, into a word the list knows;
// a cut spelling a known word by the pieces' own readings keeps its letters
// ("staff", not "staffs" with the second f's hook read s).
TEST_F(LigatureLines, LigatureWithAFurtherLetterReadByALaterCandidate) {
    ExpectEnglishCutRows({
        {"URWBookman-LightItalic.otf", "they drifted and lifted the gifts", 40, "they dr@ed and lfted the g@s",
         "they drifted and lifted the gifts", 2},
        {"Vollkorn-Italic.ttf", "a swift fox", 56, "a sw@ fox", "a swift fox"},
        {"NotoSerif-Italic.ttf", "a swift fifth of the fluffy muffins", 40, "a swift fifth of the flu) mufns",
         "a swift fifth of the fluffy muffins", 2},
        {"OpenSans-CondLight.ttf", "shifted fifty boxes", 28, "shifted fiw boxes", "shifted fifty boxes"},
        {"URWBookman-LightItalic.otf", "the staff", 40, "the staf", "the staff"},
        // Words the list does not know stay whole.
        {"Vollkorn-Italic.ttf", "a swiftu fox", 56, "a sw@u fox", "a sw@u fox"},
        {"URWBookman-LightItalic.otf", "the giftz", 40, "the g@z", "the g@z", 2},
    });
}

// An italic f's tail reaches back under the letter before it, so a letter
// touching an fi ("cifi" of "pacific") is read without the tail's end too;
// the glyph is cut into a word the list knows and stays whole in one it does
// not know.
TEST_F(LigatureLines, LetterBeforeAnItalicFIsReadWithoutTheTail) {
    ExpectEnglishCutRows({
        {"FreeSerifItalic.ttf", "a pacific and unified nation", 28, "a pac@c and unified nation",
         "a pacific and unified nation"},
        {"FreeSerifItalic.ttf", "the classified file was notified", 28, "the class@ed file was notified",
         "the classified file was notified"},
        {"JunicodeTwoBeta-Italic.otf", "a pacific and unified nation", 28, "a pacfc and unfed nation",
         "a pacific and unified nation", 1},
        {"Vollkorn-Italic.ttf", "the terrific file was modified", 28, "the terrific file was mod@ed",
         "the terrific file was modified", 1},
        {"FreeSerifItalic.ttf", "a paxific and unixied nation", 28, "a pax@c and unixied nation",
         "a pax@c and unixied nation"},
        {"Vollkorn-Italic.ttf", "a paxific and unixied nation", 28, "a pax@c and unixied natl \"on",
         "a pax@c and unixied natl \"on", 1},
    });
}

// An italic f's tail reaches below the line, so the f piece of a ligature or
// of two touching letters may read j or J: in a word the list knows it is the
// f; in a word the list does not know the glyph stays whole.
TEST_F(LigatureLines, ItalicFReadAsJInAKnownWord) {
    ExpectEnglishCutRows({
        {"Vollkorn-Italic.ttf", "a shift in", 56, "a sh@ in", "a shift in", 2},                  // ift
        {"NotoSerif-Italic.ttf", "the traffic and sufficient staff", 40, "the trafc and sufcient staf",
         "the traffic and sufficient staff"},                                                     // ffi, ff
        {"FanwoodText-Italic.otf", "the official office", 56, "the o@cial o@ce", "the official office"},
        {"P052-Italic.otf", "the official office", 40, "the ofcial ofce", "the official office"},
        // An f piece read J.
        {"NotoSerif-Italic.ttf", "we left after the traffic and sufficient staff", 28,
         "we left after the trafc and sufcient staf", "we left after the trafc and sufficient staff", 1},
        {"Caladea-Italic.ttf", "the fifty gifts of the official office", 28, "tlteJ@)' g(ft$ oftlte oJclal oJce",
         "tlteJ@)' g(ft$ oftlte oJclal office", 2},
        // Two touching letters, the first an f read j ("fl" of "flask").
        {"Vollkorn-Italic.ttf", "she offered fruit from a flask", 28, "she offered fuit fom a fask",
         "she offered fruit from a flask"},
        {"Vollkorn-Italic.ttf", "she offered fruit from a flusk", 28, "she offered fuit fom a fusk",
         "she offered fruit from a fusk"},
        {"Vollkorn-Italic.ttf", "a shiftz in", 56, "a sh@z in", "a sh@z in", 2},
        {"P052-Italic.otf", "the offixial office", 40, "the ofxial ofce", "the ofxial office"},
    });
}

// In a word the list knows, pieces scoring up to 2,800 after the word's 5/6
// (ffi and ffl at small sizes and in italics, whose pieces the models read
// poorly) are taken, and their mean within 2,800.
TEST_F(LigatureLines, KnownWordsTakePoorerPieces) {
    ExpectEnglishCutRows({
        {"EBGaramond12-Italic.otf", "the office", 28, "the o@ce", "the office"},
        {"FreeSerifItalic.ttf", "the difficult", 40, "the di#cult", "the difficult"},
        {"FreeSerifItalic.ttf", "the baffled", 40, "the ba@ed", "the baffled"},
        {"FreeSerifItalic.ttf", "the baffled", 28, "the bamed", "the baffled"},
        {"Lato-Bold.ttf", "the difficult", 20, "the diffcult", "the difficult"},
        {"C059-Italic.otf", "the office", 40, "the omce", "the office"},
    });
}

// Lines whose final reading is not right yet, each with what it reads now
// (`before` holds the reading before the cut as it is now; only `after`, the
// right reading, is checked).
TEST_F(LigatureLines, DISABLED_StillMisread) {
    const std::vector<CutRow> rows = {
        // Reads "the @orts" after the cut: the ff stays whole.
        {"FreeSerifItalic.ttf", "the efforts", 28, "the @orts", "the efforts"},
        // Reads "the dfi,cult" after the cut (and before it).
        {"EBGaramond12-Italic.otf", "the difficult", 40, "the dfi,cult", "the difficult"},
        // Reads "the baff1ed" after the cut.
        {"DejaVuSerif-Italic.ttf", "the baffled", 28, "the bamed", "the baffled"},
    };
    ExpectEnglishCutRows(rows, false);
}

// A face that draws fi with the i's dot apart (the grouping leaves the dot
// as a mark of its own): the glyph is cut with the dot, which goes with it.
TEST_F(LigatureLines, LigatureWithTheDotApartTakesTheDot) {
    ExpectEnglishCutRows({
        {"DejaVuSans-Oblique.ttf", "the first", 40, "the h'rst", "the first"},
        {"DejaVuSans-Oblique.ttf", "the fix", 40, "the h'x", "the fix"},
        // Italic dots that lean past the glyph's last column.
        {"LibrisADFStd-Italic.otf", "the office", 28, "the oM'ce", "the office"},
        {"LibrisADFStd-Italic.otf", "difficult", 56, "dim'cult", "difficult"},
        {"SwitzeraADF-Italic.otf", "the first", 28, "the f\"rst", "the first", 1},
        {"RomandeADFStd-Italic.otf", "a profile", 28, "a prof'le", "a profile"},
    });
}

// Touching letters whose pieces read them only by later candidates (cl cut
// into a piece read c and one read d, not l; ic into i and k) are tried when
// no other cut of the glyph qualifies, and taken for a word the list knows;
// never in a word a symbol cuts short, where a short known word may be a
// wrong one (the d of "dr@ed" is not "mf" of "mfr").
TEST_F(LigatureLines, TouchingPairReadByLaterCandidatesInAKnownWord) {
    ExpectEnglishCutRows({
        {"FreeSerifBold.ttf", "clouds over the reader steady", 28, "douds over the reader steady",
         "clouds over the reader steady", 1},
        {"Tuffy_Italic.ttf", "the quick brown fox jumps over", 20, "the qukk brown fox jumps over",
         "the quick brown fox jumps over", 1},
        {"LiberationSans-Regular.ttf", "dull bull in the hall rarely", 20, "dull bull in the hall rareN",
         "dull bull in the hall rarely"},
        {"NimbusSans-Regular.otf", "mom and my modem were new", 28, "mom and my modem wem new",
         "mom and my modem were new", 2},
        {"EBGaramond12-Italic.otf", "they drifted and lifted the gifts", 56, "they dr@ed and I@ed the g@s",
         "they drifted and I@ed the gifts"},
        // Words the list does not know stay as read.
        {"FreeSerifBold.ttf", "cloudz over the reader", 28, "doudz over the reader", "doudz over the reader", 1},
        {"Tuffy_Italic.ttf", "the quicz brown fox", 20, "the qukz brown fox", "the qukz brown fox", 1},
    });
}

// An f whose hook reaches over the letter after it, touching it, reads as one
// symbol ("fr" as &): cut there, the second piece holds the hook's end as a
// loose bit of ink above the glyph's middle, and is read again without it.
// Taken only for a word the list knows.
TEST_F(LigatureLines, HookOfAnFLeftOutOfTheNextLetter) {
    ExpectEnglishCutRows({
        {"JunicodeTwoBeta-Bold.otf", "the river froze and the fresh fruit came from afar", 40,
         "the river &oze and the &esh &uit came &om afar", "the river froze and the fresh fruit came from afar"},
        {"C059-Roman.otf", "the river froze and the fresh fruit came from afar", 28,
         "the river Woze and the Wesh &uit came Wom afar", "the river froze and the fresh fruit came from afar"},
        {"JunicodeTwoBeta-Bold.otf", "she was afraid of the frame", 28, "she was a&aid ofthe &ame",
         "she was afraid ofthe frame"},
        {"PTS75F.ttf", "the river froze", 20, "the river &oze", "the river froze", 1},
        // Words the list does not know stay as read.
        {"JunicodeTwoBeta-Bold.otf", "the river frozq and the frezh fruiv", 40, "the river &ozq and the &ezh &uiv",
         "the river &ozq and the &ezh &uiv"},
    });
}

// An italic f read well in a word the list knows stays one f: its tail and
// hook are not cut into the two letters of a ligature ("of" is not "off"),
// while an ff ligature read poorly as f still is.
TEST_F(LigatureLines, AnFReadWellInAKnownWordIsNotCut) {
    ExpectEnglishCutRows({
        {"NotoSerif-Italic.ttf", "share of food", 20, "share of food", "share of food"},
        {"ClearSans-Italic.ttf", "share of food", 40, "share of food", "share of food"},
        {"cmunti.ttf", "share of food", 40, "share of food", "share of food"},
        {"NotoSerif-Italic.ttf", "get off the boat", 40, "get of the boat", "get off the boat"},
    });
}

// A capital read right after a small letter of its word is two touching
// letters or a ligature read as one (ff as K or E, ft as V): cut only into a
// word the list knows.
TEST_F(LigatureLines, CapitalAfterASmallLetterIsCutIntoAKnownWord) {
    ExpectEnglishCutRows({
        {"SwitzeraADF-Cond.otf", "by evening the cliff was dark", 20, "by evening the cliK was dark",
         "by evening the cliff was dark", 1},
        {"FanwoodText.otf", "the staff offered coffee", 20, "the staK oRered co#ee", "the staff offered coffee"},
        {"LiberationSans-Italic.ttf", "they drifted and lifted the gifts", 20, "they drifted and lVted the gifts",
         "they drifted and lifted the gifts", 1},
        // Only the known word is cut: "staff", not "offerez" nor "coffee" drawn otherwise.
        {"FanwoodText.otf", "the staff offerez coffee", 20, "the staE oEerez ooEee", "the staff oEerez ooEee"},
    });
}

// Two small letters touching read as one small letter (rn as m, ve as w),
// no taller than the line's small letters: cut only into a word the list
// knows. A word known only through a stem rule ("comer" through "come",
// "moming" through "mom") counts as not held as read; in a word held as read
// ("modem") the pieces must read better than the glyph itself.
TEST_F(LigatureLines, LowPairOfSmallLettersIsCutIntoAKnownWord) {
    ExpectEnglishCutRows({
        {"DejaVuSerif-Italic.ttf", "which hen his turn in the barn", 28, "which hen his tum in the bam",
         "which hen his turn in the barn"},
        {"JunicodeTwoBeta-Italic.otf", "by evening the cliff was dark", 28, "by ewning the cl@ was dadt",
         "by evening the cliff was dadt", 1},
        // A word the list does not know stays as read ("bamz"), and so does
        // one it knows as read whose m reads better whole ("dam").
        {"DejaVuSerif-Italic.ttf", "which hen his turn in the bamz", 28, "which hen his tum in the bamz",
         "which hen his turn in the bamz"},
        {"DejaVuSerif-Italic.ttf", "which hen his turn in the dam", 28, "which hen his tum in the dam",
         "which hen his turn in the dam"},
        {"DejaVuSerif-Italic.ttf", "a corner of the room in the morning", 24, "a comer of the room in the moming",
         "a corner of the room in the morning"},
        {"Caladea-Italic.ttf", "a corner of the room in the morning", 20, "a corner of the room in the moming",
         "a corner of the room in the morning"},
        // "room" read as "mom", a word the list holds, stays as read.
        {"NotoSerif-Italic.ttf", "a corner of the room in the morning", 20, "a comer of the mom in the moming",
         "a corner of the mom in the morning"},
        // The rn of "modern" is cut; the m of "modem" reads better whole.
        {"DejaVuSerif.ttf", "a modern modem in the warm room", 28, "a modem modem in the warm room",
         "a modern modem in the warm room"},
    });
}

// A symbol narrower than the line's typical letter may be a ligature of two
// narrow letters (fl read as # in a wide sans): cut only into a known word.
TEST_F(LigatureLines, NarrowSymbolIsCutIntoAKnownWord) {
    ExpectEnglishCutRows({
        {"FreeSansOblique.ttf", "they lifted the flour and fled", 40, "they lifted the #our and #ed",
         "they lifted the flour and fled"},
        {"FreeSansOblique.ttf", "the flat field was filled with flowers", 40, "the #at #eld was #lled with #owers",
         "the flat field was filled with flowers"},
        {"Tuffy_Italic.ttf", "they lifted the flour and fled", 20, "[hey &fted [he Hour and Hed",
         "[hey lifted [he Hour and Hed", 1},
        // The same narrow glyphs in words the list does not know stay as read.
        {"FreeSansOblique.ttf", "they lifted the flouz and flez", 40, "they lifted the #ouz and #ez",
         "they lifted the #ouz and #ez"},
    });
}

// Two tall letters touching read as one small letter (ll as n) fit that
// letter poorly: in a word the list knows as read ("fen", "fined") the glyph
// is cut when its pieces read better than it, into a known word.
TEST_F(LigatureLines, TallPairReadAsASmallLetterIsCutIntoAKnownWord) {
    ExpectEnglishCutRows({
        {"NotoSerif-Bold.ttf", "the hill was filled with tall willows until all fell still", 20,
         "the hill was filled with tan willows until an fen still",
         "the hill was filled with tall willows until all fell still"},
        {"C059-Bold.otf", "the hill was filled with tall willows until all fell still", 24,
         "the hil1 was fined with tan willows until an fen still",
         "the hil1 was filled with tall willows until all fell still"},
    });
}

// Two touching letters read poorly as one glyph may be a whole word of
// their own ("by" read as one symbol at a line start, then dropped as noise).
TEST_F(LigatureLines, PoorlyReadPairIsCutIntoAWholeKnownWord) {
    ExpectEnglishCutRows({
        {"RomandeADFStd-Italic.otf", "by evening the cliff was dark", 20, "b' evening the clf was dark",
         "by evening the cliff was dark"},
        {"C059-Italic.otf", "by evening the cliff was dark", 40, "\xAE evening the cliff was dark",
         "by evening the cliff was dark", 2},
        // Not when the pair is no word the list knows.
        {"RomandeADFStd-Italic.otf", "bz evening the cliff was dark", 20, "bz evening the clf was dark",
         "bz evening the cliff was dark"},
    });
}

// Upright letters drawn touching read as one wrong letter (te as k, rn as m,
// fo as h, ll as U or n, cl as d, ic as k): such a glyph is cut into two
// lower-case letters only when they make a word the list knows.
TEST_F(LigatureLines, TouchingLettersAreCutIntoAKnownWord) {
    ExpectEnglishCutRows({
        {"FreeSans.ttf", "the steady rate", 16, "the skady rate", "the steady rate"},
        {"Caladea-Regular.ttf", "try to return", 20, "try to retum", "try to return", 1},
        {"OpenSans-CondBold.ttf", "the ferry after", 16, "the fmy #ter", "the ferry after"},  // err: three letters
        {"DejaVuSerif.ttf", "a dull bull in the hall", 20, "a duU buU in the haU", "a dull bull in the hall", 1},
        {"NotoSerif-Bold.ttf", "Hello Anne do you know Dan", 20, "Heno Anne do you know Dan",
         "Hello Anne do you know Dan"},
        {"NotoSerif-Regular.ttf", "under dark clouds", 28, "under dark douds", "under dark clouds", 2},
        {"LiberationSans-Regular.ttf", "a quick brown fox", 16, "a qukk b{own $ox", "a quick b{own $ox", 1},
        // The same glyphs in words the list does not know stay whole.
        {"FreeSans.ttf", "the stexdy rate", 16, "the skxdy rate", "the skxdy rate"},
        {"Caladea-Regular.ttf", "try to reyurn", 20, "try to reyum", "try to reyum", 1},
        // An n at the x-height holds no ligature: "new" is not cut into "flew".
        {"EBGaramond12-Regular.otf", "new sun on warm water", 28, "new SUn on warm water", "new SUn on warm water"},
        {"C059-Roman.otf", "new sun on warm water", 16, "new sun on wlwm w7lter", "new sun on wlwm w7lter", 1},
    });
}

// A glyph whose word as read the list knows (h in "hen", m in "mom") is tried
// as two touching letters only when it fits its own letter poorly, and any
// cut of it must make a known word: a blurred bold h is not t t.
TEST_F(LigatureLines, GlyphsOfKnownWordsNeedAPoorFitAndAKnownCut) {
    ExpectEnglishCutRows({
        {"Lato-Regular.ttf", "which then this", 20, "which hen his", "which then this"},
        {"Karla-Regular.otf", "my mom is", 16, "my mom is", "my mom is", 1},
        {"NotoSerif-Bold.ttf", "with the other", 28, "with the other", "with the other", 3},
        {"NotoSerif-Bold.ttf", "when she had", 28, "when she had", "when she had", 3},
    });
}

// Wide tall letters the pass tries (M, h) are left whole: their pieces do
// not spell a ligature.
TEST_F(LigatureLines, WideLettersAreNotCut) {
    struct Row {
        const char* face;
        const char* text;
        int px;
    };
    for (const Row& r : std::vector<Row>{{"DejaVuSerif.ttf", "the Mill", 28},
                                         {"LiberationSerif-Regular.ttf", "Hmm Mum", 28}}) {
        SCOPED_TRACE(std::string(r.face) + " " + r.text);
        const std::string font = testsupport::FindFont(r.face);
        ASSERT_FALSE(font.empty());
        const CutView view = ReadAroundLigatureCut(r.text, font, r.px);
        EXPECT_GE(view.suspects, 1);
        EXPECT_EQ(view.before, r.text);
        EXPECT_EQ(view.after, r.text);
    }
}

// A suspect the pass tries and leaves whole is kept as a trial: a later pass
// given the trials skips it while it stands as it did (box, candidates, the
// record after it, its word as read) and tries it again once its word reads
// otherwise. The m of "same", a wide letter of a known word.
TEST_F(LigatureLines, ASuspectLeftWholeIsTriedAgainOnlyOnceItsWordChanged) {
    const std::string font = testsupport::FindFont("DejaVuSerif.ttf");
    ASSERT_FALSE(font.empty());
    base::DibImage dib;
    ASSERT_TRUE(testing::RenderAndBinarise("the same room", font, 24, dib));
    bool ran = false, cut = false;
    std::vector<std::vector<std::string>> words;  // the trials' words after each pass
    GlyphList* current = nullptr;
    AlphabeticLineContext* context = nullptr;
    LineTestHooks hooks;
    hooks.onStage = [&](PipelineStage stage, int result) {
        if (stage != PipelineStage::kMergeOverlapping || ran) return result;
        ran = true;
        GlyphRecord* line = GetGlyphListRoot(*current)->firstChild;
        uint16_t w = 0, h = 0;
        EstimateGlyphSize(kEng, line, w, h);
        if (w < 2 * h / 3) w = static_cast<uint16_t>(2 * h / 3);
        const ClassMask mask = LineClassMask(kEng, 7, 1);
        LigatureTrials trials;
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 2) {
                // The e after the m of "same" reads m: its word reads "samm".
                for (GlyphRecord* g = line->firstChild; g != nullptr && g->next != nullptr; g = g->next) {
                    if (!g->separator && ClassCode(kEng, g->candidates.classes[0]) == 'm' &&
                        ClassCode(kEng, g->next->candidates.classes[0]) == 'e') {
                        g->next->candidates.classes[0] = g->candidates.classes[0];
                        break;
                    }
                }
            }
            cut = CutLigatureGlyphs(*context, line, *current, w, h, 0, mask, 1, &trials) || cut;
            words.emplace_back();
            for (const LigatureTrial& t : trials) words.back().emplace_back(t.word.data());
        }
        return result;
    };
    testing::RunLinePipelineWithHooks(hooks, current, dib.Record(), kEng, 1, &context);

    ASSERT_TRUE(ran);
    EXPECT_FALSE(cut);
    ASSERT_EQ(words.size(), 3u);
    const auto holds = [](const std::vector<std::string>& list, const std::string& word) {
        return std::count(list.begin(), list.end(), word);
    };
    EXPECT_EQ(holds(words[0], "same"), 1);
    EXPECT_EQ(words[1], words[0]);  // nothing tried again
    EXPECT_EQ(holds(words[2], "same"), 1);
    // The m tried again as its word now reads, and the e read m with it.
    EXPECT_EQ(holds(words[2], "samm"), 2);
    EXPECT_EQ(words[2].size(), words[0].size() + 2);
}

// The Western European instance: French words whose ffi, fi and fl the
// faces draw as one glyph, read with a French list of the line's words; the
// pass follows the low-confidence split there.
using WeuLigatureLines = testing::WeuLineFixture;

TEST_F(WeuLigatureLines, FrenchLigaturesAreCutIntoTheirLetters) {
    for (const CutRow& r : std::vector<CutRow>{
             {"NotoSerif-Regular.ttf", "le efficace est", 20, "le emcace est", "le efficace est"},  // ffi
             {"LinLibertine_R.otf", "le efficace est", 28, "le efncace est", "le efficace est"},    // ffi
             {"Lato-Regular.ttf", "le difficile est", 28, "le difhcile est", "le difficile est"},  // fi
             {"Carlito-Regular.ttf", "la fleur est", 20, "la@eurest", "lafleurest"},               // fl
             // A wide M the pass tries is left whole.
             {"NotoSerif-Regular.ttf", "la Mer est", 20, "la Mer est", "la Mer est"},
         }) {
        SCOPED_TRACE(std::string(r.face) + " " + r.text + " " + std::to_string(r.px) + " px");
        const std::string font = testsupport::FindFont(r.face);
        ASSERT_FALSE(font.empty());
        LoadWith(weu::kFrench, testing::ToCp1252(r.text));
        const CutView view = ReadAroundLigatureCut(r.text, font, r.px, InstanceId::kWeu, weu::kFrench,
                                                   PipelineStage::kSplitLowConfidence);
        EngineRelease(InstanceId::kWeu);
        EXPECT_GE(view.suspects, 1);
        EXPECT_EQ(view.before, r.before);
        EXPECT_EQ(view.after, r.after);
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
