// Readers of the files inside a StarDict archive: .ifo, .idx, .dict.dz.
#include "app/dictionary/stardict_files.h"

#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace lexiscope::dictionary {

namespace {

// Turns raw StarDict bytes into checked facts: the .ifo text gives a display name and declared
// counts, the index is walked entry by entry against those counts, and compressed definitions are
// inflated either as one gzip member or chunk by chunk. The readers keep no state between calls
// and report through a bool or an optional, with a message on the side. InflateDictZipFile maps a
// file and hands its bytes to InflateDictZip, which pushes text into a sink that fills a temporary
// file. The index check needs the size of the inflated text, so inflating comes first.
constexpr uint8_t kGzipId1 = 0x1f, kGzipId2 = 0x8b, kGzipDeflate = 8;
constexpr uint8_t kFlagText = 1, kFlagHeaderCrc = 2, kFlagExtra = 4, kFlagName = 8, kFlagComment = 16;
constexpr size_t kGzipFixedHeader = 10;
constexpr size_t kGzipTrailer = 8;  // CRC-32, input size mod 2^32
constexpr int64_t kMaxHeadwordBytes = 8191;
constexpr size_t kInflateBufferBytes = 65536;
constexpr size_t kIdxEntryTailBytes = 8;  // big-endian offset and size
// Bytes after the last dictzip chunk: the stream's closing empty block (2 bytes).
constexpr size_t kMaxDictZipTailBytes = 16;

// A null message pointer means the caller wants no reason. The form "return SetMessage(...),
// false" used below is a comma expression that records the text and then returns false.
void SetMessage(std::string* message, std::string text) {
    if (message) *message = std::move(text);
}

// Gzip and dictzip headers store numbers low byte first, so the bytes 10 27 (hex) read as 0x2710,
// which is 10000. The .idx uses the opposite order, read by Big32.
uint32_t Little16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Little32(const uint8_t* p) { return Little16(p) | Little16(p + 2) << 16; }
// Each byte is widened to uint32_t before its shift, since shifting a promoted int by 24 could
// reach the sign bit.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Splits at '=' and '\n', keeping empty tokens.
std::vector<std::string_view> Tokens(std::string_view text) {
    // The tokens are views into the caller's text, which must outlive them. The loop runs one step
    // past the last character to push the final token: "a=b" gives "a" and "b", and an empty text
    // gives one empty token.
    std::vector<std::string_view> tokens;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '=' || text[i] == '\n') {
            tokens.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return tokens;
}

// The value of `key` on a "key=value" line of the .ifo (carriage return trimmed).
std::optional<std::string_view> IfoValue(std::string_view text, std::string_view key) {
    // Goes line by line, so a key matches just at the start of a line and with "=" directly after
    // it: "wordcount" does not match "synwordcount=5". The first matching line wins, and an empty
    // value comes back as an empty view, distinct from an absent key.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
            return line.substr(key.size() + 1);
        // On the last line end is the text size, so start becomes one more than that and the loop
        // ends.
        start = end + 1;
    }
    return std::nullopt;
}

