// The fake engine's entries. See fake_engine.h.
#include "tests/app/ocr/fake_engine/fake_engine.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/base/code_tables.h"
#include "engine/base/engine_state.h"
#include "engine/api/page_entries.h"
#include "engine/api/phrase_at_point.h"
#include "engine/api/word_entries.h"

namespace lexiscope::fakeengine {
namespace {
// Number of RecognizePhraseFromImageFile calls between entry and exit at this moment; the pixel
// and word entries do not count here. It is atomic because it changes outside mutex(), which that
// entry must not hold for its whole length.
std::atomic<int> gInside{0};
// Guarded by mutex(). Reset leaves it alone, so a folder set by one test is still there in the
// next.
std::string gDataDirectory;
}  // namespace

// Grows by one for each call that arrives while another is inside, so three calls at once add 2,
// not 3.
std::atomic<int> overlappingCalls{0};

// A function-local static is built on first use, in a thread-safe way. The mutex is not recursive:
// a thread holding it must not call Reset, dataDirectory or an entry that locks.
std::mutex& mutex() {
    static std::mutex m;
    return m;
}
// Hands out the shared object without locking; hold mutex() around the use when another thread may
// be inside an entry.
Script& script() {
    static Script s;
    return s;
}
// A call is appended when it finishes, so with overlapping calls the order is that of completion,
// not of arrival.
std::vector<FileCall>& fileCalls() {
    static std::vector<FileCall> calls;
    return calls;
}
// Takes no lock. The reference points into the vector, so the next recorded call or Reset may
// invalidate it. With no calls it refers to a shared default record, which is for reading only.
FileCall& lastFileCall() {
    static FileCall empty;
    return fileCalls().empty() ? empty : fileCalls().back();
}
PixelScript& pixelScript() {
    static PixelScript s;
    return s;
}
WordScript& wordScript() {
    static WordScript s;
    return s;
}
PixelCall& lastPixelCall() {
    static PixelCall c;
    return c;
}
// Returns a copy made under the lock, so the caller needs no lock, and must not already hold it.
std::string dataDirectory() {
    std::lock_guard<std::mutex> hold(mutex());
    return gDataDirectory;
}
// Puts back the defaults, after which an unscripted pixel call writes no units and answers -2.
// gInside is not reset: a call still in flight will subtract its one later, which would take a
// zeroed count to -1.
void Reset() {
    std::lock_guard<std::mutex> hold(mutex());
    script() = Script{};
    pixelScript() = PixelScript{};
    wordScript() = WordScript{};
    lastPixelCall() = PixelCall{};
    fileCalls().clear();
    overlappingCalls = 0;
}

}  // namespace lexiscope::fakeengine

namespace lexiscope::base {
using namespace lexiscope::fakeengine;

bool SetEngineDataDirectory(const char* path) {
    std::lock_guard<std::mutex> hold(mutex());
    // A null path is stored as an empty string, since a std::string cannot be built from null.
    gDataDirectory = path ? path : "";
    return true;
}

StatusCause LastStatusCause() { return StatusCause::kNone; }
int LastAnalysisScale() { return 1; }

}  // namespace lexiscope::base

namespace lexiscope::api {
using namespace lexiscope::fakeengine;

// The mutex is taken only for short steps, never across the hold. Holding it throughout would make
// the calls queue up, and the hold could no longer show whether the bridge lets them overlap.
int RecognizePhraseFromImageFile(const char* path, int angle, int x, int y, int x2, int reserved, base::ModeMask mode,
                                 uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord) {
    // fetch_add returns the count before the addition, so anything but 0 means another call is
    // already inside.
    if (gInside.fetch_add(1) != 0) ++overlappingCalls;
    // The values follow the member order of FileCall. Of firstWord only its presence is recorded;
    // this entry never writes to it.
    FileCall call{path ? path : "", angle, x, y, x2, reserved, mode, capacity, firstWord != nullptr, {}};
    {
        // Read before the hold, so the record keeps these bytes even if the file is rewritten or
        // removed during the call. A file that cannot be opened gives no bytes.
        std::ifstream in(call.path, std::ios::binary);
        call.fileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Script s;
    {
        std::lock_guard<std::mutex> hold(mutex());
        // Works on a copy, so a Reset during the hold does not change this call's answer, and
        // fromFile runs without the lock.
        s = script();
    }
    if (s.holdMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.holdMilliseconds));
    const std::vector<uint16_t> units = s.fromFile ? s.fromFile(call.fileBytes) : s.units;
    // Units past the capacity are dropped and no closing 0 is added: 5 units into a capacity of 3
    // write 3, and a capacity of 0 or less writes none.
    for (size_t i = 0; i < units.size() && int32_t(i) < capacity; ++i) buffer[i] = units[i];
    {
        std::lock_guard<std::mutex> hold(mutex());
        fileCalls().push_back(std::move(call));
    }
    gInside.fetch_sub(1);
    return s.status;
}

// Records a pixel call and writes the scripted units; returns the scripted status.
template <class Unit> int Answer(const PixelCall& call, Unit* out, int32_t capacityUnits) {
    std::lock_guard<std::mutex> hold(mutex());
    lastPixelCall() = call;
    const PixelScript& s = pixelScript();
    // Record types are scripted as raw 16-bit units too, which is why the capacity here counts
    // units and not records.
    auto* units = reinterpret_cast<uint16_t*>(out);
    for (size_t i = 0; i < s.units.size() && int32_t(i) < capacityUnits; ++i) units[i] = s.units[i];
    return s.status;
}

int RecognizePhraseAtPoint(int32_t width, int32_t height, int bpp, const uint8_t*, int x, int x2, int y,
                           int interpolation, base::ModeMask mode, uint16_t* buffer, int32_t capacity,
                           base::FirstWordRect* firstWord) {
    PixelCall c;
    c.entry = "RecognizePhraseAtPoint";
    // The parameters come as x, x2, y here; they land in x1, x2 and y1, and y2 stays 0.
    c.width = width, c.height = height, c.bitsPerPixel = bpp, c.x1 = x, c.x2 = x2, c.y1 = y;
    c.interpolation = interpolation, c.mode = mode, c.capacity = capacity;
    // Filled whatever the scripted status is. The lock ends with this block because Answer takes
    // it again.
    if (firstWord) {
        std::lock_guard<std::mutex> hold(mutex());
        const int32_t* r = pixelScript().firstWord;
        *firstWord = base::FirstWordRect{r[0], r[1], r[2], r[3]};
    }
    return Answer(c, buffer, capacity);
}

}  // namespace lexiscope::api

