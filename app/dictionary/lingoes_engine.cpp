// The Lingoes engine: folder -> map the index files -> run of the word's
// byte length -> word -> definition and references -> HTML -> close.
#include "app/dictionary/lingoes_engine.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/dictionary/lingoes_converter.h"
#include "app/dictionary/lingoes_import.h"
#include "app/dictionary/stardict_engine.h"

namespace lexiscope::dictionary {

namespace {

constexpr const char* kDomain = "LingoesDictionaryTranslationEngine";
// Each run record holds three 32-bit values, read at offsets 0, 4 and 8. The third one is
// inclusive: it names the run's last byte, not the byte after it.
constexpr int64_t kRunRecordBytes = 12;     // word length, first offset, last byte
constexpr int64_t kIdxHeaderFixedBytes = 8;  // encoding, run count
// The word's own bytes come first in a record and these 4 + 4 + 1 + 4 bytes follow. Records of one
// run are therefore equally long, for example 18 bytes for 5-byte words, which lets the search
// reach a record by multiplication.
constexpr int64_t kRecordExtraBytes = 13;    // offset, length, reference count, crossref offset
constexpr int64_t kCrossRefPairBytes = 8;
constexpr size_t kDefinitionBufferBytes = 65536;

// The open dictionary. Touched only under LingoesEngineMutex().
struct LingoesMapping {
    // The three pointers own their mappings until CloseLingoesMapping. `idx` and `crossRef` stay
    // null with size 0 for empty files, so the sizes must be checked before either is read.
    const uint8_t* idxHeader = nullptr;
    size_t idxHeaderSize = 0;
    const uint8_t* idx = nullptr;
    size_t idxSize = 0;
    const uint8_t* crossRef = nullptr;
    size_t crossRefSize = 0;
    std::FILE* inflated = nullptr;
    int64_t inflatedSize = 0;
    // Opening leaves this undecided; FindWordLengthRun fills it from the header, so a search has
    // to come before a definition is decoded.
    int definitionEncoding = kLingoesEncodingUndecided;
};
LingoesMapping& Mapping() {
    static LingoesMapping mapping;
    return mapping;
}

// Builds the value byte by byte, lowest byte first, because the fields follow words of any length
// and need not be aligned. The result is signed: four FF bytes give -1.
int32_t ReadI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

int64_t RunCount() {
    const LingoesMapping& m = Mapping();
    return m.idxHeader ? ReadI32(m.idxHeader + 4) : 0;
}

// The header's runs must fit it and point inside "dict.idx" with whole records.
bool IdxHeaderIsSound(const LingoesMapping& m) {
    if (!m.idxHeader || int64_t(m.idxHeaderSize) < kIdxHeaderFixedBytes) return false;
    const int64_t runs = ReadI32(m.idxHeader + 4);
    // The sum is done in 64 bits, so even the largest 32-bit run count cannot overflow it and slip
    // past the size check.
    if (runs < 0 || kIdxHeaderFixedBytes + runs * kRunRecordBytes > int64_t(m.idxHeaderSize)) return false;
    for (int64_t r = 0; r < runs; ++r) {
        const uint8_t* run = m.idxHeader + kIdxHeaderFixedBytes + r * kRunRecordBytes;
        const int64_t length = ReadI32(run), start = ReadI32(run + 4), end = ReadI32(run + 8);
        // As `end` is inclusive, it must stay below the size of the index. With an empty index
        // this refuses every run, leaving only a header with no runs acceptable.
        if (length <= 0 || start < 0 || end < start || end >= int64_t(m.idxSize)) return false;
        // A run from 0 to 35 with 5-byte words has 36 bytes, two records of 18, and passes; one
        // ending at 34 would leave a partial record and fails.
        if ((end - start + 1) % (length + kRecordExtraBytes) != 0) return false;
    }
    return true;
}

// `from` must not be empty, since an empty search text would match without end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Continues behind the inserted text, so a replacement that contains the search text is
        // not replaced again.
        at += to.size();
    }
}

// Replaces every match of `pattern` (case-insensitive) by the literal `by`.
void ReplaceRegex(std::string& text, const char* pattern, const char* by) {
    // A pattern that does not compile, or a replacement that fails, for instance on text that is
    // not UTF-8, leaves `text` as it was.
    GRegex* regex = g_regex_new(pattern, GRegexCompileFlags(G_REGEX_CASELESS), GRegexMatchFlags(0), nullptr);
    if (!regex) return;
    gchar* replaced = g_regex_replace_literal(regex, text.c_str(), gssize(text.size()), 0, by, GRegexMatchFlags(0),
                                              nullptr);
    if (replaced) {
        text = replaced;
        g_free(replaced);
    }
    g_regex_unref(regex);
}

