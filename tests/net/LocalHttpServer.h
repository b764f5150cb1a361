#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace korvane::tests {

// An HTTP server on 127.0.0.1 and a free port, serving from its own thread.
// It records the path and User-Agent of every request it receives.
class LocalHttpServer {
public:
    struct Seen {
        std::string path;
        std::string userAgent;
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // PEM files of the certificate and key an https server presents.
    struct Tls {
        std::string certificate;
        std::string key;
    };

    LocalHttpServer();
    explicit LocalHttpServer(const Tls& tls);
    ~LocalHttpServer();

    void get(const std::string& path, Handler handler);
    // Starts serving; routes must be added before.
    void start();

    std::string url(const std::string& path) const;
    std::vector<Seen> seen() const;
    // Waits until `count` requests have arrived, at most `seconds`.
    bool waitForRequests(std::size_t count, int seconds);

private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_ = "http";
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Seen> seen_;
};

} // namespace korvane::tests