namespace lexiscope::base {
using namespace lexiscope::fakeengine;

// Reads and writes exactly count elements; other codes are only widened. 0x20000 then becomes two
// units in CodePointsToUtf16.
int MapToSupplementary(int, const uint16_t codes[], uint32_t out[], int32_t count) {
    // The fake's one private-use code that stands for a supplementary character.
    for (int32_t i = 0; i < count; ++i) out[i] = codes[i] == 0xE000 ? 0x20000 : codes[i];
    return 0;
}

// The output needs room for 2 * count + 2 units: at worst two for each code point, plus the
// closing zeros.
int32_t CodePointsToUtf16(int, const uint32_t codePoints[], uint16_t out[], int32_t count) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t cp = codePoints[i];
        // For 0x20000 the remainder is 0x10000: its low ten bits give 0xDC00, the rest (0x40)
        // gives 0xD840, stored in that order.
        if (cp >= 0x10000) {
            out[n++] = uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));  // low first, as the engine stores it
            out[n++] = uint16_t(0xD800 + ((cp - 0x10000) >> 10));
        } else {
            out[n++] = uint16_t(cp);
        }
    }
    // Two zeros close the text, and the returned length leaves them out.
    out[n] = 0;
    out[n + 1] = 0;
    return n;
}

}  // namespace lexiscope::base

