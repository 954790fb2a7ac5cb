// Segmentation lattice of the English instance (see segmentation_lattice.h).
//
// Steps of SegmentationLattice:
//   1. nodes: every run of 1..4 pieces classified once (an over-wide run is
//      impossible);
//   2. dynamic programme over (last piece, multi-piece characters used),
//      keeping the 5 cheapest partial groupings per cell;
//   3. the 10 cheapest complete groupings (paths);
//   4. dictionary search of each path's readings, pruned by the list's
//      prefix answer and by cost;
//   5. token rules (numbers, prices, times) on each path's best reading;
//   6. fallback to the best path's best reading;
//   7. choice between the dictionary and the first token reading;
//   8. the glyph is replaced by one glyph per character.
#include "engine/alphabetic/segmentation_lattice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/english_words.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/line_cleanup.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {
namespace {

constexpr InstanceId kInstance = InstanceId::kEng;
constexpr int kNodeCount = kLatticeMaxPieces * kLatticeMaxSpan;
// An unread run costs this much per piece, so a grouping that holds one sorts behind groupings
// whose runs were all read at ordinary distances. Even a run of four pieces, at 3999996, stays
// below kInfinite.
constexpr int32_t kImpossible = 999999;
constexpr int64_t kInfinite = 10000000;
constexpr int kPathsPerCell = 5;
constexpr int kPathsKept = 10;
constexpr int kMaxResults = 6;
constexpr int kMaxListed = 15;            // candidates per position in the dictionary search
constexpr int kListedDistance = 3300;     // candidates up to the first one above this
// The bound grows with the pieces and not with the characters, because node costs are weighted by
// span: a glyph of 5 pieces has its readings looked up below 11500 however they are grouped.
constexpr int kLookupCostPerPiece = 2300; // a reading is looked up below P x this
constexpr int kCasePenalty = 500;
// A dictionary result stores an attribute byte, 0 to 255, in the same field, so 256 cannot be
// mistaken for one.
constexpr int16_t kTokenFlags = 256;
constexpr uint16_t kLowerChoice = 0x200;
constexpr uint16_t kUpperChoice = 0x100;
// The classes a node is read among: letters, digits and symbols.
constexpr ClassMask kLatticeClasses{7, nullptr, 0};
constexpr int kMinLookupLength = 2;
constexpr int kMaxLookupLength = 25;
// Bound on the word-list lookups of one path (the prefix answers keep real
// searches far below it).
constexpr int kMaxLookupsPerPath = 20000;

// One run of neighbouring pieces read as a single character. The codes and distances are parallel
// arrays of which the first count entries are valid.
struct Node {
    Rect16 box{};
    int16_t count = 0;
    uint16_t codes[kMaxCandidates] = {};
    uint16_t distances[kMaxCandidates] = {};
    uint16_t flags = 0;
    // Stays at kImpossible until the run has been classified, so a run that was skipped or not
    // recognised still has a defined, very high cost.
    int32_t best = kImpossible;
    int first = 0, span = 1;  // first piece, pieces
};

// A partial grouping: its cost, its last node and where it came from.
struct Partial {
    int64_t cost = kInfinite;
    int node = -1;
    // The three indexes name the cell and the entry that this partial extends; -1 marks a partial
    // that starts at the glyph's left edge and ends the trace back.
    int fromRow = -1, fromPiece = -1, fromIndex = -1;
};

// A complete grouping of the pieces, its nodes in order from left to right.
struct Path {
    int64_t cost = kInfinite;
    std::vector<int> nodes;
};

// One reading of a path. Nodes, choices and codes are parallel, one entry per character, and a
// lower score is better.
struct Result {
    int64_t score = kInfinite;
    // The attribute byte of the word found, or kTokenFlags for a reading that did not come from
    // the word list.
    int16_t flags = 0;
    std::vector<int> nodes;
    std::vector<uint16_t> choices;  // candidate index, case request bits
    std::vector<uint8_t> codes;     // the reading
    bool dictionary = false;
};

bool IsLetter(uint8_t c) { return IsAsciiLetter(c); }
bool IsDigit(uint8_t c) { return IsAsciiDigit(c); }
uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }
// strchr also finds the terminating null, so a zero code has to be ruled out separately.
bool CaseAlike(uint8_t c) { return std::strchr("kopsvwxzcKOPSVWXZC01l", c) != nullptr && c != 0; }

// Weighting by span makes groupings with different numbers of characters comparable: two pieces
// joined at distance 1000 cost 2000, the same as two single pieces at 1000 each.
int64_t NodeCost(const Node& n, int candidate) {
    // The best candidate goes through n.best because an unread node has zeros in its distance
    // array and would otherwise be free.
    const int32_t d = candidate == 0 ? n.best : n.distances[candidate];
    return static_cast<int64_t>(n.span) * d;
}

