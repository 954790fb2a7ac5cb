// A real dictionary through the sorted StarDict index: Debian's GCIDE (package
// dict-gcide, over 170,000 distinct headwords) is turned into a StarDict
// dictionary by tools/build_stardict_from_dictd, converted, opened, and every
// headword is looked up, singly and as a list, with its definition read back.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/code_tables.h"
#include "engine/api/engine_reset.h"
#include "engine/stardict/sorted_index.h"

using namespace lexiscope::stardict;
namespace fs = std::filesystem;

namespace {

// Both paths go to the builder, but the test itself reads only the index, to count its lines; the
// compressed text is passed on unopened.
constexpr const char* kDictdIndex = "/usr/share/dictd/gcide.index";
constexpr const char* kDictdText = "/usr/share/dictd/gcide.dict.dz";

// A file that cannot be opened gives an empty string, the same as an empty file. If both counts in
// the test came out as 0 they would still agree, and the lower bound on the number of groups is
// what catches that.
std::string ReadAll(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

struct IdxEntry {
    std::u16string key;  // first 40 units, as the index keeps them
    int32_t offset;
    int32_t size;
};

// The StarDict .idx the tool wrote, read independently of the converter.
std::vector<IdxEntry> ParseIdx(const std::string& idx) {
    std::vector<IdxEntry> entries;
    size_t at = 0;
    while (at < idx.size()) {
        const size_t nul = idx.find('\0', at);
        // A record is the word, a NUL and 8 tail bytes, so it ends at nul + 9. A record cut short
        // ends the parse instead of being read past the buffer.
        if (nul == std::string::npos || nul + 9 > idx.size()) break;
        const std::string word = idx.substr(at, nul - at);
        // One unit per byte is enough, since no UTF-8 character takes fewer bytes than UTF-16
        // units. The extra element starts as 0 and stops the loop below even when the word is pure
        // ASCII.
        std::vector<uint16_t> units(word.size() + 1);
        lexiscope::base::DecodeUtf8ToUtf16(units.data(), reinterpret_cast<const uint8_t*>(word.data()),
                                          static_cast<int32_t>(word.size()));
        std::u16string key;
        for (size_t i = 0; units[i] != 0 && key.size() < 40; ++i) key.push_back(char16_t(units[i]));
        // Each byte passes through uint8_t because char may be signed: 0xFF would otherwise widen
        // to 0xFFFFFFFF and overwrite the higher bytes. Bytes 00 00 01 05 give 261.
        auto be32 = [&](size_t p) {
            return static_cast<int32_t>(uint32_t(uint8_t(idx[p])) << 24 | uint32_t(uint8_t(idx[p + 1])) << 16 |
                                        uint32_t(uint8_t(idx[p + 2])) << 8 | uint32_t(uint8_t(idx[p + 3])));
        };
        entries.push_back({key, be32(nul + 1), be32(nul + 5)});
        at = nul + 9;
    }
    return entries;
}

// Letters outside A-Z stay as they are, so this puts together exactly the headwords that the index
// order treats as equal apart from case.
std::u16string FoldAscii(std::u16string s) {
    for (char16_t& c : s) {
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    }
    return s;
}

// Runs the builder beside this test executable; returns its exit status.
int RunBuilder(const fs::path& outDir) {
    // The link names the running executable, so the tool is found whatever the working directory
    // is.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path tool = self.parent_path() / "build_stardict_from_dictd";
    if (!fs::exists(tool)) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    // execl comes back only when it fails. The child then has to leave through _exit, or it would
    // run on as a second copy of the test and flush the parent's buffered output again.
    if (pid == 0) {
        execl(tool.c_str(), tool.c_str(), kDictdIndex, kDictdText, outDir.c_str(), "gcide",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // A child killed by a signal has no exit status, so it counts as -1, like a tool that could
    // not be started.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(RealDictionaryTest, EveryGcideHeadwordAnswers) {
    ASSERT_TRUE(fs::exists(kDictdIndex) && fs::exists(kDictdText))
        << "Debian's dict-gcide is not installed (tools/setup.sh installs it)";
    lexiscope::api::ResetEngineStateForTests();
    char pattern[] = "/tmp/lexiscope_gcide_XXXXXX";
    // mkdtemp writes the chosen name over the X characters, which is why the pattern is a writable
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    ASSERT_EQ(RunBuilder(dir), 0) << "build_stardict_from_dictd failed or is not built";

    // Every line of the dictd index became one StarDict entry.
    const std::string dictdIndex = ReadAll(kDictdIndex);
    const size_t dictdLines = size_t(std::count(dictdIndex.begin(), dictdIndex.end(), '\n'));
    const std::vector<IdxEntry> entries = ParseIdx(ReadAll(dir / "gcide.idx"));
    ASSERT_EQ(entries.size(), dictdLines);

    // Offset and size of every record, under the folded 40-unit key. Headwords that differ only in
    // case or after unit 40 share a group, and a lookup may answer with any record of it.
    std::map<std::u16string, std::vector<std::pair<int32_t, int32_t>>> groups;
    for (const IdxEntry& e : entries) groups[FoldAscii(e.key)].push_back({e.offset, e.size});
    ASSERT_GT(groups.size(), 100000u);

    const fs::path sorted = dir / "gcide.idx.dat";
    const fs::path textPath = dir / "gcide.dict";
    ASSERT_EQ(ConvertStarDictIndex((dir / "gcide.idx").c_str(), sorted.c_str()), 0);
    ASSERT_EQ(OpenStarDictMapping(sorted.c_str(), textPath.c_str()), 1);
    const std::string text = ReadAll(textPath);

    size_t missed = 0;
    size_t wrongList = 0;
    size_t wrongText = 0;
    std::vector<char> buffer;
    for (const IdxEntry& e : entries) {
        const auto& group = groups[FoldAscii(e.key)];
        std::vector<uint16_t> query(e.key.begin(), e.key.end());
        query.push_back(0);
        StarDictEntry found{};
        // The entry's own offset is not demanded: with several equal headwords the search may stop
        // at another one, so membership in the group is the test.
        if (LookupStarDict(query.data(), &found) != 0 ||
            std::find(group.begin(), group.end(), std::make_pair(found.offset, found.size)) == group.end()) {
            // Only the first five failures are printed, while the counter runs on for the totals
            // checked after the loop.
            if (++missed <= 5) ADD_FAILURE() << "headword not answered: entry at offset " << e.offset;
            continue;
        }
        StarDictEntry list[kMaxListEntries];
        const int count = LookupStarDictList(query.data(), list);
        // Distinct records of the group (the dictd index repeats some records whole).
        std::multiset<std::pair<int32_t, int32_t>> unused(group.begin(), group.end());
        // Each match is erased from the multiset, so a record listed twice passes only if the
        // group holds it twice. A group larger than the list limit must fill the list completely.
        bool listOk = count == int(std::min<size_t>(group.size(), kMaxListEntries));
        for (int i = 0; listOk && i < count; ++i) {
            const auto item = unused.find(std::make_pair(list[i].offset, list[i].size));
            listOk = item != unused.end() &&
                     FoldAscii(std::u16string(reinterpret_cast<const char16_t*>(list[i].word))) == FoldAscii(e.key);
            if (listOk) unused.erase(item);
        }
        if (!listOk && ++wrongList <= 5) ADD_FAILURE() << "list lookup wrong: entry at offset " << e.offset;
        // One byte more than the definition, filled with '#', so that a missing terminator shows
        // up in the check of the last byte.
        buffer.assign(size_t(found.size) + 1, '#');
        std::string expected = text.substr(size_t(found.offset), size_t(found.size));
        std::replace(expected.begin(), expected.end(), '\0', '\n');
        if ((ReadStarDictDefinition(found.offset, found.size, buffer.data()) != 0 ||
             std::string(buffer.data(), size_t(found.size)) != expected || buffer[size_t(found.size)] != 0) &&
            ++wrongText <= 5) {
            ADD_FAILURE() << "definition differs: entry at offset " << e.offset;
        }
    }
    EXPECT_EQ(missed, 0u);
    EXPECT_EQ(wrongList, 0u);
    EXPECT_EQ(wrongText, 0u);

    // Words that are not headwords are not found.
    for (const char16_t* absent : {u"qqqzzx", u"hellox", u"zzzzzzzzzzzzzzzzzzzz"}) {
        // Which of the three negative answers comes back depends on the headwords of the same
        // length: none at all, or a search that ends to the right or to the left.
        std::vector<uint16_t> query(absent, absent + std::char_traits<char16_t>::length(absent));
        query.push_back(0);
        StarDictEntry found{};
        const int status = LookupStarDict(query.data(), &found);
        EXPECT_TRUE(status == -1 || status == -5 || status == -4) << status;
    }
    CloseStarDictMapping();
    fs::remove_all(dir);
}

}  // namespace
