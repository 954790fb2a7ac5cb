// The page loader that renders the page in an off-screen WebKitGTK web view,
// running the page's scripts, and answers the rendered document's HTML once
// the main frame has finished loading.
//
//   WebKitPageLoader        the loader; Load and LoadUnlessCancelled from any thread
//   MakeWebKitPageLoader    a loader bound to the calling (GTK) thread; null without a display
//
// Notes:
//  1. The web view lives on the GTK thread: the thread that made the loader,
//     in the main context that was its thread default then. A load asked on
//     that thread runs that context until it ends; from another thread it is
//     posted there and the asking thread waits. When the GTK thread does not
//     run its context, the wait ends at the time-out plus a short grace.
//  2. Each load gets a fresh web view in an off-screen window over an
//     ephemeral web context (no cookies, cache or storage kept), with scripts
//     on (the dictionary page builds its content with them), no file access
//     from pages, no images, no local storage. Only http and https navigations
//     are followed; new windows and downloads are refused.
//  3. The result is the document element's outer HTML, capped at
//     kMaxHtmlBytes. Errors use the URL-loading numbers of the HTTP loader: a
//     failing status -1011, a time-out -1001, too large -1103, no answer or a
//     failed connection -1004, an address that is not http/https -1000, a
//     refused navigation or a web process that ended -1, a cancel -999.
//  4. A time-out or a cancel stops the load and releases the view at once;
//     nothing of a finished load calls back into it afterwards.
//  5. The process's page loader stays the HTTP loader (platform/page_loader.h)
//     unless a program with a display makes this one on its GTK thread and
//     installs it with SetDefaultPageLoader; without a display
//     MakeWebKitPageLoader answers null and nothing changes.
#pragma once

#include <memory>
#include <thread>

#include "platform/page_loader.h"

typedef struct _GMainContext GMainContext;

namespace lexiscope::platform::gui {

// How long a waiting thread allows the GTK thread beyond the time-out.
inline constexpr double kWebKitLoaderGraceSeconds = 2.0;

class WebKitPageLoader : public PageLoader {
public:
    ~WebKitPageLoader() override;
    WebKitPageLoader(const WebKitPageLoader&) = delete;
    WebKitPageLoader& operator=(const WebKitPageLoader&) = delete;

    PageLoadResult Load(const std::string& url, double timeoutSeconds) override;
    PageLoadResult LoadUnlessCancelled(const std::string& url, double timeoutSeconds,
                                       const std::function<bool()>& isCancelled) override;

    struct Job;  // one load, shared by the asking thread and the GTK thread

private:
    friend std::unique_ptr<WebKitPageLoader> MakeWebKitPageLoader();
    explicit WebKitPageLoader(GMainContext* context);

    GMainContext* context_;  // the GTK thread's context (owned reference)
    std::thread::id gtkThread_;
};

// Initialises GTK on the calling thread when it was not yet and answers a
// loader bound to it; null when GTK cannot start (no display).
std::unique_ptr<WebKitPageLoader> MakeWebKitPageLoader();

}  // namespace lexiscope::platform::gui