// `regex` chooses between ReplaceRegex, which ignores case, and ReplaceAll, which matches `find`
// exactly.
struct MarkupStep {
    bool regex;
    const char* find;
    const char* by;
};
// The Lingoes markup steps, in order.
constexpr MarkupStep kMarkupSteps[] = {
    {true, "<[^>n]+?/>", ""},
    {false, "<![CDATA[", ""},
    {false, "]]>", ""},
    {false, "<x K=\"", "<font color=\""},
    {false, "</x>", "</font>"},
    {false, "<Y O=\"", "<a href=\""},
    {false, "<Y>", "<a>"},
    {false, "</Y>", "</a>"},
    {false, "<Ã>", "<span style=\"font-size:8pt;\">"},
    {false, "</Ã>", "</span>"},
    {false, "<Å>", "<span style=\"font-size:12pt;\">"},
    {false, "</Å>", "</span>"},
    {false, "<g>", "<strong>"},
    {false, "</g>", "</strong>"},
    {false, "<Í P=\"", "<div style=\""},
    {false, "</Í>", "</div>"},
    {false, "<Ô P=\"", "<span style=\""},
    {false, "</Ô>", "</span>"},
    {false, "<F>", "<div>"},
    {false, "</F>", "</div>"},
    {false, "<E>", "<div>"},
    {false, "</E>", "</div>"},
    {false, "<U>", "<div style=\"color:#c00000\">"},
    {false, "</U>", "</div>"},
    {false, "<M>", "<div style=\"color:#009900\">"},
    {false, "</M>", "</div>"},
    {false, "<Q>", "<li>"},
    {false, "</Q>", "</li>"},
    {false, "<W>", "<div style=\"color:#009999\">"},
    {false, "</W>", "</div>"},
    {false, "<R>", "<p>"},
    {false, "</R>", "</p>"},
    {false, "<ï>", "<li>"},
    {false, "</ï>", "</li>"},
    {false, "<h>", "<em>"},
    {false, "</h>", "</em>"},
    {false, "<l>", "<sup>"},
    {false, "</l>", "</sup>"},
    {false, "<n />", "<br />"},
    {false, "<u />", "<br />"},
    {false, "[?s]", "Synonym:"},
    {false, "[?a]", "Antonym:"},
    {false, "<J D=\"[?related]\">", "繼承用法: <br>"},
    {false, "<J D=\"[?phrases]\">", "習慣用語: <br>"},
    {false, "<J D=\"[?phrase]\">", "常用詞組: <br>"},
    {false, "<Ò>", "<div align=\"right\">"},
    {false, "</Ò>", "</div>"},
    {true, "<Ë.*?/>", " "},
    {true, "<img src=.*?/>", " "},
    {true, "<a href=\".*?\">", "<a>"},
};
// Tags removed last, in this order.
constexpr const char* kRemovedTags[] = {"<Ó>", "</Ó>", "<Ò>", "</Ò>", "<Õ>", "</Õ>", "<Ö>", "</Ö>", "<Û>", "<C>", "</C>",
                                        "<N>", "</N>", "<P>", "</P>", "<H>", "</H>", "<K>", "</K>", "<T>", "</T>"};

bool Exists(const std::string& path, bool directory) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Without `directory` any kind of entry counts, not just a regular file; MapLingoesFile makes
    // the stricter test itself.
    return directory ? S_ISDIR(st.st_mode) : true;
}

}  // namespace

const uint8_t* MapLingoesFile(const std::string& path, size_t* size) {
    if (size) *size = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // An empty file is turned away here because mmap refuses a length of 0. Callers that allow
    // empty files must test for their presence separately, as OpenLingoesMapping does.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }
    // The mapping stays valid after its descriptor is closed, so only the address and size need to
    // be kept for unmapping.
    void* base = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED) return nullptr;
    if (size) *size = size_t(st.st_size);
    return static_cast<const uint8_t*>(base);
}

void UnmapLingoesFile(const uint8_t* base, size_t size) {
    // Accepting null lets CloseLingoesMapping release a set of files of which only some were
    // mapped.
    if (base) ::munmap(const_cast<uint8_t*>(base), size);
}

