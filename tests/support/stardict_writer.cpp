// Test support: StarDict files, gzip and dictzip forms, tar archives.
#include "tests/support/stardict_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>
#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace lexiscope::testsupport {

namespace {

// Builds dictionary and archive bytes in memory as strings; a scratch folder, a file writer and a
// tree lister do the work on disk. StarDict index numbers are big-endian and gzip fields
// little-endian, hence the separate Put helpers. Gzip and DictZip share RawDeflate, which leaves
// setting up and ending the z_stream to its caller, so DictZip can send many chunks through one
// stream. PackTar leaves the layout to libarchive, while RawTarHeader fills in the header bytes by
// hand.
void PutBigEndian32(std::string& out, uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}
void PutLittle16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void PutLittle32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// Raw deflate of `data` into `out`, finishing with `flush`.
std::string RawDeflate(z_stream& z, std::string_view data, int flush) {
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    char buffer[16384];
    // A full buffer may mean that more output is waiting, so deflate runs again with the same
    // flush until it leaves room.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        deflate(&z, flush);
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    return out;
}

}  // namespace

StarDictFiles BuildStarDictFiles(const std::vector<StarDictTestEntry>& entries, const std::string& bookname,
                                 const std::string& ifoExtra) {
    StarDictFiles files;
    for (const StarDictTestEntry& e : entries) {
        files.idx += e.word;
        files.idx += '\0';
        // The offset is the length of the definitions so far, so it is written before this one is
        // appended: definitions of 5 and 3 bytes get the pairs 0, 5 and 5, 3.
        PutBigEndian32(files.idx, uint32_t(files.dict.size()));
        PutBigEndian32(files.idx, uint32_t(e.definition.size()));
        files.dict += e.definition;
    }
    files.ifo = "StarDict's dict ifo file\nversion=2.4.2\nwordcount=" + std::to_string(entries.size()) +
                "\nidxfilesize=" + std::to_string(files.idx.size()) + "\nbookname=" + bookname +
                "\nsametypesequence=m\n" + ifoExtra;
    return files;
}

std::string Gzip(std::string_view data) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write the gzip header and trailer itself.
    deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
    std::string out = RawDeflate(z, data, Z_FINISH);
    deflateEnd(&z);
    return out;
}

std::string DictZip(std::string_view data, uint16_t chunkLength) {
    // As Debian's dictzip writes it: each chunk ends with a full flush and is
    // listed in the table; the stream's closing empty block follows unlisted.
    z_stream z{};
    // Negative window bits give raw deflate without a wrapper; the header and trailer are put
    // together by hand below.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<std::string> chunks;
    // A full flush ends the chunk on a byte boundary and forgets earlier data, so each chunk can
    // be inflated alone. 10 bytes with a chunkLength of 4 give chunks of 4, 4 and 2; chunkLength
    // must be above 0 for the loop to advance.
    for (size_t at = 0; at < data.size(); at += chunkLength)
        chunks.push_back(RawDeflate(z, data.substr(at, chunkLength), Z_FULL_FLUSH));
    const std::string tail = RawDeflate(z, "", Z_FINISH);
    deflateEnd(&z);
    std::string extra = "RA";
    // This length covers the three 16-bit fields that follow and two bytes for each chunk's
    // compressed size: 3 chunks give 6 + 2 * 3 = 12.
    PutLittle16(extra, uint32_t(6 + 2 * chunks.size()));
    PutLittle16(extra, 1);
    PutLittle16(extra, chunkLength);
    PutLittle16(extra, uint32_t(chunks.size()));
    for (const std::string& c : chunks) PutLittle16(extra, uint32_t(c.size()));
    std::string out = {char(0x1f), char(0x8b), 8, 4 /* FEXTRA */, 0, 0, 0, 0, 2, 3};
    PutLittle16(out, uint32_t(extra.size()));
    out += extra;
    for (const std::string& c : chunks) out += c;
    out += tail;
    PutLittle32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
    PutLittle32(out, uint32_t(data.size()));
    return out;
}

