// The WebKitGTK page loader: one off-screen web view per load on the GTK
// thread, read with a script once the main frame has finished loading.
//
//   Job       the load as the asking thread sees it: the answer and a cancel flag
//   Session   the web view side of one load on the GTK thread; Start, End, the signal handlers
#include "platform/gui/gtk/page_loader_webkit.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/html_document.h"
#include "platform/http_request.h"

namespace lexiscope::platform::gui {

// Shared through a shared_ptr by the asking thread and the session, so either side may finish
// first. The address and time-out are written before the job is handed over; done and result are
// guarded by the mutex; cancelled is atomic because the GTK side reads it without the lock.
struct WebKitPageLoader::Job {
    std::string url;
    double timeoutSeconds = 0;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    PageLoadResult result;

    // The first answer wins and later ones are dropped. Notifying under the lock means a waiter
    // cannot miss the change between testing done and going to sleep.
    void Finish(PageLoadResult answer) {
        std::lock_guard<std::mutex> lock(mutex);
        if (done) return;
        done = true;
        result = std::move(answer);
        changed.notify_all();
    }
    bool Done() {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
};

namespace {

using Job = WebKitPageLoader::Job;

// How often the GTK side looks at the cancel flag.
constexpr guint kCancelPollMilliseconds = 10;
// Non-blocking turns of the context after a load on the GTK thread, to release its view.
constexpr int kMaxDrainTurns = 100;

// Sessions whose view is not yet released.
std::atomic<int> gLiveSessions{0};

// A failure leaves html empty and ok at its default; only OnDocumentRead sets ok to true.
PageLoadResult Failure(HttpErrorKind kind, std::string message) {
    PageLoadResult result;
    result.errorCode = UrlErrorCode(kind);
    result.message = std::move(message);
    return result;
}

PageLoadResult Cancelled() {
    PageLoadResult result;
    result.errorCode = kPageLoadCancelledErrorCode;
    result.message = "cancelled";
    return result;
}

// The document's outer HTML, or null when it is longer than the cap (in
// UTF-16 units, never more than its UTF-8 bytes; the bytes are checked again).
std::string ReadDocumentScript() {
    // The null return is what lets OnDocumentRead tell an oversized page from an empty one: a
    // document without a root element gives an empty string, which counts as a successful read.
    // Measuring inside the page avoids sending a huge string to this process.
    return "(function(){var e=document.documentElement;if(!e)return '';var h=e.outerHTML;return h.length>" +
           std::to_string(kMaxHtmlBytes) + "?null:h;})()";
}

// Applied to each navigation action, not just the first address. about:blank must match exactly,
// and it passes here although Start refuses it as the address of a load.
bool IsFollowedScheme(const char* uri) {
    if (!uri) return false;
    const std::string text(uri);
    return IsHttpUrl(text) || text == "about:blank";
}

// Lives on the GTK thread and owns itself through self_ from Start until End. Each way a load can
// finish (time-out, cancel, failed load, dead web process, page read) goes through End, which
// answers the job and schedules Release.
class Session {
public:
    // Starts the load of `job` on the calling (GTK) thread, in `context`.
    static void Start(std::shared_ptr<Job> job, GMainContext* context) {
        // A posted start may run only after the asking thread has given up; testing the flag first
        // avoids creating a view nobody waits for.
        if (job->cancelled) {
            job->Finish(Cancelled());
            return;
        }
        if (!IsHttpUrl(job->url)) {
            job->Finish(Failure(HttpErrorKind::kBadUrl, "not an http or https address: " + job->url));
            return;
        }
        auto session = std::shared_ptr<Session>(new Session(std::move(job), context));
        // The signals and timers carry a bare Session pointer, so this self-reference is what
        // keeps the object alive between callbacks. It must be set before Begin, because Begin can
        // call End, which moves it out.
        session->self_ = session;
        // Paired with the decrement in Release, which runs once per started session, even when no
        // view could be made.
        ++gLiveSessions;
        session->Begin();
    }

private:
    Session(std::shared_ptr<Job> job, GMainContext* context) : job_(std::move(job)), context_(context) {}

