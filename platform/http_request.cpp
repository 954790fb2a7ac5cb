// One synchronous GET over libcurl, the fake client and the process default.
#include "platform/http_request.h"
#include "platform/shared_library.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace lexiscope::platform {
namespace {

// Body collector for the write callback: stops the transfer at the limit.
struct BodySink {
    // Borrowed: points at the body of the result being built in CurlHttpClient::Get, which must
    // stay in place during the transfer.
    std::string* body;
    size_t limit;
    // Tells a stop at the limit apart from other failures, since curl reports a short write only
    // as a general write error.
    bool tooLarge = false;
};

// curl calls this once for each piece of the body, after decoding any content encoding, so the
// limit counts decoded bytes.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    // The body never grows past the limit, so the subtraction cannot wrap. With a limit of 10 and
    // 8 bytes held, a piece of 2 is taken and a piece of 3 stops the transfer.
    if (n > sink->limit - sink->body->size()) {
        sink->tooLarge = true;
        return 0;  // any short count makes curl abort the transfer
    }
    sink->body->append(data, n);
    return n;
}

// libcurl, opened and set up on first use: linked in, it and the libraries
// behind it (TLS, Kerberos, LDAP, SSH, HTTP/2, IDN, ...) would be loaded and
// relocated by every run of every command, while only the online engines need it.
struct CurlLibrary {
    // decltype does not evaluate its operand, so these pointers take their exact signatures from
    // curl's header without making the program link against the library.
    decltype(&curl_global_init) GlobalInit = nullptr;
    decltype(&curl_easy_init) EasyInit = nullptr;
    decltype(&curl_easy_setopt) EasySetopt = nullptr;
    decltype(&curl_easy_perform) EasyPerform = nullptr;
    decltype(&curl_easy_getinfo) EasyGetinfo = nullptr;
    decltype(&curl_easy_strerror) EasyStrerror = nullptr;
    decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
    decltype(&curl_slist_append) SlistAppend = nullptr;
    decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
    decltype(&curl_url) Url = nullptr;
    decltype(&curl_url_set) UrlSet = nullptr;
    decltype(&curl_url_get) UrlGet = nullptr;
    decltype(&curl_url_cleanup) UrlCleanup = nullptr;
    decltype(&curl_free) Free = nullptr;
};

// The loaded and initialised library, or none when it cannot be loaded or set
// up. The handle stays open until the process ends.
const CurlLibrary* Curl() {
    // A function-local static is initialised once, even when several threads arrive together. A
    // failure is remembered as well: later calls get null again without another attempt to load.
    static const CurlLibrary* const library = []() -> const CurlLibrary* {
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        auto* lib = new CurlLibrary();
        // The chain stops at the first symbol that is not found, and the global set-up comes last,
        // so it runs only with a complete table and before any handle can be made.
        const bool ok = LoadSymbol(handle, "curl_global_init", &lib->GlobalInit) &&
                        LoadSymbol(handle, "curl_easy_init", &lib->EasyInit) &&
                        LoadSymbol(handle, "curl_easy_setopt", &lib->EasySetopt) &&
                        LoadSymbol(handle, "curl_easy_perform", &lib->EasyPerform) &&
                        LoadSymbol(handle, "curl_easy_getinfo", &lib->EasyGetinfo) &&
                        LoadSymbol(handle, "curl_easy_strerror", &lib->EasyStrerror) &&
                        LoadSymbol(handle, "curl_easy_cleanup", &lib->EasyCleanup) &&
                        LoadSymbol(handle, "curl_slist_append", &lib->SlistAppend) &&
                        LoadSymbol(handle, "curl_slist_free_all", &lib->SlistFreeAll) &&
                        LoadSymbol(handle, "curl_url", &lib->Url) &&
                        LoadSymbol(handle, "curl_url_set", &lib->UrlSet) &&
                        LoadSymbol(handle, "curl_url_get", &lib->UrlGet) &&
                        LoadSymbol(handle, "curl_url_cleanup", &lib->UrlCleanup) &&
                        LoadSymbol(handle, "curl_free", &lib->Free) &&
                        lib->GlobalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (ok) return lib;
        delete lib;
        return nullptr;
    }();
    return library;
}

