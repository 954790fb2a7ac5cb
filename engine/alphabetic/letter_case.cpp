// Letter case of the Greek and Cyrillic instances (see letter_case.h).
#include "engine/alphabetic/letter_case.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

namespace {

// First class of the scripts' own letters.
constexpr int kFirstScriptClass = 94;
// Class property bits read here.
constexpr uint16_t kCaseAlikeBit = 0x01;   // Greek: both cases look alike
// HeightRule tests this bit before the capital-line bit, so a class that carries both is counted
// as a small-letter reference.
constexpr uint16_t kXHeightBit = 0x02;     // small letter of the x-height band
constexpr uint16_t kCapitalLineBit = 0x04; // reaches the capital line
constexpr uint16_t kDescenderBit = 0x08;   // reaches below the baseline
// Partner distance limits.
constexpr int kNearDistance = 1600;
// Ratios are in tenths of the best candidate's distance. At a best distance of 1500 a partner at
// 2000 fails with 13, as 20000 is not below 19500, but passes with 14, where the bound is 21000.
constexpr int kRaiseRatio = 13;  // small turned capital, and the height rule
constexpr int kLowerRatio = 14;  // capital turned small
// Distances of the height references.
constexpr int kReliableDistance = 1799;
// Looser than the reliable limit: letters up to this distance feed the averages that are used when
// no reliable height was found.
constexpr int kLetterDistance = 2699;
// Room of the word buffer handed to the word extraction.
constexpr int kWordBufferSize = 256;

// ---- Greek (Windows-1253)
uint8_t GreekPartner(uint8_t c) {
    // Codes 0xD2 and 0xF2 fall between the ranges. The final sigma 0xF2 has no capital of its own,
    // so it gives 0, which ClassOf turns into -1, and no promotion follows.
    if ((c >= 0xC1 && c <= 0xD1) || (c >= 0xD3 && c <= 0xDB)) return static_cast<uint8_t>(c + 0x20);
    if ((c >= 0xE1 && c <= 0xF1) || (c >= 0xF3 && c <= 0xFB)) return static_cast<uint8_t>(c - 0x20);
    return 0;
}
// This map is not its own inverse: υ (0xF5) still gives Υ, while Υ gives γ. Converting a letter
// and then converting it back can therefore end on a different letter.
uint8_t GreekWordPartner(uint8_t c) {
    if (c == 0xD5) return 0xE3;  // Υ -> γ
    if (c == 0xE3) return 0xD5;  // γ -> Υ
    return GreekPartner(c);
}
bool GreekSmallRaised(uint8_t c, uint16_t p) { return c >= 0xE1 && c <= 0xFA && c != 0xF2 && (p & kCaseAlikeBit); }
bool GreekCapitalLowered(uint8_t c, uint16_t p) { return c >= 0xC1 && c <= 0xDA && (p & kCaseAlikeBit); }
bool GreekDistinctCapital(uint8_t c) {
    // The test for zero is needed because strchr also matches the terminating null, which would
    // make a glyph without a code count as a distinct capital.
    return c != 0 && std::strchr("\xa2\xb8\xb9\xba\xbc\xbe\xbf\xc1\xc2\xc4\xc5\xc7\xcc\xcd\xce\xd3\xd9\xdb",
                                 static_cast<char>(c)) != nullptr;
}
bool GreekDistinctSmall(uint8_t c) {
    return c != 0 && std::strchr("\xc0\xdc\xdd\xde\xdf\xe0\xe1\xe2\xe4\xe5\xe6\xe7\xeb\xec\xee\xf2\xf3\xf9\xfa\xfb"
                                 "\xfc\xfd\xfe",
                                 static_cast<char>(c)) != nullptr;
}
// γ and Υ are accepted whatever their property bits say, so the word rule can exchange them even
// where the neighbour rule, which needs the case-alike bit, leaves them alone.
bool GreekConvertsSmall(uint8_t c, uint16_t p) { return c == 0xE3 || GreekSmallRaised(c, p); }
bool GreekConvertsCapital(uint8_t c, uint16_t p) { return c == 0xD5 || GreekCapitalLowered(c, p); }

// ---- Cyrillic (Windows-1251)
uint8_t CyrillicPartner(uint8_t c) {
    // Capitals and small letters of the main block lie 0x20 apart. Ё (0xA8) and ё (0xB8) stand
    // outside it and need their own lines.
    if (c >= 0xC0 && c <= 0xDF) return static_cast<uint8_t>(c + 0x20);
    if (c >= 0xE0) return static_cast<uint8_t>(c - 0x20);
    if (c == 0xA8) return 0xB8;
    if (c == 0xB8) return 0xA8;
    return 0;
}
// а (0xE0) and е (0xE5) are left out because their capitals have another shape. The
// distinct-letter tests use these same letters as evidence of a word's case.
bool CyrillicSmallRaised(uint8_t c, uint16_t) { return c == 0xB8 || (c >= 0xE1 && c != 0xE5); }
bool CyrillicCapitalLowered(uint8_t c, uint16_t) { return c == 0xA8 || (c >= 0xC1 && c <= 0xDF && c != 0xC5); }
bool CyrillicDistinctCapital(uint8_t c) { return c == 0xC0 || c == 0xC5; }
bool CyrillicDistinctSmall(uint8_t c) { return c == 0xE0 || c == 0xE5; }
// Unlike the neighbour tests above, these include а and е: once a word's case is settled, letters
// with distinct shapes are converted as well.
bool CyrillicConvertsSmall(uint8_t c, uint16_t) { return c >= 0xE0 || c == 0xB8; }
bool CyrillicConvertsCapital(uint8_t c, uint16_t) { return (c >= 0xC0 && c <= 0xDF) || c == 0xA8; }

// The letters whose two cases differ only in size, and those whose height
// is a reliable reference.
bool CaseAlike(uint8_t c) {
    if (c != 0 && std::strchr("ckopsvwxzCKOPSVWXZ", static_cast<char>(c)) != nullptr) return true;
    // Small letters are folded onto their capitals so that one range serves both cases: 0xE2
    // becomes 0xC2 and passes, while 0xE0 and 0xE1 become 0xC0 and 0xC1 and fall below it.
    const uint8_t capital = c >= 0xE0 ? static_cast<uint8_t>(c - 0x20) : c;
    return capital >= 0xC2 && capital <= 0xDF && capital != 0xC5;  // В..Я without Е
}
bool CyrillicSizeCaseCapital(uint8_t c, uint16_t) { return CaseAlike(c); }
bool ReliableHeight(uint8_t c) {
    if (c != 0 && c < 0x80) return std::strchr("adeghmquADEFGNQRUY2345689", static_cast<char>(c)) != nullptr;
    return c == 0xC0 || c == 0xC1 || c == 0xC5 || c == 0xE0 || c == 0xE1 || c == 0xE5;  // А Б Е а б е
}
// д р у ц щ: small letters with a tail below the line.
bool TailedSmall(uint8_t c) { return c == 0xE4 || c == 0xF0 || c == 0xF3 || c == 0xF6 || c == 0xF9; }

// Both box edges are inclusive, so top 20 and bottom 11 give a height of 10.
int Height(const GlyphRecord& g) { return std::abs(g.top - g.bottom) + 1; }
// Word spaces are records in the same list as the glyphs, so every walk along the line has to sort
// them out.
bool IsSpace(const GlyphRecord* g) { return g != nullptr && g->separator != 0; }

// One glyph as the rules see it.
struct View {
    // A reading aid over the instance's tables that owns nothing. The types pointer is borrowed
    // from the state's vector, so a view must not outlive that table or a change of its size.
    const LetterCaseRules& rules;
    const uint8_t* types;
    int classCount;

