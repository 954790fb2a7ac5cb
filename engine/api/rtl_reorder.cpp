// Node order of recognised lines: an Arabic line recognised left to right is
// turned into reading order (reverse the characters, mirror brackets, put
// Latin words and numbers back into left-to-right order), and characters of
// one reading can be replaced by those of another covering them.

#include "engine/api/char_classes.h"

#include <cstring>

namespace lexiscope::api {

using layout::LayoutNode;
using layout::LayoutTree;

namespace {

constexpr uint16_t kSpace = 0x20;
constexpr uint16_t kArabicComma = 0x060C;
constexpr uint16_t kArabicPercent = 0x066A;
constexpr uint16_t kArabicIndicZero = 0x0660;
constexpr uint16_t kArabicIndicNine = 0x0669;
constexpr uint16_t kArabicBlockStart = 0x0600;
constexpr uint16_t kLeftGuillemet = 0x00AB;
constexpr uint16_t kRightGuillemet = 0x00BB;

uint16_t CodeOf(const LayoutNode* ch) { return ch->cand[layout::kCandCodeSlot]; }

bool IsLatin(uint16_t v) { return IsLatinLetter(v); }
bool IsDigit09(uint16_t v) { return v >= '0' && v <= '9'; }
bool IsArabicIndicDigit(uint16_t v) { return v >= kArabicIndicZero && v <= kArabicIndicNine; }
bool IsRunPunctuation(uint16_t v) { return IsAsciiPunctuation(v) || v == kArabicComma || v == kArabicPercent; }
// Marks that stand inside a number: 3.14, 12:30, 1/2, 1,000.
bool IsNumberSeparator(uint16_t v) {
    return v == ',' || v == '.' || v == '/' || v == ':' || v == kArabicComma;
}
bool IsSign(uint16_t v) { return v == '+' || v == '-'; }
// Marks that open or close an amount: #1, $5, 50%.
bool IsAmountMark(uint16_t v) { return v == '#' || v == '$' || v == '%' || v == kArabicPercent; }

// Reading direction learnt during the walk of ReorderRightToLeftLine.
enum class WalkMode { kNeutral, kLetters, kRightToLeft };

// A run of left-to-right material met while walking backwards: last is the
// first node met, first the latest node that extended it.
struct Run {
    LayoutNode* last = nullptr;
    LayoutNode* first = nullptr;
    LayoutNode* before = nullptr;
    LayoutNode* after = nullptr;
    int length = 0;

