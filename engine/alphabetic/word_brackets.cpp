// Bracket and digit look-alikes on finished words (output codes): a number
// read with a letter that prints like a digit (2O19, l995) gets the digit,
// and a bracket read as a letter ("Csee)", "(seel") gets the bracket when
// the other bracket of the pair is there and the word inside is known.
#include <array>
#include <cstdint>

#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

namespace {

// Longest word looked at; longer runs are left as read.
constexpr int kMaxFixedWord = 64;
// Punctuation that may follow a closing bracket inside one word.
constexpr char kTrailingMarks[] = ".,;:!?";

// The digit a letter prints like, or 0.
char DigitLookAlike(uint16_t c) {
    switch (c) {
        case 'O': case 'o': return '0';
        case 'l': case 'I': case '|': return '1';
        case 'Z': return '2';
        case 'S': return '5';
        case 'B': return '8';
        default: return 0;
    }
}
bool OpeningLookAlike(uint16_t c) { return c == 'C' || c == 'c' || c == 'l' || c == 'I' || c == '1' || c == '|'; }
bool ClosingLookAlike(uint16_t c) { return c == 'l' || c == 'I' || c == '1' || c == '|' || c == 'J'; }
bool IsTrailingMark(uint16_t c) {
    for (const char* m = kTrailingMarks; *m != '\0'; ++m)
        if (c == static_cast<uint8_t>(*m)) return true;
    return false;
}

uint16_t CodeOf(const GlyphRecord* g) { return g->candidates.classes[0]; }
void SetCode(GlyphRecord* g, char c) { g->candidates.classes[0] = static_cast<uint8_t>(c); }

// True when codes [first, last] (inclusive) are letters that, lower-cased,
// make a word the instance's list knows.
bool KnownWord(InstanceId instance, int16_t mode, GlyphRecord* const* word, int first, int last) {
    if (first > last) return false;
    std::array<char, kMaxFixedWord + 1> text{};
    for (int i = first; i <= last; ++i) {
        const uint16_t c = CodeOf(word[i]);
        if (!IsAsciiLetter(c)) return false;
        text[static_cast<size_t>(i - first)] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return IsDictionaryWord(instance, mode, text.data()) == 1;
}

// A number with look-alike letters: the alphanumeric runs of the word with at
// least two digits, more digits than letters, and only look-alike letters,
// none next to another letter.
void FixDigits(GlyphRecord* const* word, int n) {
    for (int start = 0; start < n;) {
        if (!IsAsciiDigit(CodeOf(word[start])) && !IsAsciiLetter(CodeOf(word[start]))) {
            ++start;
            continue;
        }
        int end = start;
        int digits = 0, letters = 0;
        bool lookAlikesOnly = true, lettersApart = true;
        for (; end < n && (IsAsciiDigit(CodeOf(word[end])) || IsAsciiLetter(CodeOf(word[end]))); ++end) {
            const uint16_t c = CodeOf(word[end]);
            if (IsAsciiDigit(c)) {
                ++digits;
                continue;
            }
            ++letters;
            lookAlikesOnly = lookAlikesOnly && DigitLookAlike(c) != 0;
            if (end > start && IsAsciiLetter(CodeOf(word[end - 1]))) lettersApart = false;
        }
        if (letters > 0 && digits >= 2 && digits > letters && lookAlikesOnly && lettersApart)
            for (int i = start; i < end; ++i)
                if (IsAsciiLetter(CodeOf(word[i]))) SetCode(word[i], DigitLookAlike(CodeOf(word[i])));
        start = end;
    }
}

// One bracket of a pair read as a letter at the other end of the word; open
// tells whether a bracket opened before the word is still open, closedLater
// whether a later word closes one.
void FixBrackets(InstanceId instance, int16_t mode, GlyphRecord* const* word, int n, bool open, bool closedLater) {
    int last = n - 1;
    while (last > 0 && IsTrailingMark(CodeOf(word[last]))) --last;
    if (last < 2) return;
    int opening = 0, closing = 0;
    for (int i = 0; i <= last; ++i) {
        opening += CodeOf(word[i]) == '(';
        closing += CodeOf(word[i]) == ')';
    }
    const uint16_t head = CodeOf(word[0]);
    const uint16_t tail = CodeOf(word[last]);
    if (!open && tail == ')' && opening == 0 && closing == 1 && OpeningLookAlike(head) &&
        KnownWord(instance, mode, word, 1, last - 1) && !KnownWord(instance, mode, word, 0, last - 1))
        SetCode(word[0], '(');
    else if (!closedLater && head == '(' && closing == 0 && opening == 1 && ClosingLookAlike(tail) &&
             KnownWord(instance, mode, word, 1, last - 1) && !KnownWord(instance, mode, word, 1, last))
        SetCode(word[last], ')');
}

}  // namespace

bool FixBracketsAndDigits(InstanceId instance, GlyphRecord* line, GlyphList& /*list*/, int16_t mode) {
    if (line == nullptr) return true;
    // Brackets still open before the current word.
    int depth = 0;
    std::array<GlyphRecord*, kMaxFixedWord> word{};
    int n = 0;
    bool tooLong = false;
    bool openBefore = false;
    auto closesLater = [](const GlyphRecord* from) {
        for (const GlyphRecord* g = from; g != nullptr; g = g->next) {
            if (g->separator) continue;
            if (CodeOf(g) == '(') return false;
            if (CodeOf(g) == ')') return true;
        }
        return false;
    };
    auto finish = [&](GlyphRecord* after) {
        if (n > 0 && !tooLong) {
            FixBrackets(instance, mode, word.data(), n, openBefore, closesLater(after));
            FixDigits(word.data(), n);
        }
        for (int i = 0; i < n && i < kMaxFixedWord; ++i) {
            if (CodeOf(word[static_cast<size_t>(i)]) == '(') ++depth;
            if (CodeOf(word[static_cast<size_t>(i)]) == ')' && depth > 0) --depth;
        }
        openBefore = depth > 0;
        n = 0;
        tooLong = false;
    };
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->separator) {
            finish(g);
            continue;
        }
        if (n < kMaxFixedWord) word[static_cast<size_t>(n++)] = g;
        else tooLong = true;
    }
    finish(nullptr);
    return true;
}

}  // namespace lexiscope::alphabetic