    // A glyph without candidates yields -1, which becomes type 0 and code 0 further on, so it is
    // neither small, capital nor symbol.
    int Best(const GlyphRecord* g) const { return g != nullptr && g->candidates.count > 0 ? g->candidates.classes[0] : -1; }
    uint8_t Type(const GlyphRecord* g) const {
        const int c = Best(g);
        // With no type table every class reads as 0. No glyph is then a letter, and the case rules
        // leave the line as it is.
        return c >= 0 && c < classCount && types != nullptr ? types[c] : 0;
    }
    bool Small(const GlyphRecord* g) const { return g != nullptr && !IsSpace(g) && (Type(g) & kCharLower); }
    bool Capital(const GlyphRecord* g) const { return g != nullptr && !IsSpace(g) && (Type(g) & kCharUpper); }
    bool Symbol(const GlyphRecord* g) const { return g != nullptr && !IsSpace(g) && (Type(g) & kCharSymbol); }
    bool Letter(const GlyphRecord* g) const { return Small(g) || Capital(g); }
    uint8_t Code(int cls) const { return cls < 0 ? 0 : static_cast<uint8_t>(ClassCode(rules.instance, cls)); }
    uint16_t Properties(int cls) const { return ClassPositionWord(rules.instance, cls); }
    int ClassOf(uint8_t code) const {
        const int c = code == 0 ? kNoClass : ClassOfCode(rules.instance, code);
        return c == kNoClass ? -1 : c;
    }
};

// Promotes the partner class when it is a near candidate; ratio is 13 or 14.
bool PromoteNearPartner(const View& v, GlyphRecord& g, int partner, int ratio) {
    if (partner < 0) return false;
    CandidateList& list = g.candidates;
    // Entry 0 is the current reading, so the search begins at 1. It ends at the rule set's own
    // depth, 2 for Greek and 3 for Cyrillic, and a partner ranked lower is ignored.
    for (int k = 1; k < list.count && k <= v.rules.maxPartnerIndex; ++k) {
        if (list.classes[k] != partner) continue;
        const int d = list.distances[k];
        if (d < kNearDistance || 10 * d < ratio * static_cast<int>(list.distances[0])) {
            PromoteCandidate(list, k);
            return true;
        }
        // The first entry of the partner class decides. If it is too far away the search stops
        // here and the reading stays.
        return false;
    }
    return false;
}

int PartnerClass(const View& v, int cls) { return v.ClassOf(v.rules.partnerCode(v.Code(cls))); }

// Step 1: neighbours on both sides decide the case of a look-alike letter.
void NeighbourRule(const View& v, GlyphRecord* line) {
    // Readings change in place during the walk, so a letter is judged against its left neighbour
    // as already corrected and its right neighbour as first read.
    for (GlyphRecord* q = line->firstChild; q != nullptr; q = q->next) {
        const int cls = v.Best(q);
        if (IsSpace(q) || cls < kFirstScriptClass) continue;
        const uint8_t code = v.Code(cls);
        const uint16_t props = v.Properties(cls);
        GlyphRecord* p = q->prev;
        GlyphRecord* r = q->next;
        if (v.Small(q) && v.rules.smallToCapital(code, props)) {
            // A small letter at the end of a word is never raised by this step, since it has no
            // right neighbour to confirm a capital.
            if (r == nullptr || IsSpace(r)) continue;
            bool promote = false;
            if (p != nullptr && !IsSpace(p)) {
                // Inside a word both neighbours must be capitals. At a word's start, where there
                // is no left one, the next two letters must be.
                promote = v.Capital(p) && v.Capital(r);
            } else if (v.Capital(r) && r->next != nullptr && !IsSpace(r->next) && v.Capital(r->next)) {
                promote = true;
            } else if ((v.rules.initialHeightExceptions != nullptr &&
                        std::strchr(v.rules.initialHeightExceptions, static_cast<char>(code)) != nullptr) ||
                       v.Symbol(r)) {
                promote = false;
            } else {
                // y grows upwards, so this asks whether the letter's top is more than a sixth of
                // its height above its neighbour's. At height 24 a lead of 4 rows gives 24 and
                // fails, while 5 rows give 30 and pass.
                promote = 6 * (q->top - r->top) > Height(*q);
            }
            if (promote) PromoteNearPartner(v, *q, PartnerClass(v, cls), kRaiseRatio);
        } else if (v.Capital(q) && v.rules.capitalToSmall(code, props)) {
            // A capital that opens a word is kept here, since a capital is normal in that place
            // whatever follows.
            if (p == nullptr || IsSpace(p)) continue;
            bool promote = false;
            if (r != nullptr && !IsSpace(r)) {
                const GlyphRecord* after = r->next;
                // Between two small letters the capital is lowered at once. After a capital or
                // symbol the right side needs more support: a small letter that is itself followed
                // by a space, a small letter or a symbol, but not by the end of the line.
                promote = (v.Small(p) && v.Small(r)) ||
                          ((v.Capital(p) || v.Symbol(p)) && v.Small(r) && after != nullptr &&
                           (IsSpace(after) || v.Small(after) || v.Symbol(after)));
            } else {
                promote = v.Small(p);
                // A final Ι after a capital is lowered when its top is more than a fifth of that
                // capital's height below the capital's top. Beside a capital 30 high, 7 rows are
                // enough and 6 are not.
                if (!promote && v.rules.finalIotaRule && code == 0xC9 && v.Capital(p))
                    promote = 5 * (p->top - q->top) > Height(*p);
            }
            if (promote) PromoteNearPartner(v, *q, PartnerClass(v, cls), kLowerRatio);
        }
    }
}

// Step 2: the height rule of the Cyrillic instance.
void HeightRule(const View& v, GlyphRecord* line) {
    // The rule first gathers a small and a tall reference height from the line, then turns them
    // into two limits, and only then changes readings, so its corrections do not feed back into
    // the limits.
    int64_t smallSum = 0, tallSum = 0, letterSum = 0;
    int ns = 0, nt = 0, nl = 0;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (IsSpace(g) || g->candidates.count == 0) continue;
        const int cls = v.Best(g);
        const int d = g->candidates.distances[0];
        const uint16_t props = v.Properties(cls);
        if (ReliableHeight(v.Code(cls)) && d <= kReliableDistance) {
            if (props & kXHeightBit) {
                smallSum += Height(*g);
                ++ns;
            } else if (props & kCapitalLineBit) {
                tallSum += Height(*g);
                ++nt;
            }
        }
        if (v.Letter(g) && d <= kLetterDistance) {
            letterSum += Height(*g);
            ++nl;
        }
    }
    // No letter of dependable height was found, so a small reference has to be worked out from the
    // plain letters of the line.
    if (ns == 0 && nt == 0 && nl > 0) {
        const int64_t a = letterSum / nl;
        int64_t sSum = 0;
        int sCount = 0;
        for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
            if (IsSpace(g) || !v.Letter(g) || g->candidates.distances[0] > kLetterDistance) continue;
            const int h = Height(*g);
            // Outliers such as specks and joined glyphs are dropped: with a mean of 30, heights
            // from 21 to 59 stay in the second average.
            if (3 * h > 2 * a && h < 2 * a) {
                sSum += h;
                ++sCount;
            }
        }
        if (sCount > 0) {
            const int64_t s = sSum / sCount;
            auto within = [&](const GlyphRecord* g) {
                const int h = Height(*g);
                return g->candidates.distances[0] <= kLetterDistance && 3 * h > 2 * s && h < 2 * s;
            };
            int examined = 0, alike = 0;
            for (GlyphRecord* x = line->firstChild; x != nullptr; x = x->next) {
                GlyphRecord* y = x->next;
                if (IsSpace(x) || !v.Letter(x) || y == nullptr) continue;
                ++examined;
                if (CaseAlike(v.Code(v.Best(x)))) ++alike;
                if (!within(x) || IsSpace(y) || !v.Letter(y) || !within(y)) continue;
                const int hx = Height(*x), hy = Height(*y);
                const int m = hx < hy ? hx : hy;
                // Neighbours that share a top or bottom line but differ by more than a tenth in
                // height are taken as a small letter beside a tall one. Heights 20 and 28 on one
                // baseline add 20 to the small reference.
                if (10 * std::abs(hx - hy) > m &&
                    (10 * std::abs(x->top - y->top) < m || 10 * std::abs(x->bottom - y->bottom) < m)) {
                    smallSum += m;
                    ++ns;
                }
            }
            // No such pair was found and every letter examined looks the same in both cases, so
            // the line is taken as all small and its trimmed mean serves as the x-height. Letters
            // with nothing after them are not examined, so a line of one letter also arrives here.
            if (ns == 0 && alike == examined) {
                smallSum = s;
                ns = 1;
            }
        }
    }
    const int64_t q = ns > 0 ? smallSum / ns : 0;
    int64_t t = nt > 0 ? tallSum / nt : 0;
    // A tall reference under 1.2 times the small one does not separate the cases and is dropped.
    // With q = 20, t = 23 is dropped and t = 24 stays.
    if (q > 0 && t > 0 && 10 * t < 12 * q) t = 0;
    int64_t limitSmall = 0, limitCapital = 0;
    // For q = 20 the limits are 22 and 24, or 22 and 27 when t = 30 is known as well. With t = 30
    // alone they are 24 and 27. Heights between the limits are left undecided.
    if (q > 0) {
        limitSmall = 11 * q / 10;
        limitCapital = t > 0 ? 9 * t / 10 : 12 * q / 10;
    } else if (t > 0) {
        limitSmall = 8 * t / 10;
        limitCapital = 9 * t / 10;
    }
    if (limitSmall == 0) return;
    const int64_t L = limitSmall, M = limitCapital;
    // Also applied to the glyph on the right, where it tells whether the word ends there.
    auto wordStart = [&](const GlyphRecord* p) { return p == nullptr || IsSpace(p) || v.Symbol(p); };
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        const int cls = v.Best(g);
        if (IsSpace(g) || cls < kFirstScriptClass) continue;
        const uint8_t code = v.Code(cls);
        if (!CaseAlike(code)) continue;
        const int partner = PartnerClass(v, cls);
        const int h = Height(*g);
        GlyphRecord* p = g->prev;
        GlyphRecord* r = g->next;
        // r may be a word space: its box spans the next word's first letter.
        const bool rLow = r != nullptr && Height(*r) <= L && 4 * Height(*r) >= 3 * q;
        const bool descender = (v.Properties(cls) & kDescenderBit) != 0;
        if (v.Capital(g)) {
            // A capital no taller than the small limit takes its small partner, if that is a near
            // candidate, and the tail tests below are skipped.
            if (h <= L) {
                PromoteNearPartner(v, *g, partner, kRaiseRatio);
                continue;
            }
            // Д Р У Ц Щ: their small forms reach below the line as tall as a capital.
            const bool tailed = code == 0xC4 || code == 0xD0 || code == 0xD3 || code == 0xD6 || code == 0xD9;
            if (!tailed) continue;
            // A tailed small letter reaches as high as its low neighbour, so the tops are compared
            // and not the heights. With L = 22 they may differ by 2 rows. When no small reference
            // exists q is 0, and rLow then has no lower bound.
            if (wordStart(p) && rLow && 10 * std::abs(g->top - r->top) <= L) {
                PromoteNearPartner(v, *g, partner, kRaiseRatio);
            } else if (p != nullptr && v.Letter(p) && wordStart(p->prev) && (r == nullptr || wordStart(r)) &&
                       Height(*p) > M && 10 * std::abs(g->top - p->top) > 2 * L) {
                PromoteNearPartner(v, *g, partner, kRaiseRatio);
            }
        } else if (v.Small(g)) {
            // й, ф and letters with descenders or tails are tall even when small, so height alone
            // says nothing about their case. The tailed ones are tested by their top in the next
            // branch.
            if (code != 0xE9 && !descender && !TailedSmall(code) && code != 0xF4 && h > M) {
                PromoteNearPartner(v, *g, partner, kRaiseRatio);
            } else if (TailedSmall(code) && wordStart(p) && rLow && 10 * std::abs(g->top - r->top) > 2 * L) {
                PromoteNearPartner(v, *g, partner, kRaiseRatio);
            }
        }
    }
}

