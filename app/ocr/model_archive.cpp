// The model archive: writer and checking reader. See model_archive.h for the
// format.
//
// Notes
//  1. The reader first parses the bytes into a small tree of keyed values,
//     checking every length against the bytes left before it reads, then
//     builds the models from the tree by class and key. Nothing is built from
//     an archive that fails any check.
//  2. Nesting is bounded by the page tree: a page holds blocks, a block lines,
//     a line words, so at most four objects deep.
#include "app/ocr/model_archive.h"

#include <glib.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <map>
#include <string>
#include <variant>

namespace lexiscope::ocr {
namespace {

// Magic (4), version (2), body length (4) and CRC (4), 14 bytes in all. Finish writes the fields
// in this order and ParseArchive reads them back in it, so the sum and both functions must change
// together.
constexpr size_t kHeaderBytes = 4 + 2 + 4 + 4;
constexpr int kMaxDepth = 4;
// An object tag starts the root and each array element; the other tags stand between an entry's
// key and its value. They are stored in the archive, so changing a letter makes existing archives
// unreadable.
constexpr char kTagObject = 'O', kTagDouble = 'd', kTagInt32 = 'i', kTagBool = 'b', kTagString = 's',
               kTagNone = 'n', kTagArray = 'a';
// Smallest encoded object: tag, empty class name length, entry count.
constexpr size_t kMinObjectBytes = 1 + 4 + 2;

// These names are written into the archive and compared when the models are built, so they must
// stay fixed even if the C++ types are renamed.
constexpr const char* kClassWord = "WordModel";
constexpr const char* kClassLine = "LineModel";
constexpr const char* kClassBlock = "BlockModel";
constexpr const char* kClassContext = "ContextModel";

// ---------------------------------------------------------------------------
// Writer

class Writer {
public:
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) { Bytes(&v, 2); }
    void U32(uint32_t v) { Bytes(&v, 4); }
    // The length counts bytes, not characters, and no 0 byte follows the text. Keys, class names
    // and text values all share this encoding.
    void String(const std::string& s) {
        U32(uint32_t(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    // The count goes out before the entries and is never patched, so the caller must write exactly
    // that many keyed entries next. An array counts as one entry however many objects it holds.
    // For a word the opening takes 16 bytes: tag 1, name 4 + 9, count 2.
    void BeginObject(const char* className, uint16_t count) {
        U8(kTagObject);
        String(className);
        U16(count);
    }
    void Double(const char* key, double v) {
        String(key);
        U8(kTagDouble);
        Bytes(&v, 8);
    }
    void Int32(const char* key, int32_t v) {
        String(key);
        U8(kTagInt32);
        Bytes(&v, 4);
    }
    void Bool(const char* key, bool v) {
        String(key);
        U8(kTagBool);
        U8(v ? 1 : 0);
    }
    // An absent text and an empty one stay distinct: the first is a lone none tag, the second a
    // string tag with length 0.
    void Text(const char* key, const std::optional<std::string>& v) {
        String(key);
        if (v) {
            U8(kTagString);
            String(*v);
        } else {
            U8(kTagNone);
        }
    }
    // Writes only the key, tag and count; the caller must follow with exactly that many encoded
    // objects, each bringing its own object tag.
    void BeginArray(const char* key, size_t count) {
        String(key);
        U8(kTagArray);
        U32(uint32_t(count));
    }
    // The header is built last because the length and CRC are known only once the body is
    // complete. Both cover the body alone, not the magic or the header. A second Writer encodes
    // the numbers so that they get the same byte order as the body.
    std::vector<uint8_t> Finish() {
        std::vector<uint8_t> archive(kModelArchiveMagic, kModelArchiveMagic + 4);
        Writer head;
        head.U16(kModelArchiveVersion);
        head.U32(uint32_t(out_.size()));
        head.U32(uint32_t(crc32(0, out_.data(), uInt(out_.size()))));
        archive.insert(archive.end(), head.out_.begin(), head.out_.end());
        archive.insert(archive.end(), out_.begin(), out_.end());
        return archive;
    }

private:
    void Bytes(const void* v, size_t n) {
        // Numbers are copied straight from host memory here and straight back in Reader::Take, so
        // a big-endian host would write and expect reversed bytes.
        static_assert(std::endian::native == std::endian::little, "the archive writer assumes a little-endian host");
        const auto* p = static_cast<const uint8_t*>(v);
        out_.insert(out_.end(), p, p + n);
    }
    // The encoded body only; Finish puts the header in front of a copy.
    std::vector<uint8_t> out_;
};

// The 5 must match the calls below: one text and four doubles. With a smaller count the reader
// would take the leftover entry for the next object and refuse the archive.
void Encode(Writer& w, const WordModel& m) {
    w.BeginObject(kClassWord, 5);
    w.Text(kWordModelKey_Word, m.word);
    w.Double(kWordModelKey_FrameOriginX, m.frame.x);
    w.Double(kWordModelKey_FrameOriginY, m.frame.y);
    w.Double(kWordModelKey_FrameSizeWidth, m.frame.width);
    w.Double(kWordModelKey_FrameSizeHeight, m.frame.height);
}

void Encode(Writer& w, const LineModel& m) {
    w.BeginObject(kClassLine, 7);
    // An index of -1 is stored as FF FF FF FF and reads back as -1, while 4294967301 (2^32 + 5) is
    // stored as 5. Going through unsigned types keeps the narrowing to plain bit truncation.
    w.Int32(kLineModelKey_Index, int32_t(uint32_t(uint64_t(m.index))));  // the low 32 bits
    w.Double(kLineModelKey_FrameOriginX, m.frame.x);
    w.Double(kLineModelKey_FrameOriginY, m.frame.y);
    w.Double(kLineModelKey_FrameSizeWidth, m.frame.width);
    w.Double(kLineModelKey_FrameSizeHeight, m.frame.height);
    w.Bool(kLineModelKey_Vertical, m.vertical);
    w.BeginArray(kLineModelKey_WordModels, m.wordModels.size());
    // Each reference is dereferenced unchecked, so the list must hold no null. The order written
    // here is the order the reader restores.
    for (const WordModelRef& word : m.wordModels) Encode(w, *word);
}

void Encode(Writer& w, const BlockModel& m) {
    w.BeginObject(kClassBlock, 6);
    w.Int32(kBlockModelKey_Index, int32_t(uint32_t(uint64_t(m.index))));
    w.Double(kBlockModelKey_FrameOriginX, m.frame.x);
    w.Double(kBlockModelKey_FrameOriginY, m.frame.y);
    w.Double(kBlockModelKey_FrameSizeWidth, m.frame.width);
    w.Double(kBlockModelKey_FrameSizeHeight, m.frame.height);
    w.BeginArray(kBlockModelKey_LineModels, m.lineModels.size());
    for (const LineModelRef& line : m.lineModels) Encode(w, *line);
}

// Entry order does not matter to the reader, which looks entries up by key; only the keys, value
// types and count must agree with BuildContext.
void Encode(Writer& w, const ContextModel& m) {
    w.BeginObject(kClassContext, 3);
    w.Double(kContextModelKey_ImageSizeWidth, m.imageSize.width);
    w.Double(kContextModelKey_ImageSizeHeight, m.imageSize.height);
    w.BeginArray(kContextModelKey_BlockModels, m.blockModels.size());
    for (const BlockModelRef& block : m.blockModels) Encode(w, *block);
}

// Overload resolution picks the Encode for the root, so a word, line or block can be archived
// alone as well as inside a context.
template <class M> std::vector<uint8_t> Archive(const M& model) {
    Writer w;
    Encode(w, model);
    return w.Finish();
}

// ---------------------------------------------------------------------------
// Reader: bytes -> tree

struct Object;
// Stands for a stored "no value". As the first alternative of Value it is also what a default-made
// Value holds.
struct None {};
using Array = std::vector<Object>;
using Value = std::variant<None, double, int32_t, bool, std::string, Array>;
// One parsed object before its class is interpreted. Entries with keys the builders do not ask for
// stay here and are ignored.
struct Object {
    std::string className;
    std::map<std::string, Value> entries;
};

// A cursor over bytes it does not own, which must outlive it. A failed read may leave the cursor
// partway through an item, so parsing is abandoned at the first false and not resumed.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
    size_t left() const { return left_; }

    bool U8(uint8_t* v) { return Take(v, 1); }
    bool U16(uint16_t* v) { return Take(v, 2); }
    bool U32(uint32_t* v) { return Take(v, 4); }
    // The length is compared with what is left after its own 4 bytes are taken, before the text is
    // touched. GLib's validation with an explicit length also fails on a 0 byte, so a string
    // holding one is refused along with malformed UTF-8.
    bool String(std::string* s) {
        uint32_t n = 0;
        if (!U32(&n) || n > left_) return false;
        const char* text = reinterpret_cast<const char*>(p_);
        if (!g_utf8_validate(text, gssize(n), nullptr)) return false;
        s->assign(text, n);
        p_ += n;
        left_ -= n;
        return true;
    }

    // Calls ParseValue for each entry, which calls back here with depth + 1 for array elements.
    // The depth is tested before anything is read, so hostile or damaged nesting cannot recurse
    // further: an object at depth 4 may hold an empty array, but an element in it would be depth 5
    // and is refused.
    bool ParseObject(Object* object, int depth) {
        uint8_t tag = 0;
        uint16_t count = 0;
        if (depth > kMaxDepth || !U8(&tag) || tag != kTagObject || !String(&object->className) || !U16(&count))
            return false;
        // The count needs no check in advance: an entry takes at least 5 bytes (key length and
        // tag), so too large a count runs out of input and fails.
        for (uint16_t i = 0; i < count; ++i) {
            std::string key;
            Value value;
            if (!String(&key) || !ParseValue(&value, depth)) return false;
            // emplace does not overwrite, and its false result refuses the archive instead of
            // letting one of two values win.
            if (!object->entries.emplace(std::move(key), std::move(value)).second) return false;  // a key twice
        }
        return true;
    }

private:
    // Nothing is copied or moved when too few bytes are left. memcpy is needed because values sit
    // at arbitrary, possibly unaligned, positions.
    bool Take(void* v, size_t n) {
        if (n > left_) return false;
        std::memcpy(v, p_, n);
        p_ += n;
        left_ -= n;
        return true;
    }

    // The depth is that of the object holding the value; only arrays use it.
    bool ParseValue(Value* value, int depth) {
        uint8_t tag = 0;
        if (!U8(&tag)) return false;
        switch (tag) {
            case kTagDouble: {
                double v;
                if (!Take(&v, 8)) return false;
                *value = v;
                return true;
            }
            case kTagInt32: {
                int32_t v;
                if (!Take(&v, 4)) return false;
                *value = v;
                return true;
            }
            case kTagBool: {
                uint8_t v;
                // The writer stores 0 or 1, so another byte means damage and is not read as true.
                if (!U8(&v) || v > 1) return false;
                *value = v == 1;
                return true;
            }
            case kTagString: {
                std::string s;
                if (!String(&s)) return false;
                *value = std::move(s);
                return true;
            }
            case kTagNone: *value = None{}; return true;
            case kTagArray: {
                uint32_t count = 0;
                // Each element needs at least 7 bytes, so 70 bytes left allow up to 10 elements
                // and a count of 11 fails at once. Dividing avoids the overflow that multiplying
                // the count could bring.
                if (!U32(&count) || count > left_ / kMinObjectBytes) return false;
                Array array;  // grown as objects parse, never sized by the count alone
                // The new element is filled in place. Its reference stays valid during the call
                // because nested arrays grow in vectors of their own.
                for (uint32_t i = 0; i < count; ++i)
                    if (!ParseObject(&array.emplace_back(), depth + 1)) return false;
                *value = std::move(array);
                return true;
            }
            // An unknown tag cannot be skipped, as its length is unknown. An object tag also ends
            // here, since objects may appear only as the root or in arrays.
            default: return false;
        }
    }

    const uint8_t* p_;
    size_t left_;
};

// Checks the header and parses the root object; false for any damage.
bool ParseArchive(const uint8_t* data, size_t size, Object* root) {
    // The size must be checked first, as the magic comparison and the header reads rely on these
    // 14 bytes being there.
    if (data == nullptr || size < kHeaderBytes || size > kMaxModelArchiveBytes) return false;
    if (std::memcmp(data, kModelArchiveMagic, 4) != 0) return false;
    // Covers the 10 bytes after the magic, exactly the 2 + 4 + 4 read below, so those reads cannot
    // fail and their results are not tested.
    Reader head(data + 4, kHeaderBytes - 4);
    uint16_t version = 0;
    uint32_t length = 0, crc = 0;
    head.U16(&version);
    head.U32(&length);
    head.U32(&crc);
    // The length must match exactly: a 114-byte archive must state 100. Both a cut file and one
    // with extra bytes at the end are refused.
    if (version != kModelArchiveVersion || length != size - kHeaderBytes) return false;
    // Checked before parsing, but a matching CRC says nothing about the structure, so the parser
    // still checks every length itself.
    if (uint32_t(crc32(0, data + kHeaderBytes, uInt(length))) != crc) return false;
    Reader body(data + kHeaderBytes, length);
    // Bytes left over inside the body after the root object also count as damage.
    return body.ParseObject(root, 1) && body.left() == 0;
}

// ---------------------------------------------------------------------------
// Reader: tree -> models

template <class T> const T* Get(const Object& o, const char* key) {
    // Null means either that the key is missing or that its value has another type; an int32 is
    // not converted to a double. The pointer leads into the tree and lasts only as long as the
    // object.
    auto it = o.entries.find(key);
    return it == o.entries.end() ? nullptr : std::get_if<T>(&it->second);
}

// The caller's frame is written only when all four doubles are present.
bool Frame(const Object& o, const char* kx, const char* ky, const char* kw, const char* kh, KDRect* frame) {
    const double *x = Get<double>(o, kx), *y = Get<double>(o, ky), *w = Get<double>(o, kw), *h = Get<double>(o, kh);
    if (!x || !y || !w || !h) return false;
    *frame = KDRect{*x, *y, *w, *h};
    return true;
}

WordModelRef BuildWord(const Object& o) {
    if (o.className != kClassWord) return nullptr;
    auto model = std::make_shared<WordModel>();
    // Looked up by hand because two types are valid here: a string sets the word, None leaves it
    // unset. Get would return null for both None and a missing key, and a missing key must fail.
    auto it = o.entries.find(kWordModelKey_Word);
    if (it == o.entries.end()) return nullptr;
    if (const std::string* s = std::get_if<std::string>(&it->second)) model->word = *s;
    else if (!std::holds_alternative<None>(it->second)) return nullptr;
    if (!Frame(o, kWordModelKey_FrameOriginX, kWordModelKey_FrameOriginY, kWordModelKey_FrameSizeWidth,
               kWordModelKey_FrameSizeHeight, &model->frame))
        return nullptr;
    return model;
}

// All or nothing: a missing entry, a wrong type or one bad word gives null, which BuildBlock and
// BuildContext pass upwards, so no partial model gets out.
LineModelRef BuildLine(const Object& o) {
    if (o.className != kClassLine) return nullptr;
    auto model = std::make_shared<LineModel>();
    const int32_t* index = Get<int32_t>(o, kLineModelKey_Index);
    const bool* vertical = Get<bool>(o, kLineModelKey_Vertical);
    const Array* words = Get<Array>(o, kLineModelKey_WordModels);
    if (!index || !vertical || !words) return nullptr;
    if (!Frame(o, kLineModelKey_FrameOriginX, kLineModelKey_FrameOriginY, kLineModelKey_FrameSizeWidth,
               kLineModelKey_FrameSizeHeight, &model->frame))
        return nullptr;
    model->index = *index;  // widened with its sign
    model->vertical = *vertical;
    for (const Object& child : *words) {
        WordModelRef word = BuildWord(child);
        if (!word) return nullptr;
        model->wordModels.push_back(std::move(word));
    }
    return model;
}

BlockModelRef BuildBlock(const Object& o) {
    if (o.className != kClassBlock) return nullptr;
    auto model = std::make_shared<BlockModel>();
    const int32_t* index = Get<int32_t>(o, kBlockModelKey_Index);
    const Array* lines = Get<Array>(o, kBlockModelKey_LineModels);
    if (!index || !lines) return nullptr;
    if (!Frame(o, kBlockModelKey_FrameOriginX, kBlockModelKey_FrameOriginY, kBlockModelKey_FrameSizeWidth,
               kBlockModelKey_FrameSizeHeight, &model->frame))
        return nullptr;
    model->index = *index;
    for (const Object& child : *lines) {
        LineModelRef line = BuildLine(child);
        if (!line) return nullptr;
        model->lineModels.push_back(std::move(line));
    }
    return model;
}

ContextModelRef BuildContext(const Object& o) {
    if (o.className != kClassContext) return nullptr;
    auto model = std::make_shared<ContextModel>();
    const double* width = Get<double>(o, kContextModelKey_ImageSizeWidth);
    const double* height = Get<double>(o, kContextModelKey_ImageSizeHeight);
    const Array* blocks = Get<Array>(o, kContextModelKey_BlockModels);
    if (!width || !height || !blocks) return nullptr;
    model->imageSize = KDSize{*width, *height};
    // Blocks are appended in archive order; a child of another class is refused by BuildBlock's
    // own class check.
    for (const Object& child : *blocks) {
        BlockModelRef block = BuildBlock(child);
        if (!block) return nullptr;
        model->blockModels.push_back(std::move(block));
    }
    return model;
}

}  // namespace

std::vector<uint8_t> ArchiveModel(const WordModel& model) { return Archive(model); }
std::vector<uint8_t> ArchiveModel(const LineModel& model) { return Archive(model); }
std::vector<uint8_t> ArchiveModel(const BlockModel& model) { return Archive(model); }
std::vector<uint8_t> ArchiveModel(const ContextModel& model) { return Archive(model); }

// The tree lives only for this call and the model holds copies of its values. A sound archive of
// another class, such as a line, parses but still gives null here.
WordModelRef UnarchiveWordModel(const uint8_t* data, size_t size) {
    Object root;
    return ParseArchive(data, size, &root) ? BuildWord(root) : nullptr;
}
LineModelRef UnarchiveLineModel(const uint8_t* data, size_t size) {
    Object root;
    return ParseArchive(data, size, &root) ? BuildLine(root) : nullptr;
}
BlockModelRef UnarchiveBlockModel(const uint8_t* data, size_t size) {
    Object root;
    return ParseArchive(data, size, &root) ? BuildBlock(root) : nullptr;
}
ContextModelRef UnarchiveContextModel(const uint8_t* data, size_t size) {
    Object root;
    return ParseArchive(data, size, &root) ? BuildContext(root) : nullptr;
}

}  // namespace lexiscope::ocr
