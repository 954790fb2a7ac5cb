// Loose marks of the alphabetic readers (see loose_marks.h): a small mark over
// a letter's columns -> joined trial glyph -> word test through the mark ->
// one record in place of two.
#include "engine/alphabetic/loose_marks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

using namespace split_detail;

namespace {

// The joined glyph must read within the merge passes' word limit.
constexpr int kJoinedDistanceLimit = 2100;
// Words of fewer letters are not tested.
constexpr int kMinWordLetters = 3;
// Letters before the one in front of a mark that it may belong to.
constexpr int kMarkReach = 2;
// The word spaces a space read inside a word is no wider than: the line's
// narrowest quarter (the width at a quarter of the way up their order).
constexpr size_t kNarrowSpaceQuantile = 4;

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

// The word through `letter` with `code` in its place, the mark passed over
// (it may stand a letter or two after the letter; none when null), folded as
// the word list stores it. Returns the length (0 when the word holds a digit
// or does not fit).
int WordThroughJoin(InstanceId id, const GlyphRecord& letter, const GlyphRecord* mark, uint16_t code, char* text,
                    int capacity) {
    const GlyphRecord* start = &letter;
    while ((mark != nullptr && start->prev == mark) || InWord(id, start->prev)) start = start->prev;
    int n = 0;
    for (const GlyphRecord* r = start; r != nullptr; r = r->next) {
        if (r == mark) continue;
        uint16_t c = code;
        if (r != &letter) {
            if (!InWord(id, r)) break;
            c = GlyphCode(id, *r);
        }
        if (c >= '0' && c <= '9') return 0;
        if (n + 1 >= capacity) return 0;
        text[n++] = static_cast<char>(FoldWordCode(id, static_cast<uint8_t>(c & 0xFF)));
    }
    text[n] = '\0';
    return n;
}

// Tries the join of the mark with the letter whose columns it shares. 1
// joined, 0 not joined, -1 the trial failed.
int TryJoin(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& letter, GlyphRecord& mark, uint16_t tw,
            uint16_t th, uint8_t italic, const ClassMask& mask, int16_t mode) {
    const InstanceId id = context.instance;
    // The word must not already be known without the mark, unless the mark
    // is the dot of an i or j inside the word (a split of touching letters
    // leaves it behind: "condi'zionale", "fi'le").
    char plain[kMergeWordCapacity];
    const uint16_t own = GlyphCode(id, letter);
    const int plainLength = WordThroughJoin(id, letter, &mark, own, plain, kMergeWordCapacity);
    const bool plainKnown = plainLength >= kMinWordLetters && IsDictionaryWord(id, mode, plain) == 1;
    const bool ownDot = (own == 'i' || own == 'j') && InWord(id, mark.prev) && InWord(id, mark.next);
    if (plainKnown && !ownDot) return 0;

    const GlyphRecord* before = letter.prev == &mark ? mark.prev : letter.prev;
    const GlyphRecord* after = letter.next == &mark ? mark.next : letter.next;
    TrialGlyph trial;
    if (!MakeMergeTrial(context, letter.Box(), letter.bitmap, mark.Box(), mark.bitmap, before, after, tw, th, italic,
                        mask, trial)) {
        return -1;
    }
    // The joined glyph reads a small letter of the code page: an e and its
    // loose acute join into é.
    const uint16_t code = CodeOf(id, trial.candidates.classes[0]);
    if (!IsSmallLetterCode(id, code) || trial.candidates.distances[0] >= kJoinedDistanceLimit) return 0;
    if (plainKnown && code != own) return 0;
    char joined[kMergeWordCapacity];
    const int length = WordThroughJoin(id, letter, &mark, code, joined, kMergeWordCapacity);
    if (length < kMinWordLetters || IsDictionaryWord(id, mode, joined) != 1) return 0;
    ApplyPairMerge(list, &letter, &mark, trial);
    return 1;
}

// The letters a mark may belong to (note 2 of the header): its neighbours,
// then the two letters before the one in front of it. Returns their count.
int MarkLetters(InstanceId id, GlyphRecord& mark, GlyphRecord* (&letters)[kMarkReach + 2]) {
    letters[0] = mark.prev;
    letters[1] = mark.next;
    int count = 2;
    for (GlyphRecord* r = mark.prev; count < kMarkReach + 2 && r != nullptr && InWord(id, r) && InWord(id, r->prev);
         r = r->prev) {
        letters[count++] = r->prev;
    }
    return count;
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
        GlyphRecord* letters[kMarkReach + 2];
        const int count = MarkLetters(id, *m, letters);
        int result = 0;
        for (int k = 0; k < count && result == 0; ++k) {
            GlyphRecord* letter = letters[k];
            if (letter == nullptr || !IsLooseMarkOver(id, *m, *letter, tw, th)) continue;
            result = TryJoin(context, list, *letter, *m, tw, th, italic, mask, mode);
        }
        if (result < 0) return joined;
        if (result == 1) joined = true;
        // The mark's record is gone when it joined.
        m = next;
    }
    return joined;
}