// Converts one glyph to the partner class (word rule).
void ConvertGlyph(GlyphRecord& g, int partner) {
    CandidateList& list = g.candidates;
    if (list.count == 0 || partner < 0) return;
    for (int k = 1; k < list.count; ++k) {
        if (list.classes[k] == partner) {
            PromoteCandidate(list, k);
            return;
        }
    }
    // The partner was not among the candidates. The weakest entry is brought forward and its class
    // overwritten, so the former best reading stays in the list behind it. With a single candidate
    // that one is overwritten.
    if (list.count >= 2) PromoteCandidate(list, list.count - 1);
    list.classes[0] = static_cast<uint16_t>(partner);
}

// Step 3: each word takes one case from its distinct letters and its counts.
void WordRule(const View& v, GlyphRecord* line, uint8_t italic) {
    GlyphRecord* from = line->firstChild;
    while (from != nullptr) {
        char text[kWordBufferSize] = {};
        GlyphRecord* first = nullptr;
        GlyphRecord* after = nullptr;
        ExtractNextWord(v.rules.instance, from, &first, &after, text, italic != 0);
        if (first == nullptr) break;
        const int n = static_cast<int>(std::strlen(text));
        // A single letter gives no evidence about the case of its word.
        if (n >= 2) {
            int upper = 0, lower = 0, lastDistinct = 0, lastOther = 0;
            bool distinctSmall = false;
            GlyphRecord* g = first;
            // The text and the glyph list are walked in step, one character to a glyph, and the
            // null test guards against the list ending first.
            for (int k = 0; k < n && g != nullptr; ++k, g = g->next) {
                const int cls = v.Best(g);
                const uint8_t code = v.Code(cls);
                if (v.Capital(g)) {
                    ++upper;
                    // Positions are stored, not counts. A capital at position 0 leaves the value
                    // at 0, so an initial capital does not count as evidence for a word in
                    // capitals.
                    if (v.rules.distinctCapital(code)) {
                        lastDistinct = k;
                    } else {
                        lastOther = k;
                    }
                } else if (v.Small(g)) {
                    ++lower;
                    if (v.rules.distinctSmall(code)) distinctSmall = true;
                }
            }
            // An even split goes to capitals: two capitals and two small letters with no distinct
            // small one make this false, and the small letters are raised.
            const bool lowerCase = upper < 2 || distinctSmall || upper < lower;
            const bool alike = upper <= lower || distinctSmall;
            g = first;
            // A distinct capital after the first letter settles the word as capitals even when a
            // distinct small letter was seen too.
            if (lastDistinct > 0 || !lowerCase) {
                for (int k = 0; k < n && g != nullptr; ++k, g = g->next) {
                    const int cls = v.Best(g);
                    if (!v.Small(g) || !v.rules.convertsSmall(v.Code(cls), v.Properties(cls))) continue;
                    ConvertGlyph(*g, v.ClassOf(v.rules.wordPartnerCode(v.Code(cls))));
                }
            } else if (lastOther > 0 && alike) {
                for (int k = 0; k < n && g != nullptr; ++k, g = g->next) {
                    const int cls = v.Best(g);
                    // The first letter keeps its capital. In a six-letter word with capitals at
                    // positions 0 and 3, neither of them distinct in shape, the one at 3 is
                    // lowered and the one at 0 stays.
                    if (k == 0 || !v.Capital(g) || !v.rules.convertsCapital(v.Code(cls), v.Properties(cls))) continue;
                    ConvertGlyph(*g, v.ClassOf(v.rules.wordPartnerCode(v.Code(cls))));
                }
            }
        }
        from = after;
    }
}