// Codes not listed become kFailed. That includes the write error caused by WriteBody stopping a
// transfer, which is why Get looks at the sink's flag before calling this.
HttpErrorKind KindOfCurlError(CURLcode code) {
    switch (code) {
        case CURLE_OK: return HttpErrorKind::kNone;
        case CURLE_OPERATION_TIMEDOUT: return HttpErrorKind::kTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST: return HttpErrorKind::kCannotFindHost;
        case CURLE_COULDNT_CONNECT: return HttpErrorKind::kCannotConnect;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE: return HttpErrorKind::kConnectionLost;
        case CURLE_TOO_MANY_REDIRECTS: return HttpErrorKind::kTooManyRedirects;
        case CURLE_UNSUPPORTED_PROTOCOL: return HttpErrorKind::kUnsupportedScheme;
        case CURLE_URL_MALFORMAT: return HttpErrorKind::kBadUrl;
        case CURLE_FILESIZE_EXCEEDED: return HttpErrorKind::kTooLarge;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE: return HttpErrorKind::kSecureConnectionFailed;
        default: return HttpErrorKind::kFailed;
    }
}

struct CurlDeleter {
    // A handle exists only when the library was loaded, so Curl() is not null here. unique_ptr
    // does not call its deleter for a null pointer.
    void operator()(CURL* curl) const { Curl()->EasyCleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { Curl()->SlistFreeAll(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { Curl()->UrlCleanup(url); }
};

HttpResult Failure(HttpErrorKind kind, std::string message) {
    HttpResult result;
    result.error = kind;
    result.message = std::move(message);
    return result;
}

// A header line "Name: value"; false when either part holds a line break or
// the name is empty (a header must not smuggle in a second header).
bool HeaderLine(const std::string& name, const std::string& value, std::string* line) {
    // A colon is refused in the name, where it would end the name early, but allowed in the value.
    // On failure the output string is left untouched.
    if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
        return false;
    *line = name + ": " + value;
    return true;
}

CurlHttpClient gCurlClient;
// Null means that no client was set and gCurlClient serves instead.
std::atomic<HttpClient*> gDefaultClient{nullptr};

}  // namespace

int64_t UrlErrorCode(HttpErrorKind kind) {
    // There is no default case, so compilers that check enum switches can point out a kind added
    // without a code. The return after the switch covers values outside the enumerators.
    switch (kind) {
        case HttpErrorKind::kNone: return 0;
        case HttpErrorKind::kBadUrl: return -1000;
        case HttpErrorKind::kUnsupportedScheme: return -1002;
        case HttpErrorKind::kTimedOut: return -1001;
        case HttpErrorKind::kCannotFindHost: return -1003;
        case HttpErrorKind::kCannotConnect: return -1004;
        case HttpErrorKind::kConnectionLost: return -1005;
        case HttpErrorKind::kTooManyRedirects: return -1007;
        case HttpErrorKind::kSecureConnectionFailed: return -1200;
        case HttpErrorKind::kTooLarge: return -1103;
        case HttpErrorKind::kHttpStatus: return -1011;
        case HttpErrorKind::kFailed: return -1;
    }
    return -1;
}

bool IsHttpUrl(const std::string& url) {
    // c_str() would end at an embedded zero byte, so only the front part of the address would be
    // checked.
    if (url.empty() || url.find('\0') != std::string::npos) return false;
    const CurlLibrary* lib = Curl();
    if (lib == nullptr) return false;
    std::unique_ptr<CURLU, UrlDeleter> handle(lib->Url());
    // With flags of 0 curl does not guess a missing scheme, so "example.org/a" is refused.
    if (!handle || lib->UrlSet(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    // Both start as null because a failed first query skips the second; curl_free accepts null, so
    // both can be freed on every path.
    char* scheme = nullptr;
    char* host = nullptr;
    bool ok = lib->UrlGet(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              lib->UrlGet(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
    if (ok) {
        const std::string s = scheme;
        ok = (s == "http" || s == "https") && host[0] != '\0';
    }
    lib->Free(scheme);
    lib->Free(host);
    return ok;
}

HttpResult CurlHttpClient::Get(const HttpRequest& request) {
    const CurlLibrary* lib = Curl();
    // Tested before the address, because IsHttpUrl also answers false without the library and the
    // failure would then be reported as a bad address.
    if (lib == nullptr) return Failure(HttpErrorKind::kFailed, "libcurl cannot be loaded");
    if (!IsHttpUrl(request.url)) return Failure(HttpErrorKind::kBadUrl, "not an http or https address");
    std::unique_ptr<CURL, CurlDeleter> curl(lib->EasyInit());
    if (!curl) return Failure(HttpErrorKind::kFailed, "cannot make a transfer handle");

    // curl does not copy the header list, so it must stay alive until the transfer has ended.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        std::string line;
        if (!HeaderLine(name, value, &line)) return Failure(HttpErrorKind::kFailed, "malformed header " + name);
        // On failure the old list is still owned by the smart pointer and is freed on return.
        curl_slist* grown = lib->SlistAppend(headers.get(), line.c_str());
        if (!grown) return Failure(HttpErrorKind::kFailed, "out of memory");
        (void)headers.release();
        // Appending to a non-empty list returns the same head. Without the release above, reset
        // would free that list and then keep a pointer to it, from the second header on.
        headers.reset(grown);
    }

    double seconds = request.timeoutSeconds;
    // NaN, infinity, zero and negative values all fall back to the default.
    if (!std::isfinite(seconds) || seconds <= 0) seconds = kDefaultHttpTimeoutSeconds;
    // The cap of one day gives 86,400,000 ms, which fits even a 32-bit long.
    const long timeoutMs = long(std::min(seconds, 86400.0) * 1000.0);

    HttpResult result;
    BodySink sink{&result.body, maxBodyBytes_};
    char errorText[CURL_ERROR_SIZE] = {0};
    CURL* h = curl.get();
    lib->EasySetopt(h, CURLOPT_URL, request.url.c_str());
    // curl_easy_setopt takes its value through variable arguments without conversion, so numeric
    // options must be passed as long, hence the L suffixes.
    lib->EasySetopt(h, CURLOPT_HTTPGET, 1L);
    lib->EasySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // IsHttpUrl saw only the first address; this holds redirect targets to the same two schemes.
    lib->EasySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib->EasySetopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    lib->EasySetopt(h, CURLOPT_MAXREDIRS, kMaxHttpRedirects);
    // A time-out of 0 means no limit to curl, so a tiny request such as 0.0005 s, cut to 0 ms
    // above, is raised to 1 ms.
    lib->EasySetopt(h, CURLOPT_TIMEOUT_MS, std::max(timeoutMs, 1L));
    lib->EasySetopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs without signals, safe in threads
    lib->EasySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->EasySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Lets curl refuse early when the server announces too large a size. WriteBody still has to
    // count, because the size may be unknown or grow in decoding.
    lib->EasySetopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBodyBytes_));
    lib->EasySetopt(h, CURLOPT_ACCEPT_ENCODING, "");  // any encoding curl can decode
    lib->EasySetopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    lib->EasySetopt(h, CURLOPT_WRITEDATA, &sink);
    lib->EasySetopt(h, CURLOPT_ERRORBUFFER, errorText);
    if (headers) lib->EasySetopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = lib->EasyPerform(h);
    // Read before the outcome is judged, so a failed transfer also carries a status if a response
    // had arrived; otherwise it is 0.
    lib->EasyGetinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    // Must come before the general error branch, which would report a stop by WriteBody as
    // kFailed. The partial body is discarded.
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = HttpErrorKind::kTooLarge;
        result.message = "response body larger than " + std::to_string(maxBodyBytes_) + " bytes";
        result.body.clear();
        return result;
    }
    if (code != CURLE_OK) {
        result.error = KindOfCurlError(code);
        // The buffer was zeroed, so an empty one means curl gave no detail and its general text
        // for the code is used.
        result.message = errorText[0] ? errorText : lib->EasyStrerror(code);
        result.body.clear();
        return result;
    }
    // Unlike the branches above, this one keeps the body, so the caller can read the server's
    // error page. With redirects followed, the status is that of the last response.
    if (result.status < 200 || result.status > 299) {
        result.error = HttpErrorKind::kHttpStatus;
        result.message = "HTTP status " + std::to_string(result.status);
        return result;
    }
    result.error = HttpErrorKind::kNone;
    return result;
}

void FakeHttpClient::SetResult(const std::string& url, HttpResult result) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second result for the same address replaces the first.
    results_[url] = std::move(result);
}

std::vector<HttpRequest> FakeHttpClient::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the caller can go through it while other threads add
    // requests.
    return requests_;
}

HttpResult FakeHttpClient::Get(const HttpRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the lookup, so requests without a prepared answer are listed too.
    requests_.push_back(request);
    auto it = results_.find(request.url);
    // The answer is copied and stays stored, so repeating a request gives the same result.
    // Addresses must match exactly as text.
    if (it != results_.end()) return it->second;
    return Failure(HttpErrorKind::kCannotConnect, "no answer for " + request.url);
}

HttpClient& DefaultHttpClient() {
    HttpClient* client = gDefaultClient.load();
    return client ? *client : gCurlClient;
}

// Passing null brings back the curl client. The returned pointer is never null, so a test can keep
// it and pass it in again to restore the earlier state. The client is borrowed and must outlive
// its use.
HttpClient* SetDefaultHttpClient(HttpClient* client) {
    HttpClient* previous = gDefaultClient.exchange(client);
    return previous ? previous : &gCurlClient;
}

}  // namespace lexiscope::platform