// Accepts ASCII digits alone, so a sign, a space or an empty value fails. At most fifteen digits
// keep the result below 10^15, so the multiplication cannot overflow int64_t. The output is
// written just on success.
bool ParseCount(std::string_view digits, int64_t* value) {
    if (digits.empty() || digits.size() > 15) return false;
    int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// Owns the zlib state; the destructor frees it just when inflateInit2 succeeded. The window
// argument picks the format: 16 + MAX_WBITS expects a gzip header and trailer, -MAX_WBITS expects
// bare deflate data.
struct InflateStream {
    z_stream z{};
    bool ready = false;
    explicit InflateStream(int windowBits) { ready = inflateInit2(&z, windowBits) == Z_OK; }
    ~InflateStream() {
        if (ready) inflateEnd(&z);
    }
};

// One gzip member inflated by zlib (which checks the trailer), nothing after it.
bool InflateGzip(std::string_view data, int64_t maxOutput, const InflateSink& sink, std::string* message) {
    InflateStream s(16 + MAX_WBITS);
    if (!s.ready) return SetMessage(message, "unzipData failed: no memory for the inflater"), false;
    std::vector<uint8_t> out(kInflateBufferBytes);
    s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.z.avail_in = uInt(data.size());
    int64_t total = 0;
    for (;;) {
        s.z.next_out = out.data();
        s.z.avail_out = uInt(out.size());
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        const size_t produced = out.size() - s.z.avail_out;
        total += int64_t(produced);
        // The limit is tested before the sink sees the block, so the sink is handed at most
        // maxOutput bytes in total.
        if (total > maxOutput) return SetMessage(message, "unzipData failed: the text inflates beyond its limit"), false;
        if (produced && !sink(out.data(), produced)) return SetMessage(message, "unzipData failed: write error"), false;
        if (rc == Z_STREAM_END) break;
        // A finished stream has already left the loop, so used-up input with nothing produced
        // means the member stopped before its end.
        if (rc != Z_OK || (produced == 0 && s.z.avail_in == 0))
            return SetMessage(message, "unzipData failed: the gzip data is damaged or cut short"), false;
    }
    if (s.z.avail_in != 0) return SetMessage(message, "unzipData failed: bytes after the gzip data"), false;
    return true;
}

}  // namespace

// Lower-casing the whole text makes the key match in any letter case and lower-cases the result as
// well: "BookName=My Words" gives "my words". An empty value gives an empty string, not none, so
// the caller has to test for that too. The UTF-8 check comes first because g_utf8_strdown expects
// valid input.
std::optional<std::string> StarDictNameFromIfo(std::string_view ifoText, std::string* message) {
    if (ifoText.empty() || !g_utf8_validate(ifoText.data(), gssize(ifoText.size()), nullptr)) {
        SetMessage(message, "stringOfIfoFile is nil or length 0");
        return std::nullopt;
    }
    gchar* lower = g_utf8_strdown(ifoText.data(), gssize(ifoText.size()));
    // The text is copied before the GLib buffer is freed; the tokens are views into this copy.
    const std::string text(lower);
    g_free(lower);
    const std::vector<std::string_view> tokens = Tokens(text);
    if (tokens.empty()) {
        SetMessage(message, "arrayOfToken is nil or count 0");
        return std::nullopt;
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] != "bookname") continue;
        // The bounds test covers a text that ends in the bare word bookname, with no token after
        // it.
        if (i + 1 < tokens.size()) return std::string(tokens[i + 1]);
        SetMessage(message, "indexOfBookName(" + std::to_string(i) +
                                ") is NSNotfound or indexOfBookName + 1 >= arrayOfToken.count(" +
                                std::to_string(tokens.size()) + ")");
        return std::nullopt;
    }
    SetMessage(message, "indexOfBookName(-1) is NSNotfound or indexOfBookName + 1 >= arrayOfToken.count(" +
                            std::to_string(tokens.size()) + ")");
    return std::nullopt;
}

// Works on a local copy, so the caller's facts stay untouched when a value is malformed. An absent
// key is no error here: the counts stay -1 and the offset width 32, and CheckStarDictIndex judges
// them.
bool ParseStarDictIfo(std::string_view ifoText, StarDictIfoFacts* facts, std::string* message) {
    StarDictIfoFacts f;
    struct Field {
        const char* key;
        int64_t* value;
    };
    int64_t bits = 32;
    for (const Field& field : {Field{"wordcount", &f.wordCount}, Field{"idxfilesize", &f.idxFileSize},
                               Field{"idxoffsetbits", &bits}}) {
        const std::optional<std::string_view> value = IfoValue(ifoText, field.key);
        if (value && !ParseCount(*value, field.value)) {
            SetMessage(message, std::string(field.key) + " in the .ifo is not a number");
            return false;
        }
    }
    f.idxOffsetBits = int(bits);
    *facts = f;
    return true;
}

