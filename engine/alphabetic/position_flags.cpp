// Glyph position flags and candidate re-ranking (see position_flags.h). The
// flags of a box are read against the line's reference rows (or against the
// rows moved to a reliable neighbour); a class fits when its expected word
// carries the measured bits; re-ranking promotes the first fitting candidate
// when its distance is within a factor F/10 of the best.
#include "engine/alphabetic/position_flags.h"

#include <cstdlib>

#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"

namespace lexiscope::alphabetic {

namespace {

// Words of the Thai instance's own single classes 94..168.
constexpr uint16_t kThaiOwnWords[] = {
#include "engine/alphabetic/tables/thai_position_words.inc"
};
// ThaiClassProperties indexes this table with classIndex - kSharedClassCount and checks just the
// class range, so a table of another length would shift words or read past its end.
static_assert(sizeof(kThaiOwnWords) / sizeof(kThaiOwnWords[0]) == kThaiSingleClassCount - kSharedClassCount,
              "one word per Thai single class from 94");

// Reference-neighbour thresholds.
constexpr int kStrongLeftDistance = 1600;   // left reference: distance below this
// Compared with <=, unlike the left limit: 1699 still passes here and 1599 passes in the fallback
// search, while the left scan needs a value below 1600.
constexpr int kRightReferenceDistance = 1699;
constexpr int kRightFallbackDistance = 1599;
// Start value of q in the left scan. While no weak reference is found, 3 * q is 300, so the
// weak-reference test cannot pass on a scan of fewer than 300 records.
constexpr int kNoWeakReference = 100;
constexpr int kFarNeighbourHeights = 10;    // a right reference further than 10 x H is not used
// Re-ranking thresholds.
constexpr int kVeryGoodDistance = 1000;
constexpr int kGoodDistance = 1400;
// Zero-based rank: the penalty starts at the eighth candidate, and then only when its distance is
// above 2500.
constexpr int kLowRank = 7;
constexpr int kLowRankDistance = 2500;
// Weu sub-language whose raised marks may be a or o.
constexpr int kItalianSubLanguage = 5;
// Sub-language BestFittingDistance passes in the instances that take one.
constexpr int kNoSubLanguage = 8;

// Box edges are inclusive, hence the + 1; the hd - 1 and wd - 1 terms in the tests below go back
// to the plain edge difference.
int Width(const base::Rect16& b) { return b.right - b.left + 1; }
int Height(const base::Rect16& b) { return std::abs(b.top - b.bottom) + 1; }

int ClassCount(InstanceId id) { return ClassTables(id).classCount; }

bool InFlagTable(InstanceId id, FlagTable table, int cls) {
    // Stacked clusters are numbered after the single classes and are kept out of the flag tables,
    // so a cluster never serves as a reference or a look-alike.
    if (ProfileOf(id).stackedClusters && cls >= kThaiSingleClassCount) return false;
    return ClassInFlagTable(id, table, cls);
}

bool IsClassOf(InstanceId id, int cls, uint16_t code) { return cls == ClassOfCode(id, code); }

// Placement bits of a mark or raised narrow glyph.
uint16_t Placement(const base::Rect16& box, const BaselineModel& m, int H) {
    const int top = box.top;
    const int bottom = box.bottom;
    const int hd = Height(box);
    const int wd = Width(box);
    const int x = m.xHeightLine - m.baseline;
    const bool oneTopLevel = m.topLine == m.xHeightLine;
    // Raised is tested first and wins over the other two. When the line has a single upper level,
    // the mark may hang H/8 below it; with two levels it must reach the x-height row.
    if ((oneTopLevel && top >= m.topLine - H / 8) || (!oneTopLevel && top >= m.xHeightLine)) return kPosRaised;
    // With baseline 0 and x-height 20, a top at row 6 or lower is lowered, and so is a dot on rows
    // 5 to 10. A dash on rows 9 to 12 passes neither test and, being wider than high, comes out
    // centred.
    if (top <= m.baseline + x / 3 || (bottom <= m.baseline + x / 4 && top <= m.baseline + x / 2)) return kPosLowered;
    if (top <= m.xHeightLine && (hd - 1 < wd || 5 * wd < x)) return kPosCentred;
    return 0;
}

// A record that can serve as a reference for the model.
bool Qualifies(const GlyphRecord& r) {
    if (r.separator || r.flagsSource <= kFlagsKnownAbove) return false;
    const uint16_t f = r.positionFlags;
    const bool top = (f & kPosTop) != 0;
    const bool descender = (f & kPosDescender) != 0;
    // An x-height glyph qualifies as it is. Otherwise exactly one of top and descender must be
    // set: with both or neither, the record is not used to place the line's rows.
    return (f & kPosXHeight) != 0 || top != descender;
}

int BestClass(const GlyphRecord& r) { return r.candidates.count > 0 ? r.candidates.classes[0] : -1; }
// An empty list yields kUnclassifiedDistance here and class -1 above, so callers need no count
// check before comparing.
int BestDistance(const GlyphRecord& r) {
    return r.candidates.count > 0 ? r.candidates.distances[0] : kUnclassifiedDistance;
}

}  // namespace

uint16_t SecondDistance(const CandidateList& list) {
    // A single candidate still gets a rival distance, which lets the ratio test in
    // AssignPositionFlags run without a special case.
    return list.count >= 2 ? list.distances[1] : kMissingSecondDistance;
}

// Three class ranges have three sources: the shared classes use the instance's property table, the
// Thai single classes their own word table, and the clusters a word built from their code points.
// An index outside these ranges gives 0.
uint16_t ThaiClassProperties(int classIndex) {
    if (classIndex < 0 || classIndex >= kThaiSingleClassCount + kThaiClusterCount) return 0;
    if (classIndex < kSharedClassCount) return ClassTables(InstanceId::kTh).classProperties[classIndex];
    if (classIndex < kThaiSingleClassCount) return kThaiOwnWords[classIndex - kSharedClassCount];
    int16_t count = 0;
    const uint16_t* points = ThaiCodePointsOfClass(classIndex, &count);
    if (points == nullptr) return 0;
    uint16_t word = 0;
    for (int i = 0; i < count; ++i) {
        const uint16_t cp = points[i];
        // Vowel signs and tone marks written above the consonant; the next range holds those
        // written below. They set an extent bit directly, without looking up a class of their own.
        if (cp == 0x0E31 || (cp >= 0x0E34 && cp <= 0x0E37) || (cp >= 0x0E47 && cp <= 0x0E4E)) {
            word |= kPosTop;  // marks above
        } else if (cp >= 0x0E38 && cp <= 0x0E3A) {
            word |= kPosDescender;  // marks below
        } else {
            const int single = ThaiClassOfCodePoint(cp);
            // Code points without a single class add nothing. The upper bound also ends the
            // recursion after one level, since the call below can then never reach the cluster
            // branch.
            if (single < 0 || single >= kThaiSingleClassCount) continue;
            uint16_t w = ThaiClassProperties(single);
            // Lowered and raised say where a separate mark sits. Inside a cluster the same part
            // stretches the common box, so the bits become descender and top, which is what a
            // measurement of the whole box reports.
            if (w & kPosLowered) w = static_cast<uint16_t>((w & ~kPosLowered) | kPosDescender);
            if (w & kPosRaised) w = static_cast<uint16_t>((w & ~kPosRaised) | kPosTop);
            word |= w;
        }
    }
    return word;
}

uint8_t IsCaseLookalikeClass(int classIndex) {
    if (classIndex < 0 || classIndex >= kThaiSingleClassCount) return 0;
    return ClassInFlagTable(InstanceId::kTh, FlagTable::kPositionLookalike, classIndex) ? 1 : 0;
}

uint16_t ClassPositionWord(InstanceId id, int classIndex) {
    if (ProfileOf(id).stackedClusters) return ThaiClassProperties(classIndex);
    const ClassTableData& t = ClassTables(id);
    // Unknown classes and instances without a property table get an empty word, which then fails
    // ClassFitsGlyphFlags for glyphs measured as marks, top, descender, x-height or narrow.
    if (classIndex < 0 || classIndex >= t.classCount || t.classProperties == nullptr) return 0;
    return t.classProperties[classIndex];
}

// Marks are settled first and return at once; larger boxes then collect top and descender bits
// independently, and x-height, tall or short is tried only when neither was set. A result of 0
// means that no test decided, and AssignPositionFlags then leaves the source as not set.
uint16_t ClassifyVerticalPosition(InstanceId id, const base::Rect16& box, const BaselineModel& m, uint16_t typicalWidth,
                                  uint16_t typicalHeight, uint8_t italic) {
    const PositionRules& rules = ProfileOf(id).position;
    const int W = typicalWidth;
    const int H = typicalHeight;
    const int wd = Width(box);
    const int hd = Height(box);
    const int top = box.top;
    const int bottom = box.bottom;
    const int a = m.topLine - m.xHeightLine;
    const int x = m.xHeightLine - m.baseline;
    const int d = m.baseline - m.descenderLine;
    const bool twoTopLevels = m.topLine != m.xHeightLine;
    const bool twoBottomLevels = m.baseline != m.descenderLine;

    // Marks.
    const int smallLimit = (H + 1) / 2 + (rules.tallerSmallMarks ? 1 : 0);
    // With W = 20 and H = 30 the limit is 15, so a box 10 wide and 15 high is a small mark. A box
    // 12 wide also passes (96 <= 100) if it is at least 7 high; wider low boxes fall through to
    // the flat-mark test.
    if ((2 * wd <= W || (8 * wd <= 5 * W && wd < 2 * hd)) && hd - 1 < smallLimit) {
        return static_cast<uint16_t>(kPosSmallMark | Placement(box, m, H));
    }
    if (hd < H / 2) return static_cast<uint16_t>(kPosFlatMark | Placement(box, m, H));

    // Top.
    uint16_t u = 0;
    // Height is checked before position, so a low glyph sitting high on the line is not taken for
    // a tall one. With x = 20 and a = 9 the limit is 23: a box 23 rows high is still too low, one
    // of 24 rows goes on to the position tests.
    const bool lowerThanTop = hd - 1 < x + (a + 2) / 3;
    if (lowerThanTop && twoTopLevels) {
        u = 0;
    } else if (lowerThanTop && !twoTopLevels && hd - 1 < 7 * (m.topLine - m.baseline) / 8) {
        // With a single upper level, x is the full row height, so boxes between 7/8 of it and all
        // of it are not ruled out here; their top edge decides below.
        u = 0;
    } else if (top > m.xHeightLine + (a + 1) / 2) {
        u = kPosTop;
    } else if (twoTopLevels) {
        u = 0;
    } else if (top < m.topLine - hd / 6) {
        u = 0;
    } else {
        u = kPosTop;
    }

    // Descender, else x-height, tall or short.
    if (hd >= x + (d + 2) / 3 &&
        ((twoBottomLevels && bottom < m.baseline - d / 2) || bottom < m.baseline - H / 3)) {
        // Added to a top bit already found, so a glyph can carry both. With x = 20, d = 8 and
        // baseline 0, the box must be at least 23 high and reach below row -4; without a separate
        // descender row it must reach more than H/3 below the baseline.
        u |= kPosDescender;
    } else if (u == 0) {
        const bool reachesTop = top >= m.topLine - (a + 1) / 2;
        const bool reachesBelow = bottom <= m.baseline - d / 2 && (twoBottomLevels || bottom <= m.baseline - x / 5);
        // With x = 20 and a = 9, heights up to 23 count as x-height. The 7/8 alternative also
        // serves lines with one upper level, where the first part is false.
        const bool lowEnough = (twoTopLevels && hd < x + a / 2) || hd < 7 * x / 8;
        if (!reachesTop && !reachesBelow && lowEnough) {
            u = kPosXHeight;
        } else if ((twoTopLevels && hd >= m.topLine - m.baseline) ||
                   (twoBottomLevels && hd >= m.xHeightLine - m.descenderLine)) {
            u = kPosTall;
        } else if (hd - 1 < x && a > 0) {
            // Reached by low boxes that failed the x-height test, for instance because they touch
            // the top row or hang below the baseline. Boxes matching none of the three cases keep
            // u at 0.
            u = kPosShort;
        }
    }

    // Narrow.
    if ((wd - 1 < W / 2 && wd - 1 < hd / 2) || wd - 1 < hd / 4 || (italic && 5 * wd <= 3 * W && 8 * wd <= 3 * hd)) {
        // Set in addition to the rows, and also when they stayed undecided. With W = 20, a box 9
        // wide and 30 high passes (8 < 10 and 8 < 15); italic lines get a wider limit of their own
        // because slant widens the box of a stroke.
        u |= kPosNarrow;
    }

    // Raised narrow glyphs (apostrophe-like strokes that are not marks).
    if (rules.raisedNonMarks && twoTopLevels && wd < 2 * hd && top >= m.xHeightLine && 2 * wd <= W &&
        10 * hd < 8 * H) {
        // Given two upper levels and a top at or above the x-height row, Placement can only answer
        // raised here.
        u |= Placement(box, m, H);
    }
    return u;
}

uint16_t ComputeGlyphPositionFlags(InstanceId id, const base::Rect16& box, const GlyphRecord* previous,
                                   const GlyphRecord* next, const BaselineModel& model, uint16_t typicalWidth,
                                   uint16_t typicalHeight, uint8_t italic) {
    // Left scan: a strong reference ends it, the first weak one is kept.
    const GlyphRecord* strong = nullptr;
    // The scan runs from the nearest record outwards, so the first weak reference kept is the
    // nearest one; q holds its distance in records.
    const GlyphRecord* weak = nullptr;
    int P = 1;
    int q = kNoWeakReference;
    // Separators and unusable records also count in P, so it measures steps along the list. If no
    // strong reference is found, P ends one past the number of records scanned.
    for (const GlyphRecord* r = previous; r != nullptr; r = r->prev, ++P) {
        if (!Qualifies(*r)) continue;
        if (!(BestDistance(*r) < kStrongLeftDistance || r->flagsSource >= kFlagsFromClassMin)) continue;
        if (InFlagTable(id, FlagTable::kBaselineReference, BestClass(*r))) {
            strong = r;
            break;
        }
        if (weak == nullptr && InFlagTable(id, FlagTable::kNeighbourReference, BestClass(*r))) {
            weak = r;
            q = P;
        }
    }

    // Right scan.
    const GlyphRecord* right = nullptr;
    int rPos = 1;
    for (const GlyphRecord* r = next; r != nullptr; r = r->next, ++rPos) {
        // Stricter than the left scan: the flags must come from the class itself, and a weak
        // reference is not remembered.
        if (Qualifies(*r) && r->flagsSource == kFlagsFromClass && BestDistance(*r) <= kRightReferenceDistance &&
            InFlagTable(id, FlagTable::kBaselineReference, BestClass(*r))) {
            right = r;
            break;
        }
    }

    const GlyphRecord* left = strong;
    // A weak reference replaces the strong one only when it is at least three times nearer, and it
    // then competes with the right side at three times its distance. For a strong one at 7 and a
    // weak one at 2, 6 <= 7 picks the weak one with P = 6; a right reference at 5 still beats it.
    if (P >= 4 && 3 * q <= P) {
        left = weak;
        P = 3 * q;
    }

    BaselineModel moved = model;
    // A tie goes to the right side. The right record found above only decides the side: the search
    // below starts again with other conditions and may settle on a nearer record.
    if (left != nullptr && (right == nullptr || P < rPos)) {
        ShiftBaselineModel(moved, *left, model, typicalHeight);
    } else {
        const GlyphRecord* fallback = nullptr;
        for (const GlyphRecord* r = next; r != nullptr; r = r->next) {
            if (!Qualifies(*r)) continue;
            if ((BestDistance(*r) <= kRightFallbackDistance &&
                 InFlagTable(id, FlagTable::kBaselineReference, BestClass(*r))) ||
                r->flagsSource >= kFlagsFromClassMin) {
                fallback = r;
                break;
            }
        }
        // The gap is measured in pixels from this glyph's right edge, not in records. If the
        // fallback is too far away or absent, the line's own model is used unmoved.
        if (fallback != nullptr && fallback->left - box.right < kFarNeighbourHeights * int{typicalHeight}) {
            ShiftBaselineModel(moved, *fallback, model, typicalHeight);
        }
    }
    return ClassifyVerticalPosition(id, box, moved, typicalWidth, typicalHeight, italic);
}

void AssignPositionFlags(InstanceId id, GlyphRecord* line, const BaselineModel& model, uint16_t typicalWidth,
                         uint16_t typicalHeight, uint8_t italic) {
    if (line == nullptr) return;
    const ClassTableData& t = ClassTables(id);
    const int H = typicalHeight;
    const int nClass = ClassOfCode(id, 'n');
    int records = 0;
    int upper = 0;
    int glyphs = 0;
    for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        ++records;
        if (g->separator) continue;
        ++glyphs;
        const int best = BestClass(*g);
        if (best >= 0 && best < t.classCount && t.charTypes != nullptr && (t.charTypes[best] & kCharUpper) != 0) {
            ++upper;
        }
    }
    // Separators count in the total, which makes the test stricter: of 10 records, 9 capitals pass
    // (90 > 80) and 8 do not.
    const bool mostlyCapitals = 10 * upper > 8 * records;

