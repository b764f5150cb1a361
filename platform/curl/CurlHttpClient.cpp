#include "platform/curl/CurlHttpClient.h"

#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <string>
#include <utility>

namespace korvane::platform {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

size_t collectBody(char* data, size_t size, size_t count, void* target)
{
    auto* body = static_cast<QByteArray*>(target);
    const size_t bytes = size * count;
    if (qsizetype(bytes) > CurlHttpClient::MAX_BODY_BYTES - body->size())
        return 0; // aborts the transfer
    body->append(data, qsizetype(bytes));
    return bytes;
}

// Called about once a second even while nothing arrives.
int checkCancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

template <class Value>
void setOption(CURL* easy, CURLoption option, Value value)
{
    const CURLcode code = curl_easy_setopt(easy, option, value);
    if (code != CURLE_OK)
        throw HttpError(std::string("libcurl option ") + std::to_string(int(option)) + ": "
                        + curl_easy_strerror(code));
}

} // namespace

CurlHttpClient::CurlHttpClient(std::shared_ptr<const std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}

HttpResponse CurlHttpClient::Get(const QUrl& url, const QByteArray& userAgent)
{
    if (cancelled_->load())
        throw HttpError("cancelled");
    // A header value with a control character would split the request.
    for (const char c : userAgent) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            throw HttpError("User-Agent holds a control character");
    }
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        throw HttpError("libcurl easy handle could not be created");
    CURL* const handle = easy.get();

    const QByteArray address = url.toEncoded();
    HttpResponse response;
    char error[CURL_ERROR_SIZE] = {};

    setOption(handle, CURLOPT_ERRORBUFFER, error);
    setOption(handle, CURLOPT_URL, address.constData());
    setOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
    // A page asked for over TLS is never continued in the clear.
    setOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, url.scheme() == QLatin1String("https") ? "https" : "http,https");
    setOption(handle, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    setOption(handle, CURLOPT_TIMEOUT, TIMEOUT_SECONDS);
    // Fetches run on worker threads, where signals must not be used for time-outs.
    setOption(handle, CURLOPT_NOSIGNAL, 1L);
    setOption(handle, CURLOPT_USERAGENT, userAgent.constData());
    setOption(handle, CURLOPT_WRITEFUNCTION, collectBody);
    setOption(handle, CURLOPT_WRITEDATA, &response.body);
    setOption(handle, CURLOPT_NOPROGRESS, 0L);
    setOption(handle, CURLOPT_XFERINFOFUNCTION, checkCancelled);
    setOption(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancelled_.get()));

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK)
        throw HttpError(std::string(curl_easy_strerror(result)) + (error[0] ? std::string(": ") + error : ""));

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    char* contentType = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        response.contentType = QByteArray(contentType);
    return response;
}

} // namespace korvane::platform
