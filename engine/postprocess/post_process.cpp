// Line post-processing: the repairs a recognised line gets before its
// results are written (read line -> [repair] -> result buffer), the letter-pair
// merge after a CJK reading, and the phrase-dictionary mapping the dispatch
// uses. The CJK phrase selection is still a placeholder.
//
//   PostProcessLine                      the driver, by language
//   PromoteCandidateCode,
//   PromoteCandidateIfClassAllowed       candidate-list operations
//   RepairDotRuns, SplitCharIntoInkRuns,
//   RepairStrokeCharacters,
//   RepairCommasByPosition               punctuation of CJK lines
//   MergeTouchingLetterPairs             "vv" -> w, "rn" -> m on touching boxes
//   SelectCjkPhrase                      placeholder
//   LoadPhraseDictionary, UnloadPhraseDictionary
//
// Notes:
//  1. CJK lines (languages 1-4) not read by an alphabetic path and not
//     vertical get, in order: the dot and stroke repairs when the reading was
//     quarter-turned, the case and look-alike rules, and the raised-comma
//     pass (right to left for readings turned by 2 or 3 quarters).
//  2. French, German, Italian and Spanish lines get the Latin look-alike pass;
//     the word splits around their short function words are not built yet.
//  3. The stroke repair cuts a character into its runs of inked columns on
//     the page image itself (no copy of the character is made).
#include "engine/postprocess/post_process.h"
#include "engine/postprocess/word_splits.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/base/engine_state.h"
#include "engine/base/file_map.h"
#include "engine/postprocess/char_predicates.h"
#include "engine/postprocess/ink_profile.h"
#include "engine/postprocess/line_repair.h"

