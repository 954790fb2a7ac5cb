// Writer and reader of the phrase result stream. The writer's room tests keep
// every write inside the caller's capacity; the reader checks every index
// against the capacity before it reads.
#include "engine/base/phrase_buffer.h"

namespace lexiscope::base {

PhraseBufferWriter::PhraseBufferWriter(uint16_t* units, int32_t capacity)
    : units_(units), capacity_(units && capacity > 0 ? capacity : 0) {
    if (capacity_ > 0) units_[0] = kPhraseBufferEnd;
}

bool PhraseBufferWriter::Append(const PhraseBox& box, const uint16_t* text, int32_t length) {
    if (capacity_ <= 0) return false;
    if (!text || length < 0) length = 0;
    int64_t pos = used_;
    const bool boxFits = pos + kPhraseRecordMinimumRoom <= capacity_;
    const bool textFits = boxFits && text && pos + kPhraseBoxUnits + length < capacity_ - 3;
    if (!boxFits) {
        // No room for a box: only the markers, when both fit.
        if (pos + 2 > capacity_) return false;
        units_[pos] = kPhraseRecordEnd;
        units_[pos + 1] = kPhraseBufferEnd;
        used_ = static_cast<int32_t>(pos + 1);
        return false;
    }
    units_[pos++] = box.left;
    units_[pos++] = box.top;
    units_[pos++] = box.right;
    units_[pos++] = box.bottom;
    if (textFits) {
        for (int32_t i = 0; i < length; ++i) units_[pos++] = text[i];
    }
    units_[pos++] = kPhraseTextEnd;
    units_[pos++] = kPhraseRecordEnd;
    units_[pos] = kPhraseBufferEnd;
    used_ = static_cast<int32_t>(pos);
    return textFits;
}

PhraseBufferReader::PhraseBufferReader(const uint16_t* units, int32_t capacity)
    : units_(units), capacity_(units && capacity > 0 ? capacity : 0) {}

bool PhraseBufferReader::Next(PhraseRecordView* record) {
    while (pos_ < capacity_ && units_[pos_] == kPhraseRecordEnd) ++pos_;
    if (pos_ >= capacity_ || units_[pos_] == kPhraseBufferEnd) return false;
    if (int64_t(pos_) + kPhraseBoxUnits > capacity_) {
        pos_ = capacity_;
        return false;
    }
    PhraseBox box{units_[pos_], units_[pos_ + 1], units_[pos_ + 2], units_[pos_ + 3]};
    const int32_t textStart = pos_ + kPhraseBoxUnits;
    for (int32_t i = textStart; i + 1 < capacity_; ++i) {
        if (units_[i] == kPhraseTextEnd && units_[i + 1] == kPhraseRecordEnd) {
            if (record) *record = PhraseRecordView{box, units_ + textStart, i - textStart};
            pos_ = i + 2;
            return true;
        }
    }
    pos_ = capacity_;  // the record runs past the capacity: stop here
    return false;
}

}  // namespace lexiscope::base
