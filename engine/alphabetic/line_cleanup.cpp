// Italic detection and line clean-up passes (see line_cleanup.h): run by the
// line pipelines after the first classification (italic flag), after the merge
// passes (re-match of close calls) and after the last context rules (trimming
// of the line's ends and word spaces).
//
// Notes:
//  1. The italic measure counts the outline pixels of reliable glyphs and how
//     many of them continue up-right versus down-right; a slanted stroke
//     continues up-right much more often.
//  2. Every walk takes a record's next link before it may remove the record.
//  3. Class indices read from records are checked against the instance's
//     tables before any table is indexed.
#include "engine/alphabetic/line_cleanup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_features.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/lookalike.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

namespace {

// Glyph bitmap byte of ink; every other value is background.
constexpr uint8_t kInkByte = 0;
constexpr uint8_t kBackgroundByte = 0xFF;
// Largest bitmap CropGlyphColumns makes (no real glyph comes near this).
constexpr int64_t kMaxCropBytes = int64_t{1} << 28;

// Italic measure: per-mille of outline pixels, and the up-right count of the
// second test.
constexpr int64_t kItalicMeasureScale = 1000;
constexpr int64_t kItalicMeasureLimit = 70;
constexpr int64_t kItalicUpRightMinimum = 100;
constexpr int64_t kItalicFallbackLimit = 100;

// Re-match thresholds (percent) of DistinctAlternativeRatio: a glyph of a word
// the word list knows is re-matched when the alternative is within its best
// distance, other glyphs when it is within 1.2 times.
constexpr uint16_t kRatioKnownWord = 100;
constexpr uint16_t kRatioUnknownWord = 120;
// Candidates spread more than a fifth beyond the best: d0 x 12 < dLast x 10.
constexpr uint32_t kSpreadBest = 12;
constexpr uint32_t kSpreadLast = 10;
// Flags-source values from which the position flags restrict the re-match.
constexpr uint8_t kFlagsSourceTrusted = 2;
// Classes below this index are letters (a..z, A..Z) in the apostrophe test.
constexpr int kLetterClassEnd = 52;

// Distance bands of the line-end trimming.
constexpr uint16_t kTrimUnclearStart = 2501;  // unclear from here when also doubtful or a symbol
constexpr uint16_t kTrimEndDoubtful = 2301;   // at the line end: unclear from here when doubtful
constexpr uint16_t kTrimEndHyphen = 1901;     // a hyphen after a space or at the start
// Mean width unit of the apostrophe rule: 1/100000 pixel.
constexpr int64_t kMeanWidthScale = 100000;
// Symbol-pair rule: a mark after a full stop or comma taller than 2.3 times it.
constexpr int kTallerBy = 23;
constexpr int kTallerByBase = 10;

// Thai: classes above this index are stacked clusters.
constexpr int kThaiLastSingleClass = kThaiSingleClassCount - 1;

// The letters-and-digits instance measures b d f h i j m n p q r t u B D E F H
// I J L P T U 0 1 8 for the italic test (it keeps no flag table): bit i for class i.
constexpr int AlnumClassOfChar(char c) {
    return c >= 'a' && c <= 'z' ? c - 'a' : c >= 'A' && c <= 'Z' ? 26 + (c - 'A') : 52 + (c - '0');
}
constexpr uint64_t AlnumMaskOf(const char* chars) {
    uint64_t mask = 0;
    for (; *chars != '\0'; ++chars) mask |= uint64_t{1} << AlnumClassOfChar(*chars);
    return mask;
}
constexpr uint64_t kAlnumItalicMeasureMask = AlnumMaskOf("bdfhijmnpqrtuBDEFHIJLPTU018");

int Width(const GlyphRecord& g) { return static_cast<int16_t>(g.right - g.left + 1); }
int Height(const GlyphRecord& g) { return static_cast<int16_t>(std::abs(g.top - g.bottom) + 1); }
int BestClass(const GlyphRecord& g) { return g.candidates.classes[0]; }
uint16_t BestDistance(const GlyphRecord& g) { return g.candidates.distances[0]; }

// CharTypeTable value of a class; 0 for a class outside the table.
uint8_t CharTypeOf(InstanceId id, int classIndex) {
    const std::vector<uint8_t>& types = StateOf(id).charTypes;
    if (classIndex >= 0 && static_cast<size_t>(classIndex) < types.size()) return types[static_cast<size_t>(classIndex)];
    const ClassTableData& t = ClassTables(id);
    if (t.charTypes != nullptr && classIndex >= 0 && classIndex < t.classCount) return t.charTypes[classIndex];
    return 0;
}

// Class of a named ASCII character in the instance (through its own code map:
// the code table of the 8-bit instances, the code-point maps of the UTF-16
// ones); -1 when it has none.
int NamedClass(InstanceId id, char c) {
    const auto code = static_cast<uint16_t>(static_cast<unsigned char>(c));
    const int cls = ClassOfCode(id, code);
    if (cls < 0 || cls == kNoClass || cls >= ClassTables(id).classCount) return -1;
    return cls;
}

// The named classes the rules test.
struct NamedClasses {
    int slash, hyphen, apostrophe, fullStop, comma, openParen, closeParen, one;
    explicit NamedClasses(InstanceId id)
        : slash(NamedClass(id, '/')),
          hyphen(NamedClass(id, '-')),
          apostrophe(NamedClass(id, '\'')),
          fullStop(NamedClass(id, '.')),
          comma(NamedClass(id, ',')),
          openParen(NamedClass(id, '(')),
          closeParen(NamedClass(id, ')')),
          one(NamedClass(id, '1')) {}
};

bool Is(int cls, int named) { return named >= 0 && cls == named; }

// ---------------------------------------------------------------- italic measure

struct SlantCounts {
    int64_t total = 0;
    int64_t upRight = 0;
    int64_t downRight = 0;
};

// Adds the outline pixels of one w x h bitmap (rows bottom-up) to the counts.
void CountSlantPixels(const uint8_t* bitmap, int w, int h, SlantCounts& counts) {
    auto ink = [&](int x, int y) { return bitmap[static_cast<int64_t>(y) * w + x] == kInkByte; };
    for (int y = 0; y < h; ++y) {
        if (ink(0, y)) ++counts.total;
        if (w >= 2 && ink(w - 1, y)) ++counts.total;
    }
    for (int x = 1; x + 1 < w; ++x) {
        for (int y = 0; y < h; ++y) {
            if (!ink(x, y)) continue;
            if (y != 0 && y != h - 1) {
                bool edge = false;
                for (int dy = -1; dy <= 1 && !edge; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if ((dx != 0 || dy != 0) && !ink(x + dx, y + dy)) {
                            edge = true;
                            break;
                        }
                    }
                }
                if (!edge) continue;
            }
            ++counts.total;
            if (y < h - 1 && ink(x + 1, y + 1)) ++counts.upRight;
            if (y > 0 && ink(x + 1, y - 1)) ++counts.downRight;
        }
    }
}

