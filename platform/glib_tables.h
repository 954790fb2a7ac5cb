// GLib's two exported character tables, as the command defines them when it
// loads GLib on first use (glib_on_demand.cpp): the ASCII traits behind
// g_ascii_isalpha() and the others, and the UTF-8 sequence lengths behind
// g_utf8_next_char(). Built from the trait bits GLib's header declares.
#pragma once

#include <glib.h>

#include <array>

namespace lexiscope::platform {

constexpr guint16 GlibAsciiTraitsOf(int c) {
    if (c >= 0x80) return 0;
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool alpha = upper || lower;
    const bool graph = c > ' ' && c < 0x7F;
    const bool xdigit = digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    // Space, tab, newline, form feed and carriage return; not the vertical tab.
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    int traits = 0;
    if (alpha || digit) traits |= G_ASCII_ALNUM;
    if (alpha) traits |= G_ASCII_ALPHA;
    if (c < ' ' || c == 0x7F) traits |= G_ASCII_CNTRL;
    if (digit) traits |= G_ASCII_DIGIT;
    if (graph) traits |= G_ASCII_GRAPH;
    if (lower) traits |= G_ASCII_LOWER;
    if (graph || c == ' ') traits |= G_ASCII_PRINT;
    if (graph && !alpha && !digit) traits |= G_ASCII_PUNCT;
    if (space) traits |= G_ASCII_SPACE;
    if (upper) traits |= G_ASCII_UPPER;
    if (xdigit) traits |= G_ASCII_XDIGIT;
    return static_cast<guint16>(traits);
}

// Bytes of the UTF-8 sequence a byte starts (1 for bytes no sequence starts with).
constexpr gchar GlibUtf8SkipOf(int c) {
    if (c < 0xC0) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF8) return 4;
    if (c < 0xFC) return 5;
    if (c < 0xFE) return 6;
    return 1;
}

template <typename T, T (*Of)(int)>
constexpr std::array<T, 256> ByteTable() {
    std::array<T, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = Of(c);
    return table;
}

inline constexpr std::array<guint16, 256> kGlibAsciiTraits = ByteTable<guint16, GlibAsciiTraitsOf>();
inline constexpr std::array<gchar, 256> kGlibUtf8Skip = ByteTable<gchar, GlibUtf8SkipOf>();

}  // namespace lexiscope::platform
