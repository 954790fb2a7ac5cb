// The titles of a push button as attributed text, kept apart from any widget
// toolkit so the button views can share one model: the title, and the
// alternate title shown while the button is on. Each carries its attributes
// over its whole length (font, foreground colour, paragraph style); a view
// draws what it holds.
//
//   KDTextAlignment, KDParagraphStyle   paragraph alignment (the default style aligns naturally)
//   KDAttributedTitle                   a text with whole-length attributes
//   KDButtonTitles                      setTitleColor, setTitleAlignment
//
// Only what the button views use is modelled: no ranges of differing
// attributes, no other paragraph settings.
#pragma once

#include <optional>
#include <string>

#include "app/foundation/kd_small_additions.h"

namespace lexiscope::foundation {

enum class KDTextAlignment { kLeft, kRight, kCenter, kJustified, kNatural };

struct KDParagraphStyle {
    KDTextAlignment alignment = KDTextAlignment::kNatural;
    static KDParagraphStyle defaultParagraphStyle() { return KDParagraphStyle{}; }
    bool operator==(const KDParagraphStyle&) const = default;
};

// A text whose attributes cover all of it. An empty text holds no attributes:
// there is no character to carry them.
struct KDAttributedTitle {
    std::string string;
    std::optional<KDFont> font;
    std::optional<KDColor> foregroundColor;
    std::optional<KDParagraphStyle> paragraphStyle;
};

struct KDButtonTitles {
    KDAttributedTitle title;
    KDAttributedTitle alternateTitle;

    // Rebuilds both titles with the first colour as the title's foreground
    // colour and the second as the alternate title's; other attributes stay.
    void setTitleColor(const KDColor& titleColor, const KDColor& alternateTitleColor);
    // Rebuilds both titles with a copy of the default paragraph style set to
    // `alignment`; other attributes stay.
    void setTitleAlignment(KDTextAlignment alignment);
};

}  // namespace lexiscope::foundation
