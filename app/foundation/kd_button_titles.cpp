// Button titles: attributes set over the whole length of both titles.
#include "app/foundation/kd_button_titles.h"

namespace lexiscope::foundation {
namespace {

// The title rebuilt with one attribute over its whole length (none when it is empty).
template <typename Value>
KDAttributedTitle WithWholeLength(KDAttributedTitle title, std::optional<Value> KDAttributedTitle::*attribute,
                                  const Value& value) {
    if (!title.string.empty()) title.*attribute = value;
    return title;
}

}  // namespace

void KDButtonTitles::setTitleColor(const KDColor& titleColor, const KDColor& alternateTitleColor) {
    title = WithWholeLength(title, &KDAttributedTitle::foregroundColor, titleColor);
    alternateTitle = WithWholeLength(alternateTitle, &KDAttributedTitle::foregroundColor, alternateTitleColor);
}

void KDButtonTitles::setTitleAlignment(KDTextAlignment alignment) {
    KDParagraphStyle style = KDParagraphStyle::defaultParagraphStyle();
    style.alignment = alignment;
    title = WithWholeLength(title, &KDAttributedTitle::paragraphStyle, style);
    alternateTitle = WithWholeLength(alternateTitle, &KDAttributedTitle::paragraphStyle, style);
}

}  // namespace lexiscope::foundation
