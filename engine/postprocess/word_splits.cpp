// Word splits of French, German, Italian and Spanish lines (see word_splits.h):
// the line as one lower-cased string, searched for each function word of the
// language; a hit at the edge of a longer token is split off when the gap
// there is wide and the word list agrees.
#include "engine/postprocess/word_splits.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/postprocess/line_repair.h"

namespace lexiscope::postprocess {
namespace {

using layout::LayoutNode;

// The passes reach it through Found alone; the language travels with each word, so one function
// serves all the lists.
EuropeanWordLookup gLookup = nullptr;

constexpr int kCodes = layout::kCandCodeSlot;
constexpr uint16_t kSpace = ' ';
constexpr uint8_t kGraveA = 0xE0;
// Characters that end a token.
constexpr const char* kDelimiters = " ,.:;?";
// IsGapWideAgainstWord: mean inner gap in units of 1/100000 pixel, six of them.
constexpr int64_t kGapScale = 100000;
// Used in two ways: as the factor over the mean inner gap, and as a plain pixel count when no
// inner gap is there to compare with.
constexpr int64_t kWideFactor = 6;
// SplitAroundFrenchAGrave: the gap beside "à" less one pixel is at least 3
// and, times 10, above 15 x the next inner gap less one.
constexpr int kGraveMinGap = 3;

// Function words per language, lower case, Windows-1252, in search order.
const std::initializer_list<const char*> kFrenchWords = {
    "\xE0", "avant", "avec", "chez", "dans", "de", "la", "un", "des", "en", "par", "pour", "sans", "sous", "sur",
    "vers", "vu", "d\xE8s", "et", "ne", "ni", "ou", "mais", "que", "car", "donc", "or", "soit", "si"};
// The literal "\xFC" "ber" is in two pieces because a hex escape takes every hex digit after it:
// written as one, "be" would be read as part of the code.
const std::initializer_list<const char*> kGermanWords = {
    "wenn", "weil", "bis", "als", "da", "seit", "damit", "ob", "da\xDF", "und", "oder", "denn", "aber", "dass", "durch",
    "gegen", "ohne", "um", "an", "auf", "in", "vor", "ein", "am", "von", "dazu", "f\xFCr", "\xFC" "ber", "zu", "das"};
const std::initializer_list<const char*> kItalianWords = {
    "il", "di", "da", "con", "in", "tra", "fra", "su", "per", "io", "tu", "noi",
    "voi", "lei", "lui", "loro", "a", "e", "\xE8", "una", "che", "non", "un", "dal"};
// "la" also hits inside "las", but the one character left over is too short for
// IsGapWideAgainstWord, so the longer word is not cut.
const std::initializer_list<const char*> kSpanishWords = {
    "que", "y", "o", "a", "como", "si", "pero", "donde", "sino", "ante", "con", "bajo", "de", "en", "por", "sin",
    "para", "tras", "yo", "t\xFA", "\xE9l", "la", "te", "nos", "le", "os", "una", "un", "unas", "los", "el", "las"};

const std::initializer_list<const char*>* WordsOf(int language) {
    switch (language) {
        case kLanguageFrench: return &kFrenchWords;
        case kLanguageGerman: return &kGermanWords;
        case kLanguageItalian: return &kItalianWords;
        case kLanguageSpanish: return &kSpanishWords;
        default: return nullptr;
    }
}

uint8_t LowByte(const LayoutNode* n) { return static_cast<uint8_t>(n->cand[kCodes] & 0xFF); }
bool IsLetterByte(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0xC0; }
bool IsLetterNode(const LayoutNode* n) { return n != nullptr && IsLetterByte(LowByte(n)); }
// The apostrophe counts here, so "l'eau" goes to the look-up as one word.
bool IsRunNode(const LayoutNode* n) { return n != nullptr && (IsLetterByte(LowByte(n)) || LowByte(n) == '\''); }
// strchr also matches the terminator of its string, so without the first test a 0 byte would count
// as a delimiter.
bool IsDelimiter(char c) { return c != '\0' && std::strchr(kDelimiters, c) != nullptr; }

uint8_t Lower(uint8_t b) {
    // 0xDF stays outside the range: it has no capital 0x20 below it, and lowering it would stop
    // "daß" from matching.
    return (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE) ? static_cast<uint8_t>(b + 0x20) : b;
}

// With no look-up installed the answer is yes: this blocks a split that needs an unknown word and
// admits one that needs a known remainder.
bool Found(int language, const uint16_t* word) { return gLookup == nullptr || gLookup(language, word) != 0; }

// A space node between left and right (adjacent characters of the line).
bool InsertSpace(layout::LayoutTree* tree, LayoutNode* line, LayoutNode* left, LayoutNode* right) {
    if (left == nullptr || right == nullptr) return false;
    // The box fills the blank columns between the neighbours and the rows they share: a right
    // border at 10 and a left border at 17 give columns 11 to 16.
    const base::Rect16 box{static_cast<int16_t>(left->box.right + 1), std::max(left->box.top, right->box.top),
                           static_cast<int16_t>(right->box.left - 1), std::min(left->box.bottom, right->box.bottom)};
    LayoutNode* space = layout::LayoutTreeAddChar(tree, line, left, right, box, 0);
    // The caller must hear of the failure: taken for an insertion, it would make the search find
    // the same hit again without end.
    if (space == nullptr) return false;
    space->cand[kCodes] = kSpace;
    space->candCount = 1;
    space->extra = 1;
    return true;
}

// Borders belong to their boxes, so 0 means a shared column and 1 means touching; the blank
// columns are this value less one. Overlapping boxes give a negative gap.
int Gap(const LayoutNode* left, const LayoutNode* right) { return right->box.left - left->box.right; }

// The line string and the node of every byte.
struct LineString {
    char text[kLineStringLength + 1];
    // There is no entry for the terminating 0, so indexes must stay below length.
    const LayoutNode* nodes[kLineStringLength];
    int length = 0;
    void Build(const LayoutNode* line) { length = LineToLowerString(line, text, nodes); }
    // The const comes only from LineToLowerString's signature; the nodes belong to the line that
    // SplitEuropeanWords may change.
    LayoutNode* At(int i) const { return const_cast<LayoutNode*>(nodes[i]); }
};

}  // namespace

void SetEuropeanWordLookup(EuropeanWordLookup lookup) { gLookup = lookup; }

int LineToLowerString(const LayoutNode* line, char* out, const LayoutNode** nodes) {
    int n = 0;
    if (line != nullptr) {
        // Every node gives exactly one byte, which keeps text and nodes in step. Characters past
        // the limit are not searched.
        for (const LayoutNode* c = line->firstChild; c != nullptr && n < kLineStringLength; c = c->next) {
            const uint8_t b = LowByte(c);
            out[n] = static_cast<char>(b == kSpace ? kSpace : Lower(b));
            if (nodes != nullptr) nodes[n] = c;
            ++n;
        }
    }
    out[n] = '\0';
    return n;
}

int CopyLetterRun(const LayoutNode* node, uint16_t* out, int direction) {
    int n = 0;
    // Nothing is written to out in this case, not even the 0.
    if (node == nullptr || out == nullptr) return 0;
    const LayoutNode* from = node;
    if (direction == 0) {
        while (IsRunNode(from->prev)) from = from->prev;
        for (const LayoutNode* c = from; c != nullptr && n < kLetterRunLength; c = c->next) {
            // Codes keep their case here, unlike in the line string, so the look-up receives
            // capitals as read.
            out[n++] = static_cast<uint16_t>(LowByte(c));
            if (c == node) break;
        }
    } else {
        // The start node is taken without a test; only the nodes after it must be letters or
        // apostrophes.
        out[n++] = static_cast<uint16_t>(LowByte(node));
        for (const LayoutNode* c = node->next; IsRunNode(c) && n < kLetterRunLength; c = c->next)
            out[n++] = static_cast<uint16_t>(LowByte(c));
    }
    out[n] = 0;
    return n;
}

bool IsGapWideAgainstWord(const LayoutNode* node, int n, int side) {
    // A single character has no inner gap to measure, so a remainder of one is never split off.
    if (node == nullptr || n < 2) return false;
    int boundary = 0;
    int64_t sum = 0;
    int64_t count = 0;
    if (side == kWordAfter) {
        const LayoutNode* c = node->next;
        if (c == nullptr) return false;
        boundary = Gap(node, c);
        // n characters have n - 1 gaps between them, hence the start at 1.
        for (int i = 1; i < n && c != nullptr && c->next != nullptr; ++i, c = c->next) {
            const int g = Gap(c, c->next);
            // Touching or overlapping pairs are left out, as they would pull the mean down and
            // make an ordinary gap look wide.
            if (g > 1) sum += g - 1, ++count;
        }
    } else {
        const LayoutNode* c = node->prev;
        if (c == nullptr) return false;
        boundary = Gap(c, node);
        for (int i = 1; i < n && c != nullptr && c->prev != nullptr; ++i, c = c->prev) {
            const int g = Gap(c->prev, c);
            if (g > 1) sum += g - 1, ++count;
        }
    }
    const int64_t mean = count == 0 ? 0 : sum * kGapScale / count;
    // Inner gaps of 2 and 3 count as 1 and 2, mean 1.5, so the boundary gap must be at least 10.
    // With none counted it must be at least 7.
    const int64_t threshold = mean == 0 ? kWideFactor * kGapScale : kWideFactor * mean;
    return (int64_t{boundary} - 1) * kGapScale >= threshold;
}

void SplitEuropeanWords(layout::LayoutTree* tree, LayoutNode* line, int language) {
    const auto* words = WordsOf(language);
    if (tree == nullptr || line == nullptr || words == nullptr) return;
    LineString s;
    s.Build(line);
    uint16_t run[kLetterRunLength + 1];
    // Each word searches the whole line, including the spaces that earlier words put in, so the
    // list order can change the result.
    for (const char* w : *words) {
        const int len = static_cast<int>(std::strlen(w));
        int from = 0;
        while (from < s.length) {
            const char* hit = std::strstr(s.text + from, w);
            if (hit == nullptr) break;
            const int pos = static_cast<int>(hit - s.text);
            const int end = pos + len - 1;
            const auto before = pos > 0 ? static_cast<uint8_t>(s.text[pos - 1]) : 0;
            // At the end of the string this is the terminating 0, neither letter nor space, so a
            // hit there is left alone.
            const auto after = static_cast<uint8_t>(s.text[end + 1]);
            bool inserted = false;
            if (end >= 4 && before == kSpace && IsLetterByte(after)) {
                // The word starts a longer token.
                int tokenEnd = pos;
                while (tokenEnd < s.length && !IsDelimiter(s.text[tokenEnd])) ++tokenEnd;
                const int token = tokenEnd - pos;
                // In "je dela", "de" is at 3 to 4 and the token has 4 characters, so the gap after
                // "e" is measured against the 2 characters of "la".
                if (token > len && IsGapWideAgainstWord(s.nodes[end], token - len, kWordAfter)) {
                    const int runLength = CopyLetterRun(s.nodes[pos], run, 1);
                    bool split = !Found(language, run);
                    // A known token is still split when the part after the function word is itself
                    // known.
                    if (!split && runLength > len) split = Found(language, run + len);
                    if (split) inserted = InsertSpace(tree, line, s.At(end), s.At(end)->next);
                }
            } else if (end < s.length - 3 && after == kSpace && IsLetterByte(before)) {
                // The word ends a longer token.
                int tokenStart = end;
                while (tokenStart > 0 && !IsDelimiter(s.text[tokenStart - 1])) --tokenStart;
                const int token = end - tokenStart + 1;
                if (token > len && IsGapWideAgainstWord(s.nodes[pos], token - len, kWordBefore)) {
                    // In German the gap alone decides here; no word is asked for.
                    bool split = language == kLanguageGerman;
                    if (!split) {
                        const int runLength = CopyLetterRun(s.nodes[end], run, 0);
                        // A two-letter run that does not reach back to the token's start splits
                        // even when known: in "1la" the hit "a" has the run "la", 2 units against
                        // a token of 3.
                        split = !Found(language, run) || (runLength < 3 && runLength < token);
                    }
                    if (split) inserted = InsertSpace(tree, line, s.At(pos)->prev, s.At(pos));
                }
            }
            if (inserted) {
                // The insertion shifted the later bytes, so text and nodes must be rebuilt before
                // they are used again. The search then meets the same word with a space on both
                // sides, which neither branch accepts, and moves on.
                s.Build(line);
                from = pos;
            } else {
                from = end + 1;
            }
        }
    }
}

void SplitAroundFrenchAGrave(layout::LayoutTree* tree, LayoutNode* line) {
    if (tree == nullptr || line == nullptr) return;
    uint16_t run[kLetterRunLength + 1];
    for (LayoutNode* a = line->firstChild; a != nullptr; a = a->next) {
        // The byte is not lowered, so a capital "À" (0xC0) is passed over.
        if (LowByte(a) != kGraveA) continue;
        LayoutNode* next = a->next;
        LayoutNode* prev = a->prev;
        const auto inAsciiLetters = [](const LayoutNode* n) {
            // The whole code is compared, not its low byte, so an accented neighbour such as 0xE9
            // does not qualify.
            return n != nullptr && n->cand[kCodes] >= 0x41 && n->cand[kCodes] <= 0x7A;
        };
        // After: "à" run into the word that follows it.
        if (inAsciiLetters(next) && !IsLetterNode(prev) && next->next != nullptr) {
            const int runLength = CopyLetterRun(a, run, 1);
            const int gap = Gap(a, next) - 1;
            // With 2 blank columns inside the neighbour, 3 beside the "à" are too few (30 is not
            // above 30) and 4 are enough.
            const int inner = Gap(next, next->next) - 1;
            if (runLength >= 2 && gap >= kGraveMinGap && 10 * gap > 15 * inner) {
                // run + 1 skips the "à", so the following word is looked up by itself.
                if (!Found(kLanguageFrench, run) || Found(kLanguageFrench, run + 1)) InsertSpace(tree, line, a, next);
            }
            continue;
        }
        // Before: a word run into the "à" that ends it.
        if (inAsciiLetters(prev) && !IsLetterNode(next) && prev->prev != nullptr) {
            // The run ends with the "à" itself. A joined word that is found stays whole however
            // wide the gap, as real words such as "voilà" end in this letter.
            const int runLength = CopyLetterRun(a, run, 0);
            const int gap = Gap(prev, a) - 1;
            const int inner = Gap(prev->prev, prev) - 1;
            if (runLength >= 2 && gap >= kGraveMinGap && 10 * gap > 15 * inner && !Found(kLanguageFrench, run))
                InsertSpace(tree, line, prev, a);
        }
    }
}

}  // namespace lexiscope::postprocess
