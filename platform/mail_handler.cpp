// The mail handler over gio's default "mailto:" application.
#include "platform/mail_handler.h"

#include <mutex>

#include "platform/gio_library.h"
#include "platform/log.h"

namespace lexiscope::platform {
namespace {

// Percent-encodes every byte but the unreserved characters of RFC 3986.
std::string Escape(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps c >> 4 within 0-15 for bytes from 0x80 up. The two bytes C3 A9 of
    // "é" become "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Existing CR LF pairs pass unchanged and a lone CR is copied as it is: "a\nb\r\nc" becomes
// "a\r\nb\r\nc".
std::string WithCrLf(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

std::string MailtoUri(const MailMessage& message) {
    std::string uri = "mailto:";
    for (size_t i = 0; i < message.recipients.size(); ++i) {
        // This comma stays bare because it separates addresses; one inside an address has been
        // escaped to %2C.
        if (i) uri += ',';
        uri += Escape(message.recipients[i]);
    }
    char separator = '?';
    // Appends one field, with '?' before the first and '&' before later ones. The value must
    // arrive already escaped.
    auto add = [&](const char* name, const std::string& value) {
        uri += separator;
        uri += name;
        uri += '=';
        uri += value;
        separator = '&';
    };
    if (!message.subject.empty()) add("subject", Escape(message.subject));
    add("body", Escape(WithCrLf(message.body)));
    for (const std::string& path : message.attachments) {
        gchar* fileUri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (!fileUri) continue;  // not an absolute path
        // g_filename_to_uri has percent-encoded the path once, and the URI is escaped again as a
        // field value: a space becomes %20, then %2520. The mail program's single decoding gives
        // back a valid file URI.
        add("attach", Escape(fileUri));
        g_free(fileUri);
    }
    return uri;
}

// The lookup hands over a reference to the application, which is released here; only its existence
// matters.
bool GioMailHandler::CanCompose() const {
    const GioLibrary* gio = Gio();
    GAppInfo* app = gio ? gio->AppInfoGetDefaultForUriScheme("mailto") : nullptr;
    if (!app) return false;
    gio->ObjectUnref(app);
    return true;
}

// True means the launch succeeded, not that a message was sent.
bool GioMailHandler::Compose(const MailMessage& message) {
    const std::string uri = MailtoUri(message);
    GError* error = nullptr;
    const GioLibrary* gio = Gio();
    const gboolean ok = gio ? gio->AppInfoLaunchDefaultForUri(uri.c_str(), nullptr, &error) : FALSE;
    if (!ok) {
        // error is still null when gio could not be loaded, hence the fallback text.
        LogWarning(std::string("cannot open the mail program: ") + (error ? error->message : "unknown error"));
        if (error) g_error_free(error);
        return false;
    }
    return true;
}

namespace {
std::mutex gHandlerMutex;
// Tells "nothing chosen yet" from a null handler set on purpose, which must not be replaced by the
// default.
bool gHandlerSet = false;
std::shared_ptr<MailHandler> gHandler;
}  // namespace

// The gio handler is created on first request. The caller shares ownership, so a handler in use
// survives being replaced.
std::shared_ptr<MailHandler> DefaultMailHandler() {
    std::lock_guard lock(gHandlerMutex);
    if (!gHandlerSet) {
        gHandler = std::make_shared<GioMailHandler>();
        gHandlerSet = true;
    }
    return gHandler;
}

std::shared_ptr<MailHandler> SetDefaultMailHandler(std::shared_ptr<MailHandler> handler) {
    std::lock_guard lock(gHandlerMutex);
    // Null if no handler was set or requested before, since the default doesn't exist until then.
    auto previous = gHandlerSet ? std::move(gHandler) : nullptr;
    gHandler = std::move(handler);
    gHandlerSet = true;
    return previous;
}

}  // namespace lexiscope::platform
