#include "Utils/KtDownload.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

namespace {

struct Transfer {
    std::string body;
    std::size_t maxBytes = 0;
    bool keepFirstBytes = false;
    bool tooLarge = false;
};

// A declared length is checked by libcurl before the body comes; this counts
// the bytes, so a body without a length cannot grow past the cap either. When
// the first bytes are wanted, what fits is kept before the transfer stops.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const size_t room = transfer->maxBytes - transfer->body.size();
    if (bytes > room) {
        if (transfer->keepFirstBytes)
            transfer->body.append(data, room);
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Why a transfer failed, in words a person can act on.
std::string Reason(CURLcode code, const char* detail) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return "could not connect";
    case CURLE_OPERATION_TIMEDOUT:
        return "timed out";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "the server's name is not known";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "the proxy's name is not known";
    case CURLE_GOT_NOTHING:
        return "the server closed the connection without an answer";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return "the connection broke off";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "only http and https addresses are fetched";
    case CURLE_TOO_MANY_REDIRECTS:
        return "too many redirects";
    case CURLE_URL_MALFORMAT:
        return "the address is not valid";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return "the secure connection could not be made";
    default:
        return detail && *detail ? detail : curl_easy_strerror(code);
    }
}

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// How long one wait for the network may last before the caller is asked again.
constexpr int kPollMs = 25;

using Clock = std::chrono::steady_clock;

// The finest step the deadline is kept to: libcurl and the waits here count
// whole milliseconds, so less than one left counts as none.
constexpr auto kDeadlineStep = std::chrono::milliseconds(1);

bool Spent(Clock::time_point deadline) {
    return deadline - Clock::now() < kDeadlineStep;
}

// The time until the deadline, rounded up, so that a wait of that long ends with it spent.
long WholeMillisecondsUntil(Clock::time_point deadline) {
    return static_cast<long>(std::max<long long>(
        0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

} // namespace

KtDownloadResult KT_DownloadToMemory(const std::string& url, const KtDownloadLimits& limits,
                                     const std::function<bool()>& keepWaiting) {
    KtDownloadResult result;
    const bool hasDeadline = limits.deadline != Clock::time_point::max();
    if (hasDeadline && Spent(limits.deadline)) {
        result.timedOut = true;
        result.error = Reason(CURLE_OPERATION_TIMEDOUT, nullptr);
        return result;
    }
    long connectTimeoutMs = limits.connectTimeoutMs;
    long totalTimeoutMs = limits.totalTimeoutMs;
    if (hasDeadline) {
        // The loop below ends the transfer at the deadline, on the caller's
        // clock. libcurl keeps its own, which may run ahead by a millisecond or
        // two: its limits stay past the deadline, only as a guard for a wait
        // inside libcurl, so that a transfer never ends before the deadline is spent.
        const long guardMs = WholeMillisecondsUntil(limits.deadline) + kPollMs;
        // 0 is no limit of its own.
        const auto guarded = [guardMs](long ownMs) { return ownMs > 0 ? std::min(ownMs, guardMs) : guardMs; };
        connectTimeoutMs = guarded(connectTimeoutMs);
        totalTimeoutMs = guarded(totalTimeoutMs);
    }
    InitialiseCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        result.error = "the download library could not start";
        return result;
    }
    Transfer transfer;
    transfer.maxBytes = limits.maxBytes;
    transfer.keepFirstBytes = limits.keepFirstBytes;
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    // The bytes as sent: no decompression that could blow a small answer up.
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.keepFirstBytes)
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Tessaly update check");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);

    curl_multi_add_handle(multi.get(), e);
    int running = 1;
    CURLcode code = CURLE_OK;
    while (running) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (!running)
            break;
        if (keepWaiting && !keepWaiting()) {
            result.cancelled = true;
            break;
        }
        int waitMs = kPollMs;
        if (hasDeadline) {
            if (Spent(limits.deadline)) {
                code = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            // Wakes when less than one step is left, which is spent.
            waitMs = static_cast<int>(
                std::min<long>(waitMs, WholeMillisecondsUntil(limits.deadline - kDeadlineStep)));
        }
        curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr);
    }
    if (!result.cancelled && code == CURLE_OK) {
        code = CURLE_GOT_NOTHING;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == e)
                code = message->data.result;
    }
    curl_multi_remove_handle(multi.get(), e);

    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.status);
    if (char* effective = nullptr;
        curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.effectiveUrl = effective;
    if (result.cancelled) {
        result.error = "cancelled";
    } else if (result.status >= 400) {
        result.error = "the server answered with HTTP status " + std::to_string(result.status);
    } else if (transfer.tooLarge && limits.keepFirstBytes) {
        result.ok = true;
        result.cut = true;
        result.body = std::move(transfer.body);
    } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = "the file is larger than " + std::to_string(limits.maxBytes) + " bytes";
    } else if (code != CURLE_OK) {
        result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
        result.error = Reason(code, errorText);
    } else {
        result.ok = true;
        result.body = std::move(transfer.body);
    }
    return result;
}
