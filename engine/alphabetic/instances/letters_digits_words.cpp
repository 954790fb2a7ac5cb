// Word module of the letters-and-digits instance (see letters_digits_words.h).
#include "engine/alphabetic/instances/letters_digits_words.h"

#include <cstring>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/word_lookup.h"

namespace lexiscope::alphabetic::alnum {
namespace {

// "dicteng.dat": 30 bucket ends after a 120-byte header, then the
// attribute area (30 first-word numbers, one uint16 mask per word).
constexpr int kAttributedHeaderEntries = 30;
// The size serves twice: for the table of bucket ends that opens the file, and for the equally
// long table of first-word numbers that opens the attribute area.
constexpr int64_t kAttributedHeaderBytes = kAttributedHeaderEntries * 4;
// Operation types: one letter for one glyph, two letters for one glyph.
constexpr int16_t kOneForOne = 11;
// Named from the written side: two letters stand where one glyph was read. The number 21 agrees
// with the spelling tables, but their array of the same name holds type 12, the opposite
// direction.
constexpr int16_t kTwoForOne = 21;

// Copies a word of at most 31 letters and its terminator into a 32-byte text.
void CopyText(char* to, const char* from) {
    const size_t n = strnlen(from, kSpellingTextSize - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Assembles the bytes in little-endian order, so the pointer needs no alignment and the host's
// byte order does not matter. A value with the top bit set comes out negative, which the callers'
// range checks then reject.
int64_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

uint8_t Fold(uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 0x20) : b; }

// Orders by unsigned bytes after folding A-Z to lower case. Both binary searches depend on it, so
// each bucket must be sorted in exactly this order or words that are present will be missed.
int CompareNoCase(const uint8_t* a, const uint8_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        const uint8_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// n must be the length of w. The test t <= n runs first, because otherwise w + n - t would point
// before the start of the word.
bool EndsWith(const char* w, int n, const char* tail) {
    const int t = static_cast<int>(std::strlen(tail));
    return t <= n && std::memcmp(w + n - t, tail, static_cast<size_t>(t)) == 0;
}

// The first `keep` letters of w followed by `tail`, into out.
void Build(char* out, const char* w, int keep, const char* tail) {
    // Clearing the whole buffer supplies the terminator that strcat looks for, since the memcpy
    // below copies letters without one.
    std::memset(out, 0, kSpellingTextSize);
    if (keep < 0) keep = 0;
    // Six bytes stay free for the tail and its terminator. The longest tail passed in this module
    // is "fiest", five letters, so a longer tail would need a larger reserve here.
    if (keep > kSpellingTextSize - 6) keep = kSpellingTextSize - 6;
    std::memcpy(out, w, static_cast<size_t>(keep));
    std::strcat(out, tail);
}

// Records of one rule run.
struct Records {
    // Both pointers belong to the caller and may be null; lookups then still run, but nothing is
    // recorded. The count is advanced in place, so the caller sees the records of a run that found
    // nothing.
    SpellingCandidate* list;
    int* count;

    // Stores a stem to search later. The cost field holds no cost here but a packed pair, the
    // attribute mask in the upper 16 bits and the suffix code in the lower, which the suggestion
    // step hands to the search as its packed terms. When the list is full the stem is dropped
    // without notice.
    void Add(const char* stem, uint16_t mask, int code, const SpellingEdit* ops = nullptr, int opCount = 0) {
        if (list == nullptr || count == nullptr || *count >= kMaxSpellingCandidates) return;
        SpellingCandidate& r = list[*count];
        std::memset(&r, 0, sizeof r);
        CopyText(r.text, stem);
        r.cost = static_cast<int32_t>((static_cast<uint32_t>(mask) << 16) | static_cast<uint32_t>(code));
        for (int i = 0; i < opCount && i < kMaxSpellingEdits; ++i) SetCandidateOperation(r, i, ops[i].position, ops[i].type);
        ++*count;
    }
    // Looks the stem up; a stem not found is recorded.
    bool Try(const char* stem, uint16_t mask, int code, const SpellingEdit* ops = nullptr, int opCount = 0) {
        // Only the answer 1 counts as found. Both -1 (absent, or lacking the attribute) and -2
        // (cannot be looked up) lead to a record, so a missing list turns every attempt into a
        // record.
        if (LookupAttributedWord(stem, mask) == 1) return true;
        Add(stem, mask, code, ops, opCount);
        return false;
    }
};

// Record 0 takes the repair's operations.
void SetRepairOperations(Records& r, const char* output, uint16_t mask, int code, const SpellingEdit* ops, int opCount) {
    if (r.list == nullptr || r.count == nullptr) return;
    // If the first stem tried was found, no record exists yet, so one is added to carry the
    // operations. Otherwise record 0 is an earlier failed stem, which keeps its text and packed
    // cost and only has its operations replaced. The caller reads just the edits of record 0 after
    // a successful repair.
    if (*r.count == 0) {
        r.Add(output, mask, code);
    }
    SpellingCandidate& first = r.list[0];
    // SetCandidateOperation increments this count on each call, so operations left from the failed
    // attempt must be discounted first.
    first.editCount = 0;
    for (int i = 0; i < opCount; ++i) SetCandidateOperation(first, i, ops[i].position, ops[i].type);
}

}  // namespace

// Answers 1 for a listed word, -1 for an absent one and -2 when the question cannot be put to the
// list. Letter case is ignored throughout.
int LookupWord8(const char* word, int listIndex) {
    const InstanceState& state = StateOf(InstanceId::kAlnum);
    if (listIndex != 0 || word == nullptr) return -2;
    const MappedWordList& list = state.wordList;
    if (list.base == nullptr || state.wordArea == nullptr) return -2;
    const int n = BoundedLength8(word, kMaxWordLength);
    if (n < kMinWordLength || n > kMaxWordLength) return -2;
    // Words of one length lie back to back without terminators, and the table holds byte offsets
    // into the word area. For a five-letter word, entries 3 and 4 bound the bucket; offsets 100
    // and 150 would mean ten words.
    const int64_t start = state.bucketTable[n - 2];
    const int64_t end = state.bucketTable[n - 1];
    const int64_t area = state.wordArea - list.base;
    if (start < 0 || end <= start || area < 0 || area + end > list.size) return -2;
    const int64_t count = (end - start) / n;
    if (count <= 0) return -2;
    const uint8_t* words = state.wordArea + start;
    const auto* key = reinterpret_cast<const uint8_t*>(word);
    int64_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const int c = CompareNoCase(key, words + mid * n, n);
        if (c == 0) return 1;
        if (c < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return -1;
}

// Folds -1 and -2 together into 0, so a word the list cannot hold is refused just like an absent
// one.
int AcceptsWord(int16_t, const char* word) { return LookupWord8(word, 0) == 1 ? 1 : 0; }

// Finds the word by binary search in the bucket of its length, then tests its attribute mask. An
// answer of -1 means absent, differently capitalised, or present without any requested attribute;
// -2 means the lookup could not be made.
int LookupAttributedWord(const char* word, uint16_t mask) {
    const MappedWordList& list = StateOf(InstanceId::kAlnum).secondList;
    if (list.base == nullptr || word == nullptr) return -2;
    const int n = BoundedLength8(word, kMaxWordLength);
    if (n < kMinWordLength || n > kMaxWordLength) return -2;
    const int64_t size = list.size;
    if (size < kAttributedHeaderBytes) return -2;
    // Entry n - 1 ends the bucket of the next shorter length and so starts this one. Reading entry
    // n needs n below 30, which the length limit above has to guarantee.
    const int64_t start = ReadI32(list.base + 4 * (n - 1));
    const int64_t end = ReadI32(list.base + 4 * n);
    if (start < 0 || end <= start || kAttributedHeaderBytes + end > size) return -2;
    const int64_t count = (end - start) / n;
    if (count <= 0) return -2;
    const uint8_t* words = list.base + kAttributedHeaderBytes + start;
    const auto* key = reinterpret_cast<const uint8_t*>(word);
    int64_t lo = 0, hi = count - 1, found = -1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const uint8_t* entry = words + mid * n;
        int c = 0;
        // An entry with a capital first letter matches only in its exact spelling: against
        // "Paris", the key "paris" compares equal after folding and is refused. A lower-case entry
        // such as "table" also accepts "Table". Steering still uses the folded order, as the
        // bucket is sorted that way.
        if (entry[0] >= 'A' && entry[0] <= 'Z') {
            if (std::memcmp(key, entry, static_cast<size_t>(n)) == 0) {
                found = mid;
                break;
            }
            c = CompareNoCase(key, entry, n);
            if (c == 0) return -1;  // the same word in another capitalisation
        } else {
            c = CompareNoCase(key, entry, n);
            if (c == 0) {
                found = mid;
                break;
            }
        }
        if (c < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    if (found < 0) return -1;
    // Returning here means that a plain membership question succeeds even if the attribute area is
    // damaged or absent.
    if (mask == kAnyAttribute) return 1;
    // The word's mask: attribute area at 120 + h[29], first numbers a[0..29], then the masks.
    const int64_t attributes = kAttributedHeaderBytes + ReadI32(list.base + 4 * (kAttributedHeaderEntries - 1));
    if (attributes < kAttributedHeaderBytes || attributes + kAttributedHeaderBytes > size) return -1;
    // Words are numbered across all lengths: the first number of this length plus the position in
    // the bucket. With a first number of 400 and position 7, word 407 has its two mask bytes 814
    // bytes past the number table.
    const int64_t number = ReadI32(list.base + attributes + 4 * (n - 1)) + found;
    const int64_t at = attributes + kAttributedHeaderBytes + 2 * number;
    if (number < 0 || at + 2 > size) return -1;
    const uint16_t wordMask = static_cast<uint16_t>(list.base[at] | (list.base[at + 1] << 8));
    // One shared bit is enough; the word need not have all the requested attributes.
    return (wordMask & mask) != 0 ? 1 : -1;
}

// Extends the word in place, so the buffer needs room for up to four more letters: a doubled
// consonant plus "ing". Codes outside the suffix range leave the word unchanged.
void AppendEnglishSuffix(char* word, int code) {
    if (word == nullptr) return;
    // Indexed by the suffix code, so the order must follow the kSuffix constants. The three "ing"
    // entries differ only in what happens to the stem first.
    static constexpr const char* kTails[] = {"",   "s",   "es",  "ies", "d",    "ed",  "ied", "r",
                                             "er", "ier", "st",  "est", "iest", "ing", "ing", "ing"};
    if (code < kSuffixS || code > kSuffixDoubleIng) return;
    const size_t n = std::strlen(word);
    const bool drop = code == kSuffixIes || code == kSuffixIed || code == kSuffixIer || code == kSuffixIest ||
                      code == kSuffixEIng;
    // The dropped letter is the stem's final "y" or "e": "city" becomes "cit" and then "cities",
    // "make" becomes "mak" and then "making". The doubling branch turns "run" into "runn" before
    // "ing", and must write a new terminator because the copied letter overwrites the old one.
    if (drop && n > 0) {
        word[n - 1] = '\0';
    } else if (code == kSuffixDoubleIng && n > 0) {
        word[n] = word[n - 1];
        word[n + 1] = '\0';
    }
    std::strcat(word, kTails[code]);
}

// Returns 1 at the first stem found with the right attribute. On 0, the records hold the stems
// that failed, each with the mask and suffix needed to search for it and inflect the result again.
// Endings are matched in lower case only, and a word goes through just one ending family.
int StripEnglishInflections(const char* word, SpellingCandidate* records, int* count) {
    if (count != nullptr) *count = 0;
    if (word == nullptr) return 0;
    const int n = BoundedLength8(word, kSpellingTextSize - 2);
    if (n < 1 || n > kSpellingTextSize - 2) return 0;
    Records r{records, count};
    char stem[kSpellingTextSize];
    auto attempt = [&](int keep, const char* tail, uint16_t mask, int code) {
        Build(stem, word, keep, tail);
        return r.Try(stem, mask, code);
    };
    if (EndsWith(word, n, "s")) {
        // Shorter cuts follow longer ones: "cities" tries "citie", then "citi", then "city" with
        // the "y" restored.
        if (attempt(n - 1, "", kPluralMask, kSuffixS)) return 1;
        if (n >= 2 && EndsWith(word, n, "es")) {
            if (attempt(n - 2, "", kPluralMask, kSuffixEs)) return 1;
            if (n >= 3 && EndsWith(word, n, "ies") && attempt(n - 3, "y", kPluralMask, kSuffixIes)) return 1;
        }
    } else if (EndsWith(word, n, "d")) {
        if (attempt(n - 1, "", kVerbMask, kSuffixD)) return 1;
        if (n >= 2 && EndsWith(word, n, "ed")) {
            if (attempt(n - 2, "", kVerbMask, kSuffixEd)) return 1;
            if (n >= 3 && EndsWith(word, n, "ied") && attempt(n - 3, "y", kVerbMask, kSuffixIed)) return 1;
        }
    } else if (n >= 2 && EndsWith(word, n, "er")) {
        if (attempt(n - 1, "", kCompareMask, kSuffixR)) return 1;
        if (attempt(n - 2, "", kCompareMask, kSuffixEr)) return 1;
        if (n >= 3 && EndsWith(word, n, "ier") && attempt(n - 3, "y", kCompareMask, kSuffixIer)) return 1;
    } else if (n >= 3 && EndsWith(word, n, "est")) {
        if (attempt(n - 2, "", kCompareMask, kSuffixSt)) return 1;
        if (attempt(n - 3, "", kCompareMask, kSuffixEst)) return 1;
        if (n >= 4 && EndsWith(word, n, "iest") && attempt(n - 4, "y", kCompareMask, kSuffixIest)) return 1;
    } else if (n >= 3 && EndsWith(word, n, "ing")) {
        if (attempt(n - 3, "", kVerbMask, kSuffixIng)) return 1;
        if (attempt(n - 3, "e", kVerbMask, kSuffixEIng)) return 1;
        // For "running" the letters before "ing" are equal, so after "runn" and "runne" have
        // failed, "run" is tried. Words such as "falling" are settled earlier by "fall".
        if (n >= 5 && word[n - 4] == word[n - 5] && attempt(n - 4, "", kVerbMask, kSuffixDoubleIng)) return 1;
    }
    return 0;
}

// Assumes that the ending itself was misread, and checks a corrected reading by looking up its
// stem. On 1, out holds the whole repaired word and record 0 its operations; on 0, out is
// untouched and the records list the stems tried, as starting points for further searches.
int RepairEnglishInflection(const char* word, SpellingCandidate* records, int* count, char* out) {
    if (count != nullptr) *count = 0;
    if (word == nullptr || out == nullptr) return 0;
    const int n = BoundedLength8(word, kSpellingTextSize - 2);
    if (n < 2 || n > kSpellingTextSize - 2) return 0;
    Records r{records, count};
    char candidate[kSpellingTextSize];
    auto found = [&](const char* output, uint16_t mask, int code, const SpellingEdit* ops, int opCount) {
        CopyText(out, output);
        SetRepairOperations(r, output, mask, code, ops, opCount);
        return 1;
    };
    const auto i16 = [](int v) { return static_cast<int16_t>(v); };

    // -s, -d, -er: "c" read for "e" ("cs"), or "h" read for "fi" ("hes").
    struct EndFamily {
        char last;
        uint16_t mask;
        int plainCode, iCode;
        const char* fTail;  // w minus 3 + "fi" + this ending
    };
    static constexpr EndFamily kFamilies[] = {
        {'s', kPluralMask, kSuffixEs, kSuffixIes, "fies"},
        {'d', kVerbMask, kSuffixEd, kSuffixIed, "fied"},
        {'r', kCompareMask, kSuffixEr, kSuffixIer, "fier"},
    };
    // For "boxcs" the repaired text is "boxes", with one operation of type 11 at position 3, and
    // the stem looked up is "box". Positions count in the word as read, not in the repaired one.
    for (const EndFamily& f : kFamilies) {
        const char cEnd[3] = {'c', f.last, '\0'};
        const char hEnd[4] = {'h', 'e', f.last, '\0'};
        if (!EndsWith(word, n, cEnd) && !(n >= 3 && EndsWith(word, n, hEnd))) continue;
        char e[kSpellingTextSize];
        std::memcpy(e, word, static_cast<size_t>(n) + 1);
        e[n - 2] = 'e';
        const SpellingEdit eOp{i16(n - 2), kOneForOne};
        Build(candidate, word, n - 2, "");
        if (r.Try(candidate, f.mask, f.plainCode, &eOp, 1)) return found(e, f.mask, f.plainCode, &eOp, 1);
        if (n >= 3 && word[n - 3] == 'i') {
            Build(candidate, word, n - 3, "y");
            if (r.Try(candidate, f.mask, f.iCode, &eOp, 1)) return found(e, f.mask, f.iCode, &eOp, 1);
        }
        // "satished" gives the stem "satisfy" and the output "satisfied", with type 21 at position
        // 5. In "satishcd" the "c" is misread too, so the second operation, type 11 at position 6,
        // is kept as well.
        if (n >= 3 && word[n - 3] == 'h') {
            SpellingEdit ops[2] = {{i16(n - 3), kTwoForOne}, eOp};
            const int opCount = word[n - 2] == 'c' ? 2 : 1;
            Build(candidate, word, n - 3, "fy");
            if (r.Try(candidate, f.mask, f.iCode, ops, opCount)) {
                char output[kSpellingTextSize];
                Build(output, word, n - 3, f.fTail);
                return found(output, f.mask, f.iCode, ops, opCount);
            }
        }
    }
    // -est: "cst", or "hest".
    if (n >= 3 && (EndsWith(word, n, "cst") || (n >= 4 && EndsWith(word, n, "hest")))) {
        char e[kSpellingTextSize];
        std::memcpy(e, word, static_cast<size_t>(n) + 1);
        e[n - 3] = 'e';
        const SpellingEdit eOp{i16(n - 3), kOneForOne};
        Build(candidate, word, n - 3, "");
        if (r.Try(candidate, kCompareMask, kSuffixEst, &eOp, 1)) return found(e, kCompareMask, kSuffixEst, &eOp, 1);
        if (n >= 4 && word[n - 4] == 'i') {
            Build(candidate, word, n - 4, "y");
            if (r.Try(candidate, kCompareMask, kSuffixIest, &eOp, 1))
                return found(e, kCompareMask, kSuffixIest, &eOp, 1);
        }
        // "leahest" leads to the stem "leafy" and the output "leafiest", with type 21 at position
        // 3.
        if (n >= 4 && word[n - 4] == 'h') {
            SpellingEdit ops[2] = {{i16(n - 4), kTwoForOne}, eOp};
            const int opCount = word[n - 3] == 'c' ? 2 : 1;
            Build(candidate, word, n - 4, "fy");
            if (r.Try(candidate, kCompareMask, kSuffixIest, ops, opCount)) {
                char output[kSpellingTextSize];
                Build(output, word, n - 4, "fiest");
                return found(output, kCompareMask, kSuffixIest, ops, opCount);
            }
        }
    }
    // -ing: "mg" (m for "in"), "lng"/"hng" (l for i, h for fi), "iog" (o for
    // n), "iny"/"hny" (y for g).
    if (n < 3) return 0;
    const char last = word[n - 1], second = word[n - 2], third = word[n - 3];
    // cut is how many letters read belong to the damaged ending: two for "mg", since one glyph
    // covers "in", and three otherwise. When "h" stood for "fi", its "f" belongs to the stem and
    // is put back through addF, so "surhng" yields "surf".
    int cut = 0;
    bool addF = false;
    SpellingEdit ops[2];
    int opCount = 0;
    if (second == 'm' && last == 'g') {
        cut = 2;
        ops[opCount++] = {i16(n - 2), kTwoForOne};
    } else if (second == 'n' && last == 'g' && (third == 'l' || third == 'h')) {
        cut = 3;
        addF = third == 'h';
        ops[opCount++] = {i16(n - 3), third == 'h' ? kTwoForOne : kOneForOne};
    } else if (second == 'o' && last == 'g' && third == 'i') {
        cut = 3;
        ops[opCount++] = {i16(n - 2), kOneForOne};
    } else if (second == 'n' && last == 'y' && (third == 'i' || third == 'h')) {
        cut = 3;
        addF = third == 'h';
        if (third == 'h') ops[opCount++] = {i16(n - 3), kTwoForOne};
    } else {
        return 0;
    }
    // Added last so that positions ascend: "surhny" gets type 21 at 3 and then type 11 at 5. Two
    // slots suffice, because no branch above stores more than one operation.
    if (last == 'y') ops[opCount++] = {i16(n - 1), kOneForOne};
    char s[kSpellingTextSize];
    Build(s, word, n - cut, addF ? "f" : "");
    const int sn = static_cast<int>(std::strlen(s));
    char output[kSpellingTextSize];
    if (r.Try(s, kVerbMask, kSuffixIng, ops, opCount)) {
        Build(output, s, sn, "ing");
        return found(output, kVerbMask, kSuffixIng, ops, opCount);
    }
    // Covers stems that lose their "e": "makmg" leaves "mak", and "make" is looked up. The output
    // is built from s without the "e", giving "making".
    Build(candidate, s, sn, "e");
    if (r.Try(candidate, kVerbMask, kSuffixEIng, ops, opCount)) {
        Build(output, s, sn, "ing");
        return found(output, kVerbMask, kSuffixEIng, ops, opCount);
    }
    const bool doubled = sn >= 2 && s[sn - 1] == s[sn - 2];
    const bool doubledF = addF && n - cut >= 1 && word[n - cut - 1] == 'f';
    if (n >= 5 && (doubled || doubledF)) {
        char t[kSpellingTextSize];
        // Removes one of the doubled letters: "runnmg" leaves "runn", and "run" is looked up. With
        // a restored "f", the cut is taken from the word as read, which leaves out that added
        // letter. The tail then doubles the last letter again, here "ning", to give "running".
        Build(t, addF ? word : s, addF ? n - 3 : sn - 1, "");
        const int tn = static_cast<int>(std::strlen(t));
        if (r.Try(t, kVerbMask, kSuffixDoubleIng, ops, opCount)) {
            const char tail[5] = {tn > 0 ? t[tn - 1] : '\0', 'i', 'n', 'g', '\0'};
            Build(output, t, tn, tail);
            return found(output, kVerbMask, kSuffixDoubleIng, ops, opCount);
        }
    }
    return 0;
}

// The count goes up on every accepted call, whichever slot is written, so callers must start from
// a zero count and fill slots in order from 0. An index out of range changes nothing.
void SetCandidateOperation(SpellingCandidate& record, int i, int16_t position, int16_t type) {
    if (i < 0 || i >= kMaxSpellingEdits) return;
    record.edits[i].position = position;
    record.edits[i].type = type;
    ++record.editCount;
}

}  // namespace lexiscope::alphabetic::alnum
