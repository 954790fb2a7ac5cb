// The HTTP page loader, the fake and the process default.
#include "platform/page_loader.h"

#include <atomic>

#include "platform/html_document.h"
#include "platform/http_request.h"

namespace lexiscope::platform {
namespace {

std::atomic<PageLoader*> gDefaultLoader{nullptr};

HttpPageLoader& SystemLoader() {
    static HttpPageLoader loader;
    return loader;
}

}  // namespace

// The size cap is given to the client, so an oversized page comes back as a failed answer and not
// as cut-off HTML. On failure html stays empty.
PageLoadResult HttpPageLoader::Load(const std::string& url, double timeoutSeconds) {
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    CurlHttpClient client(kMaxHtmlBytes);
    HttpResult answer = client.Get(request);
    PageLoadResult result;
    if (!answer.ok()) {
        result.errorCode = UrlErrorCode(answer.error);
        result.message = answer.message;
        return result;
    }
    result.ok = true;
    result.html = std::move(answer.body);
    return result;
}

void FakePageLoader::SetPage(const std::string& url, PageLoadResult result) {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_[url] = std::move(result);
}

void FakePageLoader::SetDuringLoad(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    duringLoad_ = std::move(hook);
}

std::vector<std::string> FakePageLoader::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// The lock is released while the hook runs, so the hook may call SetPage or Load itself. A nested
// Load runs the hook again, so the hook has to end that recursion. The page is looked up
// afterwards: a hook that sets a page for this address changes what this very load answers.
PageLoadResult FakePageLoader::Load(const std::string& url, double) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(url);
        hook = duringLoad_;
    }
    if (hook) hook(url);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pages_.find(url);
    if (it != pages_.end()) return it->second;
    PageLoadResult failure;
    failure.errorCode = UrlErrorCode(HttpErrorKind::kCannotConnect);
    failure.message = "no page for " + url;
    return failure;
}

PageLoader& DefaultPageLoader() {
    PageLoader* loader = gDefaultLoader.load();
    return loader ? *loader : SystemLoader();
}

// The exchange is atomic, so two concurrent replacements each get the loader they displaced. A
// null slot is answered as the HTTP loader, and the installed loader stays owned by the caller.
PageLoader* SetDefaultPageLoader(PageLoader* loader) {
    PageLoader* previous = gDefaultLoader.exchange(loader);
    return previous ? previous : &SystemLoader();
}

}  // namespace lexiscope::platform