// True when the record's bitmap can be measured.
bool Measurable(const GlyphRecord& g) { return g.bitmap != nullptr && Width(g) >= 1 && Height(g) >= 1; }

// True when the glyph belongs to the measured class set and is reliable.
bool ReliableForSlant(InstanceId id, const CleanupPolicy& policy, const GlyphRecord& g) {
    const int cls = BestClass(g);
    const bool measured = policy.alnum ? (cls < 64 && ((kAlnumItalicMeasureMask >> cls) & 1) != 0)
                                       : ClassInFlagTable(id, FlagTable::kItalicMeasure, cls);
    return measured && BestDistance(g) < policy.italicDistanceLimit;
}

int64_t SlantMeasure(const SlantCounts& c) { return (c.upRight - c.downRight) * kItalicMeasureScale / c.total; }

// ---------------------------------------------------------------- separator rules

enum class SeparatorForm { kTrim, kDrop };

// Word-space rules over the inner separators of the line.
void ApplySeparatorRules(InstanceId id, GlyphList& list, GlyphRecord* line, uint16_t typicalHeight,
                         SeparatorForm form) {
    const NamedClasses named(id);
    const int H = typicalHeight;
    GlyphRecord* next = nullptr;
    for (GlyphRecord* s = line->firstChild; s != nullptr; s = next) {
        next = s->next;
        GlyphRecord* p = s->prev;
        GlyphRecord* x = s->next;
        if (!s->separator || p == nullptr || x == nullptr) continue;
        const bool narrow = 2 * Width(*s) < H;
        const int pc = BestClass(*p);
        const int xc = BestClass(*x);
        const bool glyphs = !p->separator && !x->separator;
        if (glyphs && CharTypeOf(id, pc) == kCharDigit && CharTypeOf(id, xc) == kCharDigit) {
            if ((Is(pc, named.one) || Is(xc, named.one)) && narrow) RemoveGlyphRecord(list, s);
            continue;
        }
        if (glyphs && CharTypeOf(id, pc) == kCharSymbol && CharTypeOf(id, xc) == kCharSymbol) {
            const bool applies = form == SeparatorForm::kTrim
                                     ? !Is(xc, named.openParen) && !Is(pc, named.closeParen)
                                     : Is(xc, named.openParen) && !Is(pc, named.closeParen);
            if (applies) {
                const bool afterStop = Is(pc, named.fullStop) || Is(pc, named.comma);
                const bool keep = afterStop && Height(*x) * kTallerByBase > Height(*p) * kTallerBy;
                if (!keep && narrow) RemoveGlyphRecord(list, s);
                continue;
            }
        }
        if (Is(xc, named.fullStop) || Is(xc, named.comma) || Is(xc, named.hyphen) || Is(pc, named.hyphen)) {
            RemoveGlyphRecord(list, s);
        }
    }
}