namespace lexiscope::api {
using namespace lexiscope::fakeengine;

int RecognizePhraseBetweenPoints(int32_t width, int32_t height, int bpp, const uint8_t*, int x1, int y1, int x2,
                                 int y2, int interpolation, base::ModeMask mode, uint16_t* buffer, int32_t capacity) {
    PixelCall c;
    c.entry = "RecognizePhraseBetweenPoints";
    c.width = width, c.height = height, c.bitsPerPixel = bpp, c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2;
    c.interpolation = interpolation, c.mode = mode, c.capacity = capacity;
    return Answer(c, buffer, capacity);
}
base::EngineStatus RecognizeLinesInRect(int32_t width, int32_t height, int bpp, const uint8_t*, int64_t corner1,
                                        int64_t corner2, int interpolation, base::ModeMask mode, uint16_t* buffer,
                                        int32_t capacity) {
    PixelCall c;
    c.entry = "RecognizeLinesInRect";
    // The corners are recorded as the packed 64-bit values they arrive in; x1 to y2 stay 0.
    c.width = width, c.height = height, c.bitsPerPixel = bpp, c.corner1 = corner1, c.corner2 = corner2;
    c.interpolation = interpolation, c.mode = mode, c.capacity = capacity;
    return static_cast<base::EngineStatus>(Answer(c, buffer, capacity));
}
base::EngineStatus RecognizeLinesFromImageFile(const char*, int, int x1, int y1, int x2, int y2, int,
                                               base::ModeMask mode, LineRecord* records, int32_t capacity) {
    PixelCall c;
    c.entry = "RecognizeLinesFromImageFile";
    c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2, c.mode = mode, c.capacity = capacity;
    // The capacity counts records, so it is converted to 16-bit units: records of 20 bytes would
    // give 10 units each.
    return static_cast<base::EngineStatus>(Answer(c, records, capacity * int32_t(sizeof(LineRecord) / 2)));
}
int RecognizeContextFromPixels(const uint8_t*, int32_t width, int32_t height, int bpp, base::ModeMask mode,
                               uint16_t* buffer, int32_t capacity, ProgressCallback progress, const char* tag) {
    PixelCall c;
    c.entry = "RecognizeContextFromPixels";
    c.width = width, c.height = height, c.bitsPerPixel = bpp, c.mode = mode, c.capacity = capacity;
    c.clientTag = tag ? tag : "";
    std::vector<std::vector<int16_t>> events;
    {
        std::lock_guard<std::mutex> hold(mutex());
        // Copied so that the receiver runs without the lock and may itself use functions that take
        // it.
        events = pixelScript().progress;
    }
    if (capacity >= 1) buffer[0] = 0;
    for (const std::vector<int16_t>& e : events) {
        // Each scripted event must hold at least five values. Events go out in order on the
        // calling thread, before Answer records the call, so a receiver reading lastPixelCall sees
        // the previous one.
        ProgressEvent event{e[0], e[1], e[2], e[3], e[4]};
        if (progress) progress(tag, &event);
    }
    return Answer(c, buffer, capacity);
}
int RecognizeSinglePhrase(int32_t width, int32_t height, int bpp, const uint8_t*, base::ModeMask mode, int orientation,
                          int, SinglePhraseRecord* records, int32_t capacity, uint16_t*, uint8_t*) {
    PixelCall c;
    c.entry = "RecognizeSinglePhrase";
    c.width = width, c.height = height, c.bitsPerPixel = bpp, c.mode = mode, c.capacity = capacity;
    c.orientation = orientation;
    // Cleared before the scripted units go in, so what they do not cover keeps its defaults. The
    // output must have room for one record.
    records[0] = SinglePhraseRecord{};
    return Answer(c, records, capacity);
}
int ExtractLineRects(int32_t width, int32_t height, int bpp, const uint8_t*, base::ModeMask mode, int orientation, int,
                     const void*, SinglePhraseRecord* records, int32_t capacity) {
    PixelCall c;
    c.entry = "ExtractLineRects";
    c.width = width, c.height = height, c.bitsPerPixel = bpp, c.mode = mode, c.capacity = capacity;
    c.orientation = orientation;
    records[0] = SinglePhraseRecord{};
    return Answer(c, records, capacity);
}

// ---- word services ----------------------------------------------------------

namespace {
// Stops at the first 0, so the text must be terminated; null gives an empty string.
std::u16string Units(const uint16_t* text) {
    std::u16string out;
    for (; text && *text; ++text) out.push_back(char16_t(*text));
    return out;
}
bool AllZero(const uint16_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (out[i] != 0) return false;
    return true;
}
}  // namespace

int32_t GetPrototypeWordForMode(int32_t mode, const uint16_t* word, uint16_t* out, int32_t outCapacity) {
    std::lock_guard<std::mutex> hold(mutex());
    WordScript& s = wordScript();
    const std::u16string w = Units(word);
    s.baseFormWords.push_back(w);
    s.lastMode = uint32_t(mode);
    s.lastCapacity = outCapacity;
    // Must run before the copy below, which would spoil the check. It reads the whole output, so
    // outCapacity must not be negative.
    s.outputWasCleared = AllZero(out, size_t(outCapacity));
    for (const auto& [from, to] : s.baseForms) {
        // The first pair that matches wins; a word without one leaves the output untouched and
        // returns 0.
        if (from != w) continue;
        for (size_t i = 0; i < to.size() && i < size_t(outCapacity); ++i) out[i] = to[i];
        return s.baseFormStatus;
    }
    return 0;
}

int32_t PredictWordPrefix(uint32_t mode, const uint16_t* prefix, uint16_t* out, int32_t outCapacity, int16_t maxCount) {
    std::lock_guard<std::mutex> hold(mutex());
    WordScript& s = wordScript();
    s.lastMode = mode;
    s.lastPrefix = Units(prefix);
    // Only recorded: the scripted units are written whatever the count allows.
    s.lastMaxCount = maxCount;
    s.lastCapacity = outCapacity;
    const size_t room = outCapacity > 0 ? size_t(outCapacity) : 0;
    s.outputWasCleared = AllZero(out, room);
    for (size_t i = 0; i < s.predictionUnits.size() && i < room; ++i) out[i] = s.predictionUnits[i];
    return s.predictionStatus;
}

int RecognizePhraseFromImageFileBySignature(const char* path, int angle, int x, int y, int x2, base::ModeMask mode,
                                            uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord) {
    // Appears in fileCalls() as an ordinary file call with reserved 0, and counts towards
    // overlaps.
    return RecognizePhraseFromImageFile(path, angle, x, y, x2, 0, mode, buffer, capacity, firstWord);
}

}  // namespace lexiscope::api
