// Layout pool helpers: the block chain links, refuses wrapped sizes and frees
// as a whole; node threading.
#include "engine/layout/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "engine/layout/layout_tree.h"

namespace layout = lexiscope::layout;
using layout::LayoutNode;

TEST(BlockPool, ChainedBlocksLinkAndRefuseWrappedSizes) {
    void* head = nullptr;
    void* first = layout::AllocChainedBlock(&head, 4, 8);
    EXPECT_EQ(head, first);
    void* second = layout::AllocChainedBlock(&head, 100, 3);
    EXPECT_EQ(head, second);
    void* link = nullptr;
    std::memcpy(&link, second, sizeof link);
    EXPECT_EQ(link, first);
    std::memcpy(&link, first, sizeof link);
    EXPECT_EQ(link, nullptr);
    // The caller's area is writable to its last byte (ASan checks it).
    std::memset(static_cast<uint8_t*>(second) + 32, 0x5A, 4 * 100 * 3);
    // 65536 x 65536 wraps to 0 in 32 bits: refused instead of a 32-byte block.
    EXPECT_THROW(layout::AllocChainedBlock(&head, 65536, 65536), std::bad_alloc);
    EXPECT_EQ(head, second);
    layout::FreeChainedBlocks(head);  // leaks would show under ASan
    layout::FreeChainedBlocks(nullptr);
}

TEST(BlockPool, ThreadNodeArray) {
    std::vector<LayoutNode> nodes(4);
    LayoutNode marker{};
    for (LayoutNode& n : nodes) n.next = &marker;
    layout::ThreadNodeArray(nodes.data(), 1);
    EXPECT_EQ(nodes[0].next, nullptr);
    EXPECT_EQ(nodes[1].next, &marker);
    layout::ThreadNodeArray(nodes.data(), 4);
    EXPECT_EQ(nodes[0].next, &nodes[1]);
    EXPECT_EQ(nodes[2].next, &nodes[3]);
    EXPECT_EQ(nodes[3].next, nullptr);
    nodes[0].next = &marker;
    layout::ThreadNodeArray(nodes.data(), 0);
    EXPECT_EQ(nodes[0].next, &marker);
}