// A word's first letter read as a capital whose small form differs only in
// size, though it stands no higher than the word's x-height letters (в read
// as В at a word's start on a blurred pen still), takes its small partner;
// a capital stands a fifth or more above them. Only on a line whose tallest
// letter stands 12/10 of those letters' height or more, and for a word with
// no capital after the first.

void ShortInitialCapitalRule(const View& v, GlyphRecord* line, uint8_t italic) {
    // The tallest letter is taken over the whole line, because a single word may hold no letter
    // that shows the capital height.
    int tallest = 0;
    for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (v.Letter(g)) tallest = std::max(tallest, Height(*g));
    }
    ForEachLineWord(v.rules.instance, line, italic != 0, [&](GlyphRecord* first, const char*, int n) {
        const uint8_t code = v.Code(v.Best(first));
        if (n < 2 || !v.Capital(first) || !v.rules.sizeCaseCapital(code, v.Properties(v.Best(first)))) return;
        int xHeight = 0;
        bool capitalAfter = false;
        GlyphRecord* g = first->next;
        for (int k = 1; k < n && g != nullptr; ++k, g = g->next) {
            capitalAfter = capitalAfter || v.Capital(g);
            const uint8_t c = v.Code(v.Best(g));
            // Only listed letters are measured. Small letters with ascenders or tails would raise
            // the maximum and make a true capital look short.
            if (v.Small(g) && c != 0 && std::strchr(v.rules.xHeightLetters, static_cast<char>(c)) != nullptr)
                xHeight = std::max(xHeight, Height(*g));
        }
        const int partner = v.ClassOf(v.rules.wordPartnerCode(code));
        // One capital after the first is enough to leave the word alone, as it may be set in
        // capitals.
        if (capitalAfter || partner < 0 || !StandsAsSmallLetter(Height(*first), xHeight, tallest)) return;
        ConvertGlyph(*first, partner);
    });
}

}  // namespace