// Walks the index in one pass; an entry is a headword, a 0 byte, four bytes of offset and four of
// size. For "cat" at position 0, wordBytes is 3, the numbers start at 4 and the next entry at 12.
// An absent idxfilesize fails too, as -1 equals no real size.
bool CheckStarDictIndex(std::string_view ifoText, std::string_view idx, int64_t dictSize, std::string* message) {
    StarDictIfoFacts facts;
    if (!ParseStarDictIfo(ifoText, &facts, message)) return false;
    if (facts.idxOffsetBits != 32) return SetMessage(message, "only 32-bit index offsets are supported"), false;
    if (facts.wordCount < 0) return SetMessage(message, "the .ifo gives no wordcount"), false;
    if (facts.idxFileSize != int64_t(idx.size()))
        return SetMessage(message, "idxfilesize in the .ifo (" + std::to_string(facts.idxFileSize) +
                                       ") differs from the .idx size (" + std::to_string(idx.size()) + ")"),
               false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(idx.data());
    int64_t entries = 0;
    size_t at = 0;
    while (at < idx.size()) {
        const void* nul = std::memchr(bytes + at, 0, idx.size() - at);
        const std::string number = std::to_string(entries + 1);
        if (!nul) return SetMessage(message, "index entry " + number + " has no end"), false;
        const size_t wordBytes = size_t(static_cast<const uint8_t*>(nul) - (bytes + at));
        if (wordBytes == 0) return SetMessage(message, "index entry " + number + " has an empty headword"), false;
        if (int64_t(wordBytes) > kMaxHeadwordBytes)
            return SetMessage(message, "index entry " + number + " has a headword too long"), false;
        if (!g_utf8_validate(reinterpret_cast<const char*>(bytes + at), gssize(wordBytes), nullptr))
            return SetMessage(message, "index entry " + number + " has a headword that is not valid UTF-8"), false;
        const size_t tail = at + wordBytes + 1;
        // The 0 byte was found inside the index, so tail is at most idx.size() and the unsigned
        // subtraction cannot wrap.
        if (idx.size() - tail < kIdxEntryTailBytes)
            return SetMessage(message, "index entry " + number + " is cut short"), false;
        // The sum is taken in 64 bits, because two large 32-bit values would wrap and slip under
        // dictSize. With dictSize 100, offset 90 passes with size 10 and fails with size 11.
        const int64_t offset = Big32(bytes + tail), size = Big32(bytes + tail + 4);
        if (offset + size > dictSize)
            return SetMessage(message, "index entry " + number + " points past the end of the .dict"), false;
        at = tail + kIdxEntryTailBytes;
        ++entries;
    }
    if (entries != facts.wordCount)
        return SetMessage(message, "wordcount in the .ifo (" + std::to_string(facts.wordCount) +
                                       ") differs from the .idx entries (" + std::to_string(entries) + ")"),
               false;
    return true;
}

