// Memory-pool helpers of the layout node pools (see block_pool.h).
#include "engine/layout/block_pool.h"

#include <cstring>
#include <new>

#include "engine/layout/layout_tree.h"

namespace lexiscope::layout {

namespace {
// Bytes before the caller's area of a chained block; the link is its first word.
constexpr uint64_t kChainedBlockHeader = 32;
// Largest chained block handed out; pools ask for a few megabytes at most.
constexpr uint64_t kMaxChainedBlockBytes = uint64_t{1} << 30;
}  // namespace

void* AllocChainedBlock(void** head, uint32_t count, uint32_t size) {
    if (head == nullptr) throw std::bad_alloc();
    // In 64 bits: a product past 32 bits would otherwise wrap into a block far
    // smaller than the caller asked for.
    const uint64_t bytes = kChainedBlockHeader + 4 * (uint64_t{count} * size);
    if (bytes > kMaxChainedBlockBytes) throw std::bad_alloc();
    auto* block = new uint8_t[bytes];
    void* previous = *head;
    std::memcpy(block, &previous, sizeof previous);
    *head = block;
    return block;
}

void FreeChainedBlocks(void* head) {
    auto* block = static_cast<uint8_t*>(head);
    while (block != nullptr) {
        void* previous;
        std::memcpy(&previous, block, sizeof previous);
        delete[] block;
        block = static_cast<uint8_t*>(previous);
    }
}

void ThreadNodeArray(LayoutNode* nodes, int count) {
    if (nodes == nullptr || count < 1) return;
    for (int i = 0; i + 1 < count; ++i) nodes[i].next = &nodes[i + 1];
    nodes[count - 1].next = nullptr;
}

}  // namespace lexiscope::layout