// The inflection stems of the English rules (the cascade of the English
// word module), each with the mask it is looked up under.
void EnglishStems(const char* word, std::vector<std::pair<std::string, uint16_t>>& out) {
    // The rules are matched on a lower-case copy, while the stems are cut from the word as given.
    // The rules are not exclusive: a word ending in "less" also passes the plain "s" rule, and
    // each match adds its stems in the order tried.
    const int n = static_cast<int>(std::strlen(word));
    std::string w(word);
    for (char& c : w) c = static_cast<char>(Lower(static_cast<uint8_t>(c)));
    auto ends = [&](const char* t) {
        const size_t k = std::strlen(t);
        return w.size() >= k && w.compare(w.size() - k, k, t) == 0;
    };
    auto cut = [&](int k, const char* tail) { return std::string(word, static_cast<size_t>(std::max(k, 0))) + tail; };
    // Tests for a doubled consonant before the ending, by position only. For "stopped", n is 7 and
    // positions 3 and 4 are both p, so the "ed" rule also offers the first four letters, "stop".
    auto doubled = [&](int i) { return i >= 0 && i + 1 < n && w[static_cast<size_t>(i)] == w[static_cast<size_t>(i + 1)]; };
    if (n < 3) return;
    if (ends("s")) {
        out.push_back({cut(n - 1, ""), kAttrInflected});
        if (ends("es")) out.push_back({cut(n - 2, ""), kAttrInflected});
        if (n >= 4 && ends("ies")) out.push_back({cut(n - 3, "y"), kAttrInflected});
    }
    // Dropping only the d serves stems that end in e, and dropping both letters serves the others:
    // "baked" gives "bake" and "bak", and the word list decides between them.
    if (ends("ed")) {
        out.push_back({cut(n - 1, ""), kAttrInflected});
        out.push_back({cut(n - 2, ""), kAttrInflected});
        if (n >= 4 && ends("ied")) out.push_back({cut(n - 3, "y"), kAttrInflected});
        if (n >= 5 && doubled(n - 4)) out.push_back({cut(n - 3, ""), kAttrInflected});
    }
    if (ends("er")) {
        out.push_back({cut(n - 1, ""), kAttrCompared});
        out.push_back({cut(n - 2, ""), kAttrCompared});
        if (n >= 4 && ends("ier")) out.push_back({cut(n - 3, "y"), kAttrCompared});
        if (n >= 5 && doubled(n - 4)) out.push_back({cut(n - 3, ""), kAttrCompared});
    }
    if (ends("ly")) out.push_back({cut(n - 2, ""), kAttrCompared});
    if (n > 4 && ends("est")) {
        out.push_back({cut(n - 2, ""), kAttrCompared});
        out.push_back({cut(n - 3, ""), kAttrCompared});
        if (ends("iest")) out.push_back({cut(n - 4, "y"), kAttrCompared});
    }
    // The stem's final e is lost before "ing", so both forms are offered: "making" gives "mak" and
    // "make". A doubled letter adds a third, as "running" gives "run".
    if (n > 4 && ends("ing")) {
        out.push_back({cut(n - 3, ""), kAttrInflected});
        out.push_back({cut(n - 3, "e"), kAttrInflected});
        if (n >= 6 && doubled(n - 5)) out.push_back({cut(n - 4, ""), kAttrInflected});
    }
    if (n >= 6 && (ends("ness") || ends("less"))) out.push_back({cut(n - 4, ""), kAttrDerived});
    if (n >= 6 && ends("able")) out.push_back({cut(n - 4, ""), kAttrCompared});
    // The one prefix rule; it works on the front of the word and is tried along with whatever
    // endings matched above.
    if (n >= 4 && w[0] == 'u' && w[1] == 'n') out.push_back({std::string(word + 2), kAttrCompared});
}

// ---- the search state of one call
struct Lattice {
    AlphabeticLineContext& context;
    GlyphRecord& glyph;
    GlyphRecord* line;
    int pieces = 0;
    // Both ends are inclusive, so a run from piece i to piece j covers columns start[i] to end[j]
    // with no gap between pieces.
    std::vector<int> start, end;  // columns of each piece (from the glyph's left)
    Node nodes[kNodeCount];
    std::vector<std::vector<std::vector<Partial>>> cells;  // [row][piece] -> partials
    std::vector<Path> paths;
    // Cost of the cheapest complete grouping, set by TakePaths. The 145 percent limits of the
    // dictionary search and of the token rules are measured from it, so it has to be known before
    // either runs.
    int64_t c0 = kInfinite;
    std::vector<Result> results;
    int16_t mode = 0;

    Lattice(AlphabeticLineContext& c, GlyphRecord& g, GlyphRecord* l) : context(c), glyph(g), line(l) {}

    // Nodes are laid out in blocks by span: the single pieces come first, and the runs of two
    // start kLatticeMaxPieces slots later.
    static int Index(int first, int span) { return first + kLatticeMaxPieces * (span - 1); }
    int Width() const { return glyph.right - glyph.left + 1; }
    int Height() const { return glyph.top - glyph.bottom + 1; }