// Reads the gzip header by hand to look for a chunk table. Without one the whole input goes to
// InflateGzip; with one the chunks are inflated and the trailer compared here. The sink may
// already hold text when a later chunk fails, so the caller has to discard its output on false.
bool InflateDictZip(std::string_view compressed, int64_t maxOutput, const InflateSink& sink, std::string* message) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(compressed.data());
    const size_t n = compressed.size();
    if (n < kGzipFixedHeader + kGzipTrailer || p[0] != kGzipId1 || p[1] != kGzipId2 || p[2] != kGzipDeflate)
        return SetMessage(message, "unzipData failed: not gzip data"), false;
    const uint8_t flags = p[3];
    if (flags & ~(kFlagText | kFlagHeaderCrc | kFlagExtra | kFlagName | kFlagComment))
        return SetMessage(message, "unzipData failed: unknown gzip header flags"), false;
    size_t at = kGzipFixedHeader;
    // The "RA" subfield, when there is one.
    const uint8_t* chunkTable = nullptr;
    uint32_t chunkLength = 0, chunkCount = 0;
    if (flags & kFlagExtra) {
        if (n - at < 2) return SetMessage(message, "unzipData failed: gzip header cut short"), false;
        const size_t extraLength = Little16(p + at);
        at += 2;
        if (n - at < extraLength) return SetMessage(message, "unzipData failed: gzip header cut short"), false;
        size_t sub = at;
        const size_t extraEnd = at + extraLength;
        // A subfield is two id bytes, a 16-bit length and its payload. The length is tested
        // against the room left, so sub cannot pass extraEnd and the subtraction cannot wrap.
        while (extraEnd - sub >= 4) {
            const size_t subLength = Little16(p + sub + 2);
            if (extraEnd - sub - 4 < subLength) return SetMessage(message, "unzipData failed: bad gzip extra field"), false;
            if (p[sub] == 'R' && p[sub + 1] == 'A') {
                const uint8_t* ra = p + sub + 4;
                if (subLength < 6 || Little16(ra) != 1)
                    return SetMessage(message, "unzipData failed: unknown dictzip chunk table"), false;
                chunkLength = Little16(ra + 2);
                chunkCount = Little16(ra + 4);
                // The payload is three 16-bit numbers plus one 16-bit size per chunk, so 10 chunks
                // need a length of exactly 26.
                if (chunkLength == 0 || subLength != 6 + 2 * size_t(chunkCount))
                    return SetMessage(message, "unzipData failed: the dictzip chunk table does not fit"), false;
                chunkTable = ra + 6;
            }
            sub += 4 + subLength;
        }
        at = extraEnd;
    }
    // Both texts end in a 0 byte and the name precedes the comment in a gzip header, so the order
    // of this list matters.
    for (uint8_t flag : {kFlagName, kFlagComment}) {
        if (!(flags & flag)) continue;
        const void* nul = std::memchr(p + at, 0, n - at);
        if (!nul) return SetMessage(message, "unzipData failed: gzip header cut short"), false;
        at = size_t(static_cast<const uint8_t*>(nul) - p) + 1;
    }
    // This jump may pass the end of the data; the next line tests at > n first, so n - at cannot
    // wrap.
    if (flags & kFlagHeaderCrc) at += 2;
    if (at > n || n - at < kGzipTrailer) return SetMessage(message, "unzipData failed: gzip header cut short"), false;
    if (!chunkTable) return InflateGzip(compressed, maxOutput, sink, message);

    // dictzip: every chunk inflated on its own, checked against the table. The
    // stream's closing empty block may follow the last chunk outside the table.
    const size_t dataEnd = n - kGzipTrailer;
    uint64_t tableSum = 0;
    for (uint32_t c = 0; c < chunkCount; ++c) tableSum += Little16(chunkTable + 2 * c);
    // Here at stands on the first compressed byte. The first test keeps the subtraction in the
    // second from wrapping.
    if (tableSum > dataEnd - at || dataEnd - at - tableSum > kMaxDictZipTailBytes)
        return SetMessage(message, "unzipData failed: the dictzip chunk sizes do not add up to the data"), false;
    // Refuses an oversized table before inflating anything. One chunk length of slack is given
    // because the last chunk may be partly filled: a 250-byte text in 3 chunks of 100 passes a
    // limit of 250, since 300 is not above 350.
    if (int64_t(chunkCount) * chunkLength > maxOutput + int64_t(chunkLength))
        return SetMessage(message, "unzipData failed: the text inflates beyond its limit"), false;
    InflateStream s(-MAX_WBITS);
    if (!s.ready) return SetMessage(message, "unzipData failed: no memory for the inflater"), false;
    // One byte more than a chunk may hold, so an oversized chunk shows up as produced above
    // chunkLength instead of stopping exactly at it.
    std::vector<uint8_t> out(size_t(chunkLength) + 1);
    uLong crc = crc32(0, nullptr, 0);
    int64_t total = 0;
    bool ended = false;
    for (uint32_t c = 0; c <= chunkCount; ++c) {
        // Chunk c, or after the last one the bytes left before the trailer.
        const size_t size = c < chunkCount ? Little16(chunkTable + 2 * c) : dataEnd - at;
        if (c == chunkCount && (ended || size == 0)) break;
        // The decoder forgets the previous chunk, so a chunk that refers back across its border
        // fails.
        inflateReset(&s.z);
        s.z.next_in = const_cast<Bytef*>(p + at);
        s.z.avail_in = uInt(size);
        s.z.next_out = out.data();
        s.z.avail_out = uInt(out.size());
        const int rc = inflate(&s.z, Z_SYNC_FLUSH);
        const size_t produced = out.size() - s.z.avail_out;
        const bool last = c + 1 >= chunkCount;
        ended = rc == Z_STREAM_END;
        // A chunk must use up its input, and just the last may end the deflate stream. Leftover
        // tail bytes must give no text and end the stream. Z_BUF_ERROR is tolerated because it
        // says no more than that no further progress was possible.
        const bool whole = s.z.avail_in == 0 && !(ended && !last) && (rc == Z_OK || rc == Z_BUF_ERROR || ended) &&
                           (c == chunkCount ? produced == 0 && ended
                                            : last ? produced <= chunkLength : produced == chunkLength);
        if (!whole)
            return SetMessage(message, "unzipData failed: dictzip chunk " + std::to_string(c + 1) + " of " +
                                           std::to_string(chunkCount) + " is damaged"),
                   false;
        total += int64_t(produced);
        if (total > maxOutput) return SetMessage(message, "unzipData failed: the text inflates beyond its limit"), false;
        crc = crc32(crc, out.data(), uInt(produced));
        if (produced && !sink(out.data(), produced)) return SetMessage(message, "unzipData failed: write error"), false;
        at += size;
    }
    if (!ended) return SetMessage(message, "unzipData failed: the dictzip data has no end"), false;
    // The trailer stores the size modulo 2^32, so the total is cut to 32 bits for the comparison.
    if (Little32(p + dataEnd) != uint32_t(crc) || Little32(p + dataEnd + 4) != uint32_t(total))
        return SetMessage(message, "unzipData failed: the inflated text does not match its checksum"), false;
    return true;
}