// With heightRule off, Greek lines go from the neighbour rule straight to the word rule.
// sizeCaseCapital depends on the class's case-alike bit here, while the Cyrillic set uses a fixed
// list of letters.
const LetterCaseRules kGreekLetterCase{
    .instance = InstanceId::kGr,
    .maxPartnerIndex = 2,
    .partnerCode = GreekPartner,
    .smallToCapital = GreekSmallRaised,
    .capitalToSmall = GreekCapitalLowered,
    .initialHeightExceptions = "\xe8",  // θ
    .finalIotaRule = true,
    .heightRule = false,
    .distinctCapital = GreekDistinctCapital,
    .distinctSmall = GreekDistinctSmall,
    .convertsSmall = GreekConvertsSmall,
    .convertsCapital = GreekConvertsCapital,
    .wordPartnerCode = GreekWordPartner,
    .sizeCaseCapital = GreekCapitalLowered,
    // α ε ι κ ν ο π σ τ υ ω and the Latin ones.
    .xHeightLetters = "acemnorsuvwxz\xe1\xe5\xe9\xea\xed\xef\xf0\xf3\xf4\xf5\xf9",
};

// Neighbour and word steps share one partner map, as there is no pair like Υ and γ to exchange.
// The partner may also sit one place deeper in the candidate list than in Greek.
const LetterCaseRules kCyrillicLetterCase{
    .instance = InstanceId::kRu,
    .maxPartnerIndex = 3,
    .partnerCode = CyrillicPartner,
    .smallToCapital = CyrillicSmallRaised,
    .capitalToSmall = CyrillicCapitalLowered,
    .initialHeightExceptions = "\xe1\xe9\xf4",  // б й ф: their small forms reach above the x-height
    .finalIotaRule = false,
    .heightRule = true,
    .distinctCapital = CyrillicDistinctCapital,
    .distinctSmall = CyrillicDistinctSmall,
    .convertsSmall = CyrillicConvertsSmall,
    .convertsCapital = CyrillicConvertsCapital,
    .wordPartnerCode = CyrillicPartner,
    .sizeCaseCapital = CyrillicSizeCaseCapital,
    // а в г е ж з и к л м н о п с т х ч ш ъ ы ь э ю я and the Latin ones.
    .xHeightLetters = "acemnorsuvwxz\xe0\xe2\xe3\xe5\xe6\xe7\xe8\xea\xeb\xec\xed\xee\xef\xf1\xf2\xf5\xf7\xf8"
                      "\xfa\xfb\xfc\xfd\xfe\xff",
};

