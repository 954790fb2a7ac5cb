// Engine result buffers read into result models. See ocr_buffers.h.
#include "app/ocr/ocr_buffers.h"

#include <glib.h>

namespace lexiscope::ocr {
namespace {

// Turns the engine's 16-bit units and records into models and phrases, and UTF-8 text into units
// for the engine. The buffer readers walk an index forward, test it against the capacity before
// they touch a record, and return what they have gathered when the data runs out. Text passes
// through Utf16UnitsToUtf8, which encodes with AppendUtf8, and model frames come from BoxFrame. No
// state outlives a call, and the engine's buffers are only read.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool IsHigh(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The width is right - left with no 1 added, so edges 10 and 30 give 20. The subtraction is done
// in double, so reversed edges give a negative size instead of wrapping round.
KDRect BoxFrame(double left, double top, double right, double bottom) {
    return KDRect{left, top, right - left, bottom - top};
}

// Units of one ContextBuffer record.
constexpr int32_t kContextRecordUnits = 5;

}  // namespace

std::optional<std::vector<uint16_t>> Utf8ToEngineUnits(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::nullopt;
    glong written = 0;
    gunichar2* units = g_utf8_to_utf16(text.data(), glong(text.size()), nullptr, &written, nullptr);
    if (!units) return std::nullopt;
    // written counts units without the closing 0, and a character above U+FFFF counts as two. The
    // copy must be made before g_free releases the units.
    std::vector<uint16_t> out(units, units + written);
    g_free(units);
    out.push_back(0);
    return out;
}

std::string Utf16UnitsToUtf8(const uint16_t* units, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t u = units[i];
        if ((IsHigh(u) || IsLow(u)) && i + 1 < count) {
            const uint16_t v = units[i + 1];
            if ((IsHigh(u) && IsLow(v)) || (IsLow(u) && IsHigh(v))) {
                const uint16_t hi = IsHigh(u) ? u : v, lo = IsHigh(u) ? v : u;
                // For D83D DE00, in either order, this is 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                AppendUtf8(out, 0x10000 + ((uint32_t(hi) - 0xD800) << 10) + (lo - 0xDC00));
                // The pair has used two units; without this step the second would be decoded again
                // as a lone surrogate.
                ++i;
                continue;
            }
        }
        // A surrogate in the last position also lands here, since it has no partner within count.
        // Of two high units in a row, the first becomes U+FFFD and the second is still tried with
        // the unit after it.
        AppendUtf8(out, (IsHigh(u) || IsLow(u)) ? 0xFFFD : u);
    }
    return out;
}

std::optional<PhraseRecord> FirstPhraseRecord(const uint16_t* units, int32_t capacity) {
    if (units == nullptr) return std::nullopt;
    for (int32_t i = 0; i < capacity; ++i) {
        if (units[i] == kPhraseUnitSeparator) continue;
        if (units[i] == kPhraseUnitListEnd) return std::nullopt;
        // With capacity 10, a box at 6 fits (units 6 to 9) and leaves an empty text, while one at
        // 7 is refused.
        if (i + 4 > capacity) return std::nullopt;  // a box cut off by the end
        PhraseRecord r;
        r.left = units[i];
        r.top = units[i + 1];
        r.right = units[i + 2];
        r.bottom = units[i + 3];
        int32_t end = i + 4;
        // A 0 alone does not end the text; it must be followed by the separator. The inner bound
        // test keeps units[end + 1] inside the buffer, and without a terminator the text runs to
        // the capacity.
        while (end < capacity && !(units[end] == 0 && end + 1 < capacity && units[end + 1] == kPhraseUnitSeparator))
            ++end;
        r.text = Utf16UnitsToUtf8(units + i + 4, size_t(end - (i + 4)));
        return r;
    }
    return std::nullopt;
}

std::vector<KDPhraseInfo> PhraseInfosFromPhraseBuffer(const uint16_t* units, int32_t capacity) {
    std::vector<KDPhraseInfo> out;
    int32_t pos = 0;
    while (units != nullptr && pos < capacity && units[pos] != kPhraseUnitListEnd) {
        if (units[pos] == kPhraseUnitSeparator) {
            ++pos;
            continue;
        }
        if (pos + 4 > capacity) break;
        int32_t end = pos + 4;
        while (end + 1 < capacity && !(units[end] == 0 && units[end + 1] == kPhraseUnitSeparator)) ++end;
        // The scan stops one unit before the capacity so that it can look at end + 1. Getting
        // there means no terminator was found, and the record is dropped, whereas
        // FirstPhraseRecord would return its text.
        if (end + 1 >= capacity) break;  // no end to this record inside the buffer
        out.emplace_back(Utf16UnitsToUtf8(units + pos + 4, size_t(end - (pos + 4))),
                         BoxFrame(units[pos], units[pos + 1], units[pos + 2], units[pos + 3]));
        // Steps over the 0 and the separator. Units 10, 20, 50, 40, 'A', 0, FFFF, FFFE give "A"
        // with frame {10, 20, 40, 20}, then pos is 7 and the end mark stops the walk.
        pos = end + 2;
    }
    return out;
}

