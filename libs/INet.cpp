#include "libs/INet.h"

#include "libs/PageText.h"
#include "libs/UserAgent.h"
#include "platform/ExceptionText.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/WorkerPool.h"

#include <QUrl>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace KeLibs {

QString INet::UAGENT = QStringLiteral(
    "Mozilla/5.0 (compatible; MSIE 10.0; Windows Phone 8.1; Trident/6.0; IEMobile/10.0; ARM; Touch; NOKIA; Lumia 520)");

namespace {

std::optional<QUrl> absoluteWebAddress(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty())
        return std::nullopt;
    if (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))
        return std::nullopt;
    return parsed;
}

QString fetch(const korvane::platform::HttpClientFactory& clients, const QString& url, const QString& userAgent)
{
    if (!isValidUserAgent(userAgent)) {
        qCWarning(lcNet) << "User-Agent is not a valid header value; nothing sent";
        return QString("");
    }
    const std::optional<QUrl> address = absoluteWebAddress(url);
    if (!address) {
        qCDebug(lcNet) << "not an absolute web address:" << url;
        return QString("");
    }
    try {
        const std::unique_ptr<korvane::platform::HttpClient> client = clients.create();
        const korvane::platform::HttpResponse response = client->Get(*address, userAgent.toLatin1());
        if (response.status < 200 || response.status > 299) {
            qCDebug(lcNet) << "status" << response.status << "for" << url;
            return QString("");
        }
        std::optional<QString> text = decodePageText(response.contentType, response.body);
        if (!text) {
            qCDebug(lcNet) << "unknown charset in" << response.contentType << "for" << url;
            return QString("");
        }
        return std::move(*text);
    } catch (...) {
        qCDebug(lcNet) << "fetch of" << url
                       << "failed:" << qUtf8Printable(korvane::platform::exceptionText());
    }
    return QString("");
}

} // namespace

INet::INet(korvane::platform::WorkerPool& pool, const korvane::platform::HttpClientFactory& clients)
    : pool_(pool), clients_(clients)
{
}

void INet::Get(const QString& url, Callback callback) const
{
    if (!callback) {
        qCWarning(lcNet) << "fetch without a callback refused:" << url;
        return;
    }
    // Read here, on the caller's thread, so a later assignment never races a running fetch.
    pool_.post([&clients = clients_, url, userAgent = UAGENT, callback = std::move(callback)] {
        callback(fetch(clients, url, userAgent));
    });
}

} // namespace KeLibs
