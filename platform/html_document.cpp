// libxml2's HTML parser, class lookup and the safe-markup writer.
#include "platform/html_document.h"

#include <algorithm>
#include <cstring>

#include "platform/xml_library.h"

namespace lexiscope::platform {
namespace {

// Elements written with their tags (void elements have no closing tag).
const char* const kSafeElements[] = {
    "a",    "abbr",   "b",     "bdi",  "bdo",  "big",  "blockquote", "br",   "caption", "center", "cite",
    "code", "dd",     "del",   "dfn",  "div",  "dl",   "dt",         "em",   "font",    "h1",     "h2",
    "h3",   "h4",     "h5",    "h6",   "hr",   "i",    "ins",        "kbd",  "li",      "mark",   "ol",
    "p",    "pre",    "q",     "rp",   "rt",   "ruby", "s",          "samp", "small",   "span",   "strike",
    "strong", "sub",  "sup",   "table", "tbody", "td", "tfoot",      "th",   "thead",   "tr",     "tt",
    "u",    "ul",     "var",   "wbr",
};
// Names here must also stand in kSafeElements, because WriteNode consults this list only after
// that one has let the element through.
const char* const kVoidElements[] = {"br", "hr", "wbr"};
// Elements dropped together with everything inside them.
const char* const kDroppedElements[] = {
    "script", "style",  "iframe", "frame",    "frameset", "object", "embed",  "applet", "noscript",
    "template", "title", "head",  "link",     "meta",     "base",   "form",   "input",  "button",
    "select", "textarea", "svg",  "math",     "img",      "picture", "audio", "video",  "source",
    "track",  "canvas", "map",    "area",     "param",    "dialog", "portal",
};
// href is missing on purpose: whether it is kept depends on its element and its value, which
// WriteNode checks separately.
const char* const kSafeAttributes[] = {"class", "dir", "lang", "title", "colspan", "rowspan", "align"};

// Taking the array by reference lets the compiler deduce N, so a list can grow without a separate
// count. The match is exact and case-sensitive.
template <size_t N>
bool In(const char* const (&list)[N], const char* name) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* s) { return std::strcmp(s, name) == 0; });
}

const char* Name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Both quote characters are escaped too, so the same output fits element text and the
// double-quoted attributes WriteNode writes. Other bytes pass unchanged, which keeps multi-byte
// UTF-8 sequences whole.
void AppendEscaped(std::string& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += *p;
        }
    }
}

std::string AttributeValue(const xmlNode* node, const xmlAttr* attr) {
    // A node exists only once a document was parsed, so the library is loaded.
    const XmlLibrary* xml = Xml();
    // The final 1 makes libxml2 replace entity references with their characters, so the result is
    // decoded text and must be escaped again before it is written. The returned string is a
    // separate allocation, freed below.
    xmlChar* value = xml->NodeListGetString(node->doc, attr->children, 1);
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xml->Free(value);
    return out;
}

bool IsWebAddress(const std::string& value) {
    std::string lower;
    for (char c : value) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;  // browsers ignore these in schemes
        lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// The character set has no angle brackets, so the text cannot open a tag or close the comment it
// is copied into unescaped.
bool IsMarkerComment(const char* text) {
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '/' ||
              c == '_' || c == '-'))
            return false;
    }
    const size_t n = std::strlen(text);
    // Hyphens are allowed singly and inside the text only, since they are part of the comment
    // delimiters. "/part-1" passes, "a--b" and "-x" do not, and an empty comment is kept.
    return n == 0 || (text[0] != '-' && text[n - 1] != '-' && !std::strstr(text, "--"));
}

void WriteChildren(std::string& out, const xmlNode* parent, int depth);

// Appends one node to the output and recurses through WriteChildren for its content. Node kinds
// other than text, CDATA, comments and elements, such as processing instructions, write nothing.
void WriteNode(std::string& out, const xmlNode* node, int depth) {
    switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (node->content) AppendEscaped(out, reinterpret_cast<const char*>(node->content));
            return;
        case XML_COMMENT_NODE: {
            const char* text = node->content ? reinterpret_cast<const char*>(node->content) : "";
            if (IsMarkerComment(text)) out += std::string("<!--") + text + "-->";
            return;
        }
        case XML_ELEMENT_NODE: break;
        default: return;
    }
    // The caller's top level is depth 0, so elements at depth 128 are still written and those at
    // 129 are not. Text was handled above, so text directly inside a depth 128 element still
    // appears.
    if (depth > kMaxHtmlDepth || !node->name) return;
    const char* name = Name(node);
    if (In(kDroppedElements, name)) return;
    if (!In(kSafeElements, name)) {
        // The tag disappears but its children take its place. Depth still grows, so a long chain
        // of unlisted elements cannot make the recursion unbounded.
        WriteChildren(out, node, depth + 1);
        return;
    }
    out += '<';
    out += name;
    for (const xmlAttr* attr = node->properties; attr; attr = attr->next) {
        const char* attrName = reinterpret_cast<const char*>(attr->name);
        const std::string value = AttributeValue(node, attr);
        // A link whose address is refused keeps its tag and text and loses only the href.
        const bool keep = In(kSafeAttributes, attrName) ||
                          (std::strcmp(name, "a") == 0 && std::strcmp(attrName, "href") == 0 && IsWebAddress(value));
        if (!keep) continue;
        out += ' ';
        out += attrName;
        out += "=\"";
        AppendEscaped(out, value.c_str());
        out += '"';
    }
    out += '>';
    if (In(kVoidElements, name)) return;
    WriteChildren(out, node, depth + 1);
    out += "</";
    out += name;
    out += '>';
}