void CloseLingoesMapping() {
    LingoesMapping& m = Mapping();
    UnmapLingoesFile(m.idxHeader, m.idxHeaderSize);
    UnmapLingoesFile(m.idx, m.idxSize);
    UnmapLingoesFile(m.crossRef, m.crossRefSize);
    if (m.inflated) std::fclose(m.inflated);
    // Clearing the pointers and sizes makes a second close harmless and also puts the encoding
    // back to undecided.
    m = LingoesMapping{};
}

bool OpenLingoesMapping(const std::string& idxHeaderPath, const std::string& idxPath,
                        const std::string& crossRefPath, const std::string& inflatedPath) {
    // The previous dictionary goes first; overwriting its pointers would leak its mappings and its
    // open file.
    CloseLingoesMapping();
    LingoesMapping& m = Mapping();
    m.idxHeader = MapLingoesFile(idxHeaderPath, &m.idxHeaderSize);
    m.idx = MapLingoesFile(idxPath, &m.idxSize);
    m.crossRef = MapLingoesFile(crossRefPath, &m.crossRefSize);
    // "dict.idx" and "dict.crossref" may be empty, but must be there.
    const bool present = Exists(idxPath, false) && Exists(crossRefPath, false);
    m.inflated = std::fopen(inflatedPath.c_str(), "rb");
    // The size is kept as the limit for later definition reads. A failing ftell gives -1, which
    // the next check rejects.
    if (m.inflated && std::fseek(m.inflated, 0, SEEK_END) == 0) m.inflatedSize = std::ftell(m.inflated);
    // A header that could not be mapped is caught by IdxHeaderIsSound, which refuses null. The
    // index must already be mapped at this point, since the runs are checked against its size.
    if (!present || !m.inflated || m.inflatedSize < 0 || !IdxHeaderIsSound(m)) {
        CloseLingoesMapping();
        return false;
    }
    return true;
}

bool FindWordLengthRun(int32_t length, int64_t* start, int64_t* end) {
    const LingoesMapping& m = Mapping();
    if (!m.idxHeader) return false;
    // Done on every search, before the run is known to exist, so that ReadDefinitionAt has the
    // encoding of the open dictionary.
    Mapping().definitionEncoding = ReadI32(m.idxHeader);
    const int64_t runs = RunCount();
    if (runs <= 0) return false;
    // The binary search relies on runs stored by ascending word length. With lengths 1, 2, 4, 7
    // and a wanted 4, it probes run 1 (length 2), moves `low` to 2 and finds run 2. `start` and
    // `end` are written only on a match.
    int64_t low = 0, high = runs - 1;
    while (low <= high) {
        const int64_t probe = low + (high - low) / 2;
        const uint8_t* run = m.idxHeader + kIdxHeaderFixedBytes + probe * kRunRecordBytes;
        const int32_t runLength = ReadI32(run);
        if (length < runLength) {
            high = probe - 1;
        } else if (length > runLength) {
            low = probe + 1;
        } else {
            *start = ReadI32(run + 4);
            *end = ReadI32(run + 8);
            return true;
        }
    }
    return false;
}

LingoesFoundEntry FindLingoesEntry(const std::string& word) {
    LingoesFoundEntry found;
    const LingoesMapping& m = Mapping();
    const int64_t length = int64_t(word.size());
    int64_t start = 0, end = 0;
    // The upper limit is tested before the length is narrowed to 32 bits, where a larger one would
    // change its value. The length counts bytes, not characters.
    if (length <= 0 || length > INT32_MAX || !FindWordLengthRun(int32_t(length), &start, &end)) return found;
    const int64_t recordBytes = length + kRecordExtraBytes;
    // The index of the last record, not the number of records. A run from 0 to 35 with 18-byte
    // records gives 35 / 18 = 1, so indexes 0 and 1 are valid.
    const int64_t last = (end - start) / recordBytes;
    int64_t low = 0, high = last, probe = last / 2;
    while (high >= low) {
        const int64_t at = start + probe * recordBytes;
        // Guards each read of a word and its tail, and also ends the search when no index is
        // mapped.
        if (at < 0 || at + recordBytes > int64_t(m.idxSize)) return found;
        const std::string_view stored(reinterpret_cast<const char*>(m.idx + at), size_t(length));
        const int order = CompareLingoesWords(word, stored);
        // Records inside a run must be sorted in the order CompareLingoesWords defines, or the
        // halving can pass over a stored word.
        if (order < 0) {
            high = probe - 1;
            // This is the middle of `low` and the new `high`, written with the old probe.
            probe = (low + probe - 1) / 2;
        } else if (order > 0) {
            low = probe + 1;
            // This is the middle of the new `low` and `high`. With five records the first probe is
            // 2; a later word sets `low` to 3 and the probe to (2 + 4 + 1) / 2 = 3.
            probe = (probe + high + 1) / 2;
        } else {
            // The tail holds the definition offset at 0, its length at 4, the reference count in
            // the single byte at 8 and the position in "dict.crossref" at 9.
            const uint8_t* tail = m.idx + at + length;
            found.word = std::string(stored);
            found.definitionOffset = ReadI32(tail);
            found.definitionLength = ReadI32(tail + 4);
            found.referenceCount = tail[8];
            const int64_t crossRefAt = ReadI32(tail + 9);
            for (int r = 0; r < found.referenceCount; ++r) {
                const int64_t pairAt = crossRefAt + r * kCrossRefPairBytes;
                // Stops at the first pair outside the file and keeps those already read.
                // `referenceCount` still holds the stored number, so loops over the references
                // should use the vector's size.
                if (pairAt < 0 || pairAt + kCrossRefPairBytes > int64_t(m.crossRefSize)) break;
                found.references.push_back({ReadI32(m.crossRef + pairAt), ReadI32(m.crossRef + pairAt + 4)});
            }
            return found;
        }
    }
    return found;
}