// ---------------------------------------------------------------- trimming

bool IsSymbolClass(InstanceId id, int cls) { return CharTypeOf(id, cls) == kCharSymbol; }

// Line start: unreliable first records.
bool UnreliableAtStart(InstanceId id, const CleanupPolicy& policy, const GlyphRecord& r) {
    if (r.separator) return true;
    const uint16_t d = BestDistance(r);
    if (d > policy.trimDistanceLimit) return true;
    return d >= kTrimUnclearStart &&
           (r.contextMark == 0 || r.flagsSource == kFlagsRejectBest || IsSymbolClass(id, BestClass(r)));
}

// Line end: unreliable last records.
bool UnreliableAtEnd(InstanceId id, const CleanupPolicy& policy, const NamedClasses& named, const GlyphRecord& r) {
    if (r.separator) return true;
    const uint16_t d = BestDistance(r);
    if (d > policy.trimDistanceLimit) return true;
    if (d >= kTrimEndDoubtful && (r.contextMark == 0 || r.flagsSource == kFlagsRejectBest)) return true;
    if (d >= kTrimUnclearStart && IsSymbolClass(id, BestClass(r))) return true;
    return d >= kTrimEndHyphen && Is(BestClass(r), named.hyphen) && (r.prev == nullptr || r.prev->separator);
}

// Nearest letter on one side of a record (class type at most 5, class not 0).
const GlyphRecord* NearestLetter(InstanceId id, const GlyphRecord* from, bool forward) {
    for (const GlyphRecord* r = forward ? from->next : from->prev; r != nullptr; r = forward ? r->next : r->prev) {
        const int cls = BestClass(*r);
        if (cls != 0 && CharTypeOf(id, cls) <= (kCharLetter | kCharUpper)) return r;
    }
    return nullptr;
}

// True when the apostrophe a sits wrongly against its present neighbour n.
bool ApostropheMisplacedBy(InstanceId id, const NamedClasses& named, const GlyphRecord& a, const GlyphRecord& n,
                           int h16, bool isNext) {
    const int nc = BestClass(n);
    const bool tallLetter = (CharTypeOf(id, nc) & kCharLetter) != 0 && (n.positionFlags & kPosTop) != 0;
    if (!n.separator && !tallLetter && !Is(nc, named.apostrophe) && a.top <= n.top + h16) return true;
    return a.top < n.top - h16 && (!isNext || nc != 0);
}

}  // namespace

// ---------------------------------------------------------------- DetectItalicLine