namespace {

// A speck of noise is no taller or wider than 1/n of the typical height.
constexpr int kSpeckShare = 3;

// Small marks that a letter's loose piece is read as (an r's ear, the foot
// of a t, the tail of an italic letter).
constexpr char kStrayMarks[] = ".,:;`^~*";

// Symbols that stand beside no written word: a reading of a letter's shape
// where they touch one (© for s or e, ® for dy, • for a dot).
bool IsOddSymbol(uint16_t code) {
    constexpr char kOdd[] = "@#%*+=<>|\\_~^$";
    for (const char* c = kOdd; *c != '\0'; ++c)
        if (code == static_cast<uint8_t>(*c)) return true;
    return code == 0xA9 || code == 0xAE || code == 0x99 || code == 0x95 || code == 0xA7 || code == 0xB6;
}

bool IsLetterRecord(InstanceId id, const GlyphRecord* r) {
    return InWord(id, r) && (CharTypeOf(id, nullptr, r->candidates.classes[0]) & kCharLetter) != 0;
}

bool OneOf(const char* set, uint16_t code) {
    for (const char* c = set; *c != '\0'; ++c)
        if (code == static_cast<uint8_t>(*c)) return true;
    return false;
}

// A symbol inside a word that is a piece of a letter: joined with the piece
// beside it (a letter or another symbol) into one glyph that reads a letter
// making the word known ("bei?n" -> "beim", "kodowan')e" -> "kodowanie").
// Returns the number of joins; a trial that cannot be classified ends the pass.
int MergeSymbolsIntoLetters(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw,
                            uint16_t th, uint8_t italic, const ClassMask& mask, int16_t mode) {
    const InstanceId id = context.instance;
    int merged = 0;
    auto piece = [&](const GlyphRecord* r) {
        return r != nullptr && HasShape(*r) && !r->separator &&
               (CharTypeOf(id, nullptr, r->candidates.classes[0]) & kCharDigit) == 0;
    };
    for (GlyphRecord* s = line->firstChild; s != nullptr;) {
        GlyphRecord* next = s->next;
        // Beside a letter of its word.
        if (!piece(s) || IsLetterOrDigitClass(id, s->candidates.classes[0]) ||
            OneOf(kSymbolsInsideWords, GlyphCode(id, *s)) ||
            (!IsLetterRecord(id, s->prev) && !IsLetterRecord(id, next))) {
            s = next;
            continue;
        }
        bool done = false;
        for (int side = 0; side < 2 && !done; ++side) {
            GlyphRecord* a = side == 0 ? s : s->prev;
            GlyphRecord* b = side == 0 ? s->next : s;
            if (!piece(a) || !piece(b)) continue;
            // A letter must stand beside the pair.
            if (!IsLetterRecord(id, a->prev) && !IsLetterRecord(id, b->next)) continue;
            // A letter the symbol joins must read another letter with it: a
            // mark beside a letter is not taken into it unchanged.
            const GlyphRecord* partner = side == 0 ? b : a;
            const bool letterPartner = IsLetterRecord(id, partner);
            const uint8_t partnerCode =
                letterPartner ? FoldWordCode(id, static_cast<uint8_t>(GlyphCode(id, *partner) & 0xFF)) : 0;
            // A word the list knows without the symbol keeps it apart (a
            // stop after a word, a mark beside one).
            if (letterPartner) {
                char plain[kMergeWordCapacity];
                const int plainLength =
                    WordThroughJoin(id, *partner, s, GlyphCode(id, *partner), plain, kMergeWordCapacity);
                if (plainLength >= kMinWordLetters && IsDictionaryWord(id, mode, plain) == 1) continue;
            }
            TrialGlyph trial;
            if (!MakeMergeTrial(context, a->Box(), a->bitmap, b->Box(), b->bitmap, a->prev, b->next, tw, th, italic,
                                mask, trial))
                return merged;
            const int count = std::min<int>(trial.candidates.count, kMaxCandidates);
            for (int i = 0; i < count && !done; ++i) {
                const uint16_t cls = trial.candidates.classes[i];
                if ((CharTypeOf(id, nullptr, cls) & kCharLetter) == 0 ||
                    (letterPartner && FoldWordCode(id, static_cast<uint8_t>(CodeOf(id, cls) & 0xFF)) == partnerCode))
                    continue;
                char word[kMergeWordCapacity];
                const int length = WordThroughJoin(id, *a, b, CodeOf(id, cls), word, kMergeWordCapacity);
                if (length < kMinWordLetters || IsDictionaryWord(id, mode, word) != 1) continue;
                PromoteCandidate(trial.candidates, i);
                ApplyPairMerge(list, a, b, trial);
                next = a->next;
                done = true;
                ++merged;
            }
        }
        s = next;
    }
    return merged;
}

// Two narrow letters of a word the list does not know that are pieces of one
// letter (ь and a bar of ы, two bars of ü, h or n): joined when the union
// reads a letter that makes the word known. Returns the number of joins; a
// trial that cannot be classified ends the pass.
int MergeLetterPiecesIntoLetters(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw,
                                 uint16_t th, uint8_t italic, const ClassMask& mask, int16_t mode) {
    const InstanceId id = context.instance;
    const WordCheckTables* tables = ProfileOf(id).wordCheck;
    if (tables == nullptr || tables->barLetters == nullptr) return 0;
    const char* leaders = tables->barLeaders != nullptr ? tables->barLeaders : "";
    int merged = 0;
    for (GlyphRecord* a = line->firstChild; a != nullptr; a = a->next) {
        GlyphRecord* b = a->next;
        if (!IsLetterRecord(id, a) || !IsLetterRecord(id, b) || !HasShape(*a) || !HasShape(*b)) continue;
        if (3 * std::min(Width(*a), Width(*b)) >= 2 * int{tw} || 2 * (int{b->right} - int{a->left} + 1) > 3 * int{tw})
            continue;
        // Two bars, or a letter that leads a bar (ь of ы) and what follows it.
        const uint16_t first = GlyphCode(id, *a);
        const bool bars = OneOf(tables->barLetters, first) && OneOf(tables->barLetters, GlyphCode(id, *b));
        if (!bars && !OneOf(leaders, first)) continue;
        char word[kMergeWordCapacity];
        const int asRead = WordThroughJoin(id, *a, nullptr, GlyphCode(id, *a), word, kMergeWordCapacity);
        if (asRead < kMinWordLetters || IsDictionaryWord(id, mode, word) == 1) continue;
        TrialGlyph trial;
        if (!MakeMergeTrial(context, a->Box(), a->bitmap, b->Box(), b->bitmap, a->prev, b->next, tw, th, italic,
                            mask, trial))
            return merged;
        const int count = std::min<int>(trial.candidates.count, kMaxCandidates);
        for (int i = 0; i < count; ++i) {
            const uint16_t cls = trial.candidates.classes[i];
            if ((CharTypeOf(id, nullptr, cls) & kCharLetter) == 0) continue;
            const int length = WordThroughJoin(id, *a, b, CodeOf(id, cls), word, kMergeWordCapacity);
            if (length < kMinWordLetters || IsDictionaryWord(id, mode, word) != 1) continue;
            PromoteCandidate(trial.candidates, i);
            ApplyPairMerge(list, a, b, trial);
            ++merged;
            break;
        }
    }
    return merged;
}

// Letters whose upright stroke an r's arm leaves when it breaks off.
constexpr char kArmStems[] = "lI1|i";
// Most broken-off arms one word is tried with, and readings of each union.
constexpr int kMaxArms = 4;
constexpr int kArmReadings = 3;
// A stem and its arm join across the gap the broken hairline leaves, so
// their union reads its letter less closely than a whole glyph: it must read
// within the ligature cut's piece cap.
constexpr int kArmUnionLimit = 2500;
// An arm starts at most this share (1/n) of the typical height (and at
// least two columns) right of its stem's last column.
constexpr int kArmGapShare = 6;
// An arm's top stands within this share (1/n) of the typical height of its
// stem's top.
constexpr int kArmTopShare = 8;

// A piece broken off the top of the stem before it (the arm of an r whose
// hairline join the binarisation lost): a piece above the stem's middle, no
// taller than half the typical height and no letter or digit, starting
// inside the stem's last columns or at most kArmGapShare after them, its top
// level with the stem's, after a bar letter standing at the x-height.
bool IsArmOfStem(InstanceId id, const GlyphRecord& stem, const GlyphRecord& arm, uint16_t th) {
    if (!IsLetterRecord(id, &stem) || !HasShape(stem) || !HasShape(arm) || arm.separator) return false;
    const WordCheckTables* tables = ProfileOf(id).wordCheck;
    const uint16_t code = GlyphCode(id, stem);
    const bool bar = tables != nullptr && tables->barLetters != nullptr && OneOf(tables->barLetters, code);
    if (!OneOf(kArmStems, code) && !bar) return false;
    if ((stem.positionFlags & (kPosXHeight | kPosTop)) != kPosXHeight || 2 * int{arm.bottom} <= stem.top + stem.bottom)
        return false;
    if (IsLetterOrDigitClass(id, arm.candidates.classes[0]) || 2 * Height(arm) > int{th}) return false;
    const int reach = std::max(2, int{th} / kArmTopShare);
    // An italic arm leans away from its stem's last columns.
    const int gap = std::max(2, int{th} / kArmGapShare);
    return arm.left > stem.left && arm.left <= stem.right + gap && arm.right > stem.right &&
           std::abs(int{arm.top} - int{stem.top}) <= reach;
}

// The r of a hairline face broken into its stem and arm ("l'egulál'ní" for
// "regulární"): in a word the list does not know, the stems followed by their
// broken-off arms are joined with them, each union read as one of its first
// small-letter candidates (within kArmUnionLimit), where the word with those
// letters is one the list knows. All the word's arms are tried together
// first, then each alone; of the readings that make a known word, the one of
// least summed distance is taken. Returns the number of joins; a trial that
// cannot be classified ends the pass.
int JoinBrokenArms(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw, uint16_t th,
                   uint8_t italic, const ClassMask& mask, int16_t mode) {
    const InstanceId id = context.instance;
    int merged = 0;
    for (GlyphRecord* first = line->firstChild; first != nullptr;) {
        if (!InWord(id, first) || (first->prev != nullptr && InWord(id, first->prev))) {
            first = first->next;
            continue;
        }
        // The word's records, and its stems with an arm after them.
        GlyphRecord* records[kMergeWordCapacity];
        int n = 0;
        GlyphRecord* end = first;
        bool fits = true;
        for (; InWord(id, end); end = end->next) {
            if (n == kMergeWordCapacity - 1) fits = false;
            else records[n++] = end;
        }
        struct Arm {
            int at = 0;  // index of the stem in records
            TrialGlyph trial;
            int readings = 0;
            int index[kArmReadings] = {};  // candidate indexes of the union's small letters
        };
        Arm arms[kMaxArms];
        int armCount = 0;
        for (int k = 0; fits && k + 1 < n && armCount < kMaxArms; ++k)
            if (IsArmOfStem(id, *records[k], *records[k + 1], th)) arms[armCount++].at = k++;
        // The word with arm a read as its reading pick[a] where it is used.
        int pick[kMaxArms] = {};
        auto spell = [&](unsigned use, char* text) {
            int length = 0;
            for (int k = 0; k < n; ++k) {
                uint16_t c = GlyphCode(id, *records[k]);
                bool stem = false;  // a stem read as 1 is no digit of the word
                for (int a = 0; a < armCount; ++a) {
                    stem = stem || k == arms[a].at;
                    if (((use >> a) & 1) == 0) continue;
                    if (k == arms[a].at) c = CodeOf(id, arms[a].trial.candidates.classes[arms[a].index[pick[a]]]);
                    if (k == arms[a].at + 1) c = 0;
                }
                if (c == 0) continue;
                if (c >= '0' && c <= '9' && !stem) return 0;
                text[length++] = static_cast<char>(FoldWordCode(id, static_cast<uint8_t>(c & 0xFF)));
            }
            text[length] = '\0';
            return length;
        };
        char word[kMergeWordCapacity];
        const bool tryWord = armCount > 0 && spell(0, word) >= kMinWordLetters && IsDictionaryWord(id, mode, word) != 1;
        unsigned usable = 0;
        for (int a = 0; tryWord && a < armCount; ++a) {
            GlyphRecord& stem = *records[arms[a].at];
            GlyphRecord& arm = *records[arms[a].at + 1];
            if (!MakeMergeTrial(context, stem.Box(), stem.bitmap, arm.Box(), arm.bitmap, stem.prev, arm.next, tw, th,
                                italic, mask, arms[a].trial))
                return merged;
            const CandidateList& c = arms[a].trial.candidates;
            const int count = std::min<int>(c.count, kMaxCandidates);
            for (int i = 0; i < count && arms[a].readings < kArmReadings; ++i)
                if (IsSmallLetterCode(id, CodeOf(id, c.classes[i])) && c.distances[i] < kArmUnionLimit)
                    arms[a].index[arms[a].readings++] = i;
            if (arms[a].readings > 0) usable |= 1u << a;
        }
        // The readings of the arms in `use` that make a known word: the one
        // of least summed distance goes into best.
        int best[kMaxArms] = {};
        auto search = [&](unsigned use) {
            int64_t bestSum = INT64_MAX;
            for (int a = 0; a < armCount; ++a) pick[a] = 0;
            for (;;) {
                if (spell(use, word) >= kMinWordLetters && IsDictionaryWord(id, mode, word) == 1) {
                    int64_t sum = 0;
                    for (int a = 0; a < armCount; ++a)
                        if (((use >> a) & 1) != 0) sum += arms[a].trial.candidates.distances[arms[a].index[pick[a]]];
                    if (sum < bestSum) {
                        bestSum = sum;
                        std::copy(pick, pick + kMaxArms, best);
                    }
                }
                int a = 0;
                for (; a < armCount; ++a) {
                    if (((use >> a) & 1) == 0) continue;
                    if (++pick[a] < arms[a].readings) break;
                    pick[a] = 0;
                }
                if (a == armCount) break;
            }
            return bestSum != INT64_MAX;
        };
        // Every usable arm joined, else one of them alone.
        unsigned chosen = 0;
        if (usable != 0 && search(usable)) chosen = usable;
        for (int a = 0; chosen == 0 && usable != 0 && a < armCount; ++a)
            if (((usable >> a) & 1) != 0 && search(1u << a)) chosen = 1u << a;
        for (int a = 0; a < armCount; ++a) {
            if (((chosen >> a) & 1) == 0) continue;
            PromoteCandidate(arms[a].trial.candidates, arms[a].index[best[a]]);
            ApplyPairMerge(list, records[arms[a].at], records[arms[a].at + 1], arms[a].trial);
            ++merged;
        }
        first = end;
    }
    return merged;
}

// The letters of the word that starts at `first` (records in a word, up to
// the next record that is not), folded as the word list stores them, after
// the `length` letters already in text. Returns the new length; 0 when a
// record is not a letter or the word does not fit. *end receives the record
// after the word.
int AppendWordLetters(InstanceId id, GlyphRecord* first, char* text, int length, int capacity, GlyphRecord** end) {
    GlyphRecord* r = first;
    for (; InWord(id, r); r = r->next) {
        const uint16_t c = GlyphCode(id, *r);
        if ((CharTypeOf(id, nullptr, r->candidates.classes[0]) & kCharLetter) == 0) return 0;
        if (length + 1 >= capacity) return 0;
        text[length++] = static_cast<char>(FoldWordCode(id, static_cast<uint8_t>(c & 0xFF)));
    }
    text[length] = '\0';
    *end = r;
    return length;
}

}  // namespace

