// libcurl behind http::Get: the engine of the transfer helper, and of the
// program itself when the helper cannot be found (linux/HttpChild.cpp). The
// library (and the TLS and protocol libraries it brings, some twenty of
// them) is opened when the first request runs, not when the process starts.
#include "platform/linux/HttpCurl.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace http {
namespace {

constexpr long kMaxRedirects = 5;
constexpr const char* kAllowedProtocols = "http,https";
// The soname of the libcurl ABI the headers describe.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// The libcurl entry points this file calls, resolved from the library.
struct CurlApi {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

template <typename F>
bool Resolve(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(dlsym(library, name));
    return entry != nullptr;
}

// Opens libcurl once (the library stays loaded) and runs curl_global_init,
// which is not thread-safe: the worker and tests may race to it. Null when
// the library is missing or unusable, said once on stderr.
const CurlApi* Api() {
    static std::once_flag once;
    static CurlApi api;
    static bool ok = false;
    std::call_once(once, [] {
        void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            std::fprintf(stderr, "tastra: updates cannot be checked: %s cannot be loaded (%s)\n", kCurlLibrary,
                         why ? why : "unknown error");
            return;
        }
        ok = Resolve(library, "curl_global_init", api.globalInit) && Resolve(library, "curl_easy_init", api.easyInit) &&
             Resolve(library, "curl_easy_setopt", api.easySetopt) &&
             Resolve(library, "curl_easy_perform", api.easyPerform) &&
             Resolve(library, "curl_easy_getinfo", api.easyGetinfo) &&
             Resolve(library, "curl_easy_cleanup", api.easyCleanup) &&
             Resolve(library, "curl_slist_append", api.slistAppend) &&
             Resolve(library, "curl_slist_free_all", api.slistFreeAll);
        if (!ok) {
            std::fprintf(stderr, "tastra: updates cannot be checked: %s lacks an entry point\n", kCurlLibrary);
            return;
        }
        ok = api.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!ok) std::fprintf(stderr, "tastra: updates cannot be checked: %s did not start\n", kCurlLibrary);
    });
    return ok ? &api : nullptr;
}

// One request in flight: the answer's status is examined before the sink
// sees anything, so an error page never reaches it.
struct Transfer {
    const CurlApi* api = nullptr;
    CURL* curl = nullptr;
    BodySink* sink = nullptr;
    bool started = false;
    bool accepted = false;
    // The overall deadline, none when time_point::max().
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    long extraMsPerMiB = 0;
    bool extended = false;
};

// Called by libcurl about once a second and on every piece: abandons the
// transfer once its deadline has passed or its sink gave it up (also while
// a stalled server sends nothing).
int OnProgress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.sink->Abandoned()) return 1;
    if (!t.extended && total > 0 && t.extraMsPerMiB > 0 && t.deadline != std::chrono::steady_clock::time_point::max()) {
        t.extended = true;
        constexpr curl_off_t kMiB = 1024 * 1024;
        t.deadline += std::chrono::milliseconds((total + kMiB - 1) / kMiB * t.extraMsPerMiB);
    }
    return std::chrono::steady_clock::now() > t.deadline ? 1 : 0;
}

bool Begin(Transfer& t) {
    if (t.started) return t.accepted;
    t.started = true;
    long status = 0;
    t.api->easyGetinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return false;
    curl_off_t length = -1;
    t.api->easyGetinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t.accepted = t.sink->OnStart(length > 0 ? static_cast<uint64_t>(length) : 0);
    return t.accepted;
}

size_t OnWrite(char* bytes, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t total = size * count;
    if (!Begin(t)) return total == 0 ? 1 : 0;  // any value other than total fails the transfer
    // The buffer size is only a request to libcurl; keep the promise of the
    // interface even when a larger piece arrives.
    for (size_t offset = 0; offset < total;) {
        const size_t piece = std::min(kChunkBytes, total - offset);
        if (!t.sink->OnData(bytes + offset, piece)) {
            t.accepted = false;
            return 0;
        }
        offset += piece;
    }
    return total;
}

}  // namespace

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i])) {
            return false;
        }
    }
    return true;
}

int GetInProcess(const std::string& url, BodySink& sink, const Timeouts& timeouts) {
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return kGetFailed;
    const CurlApi* api = Api();
    if (!api) return kGetNoClient;
    CURL* curl = api->easyInit();
    if (!curl) return kGetNoClient;

    curl_slist* headers = nullptr;
    for (const char* header : {"Accept: */*", "Cache-Control: no-cache", "Pragma: no-cache"}) {
        if (curl_slist* grown = api->slistAppend(headers, header)) headers = grown;
    }

    Transfer transfer;
    transfer.api = api;
    transfer.curl = curl;
    transfer.sink = &sink;
    if (timeouts.totalMs > 0)
        transfer.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts.totalMs);
    transfer.extraMsPerMiB = timeouts.extraMsPerMiB;
    // A secure request is never redirected to plain http.
    const char* redirectProtocols = StartsWithNoCase(url, "https://") ? "https" : kAllowedProtocols;

    api->easySetopt(curl, CURLOPT_URL, url.c_str());
    api->easySetopt(curl, CURLOPT_USERAGENT, kUserAgent);
    api->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    api->easySetopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    api->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols);
    api->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api->easySetopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    api->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    api->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);  // the worker thread must not get SIGALRM
    api->easySetopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    api->easySetopt(curl, CURLOPT_FORBID_REUSE, 1L);
    api->easySetopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kChunkBytes));
    api->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
    api->easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, timeouts.lowSpeedBytesPerSec);
    api->easySetopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.lowSpeedSeconds);
    api->easySetopt(curl, CURLOPT_WRITEFUNCTION, &OnWrite);
    api->easySetopt(curl, CURLOPT_WRITEDATA, &transfer);
    api->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    api->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    api->easySetopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = api->easyPerform(curl);
    // An empty body never reaches the write callback: examine the status here.
    const bool ok = code == CURLE_OK && Begin(transfer);

    api->easyCleanup(curl);
    api->slistFreeAll(headers);
    return ok ? kGetOk : kGetFailed;
}

}  // namespace http
