// Memory-pool helpers of the layout node pools: a chain of heap blocks
// released as a whole, and threading a node array into a free list.
//
//   AllocChainedBlock, FreeChainedBlocks   the block chain
//   ThreadNodeArray                        nodes[i].next = &nodes[i + 1]
#pragma once

#include <cstdint>

namespace lexiscope::layout {

struct LayoutNode;

// Allocates a block of 32 + 4 x count x size bytes (computed in 64 bits, at
// most 1 GiB) whose first pointer word links the previous head; *head becomes
// the new block, which is returned. Throws std::bad_alloc when the block
// cannot be had or is too large. The chain is released as a whole with
// FreeChainedBlocks.
void* AllocChainedBlock(void** head, uint32_t count, uint32_t size);

// Releases every block of the chain that starts at head.
void FreeChainedBlocks(void* head);

// Links nodes[i].next to nodes[i + 1] and the last node's next to null. A
// count below 1 changes nothing.
void ThreadNodeArray(LayoutNode* nodes, int count);

}  // namespace lexiscope::layout