std::vector<LineModelRef> LineModelsFromLineRecords(const api::LineRecord* records, int32_t capacity) {
    std::vector<LineModelRef> lines;
    if (records == nullptr) return lines;
    auto line = std::make_shared<LineModel>();
    for (int32_t i = 0; i < capacity; ++i) {
        const api::LineRecord& r = records[i];
        const KDRect frame = BoxFrame(r.left, r.top, r.right, r.bottom);
        if (r.count >= 0) {
            auto word = std::make_shared<WordModel>();
            word->frame = frame;
            word->word = Utf16UnitsToUtf8(&r.candidates[0], 1);
            line->wordModels.push_back(std::move(word));
            continue;
        }
        // The closing record carries the box of the whole line, and the words gathered so far
        // belong to it. Counts 3, 1, -1, 2, -2 give a line of two words and a line of one.
        line->frame = frame;
        // The move leaves line null, so the loop must either end or create a new line before the
        // next record. The record that ends the stream also adds its line, even one without words.
        lines.push_back(std::move(line));
        if (r.count == api::kLineRecordStreamEnd) break;
        line = std::make_shared<LineModel>();
    }
    return lines;
}

ContextModelRef ContextModelFromContextBuffer(const uint16_t* units, int32_t capacity, KDSize imageSize) {
    auto page = std::make_shared<ContextModel>();
    page->imageSize = imageSize;
    if (units == nullptr || capacity < 1) return page;
    int32_t pos = 1;
    // The next 5-unit record, or null when it would pass the capacity.
    auto next = [&]() -> const uint16_t* {
        // Widening to 64 bits keeps the sum from overflowing near the largest int32_t. With
        // capacity 11 the records at 1 and 6 fit, and the next call returns null.
        if (int64_t(pos) + kContextRecordUnits > capacity) return nullptr;
        const uint16_t* r = units + pos;
        pos += kContextRecordUnits;
        return r;
    };
    // Read as signed, 0xFFFF is -1 and the page gets no blocks.
    const int blockCount = int16_t(units[0]);
    for (int b = 0; b < blockCount; ++b) {
        const uint16_t* br = next();
        if (br == nullptr) return page;
        auto block = std::make_shared<BlockModel>();
        block->frame = BoxFrame(br[0], br[1], br[2], br[3]);
        // The block is attached before its lines are read, so an early return still keeps it with
        // whatever was read. Lines are attached before their characters for the same reason.
        page->blockModels.push_back(block);
        for (int l = 0; l < br[4]; ++l) {
            const uint16_t* lr = next();
            if (lr == nullptr) return page;
            auto line = std::make_shared<LineModel>();
            line->frame = BoxFrame(lr[0], lr[1], lr[2], lr[3]);
            // A square box, such as 20 by 20, counts as vertical.
            line->vertical = !(line->frame.width > line->frame.height);
            block->lineModels.push_back(line);
            for (int c = 0; c < lr[4]; ++c) {
                const uint16_t* cr = next();
                if (cr == nullptr) return page;
                auto word = std::make_shared<WordModel>();
                word->frame = BoxFrame(cr[0], cr[1], cr[2], cr[3]);
                word->word = Utf16UnitsToUtf8(&cr[4], 1);
                line->wordModels.push_back(std::move(word));
            }
        }
    }
    return page;
}

std::vector<KDPhraseInfo> PhraseInfosFromSinglePhraseRecords(
    const api::SinglePhraseRecord* records, int32_t maxRecords, int orientation, int imageHeight,
    const std::function<std::optional<std::string>(uint16_t)>& text) {
    std::vector<KDPhraseInfo> out;
    for (int32_t i = 0; records != nullptr && i < maxRecords && records[i].code != 0; ++i) {
        const api::SinglePhraseRecord& r = records[i];
        KDRect rect = BoxFrame(r.left, r.top, r.right, r.bottom);
        // With image height 1000, the box left 100, top 50, right 300, bottom 90 becomes {50, 700,
        // 40, 200}: width and height change places.
        if (orientation == kOrientationTurnedPenScan)
            rect = KDRect{double(r.top), double(imageHeight) - r.right, double(r.bottom) - r.top,
                          double(r.right) - r.left};
        // An empty text function is allowed and leaves each phrase without text; the rectangle is
        // kept either way.
        out.emplace_back(text ? text(r.code) : std::nullopt, rect);
    }
    return out;
}

}  // namespace lexiscope::ocr
