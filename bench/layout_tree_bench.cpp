// Speed of the layout tree's pool against the general allocator: filling a
// line-finder buffer with one page of 16,382 characters and freeing it block
// by block, against new/delete of the same number of nodes; and the
// relinking sorts on a line of a few hundred characters against std::sort
// of the same boxes in an array.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/layout/layout_tree.h"
#include "engine/layout/node_utils.h"

namespace layout = lexiscope::layout;
namespace base = lexiscope::base;

namespace {

// Two pairs of benchmarks time the layout tree against standard library counterparts. The first
// pair builds and releases the same number of nodes, once through a LineFinderBuffer's pool and
// once through new and delete, and both report that number as items, so their rates compare
// directly. The second pair orders boxes by left edge, once by relinking child nodes and once with
// std::sort over an array, starting from the same shuffled order.
constexpr int kCharsPerLine = 64;

// Places character i on a grid of 12 by 20 steps as a box 10 wide and 15 high, the larger y being
// the top. For i = 130 the column is 2 and the row 2, which gives left 24, top 55, right 34,
// bottom 40. The int16_t casts hold up to row 1637; 16,382 characters end at row 255.
base::Rect16 CharBox(int i) {
    const int16_t l = static_cast<int16_t>((i % kCharsPerLine) * 12);
    const int16_t b = static_cast<int16_t>((i / kCharsPerLine) * 20);
    return base::Rect16{l, static_cast<int16_t>(b + 15), static_cast<int16_t>(l + 10), b};
}

void BM_PoolFillAndFree(benchmark::State& state) {
    auto buffer = std::make_unique<layout::LineFinderBuffer>();
    for (auto _ : state) {
        layout::LayoutTree& t = buffer->tree;
        // Set-up is inside the timed loop, so its cost counts in every iteration.
        layout::LayoutTreeInit(buffer->pool, &t, layout::kLineFinderPoolNodes,
                               layout::kLineFinderPoolNodes, layout::kLineFinderGrowth);
        layout::LayoutNode* block = layout::LayoutTreeAddBlock(&t, nullptr, nullptr, {}, 0);
        layout::LayoutNode* line = nullptr;
        layout::LayoutNode* last = nullptr;
        // The tree's own node count ends the loop, not i, which counts characters alone.
        for (int i = 0; t.inUse < layout::kLineFinderPoolNodes; ++i) {
            if (i % kCharsPerLine == 0) {
                line = layout::LayoutTreeAddLine(&t, block, line, nullptr, {}, 0);
                // A new line has no characters yet, so its first one must not be linked behind the
                // last one of the line before.
                last = nullptr;
                if (!line) break;
            }
            last = layout::LayoutTreeAddChar(&t, line, last, nullptr, CharBox(i), 0);
            if (!last) break;
        }
        layout::LayoutTreeFreeBlock(&t, block);
        benchmark::DoNotOptimize(t.freeList);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * layout::kLineFinderPoolNodes);
}
BENCHMARK(BM_PoolFillAndFree);

// Peer: one heap allocation per node, then one delete per node.
void BM_HeapFillAndFree(benchmark::State& state) {
    // Allocated once outside the loop, so the timing covers the nodes and not this array.
    std::vector<layout::LayoutNode*> nodes(layout::kLineFinderPoolNodes);
    for (auto _ : state) {
        for (uint32_t i = 0; i < layout::kLineFinderPoolNodes; ++i) {
            nodes[i] = new layout::LayoutNode{};
            nodes[i]->box = CharBox(static_cast<int>(i));
        }
        for (layout::LayoutNode* n : nodes) delete n;
        benchmark::DoNotOptimize(nodes.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * layout::kLineFinderPoolNodes);
}
BENCHMARK(BM_HeapFillAndFree);

// A line of n characters in shuffled order, sorted by left edge.
void BM_SortChildren(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<layout::LayoutNode> nodes(static_cast<size_t>(n) + 1);
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    // The fixed seed repeats the same order in every run, and BM_StdSortBoxes gets the same one
    // for an equal n.
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (auto _ : state) {
        // A sort leaves the list in order, so it is rebuilt shuffled before each one, with the
        // clock stopped.
        state.PauseTiming();
        layout::LayoutNode& line = nodes[0];
        line = layout::LayoutNode{};
        line.box = base::Rect16{0, 20, 32000, 0};
        layout::LayoutNode* prev = nullptr;
        for (int i = 0; i < n; ++i) {
            layout::LayoutNode& c = nodes[static_cast<size_t>(i) + 1];
            c = layout::LayoutNode{};
            c.kind = layout::kKindChar;
            c.box = CharBox(order[static_cast<size_t>(i)] % kCharsPerLine);
            // The modulo above keeps every box on the first row; the left edge then becomes the
            // shuffled number itself, so the sort keys are distinct, 0 to n - 1.
            c.box.left = static_cast<int16_t>(order[static_cast<size_t>(i)]);
            c.parent = &line;
            c.prev = prev;
            if (prev) prev->next = &c; else line.firstChild = &c;
            prev = &c;
        }
        state.ResumeTiming();
        if (state.range(1) == 0) {
            layout::LayoutTreeSortChildren(&line, 1);
        } else {
            layout::LayoutNodeSortChildrenByLeftAscending(&line);
        }
        benchmark::DoNotOptimize(line.firstChild);
    }
}
BENCHMARK(BM_SortChildren)->Args({64, 0})->Args({64, 1})->Args({512, 0})->Args({512, 1});

// Peer: std::sort of the same boxes held in an array.
void BM_StdSortBoxes(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    std::vector<base::Rect16> boxes(static_cast<size_t>(n));
    for (auto _ : state) {
        // Without this refill the second iteration would sort an already sorted array. Unlike the
        // rebuild in BM_SortChildren, it runs with the clock on.
        for (int i = 0; i < n; ++i) boxes[static_cast<size_t>(i)].left = static_cast<int16_t>(order[static_cast<size_t>(i)]);
        std::sort(boxes.begin(), boxes.end(),
                  [](const base::Rect16& a, const base::Rect16& b) { return a.left < b.left; });
        benchmark::DoNotOptimize(boxes.data());
    }
}
BENCHMARK(BM_StdSortBoxes)->Arg(64)->Arg(512);

}  // namespace

BENCHMARK_MAIN();
