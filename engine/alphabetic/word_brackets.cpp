// Token rules on output codes, the English line pipeline's last pass
// (words -> line result): letters read for brackets become brackets again,
// letters inside numbers become digits, and two high marks side by side
// become one double quote.
//
//   FixBracketsAndDigits            the three walks over the line
//   IsBracketTokenChar,
//   IsDigitTokenChar                the token characters of the two rules
//
// Notes:
//  1. A token is a run of consecutive glyphs whose codes belong to the rule's
//     set; a separator (code 0) or any other code ends it. A '-' on the line's
//     last glyph ends a walk and its token is left as read.
//  2. Bracket rule: a token the word list does not know that holds one of
//     ( ) [ E J is examined. An E at its start and a J that is its only and
//     last J are read as [ and ] when the word inside is known and has no
//     small letter followed by a capital; failing those two, ( is read as c
//     and [ as I when that makes a known word and the letters without them
//     do not.
//  3. Digit rule: a token with at least two of $ % , and the digits, whose
//     other characters all print like digits (o O l I z s b), takes the
//     digits.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

namespace {

// Longest token held: a line holds fewer records than its pool.
constexpr int kMaxToken = kGlyphPoolCapacity;
// Characters that make a token worth examining for brackets.
constexpr char kBracketTriggers[] = "()[EJ";
// Characters that count towards a number.
constexpr char kNumberChars[] = "$%,0123456789";
// Position flag of a mark placed high on the line (apostrophe, quote).
constexpr uint16_t kPlacedHigh = 0x80;
// A gap between the two marks of a double quote of at most this many widths
// of the first mark.
constexpr int kQuoteGapWidths = 3;

uint16_t CodeOf(const GlyphRecord* g) { return g->candidates.classes[0]; }
void SetCode(GlyphRecord* g, char c) { g->candidates.classes[0] = static_cast<uint8_t>(c); }

bool Holds(const char* set, uint16_t c) { return c != 0 && c < 256 && std::strchr(set, static_cast<char>(c)) != nullptr; }

bool InBracketToken(uint16_t c) { return IsBracketTokenChar(c) == 0 || c == '-'; }
bool InDigitToken(uint16_t c) { return IsDigitTokenChar(c) == 0 || c == '-'; }

// The digit a letter prints like, or 0.
char DigitLookalike(char c) {
    switch (c) {
        case 'o': case 'O': return '0';
        case 'l': case 'I': return '1';
        case 'z': return '2';
        case 's': return '5';
        case 'b': return '6';
        default: return 0;
    }
}

bool Known(InstanceId instance, int16_t mode, const char* text) { return IsDictionaryWord(instance, mode, text) == 1; }

// One token: its glyphs and their codes, terminated.
struct Token {
    GlyphRecord* glyphs[kMaxToken];
    char text[kMaxToken + 1];
    int length = 0;
};

// Walks the line's tokens of a rule; onToken(token) returns false to end the
// walk (and the function then returns false).
template <class InToken, class OnToken>
bool ForEachToken(GlyphRecord* line, Token& t, InToken inToken, OnToken onToken) {
    t.length = 0;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        const uint16_t c = g->separator ? 0 : CodeOf(g);
        if (c == '-' && g->next == nullptr) return true;  // a word broken at the line's end
        if (inToken(c) && t.length < kMaxToken) {
            t.glyphs[t.length] = g;
            t.text[t.length++] = static_cast<char>(c);
            if (g->next != nullptr) continue;
        }
        if (t.length > 0) {
            t.text[t.length] = '\0';
            if (!onToken(t)) return false;
        }
        t.length = 0;
    }
    return true;
}

bool SmallThenCapital(const char* s) {
    for (int i = 1; s[i] != '\0'; ++i)
        if (s[i - 1] >= 'a' && s[i - 1] <= 'z' && s[i] >= 'A' && s[i] <= 'Z') return true;
    return false;
}

