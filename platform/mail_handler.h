// The user's mail program: hands it a new message (subject, body, recipients,
// attachments) to show in a compose window. Nothing is sent from here.
//
//   MailMessage          what the compose window is opened with
//   MailHandler          interface: CanCompose, Compose
//   GioMailHandler       the desktop's default handler of "mailto:" URIs (GLib/gio)
//   FakeMailHandler      records the messages, for tests
//   MailtoUri            the "mailto:" URI of a message
//   DefaultMailHandler   the process's handler (GioMailHandler unless replaced)
//
// Notes:
//  1. Every part of the URI is percent-encoded (RFC 6068): nothing in a
//     subject, body or address can add a header or end the URI early. The
//     URI goes to gio's launcher, which starts the handler without a shell.
//  2. Attachments travel as "attach=" file URIs, which the common desktop mail
//     programs accept; a program that does not simply ignores them.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lexiscope::platform {

struct MailMessage {
    std::string subject;                  // empty: none
    std::string body;                     // plain text
    std::vector<std::string> recipients;  // addresses
    std::vector<std::string> attachments; // absolute file paths
};

class MailHandler {
public:
    virtual ~MailHandler() = default;
    // Whether a mail program is there to compose with.
    virtual bool CanCompose() const = 0;
    // Opens a compose window with the message; false when none could be opened.
    virtual bool Compose(const MailMessage& message) = 0;
};

class GioMailHandler : public MailHandler {
public:
    bool CanCompose() const override;
    bool Compose(const MailMessage& message) override;
};

class FakeMailHandler : public MailHandler {
public:
    bool CanCompose() const override { return available; }
    bool Compose(const MailMessage& message) override {
        if (!available) return false;
        composed.push_back(message);
        return true;
    }
    bool available = true;
    std::vector<MailMessage> composed;
};

// "mailto:<recipients, comma-separated>?subject=...&body=...&attach=..."; the
// subject is left out when empty, line feeds of the body become CR LF.
std::string MailtoUri(const MailMessage& message);

std::shared_ptr<MailHandler> DefaultMailHandler();
// Replaces the process's handler (null: no mail program); answers the previous one.
std::shared_ptr<MailHandler> SetDefaultMailHandler(std::shared_ptr<MailHandler> handler);

}  // namespace lexiscope::platform
