#include "libs/INet.h"

#include "platform/curl/CurlHttpClient.h"
#include "platform/curl/CurlHttpClientFactory.h"
#include "platform/threads/ThreadWorkerPool.h"
#include "tests/net/LocalHttpServer.h"

#include <httplib.h>

#include <QString>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace korvane::tests {
namespace {

using namespace std::chrono_literals;

const std::string VIETNAMESE_UTF8 = "Có cập nhật mới";
// The same words as windows-1258 writes them, with combining tone marks.
const std::string VIETNAMESE_1258 = "C\xF3 c\xE2\xF2p nh\xE2\xF2t m\xF5\xECi";
const std::string LATIN1 = "Gr\xFC\xDF Gott";

// A page whose handler waits until the test opens its gate.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool wait(std::chrono::seconds bound)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class INetFetch : public ::testing::Test {
protected:
    INetFetch()
    {
        auto text = [](std::string body, std::string type) {
            return [body, type](const httplib::Request&, httplib::Response& response) { response.set_content(body, type); };
        };
        auto status = [](int code) {
            return [code](const httplib::Request&, httplib::Response& response) {
                response.status = code;
                response.set_content("error page", "text/html");
            };
        };
        auto redirect = [](std::string to, int code) {
            return [to, code](const httplib::Request&, httplib::Response& response) { response.set_redirect(to, code); };
        };
        server.get("/utf8", text(VIETNAMESE_UTF8, "text/html"));
        server.get("/bom", text("\xEF\xBB\xBF" + VIETNAMESE_UTF8, "text/html"));
        server.get("/latin1", text(LATIN1, "text/html; charset=ISO-8859-1"));
        server.get("/1258", text(VIETNAMESE_1258, "text/html; charset=windows-1258"));
        server.get("/unknown", text("abc", "text/html; charset=x-no-such-charset"));
        server.get("/empty", text("", "text/html"));
        server.get("/404", status(404));
        server.get("/500", status(500));
        server.get("/199", status(199));
        server.get("/204", status(204));
        server.get("/r1", redirect("/r2", 302));
        server.get("/r2", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(server.url("/r3"), 301); // absolute, unlike the others
        });
        server.get("/r3", redirect("/final", 307));
        server.get("/final", text("final page", "text/plain"));
        server.get("/to-file", redirect("file:///etc/hostname", 302));
        server.get("/to-ftp", redirect("ftp://127.0.0.1/", 302));
        server.get("/loop", redirect("/loop", 302));
        server.get("/ua", text("ok", "text/plain"));
        auto sized = [](std::size_t bytes) {
            return [bytes](const httplib::Request&, httplib::Response& response) {
                response.set_content(std::string(bytes, 'x'), "text/plain");
            };
        };
        const auto limit = std::size_t(platform::CurlHttpClient::MAX_BODY_BYTES);
        server.get("/huge", sized(limit + 1));
        server.get("/largest", sized(limit));
        server.get("/hold", [this](const httplib::Request&, httplib::Response& response) {
            gate.wait(20s);
            response.set_content("held", "text/plain");
        });
        // Answers only once both have arrived: proves the two run at once.
        for (const char* path : {"/pair-a", "/pair-b"}) {
            server.get(path, [this, path](const httplib::Request&, httplib::Response& response) {
                const bool both = server.waitForRequests(2, 20);
                response.set_content(both ? std::string(path) : std::string("alone"), "text/plain");
            });
        }
        server.start();
    }

    ~INetFetch() override
    {
        gate.open();
        pool.reset();
        EXPECT_EQ(callbacks.load(), gets.load()) << "one callback per Get";
    }

    // The text the callback receives, or none when it is not called in time.
    std::optional<QString> fetch(const QString& url)
    {
        auto promise = std::make_shared<std::promise<QString>>();
        std::future<QString> result = promise->get_future();
        get(url, [promise](const QString& text) { promise->set_value(text); });
        if (result.wait_for(30s) != std::future_status::ready)
            return std::nullopt;
        return result.get();
    }

    void get(const QString& url, KeLibs::INet::Callback callback)
    {
        ++gets;
        net.Get(url, [this, callback = std::move(callback)](const QString& text) {
            ++callbacks;
            callback(text);
        });
    }

    QString at(const std::string& path) const { return QString::fromStdString(server.url(path)); }

    LocalHttpServer server;
    Gate gate;
    platform::CurlHttpClientFactory clients;
    std::optional<platform::ThreadWorkerPool> pool{std::in_place, 4};
    KeLibs::INet net{*pool, clients};
    std::atomic<int> gets{0};
    std::atomic<int> callbacks{0};
};

