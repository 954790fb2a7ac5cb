// Host settings, escaping and answer values of the web engines.
#include "app/dictionary/online_engine_tools.h"

#include <glib.h>

#include <memory>

#include "app/dictionary/base_dictionary_translation_engine.h"
#include "app/foundation/kd_settings_controller.h"
#include "app/foundation/kd_string.h"

namespace lexiscope::dictionary {
namespace {

// Turns host settings into names an engine can use, and carries text into queries and out of
// answers. A stored host is used only if IsValidServiceHost accepts it, and ReachabilityHostOf
// repeats that check before it cuts off the port. In the other direction an answer value passes
// through AnswerText, which replaces entities first and percent escapes second, and AnswerHTML
// escapes the outcome for a page. Nothing here keeps state between calls.
constexpr size_t kMaxHostBytes = 260;

bool IsHostCharacter(char c) { return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_'; }

bool IsPort(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (!g_ascii_isdigit(c)) return false;
    return true;
}

}  // namespace

bool IsValidServiceHost(std::string_view host) {
    if (host.empty() || host.size() > kMaxHostBytes) return false;
    std::string_view name = host, port;
    // For "[::1]:8080" the bracket closes at index 4, so "::1" is checked and ":8080" is left as
    // the rest; "[]" closes at 1 and is refused.
    if (host.front() == '[') {  // [IPv6]:port
        const size_t close = host.find(']');
        if (close == std::string_view::npos || close < 2) return false;
        for (char c : host.substr(1, close - 1))
            if (!g_ascii_isxdigit(c) && c != ':' && c != '.') return false;
        const std::string_view rest = host.substr(close + 1);
        return rest.empty() || (rest.front() == ':' && IsPort(rest.substr(1)));
    }
    // The first colon splits name from port, so "host:" fails on its empty port and an unbracketed
    // "::1" fails because ":1" is not all digits.
    const size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        if (!IsPort(port)) return false;
    }
    if (name.empty()) return false;
    for (char c : name)
        if (!IsHostCharacter(c)) return false;
    return true;
}

std::string ServiceHost(const char* settingKey, const char* defaultHost) {
    const std::optional<std::string> stored = foundation::KDSettingsController::sharedInstance().stringValueWithKey(settingKey);
    if (stored && IsValidServiceHost(*stored)) return *stored;
    return defaultHost;
}

std::string ReachabilityHostOf(const std::string& host) {
    if (!IsValidServiceHost(host)) return std::string();
    if (host.front() == '[') return host.substr(1, host.find(']') - 1);
    return host.substr(0, host.find(':'));
}

std::string EscapeQueryComponent(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // The cast keeps bytes from 0x80 up non-negative, so that the shift gives an index from 0
        // to 15: byte 0xC3 becomes "%C3".
        const unsigned char c = static_cast<unsigned char>(ch);
        if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string UnescapePercent(const std::string& text) {
    if (text.find('%') == std::string::npos || text.find('\0') != std::string::npos) return text;
    std::unique_ptr<char, decltype(&g_free)> out(g_uri_unescape_string(text.c_str(), nullptr), &g_free);
    // A malformed escape gives null, so "100%" comes back unchanged.
    if (!out) return text;
    const std::string result(out.get());
    // A decoded NUL ends the C string early; keep the text then, as for bytes that are not UTF-8.
    if (!g_utf8_validate(result.data(), gssize(result.size()), nullptr) || text.find("%00") != std::string::npos)
        return text;
    return result;
}

std::string AnswerText(std::string_view value) {
    return UnescapePercent(foundation::KDString::stringReplacingHtmlSpecialCharacters(value));
}

// Escaping comes last, so that markup which appears only after decoding, such as "%3Cb%3E", is
// shown as text.
std::string AnswerHTML(std::string_view value) { return EscapeHTML(AnswerText(value)); }

std::string UnreachableDetail(const std::string& host) { return "cannot reach " + ReachabilityHostOf(host); }

}  // namespace lexiscope::dictionary