namespace {

// Reads and decodes one definition; "" when it lies outside "dict.inflated".
std::string ReadDefinitionAt(int64_t offset, int64_t length) {
    const LingoesMapping& m = Mapping();
    // Comparing `length` with the bytes left after `offset` avoids adding the two. An entry that
    // was not found has -1 for both and ends here too.
    if (!m.inflated || offset < 0 || length <= 0 || offset > m.inflatedSize || length > m.inflatedSize - offset)
        return std::string();
    std::vector<uint8_t> bytes(size_t(length) > kDefinitionBufferBytes ? size_t(length) : kDefinitionBufferBytes);
    if (std::fseek(m.inflated, long(offset), SEEK_SET) != 0) return std::string();
    // A short read is not an error: just the bytes that arrived are decoded.
    const size_t read = std::fread(bytes.data(), 1, size_t(length), m.inflated);
    return DecodeLingoesText(bytes.data(), int64_t(read), m.definitionEncoding);
}

}  // namespace

std::string ReadLingoesDefinition(const LingoesFoundEntry& entry) {
    if (!Mapping().inflated) return std::string();
    std::string text = ReadDefinitionAt(entry.definitionOffset, entry.definitionLength);
    for (const LingoesFoundEntry::Reference& r : entry.references) text += ReadDefinitionAt(r.offset, r.length);
    return text;
}

int64_t LookupLingoesWord(const std::string& word, char* buffer, int64_t capacity) {
    const LingoesFoundEntry entry = FindLingoesEntry(word);
    // Both fields must be -1 for "not found". An entry whose definition merely lies outside the
    // file goes on and yields an empty text.
    if (entry.definitionOffset == -1 && entry.definitionLength == -1) {
        if (buffer && capacity > 0) buffer[0] = '\0';
        return -1;
    }
    const std::string text = ReadLingoesDefinition(entry);
    const int64_t needed = int64_t(text.size()) + 1;
    // The text must leave one byte of the capacity unused: with capacity 10, 8 bytes need 9 and
    // are copied, while 9 bytes need 10 and return 10. The size is at least 1, so it cannot be
    // mistaken for 0 or -1.
    if (!buffer || needed >= capacity) return needed;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return 0;
}

LingoesDictionaryTranslationEngine& LingoesDictionaryTranslationEngine::sharedInstance() {
    static LingoesDictionaryTranslationEngine engine;
    return engine;
}

std::optional<std::string> LingoesDictionaryTranslationEngine::dictionaryDirectoryPathWithDictionaryID(
    const std::string& dictionaryID, foundation::KDErrorRef* error) {
    return UserDictionaryFolder(false, kDomain, dictionaryID, error);
}

