// Loose marks of the English instance (see loose_marks.h): a small mark over
// a letter's columns -> joined trial glyph -> word test through the mark ->
// one record in place of two.
#include "engine/alphabetic/loose_marks.h"

#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

using namespace split_detail;

namespace {

// The joined glyph must read within the merge passes' word limit.
constexpr int kJoinedDistanceLimit = 2100;
// Words of fewer letters are not tested.
constexpr int kMinWordLetters = 3;

bool HasShape(const GlyphRecord& g) {
    return g.bitmap != nullptr && g.right >= g.left && g.top >= g.bottom && g.candidates.count > 0;
}

bool IsLetterOrDigitClass(InstanceId id, uint16_t cls) {
    return (CharTypeOf(id, nullptr, cls) & (kCharLetter | kCharDigit)) != 0;
}

// A record that belongs to a word: not a separator, not a word-breaking class.
bool InWord(InstanceId id, const GlyphRecord* r) {
    return r != nullptr && !r->separator && r->candidates.count > 0 && !IsWordBreakClass(id, r->candidates.classes[0]);
}

// The word through the pair first..second (adjacent records, one of them the
// mark) with `pairCode` in the pair's place, folded as the word list stores
// it. Returns the length (0 when the word holds a digit or does not fit).
int WordThroughPair(InstanceId id, const GlyphRecord& first, const GlyphRecord& second, uint16_t pairCode,
                    char* text, int capacity) {
    const GlyphRecord* start = &first;
    while (InWord(id, start->prev)) start = start->prev;
    int n = 0;
    for (const GlyphRecord* r = start; r != nullptr; r = r->next) {
        if (r == &second) continue;
        uint16_t code = 0;
        if (r == &first) {
            code = pairCode;
        } else {
            if (!InWord(id, r)) break;
            code = GlyphCode(id, *r);
        }
        if (code >= '0' && code <= '9') return 0;
        if (n + 1 >= capacity) return 0;
        text[n++] = static_cast<char>(FoldWordCode(id, static_cast<uint8_t>(code & 0xFF)));
    }
    text[n] = '\0';
    return n;
}

// Tries the join of the adjacent records first and second (one of them the
// mark, the other `letter`). 1 joined, 0 not joined, -1 the trial failed.
int TryJoin(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& first, GlyphRecord& second,
            const GlyphRecord& letter, uint16_t tw, uint16_t th, uint8_t italic, const ClassMask& mask, int16_t mode) {
    const InstanceId id = context.instance;
    // The word must not already be known without the mark.
    char plain[kMergeWordCapacity];
    const int plainLength = WordThroughPair(id, first, second, GlyphCode(id, letter), plain, kMergeWordCapacity);
    if (plainLength >= kMinWordLetters && IsDictionaryWord(id, mode, plain) == 1) return 0;

    TrialGlyph trial;
    if (!MakeMergeTrial(context, first.Box(), first.bitmap, second.Box(), second.bitmap, first.prev, second.next, tw,
                        th, italic, mask, trial)) {
        return -1;
    }
    const uint16_t code = CodeOf(id, trial.candidates.classes[0]);
    if (code < 'a' || code > 'z' || trial.candidates.distances[0] >= kJoinedDistanceLimit) return 0;
    char joined[kMergeWordCapacity];
    const int length = WordThroughPair(id, first, second, code, joined, kMergeWordCapacity);
    if (length < kMinWordLetters || IsDictionaryWord(id, mode, joined) != 1) return 0;
    ApplyTwoPieceMerge(list, &first, trial);
    return 1;
}

}  // namespace

bool IsLooseMarkOver(InstanceId id, const GlyphRecord& mark, const GlyphRecord& letter, uint16_t tw, uint16_t th) {
    if (mark.separator || letter.separator || !HasShape(mark) || !HasShape(letter)) return false;
    if (IsLetterOrDigitClass(id, mark.candidates.classes[0])) return false;
    if (!IsLetterOrDigitClass(id, letter.candidates.classes[0])) return false;
    if (3 * Height(mark) > int{th} || Width(mark) > int{tw} || 2 * Height(letter) < int{th}) return false;
    if (mark.left > letter.right || mark.right < letter.left) return false;
    return 2 * (int{mark.bottom} - int{letter.bottom}) > Height(letter);
}

bool JoinLooseMarks(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw, uint16_t th,
                    uint8_t italic, const ClassMask& mask, int16_t mode) {
    if (line == nullptr || tw == 0 || th == 0) return false;
    const InstanceId id = context.instance;
    bool joined = false;
    for (GlyphRecord* m = line->firstChild; m != nullptr;) {
        GlyphRecord* next = m->next;
        int result = 0;
        if (m->prev != nullptr && IsLooseMarkOver(id, *m, *m->prev, tw, th)) {
            result = TryJoin(context, list, *m->prev, *m, *m->prev, tw, th, italic, mask, mode);
        }
        if (result == 0 && next != nullptr && IsLooseMarkOver(id, *m, *next, tw, th)) {
            result = TryJoin(context, list, *m, *next, *next, tw, th, italic, mask, mode);
            // The mark's record holds the joined glyph now.
            if (result == 1) next = m->next;
        }
        if (result < 0) return joined;
        if (result == 1) joined = true;
        m = next;
    }
    return joined;
}

}  // namespace lexiscope::alphabetic
