// Helpers the web engines share beyond their base class: the services' host
// names as settings, query escaping, percent unescaping, the cap on answers
// and the treatment of values taken from answers.
//
//   ServiceHost           a host setting, or its default
//   ReachabilityHostOf    the host name of a "host[:port]" setting, for the reachability test
//   IsValidServiceHost    whether a setting is a plain host with an optional port
//   EscapeQueryComponent  text escaped as one URL query component
//   UnescapePercent       percent escapes undone as UTF-8, or the text unchanged
//   AnswerText            a value of an answer made plain text (entities replaced, escapes undone)
//   AnswerHTML            the same, HTML-escaped for a result page
//   UnreachableDetail     the detail text of the error of an unreachable host
//
// Notes:
//  1. Hosts are settings so that a test can point an engine at a server on
//     127.0.0.1; a stored value that is not a host name or address with an
//     optional port (no scheme, path, user or white space) is ignored.
//  2. Every character outside the unreserved set of RFC 3986 (letters,
//     digits, "-", ".", "_", "~") is escaped, "&", "=", "#" and "+" included,
//     so no text can add a parameter or end the query.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lexiscope::dictionary {

// A search range covering a whole text (the tools clip it to the text).
inline constexpr size_t kWholeText = size_t(-1);

// Largest answer an engine reads; a longer one gives no result.
inline constexpr size_t kMaxOnlineAnswerBytes = size_t(2) << 20;

std::string ServiceHost(const char* settingKey, const char* defaultHost);
bool IsValidServiceHost(std::string_view host);
std::string ReachabilityHostOf(const std::string& host);
std::string EscapeQueryComponent(std::string_view text);
std::string UnescapePercent(const std::string& text);
std::string AnswerText(std::string_view value);
// The detail of the network error of an unreachable host: "cannot reach <host>".
std::string UnreachableDetail(const std::string& host);
std::string AnswerHTML(std::string_view value);

}  // namespace lexiscope::dictionary