    // Confident glyphs take their class's word.
    auto confident = [&](const GlyphRecord& g, int ratio, bool nException) {
        if (g.candidates.count == 0) return false;
        const int best = g.candidates.classes[0];
        // The best distance must be clearly below the second: at ratio 14, a best of 1000 needs a
        // second above 1400; at 13, above 1300. Equality fails.
        if (!(ratio * int{g.candidates.distances[0]} < 10 * int{SecondDistance(g.candidates)})) return false;
        if (!InFlagTable(id, FlagTable::kBaselineReference, best)) return false;
        if (!(2 * Height(g.Box()) > H)) return false;
        // In a line of capitals a best class n is doubtful, so its x-height word is not taken on
        // trust and the glyph is measured instead.
        return !(nException && mostlyCapitals && best == nClass);
    };
    int confidentCount = 0;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->separator) continue;
        if (confident(*g, 14, true)) {
            g->positionFlags = ClassPositionWord(id, g->candidates.classes[0]);
            g->flagsSource = kFlagsFromClass;
            ++confidentCount;
        } else {
            // Flags from an earlier run must be cleared before measuring, because
            // ComputeGlyphPositionFlags reads the flags and sources of the neighbours.
            g->positionFlags = 0;
            g->flagsSource = kFlagsNotSet;
        }
    }
    // Fewer than one glyph in ten was confident, so there are hardly any references. The second
    // try relaxes the ratio and admits n; it only adds glyphs, since whatever passed at 14 also
    // passes at 13.
    if (10 * confidentCount < glyphs) {
        for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
            if (g->separator || !confident(*g, 13, false)) continue;
            g->positionFlags = ClassPositionWord(id, g->candidates.classes[0]);
            g->flagsSource = kFlagsFromClass;
        }
    }

    // The others are measured, then measured again with their neighbours' flags known.
    auto measure = [&](GlyphRecord& g) {
        const uint16_t f =
            ComputeGlyphPositionFlags(id, g.Box(), g.prev, g.next, model, typicalWidth, typicalHeight, italic);
        g.positionFlags = f;
        g.flagsSource = f != 0 ? kFlagsMeasured : kFlagsNotSet;
    };
    // In this pass a glyph sees measured flags on its left but not yet on its right. The next pass
    // repeats the measurement with both sides filled in, and leaves class-derived flags alone
    // because they are the anchors.
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (!g->separator && g->flagsSource == kFlagsNotSet) measure(*g);
    }
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (!g->separator && g->flagsSource != kFlagsFromClass) measure(*g);
    }
}

