// Builds a StarDict dictionary (.ifo, .idx, .dict) from a dictd database
// (.index and .dict or .dict.dz), such as Debian's dict-gcide: the test
// material and benchmark dictionary of the sorted StarDict index. The
// definition text is the dictd text unchanged; each index line becomes one
// StarDict entry with the same offset and size, sorted in StarDict's order
// (ASCII letters without case, then bytes). Deterministic: the same inputs
// give the same bytes.
//
// Usage: build_stardict_from_dictd INDEX DICT OUTDIR [NAME]
//   writes OUTDIR/NAME.ifo, NAME.idx and NAME.dict (NAME defaults to "dict")
//   and prints the number of entries written. Exit status 0 on success, 1 on
//   bad input or a write failure, 2 on bad usage.
#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxStarDictWordBytes = 255;  // StarDict keeps words under 256 bytes
constexpr int64_t kMaxTextBytes = INT32_MAX;   // 32-bit offsets in the .idx
constexpr size_t kReadChunk = 1 << 16;

struct Entry {
    std::string word;
    uint32_t offset;
    uint32_t size;
};

// A dictd number: base-64 digits, most significant first.
bool DecodeDictdNumber(const std::string& text, uint64_t* value) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        const char* at = std::strchr(kDigits, c);
        if (!at || c == 0) return false;
        v = v * 64 + uint64_t(at - kDigits);
    }
    *value = v;
    return true;
}

// The whole definition text; gzip (dictzip) input is inflated.
bool ReadText(const char* path, std::string* text) {
    gzFile file = gzopen(path, "rb");
    if (!file) return false;
    std::vector<char> chunk(kReadChunk);
    for (;;) {
        const int got = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got < 0) {
            gzclose(file);
            return false;
        }
        if (got == 0) break;
        text->append(chunk.data(), static_cast<size_t>(got));
        if (static_cast<int64_t>(text->size()) > kMaxTextBytes) {
            gzclose(file);
            return false;
        }
    }
    return gzclose(file) == Z_OK;
}

bool ReadIndex(const char* path, int64_t textBytes, std::vector<Entry>* entries, int* skipped) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::string line;
    int c;
    auto finishLine = [&] {
        if (line.empty()) return;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        uint64_t offset = 0;
        uint64_t size = 0;
        if (tab2 == std::string::npos) {
            ++*skipped;
        } else {
            const size_t tab3 = line.find('\t', tab2 + 1);
            Entry entry{line.substr(0, tab1), 0, 0};
            const bool numbers = DecodeDictdNumber(line.substr(tab1 + 1, tab2 - tab1 - 1), &offset) &&
                                 DecodeDictdNumber(line.substr(tab2 + 1, tab3 == std::string::npos
                                                                             ? std::string::npos
                                                                             : tab3 - tab2 - 1),
                                                   &size);
            if (!numbers || entry.word.empty() || entry.word.size() > kMaxStarDictWordBytes ||
                entry.word.find('\0') != std::string::npos || offset + size > uint64_t(textBytes)) {
                ++*skipped;
            } else {
                entry.offset = static_cast<uint32_t>(offset);
                entry.size = static_cast<uint32_t>(size);
                entries->push_back(std::move(entry));
            }
        }
        line.clear();
    };
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            finishLine();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    finishLine();
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

bool WriteFile(const std::string& path, const void* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void PutBigEndian32(std::string* out, uint32_t value) {
    out->push_back(char(value >> 24));
    out->push_back(char(value >> 16));
    out->push_back(char(value >> 8));
    out->push_back(char(value));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s INDEX DICT OUTDIR [NAME]\n", argv[0]);
        return 2;
    }
    const std::string name = argc == 5 ? argv[4] : "dict";
    if (name.empty() || name.find('/') != std::string::npos) {
        std::fprintf(stderr, "build_stardict_from_dictd: NAME must be a plain file name\n");
        return 2;
    }
    std::string text;
    if (!ReadText(argv[2], &text)) {
        std::fprintf(stderr, "build_stardict_from_dictd: cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<Entry> entries;
    int skipped = 0;
    if (!ReadIndex(argv[1], static_cast<int64_t>(text.size()), &entries, &skipped)) {
        std::fprintf(stderr, "build_stardict_from_dictd: cannot read %s\n", argv[1]);
        return 1;
    }
    // StarDict's own order, which its readers bisect on: ASCII letters folded,
    // then the bytes; equal words keep their dictd order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int folded = strcasecmp(a.word.c_str(), b.word.c_str());
        if (folded != 0) return folded < 0;
        return std::strcmp(a.word.c_str(), b.word.c_str()) < 0;
    });
    std::string idx;
    for (const Entry& entry : entries) {
        idx.append(entry.word);
        idx.push_back('\0');
        PutBigEndian32(&idx, entry.offset);
        PutBigEndian32(&idx, entry.size);
    }
    const std::string base = std::string(argv[3]) + "/" + name;
    const std::string ifo = "StarDict's dict ifo file\nversion=2.4.2\nwordcount=" + std::to_string(entries.size()) +
                            "\nidxfilesize=" + std::to_string(idx.size()) + "\nbookname=" + name +
                            "\nsametypesequence=m\n";
    if (!WriteFile(base + ".dict", text.data(), text.size()) || !WriteFile(base + ".idx", idx.data(), idx.size()) ||
        !WriteFile(base + ".ifo", ifo.data(), ifo.size())) {
        std::fprintf(stderr, "build_stardict_from_dictd: cannot write %s.*\n", base.c_str());
        return 1;
    }
    std::printf("%zu entries (%d index lines skipped)\n", entries.size(), skipped);
    return 0;
}
