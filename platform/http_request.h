// The HTTP request service: one synchronous GET on the calling thread, as the
// online dictionary engines use it. A libcurl backend for the application and
// an in-memory fake for tests, behind one interface and one process default.
//
//   HttpRequest, HttpResult   what is asked and what came back
//   HttpErrorKind             why a request gave no usable answer
//   IsHttpUrl                 whether an address is an absolute http or https URL
//   HttpClient                the interface: Get
//   CurlHttpClient            the libcurl backend
//   FakeHttpClient            canned answers by address, and a record of the requests
//   DefaultHttpClient, SetDefaultHttpClient   the process's client
//
// Notes:
//  1. The curl backend keeps no cookies (the cookie engine is never switched
//     on), follows at most kMaxHttpRedirects redirects, speaks http and https
//     only (redirects included), checks TLS peers and host names, and stops
//     reading a body that grows past the client's size limit.
//  2. A status outside 200-299 is a failure (kHttpStatus); the body that came
//     with it is kept in the result for whoever wants to look at it.
//  3. Failures carry a number in the URL-loading convention of the desktop
//     platform (-1001 timed out, -1004 cannot connect, ...), so the application's
//     network-error tests recognise them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lexiscope::platform {

// Most redirects one request follows.
constexpr long kMaxHttpRedirects = 5;
// Largest response body a client accepts unless told otherwise.
constexpr size_t kDefaultMaxHttpBodyBytes = size_t(8) << 20;
// Time-out used when the caller gives none (zero, negative or not a number).
constexpr double kDefaultHttpTimeoutSeconds = 60.0;

struct HttpRequest {
    std::string url;
    double timeoutSeconds = kDefaultHttpTimeoutSeconds;
    std::vector<std::pair<std::string, std::string>> headers;  // name, value; sent in order
};

enum class HttpErrorKind {
    kNone,               // a 2xx answer
    kBadUrl,             // not an absolute http or https address
    kUnsupportedScheme,  // a redirect to another scheme
    kTimedOut,
    kCannotFindHost,
    kCannotConnect,
    kConnectionLost,
    kTooManyRedirects,
    kSecureConnectionFailed,
    kTooLarge,           // the body passed the size limit
    kHttpStatus,         // an answer with a status outside 200-299
    kFailed,             // anything else
};

struct HttpResult {
    HttpErrorKind error = HttpErrorKind::kFailed;
    long status = 0;      // the HTTP status of the last answer, 0 when none came
    std::string body;     // the body bytes (kept for kHttpStatus, empty for other failures)
    std::string message;  // a short reason for failures

    bool ok() const { return error == HttpErrorKind::kNone; }
};

// The URL-loading error number of a failure kind (0 for kNone, -1011 for kHttpStatus).
int64_t UrlErrorCode(HttpErrorKind kind);

// True when `url` parses as an absolute http or https URL with a host.
bool IsHttpUrl(const std::string& url);

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Sends a GET and waits for the whole answer, at most the request's time-out.
    virtual HttpResult Get(const HttpRequest& request) = 0;
};

class CurlHttpClient : public HttpClient {
public:
    explicit CurlHttpClient(size_t maxBodyBytes = kDefaultMaxHttpBodyBytes) : maxBodyBytes_(maxBodyBytes) {}
    HttpResult Get(const HttpRequest& request) override;

private:
    size_t maxBodyBytes_;
};

// Answers from a table of canned results by exact address; an address not in
// the table answers kCannotConnect. Every request is recorded. Thread-safe.
class FakeHttpClient : public HttpClient {
public:
    void SetResult(const std::string& url, HttpResult result);
    std::vector<HttpRequest> Requests() const;
    HttpResult Get(const HttpRequest& request) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, HttpResult> results_;
    std::vector<HttpRequest> requests_;
};

// The process's client: a CurlHttpClient unless replaced.
HttpClient& DefaultHttpClient();
// Replaces the process's client (null restores the curl client) and answers the previous one.
HttpClient* SetDefaultHttpClient(HttpClient* client);

}  // namespace lexiscope::platform
