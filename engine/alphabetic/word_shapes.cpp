// Word passes over a line's letter shapes: glyphs of one line drawn alike
// are one letter, and where the line's words say which, a group read as
// another letter takes it (ReadAlikeGlyphsAsWordsNeed); an i after an f as
// tall as the f and without a dot is an l (ReadUndottedIAfterFAsL).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

namespace {

using split_detail::CodeOf;

// Most mismatched pixels of two alike glyphs, in percent of the larger ink;
// at 10 % the a and o of a geometric face fell into one group.
constexpr int kAlikeMismatchPercent = 8;
// The most two alike glyphs' box sides differ, as a share of the side.
constexpr int kAlikeSideDivisor = 8;
// How much worse than its own reading (in tenths) a member may read the
// group's new letter.
constexpr int kAlikeLetterTenths = 20;
// Distinct words a new letter must make known, or one with a group of this
// many glyphs.
constexpr int kAlikeWordsKnown = 2;
constexpr int kAlikeGroupForOneWord = 3;

struct LineWord {
    std::array<char, kWordTextCapacity> text{};
    int length = 0;
    bool known = false;
};

// A letter glyph of a line's word: its place in the word and its bitmap's
// size and ink.
struct LetterGlyph {
    GlyphRecord* glyph;
    int word;
    int place;
    int width;
    int height;
    int ink;
};

bool InkAt(const LetterGlyph& g, int x, int y) {
    if (x < 0 || y < 0 || x >= g.width || y >= g.height) return false;
    return g.glyph->bitmap[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] == 0;
}

// Whether a and b differ in at most `most` pixels, b laid over a at their
// lower left corners and shifted by (dx, dy).
bool MismatchWithin(const LetterGlyph& a, const LetterGlyph& b, int dx, int dy, int most) {
    const int x0 = std::min(0, dx), y0 = std::min(0, dy);
    const int x1 = std::max(a.width, b.width + dx), y1 = std::max(a.height, b.height + dy);
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) count += InkAt(a, x, y) != InkAt(b, x - dx, y - dy);
        if (count > most) return false;
    }
    return true;
}

bool Alike(const LetterGlyph& a, const LetterGlyph& b) {
    if (std::abs(a.width - b.width) > std::max(1, a.width / kAlikeSideDivisor)) return false;
    if (std::abs(a.height - b.height) > std::max(1, a.height / kAlikeSideDivisor)) return false;
    const int most = kAlikeMismatchPercent * std::max(a.ink, b.ink) / 100;
    // The two inks' difference is mismatched however they lie.
    if (std::abs(a.ink - b.ink) > most) return false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (MismatchWithin(a, b, dx, dy, most)) return true;
    return false;
}

// A class read as a small letter (or a letter without cases).
bool SmallClass(InstanceId id, uint16_t cls) {
    const uint16_t code = CodeOf(id, cls);
    return code <= 0xFF && FoldWordCode(id, static_cast<uint8_t>(code)) == code;
}

// The line's words (their texts and whether the list knows them) and the
// letter glyphs of the words with a bitmap.
void CollectLineWords(InstanceId id, GlyphRecord* line, bool slashJoin, int16_t mode, std::vector<LineWord>& words,
                      std::vector<LetterGlyph>& glyphs) {
    ForEachLineWord(id, line, slashJoin, [&](GlyphRecord* start, const char* text, int length) {
        const int index = static_cast<int>(words.size());
        LineWord w;
        w.length = std::min(length, kWordTextCapacity - 1);
        std::memcpy(w.text.data(), text, static_cast<size_t>(w.length));
        w.known = w.length < 2 || IsKnownAcrossScripts(id, mode, w.text.data()) == 1;
        words.push_back(w);
        GlyphRecord* g = start;
        for (int i = 0; i < w.length && g != nullptr; ++i, g = g->next) {
            if (g->bitmap == nullptr || g->candidates.count == 0) continue;
            const int width = split_detail::Width(*g), height = split_detail::Height(*g);
            const int ink = split_detail::CountInk(g->bitmap, int64_t{width} * height);
            if (ink > 0) glyphs.push_back(LetterGlyph{g, index, i, width, height, ink});
        }
    });
}

// What reading a group's glyphs as another letter does to their words.
struct GroupReading {
    int known = 0;    // distinct unknown words made known
    int lost = 0;     // known words made unknown
    int left = 0;     // words left unknown
    int changed = 0;  // known words changed into other known words
};

GroupReading WeighGroupLetter(InstanceId id, int16_t mode, const std::vector<LineWord>& words,
                              const std::vector<LetterGlyph>& glyphs, const std::vector<int>& members, char letter) {
    GroupReading r;
    std::vector<int> seen;
    for (int m : members) {
        const int wi = glyphs[size_t(m)].word;
        const LineWord& w = words[size_t(wi)];
        // A word met again (the same text) is no further evidence.
        bool again = false;
        for (int v : seen) again = again || words[size_t(v)].text == w.text;
        if (again) continue;
        seen.push_back(wi);
        if (w.length < 2) continue;
        std::array<char, kWordTextCapacity> text = w.text;
        for (int n : members)
            if (glyphs[size_t(n)].word == wi) text[size_t(glyphs[size_t(n)].place)] = letter;
        const bool known = IsKnownAcrossScripts(id, mode, text.data()) == 1;
        r.known += !w.known && known;
        r.lost += w.known && !known;
        r.left += !known;
        r.changed += w.known && known;
    }
    return r;
}

bool GroupLetterTaken(const GroupReading& r, size_t members) {
    if (r.lost > 0) return false;
    if (r.known >= kAlikeWordsKnown) return true;
    return r.known == 1 && members >= size_t{kAlikeGroupForOneWord} && r.left == 0 && r.changed <= r.known;
}

}  // namespace

