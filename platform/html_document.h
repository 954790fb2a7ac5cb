// HTML from web pages made safe for the application's result pages: a page
// parsed with libxml2's HTML parser, its elements found by class name, and
// markup rewritten from a short list of harmless elements and attributes.
//
//   HtmlDocument                           a parsed page (owns the libxml2 tree)
//   HtmlDocument::TextOfFirstElementWithClass       the text content of the first element of a class
//   HtmlDocument::SafeInnerHtmlOfFirstElementWithClass   its children as safe markup
//   SanitizeHtmlFragment                   a fragment rewritten as safe markup
//
// Notes:
//  1. Safe markup keeps text (escaped), the formatting and structure
//     elements of kSafeElements with the attributes of kSafeAttributes, links
//     only to http and https addresses, and comments made only of letters,
//     digits, spaces, "/", "_" and "-" (page section markers). Scripts,
//     styles, frames, objects, forms, images and media are dropped with their
//     content; any other element is dropped but its content kept.
//  2. The parser never reaches the network (HTML_PARSE_NONET); input is
//     capped at kMaxHtmlBytes, and elements nested deeper than
//     kMaxHtmlDepth are left out of the output.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _xmlDoc xmlDoc;

namespace lexiscope::platform {

inline constexpr size_t kMaxHtmlBytes = size_t(4) << 20;
inline constexpr int kMaxHtmlDepth = 128;

class HtmlDocument {
public:
    // The parsed page; null for an empty or too long text or when libxml2 gives no tree.
    static std::unique_ptr<HtmlDocument> Parse(std::string_view html);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // The first element in document order whose class attribute holds
    // `className` as one of its words; none when there is none.
    std::optional<std::string> TextOfFirstElementWithClass(std::string_view className) const;
    std::optional<std::string> SafeInnerHtmlOfFirstElementWithClass(std::string_view className) const;

private:
    explicit HtmlDocument(xmlDoc* doc) : doc_(doc) {}
    xmlDoc* doc_;
};

// `html` as safe markup (note 1); the empty text for an empty or too long fragment.
std::string SanitizeHtmlFragment(std::string_view html);

}  // namespace lexiscope::platform
