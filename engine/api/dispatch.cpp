// Recognition dispatch: the reading of one text line (copy -> recognise ->
// post-process -> LineRecords) that every recognition road goes through.
#include "engine/api/dispatch.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/alphabetic/engine.h"
#include "engine/api/char_classes.h"
#include "engine/api/resources.h"
#include "engine/base/code_tables.h"
#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/base/engine_state.h"
#include "engine/base/languages.h"
#include "engine/base/malloc_block.h"
#include "engine/layout/rect_geometry.h"
#include "engine/postprocess/post_process.h"

namespace lexiscope::api {
namespace {

using alphabetic::InstanceId;
using layout::LayoutNode;
using layout::LayoutTree;
using base::Rect16;

// Replaces the caller's class flags when the language is kLanguageLettersDigitsAlt, so the class
// bits of the mode do not reach the engine for that language.
constexpr uint16_t kLettersDigitsAltClasses = 20;
// Candidate and score of a character whose code is a control code.
constexpr uint16_t kUnreadableCode = 127;
// Lies above the score limit of 59 in LineLetterHeights, so a character that keeps this score
// takes no part in the height measurement.
constexpr uint16_t kUnreadableScore = 255;


// Orientation of the alphabetic reading: 3 for a vertical line; for a
// horizontal one 0 (codes 0, 1) or 2 (codes 2, 3); else the code itself.
int ReadingOrientation(const LayoutNode* line, int code) {
    const uint16_t half = layout::DirectionHalf(line->direction);
    if (half == layout::kDirectionVertical) return 3;
    if (half == layout::kDirectionHorizontal) return code <= 1 ? 0 : 2;
    // A line whose direction half is neither vertical nor horizontal keeps the raw code. This is
    // the one path that can yield orientation 1.
    return code;
}

// A record without a header counts as size 0 instead of being dereferenced.
// RecognizeAlphabeticLine refuses such an image before these sizes are used for cutting.
int32_t ImageWidth(const base::BITMAPPTR& image) { return image.header ? image.header->width : 0; }
int32_t ImageHeight(const base::BITMAPPTR& image) { return image.header ? image.header->height : 0; }

// The CJK line recognisers are not built yet: no line is read by them unless
// a test installs a stand-in.
CjkLineReader gCjkReaderForTests = nullptr;
// A result of 0 makes RecognizeCjkLine fail for a CJK language, and RecognizeMixedCjkLine then
// depends on the alphabetic reading alone.
int ReadWithCjkRecogniser(LayoutTree* tree, LayoutNode* line, const base::RecogOptions& options, int language,
                          base::BITMAPPTR image) {
    return gCjkReaderForTests != nullptr ? gCjkReaderForTests(tree, line, options, language, image) : 0;
}

uint16_t FirstCode(const LayoutNode* n) { return n->cand[layout::kCandCodeSlot]; }

// Gives a character one candidate with the code, and the box, flag, value
// and first score of another character.
void BecomeCharacter(LayoutNode* ch, uint16_t code, const LayoutNode* like) {
    ch->cand[layout::kCandCodeSlot] = code;
    ch->cand[layout::kCandScoreSlot] = like->cand[layout::kCandScoreSlot];
    // Puts further candidates of the earlier reading out of use, because WriteLineRecords copies
    // no more than candCount of them.
    ch->candCount = 1;
    ch->box = like->box;
    ch->flag = like->flag;
    ch->extra = like->extra;
}

// Bracket repair of a horizontal CJK reading: where the alphabetic reading
// has "(" + a capital A-E or small c + a following character, the CJK
// characters of that span are replaced by the alphabetic ones (a CJK "(" "o"
// read as "(" "c" becomes "(" "C" ")").
void RepairBracketedLetters(LayoutTree* tree, LayoutNode* cjkLine, const LayoutNode* alphaLine) {
    for (const LayoutNode* k = alphaLine->firstChild; k != nullptr; k = k->next) {
        const LayoutNode* open = k->prev;
        const LayoutNode* n = k->next;
        const uint16_t code = FirstCode(k);
        if (open == nullptr || FirstCode(open) != '(') continue;
        if (!((code >= 'A' && code <= 'E') || code == 'c')) continue;
        // The span below ends at the right edge of n, so without a following character there is
        // nothing to measure against.
        if (n == nullptr || FirstCode(n) == 0) continue;
        auto inSpan = [&](const LayoutNode* m) {
            // Only horizontal extents count, and the character must lie wholly inside. With the
            // bracket starting at 10 and n ending at 60, a character at 12 to 58 belongs to the
            // span and one at 55 to 63 does not.
            return m->box.left >= open->box.left && m->box.right <= n->box.right;
        };
        LayoutNode* remembered = nullptr;
        // Looks for the anchor that will become the opening bracket. The two successors are
        // demanded because both are dereferenced just below; they need not lie in the span
        // themselves.
        for (LayoutNode* m = cjkLine->firstChild; m != nullptr; m = m->next)
            if (inSpan(m) && m->next != nullptr && m->next->next != nullptr) {
                remembered = m;
                break;
            }
        bool note = false;
        if (remembered != nullptr) {
            const uint16_t follower = FirstCode(remembered->next);
            if (FirstCode(remembered) == '(' && (follower == 'o' || follower == 'O')) note = true;
            else if (FirstCode(remembered->next->next) == ')') continue;  // this span is left alone
        }
        const bool closes = FirstCode(n) == ')';
        for (LayoutNode* m = cjkLine->firstChild; m != nullptr;) {
            // Taken before the character may be freed, since m->next cannot be read afterwards.
            LayoutNode* following = m->next;
            if (m != remembered && inSpan(m) && ((note && m->box.right <= k->box.right) || closes))
                layout::LayoutTreeFreeChar(tree, m);
            m = following;
        }
        if (remembered == nullptr || !(note || closes)) continue;
        BecomeCharacter(remembered, '(', open);
        // remembered->next is read only now, after the removals, so it names a node still in the
        // line. The letter goes directly behind the anchor, and the closing bracket later goes
        // directly behind the letter.
        LayoutNode* letter = layout::LayoutTreeAddChar(tree, cjkLine, remembered, remembered->next, k->box, k->boxValue);
        if (letter == nullptr) continue;
        // With note set the letter becomes a capital C whatever code the alphabetic reading gave
        // it; otherwise that code is kept.
        BecomeCharacter(letter, note ? 'C' : code, k);
        base::Rect16 closeBox = n->box;
        if (note) {
            // The alphabetic letter covers both the letter and its closing bracket here, so its
            // box is split in two. A box from 20 to 31 has its middle at 25: the letter keeps 20
            // to 25 and the bracket gets 26 to 31.
            const int16_t middle = static_cast<int16_t>((k->box.left + k->box.right) / 2);
            closeBox = k->box;
            closeBox.left = static_cast<int16_t>(middle + 1);
            letter->box.right = middle;
        }
        LayoutNode* close = layout::LayoutTreeAddChar(tree, cjkLine, letter, letter->next, closeBox, n->boxValue);
        if (close == nullptr) continue;
        BecomeCharacter(close, ')', n);
        // BecomeCharacter has just copied the box of n, so the computed box must be set again, or
        // the split would be lost.
        close->box = closeBox;
    }
}

// The end mark is count 0 together with four edges of -1. A character node with candCount 0 also
// gives count 0 in WriteLineRecords, so the count by itself does not prove the end.
void WriteEndRecord(LineRecord& r) {
    r = LineRecord{};
    r.left = r.top = r.right = r.bottom = -1;
    r.count = 0;
}

// Script flag of CodePageToUnicode for the output of language 1 and 2.
int OutputScriptFlag(const base::RecogOptions& options) {
    // A bit common to both fields selects the language's own script and no common bit selects the
    // opposite one. Traditional Chinese without a common bit is therefore converted with the
    // Simplified flag.
    const bool shared = (options.scriptFlag & options.classFlags) != 0;
    if (options.language == base::kLanguageTraditionalChinese) return shared ? base::kScriptFlagTraditional : base::kScriptFlagSimplified;
    if (options.language == base::kLanguageSimplifiedChinese) return shared ? base::kScriptFlagSimplified : base::kScriptFlagTraditional;
    return 0;
}

// Sorts a line's characters into output order (right to left when asked).
void SortForOutput(LayoutNode* line, const base::RecogOptions& options) {
    const bool vertical = layout::IsVertical(*line);
    const int code = options.orientation;
    // The codes that reverse the order differ by direction: 1 and 2 for a vertical line, 2 and 3
    // otherwise. In the remaining cases nothing is sorted, so the order left by the earlier steps
    // goes out unchanged.
    const bool descending = vertical ? (code == 1 || code == 2) : (code == 2 || code == 3);
    if (descending) layout::LayoutTreeSortChildren(line, 0);
}

}  // namespace


void ResetDispatchStateForTests() {
    ResetLanguageResourcesForTests();
    gCjkReaderForTests = nullptr;
}

// The index runs on through all blocks: with 3 lines in the first block, index 3 is the first line
// of the second. CopyLineToNewBlock puts its block in front of the others, so an index holds only
// while no such copy is in the tree.
LayoutNode* FindLineByIndex(const LayoutTree* tree, int index) {
    if (tree == nullptr || index < 0) return nullptr;
    int i = 0;
    for (LayoutNode* block = tree->firstBlock; block != nullptr; block = block->next)
        for (LayoutNode* line = block->firstChild; line != nullptr; line = line->next)
            if (i++ == index) return line;
    return nullptr;
}

// Recognition frees and rewrites a line's characters, so the readers work on this copy and the
// page's own line stays as it was. The caller owns the temporary block and must free it through
// the copy's parent; on failure nothing is left in the tree.
LayoutNode* CopyLineToNewBlock(LayoutTree* tree, LayoutNode* line) {
    if (tree == nullptr || line == nullptr) return nullptr;
    LayoutNode* block = layout::LayoutTreeAddBlock(tree, nullptr, tree->firstBlock, line->box, 0);
    if (block == nullptr) return nullptr;
    block->lineType = line->parent != nullptr ? line->parent->lineType : line->lineType;
    LayoutNode* copy = layout::LayoutTreeAddLine(tree, block, nullptr, nullptr, line->box, 0);
    if (copy == nullptr || layout::LayoutTreeCopyLine(tree, copy, line) == 0) {
        layout::LayoutTreeFreeBlock(tree, block);
        return nullptr;
    }
    return copy;
}

int RecognizeCjkLine(LayoutTree* tree, const base::RecogOptions& options, LayoutNode* line, int language,
                     base::BITMAPPTR image) {
    if (tree == nullptr || line == nullptr) return 0;
    layout::LayoutTreeSortChildren(line, 1);
    // Only a CJK language asks the recogniser. With another language the line keeps the characters
    // it came with, is still marked and merged, and counts as read.
    if (base::IsCjkLanguage(language) && ReadWithCjkRecogniser(tree, line, options, language, image) == 0) return 0;
    line->mark = kMarkCjkReading;
    postprocess::MergeTouchingLetterPairs(tree, line, options.orientation, layout::DirectionHalf(line->direction));
    return 1;
}

namespace {

// Where the recogniser's line image starts in the page: the column of its left
// edge and the stored row of its top, for the line's reading orientation
// (turned lines were cut from the turned page).
void LineImageOrigin(const base::Rect16& box, int orientation, int32_t W, int32_t H, int32_t* xOffset, int32_t* rowBase) {
    *xOffset = box.left;
    *rowBase = box.top;
    // For a half turn the far corner of the box becomes the origin. With W 1000 and a box from 100
    // to 299, xOffset is 1000 - 1 - 299 = 700. Orientation 1 does the same with W and H exchanged,
    // because its coordinates belong to the turned page.
    if (orientation == 2) {
        *xOffset = W - 1 - box.right;
        *rowBase = H - 1 - box.bottom;
    } else if (orientation == 1) {
        *xOffset = H - 1 - box.right;
        *rowBase = W - 1 - box.bottom;
    }
}

}  // namespace

// Replaces the line's characters and box by the engine's result. The old characters are freed
// first and are gone even if the result is rejected later, so pass a copy when they are still
// needed.
void StoreLineResult(const base::BITMAPPTR& image, const base::RecogOptions& options, LayoutTree* tree, LayoutNode* line,
                     const alphabetic::LineResultBuffer& buffer) {
    if (tree == nullptr || line == nullptr) return;
    const int orientation = ReadingOrientation(line, options.orientation);
    const int32_t W = ImageWidth(image), H = ImageHeight(image);
    int32_t xOffset = 0, rowBase = 0;
    // Must come before the end of this method, where line->box is overwritten with the bounds of
    // the new characters.
    LineImageOrigin(line->box, orientation, W, H, &xOffset, &rowBase);
    while (line->firstChild != nullptr) layout::LayoutTreeFreeChar(tree, line->firstChild);

    // The same buffer holds one of two entry layouts, and the language decides which. Reading with
    // the wrong one would mix up codes and edges.
    const bool wide = base::HasWideAlphabeticResults(options.language);
    // The count comes out of the buffer and drives the reads below, so it is held to the number of
    // entries the buffer can have.
    const int count = std::clamp<int>(alphabetic::LineResultCount(buffer), 0, alphabetic::kLineResultMaxEntries);
    for (int i = 0; i < count; ++i) {
        uint16_t code, confidence;
        int16_t left, right, top, bottom;
        if (wide) {
            const alphabetic::WideCodeEntry e = alphabetic::ReadWideCodeEntry(buffer, i);
            code = e.code; confidence = e.confidence;
            left = e.left; right = e.right; top = e.top; bottom = e.bottom;
        } else {
            const alphabetic::ByteCodeEntry e = alphabetic::ReadByteCodeEntry(buffer, i);
            code = e.code; confidence = e.confidence;
            left = e.left; right = e.right; top = e.top; bottom = e.bottom;
        }
        // Entry rows count downwards from the top of the line image while layout boxes count
        // upwards. With rowBase 500, an entry with top 3 and bottom 22 becomes a box with top 497
        // and bottom 478. Orientation 3 gets no turn here, since a vertical line keeps its own
        // coordinates in the tree.
        base::Rect16 r{static_cast<int16_t>(left + xOffset), static_cast<int16_t>(rowBase - top),
                 static_cast<int16_t>(right + xOffset), static_cast<int16_t>(rowBase - bottom)};
        if (orientation == 2) layout::RotateRect16(r, layout::kTurnHalf, static_cast<int16_t>(W), static_cast<int16_t>(H));
        if (orientation == 1) layout::RotateRect16(r, layout::kTurnHalf, static_cast<int16_t>(H), static_cast<int16_t>(W));
        // Each character is put in front of the previous one, so the list ends up in reverse of
        // the engine's order. The sort at the end settles this for other languages; for Arabic
        // RecognizeAlphabeticLine relies on the reversed list.
        LayoutNode* ch = layout::LayoutTreeAddChar(tree, line, nullptr, line->firstChild, r, 0);
        // When no node can be had, the characters stored so far remain and the line's box covers
        // just those.
        if (ch == nullptr) break;
        // Control codes are not kept: a code such as 10 is stored as 127 with score 255, whatever
        // confidence the engine gave.
        if (code < 32) {
            ch->cand[layout::kCandCodeSlot] = kUnreadableCode;
            ch->cand[layout::kCandScoreSlot] = kUnreadableScore;
        } else {
            ch->cand[layout::kCandCodeSlot] = code;
            ch->cand[layout::kCandScoreSlot] = confidence;
        }
        ch->candCount = 1;
        ch->extra = 1;
    }

    // The edges start the wrong way round so that the first character replaces them. When there
    // are no characters, these starting values stay as the line's box.
    base::Rect16 bounds{32767, 0, 0, 32767};
    for (const LayoutNode* ch = line->firstChild; ch != nullptr; ch = ch->next) {
        bounds.left = std::min(bounds.left, ch->box.left);
        bounds.bottom = std::min(bounds.bottom, ch->box.bottom);
        bounds.right = std::max(bounds.right, ch->box.right);
        bounds.top = std::max(bounds.top, ch->box.top);
    }
    line->box = bounds;
    line->extra = 1;
    if (options.language != base::kLanguageArabic) layout::LayoutTreeSortChildren(line, 1);
}

int RecognizeAlphabeticLine(const base::RecogOptions& options, LayoutTree* tree, LayoutNode* line, uint16_t classFlags,
                            base::BITMAPPTR image) {
    if (tree == nullptr || line == nullptr || image.header == nullptr) return 0;
    line->extra = 0;
    const int orientation = ReadingOrientation(line, options.orientation);
    const int32_t W = ImageWidth(image), H = ImageHeight(image);
    // A working copy, so that neither the turn to page coordinates nor the Vietnamese extension
    // changes the line's own box.
    base::Rect16 rect = line->box;
    if (layout::IsVertical(*line))
        layout::RotateRect16(rect, layout::kTurnToPage, static_cast<int16_t>(H), static_cast<int16_t>(W));
    if (options.language == base::kLanguageVietnamese && rect.bottom > 1) {
        // Vietnamese marks below the letters reach under the found line.
        const int deeper = rect.bottom - (rect.top - rect.bottom) / 10;
        // The cut reaches down by a tenth of the line's height: top 139 and bottom 100 give 100 -
        // 3 = 97. Near the page's lower edge, top 63 and bottom 3 would give -3 and is held at 1,
        // since CropRotateRegion refuses a rectangle that leaves the image.
        rect.bottom = static_cast<int16_t>(std::max(1, deeper));
    }
    base::DibImage cut;
    if (CropRotateRegion(rect, orientation, cut.Mutable(), image) != kCharImageOk) return 0;

    base::MallocPtr<alphabetic::LineResultBuffer> buffer(
        static_cast<alphabetic::LineResultBuffer*>(std::calloc(1, sizeof(alphabetic::LineResultBuffer))));
    if (!buffer) return 0;
    const InstanceChoice choice = AlphabeticInstanceFor(options.language);
    int read = 0;
    // Without an engine instance for the language, read stays 0 and the line is returned unread
    // with its characters untouched.
    if (choice.found) {
        const uint16_t flags = options.language == base::kLanguageLettersDigitsAlt ? kLettersDigitsAltClasses : classFlags;
        read = alphabetic::EngineRecognize(choice.id, buffer.get(), flags, choice.subLanguage, cut.Record());
    }
    cut.Reset();
    if (read == 0) return 0;

    // Set before the rejection test, so a rejected line returns 0 and yet has extra 1 and the new
    // characters. Callers must go by the return value.
    line->extra = 1;
    StoreLineResult(image, options, tree, line, *buffer);
    const int count = std::clamp<int>(alphabetic::LineResultCount(*buffer), 0, alphabetic::kLineResultMaxEntries);
    const int width = line->box.right + 1 - line->box.left;
    // Rejects a reading of many very narrow characters. The width is that of the new character
    // bounds, not of the box that was cut, and multiplying by count compares the mean width
    // without a rounding division.
    if (count >= kRejectMinChars && kRejectMaxCharWidth * count >= width) return 0;

    if (options.language == base::kLanguageArabic) {
        // The list is in reverse of the engine's order at this point. It is turned back for the
        // reordering, which needs the line as it was recognised from left to right, and is
        // reversed again afterwards so that Arabic leaves in right-to-left order.
        ReverseChildren(line);
        MirrorBrackets(line);
        ReorderRightToLeftLine(line);
        ReverseChildren(line);
    }
    line->mark = kMarkAlphabeticReading;
    return 1;
}

int RecognizeMixedCjkLine(LayoutTree* tree, const base::RecogOptions& options, LayoutNode* line, base::BITMAPPTR image) {
    if (tree == nullptr || line == nullptr) return 0;
    const uint16_t direction = layout::DirectionHalf(line->direction);
    line->extra = 0;
    // A line without a parent block is handled as not read by the CJK recogniser, whatever that
    // returned.
    bool cjkRead = RecognizeCjkLine(tree, options, line, options.language, image) != 0 && line->parent != nullptr;
    bool latin = false;
    if (cjkRead) {
        layout::LayoutTreeSortChildren(line, 1);
        latin = LineMayBeLatin(line, options.language, ImageWidth(image), nullptr) != 0;
    }
    if (cjkRead && !latin && direction == layout::kDirectionHorizontal) {
        LayoutNode* alpha = CopyLineToNewBlock(tree, line);
        // The copy serves only the bracket repair, so failing to get it, or failing to read it,
        // still leaves a valid CJK reading and the result 1.
        if (alpha == nullptr) return 1;
        if (RecognizeAlphabeticLine(options, tree, alpha, base::kClassAlphabeticAll, image) != 0)
            RepairBracketedLetters(tree, line, alpha);
        layout::LayoutTreeFreeBlock(tree, alpha->parent);
        return 1;
    }
    // Horizontal lines that do not look Latin have already returned. Of the others, only direction
    // halves 1 and 3 go on to an alphabetic reading; lines judged Latin go on whatever their
    // direction.
    if (cjkRead && !latin && direction != 1 && direction != 3) return 1;

    LayoutNode* copy = CopyLineToNewBlock(tree, line);
    // Without a copy there can be no alphabetic reading, so the CJK result alone decides.
    if (copy == nullptr) return cjkRead ? 1 : 0;
    copy->parent->lineType = line->parent != nullptr ? line->parent->lineType : line->lineType;
    const bool alphaRead = RecognizeAlphabeticLine(options, tree, copy, base::kClassAlphabeticAll, image) != 0;
    int result = 1;
    if (!alphaRead && !cjkRead) {
        result = 0;
    } else if (alphaRead && !cjkRead) {
        // The alphabetic characters exist only in the temporary block, so they must be copied back
        // before that block is freed.
        layout::LayoutTreeCopyLine(tree, line, copy);
    }
    // Both read: the judges of the two readings keep the CJK reading for now.
    layout::LayoutTreeFreeBlock(tree, copy->parent);
    return result;
}

// Returns 1 only when the whole line fitted. The line itself may be re-sorted, so callers hand in
// a working copy. A line without characters gives a lone end record and 1.
int WriteLineRecords(LayoutNode* line, const base::BITMAPPTR& image, const base::RecogOptions& options, LineRecord* records,
                     int32_t capacity) {
    if (records == nullptr || capacity < 1) return 0;
    if (line == nullptr || capacity < 2) {
        WriteEndRecord(records[0]);
        return 0;
    }
    SortForOutput(line, options);
    const int script = OutputScriptFlag(options);
    const int32_t W = ImageWidth(image), H = ImageHeight(image);
    const bool vertical = layout::IsVertical(*line);
    int32_t k = 0;
    for (const LayoutNode* ch = line->firstChild; ch != nullptr; ch = ch->next) {
        // At most capacity - 2 characters fit. With capacity 10, eight characters use records 0 to
        // 7 and the end record is 8; a ninth character puts the end record at 8 and returns 0,
        // leaving the first eight filled in.
        if (k >= capacity - 2) {  // the record at capacity - 2 is the last one ever touched
            WriteEndRecord(records[k]);
            return 0;
        }
        LineRecord& r = records[k++];
        r = LineRecord{};
        const int count = std::min<int>(ch->candCount, kLineRecordCandidates);
        r.count = static_cast<int16_t>(count);
        for (int c = 0; c < count; ++c)
            r.candidates[c] = base::CodePageToUnicode(ch->cand[layout::kCandCodeSlot + c], options.language, script);
        base::Rect16 box = ch->box;
        // The turn must precede the flip below, because H is the height of the page and not of the
        // vertical line's own coordinates.
        if (vertical) layout::RotateRect16(box, layout::kTurnToPage, static_cast<int16_t>(H), static_cast<int16_t>(W));
        r.left = box.left;
        r.right = box.right;
        // Turns y-up into rows counted from the top: with H 800, a box top of 497 becomes 302 and
        // a bottom of 478 becomes 321.
        r.top = H - 1 - box.top;
        r.bottom = H - 1 - box.bottom;
    }
    WriteEndRecord(records[k]);
    return 1;
}

namespace {

// Reads a copied line with the recogniser its options call for: both readings of
// a mixed CJK line, the CJK recogniser, or the alphabetic one. Non-zero when read.
int ReadLineWithItsRecogniser(LayoutTree* tree, const base::RecogOptions& options, LayoutNode* copy, base::BITMAPPTR image) {
    // The mixed test comes first, since it would otherwise lose to the CJK class flags below when
    // both are set. A mixed flag with a language that is not CJK falls through to the later
    // choices.
    if (base::IsCjkLanguage(options.language) && (options.classFlags & base::kClassMixed))
        return RecognizeMixedCjkLine(tree, options, copy, image);
    if (options.classFlags & (base::kClassCjkTraditional | base::kClassCjkSimplified))
        return RecognizeCjkLine(tree, options, copy, options.language, image);
    return RecognizeAlphabeticLine(options, tree, copy, options.classFlags, image);
}

}  // namespace

// The records are written only after a successful reading. When the line is not read, not even an
// end record is set, so the status must be checked before the records are used.
base::EngineStatus RecognizeLine(LayoutTree* tree, LayoutNode* line, base::ModeMask mode, LineRecord* records, int32_t capacity,
                  base::BITMAPPTR image) {
    if (base::PollCancelFlag()) return base::kStatusCancelled;
    if (records == nullptr || capacity < 1) return base::kStatusInvalid;
    if (tree == nullptr || line == nullptr) return base::kStatusNoLine;
    const base::RecogOptions options = base::ParseModeMask(mode);
    LayoutNode* copy = CopyLineToNewBlock(tree, line);
    if (copy == nullptr) return base::kStatusNothingRecognised;
    const int read = ReadLineWithItsRecogniser(tree, options, copy, image);
    int written = 0;
    if (read) {
        postprocess::PostProcessLine(image, options, tree, copy);
        written = WriteLineRecords(copy, image, options, records, capacity);
    }
    // Reached whether or not the line was read, so the temporary block does not stay in the tree.
    // The records must be written before this, as they are filled from the copy.
    layout::LayoutTreeFreeBlock(tree, copy->parent);
    // A line too long for the records also ends as kStatusNothingRecognised, although the records
    // then hold its beginning and an end record.
    return written == 1 ? base::kStatusOk : base::kStatusNothingRecognised;
}

// Measures letter heights from characters scored 59 or lower. *capitalHeight is set whenever the
// pointer is given, to 0 if nothing fits, but *xHeight is left untouched without samples, so the
// caller must give it a starting value.
void LineLetterHeights(const LayoutNode* line, int* capitalHeight, int* xHeight) {
    int capSum = 0, capCount = 0, tallest = 0, ascSum = 0, ascCount = 0, xSum = 0, xCount = 0;
    for (const LayoutNode* ch = line ? line->firstChild : nullptr; ch != nullptr; ch = ch->next) {
        const uint16_t score = ch->cand[layout::kCandScoreSlot];
        if (score > 59) continue;
        const uint16_t c = ch->cand[layout::kCandCodeSlot];
        const int height = ch->box.top - ch->box.bottom + 1;
        const uint16_t lower = (c >= 'A' && c <= 'Z') ? static_cast<uint16_t>(c + 32) : c;
        // These letters have the same shape as capital and small letter, so their code does not
        // tell which height was measured.
        if (lower == 'c' || lower == 'o' || lower == 's' || lower == 'u' || lower == 'v' || lower == 'w' ||
            lower == 'x' || lower == 'z')
            continue;
        if (c >= 'A' && c <= 'Z') {
            if (c == 'I' || c == 'J' || c == 'Q') continue;
            capSum += height;
            ++capCount;
            // The tallest capital is held to a stricter limit: a capital scored 50 to 59 counts in
            // the mean but cannot set the maximum.
            if (score < 50) tallest = std::max(tallest, height);
        } else if (c == 'b' || c == 'd' || c == 'f' || c == 'g' || c == 'h' || c == 'k' || c == 'p' || c == 'q' ||
                   c == 'y') {
            ascSum += height;
            ++ascCount;
        } else if (c == 'a' || c == 'e' || c == 'm' || c == 'n' || c == 'r') {
            xSum += height;
            ++xCount;
        }
    }
    if (capitalHeight != nullptr) {
        if (tallest > 0) {
            *capitalHeight = tallest;
        } else {
            // Used when no capital scored below 50. Capitals of height 30 and 33 give the integer
            // mean 31; if the letters with ascenders or descenders average 34, the result is 34.
            const int capMean = capCount ? capSum / capCount : 0;
            const int ascMean = ascCount ? ascSum / ascCount : 0;
            *capitalHeight = std::max(capMean, ascMean);
        }
    }
    if (xHeight != nullptr && xCount > 0) *xHeight = xSum / xCount;
}

int LineCodesToBytes(LayoutNode* line, const base::RecogOptions& options, uint8_t* bytes, int32_t capacity) {
    if (bytes == nullptr || capacity < 1) return 0;
    if (line == nullptr) {
        bytes[0] = 0;
        return 0;
    }
    SortForOutput(line, options);
    int32_t n = 0;
    for (const LayoutNode* ch = line->firstChild; ch != nullptr; ch = ch->next) {
        const uint16_t code = ch->cand[layout::kCandCodeSlot];
        const int need = (code >> 8) != 0 ? 2 : 1;
        // One byte is kept for the closing 0, and a double-byte code is written whole or not at
        // all. With capacity 4, one single-byte and one double-byte code fill 3 bytes and just
        // fit. On overflow the text so far is closed and 0 returned.
        if (n + need > capacity - 1) {
            bytes[n] = 0;
            return 0;
        }
        // The low byte goes first because it holds the lead byte of a CJK code: 0x40A4 is written
        // as A4 40.
        bytes[n++] = static_cast<uint8_t>(code & 0xFF);
        if (need == 2) bytes[n++] = static_cast<uint8_t>(code >> 8);
    }
    bytes[n] = 0;
    return 1;
}

base::EngineStatus RecognizeLineText(LayoutTree* tree, LayoutNode* line, base::ModeMask mode, uint16_t* out, int32_t capacity,
                      base::BITMAPPTR image) {
    if (out == nullptr || capacity < 1) return base::kStatusInvalid;
    if (tree == nullptr || line == nullptr) return base::kStatusNoLine;
    const base::RecogOptions options = base::ParseModeMask(mode);
    const size_t byteCapacity = ((static_cast<size_t>(capacity) * 2) + 3) & ~size_t(3);
    base::MallocPtr<uint8_t> bytes(static_cast<uint8_t*>(std::calloc(byteCapacity, 1)));
    if (!bytes) return base::kStatusInvalid;
    LayoutNode* copy = CopyLineToNewBlock(tree, line);
    if (copy == nullptr) return base::kStatusNothingRecognised;
    const int read = ReadLineWithItsRecogniser(tree, options, copy, image);
    int complete = 0;
    if (read) {
        postprocess::PostProcessLine(image, options, tree, copy);
        complete = LineCodesToBytes(copy, options, bytes.get(), capacity);
    }
    layout::LayoutTreeFreeBlock(tree, copy->parent);
    if (!complete) return base::kStatusNothingRecognised;

    const int script = OutputScriptFlag(options);
    const uint8_t* b = bytes.get();
    int32_t n = 0;
    for (int32_t i = 0; b[i] != 0 && n < capacity - 1;) {
        uint16_t code = b[i++];
        // Joins the two bytes of a CJK character again with the lead byte in the low half, so A4
        // 40 gives 0x40A4. The test for 0 keeps a lone last byte from swallowing the terminator
        // and running past the text.
        if (code >= 0x80 && base::IsCjkLanguage(options.language) && b[i] != 0) code = static_cast<uint16_t>(code | (b[i++] << 8));
        out[n++] = base::CodePageToUnicode(code, options.language, script);
    }
    out[n] = 0;
    return base::kStatusOk;
}

namespace {
// Brackets one reading with loading and unloading the language engines. RecognizeLine and
// RecognizeLineText do not load them, so direct callers must have done so. Once loading succeeds,
// a missing line also passes through the unload; an early return in between would skip it.
template <class Reader>
base::EngineStatus ByIndex(LayoutTree* tree, int index, base::ModeMask mode, Reader read) {
    if (tree == nullptr) return base::kStatusInvalid;
    if (LoadLanguageEngines(mode) == 0) return base::kStatusNoResources;
    LayoutNode* line = FindLineByIndex(tree, index);
    const base::EngineStatus result = line == nullptr ? base::kStatusNoLine : read(line);
    UnloadLanguageEngines();
    return result;
}
}  // namespace

base::EngineStatus RecognizeLineByIndex(LayoutTree* tree, int index, base::ModeMask mode, LineRecord* records, int32_t capacity,
                         base::BITMAPPTR image) {
    return ByIndex(tree, index, mode,
                   [&](LayoutNode* line) { return RecognizeLine(tree, line, mode, records, capacity, image); });
}

base::EngineStatus RecognizeLineTextByIndex(LayoutTree* tree, int index, base::ModeMask mode, uint16_t* out, int32_t capacity,
                             base::BITMAPPTR image) {
    return ByIndex(tree, index, mode,
                   [&](LayoutNode* line) { return RecognizeLineText(tree, line, mode, out, capacity, image); });
}

// Copies the codes as they stand, without a tree or post-processing. It reads the byte-code
// layout, so the buffer must not hold wide entries. Unlike LineCodesToBytes, it cuts text that is
// too long and still returns 1.
int LineResultToBytes(const alphabetic::LineResultBuffer& buffer, uint8_t* bytes, int32_t capacity) {
    if (bytes == nullptr || capacity < 1) return 0;
    const int count = std::clamp<int>(alphabetic::LineResultCount(buffer), 0, alphabetic::kLineResultMaxEntries);
    int32_t n = 0;
    for (int i = 0; i < count && n < capacity - 1; ++i) bytes[n++] = alphabetic::ReadByteCodeEntry(buffer, i).code;
    bytes[n] = 0;
    return 1;
}

int LineResultToLineRecords(const alphabetic::LineResultBuffer& buffer, const base::BITMAPPTR& image,
                            const base::RecogOptions& options, const LayoutNode* line, LineRecord* records,
                            int32_t capacity) {
    if (records == nullptr || capacity < 1 || line == nullptr) return 0;
    const int count = std::clamp<int>(alphabetic::LineResultCount(buffer), 0, alphabetic::kLineResultMaxEntries);
    const int orientation = ReadingOrientation(line, options.orientation);
    const int32_t W = ImageWidth(image), H = ImageHeight(image);
    int32_t xOffset = 0, rowBase = 0;
    // line->box must still be the box the line was read with. StoreLineResult replaces it, so for
    // the same line this conversion has to come first.
    LineImageOrigin(line->box, orientation, W, H, &xOffset, &rowBase);
    int32_t k = 0;
    for (int i = 0; i < count; ++i) {
        // Here capacity - 1 characters fit, one more than in WriteLineRecords: with capacity 10,
        // nine characters and the end record at 9.
        if (k >= capacity - 1) {
            WriteEndRecord(records[k]);
            return 0;
        }
        const alphabetic::ByteCodeEntry e = alphabetic::ReadByteCodeEntry(buffer, i);
        base::Rect16 r{static_cast<int16_t>(e.left + xOffset), static_cast<int16_t>(rowBase - e.top),
                 static_cast<int16_t>(e.right + xOffset), static_cast<int16_t>(rowBase - e.bottom)};
        if (orientation == 2) layout::RotateRect16(r, layout::kTurnHalf, static_cast<int16_t>(W), static_cast<int16_t>(H));
        if (orientation == 1) layout::RotateRect16(r, layout::kTurnHalf, static_cast<int16_t>(H), static_cast<int16_t>(W));
        // Orientation 3 is turned here because the records need page coordinates at once. On the
        // way through the tree, StoreLineResult leaves this turn to WriteLineRecords.
        if (orientation == 3) layout::RotateRect16(r, layout::kTurnToPage, static_cast<int16_t>(H), static_cast<int16_t>(W));
        LineRecord& out = records[k++];
        out = LineRecord{};
        out.count = 1;
        out.candidates[0] = base::ConvertsResultCodes(options.language) ? base::CodePageToUnicode(e.code, options.language, 0) : e.code;
        out.left = r.left;
        out.right = r.right;
        out.top = H - 1 - r.top;
        out.bottom = H - 1 - r.bottom;
    }
    WriteEndRecord(records[k]);
    return 1;
}

// The reader is kept in a global and stays in force for later readings until it is replaced, set
// to null or cleared by ResetDispatchStateForTests.
void SetCjkLineReaderForTests(CjkLineReader reader) { gCjkReaderForTests = reader; }

// Returns -1 for code 0, 0 for a single-byte code, 2 for the listed range and three single codes,
// and 3 for other double-byte codes. The value 1 is not produced.
int JapaneseCodeClass(uint16_t code) {
    if (code == 0) return -1;
    if (code < 256) return 0;
    // Engine codes carry the lead byte in the low half, where a Shift-JIS range is not contiguous.
    // Swapping turns 0xA082 into 0x82A0, the first code of the range below; the cast drops the
    // bits shifted above 16.
    const uint16_t leadHigh = static_cast<uint16_t>((code << 8) | (code >> 8));  // lead byte in the high half
    if ((leadHigh >= 0x82A0 && leadHigh <= 0x8394) || leadHigh == 0x8158 || leadHigh == 0x815B || leadHigh == 0x81A7)
        return 2;
    return 3;
}

}  // namespace lexiscope::api