    // Step 1.
    void BuildNodes(uint16_t tw, uint16_t th, uint8_t italic) {
        // Without a line record the glyph's own rows stand in for the line, so the gap to the line
        // top is measured against the glyph itself.
        const int lineTop = line != nullptr ? line->top : glyph.top;
        const int lineHeight = line != nullptr ? line->top - line->bottom + 1 : Height();
        for (int s = 1; s <= kLatticeMaxSpan; ++s) {
            for (int i = 0; i + s <= pieces; ++i) {
                Node& node = nodes[Index(i, s)];
                node = Node{};
                node.first = i;
                node.span = s;
                const int a = start[static_cast<size_t>(i)], b = end[static_cast<size_t>(i + s - 1)];
                // The box is set before the tests that can leave the node unread, because Apply
                // takes its columns from the box even when such a node ends up in the chosen
                // grouping.
                node.box = Rect16{static_cast<int16_t>(glyph.left + a), glyph.top, static_cast<int16_t>(glyph.left + b),
                                  glyph.bottom};
                // A joined run at least twice as wide as the glyph is high keeps its impossible
                // cost: with 20 rows, 39 columns are tried and 40 are not. Single pieces are
                // exempt, so a node for each of them is always attempted.
                if (s >= 2 && b - a + 1 >= 2 * Height()) continue;
                Rect16 box = node.box;
                // The crop is a malloc buffer used for this one trial; the unique_ptr releases it
                // on each way out of the loop body.
                std::unique_ptr<uint8_t, decltype(&std::free)> bits(
                    CropGlyphColumns(glyph.bitmap, box, Width(), Height(), a, b), &std::free);
                if (!bits) continue;
                node.box = box;
                CandidateList list{};
                if (ClassifyTrialGlyph(context, bits.get(), box, list, tw, th, kLatticeClasses) <= 0 || list.count == 0)
                    continue;
                // The flags are measured against the neighbours of the whole glyph, since at this
                // stage it is not known which runs will stand beside this one.
                node.flags = ComputeGlyphPositionFlags(kInstance, box, glyph.prev, glyph.next, context.baseline, tw, th,
                                                       italic);
                node.count = static_cast<int16_t>(std::min<int>(list.count, kMaxCandidates));
                for (int k = 0; k < node.count; ++k) {
                    node.codes[k] = ClassCode(kInstance, list.classes[k]);
                    node.distances[k] = list.distances[k];
                }
                // Needs both bits, 0x800 (kPosShort) and 0x002 (kPosXHeight): the corrections
                // apply to a single piece of x-height size on a line that has an ascender part.
                if (s == 1 && (node.flags & 0x802) == 0x802) AdjustSinglePiece(node, i, lineTop, lineHeight);
                // Taken after the correction above, which may change the leading code but leaves
                // the leading distance as it was, so the cost of the piece does not depend on it.
                node.best = node.distances[0];
            }
        }
    }

    bool Listed(const Node& node, uint16_t code) const {
        for (int k = 0; k < node.count; ++k)
            if (node.codes[k] == code) return true;
        return false;
    }

    // Replaces a leading reading that does not suit a small piece. The new code inherits the
    // distance of the one it displaces, so the order of the distances is kept.
    void AdjustSinglePiece(Node& node, int piece, int lineTop, int lineHeight) {
        const int w = node.box.right - node.box.left + 1;
        const int h = node.box.top - node.box.bottom + 1;
        if (node.codes[0] == '0' && 100 * (lineTop - node.box.top) > 15 * lineHeight && h * 10 < w * 13) {
            // The code is overwritten rather than inserted, so the zero is no longer a candidate
            // for this piece.
            node.codes[0] = 'o';
        } else if (node.codes[0] == '2' && piece > 0 && piece < pieces - 1 && !Listed(node, 'a')) {
            // Applies to inner pieces only, and not when an a is already in the list, which would
            // otherwise appear twice.
            node.codes[0] = 'a';
        } else if (node.codes[0] == 'I' && !Listed(node, 'r')) {
            const int count = std::min<int>(node.count + 1, kMaxCandidates);
            for (int k = count - 1; k > 0; --k) {
                node.codes[k] = node.codes[k - 1];
                node.distances[k] = node.distances[k - 1];
            }
            node.codes[0] = 'r';
            node.count = static_cast<int16_t>(count);
        }
    }

    // Step 2.
    void Programme() {
        // Each joined character needs at least two pieces, so the rows run from 0 to half the
        // pieces: 5 pieces give 3 rows, for none, one or two joined characters.
        const int rows = pieces - (pieces - 1) / 2;
        cells.assign(static_cast<size_t>(rows), std::vector<std::vector<Partial>>(static_cast<size_t>(pieces)));
        // Row 0 has exactly one grouping per cell, all single pieces, so its cost is a running sum
        // and its predecessor is always entry 0 of the cell before.
        int64_t sum = 0;
        for (int h = 0; h < pieces; ++h) {
            sum += NodeCost(nodes[Index(h, 1)], 0);
            Partial p;
            p.cost = sum;
            p.node = Index(h, 1);
            if (h > 0) {
                p.fromRow = 0;
                p.fromPiece = h - 1;
                p.fromIndex = 0;
            }
            cells[0][static_cast<size_t>(h)] = {p};
        }
        for (int m = 1; m < rows; ++m) {
            // m joined characters cover at least 2m pieces, so the first possible last piece is 2m
            // - 1; the cells before it stay empty and offer nothing to extend. Rows and pieces are
            // visited in rising order because a cell reads the row above and earlier cells of its
            // own row.
            for (int h = 2 * m - 1; h < pieces; ++h) {
                std::vector<Partial> options;
                if (h - 1 >= 0) {
                    const auto& from = cells[static_cast<size_t>(m)][static_cast<size_t>(h - 1)];
                    for (size_t k = 0; k < from.size(); ++k) {
                        const int node = Index(h, 1);
                        // Adding a single piece does not use up a joined character, so the
                        // predecessor is in the same row.
                        options.push_back({from[k].cost + NodeCost(nodes[node], 0), node, m, h - 1, static_cast<int>(k)});
                    }
                }
                for (int s = 2; s <= kLatticeMaxSpan; ++s) {
                    const int first = h - s + 1;
                    if (first < 0) break;
                    const int node = Index(first, s);
                    const int64_t cost = NodeCost(nodes[node], 0);
                    // A run from piece 0 has no predecessor. It counts as one joined character and
                    // therefore belongs to row 1 only.
                    if (first == 0) {
                        if (m == 1) options.push_back({cost, node, -1, -1, -1});
                        continue;
                    }
                    const auto& from = cells[static_cast<size_t>(m - 1)][static_cast<size_t>(first - 1)];
                    for (size_t k = 0; k < from.size(); ++k)
                        options.push_back({from[k].cost + cost, node, m - 1, first - 1, static_cast<int>(k)});
                }
                // The sort is stable, so at equal cost a single last piece comes before a joined
                // one and a shorter run before a longer one.
                std::stable_sort(options.begin(), options.end(),
                                 [](const Partial& a, const Partial& b) { return a.cost < b.cost; });
                // The cell is cut before it is stored and not changed afterwards, so the fromIndex
                // values that later cells record keep pointing at the right partial.
                if (options.size() > kPathsPerCell) options.resize(kPathsPerCell);
                cells[static_cast<size_t>(m)][static_cast<size_t>(h)] = std::move(options);
            }
        }
    }