int ClassFitsGlyphFlags(InstanceId id, int classIndex, uint16_t flags, int subLanguage, int position) {
    // Nothing was measured, so nothing can contradict the class; reranking then keeps the best
    // candidate.
    if (flags == 0) return 1;
    const uint16_t w = ClassPositionWord(id, classIndex);
    if (flags & (kPosFlatMark | kPosSmallMark)) {
        // Raised a and o (as in ordinal signs) are accepted although their word describes a
        // full-size letter, but only for the best candidate, since position is its rank.
        if (ProfileOf(id).position.italianRaisedMarks && subLanguage == kItalianSubLanguage && position <= 0 &&
            (flags & kPosRaised) && (IsClassOf(id, classIndex, 'a') || IsClassOf(id, classIndex, 'o'))) {
            return 1;
        }
        const uint16_t mark = (flags & kPosFlatMark) ? kPosFlatMark : kPosSmallMark;
        if ((w & mark) == 0) return 0;
        if (flags & kPosRaised) return (w & kPosRaised) ? 1 : 0;
        if (flags & kPosLowered) return (w & kPosLowered) ? 1 : 0;
        if (flags & kPosCentred) return (w & kPosCentred) ? 1 : 0;
        return 1;
    }
    const uint16_t rows = flags & (kPosTop | kPosDescender | kPosXHeight);
    // The class must have every measured row bit but may have more: a class with top and descender
    // fits a glyph measured with top alone.
    if ((w & rows) != rows) return 0;
    // The test is one-sided: a glyph measured narrow needs a narrow class, while one not measured
    // narrow does not exclude it. It also returns before tall and short are looked at.
    if (flags & kPosNarrow) return (w & kPosNarrow) ? 1 : 0;
    if (flags & kPosTall) return (w & (kPosTop | kPosDescender)) ? 1 : 0;
    if (flags & kPosShort) return ((w & kPosXHeight) || !(w & (kPosTop | kPosDescender))) ? 1 : 0;
    return 1;
}

