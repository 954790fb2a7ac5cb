// Data-file mapping and zeroed allocation.
#include "engine/base/file_map.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace lexiscope::base;

namespace {

// A scratch folder removed when the test ends.
class FileMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lexiscope_file_map_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string WriteFile(const char* name, const std::string& bytes) {
        std::string path = dir_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }

    std::string dir_;
};

constexpr int32_t kUntouched = -7;

TEST_F(FileMapTest, TenByteFileGivesBaseAndSize) {
    const std::string path = WriteFile("ten.dat", "0123456789");
    int32_t size = kUntouched;
    void* handle = reinterpret_cast<void*>(0x1234);
    const void* base = MapFileReadOnly(path.c_str(), "DE10", &handle, &size);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(std::memcmp(base, "0123456789", 10), 0);
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1234));  // the handle slot is never written
    EXPECT_EQ(UnmapFile(base, nullptr, size), 0);
}

TEST_F(FileMapTest, FailuresGiveNullAndLeaveSizeUntouched) {
    const std::string empty = WriteFile("empty.dat", "");
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"empty file", empty},
        {"missing file", dir_ + "/missing.dat"},
        {"a folder", dir_},
    };
    for (const Case& c : cases) {
        int32_t size = kUntouched;
        EXPECT_EQ(MapFileReadOnly(c.path.c_str(), "x", nullptr, &size), nullptr) << c.what;
        EXPECT_EQ(size, kUntouched) << c.what;
    }
    int32_t size = kUntouched;
    EXPECT_EQ(MapFileReadOnly(nullptr, "x", nullptr, &size), nullptr);
    EXPECT_EQ(size, kUntouched);
}

TEST_F(FileMapTest, MappingOutlivesTheFileName) {
    const std::string path = WriteFile("gone.dat", "abc");
    int32_t size = 0;
    const void* base = MapFileReadOnly(path.c_str(), nullptr, nullptr, &size);
    ASSERT_NE(base, nullptr);
    std::filesystem::remove(path);
    EXPECT_EQ(std::memcmp(base, "abc", 3), 0);
    EXPECT_EQ(UnmapFile(base, nullptr, size), 0);
}

TEST_F(FileMapTest, FileTooLargeForTheSizeSlotIsRefused) {
    // A sparse file one byte past the i32 size slot: refusing it beats
    // reporting a truncated size that would later unmap the wrong length.
    const std::string path = WriteFile("huge.dat", "");
    std::filesystem::resize_file(path, uintmax_t(kMaxMappedFileSize) + 1);
    int32_t size = kUntouched;
    EXPECT_EQ(MapFileReadOnly(path.c_str(), "x", nullptr, &size), nullptr);
    EXPECT_EQ(size, kUntouched);
}

TEST_F(FileMapTest, UnmapNullIsHarmless) { EXPECT_EQ(UnmapFile(nullptr, nullptr, 123), 0); }

TEST(AllocZeroedTest, BlockIsCleared) {
    constexpr int32_t kBytes = 4096;
    auto* block = static_cast<unsigned char*>(AllocZeroed(1, kBytes));
    ASSERT_NE(block, nullptr);
    for (int32_t i = 0; i < kBytes; ++i) ASSERT_EQ(block[i], 0) << i;
    std::free(block);
    EXPECT_EQ(AllocZeroed(0, -1), nullptr);
}

// Zero pages: every byte 0 (a block mapped again after one was written and
// released still reads 0), writable; size 0 gives null; releasing null is a no-op.
TEST(ZeroPagesTest, BlocksReadZeroAfterAWrittenOneWasReleased) {
    constexpr size_t kSize = 3 * 4096 + 100;
    for (int round = 0; round < 2; ++round) {
        ZeroPages block(kSize);
        ASSERT_NE(block.get(), nullptr) << round;
        auto* bytes = static_cast<unsigned char*>(block.get());
        for (size_t i = 0; i < kSize; i += 997) ASSERT_EQ(bytes[i], 0) << round << " byte " << i;
        EXPECT_EQ(bytes[kSize - 1], 0) << round;
        std::memset(bytes, 0x5A, kSize);
        ASSERT_TRUE(block.Reset(kSize)) << round;
        bytes = static_cast<unsigned char*>(block.get());
        EXPECT_EQ(bytes[0], 0) << round;
        EXPECT_EQ(bytes[kSize - 1], 0) << round;
    }
    EXPECT_EQ(AllocZeroPages(0), nullptr);
    FreeZeroPages(nullptr, 4096);
}