// Siblings share one depth and are handled by the loop, so only nesting uses up stack, not the
// length of the list.
void WriteChildren(std::string& out, const xmlNode* parent, int depth) {
    for (const xmlNode* child = parent->children; child; child = child->next) WriteNode(out, child, depth);
}

// Compares whole words, case-sensitively: the class value "big result" matches "result" but not
// "res".
bool HasClass(const xmlNode* node, std::string_view className) {
    const XmlLibrary* xml = Xml();
    xmlChar* value = xml->GetProp(node, reinterpret_cast<const xmlChar*>("class"));
    if (!value) return false;
    std::string_view classes(reinterpret_cast<const char*>(value));
    bool found = false;
    while (!classes.empty() && !found) {
        const size_t start = classes.find_first_not_of(" \t\n\r\f");
        if (start == std::string_view::npos) break;
        classes.remove_prefix(start);
        // The last word has no whitespace after it, so the search gives npos; taking the minimum
        // with the size keeps the prefix removal below within the view.
        const size_t end = std::min(classes.find_first_of(" \t\n\r\f"), classes.size());
        found = classes.substr(0, end) == className;
        classes.remove_prefix(end);
    }
    // The view walks inside this buffer, so it can be freed only after the loop.
    xml->Free(value);
    return found;
}

// Depth-first search without recursion, so a deeply nested page cannot exhaust the stack.
const xmlNode* FirstWithClass(const xmlNode* root, std::string_view className) {
    // Each round tests the node, then goes to its first child, else to its next sibling, else
    // climbs until an ancestor has one. That visits nodes in document order.
    const xmlNode* node = root;
    while (node) {
        if (node->type == XML_ELEMENT_NODE && HasClass(node, className)) return node;
        if (node->children && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        while (node && !node->next && node != root) node = node->parent;
        // Climbing back to the root means its whole subtree has been searched; the root's own
        // siblings are not part of the search.
        if (!node || node == root) return nullptr;
        node = node->next;
    }
    return nullptr;
}

// The caller owns the returned tree and must release it with FreeDoc. The size cap of 4,194,304
// bytes also keeps the conversion to int below in range.
xmlDoc* ParseDoc(std::string_view html) {
    if (html.empty() || html.size() > kMaxHtmlBytes) return nullptr;
    const XmlLibrary* xml = Xml();
    if (!xml) return nullptr;
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;
    // Naming the encoding here makes libxml2 read the bytes as UTF-8 whatever charset the page
    // itself declares.
    return xml->HtmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8", options);
}

// Looks along one sibling list only and does not descend, so the caller passes the first child of
// the parent it wants searched.
const xmlNode* FindElement(const xmlNode* node, const char* name) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && std::strcmp(Name(node), name) == 0) return node;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<HtmlDocument> HtmlDocument::Parse(std::string_view html) {
    xmlDoc* doc = ParseDoc(html);
    if (!doc) return nullptr;
    // The constructor is private, so std::make_unique could not call it. The new object takes over
    // the tree.
    return std::unique_ptr<HtmlDocument>(new HtmlDocument(doc));
}

// Parse makes an object only from a tree it got, so both the library and doc_ are present here.
HtmlDocument::~HtmlDocument() { Xml()->FreeDoc(doc_); }

std::optional<std::string> HtmlDocument::TextOfFirstElementWithClass(std::string_view className) const {
    const XmlLibrary* xml = Xml();
    const xmlNode* root = xml->DocGetRootElement(doc_);
    const xmlNode* node = root ? FirstWithClass(root, className) : nullptr;
    if (!node) return std::nullopt;
    // Joins the text of all descendants with entities decoded. The result is plain text, so it
    // needs escaping before it goes into markup. An element without text gives an empty string,
    // not nullopt.
    xmlChar* text = xml->NodeGetContent(node);
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xml->Free(text);
    return out;
}

std::optional<std::string> HtmlDocument::SafeInnerHtmlOfFirstElementWithClass(std::string_view className) const {
    const xmlNode* root = Xml()->DocGetRootElement(doc_);
    const xmlNode* node = root ? FirstWithClass(root, className) : nullptr;
    if (!node) return std::nullopt;
    std::string out;
    // Starts at the children, so the matched element's own tag is not part of the result.
    WriteChildren(out, node, 0);
    return out;
}

std::string SanitizeHtmlFragment(std::string_view html) {
    if (html.empty() || html.size() > kMaxHtmlBytes) return std::string();
    // The fragment goes into a body of its own, so libxml2 keeps leading comments and text inside it.
    const std::string page = "<html><head><meta charset=\"utf-8\"></head><body>" + std::string(html) + "</body></html>";
    xmlDoc* doc = ParseDoc(page);
    if (!doc) return std::string();
    std::string out;
    const XmlLibrary* xml = Xml();
    const xmlNode* root = xml->DocGetRootElement(doc);
    const xmlNode* body = root ? FindElement(root->children, "body") : nullptr;
    if (root) {
        // Content the parser placed outside the body (stray text before it, say) is kept in order.
        for (const xmlNode* child = root->children; child; child = child->next) {
            // The body's children are written at depth 0 without the body tag itself, which
            // belongs to the wrapper and not to the fragment.
            if (child == body)
                WriteChildren(out, body, 0);
            else if (!(child->type == XML_ELEMENT_NODE && std::strcmp(Name(child), "head") == 0))
                WriteNode(out, child, 0);
        }
    }
    // The output holds its own copy of everything written, so the tree can go now.
    xml->FreeDoc(doc);
    return out;
}

}  // namespace lexiscope::platform