TEST_F(INetFetch, BodyTextOrEmpty)
{
    const struct {
        std::string path;
        QString text;
        const char* reason;
    } cases[] = {
        {"/utf8", QString::fromStdString(VIETNAMESE_UTF8), "UTF-8 without a charset"},
        {"/bom", QString::fromStdString(VIETNAMESE_UTF8), "byte-order mark is not text"},
        {"/latin1", QString::fromLatin1(LATIN1.data(), qsizetype(LATIN1.size())), "ISO-8859-1 named by the server"},
        {"/1258", QString::fromStdString(VIETNAMESE_UTF8), "windows-1258 named by the server"},
        {"/unknown", "", "unknown charset"},
        {"/empty", "", "empty 200 body"},
        {"/404", "", "404"},
        {"/500", "", "500"},
        {"/204", "", "204 is success with no body"},
        {"/r1", "final page", "redirect chain ends at the final page"},
        {"/to-file", "", "redirect to a file is not followed"},
        {"/to-ftp", "", "redirect to another scheme is not followed"},
        {"/loop", "", "endless redirects end"},
        {"/huge", "", "a body beyond the limit is refused"},
        {"/largest", QString(platform::CurlHttpClient::MAX_BODY_BYTES, u'x'), "a body at the limit is kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::optional<QString> text = fetch(at(c.path));
        ASSERT_TRUE(text) << "no callback in time";
        EXPECT_EQ(text->normalized(QString::NormalizationForm_C), c.text);
    }
}

TEST_F(INetFetch, AddressesThatAreNoWebAddressSendNothing)
{
    const int port = std::stoi(server.url("").substr(std::string("http://127.0.0.1:").size()));
    const QString cases[] = {
        "w10/index.html",
        "/ua",
        QString("//127.0.0.1:%1/ua").arg(port),
        QString("ftp://127.0.0.1:%1/ua").arg(port),
        "file:///etc/hostname",
        "",
        QString("http://127.0.0.1:%1/u a").arg(port),
    };
    for (const QString& url : cases) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(fetch(url), QString(""));
    }
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(INetFetch, ClosedPortGivesEmpty)
{
    // Bound but not listening: the port stays ours and refuses connections.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length), 0);

    EXPECT_EQ(fetch(QString("http://127.0.0.1:%1/").arg(ntohs(address.sin_port))), QString(""));
    ::close(sock);
}

TEST_F(INetFetch, UserAgentArrivesExactlyAndAMalformedOneNeverLeaves)
{
    const QString original = KeLibs::INet::UAGENT;
    ASSERT_EQ(fetch(at("/ua")), QString("ok"));
    ASSERT_EQ(server.seen().size(), 1u);
    // Update servers choose what to serve by this exact value: a changed letter or space breaks every check.
    EXPECT_EQ(server.seen()[0].userAgent, "Mozilla/5.0 (compatible; MSIE 10.0; Windows Phone 8.1; Trident/6.0; "
                                          "IEMobile/10.0; ARM; Touch; NOKIA; Lumia 520)");

    for (const QString& bad : {original + "\r\nX-Injected: 1", original + "\n", QString("")}) {
        SCOPED_TRACE(bad.toStdString());
        KeLibs::INet::UAGENT = bad;
        EXPECT_EQ(fetch(at("/ua")), QString(""));
    }
    KeLibs::INet::UAGENT = original;
    EXPECT_EQ(server.seen().size(), 1u) << "nothing reached the server";
}

TEST_F(INetFetch, TwoFetchesAtOnceEachGetTheirOwnCallback)
{
    std::promise<QString> a;
    std::promise<QString> b;
    get(at("/pair-a"), [&a](const QString& text) { a.set_value(text); });
    get(at("/pair-b"), [&b](const QString& text) { b.set_value(text); });
    auto first = a.get_future();
    auto second = b.get_future();
    ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(first.get(), "/pair-a");
    EXPECT_EQ(second.get(), "/pair-b");
}

TEST_F(INetFetch, DestroyingThePoolWaitsForARunningFetch)
{
    std::mutex mutex;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
    };
    get(at("/hold"), [&](const QString& text) {
        EXPECT_EQ(text, "held");
        note("callback");
    });
    ASSERT_TRUE(server.waitForRequests(1, 20)) << "the fetch is running";

    auto destroyed = std::async(std::launch::async, [&] {
        pool.reset();
        note("destroyed");
    });
    EXPECT_EQ(destroyed.wait_for(200ms), std::future_status::timeout) << "the pool went while its fetch ran";
    gate.open();
    ASSERT_EQ(destroyed.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<std::string>{"callback", "destroyed"}));
}

TEST_F(INetFetch, CancellingEndsAHangingFetchAndSendsNoMore)
{
    auto promise = std::make_shared<std::promise<QString>>();
    std::future<QString> held = promise->get_future();
    get(at("/hold"), [promise](const QString& text) { promise->set_value(text); });
    ASSERT_TRUE(server.waitForRequests(1, 20)) << "the fetch is running";

    clients.cancelAll();
    ASSERT_EQ(held.wait_for(10s), std::future_status::ready) << "the fetch waited for the server";
    EXPECT_EQ(held.get(), "");
    EXPECT_EQ(fetch(at("/ua")), QString(""));
    EXPECT_EQ(server.seen().size(), 1u);
}

} // namespace
} // namespace korvane::tests