int FirstFittingCandidate(InstanceId id, const uint16_t* classes, int count, uint16_t flags, int start,
                          int subLanguage) {
    // A result of count or more means that nothing fits, so callers test k >= n rather than
    // equality.
    if (start >= count) return start;
    for (int i = start; i < count; ++i) {
        if (ClassFitsGlyphFlags(id, classes[i], flags, subLanguage, i)) return i;
    }
    return count;
}

void PromoteCandidate(CandidateList& list, int k) {
    if (k <= 0 || k >= list.count || k >= kMaxCandidates) return;
    PromoteListCandidate(list, k);
}

int IsConfusionPartner(InstanceId id, int a, int b) {
    // Cluster classes have no partner lists. The lookup is directed: it asks whether b is listed
    // under a, and the caller passes the current best as a.
    if (ProfileOf(id).stackedClusters && (a >= kThaiSingleClassCount || b >= kThaiSingleClassCount)) return 0;
    const ConfusionGroups& groups = StateOf(id).confusion;
    if (a < 0 || static_cast<size_t>(a) >= groups.partnerCounts.size() ||
        static_cast<size_t>(a) >= groups.partners.size()) {
        return 0;
    }
    const int n = groups.partnerCounts[static_cast<size_t>(a)];
    for (int i = 0; i < n && i < kMaxPartners; ++i) {
        if (groups.partners[static_cast<size_t>(a)][static_cast<size_t>(i)] == b) return 1;
    }
    return 0;
}