bool JoinWordPiecesIntoKnownWords(InstanceId id, GlyphRecord* line, GlyphList& list, int16_t mode) {
    if (line == nullptr) return false;
    // A space read inside a word is no wider than the line's narrow word
    // spaces (its lower quartile): a wider one parts two words. One tight
    // space between two words (an italic pair that leans together) does not
    // hold back the joins of the whole line.
    std::vector<int> widths;
    for (const GlyphRecord* r = line->firstChild; r != nullptr; r = r->next)
        if (r->separator) widths.push_back(Width(*r));
    if (widths.empty()) return false;
    std::nth_element(widths.begin(), widths.begin() + widths.size() / kNarrowSpaceQuantile, widths.end());
    const int narrow = widths[widths.size() / kNarrowSpaceQuantile];
    bool joined = false;
    for (GlyphRecord* a = line->firstChild; a != nullptr;) {
        // a: the first record of a word; s: the word space after it; b: the
        // first record of the next word.
        if (!InWord(id, a) || (a->prev != nullptr && InWord(id, a->prev))) {
            a = a->next;
            continue;
        }
        char first[kMergeWordCapacity], both[kMergeWordCapacity], second[kMergeWordCapacity];
        GlyphRecord* s = nullptr;
        const int n1 = AppendWordLetters(id, a, first, 0, kMergeWordCapacity, &s);
        if (n1 == 0 || s == nullptr || !s->separator || !InWord(id, s->next)) {
            a = a->next;
            continue;
        }
        GlyphRecord* b = s->next;
        if (Width(*s) > narrow) {
            a = b;
            continue;
        }
        GlyphRecord* end = nullptr;
        const int n2 = AppendWordLetters(id, b, second, 0, kMergeWordCapacity, &end);
        const int n = n2 > 0 && n1 + n2 < kMergeWordCapacity ? n1 + n2 : 0;
        if (n > 0) {
            std::memcpy(both, first, static_cast<size_t>(n1));
            std::memcpy(both + n1, second, static_cast<size_t>(n2) + 1);
        }
        // The union must be a word the list knows, and a piece one it does
        // not: of two letters or more, or a single letter that is no word of
        // the language (a one-letter word, a, i, v, stands beside words and
        // is seldom listed).
        auto unknown = [&](const char* w, int len) {
            if (len == 1) return !MayBeOneLetterWord(id, mode, static_cast<uint8_t>(w[0]));
            return len >= 2 && IsDictionaryWord(id, mode, w) != 1;
        };
        if (n >= kMinWordLetters && IsDictionaryWord(id, mode, both) == 1 &&
            (unknown(first, n1) || unknown(second, n2))) {
            RemoveGlyphRecord(list, s);
            joined = true;
        }
        a = b;
    }
    return joined;
}

