// Word rules of the Western European instance (see western_european_word_rules.h).
//
// Notes
//  1. The rules run in a fixed order, each one walk over the line: brackets
//     and the Italian readings, slash and parenthesis, the ending "nù",
//     "n'" for "ri", "nú" and "nù" for "mi", the Italian "auri" for "a un",
//     an inner "à", closing and opening guillemets, "ú" at either end,
//     digits, and the double quote made of two high marks.
//  2. A token keeps at most 253 characters; further records of the same run
//     are left out of it.
//  3. The walk resumes at the record that ended a token, which no rule
//     removes, so a rule may insert and remove records inside its token.
#include "engine/alphabetic/instances/western_european_word_rules.h"

#include <cstring>
#include <memory>
#include <new>

#include "engine/alphabetic/instances/western_european_words.h"

namespace lexiscope::alphabetic::weu {

namespace {

constexpr int kMaxTokenLength = 253;
// Rules 2 to 5 and 7 to 10 look at tokens of at least this many characters.
constexpr int kMinRepairLength = 4;
// Italian "dze" is read "che" when one of its first two glyphs lies above
// this distance.
constexpr uint16_t kDzeDistanceLimit = 1750;
// Position flag of a mark placed high on the line.
constexpr uint16_t kPlacedHigh = 0x80;
// Two high marks at most this many widths of the first apart are one quote.
constexpr int kQuoteGapWidths = 3;

constexpr uint8_t kAGrave = 0xE0;
constexpr uint8_t kUAcute = 0xFA;
constexpr uint8_t kOpenGuillemet = 0xAB;
constexpr uint8_t kCloseGuillemet = 0xBB;

// Letters that stand for digits inside a number, one entry per letter, ended
// by a zero digit.
struct DigitLookalike {
    char digit;
    char pad1[3];
    char letter;
    char pad2[7];
};
static_assert(sizeof(DigitLookalike) == 12);
constexpr DigitLookalike kDigitLookalikes[] = {
    {'0', {}, 'o', {}}, {'0', {}, 'O', {}}, {'1', {}, 'l', {}}, {'1', {}, 'I', {}},
    {'2', {}, 'z', {}}, {'5', {}, 's', {}}, {'6', {}, 'b', {}}, {0, {}, 0, {}},
};

constexpr char kNumberChars[] = "$%,0123456789";

uint8_t CharOf(const GlyphRecord* g) {
    return g->separator ? static_cast<uint8_t>(' ') : static_cast<uint8_t>(g->candidates.classes[0] & 0xFF);
}
void Write(GlyphRecord* g, uint8_t c) { g->candidates.classes[0] = c; }

bool IsWordChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0xC0;
}
bool InBracketToken(uint8_t c) {
    return IsWordChar(c) || c == '(' || c == ')' || c == '/' || c == '[' || c == '\\' || c == '-';
}
bool InApostropheToken(uint8_t c) { return InBracketToken(c) || c == '\''; }
bool InNumberToken(uint8_t c) { return IsWordChar(c) || c == '$' || c == '%' || c == ',' || c == '-'; }

struct Token {
    GlyphRecord* glyphs[kMaxTokenLength];
    char text[kMaxTokenLength + 1];
    int length = 0;