// Maps the source, inflates it into a temporary file beside the target and renames that file to
// the target as the last step, so a partial text does not appear under the target's name.
bool InflateDictZipFile(const std::string& source, const std::string& target, int64_t maxInput, int64_t maxOutput,
                        std::string* message) {
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The order of the tests matters: fstat needs an open descriptor, and st means something just
    // after fstat succeeded. An empty file is refused because mmap rejects a length of 0.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > maxInput) {
        if (fd >= 0) ::close(fd);
        return SetMessage(message, "dZipFile not loaded"), false;
    }
    void* mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) return SetMessage(message, "dZipFile not loaded"), false;
    std::unique_ptr<void, std::function<void(void*)>> unmap(mapped, [&](void* m) { ::munmap(m, size_t(st.st_size)); });

    // mkstemp fills in the six X characters in place. Using the target's folder keeps both names
    // on one file system, which rename needs.
    std::string temporary = target + ".XXXXXX";
    const int out = ::mkstemp(temporary.data());
    if (out < 0) return SetMessage(message, "unzipData failed: cannot create " + target), false;
    std::vector<uint8_t> pending;
    // write may take fewer bytes than asked, so the loop goes on from done. An empty buffer
    // succeeds at once.
    auto flush = [&]() {
        size_t done = 0;
        while (done < pending.size()) {
            const ssize_t w = ::write(out, pending.data() + done, pending.size() - done);
            if (w <= 0) return false;
            done += size_t(w);
        }
        pending.clear();
        return true;
    };
    const InflateSink sink = [&](const uint8_t* bytes, size_t size) {
        pending.insert(pending.end(), bytes, bytes + size);
        // Gathers 1 MiB before writing; what remains at the end is written by the flush after
        // InflateDictZip.
        return pending.size() < (1u << 20) || flush();
    };
    const bool ok = InflateDictZip(std::string_view(static_cast<const char*>(mapped), size_t(st.st_size)), maxOutput,
                                   sink, message) &&
                    flush();
    // The text is synced and the file closed before the rename, so the final name is not given to
    // data still waiting in memory.
    const bool closed = ::fsync(out) == 0 && ::close(out) == 0;
    if (!ok || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        // When ok is true the failure came from syncing, closing or renaming, and no earlier
        // message would be overwritten.
        if (ok) SetMessage(message, "unzipData failed: cannot write " + target);
        return false;
    }
    return true;
}

}  // namespace lexiscope::dictionary