void RerankCandidatesByPosition(AlphabeticLineContext& context, GlyphRecord& glyph) {
    const InstanceId id = context.instance;
    const PositionRules& rules = ProfileOf(id).position;
    CandidateList& list = glyph.candidates;
    const int n = list.count < kMaxCandidates ? list.count : kMaxCandidates;
    if (glyph.separator || n == 0) return;
    const uint16_t f = glyph.positionFlags;
    // Instances without the Italian mask pass 0, which keeps the raised a and o exception switched
    // off.
    const int subLanguage = ProfileOf(id).italianMask ? context.subLanguage : 0;

    int k = FirstFittingCandidate(id, list.classes, n, f, 0, subLanguage);
    if (k == 0) return;
    const int b = list.classes[0];
    const int cSmall = ClassOfCode(id, 'c');
    const int gCapital = ClassOfCode(id, 'G');
    const int cCapital = ClassOfCode(id, 'C');
    // When c does not fit and G is the first that does, a C right behind it is preferred if it is
    // less than a ninth worse: with G at 2000, C at 2200 passes (19800 < 20000).
    if (rules.centralEuropean && k < n && b == cSmall && list.classes[k] == gCapital && k + 1 < n &&
        list.classes[k + 1] == cCapital && 9 * int{list.distances[k + 1]} < 10 * int{list.distances[k]}) {
        ++k;
    }
    if (k >= n) {
        // No candidate fits. The order stays as it was, and the source records that the best
        // reading contradicts the position.
        glyph.flagsSource = kFlagsRejectBest;
        return;
    }
    const int a = list.classes[k];
    const int d0 = list.distances[0];
    const int dk = list.distances[k];
    const uint16_t bWord = ClassPositionWord(id, b);
    const uint16_t aWord = ClassPositionWord(id, a);
    const bool bTilde = IsClassOf(id, b, '~');
    const bool bQuote = IsClassOf(id, b, '"');

    // F is the allowed distance ratio in tenths, chosen by the first matching case and then
    // possibly replaced twice below. With F = 18 and a best distance of 900, the fitting candidate
    // must be below 1620.
    int F = 0;
    if (glyph.flagsSource == kFlagsNotSet) {
        F = 11;
    } else if (f & kPosSmallMark) {
        F = 18;
    } else if ((f & kPosFlatMark) && !bTilde && (rules.centralEuropean || !bQuote)) {
        F = 18;
    } else if ((f & kPosXHeight) && (bWord & kPosDescender)) {
        F = 11;
    } else if (!rules.centralEuropean && (f & kPosRaised) && bQuote && IsClassOf(id, a, '~')) {
        F = 10;
    } else if (rules.greekIotaFactor && (f & kPosXHeight) && (f & kPosNarrow) && IsClassOf(id, b, 0xBA)) {
        F = 16;  // capital iota with tonos (Windows-1253 0xBA) read on an x-height stroke
    } else {
        // A best distance under 1000 gives 15 + 1 = 16, one of 1200 gives 11 + 1 = 12, and a
        // position look-alike adds 2. The better the best match, the wider the ratio, as small
        // distances differ by larger factors.
        int base = d0 < kVeryGoodDistance ? 15 : 11;
        if (rules.lowRankPenalty && k >= kLowRank && dk > kLowRankDistance) --base;
        F = base + (d0 < kGoodDistance ? 1 : 0) + (InFlagTable(id, FlagTable::kPositionLookalike, b) ? 2 : 0);
    }
    // Replaces the factor above to make it hard for a small-mark class to win on a glyph not
    // measured as a small mark; the hyphen is exempt.
    if ((aWord & kPosSmallMark) && !(f & kPosSmallMark) && !IsClassOf(id, a, '-')) {
        F = IsClassOf(id, a, ',') ? 12 : 11;
    }
    // Comes last so that it also overrides the small-mark limit: known confusion partners may be
    // up to twice as distant.
    if (IsConfusionPartner(id, b, a)) F = 20;

    // Equality is a rejection too, and a best distance of 0 can never be displaced.
    if (!(d0 * F > 10 * dk)) {
        glyph.flagsSource = kFlagsRejectBest;
        return;
    }
    // Vetoes of the instances that keep them.
    if (rules.latinCaseVeto) {
        // Relies on the class order of these instances: 0 to 25 small letters, 26 to 51 capitals.
        // Position alone may not turn a small letter into a capital.
        const bool bLower = b >= 0 && b < 26;
        const bool aUpper = a >= 26 && a < 52;
        const bool tallStroke = Height(glyph.Box()) > 2 * Width(glyph.Box());
        if ((bLower && aUpper) || (IsClassOf(id, b, 'l') && IsClassOf(id, a, '\\') && tallStroke)) {
            glyph.flagsSource = kFlagsRejectBest;
            return;
        }
    }
    if (rules.letterCaseVeto) {
        // Without a case table both flags stay false and just the two stroke vetoes remain.
        const uint8_t* letterCase = ClassTables(id).letterCase;
        const int count = ClassCount(id);
        const bool bLower = letterCase != nullptr && b < count && letterCase[b] == 0;
        const bool aUpper = letterCase != nullptr && a < count && letterCase[a] == 1;
        const bool tallStroke = Height(glyph.Box()) > 2 * Width(glyph.Box());
        if ((bLower && aUpper) || (IsClassOf(id, b, 'l') && IsClassOf(id, a, '\\') && tallStroke) ||
            (IsClassOf(id, b, 0x00EC) && IsClassOf(id, a, 'l'))) {
            glyph.flagsSource = kFlagsRejectBest;
            return;
        }
    }
    if (rules.capitalCForG && b == cSmall && a == gCapital) {
        for (int j = 0; j < n; ++j) {
            if (list.classes[j] != cCapital) continue;
            // G may win only if C is at least 1.2 times as far. With G at 1500 and C at 1700,
            // 18000 > 17000 hands the place to C with distance 1499. The test cannot hold for dk =
            // 0, so dk - 1 does not wrap.
            if (12 * dk > 10 * int{list.distances[j]}) {
                list.distances[j] = static_cast<uint16_t>(dk - 1);
                k = j;
            }
            break;
        }
    }
    // k is at least 1 here, so the promotion does change the best candidate; flagsSource keeps its
    // value, unlike on the rejecting paths.
    PromoteCandidate(list, k);
}

}  // namespace lexiscope::alphabetic
