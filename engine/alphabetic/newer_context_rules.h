// Context rules of the newer instances (Central European, Cyrillic, Turkish,
// Greek, Western European): their per-class tables and the look-alike rule
// sets that the context pass calls for every glyph without a punctuation
// rule (classes -> words). The traits themselves are declared in
// context_pass.h.
//
//   CentralEuropeanGlyphRules,
//   CyrillicGlyphRules,
//   TurkishGlyphRules          the shared look-alike rules with the instance's traits
//   GreekGlyphRules            | 1 I J l, 0 O, the single-class rules, re-cuts and joins
//   WesternEuropeanGlyphRules  | 1 I J l, 0 O o (o-umlaut recovery), the single-class rules
//   TopBarSaysSeven, TopBarSaysOne   tell a 7 (wide top bar) from a 1 (small flag)
//   FiveLooksLikeThree         the open left top of a 3 read as 5
#pragma once

#include <cstdint>

#include "engine/alphabetic/context_pass.h"

namespace lexiscope::alphabetic {

// The Central European, Cyrillic and Turkish rule sets (one design, each
// with its instance's classes and own rules); always true.
bool CentralEuropeanGlyphRules(const ContextRuleCall& call);
bool CyrillicGlyphRules(const ContextRuleCall& call);
bool TurkishGlyphRules(const ContextRuleCall& call);

// The Greek rule set; always true.
bool GreekGlyphRules(const ContextRuleCall& call);

// The Western European rule set; false only when the o-umlaut recovery
// could not recognise its cut (the line then fails).
bool WesternEuropeanGlyphRules(const ContextRuleCall& call);

// Top-bar measurement of a glyph bitmap (width x height, rows bottom-up) on
// an italic or roman line: true when a 1 should be read as 7
// (TopBarSaysSeven) or a 7 as 1 (TopBarSaysOne); false also when the
// measure cannot be made.
bool TopBarSaysSeven(const uint8_t* bitmap, int width, int height, bool italic);
bool TopBarSaysOne(const uint8_t* bitmap, int width, int height, bool italic);

// True when a glyph read 5 has the wide empty left of a 3 in its top third
// and no step in its right edge near the top.
bool FiveLooksLikeThree(const uint8_t* bitmap, int width, int height);

}  // namespace lexiscope::alphabetic
