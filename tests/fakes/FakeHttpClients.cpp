#include "tests/fakes/FakeHttpClients.h"

#include <QUrl>

namespace korvane::fakes {

class FakeHttpClients::Client final : public platform::HttpClient {
public:
    explicit Client(const FakeHttpClients& owner) : owner_(owner) {}

    platform::HttpResponse Get(const QUrl& url, const QByteArray& userAgent) override
    {
        {
            std::lock_guard lock(owner_.mutex_);
            owner_.requests_.push_back({url.toString(QUrl::FullyEncoded), userAgent});
        }
        if (!owner_.response_)
            throw platform::HttpError("connection refused");
        return *owner_.response_;
    }

private:
    const FakeHttpClients& owner_;
};

FakeHttpClients::FakeHttpClients(std::optional<platform::HttpResponse> response) : response_(std::move(response)) {}

std::unique_ptr<platform::HttpClient> FakeHttpClients::create() const
{
    return std::make_unique<Client>(*this);
}

std::vector<FakeHttpClients::Request> FakeHttpClients::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace korvane::fakes
