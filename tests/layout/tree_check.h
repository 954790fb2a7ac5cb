// Test helper: walks every link of a layout tree both ways and checks the
// counters and the free list against what it finds.
#pragma once

#include <gtest/gtest.h>

#include <set>

#include "engine/layout/layout_tree.h"

namespace lexiscope::layout::testing {

// Walks one sibling list: prev links mirror next links, every node has the
// expected kind and parent and lies in the threaded part of the pool.
inline ::testing::AssertionResult CheckList(const LayoutTree& t, const LayoutNode* first,
                                     const LayoutNode* parent, int32_t kind,
                                     std::set<const LayoutNode*>& seen, int& count) {
    const LayoutNode* prev = nullptr;
    for (const LayoutNode* n = first; n; prev = n, n = n->next) {
        if (n < t.pool || n >= t.pool + t.threaded) {
            return ::testing::AssertionFailure() << "node outside the threaded pool";
        }
        if (!seen.insert(n).second) return ::testing::AssertionFailure() << "node reached twice";
        if (n->prev != prev) return ::testing::AssertionFailure() << "prev link broken";
        if (n->parent != parent) return ::testing::AssertionFailure() << "parent link broken";
        if (n->kind != kind) return ::testing::AssertionFailure() << "kind " << n->kind;
        ++count;
    }
    return ::testing::AssertionSuccess();
}

// The whole tree: lists, counters, and the free list disjoint from the tree.
inline ::testing::AssertionResult TreeIsWhole(const LayoutTree& t) {
    std::set<const LayoutNode*> seen;
    int blocks = 0, lines = 0, chars = 0;
    auto r = CheckList(t, t.firstBlock, nullptr, kKindBlock, seen, blocks);
    if (!r) return r;
    for (const LayoutNode* b = t.firstBlock; b; b = b->next) {
        if ((r = CheckList(t, b->firstChild, b, kKindLine, seen, lines)) == false) return r;
        for (const LayoutNode* l = b->firstChild; l; l = l->next) {
            if ((r = CheckList(t, l->firstChild, l, kKindChar, seen, chars)) == false) return r;
        }
    }
    if (static_cast<int>(t.blockCount) != blocks || static_cast<int>(t.lineCount) != lines ||
        t.charCount != chars) {
        return ::testing::AssertionFailure() << "counters " << t.blockCount << "/" << t.lineCount
                                             << "/" << t.charCount << " walked " << blocks << "/"
                                             << lines << "/" << chars;
    }
    if (static_cast<int>(t.inUse) != blocks + lines + chars) {
        return ::testing::AssertionFailure() << "inUse " << t.inUse;
    }
    uint32_t freeCount = 0;
    for (const LayoutNode* n = t.freeList; n; n = n->next) {
        if (n < t.pool || n >= t.pool + t.threaded) {
            return ::testing::AssertionFailure() << "free node outside the threaded pool";
        }
        if (!seen.insert(n).second) return ::testing::AssertionFailure() << "free node in use";
        if (++freeCount > t.threaded) return ::testing::AssertionFailure() << "free list cycle";
    }
    if (freeCount + t.inUse != t.threaded) {
        return ::testing::AssertionFailure() << "free " << freeCount << " + inUse " << t.inUse
                                             << " != threaded " << t.threaded;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace lexiscope::layout::testing