// The steps run from local to wider evidence and each reads what the one before left, so their
// order matters. The word rule can overrule single letters, and the short-initial rule comes last
// because the word rule keeps first capitals when it lowers a word.
void FixLookalikeCase(const LetterCaseRules& rules, AlphabeticLineContext& /*context*/, GlyphRecord* line,
                      GlyphList& /*list*/, uint8_t italic) {
    if (line == nullptr) return;
    const std::vector<uint8_t>& types = StateOf(rules.instance).charTypes;
    const View v{rules, types.empty() ? nullptr : types.data(), static_cast<int>(types.size())};
    NeighbourRule(v, line);
    if (rules.heightRule) HeightRule(v, line);
    WordRule(v, line, italic);
    if (rules.xHeightLetters != nullptr && rules.sizeCaseCapital != nullptr) ShortInitialCapitalRule(v, line, italic);
}

// Each pair gives the capital to write, then the small letter with its accent. The last two keep
// their dialytika and lose only the tonos: ΐ becomes Ϊ and ΰ becomes Ϋ.
const MarkedLetter kGreekTonosCapitals[kGreekTonosCapitalCount] = {
    {0xC1, 0xDC}, {0xC5, 0xDD}, {0xC7, 0xDE}, {0xC9, 0xDF}, {0xCF, 0xFC},
    {0xD5, 0xFD}, {0xD9, 0xFE}, {0xDA, 0xC0}, {0xDB, 0xE0},
};