int DetectItalicLine(InstanceId instance, GlyphRecord* line) {
    if (line == nullptr) return 0;
    const CleanupPolicy& policy = ProfileOf(instance).cleanup;
    const int classCount = TraitsOf(instance).classCount;

    SlantCounts counts;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (policy.thai) {
            if (BestClass(*g) > kThaiLastSingleClass) continue;
        } else if (BestClass(*g) >= classCount) {
            g->candidates.classes[0] = static_cast<uint16_t>(classCount - 1);
        }
        if (g->separator || !ReliableForSlant(instance, policy, *g) || !Measurable(*g)) continue;
        CountSlantPixels(g->bitmap, Width(*g), Height(*g), counts);
    }
    if (counts.total > 0) {
        const int64_t m = SlantMeasure(counts);
        return (m > kItalicMeasureLimit || (m > policy.italicSecondLimit && counts.upRight > kItalicUpRightMinimum))
                   ? 1
                   : 0;
    }

    // No reliable glyph: every record counts.
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (Measurable(*g)) CountSlantPixels(g->bitmap, Width(*g), Height(*g), counts);
    }
    if (counts.total == 0) return 0;
    return SlantMeasure(counts) > kItalicFallbackLimit ? 1 : 0;
}

// ---------------------------------------------------------------- DistinctAlternativeRatio

uint16_t DistinctAlternativeRatio(InstanceId instance, const CandidateList& candidates, const ConfusionGroups& groups) {
    const int count = std::min<int>(candidates.count, kMaxCandidates);
    if (count < 2) return kNoDistinctAlternative;
    const int best = candidates.classes[0];
    const uint32_t d0 = candidates.distances[0];
    if (d0 == 0) return kNoDistinctAlternative;
    auto ratio = [&](int i) {
        const uint32_t r = uint32_t{candidates.distances[i]} * 100u / d0;
        return static_cast<uint16_t>(std::min<uint32_t>(r, UINT16_MAX));
    };
    if (ProfileOf(instance).cleanup.thai && best > kThaiLastSingleClass) return ratio(1);

    const bool hasGroup = static_cast<size_t>(best) < groups.partnerCounts.size() &&
                          static_cast<size_t>(best) < groups.partners.size();
    const int partnerCount = hasGroup ? std::min<int>(groups.partnerCounts[static_cast<size_t>(best)], kMaxPartners) : 0;
    for (int i = 1; i < count; ++i) {
        bool partner = false;
        for (int k = 0; k < partnerCount && !partner; ++k) {
            partner = groups.partners[static_cast<size_t>(best)][static_cast<size_t>(k)] == candidates.classes[i];
        }
        if (!partner) return ratio(i);
    }
    return kNoDistinctAlternative;
}

// ---------------------------------------------------------------- ReclassifyAmbiguousGlyphs