std::string Bzip2(std::string_view data) {
    // Incompressible input grows a little, so the buffer has room to spare: 1000 bytes get 1000 +
    // 10 + 1024 = 2034. The call replaces size with the length really used, to which the string is
    // then cut.
    unsigned int size = unsigned(data.size() + data.size() / 100 + 1024);
    std::string out(size, '\0');
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()), unsigned(data.size()), 9, 0,
                                 0) != BZ_OK)
        throw std::runtime_error("bzip2 failed");
    out.resize(size);
    return out;
}

std::string PackTar(const std::vector<TarMember>& members, TarCompression compression) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (compression == TarCompression::kBzip2) archive_write_add_filter_bzip2(a);
    if (compression == TarCompression::kGzip) archive_write_add_filter_gzip(a);
    archive_write_set_bytes_in_last_block(a, 1);
    std::string out;
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* client, const void* buffer, size_t length) -> la_ssize_t {
            static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
            return la_ssize_t(length);
        },
        nullptr);
    for (const TarMember& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.path.c_str());
        archive_entry_set_perm(e, 0644);
        switch (m.kind) {
            case TarMember::kFile:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_size(e, m.declaredSize >= 0 ? m.declaredSize : int64_t(m.bytes.size()));
                break;
            case TarMember::kDirectory: archive_entry_set_filetype(e, AE_IFDIR); archive_entry_set_perm(e, 0755); break;
            case TarMember::kSymlink:
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_symlink(e, m.bytes.c_str());
                break;
            case TarMember::kHardlink: archive_entry_set_hardlink(e, m.bytes.c_str()); break;
            case TarMember::kFifo: archive_entry_set_filetype(e, AE_IFIFO); break;
            case TarMember::kCharDevice:
                archive_entry_set_filetype(e, AE_IFCHR);
                archive_entry_set_rdev(e, 0x0103);
                break;
        }
        archive_write_header(a, e);
        if (m.kind == TarMember::kFile && !m.bytes.empty()) archive_write_data(a, m.bytes.data(), m.bytes.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

ScratchFolder::ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lexiscope-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // FTW_DEPTH visits a folder after its contents, since remove needs it empty, and FTW_PHYS does
    // not follow links, so a link goes and its target stays.
    nftw(path_.c_str(),
         [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // The result is held until after fclose, which must run even after a short write and can
    // itself fail while flushing buffered bytes.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<std::string> ListTree(const std::string& folder) {
    std::vector<std::string> out;
    std::function<void(const std::string&)> walk = [&](const std::string& rel) {
        const std::string full = rel.empty() ? folder : folder + "/" + rel;
        DIR* d = opendir(full.c_str());
        if (!d) return;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = rel.empty() ? name : rel + "/" + name;
            out.push_back(child);
            // lstat does not follow links, so a link to a folder is listed but not walked into,
            // and links cannot make the walk loop.
            struct stat st {};
            if (lstat((folder + "/" + child).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) walk(child);
        }
        closedir(d);
    };
    walk("");
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace lexiscope::testsupport

namespace lexiscope::testsupport {

std::string RawTarHeader(const std::string& name, int64_t declaredSize, char typeflag) {
    std::string h(512, '\0');
    std::snprintf(h.data(), 100, "%s", name.c_str());
    std::snprintf(h.data() + 100, 8, "%07o", 0644);
    std::snprintf(h.data() + 108, 8, "%07o", 0);
    std::snprintf(h.data() + 116, 8, "%07o", 0);
    // The top bit marks a binary size, whose low 8 bytes lie big-endian in 128..135: a size of 258
    // puts 1 in byte 134 and 2 in byte 135.
    h[124] = char(0x80);  // base-256 size
    for (int i = 0; i < 8; ++i) h[135 - i] = char((uint64_t(declaredSize) >> (8 * i)) & 0xFF);
    std::snprintf(h.data() + 136, 12, "%011o", 0);
    h[156] = typeflag;
    // The literal is split because "\000" would be read as a single octal escape.
    std::memcpy(h.data() + 257, "ustar\0" "00", 8);
    // The checksum counts its own field as eight spaces, so they go in after the other fields and
    // before the sum. Six octal digits always suffice, as 512 * 255 = 130560 is below 8^6 =
    // 262144.
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h.data() + 148, 8, "%06o", sum);
    h[155] = ' ';
    return h;
}

}  // namespace lexiscope::testsupport
