// OCR result models: descriptions, texts, hit tests, nearest-item searches
// and the property-list form of KDPhraseInfo. See ocr_models.h.
#include "app/ocr/ocr_models.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace lexiscope::ocr {
namespace {

// Gives the result models their printed form, joined text, point lookups and property-list form.
// Text is built down the tree, where a page asks its blocks, a block its lines and a line its
// words. Hit tests on the page descend the same way and stop at the first level that misses, while
// the nearest-item searches stay within one line or block and return null only when it is empty. A
// phrase is saved and loaded through StringFromRect and RectFromString, which must agree on the
// order x, y, width, height.
std::string Format(const char* format, auto... args) {
    // The first pass only measures. The buffer then needs one more byte for the terminator that
    // snprintf writes, and the final resize drops it again.
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n < 0) return std::string();
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(size_t(n));
    return out;
}

// A 64-bit index printed with a 32-bit integer format: its low 32 bits.
int IndexAsPrinted(int64_t index) { return int(int32_t(uint32_t(uint64_t(index)))); }

// to_chars writes the shortest digits that read back as the same double, such as 20 or 0.1,
// whatever the locale. It adds no terminator, so the string is cut at result.ptr.
std::string Number(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string WordModel::description() const {
    return "WordModel:" + word.value_or("(null)") +
           Format(" Frame(x:%f y:%f w:%f h:%f)\n", frame.x, frame.y, frame.width, frame.height);
}

std::string LineModel::description() const {
    // The %d format takes an int, so the 64-bit index has to go through IndexAsPrinted; index
    // 4294967297 prints as 1.
    std::string out = Format("LineModel Index:%d Frame(x:%f y:%f w:%f h:%f)\n", IndexAsPrinted(index), frame.x, frame.y,
                             frame.width, frame.height);
    for (const WordModelRef& w : wordModels) out += w->description();
    return out;
}

std::string LineModel::lineString() const {
    std::string out;
    for (const WordModelRef& w : wordModels) out += w->word.value_or("");
    // A word without text adds nothing here, while description prints it as "(null)".
    return out;
}

WordModelRef LineModel::hitWordModelWithPoint(KDPoint point) const {
    // Where frames overlap, the earliest word in the list wins.
    for (const WordModelRef& w : wordModels)
        if (w->frame.containsPoint(point)) return w;
    return nullptr;
}

WordModelRef LineModel::findWordModelWithPoint(KDPoint point, int64_t condition) const {
    if (wordModels.empty()) return nullptr;
    // The position of a word along the reading direction: y and height in a vertical line, x and
    // width otherwise. For x 100 and width 40 the leading edge gives 100, the trailing edge 140,
    // and any other condition the centre, 120.
    auto reference = [&](const WordModel& w) {
        const double origin = vertical ? w.frame.y : w.frame.x;
        const double size = vertical ? w.frame.height : w.frame.width;
        switch (condition) {
            case kFindLeadingEdge: return origin;
            case kFindTrailingEdge: return origin + size;
            default: return origin + size / 2;
        }
    };
    const double p = vertical ? point.y : point.x;
    auto distance = [&](const WordModel& w) {
        const double d = reference(w) - p;
        return d * d;
    };
    WordModelRef best = wordModels.front();
    // With <= a tie goes to the later word: for centres 110 and 130 and a point at 120, the second
    // is returned. The distance ignores the other axis, so a point far above or below the line
    // still finds a word.
    for (size_t i = 1; i < wordModels.size(); ++i)
        if (distance(*wordModels[i]) <= distance(*best)) best = wordModels[i];
    return best;
}

std::string BlockModel::description() const {
    std::string out = Format("BlockModel Index:%d  Frame(x:%f y:%f w:%f h:%f)\n", IndexAsPrinted(index), frame.x,
                             frame.y, frame.width, frame.height);
    for (const LineModelRef& l : lineModels) out += l->description();
    return out;
}

std::string BlockModel::blockString() const {
    std::string out;
    // Each line ends with a newline, the last one too: "ab" and "cd" give "ab\ncd\n".
    for (const LineModelRef& l : lineModels) out += l->lineString() + "\n";
    return out;
}

// The first line decides for the whole block, and an empty block counts as horizontal.
bool BlockModel::isVertical() const { return !lineModels.empty() && lineModels.front()->vertical; }

LineModelRef BlockModel::hitLineModelWithPoint(KDPoint point) const {
    for (const LineModelRef& l : lineModels)
        if (l->frame.containsPoint(point)) return l;
    return nullptr;
}

LineModelRef BlockModel::findLineModelWithPoint(KDPoint point) const {
    if (lineModels.empty()) return nullptr;
    LineModelRef best = lineModels.front();
    for (size_t i = 1; i < lineModels.size(); ++i) {
        // Each step measures both lines on one axis, since an x distance and a y distance could
        // not be compared. For a point at y 50 and horizontal lines centred at 40 and 55, the
        // squares are 100 and 25, so the later line wins. In a block of mixed directions the axis
        // can change from step to step, so the order of the lines matters.
        const LineModel& line = *lineModels[i];
        // The axis is chosen by the later line, for it and for the candidate alike.
        auto distance = [&](const LineModel& l) {
            const double d = line.vertical ? (l.frame.x + l.frame.width / 2 - point.x)
                                           : (l.frame.y + l.frame.height / 2 - point.y);
            return d * d;
        };
        if (distance(line) <= distance(*best)) best = lineModels[i];
    }
    return best;
}

std::string ContextModel::description() const {
    std::string out = Format("ContextModel ImageSize(w:%f h:%f)\n", imageSize.width, imageSize.height);
    for (const BlockModelRef& b : blockModels) out += b->description();
    return out;
}

std::string ContextModel::contextString() const {
    std::string out;
    for (const BlockModelRef& b : blockModels) out += b->blockString();
    return out;
}

bool ContextModel::isVertical() const { return !blockModels.empty() && blockModels.front()->isVertical(); }

BlockModelRef ContextModel::hitBlockModelWithPoint(KDPoint point) const {
    for (const BlockModelRef& b : blockModels)
        if (b->frame.containsPoint(point)) return b;
    return nullptr;
}

// Only the first block that contains the point is searched. If none of its lines is hit the result
// is null, even when a later block overlaps there.
LineModelRef ContextModel::hitLineModelWithPoint(KDPoint point) const {
    const BlockModelRef block = hitBlockModelWithPoint(point);
    return block ? block->hitLineModelWithPoint(point) : nullptr;
}

WordModelRef ContextModel::hitWordModelWithPoint(KDPoint point) const {
    const LineModelRef line = hitLineModelWithPoint(point);
    return line ? line->hitWordModelWithPoint(point) : nullptr;
}

std::string StringFromRect(KDRect rect) {
    return "{{" + Number(rect.x) + ", " + Number(rect.y) + "}, {" + Number(rect.width) + ", " + Number(rect.height) +
           "}}";
}

// Takes the first four numbers in order and ignores the punctuation, so "{{1, 2}, {3, 4}}" gives
// {1, 2, 3, 4}. Numbers that are not there stay 0: "{5, 6}" gives {5, 6, 0, 0}.
KDRect RectFromString(const std::string& text) {
    double values[4] = {0, 0, 0, 0};
    int found = 0;
    const char* p = text.c_str();
    while (*p != '\0' && found < 4) {
        const bool starts = (*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.';
        if (!starts) {
            ++p;
            continue;
        }
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // A sign or point with no digits, such as "-" before a brace, can make strtod consume
        // nothing. Stepping past it keeps the loop from standing still.
        if (end == p) {
            ++p;
            continue;
        }
        values[found++] = v;
        p = end;
    }
    return KDRect{values[0], values[1], values[2], values[3]};
}

// Only an absent dictionary gives no result. An entry that is missing or not a string leaves its
// field at the default.
std::optional<KDPhraseInfo> KDPhraseInfo::initWithSerialization(const std::optional<platform::PlistDict>& dictionary) {
    if (!dictionary) return std::nullopt;
    KDPhraseInfo info;
    if (auto it = dictionary->find(kPhraseInfoKey_String); it != dictionary->end())
        if (const std::string* s = it->second.As<std::string>()) info.phraseString = *s;
    if (auto it = dictionary->find(kPhraseInfoKey_Rect); it != dictionary->end())
        if (const std::string* s = it->second.As<std::string>()) info.phraseRect = RectFromString(*s);
    return info;
}

platform::PlistDict KDPhraseInfo::serialize() const {
    platform::PlistDict out;
    // An absent phrase leaves its key out, so it loads as absent again, while an empty phrase is
    // stored and stays distinct.
    if (phraseString) out[kPhraseInfoKey_String] = *phraseString;
    out[kPhraseInfoKey_Rect] = StringFromRect(phraseRect);
    return out;
}

bool KDPhraseInfo::isEqualToKDPhraseInfo(const KDPhraseInfo* other) const {
    if (other == nullptr) return false;
    // Both texts must be present, so two phrases without text are never equal, even with the same
    // rectangle.
    return phraseRect == other->phraseRect && phraseString && other->phraseString &&
           *phraseString == *other->phraseString;
}

std::string KDPhraseInfo::description() const {
    return Format("x:%.1f y:%.1f w:%.1f h:%.1f (Phrase:", phraseRect.x, phraseRect.y, phraseRect.width,
                  phraseRect.height) +
           phraseString.value_or("(null)") + ")";
}

}  // namespace lexiscope::ocr