    // The order matters: settings, signal handlers and timers are all in place before the load is
    // requested, so that no event of the load is missed.
    void Begin() {
        WebKitWebContext* webContext = webkit_web_context_new_ephemeral();
        GtkWidget* widget = webContext ? webkit_web_view_new_with_context(webContext) : nullptr;
        if (webContext) g_object_unref(webContext);  // the view holds its own reference
        if (!widget) {
            End(Failure(HttpErrorKind::kFailed, "WebView Initialize Error"));
            return;
        }
        view_ = WEBKIT_WEB_VIEW(widget);
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_enable_javascript(settings, TRUE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
        webkit_settings_set_auto_load_images(settings, FALSE);
        webkit_settings_set_enable_html5_local_storage(settings, FALSE);
        webkit_settings_set_enable_html5_database(settings, FALSE);
        window_ = gtk_offscreen_window_new();
        // The container takes over the new view's floating reference, so destroying the window in
        // Release destroys the view as well.
        gtk_container_add(GTK_CONTAINER(window_), widget);
        gtk_widget_show_all(window_);
        cancellable_ = g_cancellable_new();

        g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);

        // Zero or negative time-outs become 1 ms rather than no limit, and the upper end is capped
        // at one hour: 2.5 seconds gives 2500 ms, 7200 seconds gives 3600000 ms.
        const double seconds = job_->timeoutSeconds > 0 ? job_->timeoutSeconds : 0.001;
        timeout_ = Attach(g_timeout_source_new(guint(std::min(seconds * 1000.0, 3600000.0))), OnTimeout);
        poll_ = Attach(g_timeout_source_new(kCancelPollMilliseconds), OnPoll);
        webkit_web_view_load_uri(view_, job_->url.c_str());
    }

    // Uses an explicit source on context_ rather than g_timeout_add, which would attach to the
    // global default context even when the loader is bound to another one.
    GSource* Attach(GSource* source, GSourceFunc callback) {
        g_source_set_callback(source, callback, this, nullptr);
        g_source_attach(source, context_);
        return source;  // keeps the reference until End destroys it
    }

    // Destroying detaches the source from its context and the unref gives up the reference kept by
    // Attach. It may be called from the source's own callback, since GLib holds the source while
    // dispatching it. Null is accepted, for an End that comes before the timers exist.
    static void DropSource(GSource*& source) {
        if (!source) return;
        g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }

    // Ends the load once: no signal or timer of it reaches this session
    // afterwards; the answer goes to the asking thread, and the view is
    // released on the next turn of the context (not inside its own signal).
    void End(PageLoadResult result) {
        if (ended_) return;
        // Set before anything else, because stopping the load or cancelling the script read can
        // lead back to handlers that test it.
        ended_ = true;
        DropSource(timeout_);
        DropSource(poll_);
        // A script read may still be under way. Its callback then finds ended_ set and only frees
        // what it was given; its own shared_ptr keeps the session valid until then.
        if (cancellable_) g_cancellable_cancel(cancellable_);
        if (view_) {
            // Disconnected before stop_loading, which itself makes the view report a failed load.
            g_signal_handlers_disconnect_by_data(view_, this);
            webkit_web_view_stop_loading(view_);
        }
        // The asking thread may return from here on, while the view still exists. That is why a
        // load on the GTK thread drains the context afterwards.
        job_->Finish(std::move(result));
        GSource* release = g_idle_source_new();
        // Moving self_ out breaks the self-reference; the idle source now owns the session.
        // Deleting the holder after Release frees the session, unless a pending script read still
        // holds it.
        auto* holder = new std::shared_ptr<Session>(std::move(self_));
        g_source_set_callback(
            release,
            [](gpointer data) -> gboolean {
                auto* held = static_cast<std::shared_ptr<Session>*>(data);
                (*held)->Release();
                delete held;
                return G_SOURCE_REMOVE;
            },
            holder, nullptr);
        g_source_attach(release, context_);
        g_source_unref(release);
    }

    // Window and cancellable may be null when Begin failed early. view_ is only cleared, as it was
    // owned by the window.
    void Release() {
        if (window_) gtk_widget_destroy(window_);
        window_ = nullptr;
        view_ = nullptr;
        if (cancellable_) g_object_unref(cancellable_);
        cancellable_ = nullptr;
        --gLiveSessions;
    }

    static gboolean OnTimeout(gpointer data) {
        static_cast<Session*>(data)->End(Failure(HttpErrorKind::kTimedOut, "the page did not load in time"));
        return G_SOURCE_REMOVE;
    }

