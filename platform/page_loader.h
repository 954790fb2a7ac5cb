// Loading a web page whose rendered document the application reads (the
// dictionary card of the Google engine): the loader answers the document's
// HTML once the page has loaded.
//
//   PageLoader       the interface: Load, LoadUnlessCancelled
//   HttpPageLoader   fetches the page over HTTP; the document is the page as served
//   WebKitPageLoader renders the page off screen (platform/gui/gtk/page_loader_webkit.h)
//   FakePageLoader   pages by address, a record of the addresses asked, and a hook run during a load
//   DefaultPageLoader, SetDefaultPageLoader   the process's loader
//
// Notes:
//  1. The HTTP loader runs no scripts and loads nothing the page refers to:
//     a page that builds its content with scripts shows only what it serves.
//     The WebKitGTK loader runs them; it needs a display, so the HTTP loader
//     stays the process's loader unless the application installs another.
//  2. The page is capped at kMaxHtmlBytes; a failing status, a time-out or a
//     larger page is a failure with the request service's error number.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lexiscope::platform {

struct PageLoadResult {
    bool ok = false;
    std::string html;        // the document, when ok
    int64_t errorCode = 0;   // URL-loading error number of a failure
    std::string message;     // a short reason of a failure
};

class PageLoader {
public:
    virtual ~PageLoader() = default;
    // Loads `url` and waits for the document, at most `timeoutSeconds`.
    virtual PageLoadResult Load(const std::string& url, double timeoutSeconds) = 0;
    // The same; `isCancelled` (asked from the waiting thread; may be empty)
    // ends the load early with a cancelled failure. A loader that cannot stop
    // a load under way answers when it ends.
    virtual PageLoadResult LoadUnlessCancelled(const std::string& url, double timeoutSeconds,
                                               const std::function<bool()>& isCancelled) {
        (void)isCancelled;
        return Load(url, timeoutSeconds);
    }
};

// The error number of a load given up because its caller cancelled it.
inline constexpr int64_t kPageLoadCancelledErrorCode = -999;

class HttpPageLoader : public PageLoader {
public:
    PageLoadResult Load(const std::string& url, double timeoutSeconds) override;
};

// Pages by exact address; an address without a page fails with -1004 (cannot connect).
class FakePageLoader : public PageLoader {
public:
    void SetPage(const std::string& url, PageLoadResult result);
    // Runs `hook` inside every Load, before it answers (a test starts a second lookup there).
    void SetDuringLoad(std::function<void(const std::string& url)> hook);
    std::vector<std::string> Requests() const;
    PageLoadResult Load(const std::string& url, double timeoutSeconds) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, PageLoadResult> pages_;
    std::vector<std::string> requests_;
    std::function<void(const std::string&)> duringLoad_;
};

PageLoader& DefaultPageLoader();
// Replaces the process's loader (null restores the HTTP loader); answers the previous one.
PageLoader* SetDefaultPageLoader(PageLoader* loader);

}  // namespace lexiscope::platform