    // Step 3.
    void TakePaths() {
        struct End {
            int64_t cost;
            int row, index;
        };
        // A grouping is complete when it ends at the last piece, whatever its row. Equal costs
        // keep the row order, which prefers fewer joined characters.
        std::vector<End> ends;
        for (size_t m = 0; m < cells.size(); ++m) {
            const auto& cell = cells[m][static_cast<size_t>(pieces - 1)];
            for (size_t k = 0; k < cell.size(); ++k) ends.push_back({cell[k].cost, static_cast<int>(m), static_cast<int>(k)});
        }
        std::stable_sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.cost < b.cost; });
        for (const End& e : ends) {
            if (static_cast<int>(paths.size()) >= kPathsKept) break;
            Path path;
            path.cost = e.cost;
            int row = e.row, piece = pieces - 1, index = e.index;
            // Follows the predecessors back to the glyph's left edge, which collects the nodes
            // from right to left; hence the reversal below.
            while (row >= 0 && piece >= 0 && index >= 0) {
                const Partial& p = cells[static_cast<size_t>(row)][static_cast<size_t>(piece)][static_cast<size_t>(index)];
                path.nodes.push_back(p.node);
                row = p.fromRow;
                piece = p.fromPiece;
                index = p.fromIndex;
            }
            std::reverse(path.nodes.begin(), path.nodes.end());
            paths.push_back(std::move(path));
        }
        // The ends were sorted, so the first path is the cheapest. The loops over the paths later
        // rely on this rising order.
        if (!paths.empty()) c0 = paths.front().cost;
    }

    // Candidates of one position for the dictionary search.
    std::vector<int> Listable(const Path& path, size_t position) const {
        const Node& node = nodes[path.nodes[position]];
        std::vector<int> out;
        const bool last = position + 1 == path.nodes.size();
        for (int k = 0; k < node.count && static_cast<int>(out.size()) < kMaxListed; ++k) {
            if (node.distances[k] > kListedDistance) break;
            const auto c = static_cast<uint8_t>(node.codes[k]);
            if (IsLetter(c)) {
                // The word list is compared without regard to case, so the second case of a letter
                // would only repeat the same lookups; the one that comes first in the list is
                // kept.
                bool twin = false;
                for (int j : out) twin = twin || Lower(static_cast<uint8_t>(node.codes[j])) == Lower(c);
                if (!twin) out.push_back(k);
            } else if (IsDigit(c)) {
                // A digit is offered only when the whole glyph is read as one character; longer
                // readings with digits are left to the token rules.
                if (path.nodes.size() == 1) out.push_back(k);
            } else if (c == '\'') {
                if (position > 0) {
                    const Node& prev = nodes[path.nodes[position - 1]];
                    // The mark must hang above the middle of the character before it: with that
                    // character on rows 10 to 30, the bottom of the mark has to be above row 20.
                    if (2 * node.box.bottom > prev.box.top + prev.box.bottom) out.push_back(k);
                }
            } else if (last) {
                out.push_back(k);
            }
        }
        return out;
    }

    // 500 per letter of a two- or three-letter reading that breaks its case
    // pattern: a capital after a small letter, a small letter after capitals.
    // Letters whose two cases look alike are not counted.
    int64_t CasePenalty(const std::vector<uint8_t>& codes) const {
        if (codes.size() < 2 || codes.size() > 3) return 0;
        int64_t penalty = 0;
        int capitals = 0, smalls = 0;
        // Worked through for "iNG": the i counts as a small letter, then N and G each follow it as
        // capitals, which gives 1000. "The" costs nothing, since one capital before small letters
        // is a normal pattern.
        for (uint8_t c : codes) {
            if (!IsLetter(c) || CaseAlike(c)) continue;
            const bool capital = c >= 'A' && c <= 'Z';
            if (capital && smalls > 0) penalty += kCasePenalty;
            if (!capital && capitals >= 2) penalty += kCasePenalty;
            capitals += capital ? 1 : 0;
            smalls += capital ? 0 : 1;
        }
        return penalty;
    }

    // Step 4 on one path; offers its best accepted reading.
    void SearchPath(const Path& path) {
        const size_t n = path.nodes.size();
        std::vector<std::vector<int>> lists(n);
        for (size_t i = 0; i < n; ++i) {
            lists[i] = Listable(path, i);
            if (lists[i].empty()) return;
        }
        std::vector<size_t> at(n, 0);
        const int64_t limitPieces = static_cast<int64_t>(pieces) * kLookupCostPerPiece;
        // A reading on this path has to beat the one accepted on earlier paths. At this stage
        // results holds at most that one entry.
        int64_t bestAccepted = results.empty() ? kInfinite : results.front().score;
        Result best;
        // The position incremented last; every position after it is at its
        // first (cheapest) candidate.
        int pivot = 0;
        int lookups = 0;
        while (lookups < kMaxLookupsPerPath) {
            std::vector<uint8_t> codes(n);
            int64_t cost = 0;
            bool digit = false;
            for (size_t i = 0; i < n; ++i) {
                const Node& node = nodes[path.nodes[i]];
                const int k = lists[i][at[i]];
                codes[i] = static_cast<uint8_t>(node.codes[k]);
                cost += NodeCost(node, k);
                digit = digit || IsDigit(codes[i]);
            }
            int advanceAt = static_cast<int>(n) - 1;
            // With 3 pieces and c0 at 4000 the bounds are 6900 and 5800, so a reading has to cost
            // less than 5800, and less than the best accepted score. The case penalty is not
            // included here; it can only raise the score, so the last bound stays valid.
            const bool cheap = cost < limitPieces && cost * 100 < 145 * c0 && cost < bestAccepted;
            // Before the first step the pivot is 0, so a first reading that is already too dear
            // ends the search of this path.
            if (!cheap) {
                // Later positions can only cost more: move on before the pivot.
                advanceAt = pivot - 1;
            } else if (!(digit && n > 1)) {
                ++lookups;
                std::string word(codes.begin(), codes.end());
                uint8_t attribute = 0;
                // An answer of 0 accepts the reading, a positive one counts the leading letters
                // that rule it out, and -2 means there are no words of this length to search.
                int answer = LatticeLookupWord(mode, word.c_str(), kAttrAnyWord, &attribute);
                // The listed letters are the final letters of the endings that EnglishStems knows,
                // which saves a stem search for other words. If no stem is accepted, the answer
                // for the whole word stays in force and steers the next step.
                if (answer != 0 && mode == kEnglishWordMode && n >= 2 &&
                    std::strchr("degrsty", Lower(codes[n - 1])) != nullptr &&
                    LatticeStripSuffixes(mode, word.c_str(), &attribute) == 0)
                    answer = 0;
                if (answer != 0 && mode == kEnglishWordMode && n >= 3) {
                    // A punctuation mark at either end is looked up without it.
                    const bool head = !IsLetter(codes[0]) && !IsDigit(codes[0]);
                    const bool tail = !IsLetter(codes[n - 1]) && !IsDigit(codes[n - 1]);
                    if (head || tail) {
                        const std::string inner = word.substr(head ? 1 : 0, n - (head ? 1 : 0) - (tail ? 1 : 0));
                        if (LatticeLookupWord(mode, inner.c_str(), kAttrAnyWord, &attribute) == 0) answer = 0;
                    }
                }
                // The case penalty is added only now, so it decides between accepted readings but
                // does not prevent a lookup.
                if (answer == 0) {
                    const int64_t score = cost + CasePenalty(codes);
                    if (score < bestAccepted) {
                        bestAccepted = score;
                        best.score = score;
                        best.flags = attribute;
                        best.nodes = path.nodes;
                        best.codes = codes;
                        best.choices.assign(n, 0);
                        for (size_t i = 0; i < n; ++i) best.choices[i] = static_cast<uint16_t>(lists[i][at[i]]);
                        best.dictionary = true;
                    }
                } else if (answer == -2) {
                    break;  // nothing of this length can be accepted
                } else if (answer >= 1 && answer <= static_cast<int>(n)) {
                    // An answer of 2 for a five-letter reading says that no entry of that length
                    // starts with its first two letters, so position 1 is advanced next and all
                    // combinations of the last three positions are passed over.
                    advanceAt = answer - 1;
                }
            }
            // Next reading: advance the odometer at advanceAt, the positions after it back to their first.
            if (advanceAt < 0) break;
            for (size_t i = static_cast<size_t>(advanceAt) + 1; i < n; ++i) at[i] = 0;
            int i = advanceAt + 1;
            bool done = true;
            // A position that runs out returns to its first candidate and carries to the one
            // before. With lists of 2, 2 and 3 candidates, the state 0, 1, 2 advanced at the end
            // becomes 1, 0, 0.
            while (i-- > 0) {
                if (++at[static_cast<size_t>(i)] < lists[static_cast<size_t>(i)].size()) {
                    done = false;
                    break;
                }
                at[static_cast<size_t>(i)] = 0;
            }
            if (done) break;
            // Records the position that moved, since everything after it now stands at its first
            // candidate; the cost cut-off at the top of the loop depends on this.
            pivot = i;
        }
        // best is filled only by a reading that beat the previous one, so replacing the old entry
        // keeps a single dictionary result, the cheapest so far.
        if (best.dictionary) {
            results.clear();
            results.push_back(std::move(best));
        }
    }

    // Step 5: one token result of a path.
    Result TokenReading(const Path& path) const {
        Result r;
        const size_t n = path.nodes.size();
        r.nodes = path.nodes;
        r.choices.assign(n, 0);
        r.codes.resize(n);
        int digits = 0, alikes = 0, letters = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t c = static_cast<uint8_t>(nodes[path.nodes[i]].codes[0]);
            r.codes[i] = c;
            digits += IsDigit(c) ? 1 : 0;
            // Letters often read in place of 0 and 1 count towards a number, but only once at
            // least one true digit is present.
            alikes += (c == 'O' || c == 'o' || c == 'l') ? 1 : 0;
            letters += IsLetter(c) ? 1 : 0;
        }
        const std::string text(r.codes.begin(), r.codes.end());
        const bool currency = n >= 3 && (text[0] == 'N' || text[0] == 'U') && (text[1] == 'S' || text[1] == 'T') &&
                              text[2] == '$';
        const bool clock = n >= 3 && digits > 0 &&
                           (text.compare(n - 2, 2, "am") == 0 || text.compare(n - 2, 2, "pm") == 0);
        const bool percent = digits > 0 && text.find('%') != std::string::npos;
        // Without a currency, time or percent form, two thirds of the characters must be digits or
        // their look-alikes: "l9O5" passes with 4 of 4, while "1ab" fails with 1 of 3.
        const bool numeric = currency || clock || percent || (digits > 0 && 3 * (digits + alikes) >= 2 * static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
            const Node& node = nodes[path.nodes[i]];
            const uint8_t c = r.codes[i];
            const int d0 = node.distances[0];
            if (numeric && IsLetter(c)) {
                // The letters of the currency prefix and of the am or pm ending belong to the
                // token and must not be turned into digits.
                if ((currency && i < 2) || (clock && i + 2 >= n)) continue;
                for (int k = 1; k < node.count; ++k) {
                    const int d = node.distances[k];
                    // A digit may be up to 25 percent further than the best candidate when that
                    // one is good, but only 10 percent when it is poor: 1000 allows 1250, and 2000
                    // allows 2200.
                    const bool close = d0 <= 1799 ? 100 * d <= 125 * d0 : 10 * d <= 11 * d0;
                    if (IsDigit(static_cast<uint8_t>(node.codes[k])) && close) {
                        r.codes[i] = static_cast<uint8_t>(node.codes[k]);
                        r.choices[i] = static_cast<uint16_t>(k);
                        break;
                    }
                }
            } else if (!numeric && IsDigit(c) && letters > 0) {
                for (int k = 1; k < node.count; ++k) {
                    if (IsLetter(static_cast<uint8_t>(node.codes[k]))) {
                        r.codes[i] = static_cast<uint8_t>(node.codes[k]);
                        r.choices[i] = static_cast<uint16_t>(k);
                        break;
                    }
                }
            }
        }
        int64_t cost = 0;
        for (size_t i = 0; i < n; ++i) cost += NodeCost(nodes[path.nodes[i]], r.choices[i]);
        // A path's excess over the cheapest one is added on top of the reading's cost. With c0 at
        // 4000, a path at 4300 and a reading at 4500, the score is 4800.
        r.score = std::max(cost, c0) + (path.cost - c0);
        r.flags = kTokenFlags;
        return r;
    }

    void TokenRules() {
        const bool haveDictionary = !results.empty();
        // Leaves one place for the dictionary result, so that the whole list does not exceed
        // kMaxResults.
        const size_t room = haveDictionary ? kMaxResults - 1 : kMaxResults;
        std::vector<Result> tokens;
        for (const Path& path : paths) {
            if (tokens.size() >= room) break;
            Result r = TokenReading(path);
            // When c0 is 0 the limit would also be 0 and turn away even a perfect reading, so it
            // is then not applied.
            if (r.score * 100 >= 145 * c0 && c0 > 0) break;
            tokens.push_back(std::move(r));
        }
        // The tokens are sorted among themselves before they are appended, which keeps a
        // dictionary result at index 0, where Choose expects it.
        std::stable_sort(tokens.begin(), tokens.end(), [](const Result& a, const Result& b) { return a.score < b.score; });
        for (Result& t : tokens) results.push_back(std::move(t));
    }

    // Step 7.
    void Choose() {
        if (results.size() < 2 || !results.front().dictionary) return;
        const Result& first = results[0];
        const Result& moved = results[1];
        int digits = 0, symbols = 0;
        bool money = false;
        for (uint8_t c : moved.codes) {
            digits += IsDigit(c) ? 1 : 0;
            symbols += !IsDigit(c) && !IsLetter(c) ? 1 : 0;
            money = money || c == '$' || c == '%';
        }
        const int64_t len = static_cast<int64_t>(moved.codes.size());
        // The token has to be clearly cheaper: against a dictionary score of 4600 it must score
        // below 4000.
        const bool better = moved.score * 115 < first.score * 100;
        bool swap = false;
        // Digits and symbols together must exceed a third of the reading. Then a price or percent
        // sign, or digits in over nine tenths of the characters, wins without regard to score:
        // "$25" replaces the dictionary word.
        if (digits > 0 && (digits + symbols) * 100 > 33 * len) {
            swap = better || money || digits * 10 > 9 * len;
        } else {
            // Without enough digits, a dictionary word of ten or more characters always stays, and
            // a shorter one yields only to a clearly cheaper token.
            swap = first.codes.size() < 10 && better;
        }
        if (swap) std::swap(results[0], results[1]);
    }

    // Step 8.
    bool Apply(GlyphList& list, uint16_t tw, uint16_t th, uint8_t italic) {
        const Result& r = results.front();
        const size_t n = r.nodes.size();
        auto fill = [&](GlyphRecord& rec, const Node& node, int chosen) {
            CandidateList& c = rec.candidates;
            c = CandidateList{};
            c.count = static_cast<uint16_t>(node.count);
            for (int k = 0; k < node.count; ++k) {
                const int cls = ClassOfCode(kInstance, node.codes[k]);
                // A code without a class is stored as class 0 instead of being dropped, so classes
                // and distances stay aligned and the chosen index still points at the right entry.
                c.classes[k] = static_cast<uint16_t>(cls < 0 ? 0 : cls);
                c.distances[k] = node.distances[k];
            }
            c.marker = 1;
            // The low byte holds the candidate index and the bits above it are reserved for case
            // requests. Index 0 leaves the list in its order.
            PromoteCandidate(c, chosen & 0xFF);
            rec.positionFlags = node.flags;
            // 64 lies above kFlagsKnownAbove and below kFlagsFromClassMin, so neighbour scans
            // treat the flags as known but measured, not taken from the class.
            rec.flagsSource = node.flags != 0 ? 64 : 0;
        };
        auto ink = [](const uint8_t* bits, int64_t bytes) {
            int32_t count = 0;
            // Ink is stored as zero bytes, one byte per pixel.
            for (int64_t i = 0; i < bytes; ++i) count += bits[i] == 0 ? 1 : 0;
            return count;
        };
        // With a single character nothing is cut: the glyph keeps its bitmap and box and is
        // classified again as a whole, among the same classes as the nodes.
        if (n < 2) {
            ClassifyGlyphRecord(context, glyph, tw, th, kLatticeClasses);
            glyph.positionFlags =
                ComputeGlyphPositionFlags(kInstance, glyph.Box(), glyph.prev, glyph.next, context.baseline, tw, th, italic);
            glyph.inkCount = ink(glyph.bitmap, int64_t{Width()} * Height());
            return true;
        }
        // Taken once before the loop, because every crop below reads the glyph's full bitmap and
        // needs its original size.
        const int width = Width(), height = Height();
        for (size_t i = 0; i + 1 < n; ++i) {
            const Node& node = nodes[r.nodes[i]];
            const int a = node.box.left - glyph.left, b = node.box.right - glyph.left;
            // The crop starts from the full rows of the glyph, not from the rows of the node's
            // box, since the source bitmap covers the full height.
            Rect16 box{node.box.left, glyph.top, node.box.right, glyph.bottom};
            uint8_t* bits = CropGlyphColumns(glyph.bitmap, box, width, height, a, b);
            if (bits == nullptr) return false;
            GlyphRecord* rec = InsertGlyphRecord(list, glyph.parent, glyph.prev, &glyph, box, glyph.auxValue);
            if (rec == nullptr) {
                // No record has taken over the buffer yet, so it has to be released here.
                std::free(bits);
                return false;
            }
            rec->bitmap = bits;
            fill(*rec, node, r.choices[i]);
            rec->inkCount = ink(bits, int64_t{box.right - box.left + 1} * (box.top - box.bottom + 1));
        }
        const Node& last = nodes[r.nodes[n - 1]];
        const int a = last.box.left - glyph.left;
        Rect16 box{last.box.left, glyph.top, glyph.right, glyph.bottom};
        uint8_t* bits = CropGlyphColumns(glyph.bitmap, box, width, height, a, width - 1);
        if (bits == nullptr) return false;
        // The old bitmap is the source of all the crops, so it can be released only after the last
        // one has succeeded.
        std::free(glyph.bitmap);
        glyph.bitmap = bits;
        // The right edge is not touched: the last character always runs to the end of the glyph.
        glyph.left = box.left;
        glyph.top = box.top;
        glyph.bottom = box.bottom;
        fill(glyph, last, r.choices[n - 1]);
        glyph.inkCount = ink(bits, int64_t{glyph.right - glyph.left + 1} * (glyph.top - glyph.bottom + 1));
        return true;
    }
};