    uint8_t At(int i) const { return static_cast<uint8_t>(text[i]); }
    bool Is(const char* s) const { return std::strcmp(text, s) == 0; }
};

// Index of the first occurrence of s in the token, or -1.
int Find(const Token& t, const char* s) {
    const char* p = std::strstr(t.text, s);
    return p == nullptr ? -1 : static_cast<int>(p - t.text);
}
int FindChar(const Token& t, uint8_t c) {
    const void* p = std::memchr(t.text, c, static_cast<size_t>(t.length));
    return p == nullptr ? -1 : static_cast<int>(static_cast<const char*>(p) - t.text);
}

bool Accepted(int16_t sub, const char* text) { return IsWordAcceptedWeu(sub, text) == 1; }

// The token's text without its last character.
void WithoutLast(const char* text, int length, char* out) {
    std::memcpy(out, text, static_cast<size_t>(length - 1));
    out[length - 1] = '\0';
}

// Walks the tokens of a character set; onToken(token, ordinal) returns false
// to end the walk, and the walk then returns false.
template <class InSet, class OnToken>
bool ForEachToken(GlyphRecord* line, InSet inSet, OnToken onToken) {
    Token t;
    int ordinal = 0;
    GlyphRecord* g = line->firstChild;
    for (;;) {
        while (g != nullptr && !inSet(CharOf(g))) g = g->next;
        if (g == nullptr) return true;
        t.length = 0;
        for (; g != nullptr && inSet(CharOf(g)); g = g->next) {
            if (t.length == kMaxTokenLength) continue;
            t.glyphs[t.length] = g;
            t.text[t.length++] = static_cast<char>(CharOf(g));
        }
        t.text[t.length] = '\0';
        // g, the record after the token, is outside it: the rule may change
        // the token's records freely.
        if (!onToken(t, ordinal++)) return false;
    }
}

// Rule 1, Italian part: readings of a few short words.
void ItalianShortWords(const Token& t) {
    if (t.Is("aLI")) {
        Write(t.glyphs[1], 'l');
        Write(t.glyphs[2], 'l');
    } else if (t.Is("d\xE0l")) {
        Write(t.glyphs[1], 'a');
    } else if (t.Is("iI")) {
        Write(t.glyphs[1], 'l');
    } else if (t.Is("Ia")) {
        Write(t.glyphs[0], 'l');
    } else if (t.Is("dze") && (t.glyphs[0]->candidates.distances[0] > kDzeDistanceLimit ||
                               t.glyphs[1]->candidates.distances[0] > kDzeDistanceLimit)) {
        Write(t.glyphs[0], 'c');
        Write(t.glyphs[1], 'h');
    }
}

// Rule 1: E and J read for brackets at a word's ends, ( and [ read for c and I.
void BracketRule(const Token& t, int16_t sub) {
    bool trigger = false;
    for (int i = 0; i < t.length; ++i) trigger = trigger || std::strchr("()[EJ", t.text[i]) != nullptr;
    if (sub == kItalian) ItalianShortWords(t);  // the test below reads the token as it was read
    if (!trigger || Accepted(sub, t.text)) return;

    const int n = t.length;
    const bool openE = FindChar(t, 'E') == 0;
    const bool closeJ = FindChar(t, 'J') == n - 1;
    if (openE || closeJ) {
        char marked[kMaxTokenLength + 1];
        std::memcpy(marked, t.text, static_cast<size_t>(n) + 1);
        if (openE) marked[0] = '[';
        if (closeJ) marked[n - 1] = ']';
        char inner[kMaxTokenLength + 1];
        int m = 0;
        for (int i = 0; i < n; ++i)
            if (marked[i] != ' ' && marked[i] != '[' && marked[i] != ']') inner[m++] = marked[i];
        inner[m] = '\0';
        if (!Accepted(sub, inner)) return;
        if (openE) Write(t.glyphs[0], '[');
        if (closeJ) Write(t.glyphs[n - 1], ']');
        return;
    }
    char marked[kMaxTokenLength + 1];
    char unmarked[kMaxTokenLength + 1];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        marked[i] = t.text[i] == '(' ? 'c' : t.text[i] == '[' ? 'I' : t.text[i];
        if (marked[i] == t.text[i]) unmarked[m++] = t.text[i];
    }
    marked[n] = '\0';
    unmarked[m] = '\0';
    if (!Accepted(sub, marked) || Accepted(sub, unmarked)) return;
    for (int i = 0; i < n; ++i)
        if (marked[i] != t.text[i]) Write(t.glyphs[i], static_cast<uint8_t>(marked[i]));
}

// Rule 2: a slash read for i or l, an inner ) read for l.
void SlashAndParenthesisRule(const Token& t, int16_t sub) {
    if (t.length < kMinRepairLength || Accepted(sub, t.text)) return;
    char changed[kMaxTokenLength + 1];
    std::memcpy(changed, t.text, static_cast<size_t>(t.length) + 1);
    const int slash = FindChar(t, '/');
    if (slash >= 0) {
        changed[slash] = 'i';
        if (Accepted(sub, changed)) {
            Write(t.glyphs[slash], 'i');
            return;
        }
        changed[slash] = 'l';
        if (Accepted(sub, changed)) Write(t.glyphs[slash], 'l');
        return;
    }
    const int paren = FindChar(t, ')');
    if (paren < 0 || paren == t.length - 1) return;
    changed[paren] = 'l';
    if (Accepted(sub, changed)) Write(t.glyphs[paren], 'l');
}

// Rule 3: a word ending in "nù" ends in "mi", with no further test.
void EndingNuRule(const Token& t, int16_t sub) {
    if (t.length < kMinRepairLength || Find(t, "n\xF9") != t.length - 2 || Accepted(sub, t.text)) return;
    Write(t.glyphs[t.length - 2], 'm');
    Write(t.glyphs[t.length - 1], 'i');
}

