// Test support: writes StarDict dictionaries and archives of them, so the
// import and engine tests make their own fixtures: the ".ifo" text, the ".idx"
// (word, 0 byte, big-endian offset and size), the definition text, its
// gzip / dictzip form (chunk table in the "RA" extra field), and tar archives
// packed with libarchive, bzip2- or gzip-compressed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lexiscope::testsupport {

struct StarDictTestEntry {
    std::string word;        // UTF-8 headword
    std::string definition;  // definition bytes
};

// The three files of one dictionary, entries in the order given.
struct StarDictFiles {
    std::string ifo;
    std::string idx;
    std::string dict;
};
// `ifoExtra` lines are appended to the .ifo as they are.
StarDictFiles BuildStarDictFiles(const std::vector<StarDictTestEntry>& entries, const std::string& bookname,
                                 const std::string& ifoExtra = "");

// `data` as one gzip member.
std::string Gzip(std::string_view data);
// `data` in dictzip form: a gzip member with an "RA" chunk table, each chunk
// of `chunkLength` input bytes ended by a full flush.
std::string DictZip(std::string_view data, uint16_t chunkLength);

// A member of a test archive.
struct TarMember {
    enum Kind { kFile, kDirectory, kSymlink, kHardlink, kFifo, kCharDevice };
    std::string path;
    std::string bytes;     // file content; link target for links
    Kind kind = kFile;
    int64_t declaredSize = -1;  // the header's size when not -1 (the real bytes are still `bytes`)
};
enum class TarCompression { kBzip2, kGzip, kNone };
// The members packed as a ustar (pax for long names) archive.
std::string PackTar(const std::vector<TarMember>& members, TarCompression compression);

// bzip2 of `data` (libbz2).
std::string Bzip2(std::string_view data);

// A temporary folder made for one test and removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }  // no trailing "/"
private:
    std::string path_;
};

// Writes `bytes` to `path` (true on success).
bool WriteFileBytes(const std::string& path, std::string_view bytes);
// Every path below `folder` (files, folders, links), relative, sorted.
std::vector<std::string> ListTree(const std::string& folder);

}  // namespace lexiscope::testsupport

namespace lexiscope::testsupport {
// One 512-byte ustar header for a regular file (type '0') or another
// `typeflag`, whose size field holds `declaredSize` in base-256 form.
std::string RawTarHeader(const std::string& name, int64_t declaredSize, char typeflag = '0');
}  // namespace lexiscope::testsupport
