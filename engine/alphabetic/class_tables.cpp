// Class tables of the ten alphabetic recogniser instances: code <-> class
// maps, and the candidate class subset that the prototype matcher ranks for a glyph.
#include "engine/alphabetic/class_tables.h"

#include <algorithm>

#include "engine/alphabetic/instance_profile.h"

namespace lexiscope::alphabetic {
namespace {

#include "engine/alphabetic/tables/class_tables_data.inc"

// What an id outside the ten reads: no classes, no tables.
constexpr ClassTableData kNoTables{};

// Class of a code point through an instance's direct table and sorted pairs.
int ClassOfCodePointIn(const ClassTableData& t, uint16_t code) {
    // Codes below lowCodeBound index a dense array directly; codes from the bound upwards go
    // through the search below.
    if (code < t.lowCodeBound) return t.lowCodeClasses[code];
    const CodePointClass* end = t.codePointClasses + t.codePointClassCount;
    // The binary search needs the pairs in ascending code point order. It stops at the first pair
    // not below code, which can be a larger one or the end, hence the equality test. A code
    // without a pair gives class 0.
    const CodePointClass* it = std::lower_bound(t.codePointClasses, end, code,
                                                [](const CodePointClass& e, uint16_t c) { return e.codePoint < c; });
    return (it != end && it->codePoint == code) ? it->classIndex : 0;
}

// ASCII A..Z folded to lower case, as the word comparisons do.
uint16_t FoldAscii(uint16_t u) { return (u >= 'A' && u <= 'Z') ? uint16_t(u + ('a' - 'A')) : u; }

// The first unit that differs after folding both sides decides the order. There is no terminator
// test, so both arrays must hold n readable units.
int CompareFolded(const uint16_t* a, const uint16_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        const uint16_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Writes the classes of list admitted by admit, in list order.
template <class Admit>
int FilterList(const uint16_t* list, int count, uint16_t* out, int written, Admit admit) {
    // Writing starts at out[written] and the result is the new total, so the caller must provide
    // room for whatever admit lets through.
    for (int i = 0; i < count; ++i)
        if (admit(list[i])) out[written++] = list[i];
    return written;
}

}  // namespace

const ClassTableData& ClassTables(InstanceId id) {
    return IsInstance(id) ? *kInstanceTables[static_cast<int>(id)] : kNoTables;
}

const uint16_t (&ThaiClusterTable())[kThaiClusterCount][4] { return kThaiClusterTable; }

int InitClassTables(InstanceId id) {
    if (!IsInstance(id)) return 0;
    const ClassTableData& t = ClassTables(id);
    InstanceState& state = StateOf(id);
    // The builder resets its partner counts first, so initialising an instance again does not pile
    // up partners.
    BuildConfusionGroups(state.confusion, t.lookalike, t.partnerClassCount);
    state.charTypes.assign(t.charTypes, t.charTypes + t.classCount);
    state.tablesReady = true;
    return 1;
}

// The tables are static data. What InitClassTables stored in the instance's state stays there, and
// tablesReady stays set.
void ReleaseClassTables(InstanceId) {}

uint16_t ClassCode(InstanceId id, int classIndex) {
    const ClassTableData& t = ClassTables(id);
    if (classIndex < 0 || classIndex >= t.classCodeCount) return 0;
    return t.classCodes[classIndex];
}

int ClassOfCode(InstanceId id, uint16_t code) {
    if (!IsInstance(id)) return kNoClass;
    const ClassTableData& t = ClassTables(id);
    // A flat code table, where the instance has one, replaces the pair search. The miss value
    // depends on the path: kNoClass here, 0 from ClassOfCodePointIn.
    if (t.codeClasses != nullptr) return code < t.codeClassCount ? t.codeClasses[code] : kNoClass;
    return ClassOfCodePointIn(t, code);
}

int ArabicClassOfCodePoint(uint16_t code) { return ClassOfCodePointIn(kArTables, code); }
int ThaiClassOfCodePoint(uint16_t code) { return ClassOfCodePointIn(kThTables, code); }
int VietnameseClassOfCodePoint(uint16_t code) { return ClassOfCodePointIn(kViTables, code); }

uint16_t ToLowerVietnamese(uint16_t code) {
    constexpr uint16_t kCaseOffset = 0x20;
    if ((code >= 'A' && code <= 'Z') || (code >= 0x00C0 && code <= 0x00DD))
        return static_cast<uint16_t>(code + kCaseOffset);
    // Each of these capitals stands directly before its small letter, as 0x01AF before 0x01B0.
    // They are listed singly because 0x01AF is odd, so a parity rule like the one below would not
    // fit them.
    switch (code) {
        case 0x0102: case 0x0110: case 0x0128: case 0x0168: case 0x01A0: case 0x01AF:
            return static_cast<uint16_t>(code + 1);
        default:
            break;
    }
    // Capitals of the Latin Extended Additional letters stand on even code points.
    if (code >= 0x1EA0 && code <= 0x1EF8 && code % 2 == 0) return static_cast<uint16_t>(code + 1);
    return code;
}

int ThaiClassOfCluster(const uint16_t* units, int count) {
    if (units == nullptr || count < 1 || count > 4) return -1;
    if (count == 1) return ThaiClassOfCodePoint(units[0]);
    // The cluster table has two parts: the two-unit clusters first, then the longer ones. The
    // search stays inside the part for count, and each part must be sorted in the order of
    // CompareFolded.
    int low = count == 2 ? 0 : kThaiTwoPointClusters;
    int high = count == 2 ? kThaiTwoPointClusters - 1 : kThaiClusterCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int c = CompareFolded(units, kThaiClusterTable[middle], count);
        // Cluster classes are numbered after the single code points, so row 0 is class
        // kThaiSingleClassCount; ThaiCodePointsOfClass subtracts the same offset.
        if (c == 0) return kThaiSingleClassCount + middle;
        if (c < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return -1;
}

const uint16_t* ThaiCodePointsOfClass(int classIndex, int16_t* count) {
    if (classIndex < 0 || classIndex >= kThaiSingleClassCount + kThaiClusterCount) return nullptr;
    if (classIndex < kThaiSingleClassCount) {
        if (count != nullptr) *count = 1;
        return &kThClassCodes[classIndex];
    }
    const uint16_t* entry = kThaiClusterTable[classIndex - kThaiSingleClassCount];
    // Short rows are filled up with zeros, but a four-unit row has no terminator. A caller must
    // therefore go by the count, not look for a closing zero.
    int16_t n = 0;
    while (n < 4 && entry[n] != 0) ++n;
    if (count != nullptr) *count = n;
    return entry;
}

const uint16_t* StaticLanguageMask(InstanceId id, int subLanguage) {
    const ClassTableData& t = ClassTables(id);
    if (t.languageMasks == nullptr) return nullptr;
    int table = 0;
    // A sub-language outside 0..15 uses mask table 0. The tables lie end to end, classCount
    // entries each, so with 100 classes table 2 would start at entry 200.
    if (subLanguage >= 0 && subLanguage < 16) table = t.languageMaskIndex[subLanguage];
    return t.languageMasks + size_t(table) * size_t(t.classCount);
}

bool ClassInFlagTable(InstanceId id, FlagTable table, int classIndex) {
    const ClassTableData& t = ClassTables(id);
    const int which = static_cast<int>(table);
    if (which < 0 || which >= kFlagTableCount || classIndex < 0 || classIndex >= t.classCount) return false;
    const uint8_t* flags = t.flagTables[which];
    return flags != nullptr && flags[classIndex] != 0;
}

bool MaskAdmitsClass(InstanceId id, const ClassMask& mask, uint16_t cls) {
    const ClassTableData& t = ClassTables(id);
    if (cls >= t.classCount) return false;
    // Masks come in two kinds: a static byte per class tested against the request's maskByte, or a
    // table supplied with the request and tested against maskWord. Without either table no class
    // is admitted.
    if (t.languageMaskBytes != nullptr) return (t.languageMaskBytes[cls] & mask.maskByte) != 0;
    return mask.requestTable != nullptr && (mask.requestTable[cls] & mask.maskWord) != 0;
}

// The cases are tried in a fixed order and the first that applies returns: second set, stored
// categories, small marks, flat marks, narrow shapes, then every admitted class. Some cases append
// letters without checking whether they are already in the list, so out needs room beyond the
// admitted classes.
int SelectCandidateClasses(InstanceId id, const GlyphQuery& query, uint16_t* out, const ClassMask& mask) {
    if (out == nullptr) return 0;
    const ClassTableData& t = ClassTables(id);
    const int n = t.classCount;
    if (n == 0) return 0;  // no instance
    const bool byteMask = t.languageMaskBytes != nullptr;
    auto admit = [&](uint16_t c) -> bool { return MaskAdmitsClass(id, mask, c); };
    const unsigned maskValue = byteMask ? mask.maskByte : mask.maskWord;
    const uint16_t shape = query.shape;

    // The letters-and-digits instance: its second set replaces the subset.
    const InstanceProfile& profile = ProfileOf(id);
    // This test comes before the shape tests, so the second set ignores both the glyph's shape and
    // the admit filter.
    if (profile.lettersDigitsMasks && (mask.maskByte & kAlnumSecondSetMask) != 0) {
        for (int c = 0; c < kAlnumSecondSetClasses; ++c) out[c] = static_cast<uint16_t>(c);
        return kAlnumSecondSetClasses;
    }

    auto narrowSubset = [&](bool appendJ) {
        int written = 0;
        for (int c = 0; c < n; ++c) {
            const uint16_t cls = static_cast<uint16_t>(c);
            if (admit(cls) && t.classProperties != nullptr && (t.classProperties[c] & kNarrowClassFlag) != 0)
                out[written++] = cls;
        }
        // J is appended without asking the mask or the narrow flag.
        if (appendJ) out[written++] = static_cast<uint16_t>(ClassOfCode(id, 'J'));
        return written;
    };
    auto allAdmitted = [&]() {
        int written = 0;
        for (int c = 0; c < n; ++c)
            if (admit(static_cast<uint16_t>(c))) out[written++] = static_cast<uint16_t>(c);
        return written;
    };
    // True for odd values below 8: bit 0 is set and nothing above bit 2, so 5 passes and 9 does
    // not.
    const bool maskTakesJ = maskValue == 1 || maskValue == 3 || maskValue == 5 || maskValue == 7;

    if (t.categories != nullptr) {
        // Arabic: its own categories, tested in their stored order.
        for (int k = 0; k < t.categoryCount; ++k) {
            const ShapeCategoryList& cat = t.categories[k];
            if ((shape & cat.shapeBit) == 0) continue;
            if (cat.shapeBit == kArabicHarakat) {
                std::copy_n(cat.classes, cat.count, out);  // not filtered by the mask
                return cat.count;
            }
            // The first category whose bit is set decides, even when the mask leaves its list
            // empty; later categories are not tried.
            return FilterList(cat.classes, cat.count, out, 0, admit);
        }
        if (shape & kArabicNarrow) return narrowSubset(maskTakesJ);
        return allAdmitted();
    }

    // An instance without mark lists skips both mark cases, and its small or flat shapes fall
    // through to the narrow test or the full set.
    const bool hasMarkLists = t.smallMarks != nullptr;
    if (hasMarkLists && (shape & kShapeSmallMark)) {
        int written = FilterList(t.smallMarks, t.smallMarkCount, out, 0, admit);
        if (profile.italianMask && (mask.maskWord & kWeuItalianMask)) {
            out[written++] = static_cast<uint16_t>(ClassOfCode(id, 'o'));
            out[written++] = static_cast<uint16_t>(ClassOfCode(id, 'a'));
        }
        return written;
    }
    if (hasMarkLists && (shape & kShapeFlatMark)) {
        int written = FilterList(t.flatMarks, t.flatMarkCount, out, 0, admit);
        // The two letters join a flat mark just when the glyph is narrower than one and a half
        // times its height: 14 by 10 passes (28 < 30), 15 by 10 does not (30 < 30).
        if (profile.italianMask && (mask.maskWord & kWeuItalianMask) &&
            int{query.width} * 2 < int{query.height} * 3) {
            out[written++] = static_cast<uint16_t>(ClassOfCode(id, 'o'));
            out[written++] = static_cast<uint16_t>(ClassOfCode(id, 'a'));
        }
        return written;
    }
    if (shape & kShapeNarrow) {
        // Here bit 0 alone decides, so a mask byte of 9 takes J although maskTakesJ would refuse
        // it.
        const bool appendJ = profile.lettersDigitsMasks ? (mask.maskByte & 1) != 0 : maskTakesJ;
        return narrowSubset(appendJ);
    }
    return allAdmitted();
}

// Moves entry i to the front and shifts the entries before it down by one: a, b, c, d with i = 2
// becomes c, a, b, d. Distances travel with their classes, so the list may no longer ascend by
// distance.
void PromoteListCandidate(CandidateList& list, int i) {
    if (i <= 0 || i >= kMaxCandidates) return;
    const uint16_t savedClass = list.classes[i];
    const uint16_t savedDistance = list.distances[i];
    for (int k = i; k >= 1; --k) {
        list.classes[k] = list.classes[k - 1];
        list.distances[k] = list.distances[k - 1];
    }
    list.classes[0] = savedClass;
    list.distances[0] = savedDistance;
}

}  // namespace lexiscope::alphabetic