void ReadAlikeGlyphsAsWordsNeed(AlphabeticLineContext& context, GlyphRecord* line, uint8_t italic,
                                const ClassMask& mask, int16_t mode) {
    if (line == nullptr) return;
    const InstanceId id = context.instance;
    std::vector<LineWord> words;
    std::vector<LetterGlyph> glyphs;
    CollectLineWords(id, line, italic != 0, mode, words, glyphs);
    if (std::all_of(words.begin(), words.end(), [](const LineWord& w) { return w.known; })) return;
    auto letterOf = [&](const LetterGlyph& g) { return words[size_t(g.word)].text[size_t(g.place)]; };
    // Groups of alike glyphs read as one letter, each around the first glyph
    // not yet in one.
    std::vector<int> group(glyphs.size(), -1);
    std::vector<std::vector<int>> groups;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (group[i] >= 0) continue;
        group[i] = static_cast<int>(groups.size());
        groups.push_back({static_cast<int>(i)});
        for (size_t j = i + 1; j < glyphs.size(); ++j) {
            if (group[j] >= 0 || letterOf(glyphs[j]) != letterOf(glyphs[i]) || !Alike(glyphs[i], glyphs[j])) continue;
            group[j] = group[i];
            groups.back().push_back(static_cast<int>(j));
        }
    }
    const std::vector<WordLetterClasses> letters = MaskedWordLetters(id, mask);
    for (const std::vector<int>& members : groups) {
        if (std::all_of(members.begin(), members.end(),
                        [&](int m) { return words[size_t(glyphs[size_t(m)].word)].known; }))
            continue;
        const char letter = letterOf(glyphs[size_t(members[0])]);
        // The letters among the members' candidates.
        std::vector<char> tried;
        for (int m : members) {
            const CandidateList& list = glyphs[size_t(m)].glyph->candidates;
            for (int k = 1; k < list.count; ++k) {
                const char other = WordLetterOfClass(id, list.classes[k]);
                if (other != 0 && other != letter && std::find(tried.begin(), tried.end(), other) == tried.end())
                    tried.push_back(other);
            }
        }
        int taken = 0;
        std::vector<std::pair<uint16_t, int>> readings;
        char newLetter = 0;
        for (char other : tried) {
            auto entry = std::find_if(letters.begin(), letters.end(),
                                      [&](const WordLetterClasses& e) { return e.letter == other; });
            if (entry == letters.end()) continue;
            // Each member measured against the letter alone, in its case.
            std::vector<std::pair<uint16_t, int>> read;
            for (int m : members) {
                const LetterGlyph& g = glyphs[size_t(m)];
                std::vector<uint16_t> cased;
                for (uint16_t cls : entry->classes)
                    if (SmallClass(id, cls) == SmallClass(id, g.glyph->candidates.classes[0])) cased.push_back(cls);
                if (cased.empty()) cased = entry->classes;
                uint16_t nearestClass = 0;
                const int nearest = DistanceToClasses(context, g.glyph->bitmap, g.width, g.height, cased.data(),
                                                      static_cast<int>(cased.size()), &nearestClass);
                const int own = std::max(1, int{g.glyph->candidates.distances[0]});
                if (nearest < 0 || 10 * nearest > kAlikeLetterTenths * own) break;
                read.emplace_back(nearestClass, nearest);
            }
            if (read.size() != members.size()) continue;
            if (!GroupLetterTaken(WeighGroupLetter(id, mode, words, glyphs, members, other), members.size())) continue;
            ++taken;
            newLetter = other;
            readings = std::move(read);
        }
        // Two letters that would each do leave the group as read.
        if (taken != 1) continue;
        for (size_t k = 0; k < members.size(); ++k) {
            const LetterGlyph& g = glyphs[size_t(members[k])];
            const auto distance = static_cast<uint16_t>(std::min(readings[k].second, 0xFFFF));
            TakeClass(g.glyph->candidates, readings[k].first, distance);
            words[size_t(g.word)].text[size_t(g.place)] = newLetter;
        }
        for (int m : members) {
            LineWord& w = words[size_t(glyphs[size_t(m)].word)];
            w.known = w.length < 2 || IsKnownAcrossScripts(id, mode, w.text.data()) == 1;
        }
    }
}

void ReadUndottedIAfterFAsL(InstanceId id, GlyphRecord* line, uint8_t italic, int16_t mode) {
    if (line == nullptr) return;
    const int l = ClassOfCode(id, 'l');
    if (l < 0 || l == kNoClass) return;
    ForEachLineWord(id, line, italic != 0, [&](GlyphRecord* start, const char* word, int length) {
        GlyphRecord* g = start;
        for (int i = 0; i < length && g != nullptr; ++i, g = g->next) {
            if (i == 0 || word[i] != 'i' || word[i - 1] != 'f' || !split_detail::HasUsableBitmap(*g) ||
                CodeOf(id, g->candidates.classes[0]) != 'i')
                continue;
            const GlyphRecord& f = *g->prev;
            if (int{g->top} < int{f.top} - split_detail::Height(f) / 8) continue;
            const int height = split_detail::Height(*g);
            std::vector<uint16_t> rows(static_cast<size_t>(height), 0);
            RowInkCounts(g->bitmap, split_detail::Width(*g), height, rows.data());
            if (std::find(rows.begin(), rows.end(), uint16_t{0}) != rows.end()) continue;
            char text[kWordTextCapacity];
            std::memcpy(text, word, static_cast<size_t>(length) + 1);
            text[i] = 'l';
            if (IsKnownAcrossScripts(id, mode, text) == 1)
                TakeClass(g->candidates, static_cast<uint16_t>(l), g->candidates.distances[0]);
        }
    });
}

}  // namespace lexiscope::alphabetic