    // Brings the asking thread's cancel flag over to the GTK thread. Its regular ticks also wake
    // the blocking loop in LoadUnlessCancelled. Reading ended_ after End is valid because the
    // session is released on a later turn.
    static gboolean OnPoll(gpointer data) {
        auto* session = static_cast<Session*>(data);
        if (session->job_->cancelled) session->End(Cancelled());
        return session->ended_ ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* session = static_cast<Session*>(data);
        // Earlier stages such as redirects and commits are ignored, and reading_ allows one read
        // per session even if the view reports a finished load again.
        if (event != WEBKIT_LOAD_FINISHED || session->reading_) return;
        session->reading_ = true;
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
        WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
        const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
        // An http(s) page always has a status; none means no answer came
        // (a refused connection, or a port the engine will not use).
        if (status == 0) {
            session->End(Failure(HttpErrorKind::kCannotConnect, "no answer from " + session->job_->url));
            return;
        }
        // The engine also reports an error page as finished, so the status decides: 204 is read
        // like 200, while 404 ends as kHttpStatus with "status 404".
        if (status < 200 || status > 299) {
            session->End(Failure(HttpErrorKind::kHttpStatus, "status " + std::to_string(status)));
            return;
        }
        const std::string script = ReadDocumentScript();
        // The read completes later, possibly after End and Release, so it gets a shared_ptr of its
        // own instead of the bare pointer the signals use.
        auto* holder = new std::shared_ptr<Session>(session->self_);
        webkit_web_view_evaluate_javascript(view, script.c_str(), gssize(script.size()), nullptr, nullptr,
                                            session->cancellable_, OnDocumentRead, holder);
    }

    static void OnDocumentRead(GObject* object, GAsyncResult* asyncResult, gpointer data) {
        // Takes ownership of the holder so that each return path deletes it; the session reference
        // below is valid as long as this lives.
        std::unique_ptr<std::shared_ptr<Session>> held(static_cast<std::shared_ptr<Session>*>(data));
        Session& session = **held;
        GError* error = nullptr;
        // Finish is called even for an ended session, because it hands over the value or error
        // that has to be freed.
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), asyncResult, &error);
        if (session.ended_) {
            if (error) g_error_free(error);
            if (value) g_object_unref(value);
            return;
        }
        if (!value) {
            // The message is copied into the failure before the error is freed.
            session.End(Failure(HttpErrorKind::kFailed,
                                std::string("cannot read the page: ") + (error ? error->message : "no value")));
            if (error) g_error_free(error);
            return;
        }
        // The script returns either a string or null, so anything but a string means the length
        // cap was exceeded.
        if (!jsc_value_is_string(value)) {
            g_object_unref(value);
            session.End(Failure(HttpErrorKind::kTooLarge, "the page is too large"));
            return;
        }
        gchar* text = jsc_value_to_string(value);
        g_object_unref(value);
        std::string html = text ? text : "";
        g_free(text);
        // The script counted UTF-16 units, and one unit can take up to three UTF-8 bytes, so text
        // with accents or CJK characters can pass there and still be too long here.
        if (html.size() > kMaxHtmlBytes) {
            session.End(Failure(HttpErrorKind::kTooLarge, "the page is too large"));
            return;
        }
        PageLoadResult result;
        result.ok = true;
        result.html = std::move(html);
        session.End(std::move(result));
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* session = static_cast<Session*>(data);
        HttpErrorKind kind = HttpErrorKind::kCannotConnect;
        // g_error_matches accepts a null error, whereas the domain test below needs its own check.
        // Whatever matches neither case counts as a failed connection.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL))
            kind = HttpErrorKind::kUnsupportedScheme;
        else if (error && error->domain == WEBKIT_POLICY_ERROR)
            kind = HttpErrorKind::kFailed;
        session->End(Failure(kind, std::string("cannot load ") + (uri ? uri : "") + ": " +
                                       (error ? error->message : "unknown error")));
        return TRUE;  // no error page
    }

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
        // Returning TRUE tells WebKit the decision was made here; FALSE leaves it to the default
        // handling, which is what a response of a displayable type gets.
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                if (IsFollowedScheme(webkit_uri_request_get_uri(request))) webkit_policy_decision_use(decision);
                else webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                webkit_policy_decision_ignore(decision);
                return TRUE;
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
                auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
                    webkit_policy_decision_ignore(decision);  // never a download
                    return TRUE;
                }
                return FALSE;
            }
        }
        return FALSE;
    }

    static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        static_cast<Session*>(data)->End(Failure(HttpErrorKind::kFailed, "the web process ended"));
    }

    std::shared_ptr<Job> job_;
    GMainContext* context_;
    std::shared_ptr<Session> self_;  // kept until the view is released
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    GSource* timeout_ = nullptr;
    GSource* poll_ = nullptr;
    bool reading_ = false;
    bool ended_ = false;
};

}  // namespace