namespace {

// Class lists up to this size live on the stack.
constexpr int kStackClassListCapacity = 256;

// Working areas of one re-match (fixed size; the Thai class list comes from the heap).
struct RematchWork {
    alignas(32) uint8_t grid[kGridBytes];
    alignas(32) uint8_t features[kFeatureLength];
};

// True when the class is admitted by the call's class mask.
bool MaskAdmits(InstanceId id, int cls, const ClassMask& mask) {
    const ClassTableData& t = ClassTables(id);
    if (cls < 0 || cls >= t.classCount) return false;
    if (t.languageMaskBytes != nullptr) return (t.languageMaskBytes[cls] & mask.maskByte) != 0;
    return mask.requestTable != nullptr && (mask.requestTable[cls] & mask.maskWord) != 0;
}

// Apostrophe placement test against one neighbour of the glyph.
bool ApostropheFitsBeside(const GlyphRecord& g, const GlyphRecord* n) {
    if (n == nullptr || BestClass(*n) >= kLetterClassEnd) return true;
    return (int{g.bottom} - int{n->bottom}) * 4 >= Height(*n);
}

// The classes the glyph is matched against again; returns how many (at most capacity).
int RematchClassList(InstanceId id, const CleanupPolicy& policy, const NamedClasses& named, const GlyphRecord& g,
                     const ClassMask& mask, uint16_t* out, int capacity) {
    const CandidateList& c = g.candidates;
    const int count = std::min<int>(c.count, kMaxCandidates);
    const bool spread = uint32_t{c.distances[0]} * kSpreadBest < uint32_t{c.distances[count - 1]} * kSpreadLast;
    const bool apostropheFits =
        !policy.apostropheRule || g.next == nullptr || (ApostropheFitsBeside(g, g.next) && ApostropheFitsBeside(g, g.prev));
    const int classCount = ClassTables(id).classCount;
    int n = 0;
    auto consider = [&](int cls) {
        if (n >= capacity || cls < 0 || cls >= classCount) return;
        if (g.flagsSource >= kFlagsSourceTrusted && ClassFitsGlyphFlags(id, cls, g.positionFlags) == 0) return;
        if (policy.apostropheRule && Is(cls, named.apostrophe) && !apostropheFits) return;
        out[n++] = static_cast<uint16_t>(cls);
    };
    if (spread) {
        for (int i = 0; i < count; ++i) consider(c.classes[i]);
    } else {
        for (int cls = 0; cls < classCount; ++cls) {
            if (MaskAdmits(id, cls, mask)) consider(cls);
        }
    }
    return n;
}

// Thai: merges the new candidates into the glyph's list, which keeps its count.
void MergeCandidates(CandidateList& list, const CandidateList& fresh) {
    const int count = std::min<int>(list.count, kMaxCandidates);
    if (count == 0) return;
    for (int k = 0; k < std::min<int>(fresh.count, kMaxCandidates); ++k) {
        const uint16_t cls = fresh.classes[k];
        const uint16_t d = fresh.distances[k];
        int at = -1;
        for (int i = 0; i < count; ++i) {
            if (list.classes[i] == cls) {
                at = i;
                break;
            }
        }
        if (at >= 0) {
            if (list.distances[at] <= d) continue;
        } else {
            if (d >= list.distances[count - 1]) continue;
            at = count - 1;  // the last entry drops off
        }
        int i = at;
        while (i > 0 && list.distances[i - 1] > d) {
            list.classes[i] = list.classes[i - 1];
            list.distances[i] = list.distances[i - 1];
            --i;
        }
        list.classes[i] = cls;
        list.distances[i] = d;
    }
}

// Word-list status of the word starting at a record: 1 found, -1 not found.
int WordStatus(InstanceId id, GlyphRecord* from, uint8_t italic, int16_t mode, GlyphRecord** after) {
    GlyphRecord* first = nullptr;
    char text[kWordTextCapacity] = {};
    *after = nullptr;
    if (ProfileOf(id).cleanup.thai) {
        // The Thai word list has no look-up on this road yet: no Thai word is known.
        return -1;
    }
    ExtractNextWord(id, from, &first, after, text, italic != 0);
    return IsDictionaryWord(id, mode, text) > 0 ? 1 : -1;
}

}  // namespace

int ReclassifyAmbiguousGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint8_t italic,
                              const ClassMask& mask, int16_t mode) {
    const InstanceId id = context.instance;
    const CleanupPolicy& policy = ProfileOf(id).cleanup;
    if (policy.thai && italic == 0) return 0;
    if (line == nullptr) return policy.thai ? 0 : 1;

    // The class list: on the stack, or from the heap for the Thai instance's 1109 classes.
    const int classCount = ClassTables(id).classCount;
    uint16_t stackList[kStackClassListCapacity];
    DriverBlock<uint16_t> heapList;
    uint16_t* classList = stackList;
    if (classCount > kStackClassListCapacity) {
        heapList = AllocDriverBlock<uint16_t>(static_cast<size_t>(classCount));
        if (heapList == nullptr) return 0;
        classList = heapList.get();
    }
    const NamedClasses named(id);
    const ConfusionGroups& groups = StateOf(id).confusion;
    RematchWork work;
    int merged = 0;

    int status = 0;
    GlyphRecord* nextWord = line->firstChild;
    GlyphRecord* next = nullptr;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = next) {
        next = g->next;
        if (g == nextWord) status = WordStatus(id, g, italic, mode, &nextWord);
        if (g->separator) continue;

        if (g->candidates.count > 0) {
            const int best = BestClass(*g);
            const bool symbol = CharTypeOf(id, best) == kCharSymbol && !Is(best, named.slash);
            const uint16_t threshold = (status < 0 || symbol) ? kRatioUnknownWord : kRatioKnownWord;
            if (DistinctAlternativeRatio(id, g->candidates, groups) < threshold) {
                const int n = RematchClassList(id, policy, named, *g, mask, classList, classCount);
                if (n >= 2) {
                    const int w = Width(*g);
                    const int h = Height(*g);
                    if (!NormalizeGlyph64(w, h, g->bitmap, work.grid)) continue;
                    ExtractGlyphFeatures(work.grid, w, h, work.features);
                    const int found = context.secondary == nullptr
                                          ? -1
                                          : MatchPrototypes(*context.secondary, work.features, classList,
                                                            static_cast<int16_t>(n));
                    if (found < 0) return policy.thai ? (merged != 0 ? 1 : 0) : 0;
                    if (found >= 1) {
                        CandidateList fresh = g->candidates;
                        fresh.count = static_cast<uint16_t>(std::min(found, kMaxCandidates));
                        for (int i = 0; i < fresh.count; ++i) {
                            fresh.classes[i] = context.secondary->candidates[i].classIndex;
                            fresh.distances[i] = static_cast<uint16_t>(
                                std::min<uint32_t>(context.secondary->candidates[i].distance, UINT16_MAX));
                        }
                        if (policy.thai) {
                            if (fresh.classes[0] != best) {
                                MergeCandidates(g->candidates, fresh);
                                merged = 1;
                            }
                        } else {
                            if (policy.resolveLookalikes) {
                                const GlyphQuery query{static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, g->bitmap};
                                ResolveLookalikeCandidates(id, work.grid, query, fresh, true);
                            }
                            // A letter the word list chose for a piece of a cut
                            // ligature is not given up for a symbol.
                            const bool keepsLetter = g->spare == kSpareWordLetter &&
                                                     CharTypeOf(id, fresh.classes[0]) == kCharSymbol;
                            if (fresh.classes[0] != best && !keepsLetter &&
                                (ClassInFlagTable(id, FlagTable::kRecheckReplaceable, best) ||
                                 ClassInFlagTable(id, FlagTable::kRecheckPreferred, fresh.classes[0]))) {
                                g->candidates.count = fresh.count;
                                std::memcpy(g->candidates.classes, fresh.classes, sizeof fresh.classes);
                                std::memcpy(g->candidates.distances, fresh.distances, sizeof fresh.distances);
                            }
                        }
                    }
                }
            }
        }
        if (!g->separator && g->candidates.count == 0) RemoveGlyphRecord(list, g);
    }
    return policy.thai ? merged : 1;
}

// ---------------------------------------------------------------- TrimLineNoise

void TrimLineNoise(InstanceId instance, GlyphList& list, GlyphRecord* line, uint16_t typicalHeight) {
    if (line == nullptr) return;
    const CleanupPolicy& policy = ProfileOf(instance).cleanup;
    const NamedClasses named(instance);
    const int h16 = typicalHeight / 16;

    while (line->firstChild != nullptr && UnreliableAtStart(instance, policy, *line->firstChild)) {
        RemoveGlyphRecord(list, line->firstChild);
    }
    GlyphRecord* last = line->firstChild;
    while (last != nullptr && last->next != nullptr) last = last->next;
    while (last != nullptr && UnreliableAtEnd(instance, policy, named, *last)) {
        GlyphRecord* before = last->prev;
        RemoveGlyphRecord(list, last);
        last = before;
    }

    // Mean width less one pixel: in 1/100000 pixel (a floating mean for letters-and-digits).
    int64_t sum = 0;
    int64_t n = 0;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        sum += int64_t{g->right} - int64_t{g->left};
        ++n;
    }
    if (n == 0) return;
    const int64_t q = sum / n;
    const int64_t meanScaled = q * kMeanWidthScale + (sum - q * n) * kMeanWidthScale / n;
    const double meanWidth = static_cast<double>(sum) / static_cast<double>(n);
    auto wider = [&](int64_t gap) {
        return policy.alnum ? static_cast<double>(gap) > meanWidth : gap * kMeanWidthScale > meanScaled;
    };

    GlyphRecord* next = nullptr;
    for (GlyphRecord* a = line->firstChild; a != nullptr; a = next) {
        next = a->next;
        if (a->separator) {
            if (a->prev == nullptr) RemoveGlyphRecord(list, a);
            continue;
        }
        if (!Is(BestClass(*a), named.apostrophe)) continue;
        const GlyphRecord* p = a->prev;
        const GlyphRecord* x = a->next;
        const bool lonely = (p == nullptr || p->separator) && (x == nullptr || x->separator);
        const bool misplaced = (p != nullptr && ApostropheMisplacedBy(instance, named, *a, *p, h16, false)) ||
                               (x != nullptr && ApostropheMisplacedBy(instance, named, *a, *x, h16, true));
        const GlyphRecord* leftLetter = NearestLetter(instance, a, false);
        const GlyphRecord* rightLetter = NearestLetter(instance, a, true);
        const bool apart = leftLetter != nullptr && rightLetter != nullptr &&
                           wider(int64_t{a->left} - leftLetter->right) && wider(int64_t{rightLetter->left} - a->right);
        if (lonely || misplaced || apart) RemoveGlyphRecord(list, a);
    }

    ApplySeparatorRules(instance, list, line, typicalHeight, SeparatorForm::kTrim);

    if (policy.alnum) {
        for (GlyphRecord* g = line->firstChild; g != nullptr; g = next) {
            next = g->next;
            if (Height(*g) * 2 < typicalHeight) RemoveGlyphRecord(list, g);
        }
    }
}

