#include "tests/net/LocalHttpServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace korvane::tests {

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) {}

LocalHttpServer::LocalHttpServer(const Tls& tls)
    : server_(std::make_unique<httplib::SSLServer>(tls.certificate.c_str(), tls.key.c_str())), scheme_("https")
{
    if (!server_->is_valid())
        throw std::runtime_error("the https server cannot use " + tls.certificate + " and " + tls.key);
}

LocalHttpServer::~LocalHttpServer()
{
    if (!thread_.joinable())
        return;
    // stop() only ends a loop that has begun; the flag is set as it begins.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    server_->stop();
    thread_.join();
}

void LocalHttpServer::get(const std::string& path, Handler handler)
{
    server_->Get(path, [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(mutex_);
            seen_.push_back({request.path, request.get_header_value("User-Agent")});
        }
        arrived_.notify_all();
        handler(request, response);
    });
}

void LocalHttpServer::start()
{
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("no free port on 127.0.0.1");
    // The socket listens from here on; the loop only accepts.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

std::string LocalHttpServer::url(const std::string& path) const
{
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LocalHttpServer::Seen> LocalHttpServer::seen() const
{
    std::lock_guard lock(mutex_);
    return seen_;
}

bool LocalHttpServer::waitForRequests(std::size_t count, int seconds)
{
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(seconds), [&] { return seen_.size() >= count; });
}

} // namespace korvane::tests