WebKitPageLoader::WebKitPageLoader(GMainContext* context)
    : context_(context), gtkThread_(std::this_thread::get_id()) {}

// Gives back the reference that MakeWebKitPageLoader took with g_main_context_ref_thread_default.
WebKitPageLoader::~WebKitPageLoader() { g_main_context_unref(context_); }

PageLoadResult WebKitPageLoader::Load(const std::string& url, double timeoutSeconds) {
    return LoadUnlessCancelled(url, timeoutSeconds, {});
}

PageLoadResult WebKitPageLoader::LoadUnlessCancelled(const std::string& url, double timeoutSeconds,
                                                     const std::function<bool()>& isCancelled) {
    auto job = std::make_shared<Job>();
    job->url = url;
    job->timeoutSeconds = timeoutSeconds;
    // A load cancelled beforehand answers without touching the GTK thread.
    if (isCancelled && isCancelled()) return Cancelled();

    // Posting and waiting on the GTK thread would block the very thread that has to run the load,
    // so this case drives the context itself. Other events of that context are dispatched
    // meanwhile, so callers here must expect their handlers to run inside this call.
    if (std::this_thread::get_id() == gtkThread_) {
        // On the GTK thread: run its context until the load ends.
        Session::Start(job, context_);
        // Start may already have answered, for a bad address for instance, and then the loop does
        // not run at all.
        while (!job->Done()) {
            if (isCancelled && isCancelled()) job->cancelled = true;
            // May block, but the session's poll timer wakes it about every 10 ms, so isCancelled
            // keeps being asked even when the page is silent.
            g_main_context_iteration(context_, TRUE);
        }
        // End leaves the release to an idle source, so a few more turns are needed to destroy the
        // view before returning. The count covers the sessions of all loads; the loop therefore
        // also stops when nothing is ready, or after kMaxDrainTurns.
        for (int turn = 0; turn < kMaxDrainTurns && gLiveSessions > 0; ++turn)
            if (!g_main_context_iteration(context_, FALSE)) break;
        std::lock_guard<std::mutex> lock(job->mutex);
        return job->result;
    }

    // From another thread: post the start to the GTK thread and wait.
    GSource* start = g_idle_source_new();
    struct Start {
        std::shared_ptr<Job> job;
        GMainContext* context;
    };
    // The Start record is freed by the destroy notification rather than the callback, so it is
    // also freed when the source is dropped without ever running.
    g_source_set_callback(
        start,
        [](gpointer data) -> gboolean {
            const auto* s = static_cast<Start*>(data);
            Session::Start(s->job, s->context);
            return G_SOURCE_REMOVE;
        },
        new Start{job, context_}, [](gpointer data) { delete static_cast<Start*>(data); });
    g_source_attach(start, context_);
    g_source_unref(start);

    // Normally the session's own timer answers first; this deadline is for a GTK thread that does
    // not run its context. A time-out of 10 seconds waits 12, a negative one waits 2.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(std::max(timeoutSeconds, 0.0) + kWebKitLoaderGraceSeconds);
    std::unique_lock<std::mutex> lock(job->mutex);
    while (!job->done) {
        if (isCancelled && isCancelled()) {
            // Returning early leaves the session to notice the flag on its next poll. The shared
            // job stays alive for it, and its late answer is simply not read.
            job->cancelled = true;
            return Cancelled();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            job->cancelled = true;
            return Failure(HttpErrorKind::kTimedOut, "the page did not load in time");
        }
        // Waits in short slices because nothing signals a change of isCancelled. The mutex is
        // released while waiting so that Finish can store the answer, and the loop tests done
        // again after each wake-up.
        job->changed.wait_for(lock, std::chrono::milliseconds(kCancelPollMilliseconds));
    }
    return job->result;
}

std::unique_ptr<WebKitPageLoader> MakeWebKitPageLoader() {
    // Unlike gtk_init, gtk_init_check reports a missing display instead of ending the program. The
    // constructor then records the calling thread as the GTK thread, so this must be called on the
    // thread that will run the context.
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    return std::unique_ptr<WebKitPageLoader>(new WebKitPageLoader(g_main_context_ref_thread_default()));
}

}  // namespace lexiscope::platform::gui