int RestoreLoneGlyphSpaces(InstanceId id, GlyphRecord* line, GlyphList& list, int16_t mode,
                           const LoneGlyphJoins& joins) {
    if (line == nullptr) return 0;
    int restored = 0;
    for (int k = 0; k < joins.count; ++k) {
        GlyphRecord* glyph = joins.glyph[k];
        GlyphRecord* before = glyph->prev;
        if (before == nullptr || before->separator || glyph->separator) continue;
        // The join stands where the glyph completes a word: the word before
        // is unknown without it and known with it.
        char word[kMergeWordCapacity], rest[kMergeWordCapacity];
        const int length = WordThroughJoin(id, *glyph, nullptr, GlyphCode(id, *glyph), word, kMergeWordCapacity);
        const int restLength = WordThroughJoin(id, *before, glyph, GlyphCode(id, *before), rest, kMergeWordCapacity);
        if (length >= 2 && IsDictionaryWord(id, mode, word) == 1 &&
            (restLength < 2 || IsDictionaryWord(id, mode, rest) != 1))
            continue;
        GlyphRecord* space = InsertGlyphRecord(list, line, before, glyph, joins.box[k], joins.label[k]);
        if (space == nullptr || !MakeWordSpaceRecord(id, *space)) return restored;
        ++restored;
    }
    for (int k = 0; k < joins.heldCount; ++k) {
        GlyphRecord* glyph = joins.held[k];
        GlyphRecord* after = glyph->next;
        if (glyph->separator || after == nullptr || after->separator || glyph->prev == nullptr ||
            !glyph->prev->separator)
            continue;
        // A one-letter word of the language gets its space unless only the
        // word it joins is one the list knows: "o varios" (both known),
        // "a DIRECTOR", "o veľkosti" read "o velkosti" (neither), not "vdomov".
        char both[kMergeWordCapacity], rest[kMergeWordCapacity];
        GlyphRecord* end = nullptr;
        const int length = AppendWordLetters(id, glyph, both, 0, kMergeWordCapacity, &end);
        const int restLength = AppendWordLetters(id, after, rest, 0, kMergeWordCapacity, &end);
        if (restLength < kMinWordLetters || length != restLength + 1) continue;
        if (!MayBeOneLetterWord(id, mode, static_cast<uint8_t>(both[0]))) continue;
        if (IsDictionaryWord(id, mode, rest) != 1 && IsDictionaryWord(id, mode, both) == 1) continue;
        GlyphRecord* space = InsertGlyphRecord(list, line, glyph, after, joins.heldBox[k], joins.heldLabel[k]);
        if (space == nullptr || !MakeWordSpaceRecord(id, *space)) break;
        ++restored;
    }
    return restored;
}