void FixBrackets(InstanceId instance, int16_t mode, const Token& t) {
    const int n = t.length;
    bool trigger = false;
    for (int i = 0; i < n; ++i) trigger = trigger || Holds(kBracketTriggers, static_cast<uint8_t>(t.text[i]));
    if (!trigger || Known(instance, mode, t.text)) return;

    char changed[kMaxToken + 1];
    std::memcpy(changed, t.text, static_cast<size_t>(n) + 1);
    const char* firstJ = std::strchr(t.text, 'J');
    const bool openE = t.text[0] == 'E';
    const bool closeJ = firstJ != nullptr && firstJ - t.text == n - 1;
    if (openE || closeJ) {
        if (openE) changed[0] = '[';
        if (closeJ) changed[n - 1] = ']';
        char inner[kMaxToken + 1];
        int m = 0;
        for (int i = 0; i < n; ++i)
            if (changed[i] != '[' && changed[i] != ']') inner[m++] = changed[i];
        inner[m] = '\0';
        if (!Known(instance, mode, inner) || SmallThenCapital(inner)) return;
        if (openE) SetCode(t.glyphs[0], '[');
        if (closeJ) SetCode(t.glyphs[n - 1], ']');
        return;
    }
    // ( read for c and [ read for I.
    char without[kMaxToken + 1];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (t.text[i] == '(') changed[i] = 'c';
        else if (t.text[i] == '[') changed[i] = 'I';
        else without[m++] = t.text[i];
    }
    without[m] = '\0';
    if (!Known(instance, mode, changed) || Known(instance, mode, without)) return;
    for (int i = 0; i < n; ++i)
        if (changed[i] != t.text[i]) SetCode(t.glyphs[i], changed[i]);
}

// False when the token's digit map cannot be allocated.
bool FixDigits(const Token& t) {
    const int n = t.length;
    std::unique_ptr<char[]> digits(new (std::nothrow) char[static_cast<size_t>(n)]);
    if (digits == nullptr) return false;
    int numberChars = 0;
    for (int i = 0; i < n; ++i) {
        const char c = t.text[i];
        digits[static_cast<size_t>(i)] = 0;
        if (Holds(kNumberChars, static_cast<uint8_t>(c))) {
            ++numberChars;
        } else {
            digits[static_cast<size_t>(i)] = DigitLookalike(c);
            if (digits[static_cast<size_t>(i)] == 0) return true;  // a letter that is no digit
        }
    }
    if (numberChars < 2) return true;
    for (int i = 0; i < n; ++i)
        if (digits[static_cast<size_t>(i)] != 0) SetCode(t.glyphs[i], digits[static_cast<size_t>(i)]);
    return true;
}

bool IsHighMark(const GlyphRecord* g) {
    const uint16_t c = CodeOf(g);
    return (c == '\'' || c == '.') && (g->positionFlags & kPlacedHigh) != 0;
}

// Two high marks close together become one double quote.
void JoinQuotePairs(GlyphRecord* line, GlyphList& list) {
    for (GlyphRecord* b = line->firstChild; b != nullptr; b = b->next) {
        if (b->separator) continue;
        GlyphRecord* s = b->next;
        while (s != nullptr && CodeOf(s) == 0) s = s->next;
        if (s == nullptr || !IsHighMark(b) || !IsHighMark(s)) continue;
        if (s->left - 1 - b->right > kQuoteGapWidths * (b->right + 1 - b->left)) continue;
        SetCode(b, '"');
        b->right = s->right;
        if (s->top > b->top) b->top = s->top;
        if (s->bottom < b->bottom) b->bottom = s->bottom;
        DropGlyphBitmap(*b);
        RemoveGlyphRecord(list, s);
    }
}

}  // namespace

int IsBracketTokenChar(uint16_t code) {
    const bool token = IsAsciiLetter(code) || IsAsciiDigit(code) || code == '(' || code == ')' || code == '/' ||
                       code == '[' || code == '\\';
    return token ? 0 : 1;
}

int IsDigitTokenChar(uint16_t code) {
    const bool token = IsAsciiLetter(code) || IsAsciiDigit(code) || code == '$' || code == '%' || code == ',';
    return token ? 0 : 1;
}

int FixBracketsAndDigits(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode) {
    if (line == nullptr) return 1;
    // An instance with word rules of its own runs them instead.
    if (const auto own = ProfileOf(instance).fixBracketsAndDigits; own != nullptr) return own(line, list, mode);
    Token token;
    ForEachToken(line, token, InBracketToken, [&](const Token& t) {
        FixBrackets(instance, mode, t);
        return true;
    });
    if (!ForEachToken(line, token, InDigitToken, [](const Token& t) { return FixDigits(t); })) return 0;
    JoinQuotePairs(line, list);
    return 1;
}

}  // namespace lexiscope::alphabetic
