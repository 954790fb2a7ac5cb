// Web and e-mail address repair (declared in context_rules.h): the last
// context step of a line, run on class indices just before they become codes.
// On a line holding a "www" run or an at sign, the slashes read as strokes
// before the run become '/', every comma becomes '.', and narrow word spaces
// next to dots and at signs are removed.
//
//   FixUrlAndEmailRuns       the repair of one line
//
// Notes:
//  1. One design for every instance: what triggers the repair on an at sign
//     and which spaces go differ per instance (UrlRepairRules below).
//  2. Classes are found through the instance's code table, so an instance
//     without '/', ',', '.' or '@' classes simply skips those steps.
#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/context_rules.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/position_flags.h"

namespace lexiscope::alphabetic {

namespace {

constexpr uint16_t kSpaceCode = 0x20;
constexpr uint16_t kNoCode = 0;
// A word space narrower than 8/10 of the typical width may be removed.
constexpr int32_t kNarrowSpaceTenths = 8;
// Vietnamese: an at sign triggers only when narrower than 15/10 of the typical width.
constexpr int32_t kNarrowAtTenths = 15;

// Code of a record's best class: a space for a separator, 0 for none.
uint16_t CodeOf(InstanceId id, const GlyphRecord* r) {
    if (r == nullptr) return kNoCode;
    if (r->separator != 0) return kSpaceCode;
    if (r->candidates.count == 0) return kNoCode;
    return ClassCode(id, r->candidates.classes[0]);
}

bool IsW(uint16_t code) { return code == 'w' || code == 'W'; }
bool IsStroke(uint16_t code) { return code == '1' || code == 'I' || code == 'l' || code == '|'; }
bool IsStrokeOrSlash(uint16_t code) { return IsStroke(code) || code == '/'; }
bool IsDotOrAt(uint16_t code) { return code == '.' || code == '@'; }
int32_t Width(const GlyphRecord& r) { return int32_t{r.right} - r.left + 1; }

// Class of a code in the instance, or -1 when it has none.
int ClassOf(InstanceId id, uint16_t code) {
    const int c = ClassOfCode(id, code);
    return (c == kNoClass || c < 0 || c >= ClassTables(id).classCount) ? -1 : c;
}

// Makes the record read `cls`: an existing candidate moves to the head, else
// the last candidate is replaced by it at distance 1. `from` is the first
// position searched.
void ForceClass(GlyphRecord& r, int cls, int from) {
    if (cls < 0) return;
    const int count = r.candidates.count < kMaxCandidates ? r.candidates.count : kMaxCandidates;
    for (int i = from; i < count; ++i) {
        if (r.candidates.classes[i] == cls) {
            PromoteCandidate(r.candidates, i);  // no change when already at the head
            return;
        }
    }
    ReplaceLastCandidate(r.candidates, cls);
}

bool AtTriggers(const GlyphRecord& g, AtTrigger rule, uint16_t typicalWidth) {
    switch (rule) {
        case AtTrigger::kAny:
            return true;
        case AtTrigger::kWithPrevious:
            return g.prev != nullptr;
        case AtTrigger::kNarrowBetween:
            return g.prev != nullptr && g.next != nullptr && 10 * Width(g) < kNarrowAtTenths * int32_t{typicalWidth};
        case AtTrigger::kNone:
            return false;
    }
    return false;
}

}  // namespace

void FixUrlAndEmailRuns(InstanceId instance, GlyphRecord* line, GlyphList& list, uint16_t typicalWidth) {
    if (line == nullptr) return;
    const UrlRepairRules& rules = ProfileOf(instance).url;

    // 1. Trigger: the first run of three w glyphs (the anchor) or an at sign.
    GlyphRecord* anchor = nullptr;
    bool addressLine = false;
    for (GlyphRecord* g = line->firstChild; g != nullptr && !addressLine; g = g->next) {
        if (g->separator != 0) continue;
        const uint16_t code = CodeOf(instance, g);
        if (IsW(code) && g->next != nullptr && IsW(CodeOf(instance, g->next)) &&
            IsW(CodeOf(instance, g->next->next))) {
            anchor = g;
            addressLine = true;
        } else if (code == '@' && AtTriggers(*g, rules.at, typicalWidth)) {
            addressLine = true;
        }
    }
    if (!addressLine) return;

    // 2. Strokes just before the run are the slashes of "//".
    const int slash = ClassOf(instance, '/');
    if (anchor != nullptr) {
        GlyphRecord* p1 = anchor->prev;
        GlyphRecord* p2 = p1 != nullptr ? p1->prev : nullptr;
        if (p1 != nullptr && p2 != nullptr && p1->separator == 0 && p2->separator == 0) {
            const uint16_t c1 = CodeOf(instance, p1);
            const uint16_t c2 = CodeOf(instance, p2);
            if (IsStroke(c1) && IsStrokeOrSlash(c2)) ForceClass(*p1, slash, 0);
            if (IsStroke(c2) && IsStrokeOrSlash(c1)) ForceClass(*p2, slash, 0);
        }
    }

    // 3. Commas become dots; narrow spaces by dots and at signs go.
    const int dot = ClassOf(instance, '.');
    bool anchorReached = false;
    for (GlyphRecord* r = line->firstChild; r != nullptr;) {
        GlyphRecord* next = r->next;
        if (r == anchor) anchorReached = true;
        if (r->separator == 0) {
            if (CodeOf(instance, r) == ',') ForceClass(*r, dot, 1);
        } else if ((anchor == nullptr || anchorReached) &&
                   10 * Width(*r) < kNarrowSpaceTenths * int32_t{typicalWidth} &&
                   (rules.spaces == SpaceRule::kAnyNarrow || IsDotOrAt(CodeOf(instance, r->prev)) ||
                    IsDotOrAt(CodeOf(instance, r->next)))) {
            RemoveGlyphRecord(list, r);
        }
        r = next;
    }
}

}  // namespace lexiscope::alphabetic