int CommonPrefix(const uint8_t* a, const uint8_t* b, int n) {
    int k = 0;
    while (k < n && Lower(a[k]) == Lower(b[k])) ++k;
    return k;
}

}  // namespace

// Returns 0 when the word is accepted, -2 when the list cannot be searched for this length, and
// otherwise how many leading letters already rule out a match. SearchPath turns that count into
// the position to advance.
int LatticeLookupWord(int16_t mode, const char* word, uint16_t mask, uint8_t* attribute) {
    if (attribute != nullptr) *attribute = 0;
    if (word == nullptr) return -2;
    // Counting stops one past the longest length, which is enough to recognise a word that is too
    // long.
    const int n = static_cast<int>(strnlen(word, kMaxLookupLength + 1));
    // A single character is accepted without consulting the list, with attribute 0.
    if (n == 1) return 0;
    const MappedWordList& list = StateOf(kInstance).wordList;
    if (list.base == nullptr || n < kMinLookupLength || n > kMaxLookupLength) return -2;
    // Only the English mode has attribute masks; in other modes a matching spelling is enough.
    const bool useMasks = mode == kEnglishWordMode;
    AttributedBucket bucket;
    if (!LocateAttributedBucket(list.base, list.size, n, useMasks, bucket)) return -2;
    const auto* key = reinterpret_cast<const uint8_t*>(word);
    int32_t lo = 0, hi = bucket.count - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        // Entries have a fixed width of n bytes without a terminator, so an index is turned
        // directly into an address.
        const uint8_t* entry = bucket.words + static_cast<int64_t>(mid) * n;
        int order = 0;
        // Both sides are folded to lower case, so the binary search needs the bucket to be sorted
        // in that folded order.
        for (int i = 0; i < n && order == 0; ++i) order = Lower(key[i]) - Lower(entry[i]);
        if (order == 0) {
            if (!useMasks) return 0;
            const uint8_t* m = bucket.masks + 2 * static_cast<int64_t>(mid);
            // Each mask is two bytes with the low byte first, assembled by hand so that neither
            // alignment nor the byte order of the machine matters.
            const uint16_t wordMask = static_cast<uint16_t>(m[0] | (m[1] << 8));
            // The spelling exists but not in the wanted use. Returning n makes the search change
            // the last letter only, since the other letters are shared with a real entry.
            if ((wordMask & mask) == 0) return n;
            if (attribute != nullptr) *attribute = static_cast<uint8_t>(wordMask & 0xFF);
            return 0;
        }
        if (order < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    // The nearest neighbours are the entries around the insertion point.
    int common = 0;
    // In a sorted list the entry with the longest common beginning stands next to the insertion
    // point. For "cet" between "cat" and "cot" one letter is shared, so the answer is 2: no entry
    // starts with "ce".
    if (lo - 1 >= 0) common = std::max(common, CommonPrefix(key, bucket.words + static_cast<int64_t>(lo - 1) * n, n));
    if (lo < bucket.count) common = std::max(common, CommonPrefix(key, bucket.words + static_cast<int64_t>(lo) * n, n));
    return std::min(common + 1, n);
}

// Looks up the stems in the order of the rules, each under the mask of its rule, and stops at the
// first accepted one, whose attribute is passed on. A word that yields no stems gives -2.
int LatticeStripSuffixes(int16_t mode, const char* word, uint8_t* attribute) {
    if (attribute != nullptr) *attribute = 0;
    if (word == nullptr) return -2;
    std::vector<std::pair<std::string, uint16_t>> stems;
    EnglishStems(word, stems);
    int largest = -2;
    for (const auto& [stem, mask] : stems) {
        const int answer = LatticeLookupWord(mode, stem.c_str(), mask, attribute);
        if (answer == 0 && stem.size() >= 2) return 0;
        largest = std::max(largest, answer);
    }
    return largest;
}

bool SegmentationLattice(AlphabeticLineContext& context, const void* /*reserved*/, GlyphList& list, GlyphRecord* line,
                         GlyphRecord* glyph, int cutCount, const int16_t* cuts, uint16_t typicalWidth,
                         uint16_t typicalHeight, uint8_t italic, int16_t mode) {
    // The number of pieces is one more than the number of cuts, so the cut count must stay below
    // kLatticeMaxPieces for the node table to hold them.
    if (glyph == nullptr || glyph->bitmap == nullptr || cutCount < 0 || cutCount >= kLatticeMaxPieces) return false;
    if (cutCount > 0 && cuts == nullptr) return false;
    const int width = glyph->right - glyph->left + 1;
    if (width < 1 || glyph->top < glyph->bottom) return false;
    for (int i = 0; i < cutCount; ++i) {
        // Cuts must rise strictly and lie inside the glyph, which guarantees that each piece has
        // at least one column.
        if (cuts[i] <= 0 || cuts[i] >= width || (i > 0 && cuts[i] <= cuts[i - 1])) return false;
    }
    // The state with its node table is placed on the heap because of its size; if memory runs out,
    // the glyph is left untouched.
    std::unique_ptr<Lattice> lattice(new (std::nothrow) Lattice(context, *glyph, line));
    if (!lattice) return false;
    Lattice& l = *lattice;
    l.mode = mode;
    l.pieces = cutCount + 1;
    for (int k = 0; k < l.pieces; ++k) {
        // A cut is the first column of the piece to its right: width 14 with cuts 5 and 9 gives
        // columns 0 to 4, 5 to 8 and 9 to 13.
        l.start.push_back(k == 0 ? 0 : cuts[k - 1]);
        l.end.push_back(k == cutCount ? width - 1 : cuts[k] - 1);
    }
    l.BuildNodes(typicalWidth, typicalHeight, italic);
    l.Programme();
    l.TakePaths();
    if (l.paths.empty()) return false;
    for (const Path& path : l.paths) {
        // The path's cost is built from the best candidate of each node, so a path that already
        // costs as much as the accepted reading cannot improve on it.
        if (!l.results.empty() && path.cost >= l.results.front().score) continue;
        l.SearchPath(path);
    }
    l.TokenRules();
    // Reached when no word was found and even the first token reading exceeded its limit, for
    // example after a swap to a distant letter. The cheapest grouping with its first candidates
    // then guarantees a result for Apply.
    if (l.results.empty()) {
        Result r;
        const Path& best = l.paths.front();
        r.nodes = best.nodes;
        r.choices.assign(best.nodes.size(), 0);
        for (int node : best.nodes) r.codes.push_back(static_cast<uint8_t>(l.nodes[node].codes[0]));
        r.score = l.c0;
        r.flags = kTokenFlags;
        l.results.push_back(std::move(r));
    }
    l.Choose();
    return l.Apply(list, typicalWidth, typicalHeight, italic);
}

}  // namespace lexiscope::alphabetic