    bool Active() const { return last != nullptr; }
    void Start(LayoutNode* c) {
        last = first = c;
        before = c->prev;
        after = c->next;
        length = 1;
    }
    void ExtendTo(LayoutNode* c) {
        first = c;
        before = c->prev;
        ++length;
    }
    void StartOrExtend(LayoutNode* c) { Active() ? ExtendTo(c) : Start(c); }
};

// True when runFirst .. runLast are adjacent children with the given outside
// neighbours.
bool IsSiblingRun(const LayoutNode* runLast, const LayoutNode* runFirst, const LayoutNode* before,
                  const LayoutNode* after) {
    if (!runLast || !runFirst || runLast->next != after || runFirst->prev != before) return false;
    for (const LayoutNode* n = runLast; n; n = n->prev) {
        if (n == runFirst) return true;
    }
    return false;
}

}  // namespace

int ReverseChildren(LayoutNode* node) {
    if (node == nullptr || node->firstChild == nullptr) return 0;
    LayoutNode* child = node->firstChild;
    LayoutNode* last = child;
    while (child) {
        LayoutNode* next = child->next;
        child->next = child->prev;
        child->prev = next;
        last = child;
        child = next;
    }
    node->firstChild = last;
    return 1;
}

void ReverseSiblingRun(LayoutNode* parent, LayoutNode* runLast, LayoutNode* runFirst, LayoutNode* before,
                       LayoutNode* after) {
    // Arguments that do not describe a run of siblings would break the list.
    if (!IsSiblingRun(runLast, runFirst, before, after)) return;
    for (LayoutNode* n = runLast; n != before;) {
        LayoutNode* prev = n->prev;
        n->prev = n->next;
        n->next = prev;
        n = prev;
    }
    runLast->prev = before;
    if (before) {
        before->next = runLast;
    } else if (parent) {
        parent->firstChild = runLast;
    }
    runFirst->next = after;
    if (after) after->prev = runFirst;
}

void MirrorBrackets(LayoutNode* line) {
    if (line == nullptr) return;
    for (LayoutNode* ch = line->firstChild; ch; ch = ch->next) {
        uint16_t& code = ch->cand[layout::kCandCodeSlot];
        switch (code) {
            case '(': code = ')'; break;
            case ')': code = '('; break;
            case '<': code = '>'; break;
            case '>': code = '<'; break;
            case '[': code = ']'; break;
            case ']': code = '['; break;
            case '{': code = '}'; break;
            case '}': code = '{'; break;
            case kLeftGuillemet: code = kRightGuillemet; break;
            case kRightGuillemet: code = kLeftGuillemet; break;
            default: break;
        }
    }
}

int ReorderRightToLeftLine(LayoutNode* line) {
    if (line == nullptr || line->firstChild == nullptr) return 0;
    LayoutNode* lastChild = line->firstChild;
    while (lastChild->next) lastChild = lastChild->next;

    WalkMode mode = WalkMode::kNeutral;
    Run run;
    auto endRun = [&] {
        if (run.length >= 2) ReverseSiblingRun(line, run.last, run.first, run.before, run.after);
        run = Run{};
    };

    for (LayoutNode* c = lastChild; c;) {
        LayoutNode* const p = c->prev;  // the next node the walk meets
        LayoutNode* const n = c->next;
        const uint16_t v = CodeOf(c);
        const uint16_t pv = p ? CodeOf(p) : 0;
        const uint16_t nv = n ? CodeOf(n) : 0;

        if (v < kSpace) {
            // Control values are left where they are.
        } else if (v == kSpace) {
            // In a Latin run a space stays inside it unless an Arabic-Indic
            // number follows.
            const bool keepRun = mode == WalkMode::kLetters && (run.length < 2 || !p || !IsArabicIndicDigit(pv));
            if (run.Active() && !keepRun) endRun();
        } else if (IsLatin(v)) {
            mode = WalkMode::kLetters;
            run.StartOrExtend(c);
        } else if (IsDigit09(v) || IsArabicIndicDigit(v)) {
            run.StartOrExtend(c);
        } else if (IsRunPunctuation(v)) {
            if (!run.Active()) {
                if (mode == WalkMode::kNeutral && IsAmountMark(v) && p && IsDigit09(pv)) run.Start(c);
            } else if (p && n && IsLatin(pv) && nv < kArabicBlockStart) {
                ++run.length;  // inside a Latin phrase; part of the run once a letter extends it
            } else if (mode == WalkMode::kLetters) {
                // Punctuation after a Latin run stays outside it.
            } else if (IsNumberSeparator(v)) {
                if (p && n) {
                    const bool inNumber = (IsDigit09(pv) && IsDigit09(nv)) || (IsArabicIndicDigit(pv) && IsArabicIndicDigit(nv));
                    if (inNumber) {
                        ++run.length;
                    } else {
                        endRun();
                    }
                }
            } else if (mode == WalkMode::kNeutral && IsSign(v)) {
                if (p && n) {
                    if (IsDigit09(pv) && IsDigit09(nv)) {
                        ++run.length;
                    } else {
                        endRun();
                    }
                }
            } else if (mode == WalkMode::kNeutral && IsAmountMark(v)) {
                if (n) {
                    if (IsDigit09(nv)) {
                        run.ExtendTo(c);
                    } else {
                        endRun();
                    }
                }
            } else {
                endRun();
            }
        } else {
            endRun();
            mode = WalkMode::kRightToLeft;
        }
        c = p;
    }
    endRun();
    return 1;
}

void ReplaceCoveredCharacters(LayoutTree* target, const LayoutTree* source) {
    if (target == nullptr || source == nullptr || target->firstBlock == nullptr || source->firstBlock == nullptr) {
        return;
    }
    LayoutNode* targetLine = target->firstBlock->firstChild;
    if (targetLine == nullptr) return;

    for (const LayoutNode* cover = source->firstBlock->firstChild; cover; cover = cover->next) {
        // The covered span: from the character holding the cover's left edge to
        // the first one from there reaching its right edge.
        LayoutNode* spanFirst = targetLine->firstChild;
        while (spanFirst && !(spanFirst->box.left <= cover->box.left && cover->box.left <= spanFirst->box.right)) {
            spanFirst = spanFirst->next;
        }
        LayoutNode* spanLast = spanFirst;
        while (spanLast && spanLast->box.right < cover->box.right) spanLast = spanLast->next;
        if (spanFirst == nullptr || spanLast == nullptr || cover->firstChild == nullptr) continue;

        // Insert the copies before the span first, so a failure can be undone
        // without losing the characters they were to replace.
        LayoutNode* insertAfter = spanFirst->prev;
        LayoutNode* firstCopy = nullptr;
        LayoutNode* lastCopy = nullptr;
        bool complete = true;
        for (const LayoutNode* ch = cover->firstChild; ch; ch = ch->next) {
            LayoutNode* copy = layout::LayoutTreeAddChar(target, targetLine, insertAfter, spanFirst, ch->box, ch->boxValue);
            if (copy == nullptr) {
                complete = false;
                break;
            }
            copy->candCount = ch->candCount;
            std::memcpy(copy->cand, ch->cand, sizeof(copy->cand));
            if (!firstCopy) firstCopy = copy;
            lastCopy = copy;
            insertAfter = copy;
        }
        if (!complete) {
            for (LayoutNode* n = firstCopy; n;) {
                LayoutNode* next = n == lastCopy ? nullptr : n->next;
                layout::LayoutTreeFreeChar(target, n);
                n = next;
            }
            continue;
        }
        const LayoutNode* stop = spanLast->next;
        for (LayoutNode* n = spanFirst; n != stop;) {
            LayoutNode* next = n->next;
            layout::LayoutTreeFreeChar(target, n);
            n = next;
        }
    }
}

}  // namespace lexiscope::api