std::optional<std::string> LingoesDictionaryTranslationEngine::dictionaryWithString(const std::string& word,
                                                                                    const std::string& dictionaryID,
                                                                                    foundation::KDErrorRef* error) {
    // Held from the file checks to the close, so no conversion can rewrite the files in between.
    // The methods called below lock it again, which works because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(LingoesEngineMutex());
    const std::optional<std::string> folder = dictionaryDirectoryPathWithDictionaryID(dictionaryID, error);
    // Every message goes through one call that passes a path, so formats without a path end in
    // "%s" and receive an empty string.
    auto fail = [&](bool keepFirst, const char* format, const std::string& path) {
        foundation::KDError::makeError(error, kDomain, foundation::kKDErrorCodeParameterInvalidity, __LINE__,
                                       std::nullopt, keepFirst, false, format, path.c_str());
        return std::nullopt;
    };
    if (!folder) return fail(true, "dictionary is nil%s", "");
    if (!Exists(*folder, true)) return fail(false, "dictionary directory path does not exist:%s", *folder);
    // The names are appended directly, which relies on the folder path ending in "/".
    const std::string idx = *folder + "dict.idx", inflated = *folder + "dict.inflated";
    if (!Exists(idx, false)) return fail(false, "index file does not exist:%s", idx);
    if (!Exists(inflated, false)) return fail(false, "inflated file does not exist:%s", inflated);
    // A missing "dict.idxheader" or "dict.crossref" has no message of its own and is reported by
    // this failure.
    if (!openLingoesFileMapping(*folder + "dict.idxheader", idx, *folder + "dict.crossref", inflated))
        return fail(true, "openLingoesFileMappingWithIdxFile failed%s", "");
    std::optional<std::string> result = dictionaryResultFromLingoesWithSourcePhrase(word);
    // The result is an independent string by now, so closing the files does not affect it.
    closeLingoesFileMapping();
    return result;
}

bool LingoesDictionaryTranslationEngine::openLingoesFileMapping(const std::string& idxHeaderFile,
                                                                const std::string& idxFile,
                                                                const std::string& crossRefFile,
                                                                const std::string& inflatedFile) {
    std::lock_guard<std::recursive_mutex> lock(LingoesEngineMutex());
    return OpenLingoesMapping(idxHeaderFile, idxFile, crossRefFile, inflatedFile);
}

void LingoesDictionaryTranslationEngine::closeLingoesFileMapping() {
    std::lock_guard<std::recursive_mutex> lock(LingoesEngineMutex());
    CloseLingoesMapping();
}

std::optional<std::string> LingoesDictionaryTranslationEngine::dictionaryResultFromLingoesWithSourcePhrase(
    const std::string& word) {
    std::lock_guard<std::recursive_mutex> lock(LingoesEngineMutex());
    std::vector<char> buffer(size_t(kLingoesLookupCapacity) + 1, '\0');
    // A text too long for the buffer returns its size, which is not 0, so it gives no result just
    // as an unknown word does. The longest text that fits has 65533 bytes.
    if (LookupLingoesWord(word, buffer.data(), kLingoesLookupCapacity) != 0) return std::nullopt;
    return formattedLingoesResultFromRawResult(std::string(buffer.data()));
}

std::optional<std::string> LingoesDictionaryTranslationEngine::formattedLingoesResultFromRawResult(
    const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    std::string text = *raw;
    // The order matters. The first step drops self-closing tags without an "n", so "<n />"
    // survives to become "<br />". A link written <Y O="x"> first becomes <a href="x">, which the
    // last step reduces to a plain <a>.
    for (const MarkupStep& step : kMarkupSteps) {
        if (step.regex)
            ReplaceRegex(text, step.find, step.by);
        else
            ReplaceAll(text, step.find, step.by);
    }
    // The match is case-sensitive, so "<P>" goes while the "<p>" made from "<R>" stays.
    for (const char* tag : kRemovedTags) ReplaceAll(text, tag, "");
    return text;
}

std::optional<std::string> LingoesDictionaryTranslationEngine::noHTMLResultFromHTMLResult(
    const std::optional<std::string>& html) {
    if (!html) return std::nullopt;
    std::string text = *html;
    // Must run before all tags are removed, or the block ends could no longer be found.
    // "<div>a</div><p>b</p>" gives "a", two line feeds, "b" and a final line feed.
    for (const char* end : {"</a>", "<br />", "</div>", "</li>", "<p>", "</p>"}) ReplaceAll(text, end, "\n");
    ReplaceRegex(text, "<[^>]*>", "");
    return text;
}

bool LingoesDictionaryTranslationEngine::parseInflatedFileFromLd2File(const std::string& ld2Path,
                                                                      const std::string& directory,
                                                                      std::string* message) {
    // The namespace qualifier selects the free function, which takes the lock; without it this
    // method would call itself.
    return dictionary::parseInflatedFileFromLd2File(ld2Path, directory, message);
}

}  // namespace lexiscope::dictionary