void CapitaliseMarkedVowels(const LetterCaseRules& rules, GlyphRecord* line, uint8_t italic,
                            const MarkedLetter* capitals, int count) {
    if (line == nullptr || capitals == nullptr) return;
    const std::vector<uint8_t>& types = StateOf(rules.instance).charTypes;
    const View v{rules, types.empty() ? nullptr : types.data(), static_cast<int>(types.size())};
    auto capitalOf = [&](const GlyphRecord* g) -> uint8_t {
        const uint8_t code = v.Code(v.Best(g));
        for (int i = 0; i < count; ++i)
            if (code != 0 && capitals[i].marked == code) return capitals[i].plain;
        return 0;
    };
    // Words are handled whole. The first pass only counts, so a word that fails the test is left
    // entirely unchanged.
    ForEachLineWord(rules.instance, line, italic != 0, [&](GlyphRecord* first, const char*, int n) {
        int upper = 0;
        int marked = 0;
        GlyphRecord* g = first;
        for (int k = 0; k < n && g != nullptr; ++k, g = g->next) {
            if (v.Capital(g)) {
                ++upper;
            } else if (v.Small(g) && capitalOf(g) != 0) {
                ++marked;
            } else {
                // An unmarked small letter, a symbol or an unread glyph shows that the word is not
                // plainly in capitals, and it is given up.
                return;
            }
        }
        // Two capitals are required, so a capital followed by one accented vowel stays a normal
        // word with an initial capital, while three capitals around an ά turn it into Α.
        if (upper < 2 || marked == 0) return;
        g = first;
        // Every small letter still here has an entry in the table, since the first pass gave up on
        // any other, so capitalOf does not return 0.
        for (int k = 0; k < n && g != nullptr; ++k, g = g->next)
            if (v.Small(g)) ConvertGlyph(*g, v.ClassOf(capitalOf(g)));
    });
}

}  // namespace lexiscope::alphabetic