void DropSpuriousSeparators(InstanceId instance, GlyphList& list, GlyphRecord* line, uint16_t typicalHeight) {
    if (line == nullptr) return;
    ApplySeparatorRules(instance, list, line, typicalHeight, SeparatorForm::kDrop);
}

// ---------------------------------------------------------------- CropGlyphColumns

namespace {

bool RowHasInk(const uint8_t* row, int32_t firstColumn, int32_t lastColumn) {
    for (int32_t x = firstColumn; x <= lastColumn; ++x) {
        if (row[x] == kInkByte) return true;
    }
    return false;
}

}  // namespace

uint8_t* CropGlyphColumns(const uint8_t* bitmap, base::Rect16& piece, int32_t rowLength, int32_t rowCount,
                          int32_t firstColumn, int32_t lastColumn) {
    if (bitmap == nullptr || rowLength <= 0 || rowCount < 0 || firstColumn < 0 || lastColumn < firstColumn ||
        lastColumn >= rowLength) {
        return nullptr;
    }
    const int32_t width = lastColumn - firstColumn + 1;

    // Lowest and highest rows with ink in the chosen columns.
    int32_t lowest = -1;
    for (int32_t y = 0; y < rowCount; ++y) {
        if (RowHasInk(bitmap + int64_t{y} * rowLength, firstColumn, lastColumn)) {
            lowest = y;
            break;
        }
    }
    int32_t firstRow = 0;
    int32_t rows = 0;
    if (lowest >= 0) {
        int32_t highest = lowest;
        for (int32_t y = rowCount - 1; y > lowest; --y) {
            if (RowHasInk(bitmap + int64_t{y} * rowLength, firstColumn, lastColumn)) {
                highest = y;
                break;
            }
        }
        const int16_t base = piece.bottom;
        piece.bottom = static_cast<int16_t>(base + lowest);
        piece.top = static_cast<int16_t>(base + highest);
        firstRow = lowest;
        rows = highest - lowest + 1;
    } else {
        // No ink: the box keeps its rows and the copy its full height.
        rows = std::abs(int32_t{piece.top} - int32_t{piece.bottom}) + 1;
    }

    const int64_t bytes = int64_t{width} * rows;
    if (bytes > kMaxCropBytes) return nullptr;
    auto* out = static_cast<uint8_t*>(DriverMalloc(static_cast<size_t>(bytes)));
    if (out == nullptr) return nullptr;
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* dst = out + int64_t{r} * width;
        const int32_t y = firstRow + r;
        if (y < rowCount) {
            std::memcpy(dst, bitmap + int64_t{y} * rowLength + firstColumn, static_cast<size_t>(width));
        } else {
            // A box taller than its bitmap: the missing rows are background.
            std::memset(dst, kBackgroundByte, static_cast<size_t>(width));
        }
    }
    return out;
}

}  // namespace lexiscope::alphabetic