// Rule 4: "n'" read for "ri".
void ApostropheAfterNRule(const Token& t, int16_t sub) {
    const int n = t.length;
    const int at = Find(t, "n'");
    if (n < kMinRepairLength || at < 0 || Accepted(sub, t.text)) return;
    char shorter[kMaxTokenLength + 1];
    if (t.At(n - 1) == '\'') {
        WithoutLast(t.text, n, shorter);
        if (Accepted(sub, shorter)) return;  // a word and its apostrophe
    }
    char changed[kMaxTokenLength + 1];
    std::memcpy(changed, t.text, static_cast<size_t>(n) + 1);
    changed[at] = 'r';
    changed[at + 1] = 'i';
    WithoutLast(changed, n, shorter);
    if (!Accepted(sub, changed) && !Accepted(sub, shorter)) return;
    Write(t.glyphs[at], 'r');
    Write(t.glyphs[at + 1], 'i');
}

// Rule 6, Italian: "auri" with a wide gap after the a is "a un".
// False when no separator can be inserted.
bool ItalianAuriRule(GlyphRecord* line, GlyphList& list, const Token& t) {
    if (!t.Is("auri")) return true;
    GlyphRecord* a = t.glyphs[0];
    GlyphRecord* u = t.glyphs[1];
    GlyphRecord* r = t.glyphs[2];
    if (u->left - a->right < 3 * (r->left - u->right)) return true;
    const Rect16 box{static_cast<int16_t>(a->right + 1), u->top, static_cast<int16_t>(u->left - 1), u->bottom};
    GlyphRecord* space = InsertGlyphRecord(list, line, a, u, box, u->auxValue);
    if (space == nullptr) return false;
    space->separator = 1;
    space->label = u->label;
    space->positionFlags = 0;  // a reused record keeps no placement of an earlier glyph
    space->flagsSource = kFlagsNotSet;
    space->candidates.count = 0;
    space->candidates.classes[0] = 0;
    GlyphRecord* i = r->next;
    Write(r, 'n');
    r->right = i->right;
    if (i->top > r->top) r->top = i->top;
    if (i->bottom < r->bottom) r->bottom = i->bottom;
    DropGlyphBitmap(*r);
    RemoveGlyphRecord(list, i);
    return true;
}

// Rule 7: an "à" inside a word read for "a".
void InnerAGraveRule(const Token& t, int16_t sub) {
    const int at = FindChar(t, kAGrave);
    if (t.length < kMinRepairLength || at <= 0 || at == t.length - 1 || Accepted(sub, t.text)) return;
    char changed[kMaxTokenLength + 1];
    std::memcpy(changed, t.text, static_cast<size_t>(t.length) + 1);
    changed[at] = 'a';
    if (Accepted(sub, changed)) Write(t.glyphs[at], 'a');
}

// Rules 8 and 9: x, o or v read for a closing guillemet after a word; o, q
// or r read for an opening one before it. The line's first token is left.
void GuillemetRule(const Token& t, int ordinal, int16_t sub, bool closing) {
    const int n = t.length;
    if (ordinal == 0 || n < kMinRepairLength) return;
    const uint8_t end = closing ? t.At(n - 1) : t.At(0);
    if (std::strchr(closing ? "xov" : "oqr", end) == nullptr || Accepted(sub, t.text)) return;
    char rest[kMaxTokenLength + 1];
    if (closing) WithoutLast(t.text, n, rest);
    else std::memcpy(rest, t.text + 1, static_cast<size_t>(n));
    if (!Accepted(sub, rest)) return;
    if (closing) Write(t.glyphs[n - 1], kCloseGuillemet);
    else Write(t.glyphs[0], kOpenGuillemet);
}

// Rule 10: "ú" read for a double quote before a word or a closing
// guillemet after it.
void UAcuteAtEndsRule(const Token& t, int16_t sub) {
    const int n = t.length;
    if (n < kMinRepairLength || (t.At(0) != kUAcute && t.At(n - 1) != kUAcute) || Accepted(sub, t.text)) return;
    if (t.At(0) == kUAcute) {
        if (Accepted(sub, t.text + 1)) Write(t.glyphs[0], '"');
        return;
    }
    char rest[kMaxTokenLength + 1];
    WithoutLast(t.text, n, rest);
    if (Accepted(sub, rest)) Write(t.glyphs[n - 1], kCloseGuillemet);
}

// Rule 11: letters that print like digits inside a number become digits.
// False when the token's digit map cannot be allocated.
bool DigitRule(const Token& t) {
    const int n = t.length;
    int numberChars = 0;
    for (int i = 0; i < n; ++i) numberChars += std::strchr(kNumberChars, t.text[i]) != nullptr ? 1 : 0;
    if (numberChars < 2) return true;
    std::unique_ptr<uint16_t[]> digits(new (std::nothrow) uint16_t[static_cast<size_t>(n)]);
    if (digits == nullptr) return false;
    int matches = 0;
    for (int i = 0; i < n; ++i) {
        digits[static_cast<size_t>(i)] = 0xFFFF;
        for (const DigitLookalike* e = kDigitLookalikes; e->digit != 0; ++e) {
            if (e->letter != t.text[i]) continue;
            digits[static_cast<size_t>(i)] = static_cast<uint8_t>(e->digit);
            ++matches;
        }
    }
    if (matches + numberChars != n) return true;
    for (int i = 0; i < n; ++i)
        if (digits[static_cast<size_t>(i)] != 0xFFFF) Write(t.glyphs[i], static_cast<uint8_t>(digits[static_cast<size_t>(i)]));
    return true;
}