namespace lexiscope::postprocess {
namespace {

// One mapped phrase file. A null base means that nothing is loaded; size is kept because unmapping
// needs it, and language tells whether a new request is already met.
struct PhraseDictionary {
    const void* base = nullptr;
    int32_t size = 0;
    int language = 0;
};
// The single slot shared by the load, unload and query functions below, so at most one language's
// dictionary is held at a time.
PhraseDictionary gPhrases;

// Phrase file of a CJK language; null for the others.
const char* PhraseFileFor(int language) {
    switch (language) {
        case 1: return "phbig30.dat";
        case 2: return "phgbk30.dat";
        case 3: return "phjis30.dat";
        case 4: return "phksc30.dat";
        default: return nullptr;
    }
}

}  // namespace

using layout::LayoutNode;
using layout::LayoutTree;
using base::Rect16;

namespace {

// Each node keeps its candidates in one array as three parallel parts: candidate k has its code at
// kCodes + k, its aux value at kAux + k and its score at kScores + k. Code that moves a candidate
// must decide for each part whether it moves too.
constexpr int kCodes = layout::kCandCodeSlot;
constexpr int kAux = layout::kCandAuxSlot;
constexpr int kScores = layout::kCandScoreSlot;
constexpr int kMaxCands = layout::kMaxCandidates;
// Every class admitted by PromoteCandidateIfClassAllowed.
constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
// Direction word values above this mean a vertical line.
constexpr uint32_t kVerticalDirectionAbove = 0xFFFF;
// Regrouped stroke pieces: at most this many, together no wider than
// 11 / 10 of the reference height.
constexpr int kMaxGroupPieces = 3;
// Kept as tenths so that the test stays in integers: with a reference height of 20, a group may be
// up to 22 columns wide.
constexpr int kGroupLimitTimesTen = 11;
// Candidates of a letter pair that the touching-pair merge looks at.
constexpr int kPairCandidates = 5;

// Null gives 0, which lets callers test the code of a neighbour that may not exist. Stroke pieces
// also carry code 0, so a loop looking for pieces must check for null itself.
uint16_t Code(const LayoutNode* n) { return n == nullptr ? 0 : n->cand[kCodes]; }
int Width(const LayoutNode* n) { return n->box.right - n->box.left + 1; }
int Height(const LayoutNode* n) { return n->box.top - n->box.bottom + 1; }
// The clamp keeps loops over the candidates inside the code part even if the stored count is
// larger.
int Count(const LayoutNode* n) { return std::min<int>(n->candCount, kMaxCands); }

// Boxes are y-up, so the union takes the larger top and the smaller bottom. The initialiser order
// is left, top, right, bottom.
base::Rect16 Union(const base::Rect16& a, const base::Rect16& b) {
    return base::Rect16{std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
}

// True when one of the first kPairCandidates candidates (at most count) is code.
bool AmongFirstFive(const LayoutNode* n, uint16_t code) {
    const int k = std::min(Count(n), kPairCandidates);
    for (int i = 0; i < k; ++i)
        if (n->cand[kCodes + i] == code) return true;
    return false;
}

bool IsQuarterTurned(int orderCode) { return orderCode == 1 || orderCode == 3; }

// first absorbs second (box union), takes code with score 0; second is freed.
void MergeInto(LayoutTree* tree, LayoutNode* first, LayoutNode* second, uint16_t code) {
    // The second node is gone after this call, so a caller that walks the list must fetch the node
    // after it beforehand. The first node's other candidates and its count stay as they were.
    first->box = Union(first->box, second->box);
    first->cand[kCodes] = code;
    first->cand[kScores] = 0;
    layout::LayoutTreeFreeChar(tree, second);
}

bool IsCommaForm(int language, uint16_t code) { return code == ',' || code == CjkCodesOf(language).fullComma; }

}  // namespace

// The tables are static, so the returned reference stays valid for the whole run. Values are
// written with the lead byte low, and the first three numerals repeat one, two and three.
const CjkCodes& CjkCodesOf(int language) {
    static constexpr CjkCodes kBig5{0x43A1, 0xB3A1, 0x41A1, 0x42A1, 0xA6A1, 0x40A4, 0x47A4, 0x54A4,
                                    {0x40A4, 0x47A4, 0x54A4, 0x7CA5, 0xADA4, 0xBBA4, 0x43A4, 0x4BA4, 0x45A4,
                                     0x51A4, 0xB3A1}};
    static constexpr CjkCodes kGb2312{0xA3A1, 0xF0A1, 0xACA3, 0xA2A1, 0xA7A3, 0xBBD2, 0xFEB6, 0xFDC8,
                                      {0xBBD2, 0xFEB6, 0xFDC8, 0xC4CB, 0xE5CE, 0xF9C1, 0xDFC6, 0xCBB0, 0xC5BE,
                                       0xAECA, 0xF0A1}};
    static constexpr CjkCodes kShiftJis{0x4281, 0x5A81, 0x4381, 0x4181, 0x6681, 0xEA88, 0xF193, 0x4F8E,
                                        {0xEA88, 0xF193, 0x4F8E, 0x6C8E, 0xDC8C, 0x5A98, 0xB58E, 0xAA94, 0xE38B,
                                         0x5C8F, 0x5A81}};
    static constexpr CjkCodes kKsc5601{0xA3A1, 0xDBA1, 0xACA3, 0xA2A1, 0xA7A3, 0xE9EC, 0xA3EC, 0xB2DF,
                                       {0xE9EC, 0xA3EC, 0xB2DF, 0xCCDE, 0xE9E7, 0xBFD7, 0xD2F6, 0xA2F8, 0xFACE,
                                        0xA8E4, 0xDBA1}};
    switch (language) {
        case base::kLanguageTraditionalChinese: return kBig5;
        case base::kLanguageSimplifiedChinese: return kGb2312;
        case base::kLanguageJapanese: return kShiftJis;
        default: return kKsc5601;
    }
}

void PromoteCandidateCode(LayoutNode* ch, uint16_t code, int position) {
    if (ch == nullptr || position < 0 || position >= kMaxCands) return;
    const int count = Count(ch);
    for (int k = 0; k < count; ++k) {
        if (ch->cand[kCodes + k] != code) continue;
        // This is a swap and not a rotation: promoting C to position 0 in A B C gives C B A. Only
        // the codes trade places.
        std::swap(ch->cand[kCodes + k], ch->cand[kCodes + position]);
        return;
    }
    // Running from the end downwards copies each code before it is overwritten. Inserting X at
    // position 0 of A B C gives X A B C, and in a full list the last code drops out.
    for (int k = kMaxCands - 1; k > position; --k) ch->cand[kCodes + k] = ch->cand[kCodes + k - 1];
    ch->cand[kCodes + position] = code;
    // Taking the larger of count and position makes the new count reach the inserted slot:
    // position 0 in an empty list gives 1, position 4 in a list of two gives 5.
    const auto grown = static_cast<uint16_t>(std::min(std::max(count, position) + 1, kMaxCands));
    ch->candCount = grown;
    ch->extra = grown;
}

void PromoteCandidateIfClassAllowed(int language, LayoutNode* ch, uint32_t allowedClasses, uint16_t code) {
    if (ch == nullptr || code == 0) return;
    const CharClassFlags cls = CharClassForLanguageCode(code, language);
    // A code without any class is admitted whatever the mask; only a known class that shares no
    // bit with the mask is refused.
    if (cls != 0 && (cls & allowedClasses) == 0) return;
    const int count = Count(ch);
    int found = -1;
    for (int k = 0; k < count; ++k)
        if (ch->cand[kCodes + k] == code) {
            found = k;
            break;
        }
    if (found == 0) return;
    uint16_t aux = 0, score = 0;
    // A full list shifts into its last slot and so loses its last candidate; a shorter list grows
    // by one.
    int last = std::min(count, kMaxCands - 1);  // the slot the shift fills last
    if (found > 0) {
        aux = ch->cand[kAux + found];
        score = ch->cand[kScores + found];
        // For a code already listed, only the candidates ahead of it move, so C promoted in A B C
        // D gives C A B D. The order of the others is kept, unlike the swap in
        // PromoteCandidateCode.
        last = found;
    } else {
        ch->candCount = static_cast<uint16_t>(std::min(count + 1, kMaxCands));
    }
    // Aux value and score travel with their code here, so all three parts shift together, from the
    // highest slot down.
    for (int k = last; k > 0; --k) {
        ch->cand[kCodes + k] = ch->cand[kCodes + k - 1];
        ch->cand[kAux + k] = ch->cand[kAux + k - 1];
        ch->cand[kScores + k] = ch->cand[kScores + k - 1];
    }
    ch->cand[kCodes] = code;
    ch->cand[kAux] = aux;
    ch->cand[kScores] = score;
}

void RepairDotRuns(LayoutTree* tree, LayoutNode* line) {
    if (tree == nullptr || line == nullptr) return;
    // The loop header does not advance, because the body may free the nodes ahead; each branch
    // sets n to a node that is still in the list.
    for (LayoutNode* n = line->firstChild; n != nullptr;) {
        if (Code(n) != '.') {
            n = n->next;
            continue;
        }
        // The whole run is measured before anything changes, so three or more dots can be told
        // from two and are left alone.
        int run = 1;
        LayoutNode* after = n->next;
        while (after != nullptr && Code(after) == '.') {
            ++run;
            after = after->next;
        }
        if (run == 2) {
            // Two dots: ':' (before another character, or at the line's end).
            MergeInto(tree, n, n->next, ':');
            // The node after the pair is known not to be a dot, so the walk can resume behind it.
            n = after == nullptr ? nullptr : after->next;
        } else if (run == 1 && after != nullptr && (Code(after) == '\'' || Code(after) == ',')) {
            // Fetched before the merge, which frees the node that holds this link.
            LayoutNode* following = after->next;
            MergeInto(tree, n, after, ';');
            n = following;
        } else {
            n = after;
        }
    }
}

int SplitCharIntoInkRuns(const base::BITMAPPTR& image, LayoutTree* tree, LayoutNode* ch) {
    if (tree == nullptr || ch == nullptr || image.header == nullptr || image.bits == nullptr) return 0;
    const base::Rect16 box = ch->box;
    const int width = image.header->width, height = image.header->height;
    // Past this test the box is ordered and lies wholly inside the image, so columns is at least 1
    // and the 16-bit piece edges cannot overflow.
    if (image.header->bitsPerPixel != 1 || box.right < box.left || box.top < box.bottom || box.left < 0 ||
        box.bottom < 0 || box.right >= width || box.top >= height)
        return 0;
    const int columns = box.right - box.left + 1;
    std::unique_ptr<uint16_t[]> profile(new (std::nothrow) uint16_t[static_cast<size_t>(columns)]());
    if (profile == nullptr) return 0;
    // The profile has one count per box column, so index 0 stands for box.left.
    ComputeInkProfile(width, height, image.bits, ProfileCorner(box.left, box.bottom),
                      ProfileCorner(box.right, box.top), profile.get(), kColumnProfile);
    int pieces = 0;
    for (int x = 0; x < columns;) {
        if (profile[static_cast<size_t>(x)] == 0) {
            ++x;
            continue;
        }
        const int first = x;
        while (x < columns && profile[static_cast<size_t>(x)] != 0) ++x;
        const int last = x - 1;
        // x is already behind the run, so skipping it still makes progress. Runs 4, 1 and 3
        // columns wide yield two pieces.
        if (last == first) continue;  // one column: a speck
        base::Rect16 run{static_cast<int16_t>(box.left + first), box.top, static_cast<int16_t>(box.left + last),
                   box.bottom};
        // Each column of the run holds ink, so in effect only the top and bottom edges move.
        TrimRectToInk(image, &run);
        // Each piece goes directly before the character, after the pieces already inserted, so the
        // pieces stand in left-to-right order. The character itself stays, and the caller decides
        // which of the two to keep.
        LayoutNode* piece = layout::LayoutTreeAddChar(tree, ch->parent, ch->prev, ch, run, 0);
        if (piece == nullptr) continue;
        piece->candCount = 0;
        piece->extra = 0;
        // Code 0 is the mark by which RepairStrokeCharacters finds the pieces again when it
        // regroups them.
        piece->cand[kCodes] = 0;
        piece->cand[kScores] = 0;
        ++pieces;
    }
    // The extra 1 separates a box that was cut but gave no pieces (1) from one that could not be
    // cut at all (0).
    return pieces + 1;
}

void RepairStrokeCharacters(const base::BITMAPPTR& image, const base::RecogOptions& options, LayoutTree* tree,
                            LayoutNode* line) {
    if (tree == nullptr || line == nullptr || line->firstChild == nullptr) return;
    const int lineHeight = line->box.top - line->box.bottom + 1;
    const int lineWidth = line->box.right - line->box.left + 1;

    // Reference height: the mean height of the characters (the last aside)
    // at least half as high as the line.
    int64_t sum = 0;
    int counted = 0;
    for (const LayoutNode* ch = line->firstChild; ch != nullptr && ch->next != nullptr; ch = ch->next) {
        // Spaces and low marks would pull the reference down. With line height 32 and heights 30,
        // 28 and 5 before the last character, the 5 is left out and the reference is 29.
        if (Code(ch) == ' ' || ch->box.top - ch->box.bottom < lineHeight / 2) continue;
        sum += Height(ch);
        ++counted;
    }
    const bool single = line->firstChild->next == nullptr;
    // Without a usable character, or with just one in the line, the line height stands in for the
    // mean and the division by zero is avoided.
    const int reference = counted == 0 || single ? lineHeight : static_cast<int>(sum / counted);

    // Cut the stroke-like characters into their ink runs.
    const int language = options.language;
    const CjkCodes& codes = CjkCodesOf(language >= base::kLanguageTraditionalChinese && language <= base::kLanguageJapanese ? language : base::kLanguageKorean);
    for (LayoutNode* ch = line->firstChild; ch != nullptr;) {
        // Saved first because the character may be freed below. New pieces are inserted before the
        // character, so this loop does not meet them.
        LayoutNode* next = ch->next;
        const uint16_t c = Code(ch);
        const int spanX = ch->box.right - ch->box.left, spanY = ch->box.top - ch->box.bottom;
        // A dash 3 columns apart edge to edge needs a vertical span of 8 or more, and any other
        // character one of 16. The direction exemption applies to the last test only, so strokes
        // and dashes from an alphabetic reading are still cut.
        const bool cut = (c == '-' && spanY >= 2 * spanX + 2) || c == codes.one || c == codes.two ||
                         c == codes.three || (spanY >= 4 * spanX + 4 && ch->direction != kDirectionFromAlphabetic);
        if (cut) {
            const int n = SplitCharIntoInkRuns(image, tree, ch);
            // n is the number of pieces plus 1, so two needs n of at least 3 and three needs at
            // least 4. With fewer, the n - 1 pieces directly before the character are removed
            // again and the character keeps its reading.
            if ((c == codes.two && n < 3) || (c == codes.three && n <= 3)) {
                for (int k = 1; k < n; ++k) layout::LayoutTreeFreeChar(tree, ch->prev);  // too few strokes
            } else {
                layout::LayoutTreeFreeChar(tree, ch);
            }
        }
        ch = next;
    }

    // Regroup the pieces (code 0) into strokes and dots.
    for (LayoutNode* head = line->firstChild; head != nullptr; head = head->next) {
        if (Code(head) != 0) continue;
        int pieces = 1;
        // The null check must stand beside the code test, since Code returns 0 for a null node
        // too.
        while (pieces < kMaxGroupPieces && head->next != nullptr && Code(head->next) == 0) {
            LayoutNode* piece = head->next;
            // Measured from the group's left edge to the new piece's right edge, so that strokes
            // of the following character do not join this one.
            if (10 * (piece->box.right - head->box.left + 1) > kGroupLimitTimesTen * reference) break;
            head->box = Union(head->box, piece->box);
            layout::LayoutTreeFreeChar(tree, piece);
            ++pieces;
        }
        head->candCount = 1;
        head->cand[kScores] = 1;
        const int centreFromLeft = (head->box.left + head->box.right) / 2 - line->box.left;
        const bool awayFromStart = 4 * centreFromLeft >= lineWidth;
        if (pieces == 3) {
            PromoteCandidateCode(head, codes.three, 0);
        } else if (pieces == 2) {
            head->cand[kCodes] = awayFromStart || 3 * Height(head) >= lineHeight ? codes.two : ':';
        } else if (Width(head) > 3 * Height(head)) {
            head->cand[kCodes] = codes.one;
        } else {
            // A lone piece becomes '.' only near the start and below a quarter of the reference:
            // with reference 40, a height of 9 gives '.' and a height of 10 gives one.
            head->cand[kCodes] = awayFromStart || Height(head) >= reference / 4 ? codes.one : '.';
        }
    }
}

void RepairCommasByPosition(int language, LayoutNode* line) {
    if (line == nullptr) return;
    const uint16_t apostrophe = CjkCodesOf(language).apostrophe;
    for (LayoutNode* ch = line->firstChild; ch != nullptr; ch = ch->next) {
        const uint16_t c = Code(ch);
        const LayoutNode* p = ch->prev;
        // The previous node is taken from the list order, so the caller must have sorted the line
        // for the reading direction. The first character has nothing to be compared with and is
        // passed over.
        if (p == nullptr || !IsCommaForm(language, c)) continue;
        // With the previous character at rows 10..29 the middle is row 20, so a comma whose bottom
        // is at 20 or higher counts as raised. The plain comma takes the plain apostrophe, the
        // full-width one that of the code page.
        if (ch->box.bottom >= p->box.bottom + Height(p) / 2)
            PromoteCandidateIfClassAllowed(language, ch, kAllClasses, c == ',' ? '\'' : apostrophe);
    }
    const int lineHeight = line->box.top - line->box.bottom + 1;
    for (LayoutNode* ch = line->firstChild; ch != nullptr; ch = ch->next) {
        // An 'l' at the end of the line is not touched, because Code gives 0 for the absent next
        // node and not a space.
        if (Code(ch) != 'l' || 2 * Height(ch) >= lineHeight || Code(ch->next) != ' ') continue;
        for (int k = 1; k < Count(ch); ++k) {
            if (ch->cand[kCodes + k] != ',') continue;
            // The code and its aux value trade places while the scores stay with their slots. The
            // former 'l' remains as a later candidate.
            std::swap(ch->cand[kCodes + k], ch->cand[kCodes]);
            std::swap(ch->cand[kAux + k], ch->cand[kAux]);
            break;
        }
    }
}

// Sorts the line before each group of repairs, since these judge characters by their list
// neighbours. Every path returns 0, so the result says nothing about whether a repair was made.
int PostProcessLine(base::BITMAPPTR& image, const base::RecogOptions& options, LayoutTree* tree, LayoutNode* line) {
    if (tree == nullptr || line == nullptr) return 0;
    const int language = options.language;
    const int order = options.orientation;
    // A line of a CJK language that an alphabetic path has read fails this test and matches none
    // of the languages below either, so it is left unchanged.
    if (line->mark != kMarkReadAlphabetic && base::IsCjkLanguage(language)) {
        if (line->direction > kVerticalDirectionAbove) return 0;
        layout::LayoutTreeSortChildren(line, 1);
        if (IsQuarterTurned(order)) {
            // Dots are joined before strokes are regrouped, so the '.' and ':' that the stroke
            // repair writes are not merged again.
            RepairDotRuns(tree, line);
            RepairStrokeCharacters(image, options, tree, line);
        }
        // The stroke repair inserts, merges and frees nodes, so the order is set again before
        // neighbours are compared.
        layout::LayoutTreeSortChildren(line, 1);
        RepairCaseAndLookalikes(language, line, order, options.classFlags);
        if (order == 0 || order == 1) {
            layout::LayoutTreeSortChildren(line, 1);
            RepairCommasByPosition(language, line);
        } else {
            // The reversed order makes prev the character on the right, which comes earlier in
            // these readings. The second sort restores the order in which the line is left on the
            // other branch.
            layout::LayoutTreeSortChildren(line, 0);
            RepairCommasByPosition(language, line);
            layout::LayoutTreeSortChildren(line, 1);
        }
        return 0;
    }
    if (language == kLanguageFrench || language == kLanguageGerman || language == kLanguageItalian ||
        language == kLanguageSpanish) {
        SplitEuropeanWords(tree, line, language);
        if (language == kLanguageFrench) SplitAroundFrenchAGrave(tree, line);
        RepairLatinLookalikes(line);
    }
    return 0;
}

int MergeTouchingLetterPairs(LayoutTree* tree, LayoutNode* line, int orderCode, int direction) {
    if (tree == nullptr || line == nullptr || orderCode != 0 || direction != 0) return 0;
    for (LayoutNode* ch = line->firstChild; ch != nullptr; ch = ch->next) {
        LayoutNode* p = ch->prev;
        // Touching means that the two boxes share exactly one edge column; boxes that overlap
        // further or leave a gap are not merged.
        if (p == nullptr || p->box.right != ch->box.left || ch->candCount == 0) continue;
        uint16_t joined = 0;
        if (AmongFirstFive(ch, 'v') && AmongFirstFive(p, 'v')) joined = 'w';
        else if (AmongFirstFive(ch, 'n') && AmongFirstFive(p, 'r')) joined = 'm';
        if (joined == 0) continue;
        // The later node absorbs the earlier one, so the loop can go on from ch and the freed node
        // lies behind it.
        ch->box = Union(p->box, ch->box);
        ch->cand[kCodes] = joined;
        // Cutting the list to one candidate hides the old letters from the next comparison: in
        // "vvv" the first two become w, and the third v finds no v in it.
        ch->candCount = 1;
        layout::LayoutTreeFreeChar(tree, p);
    }
    return 0;
}

int SelectCjkPhrase(base::BITMAPPTR&, layout::LayoutTree*, layout::LayoutNode*, base::ModeMask, int, int, int, int,
                    uint16_t* buffer, int32_t capacity, base::FirstWordRect*) {
    if (buffer != nullptr && capacity > 0) buffer[0] = base::kPhraseBufferEnd;
    return 0;
}

int LoadPhraseDictionary(int language) {
    const char* file = PhraseFileFor(language);
    // A language without a phrase file counts as success, and a dictionary loaded earlier stays in
    // place.
    if (file == nullptr) return 1;
    if (gPhrases.base != nullptr && gPhrases.language == language) return 1;
    // The old dictionary is released before the new one is opened, so a failure below leaves none
    // loaded.
    UnloadPhraseDictionary();
    // The extra 32 bytes hold the file name, which is 11 characters for each of the four files,
    // and its terminator.
    char path[base::kEngineDataDirectorySize + 32];
    if (!base::DataFilePath(file, path, sizeof path)) return 0;
    int32_t size = 0;
    const void* base = base::MapFileReadOnly(path, "PHRASE", nullptr, &size);
    if (base == nullptr) return 0;
    // Recorded only once the mapping exists, so a non-null base always comes with its own size and
    // language.
    gPhrases = PhraseDictionary{base, size, language};
    return 1;
}

int UnloadPhraseDictionary() {
    if (gPhrases.base != nullptr) base::UnmapFile(gPhrases.base, nullptr, gPhrases.size);
    // Clearing the slot keeps a second call from unmapping the same file again; with nothing
    // loaded the call does no harm and still returns 1.
    gPhrases = PhraseDictionary{};
    return 1;
}

// Looks at the mapping alone and not at its language, so it can be true for a dictionary of
// another language than the one last asked for.
bool PhraseDictionaryLoaded() { return gPhrases.base != nullptr; }

}  // namespace lexiscope::postprocess