// Backing a block's pages first leaves its bytes as they were (a written block
// keeps its pattern, a fresh one reads 0, part pages at either end included),
// and writing the block afterwards takes at most half the faults it takes
// unbacked; null and a block with no whole page are nothing to do.
TEST(ZeroPagesTest, PrefaultedBlockKeepsItsBytesAndWritesWithoutFaults) {
    constexpr size_t kSize = 9 * 4096 + 300;
    std::vector<unsigned char> written(kSize);
    for (size_t i = 0; i < kSize; ++i) written[i] = static_cast<unsigned char>(i * 7 + 3);
    auto* odd = static_cast<unsigned char*>(std::malloc(kSize + 1));
    ASSERT_NE(odd, nullptr);
    std::memcpy(odd + 1, written.data(), kSize);  // an unaligned start
    const bool backed = PrefaultForWrite(odd + 1, kSize);
    EXPECT_EQ(std::memcmp(odd + 1, written.data(), kSize), 0);
    std::free(odd);

    constexpr size_t kPages = 256;
    ZeroPages fresh(kPages * 4096);
    ASSERT_NE(fresh.get(), nullptr);
    auto* bytes = static_cast<unsigned char*>(fresh.get());
    EXPECT_EQ(PrefaultForWrite(bytes, kPages * 4096), backed);
    for (size_t i = 0; i < kPages * 4096; i += 4093) ASSERT_EQ(bytes[i], 0) << i;
    if (backed) {
        // Faults taken writing a fresh block whole, without and with backing
        // it first (a sanitizer's own shadow pages fault in both).
        auto faultsWriting = [](bool prefault) {
            ZeroPages block(kPages * 4096);
            if (block.get() == nullptr) return -1L;
            if (prefault && !PrefaultForWrite(block.get(), kPages * 4096)) return -1L;
            rusage before{}, after{};
            getrusage(RUSAGE_THREAD, &before);
            std::memset(block.get(), 0x33, kPages * 4096);
            getrusage(RUSAGE_THREAD, &after);
            return after.ru_minflt - before.ru_minflt;
        };
        const long plain = faultsWriting(false), prefaulted = faultsWriting(true);
        ASSERT_GE(prefaulted, 0);
        EXPECT_GE(plain, long(kPages));
        EXPECT_LE(prefaulted + long(kPages) / 2, plain) << "the pages were not backed";
    }
    EXPECT_TRUE(PrefaultForWrite(nullptr, 4096));
    EXPECT_TRUE(PrefaultForWrite(bytes + 1, 4000));  // within one page: no whole page
    if (!backed) GTEST_SKIP() << "this kernel does not back pages ahead (MADV_POPULATE_WRITE)";
}

// The flags the kernel shows for the mapping holding `address` (smaps'
// VmFlags line: "hg" marks a region advised for huge pages); "" when absent.
std::string MappingFlags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long lo = 0, hi = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find(':') > line.find(' ')) {
            inside = at >= lo && at < hi;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return "";
}

bool HasFlag(const std::string& flags, const char* flag) { return flags.find(std::string(" ") + flag + " ") != std::string::npos; }

// Work blocks: below the huge-page size limit an ordinary block; from it on
// a block placed on a huge page boundary and advised for huge pages (the
// advice shows in the mapping's flags whether or not the kernel found a huge
// page), writable to its last byte; ownership moves; size 0 gives null.
TEST(WorkPagesTest, LargeBlocksArePlacedAndAdvisedForHugePages) {
    struct Case {
        size_t size;
        bool huge;
    };
    const Case cases[] = {
        {4096, false},
        {kHugeWorkBytes - 1, false},
        {kHugeWorkBytes, true},
        {kHugePageBytes + 12345, true},  // rounded up to two huge pages
        {3 * kHugePageBytes, true},
    };
    for (const Case& c : cases) {
        WorkPages block(c.size);
        ASSERT_NE(block.get(), nullptr) << c.size;
        EXPECT_EQ(block.size(), c.size);
        auto* bytes = static_cast<unsigned char*>(block.get());
        std::memset(bytes, 0x6B, c.size);
        EXPECT_EQ(bytes[0], 0x6B) << c.size;
        EXPECT_EQ(bytes[c.size - 1], 0x6B) << c.size;
        if (c.huge) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % kHugePageBytes, 0u) << c.size;
            const std::string flags = MappingFlags(bytes + c.size - 1);
            ASSERT_FALSE(flags.empty()) << c.size;
            // A kernel built without huge pages refuses the advice.
            if (access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) == 0) {
                EXPECT_TRUE(HasFlag(flags, "hg")) << c.size << ": " << flags;
            }
        }
        WorkPages moved(std::move(block));
        EXPECT_EQ(block.get(), nullptr);
        EXPECT_EQ(block.size(), 0u);
        EXPECT_EQ(moved.get(), bytes);
        WorkPages assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.get(), bytes);
        EXPECT_EQ(moved.get(), nullptr);
    }
    EXPECT_EQ(AllocWorkPages(0), nullptr);
    FreeWorkPages(nullptr, kHugeWorkBytes);
}

}  // namespace
