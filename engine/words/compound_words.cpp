// Compound rules of the base-form service: a German, Swedish or Finnish word
// missing from the word list is accepted when it splits into a head the word
// list holds (possibly after dropping or changing a linking element) and a
// tail the root-word list holds. An accepted compound is its own base form.
#include <initializer_list>

#include "engine/words/rule_word.h"

#include "engine/base/languages.h"

namespace lexiscope::words {
namespace {

constexpr int kCompoundMinLength = 8;
constexpr int kCompoundMaxLength = 29;
constexpr int kFinnishCompoundMaxLength = 39;
constexpr int kShortestPart = 4;  // tail first at 4 letters; the head keeps at least 4
constexpr int kGermanLongestTail = 13;
constexpr int kLongestTail = 14;  // Swedish, Finnish

constexpr uint16_t kAnyMask = 0xFFFF;

// One split: head = the first h letters, as folded and as passed.
struct Split {
    RuleWord& w;
    int h;
    bool TryHead(const char* append) { return w.TryPiece(w.folded(), 0, h, append, kAnyMask); }
    bool TryHeadCut(int drop, const char* append) { return w.TryPiece(w.folded(), 0, h - drop, append, kAnyMask); }
    bool TryWordHeadCut(int drop) { return w.TryPiece(w.word(), 0, h - drop, "", kAnyMask); }
    bool HeadEndsWith(const char* e) const {
        const int k = static_cast<int>(std::strlen(e));
        return k <= h && std::memcmp(w.folded() + h - k, e, k) == 0;
    }
    uint8_t HeadLast() const { return w.folded(h - 1); }
};

using HeadRule = bool (*)(Split& split);

bool GermanHead(Split& s) {
    if (s.TryHead("")) return true;
    for (const char* pair : {"an", "ab", "be", "ch", "en", "er", "es", "ig", "sc"})
        if (s.HeadEndsWith(pair)) return s.TryWordHeadCut(2);
    const uint8_t last = s.HeadLast();
    for (const char letter : {'a', 'b', 'e', 'i', 'l', 'n', 'r', 's', 't'})
        if (last == static_cast<uint8_t>(letter)) return s.TryWordHeadCut(1);
    return false;
}

bool SwedishHead(Split& s) {
    if (s.TryHead("")) return true;
    if (s.HeadEndsWith("el")) return s.TryHeadCut(2, "la");
    if (s.HeadEndsWith("la")) return s.TryHeadCut(2, "el");
    if (s.HeadEndsWith("ra")) return s.TryHeadCut(2, "er");
    if (s.HeadEndsWith("s") || s.HeadEndsWith("t")) return s.TryHeadCut(1, "");
    if (s.HeadEndsWith("a"))
        return s.TryHeadCut(1, "s") || s.TryHeadCut(1, "e") || s.TryHeadCut(1, "u") || s.TryHeadCut(1, "o");
    if (s.HeadEndsWith("e")) return s.TryHeadCut(1, "a") || s.TryHeadCut(1, "s");
    return s.TryHead("e") || s.TryHead("a");
}

bool FinnishHead(Split& s) { return s.TryHead("") || (s.HeadEndsWith("s") && s.TryHeadCut(1, "")); }

// Walks the splits (tail 4 letters first, growing up to longestTail while the
// head keeps 4): a tail the root list holds and a head candidate the word list
// holds accept the word, which is written unchanged.
int16_t SplitCompound(int16_t language, const char* word, char* out, int maxLength, int longestTail,
                      HeadRule head) {
    RuleWord w(language, word, out, false);
    const int n = w.length();
    if (!w.valid() || n < kCompoundMinLength || n > maxLength) return -1;
    for (int t = kShortestPart; t <= longestTail && n - t >= kShortestPart; ++t) {
        if (LookupRootWordForRules(static_cast<uint16_t>(language), w.folded() + (n - t), kAnyMask) != 0) continue;
        Split split{w, n - t};
        if (head(split)) {
            w.Accept(word);
            return 0;
        }
    }
    return -1;
}

}  // namespace

int16_t SplitGermanCompound(int16_t language, const char* word, char* out) {
    if (language != base::kLanguageGerman) return -1;
    return SplitCompound(language, word, out, kCompoundMaxLength, kGermanLongestTail, GermanHead);
}

int16_t SplitSwedishCompound(int16_t language, const char* word, char* out) {
    if (language != base::kLanguageSwedish) return -1;
    return SplitCompound(language, word, out, kCompoundMaxLength, kLongestTail, SwedishHead);
}

int16_t SplitFinnishCompound(int16_t language, const char* word, char* out) {
    if (language != base::kLanguageFinnish) return -1;
    return SplitCompound(language, word, out, kFinnishCompoundMaxLength, kLongestTail, FinnishHead);
}

}  // namespace lexiscope::words