namespace {

// True when the word through an apostrophe, the apostrophe in it, is one
// the list knows ("it's", "won't" in the English list).
bool KnownThroughApostrophe(InstanceId id, const GlyphRecord& apostrophe, int16_t mode) {
    char word[kMergeWordCapacity];
    const int length = WordThroughJoin(id, apostrophe, nullptr, GlyphCode(id, apostrophe), word, kMergeWordCapacity);
    return length >= kMinWordLetters && IsDictionaryWord(id, mode, word) == 1;
}

}  // namespace

bool ReadLetterPiecesInKnownWords(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw,
                                 uint16_t th, uint8_t italic, const ClassMask& mask, int16_t mode) {
    if (line == nullptr || tw == 0 || th == 0) return false;
    const InstanceId id = context.instance;
    bool changed = false;
    for (GlyphRecord* s = line->firstChild; s != nullptr;) {
        GlyphRecord* next = s->next;
        if (s->separator || s->candidates.count == 0 || IsLetterOrDigitClass(id, s->candidates.classes[0])) {
            s = next;
            continue;
        }
        if (OneOf(kSymbolsInsideWords, GlyphCode(id, *s))) {
            // A speck inside a word read as an apostrophe: no taller than a
            // third of the typical height (an apostrophe reaches about half
            // of it), in a word the list knows without it.
            char plain[kMergeWordCapacity];
            if (GlyphCode(id, *s) == '\'' && IsLetterRecord(id, s->prev) && IsLetterRecord(id, next) &&
                kSpeckShare * Height(*s) <= int{th} && kSpeckShare * Width(*s) <= int{th} &&
                !KnownThroughApostrophe(id, *s, mode) &&
                WordThroughJoin(id, *s->prev, s, GlyphCode(id, *s->prev), plain, kMergeWordCapacity) >=
                    kMinWordLetters &&
                IsDictionaryWord(id, mode, plain) == 1) {
                RemoveGlyphRecord(list, s);
                changed = true;
            }
            s = next;
            continue;
        }
        const bool inside = IsLetterRecord(id, s->prev) && IsLetterRecord(id, next);
        // At a word's edge only a symbol that never stands beside a word, or
        // a bracket on the wrong side of one.
        const uint16_t code = GlyphCode(id, *s);
        const bool atEnd = IsLetterRecord(id, s->prev) && (next == nullptr || next->separator);
        const bool atStart = IsLetterRecord(id, next) && (s->prev == nullptr || s->prev->separator);
        // A closing bracket starts no word, an opening one ends none.
        const bool misplacedBracket = (atStart && (code == ')' || code == ']' || code == '}')) ||
                                      (atEnd && (code == '(' || code == '[' || code == '{'));
        const bool edge = !inside && ((IsOddSymbol(code) && (atEnd || atStart)) || misplacedBracket);
        if (!inside && !edge) {
            s = next;
            continue;
        }
        // A letter among its candidates that makes the word one the list knows.
        char word[kMergeWordCapacity];
        bool read = false;
        const int count = std::min<int>(s->candidates.count, kMaxCandidates);
        for (int i = 0; i < count && !read; ++i) {
            const uint16_t cls = s->candidates.classes[i];
            if ((CharTypeOf(id, nullptr, cls) & kCharLetter) == 0) continue;
            const int length = WordThroughJoin(id, *s, nullptr, CodeOf(id, cls), word, kMergeWordCapacity);
            if (length >= kMinWordLetters && IsDictionaryWord(id, mode, word) == 1) {
                PromoteCandidate(s->candidates, i);
                read = true;
            }
        }
        if (!read && inside && OneOf(kStrayMarks, code) && 3 * Height(*s) <= int{th} && Width(*s) <= int{tw}) {
            // A small mark the word is known without.
            const int length = WordThroughJoin(id, *s->prev, s, GlyphCode(id, *s->prev), word, kMergeWordCapacity);
            if (length >= kMinWordLetters && IsDictionaryWord(id, mode, word) == 1) {
                RemoveGlyphRecord(list, s);
                read = true;
            }
        }
        changed = changed || read;
        s = next;
    }
    // Symbols left: pieces of a letter, joined with the piece beside them.
    changed = MergeSymbolsIntoLetters(context, line, list, tw, th, italic, mask, mode) > 0 || changed;
    // Letters left in pieces: an r's stem and arm, two bars, or ь and a bar.
    changed = JoinBrokenArms(context, line, list, tw, th, italic, mask, mode) > 0 || changed;
    return MergeLetterPiecesIntoLetters(context, line, list, tw, th, italic, mask, mode) > 0 || changed;
}

}  // namespace lexiscope::alphabetic