bool IsMark(uint8_t c) { return c == '\'' || c == '.'; }

// Rule 12: two high marks close together are one double quote.
void DoubleQuoteRule(GlyphList& list, GlyphRecord* line) {
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (!IsMark(CharOf(g)) || (g->positionFlags & kPlacedHigh) == 0) continue;
        GlyphRecord* s = g->next;
        if (s == nullptr || s->candidates.classes[0] == 0 || !IsMark(CharOf(s))) continue;
        if ((s->positionFlags & kPlacedHigh) == 0) continue;
        if (s->left - g->right - 1 > kQuoteGapWidths * (g->right - g->left + 1)) continue;
        Write(g, '"');
        g->right = s->right;
        if (s->top > g->top) g->top = s->top;
        if (s->bottom < g->bottom) g->bottom = s->bottom;
        DropGlyphBitmap(*g);
        RemoveGlyphRecord(list, s);
    }
}

}  // namespace

int ReplaceLetterPairIfAccepted(GlyphRecord* line, const void* /*unused*/, int16_t subLanguage, const char* pattern,
                                const char* replacement) {
    if (line == nullptr) return 1;
    ForEachToken(line, InApostropheToken, [&](const Token& t, int) {
        const int n = t.length;
        const int at = Find(t, pattern);
        if (n < kMinRepairLength || at < 0 || Accepted(subLanguage, t.text)) return true;
        char changed[kMaxTokenLength + 1];
        std::memcpy(changed, t.text, static_cast<size_t>(n) + 1);
        changed[at] = replacement[0];
        changed[at + 1] = replacement[1];
        char shorter[kMaxTokenLength + 1];
        WithoutLast(changed, n, shorter);
        if (Accepted(subLanguage, changed) || Accepted(subLanguage, shorter)) {
            Write(t.glyphs[at], static_cast<uint8_t>(replacement[0]));
            Write(t.glyphs[at + 1], static_cast<uint8_t>(replacement[1]));
        }
        return true;
    });
    return 1;
}

void SetGlyphCodeAhead(GlyphRecord* glyph, int count, uint8_t code) {
    for (int i = 0; i < count && glyph != nullptr; ++i) glyph = glyph->next;
    if (glyph != nullptr) glyph->candidates.classes[0] = code;
}

int FixBracketsAndDigits(GlyphRecord* line, GlyphList& list, int16_t subLanguage) {
    if (line == nullptr) return 1;
    const int16_t sub = subLanguage;
    ForEachToken(line, InBracketToken, [&](const Token& t, int) {
        BracketRule(t, sub);
        return true;
    });
    ForEachToken(line, InBracketToken, [&](const Token& t, int) {
        SlashAndParenthesisRule(t, sub);
        return true;
    });
    ForEachToken(line, InBracketToken, [&](const Token& t, int) {
        EndingNuRule(t, sub);
        return true;
    });
    ForEachToken(line, InApostropheToken, [&](const Token& t, int) {
        ApostropheAfterNRule(t, sub);
        return true;
    });
    ReplaceLetterPairIfAccepted(line, nullptr, sub, "n\xFA", "mi");
    ReplaceLetterPairIfAccepted(line, nullptr, sub, "n\xF9", "mi");
    if (sub == kItalian)
        ForEachToken(line, InBracketToken, [&](const Token& t, int) { return ItalianAuriRule(line, list, t); });
    ForEachToken(line, InApostropheToken, [&](const Token& t, int) {
        InnerAGraveRule(t, sub);
        return true;
    });
    ForEachToken(line, InApostropheToken, [&](const Token& t, int ordinal) {
        GuillemetRule(t, ordinal, sub, true);
        return true;
    });
    ForEachToken(line, InApostropheToken, [&](const Token& t, int ordinal) {
        GuillemetRule(t, ordinal, sub, false);
        return true;
    });
    ForEachToken(line, InApostropheToken, [&](const Token& t, int) {
        UAcuteAtEndsRule(t, sub);
        return true;
    });
    if (!ForEachToken(line, InNumberToken, [](const Token& t, int) { return DigitRule(t); })) return 0;
    DoubleQuoteRule(list, line);
    return 1;
}

}  // namespace lexiscope::alphabetic::weu
